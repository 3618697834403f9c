#include "server/score/post_writer.h"

#include <cstdio>
#include <exception>
#include <vector>

namespace score {

PostWriter::PostWriter(std::unique_ptr<Store> store, int maxBatch, ListCache* lists)
    : store_(std::move(store)),
      maxBatch_(maxBatch < 1 ? 1 : maxBatch),
      lists_(lists),
      durable_(store_->DurabilityStep()) {
    if (durable_) syncThread_ = std::thread([this] { RunSync(); });
    thread_ = std::thread([this] { Run(); });
}

PostWriter::~PostWriter() {
    Stop();
}

void PostWriter::Submit(ScorePost post, Done done) {
    {
        std::lock_guard lock(mutex_);
        if (!stopping_) {
            queue_.push_back({std::move(post), std::move(done)});
            wake_.notify_one();
            return;
        }
    }
    done(false);
}

void PostWriter::Stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard lock(syncMutex_);
        syncStopping_ = true;
        syncWake_.notify_one();
    }
    if (syncThread_.joinable()) syncThread_.join();
}

void PostWriter::Answer(std::vector<Pending>& batch, bool stored) {
    if (!stored || !durable_) {
        for (Pending& pending : batch) pending.done(stored);
        return;
    }
    std::lock_guard lock(syncMutex_);
    for (Pending& pending : batch) unsynced_.push_back(std::move(pending.done));
    syncWake_.notify_one();
}

void PostWriter::RunSync() {
    std::vector<Done> answering;
    for (;;) {
        {
            std::unique_lock lock(syncMutex_);
            syncWake_.wait(lock, [this] { return syncStopping_ || !unsynced_.empty(); });
            if (unsynced_.empty()) return;  // stopping, and every stored post is answered
            answering.swap(unsynced_);
        }
        // Every commit of these posts finished before this step began. A failed sync leaves them in doubt:
        // they are answered as not stored, never as stored.
        bool durable = false;
        try {
            durable = durable_();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "score: syncing stored posts failed: %s\n", error.what());
        }
        for (Done& done : answering) done(durable);
        answering.clear();
    }
}

bool PostWriter::Apply(std::span<const ScorePost> posts) {
    try {
        profileChanged_.assign(posts.size(), 0);
        if (!store_->ApplyPosts(posts, profileChanged_)) return false;
        if (lists_) lists_->Forget(posts, profileChanged_);
        return true;
    } catch (const std::exception& error) {  // out of memory: these posts are not stored, the writer goes on
        std::fprintf(stderr, "score: storing posts failed: %s\n", error.what());
        return false;
    }
}

void PostWriter::Run() {
    std::vector<Pending> batch;
    std::vector<ScorePost> posts;
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (queue_.empty()) return;  // stopping, and nothing is left
            while (!queue_.empty() && static_cast<int>(batch.size()) < maxBatch_) {
                batch.push_back(std::move(queue_.front()));
                queue_.pop_front();
            }
        }
        posts.clear();
        for (Pending& pending : batch) posts.push_back(std::move(pending.post));
        if (Apply(posts)) {
            Answer(batch, true);
        } else if (batch.size() == 1) {
            Answer(batch, false);
        } else {
            // One bad post must not cost the others their answer: try each on its own.
            for (std::size_t i = 0; i < batch.size(); ++i) {
                std::vector<Pending> one;
                one.push_back(std::move(batch[i]));
                Answer(one, Apply(std::span<const ScorePost>(&posts[i], 1)));
            }
        }
        batch.clear();
    }
}

}  // namespace score
