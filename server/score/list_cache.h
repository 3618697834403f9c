#pragma once
// Finished top-list bodies kept ready per list (the world list, the multiplayer list, each country's
// list), so that most list requests are answered without a query. A body is kept with as many lines as a
// list may have; a request for fewer lines gets its first lines.
//
// Freshness:
// - This process's own posts: after each commit, and before any of its posts is answered, the writer drops
//   every kept body the batch may have changed (see Forget). A player who posted and then asks for a list
//   always sees the post.
// - Posts stored by other server processes on the same database are not seen here: a kept body is used for
//   at most `maxAgeMs` after the query that built it began. That bounds how stale a list can be.
// A body built by a query that overlapped a commit which dropped it is not kept.

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "server/score/store.h"

namespace score {

class ListCache {
public:
    using Clock = std::chrono::steady_clock;

    /// A list as a query left it.
    struct Built {
        std::string body;                 ///< every line, joined; empty for an empty list
        std::vector<std::uint32_t> ends;  ///< where line n ends in `body`
        std::vector<std::string> ids;     ///< the players of the lines
        std::int64_t lowest = 0;          ///< the value of the last line
        bool full = false;                ///< as many lines as a list may have
    };

    /// Given by Find on a miss, handed back to Keep.
    struct Ticket {
        std::uint64_t version = 0;  ///< 0: this list cannot be kept now
        Clock::time_point began;
    };

    /// maxAgeMs 0 keeps nothing. At most `maxLists` lists are kept.
    ListCache(int maxAgeMs, std::size_t maxLists = 4096);

    bool enabled() const { return maxAge_.count() > 0; }

    /// The kept list, or nothing (then query it, and give the ticket to Keep).
    std::shared_ptr<const Built> Find(ListKind kind, std::string_view country, Ticket& ticket);

    /// Keeps what the query started after Find returned `ticket` gave, unless a commit dropped that list
    /// in the meantime.
    void Keep(ListKind kind, std::string_view country, const Ticket& ticket,
              std::shared_ptr<const Built> built);

    /// After a commit of `posts`: drops every list these posts may have changed. `profileChanged[i]` says
    /// that post i changed its player's name, picture or country.
    void Forget(std::span<const ScorePost> posts, std::span<const std::uint8_t> profileChanged);

    /// The first `lines` lines of a built list as an answer body ("null" for an empty list).
    static std::string Body(const Built& built, int lines);

private:
    struct Slot {
        std::uint64_t version = 0;
        std::shared_ptr<const Built> built;
        Clock::time_point builtAt;  ///< when the query that built it began
    };
    static std::string Key(ListKind kind, std::string_view country);
    void Drop(Slot& slot);
    Slot* SlotFor(ListKind kind, std::string_view country);  // under mutex_; null when not kept

    const Clock::duration maxAge_;
    const std::size_t maxLists_;
    std::mutex mutex_;
    std::unordered_map<std::string, Slot> slots_;
    std::uint64_t nextVersion_ = 1;  // one count over every slot, so a slot made anew never repeats one
};

}  // namespace score
