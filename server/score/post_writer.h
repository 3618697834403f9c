#pragma once
// Stores score posts on one thread of its own, many posts to one transaction: whatever arrived while the
// previous transaction ran goes into the next (group commit). Each post's callback learns whether it was
// stored once the commit is on disk, and after the kept lists the commit may have changed were dropped.
// For a store with a durability step (Store::DurabilityStep), a second thread runs that step and answers,
// while the writer already writes the next batch.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "server/score/list_cache.h"
#include "server/score/store.h"

namespace score {

class PostWriter {
public:
    using Done = std::function<void(bool stored)>;  ///< called on the writer's thread

    /// maxBatch: posts per transaction at most. `lists` (may be null) is told of every commit.
    PostWriter(std::unique_ptr<Store> store, int maxBatch, ListCache* lists = nullptr);
    ~PostWriter();
    PostWriter(const PostWriter&) = delete;
    PostWriter& operator=(const PostWriter&) = delete;

    void Submit(ScorePost post, Done done);

    /// Stores everything already queued, then ends the thread. Later posts are answered "not stored".
    void Stop();

private:
    struct Pending {
        ScorePost post;
        Done done;
    };
    void Run();
    void RunSync();
    bool Apply(std::span<const ScorePost> posts);
    /// Answers `stored` at once, or after the durability step when there is one.
    void Answer(std::vector<Pending>& batch, bool stored);

    std::unique_ptr<Store> store_;
    const int maxBatch_;
    ListCache* lists_;
    std::vector<std::uint8_t> profileChanged_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Pending> queue_;
    bool stopping_ = false;
    std::thread thread_;

    std::function<bool()> durable_;  // the store's durability step, or null
    std::mutex syncMutex_;
    std::condition_variable syncWake_;
    std::vector<Done> unsynced_;  // stored, answered after the next durability step
    bool syncStopping_ = false;
    std::thread syncThread_;
};

}  // namespace score
