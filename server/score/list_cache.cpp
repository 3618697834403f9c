#include "server/score/list_cache.h"

#include <algorithm>

#include "platform/wire/wire.h"

namespace score {

ListCache::ListCache(int maxAgeMs, std::size_t maxLists)
    : maxAge_(std::chrono::milliseconds(std::max(maxAgeMs, 0))),
      maxLists_(std::max<std::size_t>(maxLists, 1)) {}

std::string ListCache::Key(ListKind kind, std::string_view country) {
    switch (kind) {
        case ListKind::world:
            return "w";
        case ListKind::multiplayer:
            return "m";
        case ListKind::country:
            break;
    }
    std::string key = "c";
    key += country;
    return key;
}

void ListCache::Drop(Slot& slot) {
    slot.built.reset();
    slot.version = nextVersion_++;
}

ListCache::Slot* ListCache::SlotFor(ListKind kind, std::string_view country) {
    const auto at = slots_.find(Key(kind, country));
    return at == slots_.end() ? nullptr : &at->second;
}

std::shared_ptr<const ListCache::Built> ListCache::Find(ListKind kind, std::string_view country,
                                                        Ticket& ticket) {
    ticket = {};
    if (!enabled()) return nullptr;
    const Clock::time_point now = Clock::now();
    std::lock_guard lock(mutex_);
    std::string key = Key(kind, country);
    auto at = slots_.find(key);
    if (at == slots_.end()) {
        if (slots_.size() >= maxLists_) {
            // Full: lists that are out of date make room; when none is, this one is not kept.
            std::erase_if(slots_, [&](const auto& entry) {
                return !entry.second.built || now - entry.second.builtAt >= maxAge_;
            });
            if (slots_.size() >= maxLists_) return nullptr;
        }
        at = slots_.emplace(std::move(key), Slot{nextVersion_++, nullptr, {}}).first;
    }
    const Slot& slot = at->second;
    if (slot.built && now - slot.builtAt < maxAge_) return slot.built;
    ticket = {slot.version, now};
    return nullptr;
}

void ListCache::Keep(ListKind kind, std::string_view country, const Ticket& ticket,
                     std::shared_ptr<const Built> built) {
    if (ticket.version == 0) return;
    std::lock_guard lock(mutex_);
    Slot* slot = SlotFor(kind, country);
    if (!slot || slot->version != ticket.version) return;     // dropped while the query ran
    if (slot->built && slot->builtAt > ticket.began) return;  // a later query's list is kept already
    slot->built = std::move(built);
    slot->builtAt = ticket.began;
}

void ListCache::Forget(std::span<const ScorePost> posts, std::span<const std::uint8_t> profileChanged) {
    if (!enabled() || posts.empty()) return;
    auto holds = [](const Built& built, std::string_view id) {
        return std::find(built.ids.begin(), built.ids.end(), id) != built.ids.end();
    };
    // A list with room left takes any player; a full one a best score from its last line's up.
    auto couldEnter = [](const Built& built, std::int64_t score) {
        return !built.full || (score > 0 && score >= built.lowest);
    };
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < posts.size(); ++i) {
        const ScorePost& post = posts[i];
        const bool profile = i < profileChanged.size() && profileChanged[i] != 0;
        // A slot without a list may have a query under way that began before this commit.
        if (Slot* world = SlotFor(ListKind::world, {})) {
            const Built* built = world->built.get();
            if (!built || couldEnter(*built, post.score) || (profile && holds(*built, post.idUser)))
                Drop(*world);
        }
        if (Slot* multiplayer = SlotFor(ListKind::multiplayer, {})) {
            const Built* built = multiplayer->built.get();
            if (!built || post.win > 0 || (profile && holds(*built, post.idUser))) Drop(*multiplayer);
        }
        if (post.country != engine::wire::kNullField) {
            // A player who moved here brings a best score that this post does not show.
            if (Slot* own = SlotFor(ListKind::country, post.country)) {
                const Built* built = own->built.get();
                if (!built || couldEnter(*built, post.score) || profile) Drop(*own);
            }
        }
        if (profile) {
            // A new name or picture, or a player who left a country's list.
            for (auto& [key, slot] : slots_) {
                if (key.front() != 'c') continue;
                if (!slot.built || holds(*slot.built, post.idUser)) Drop(slot);
            }
        }
    }
}

std::string ListCache::Body(const Built& built, int lines) {
    if (built.ends.empty() || lines < 1) return std::string(engine::wire::kNoList);
    const std::size_t count = std::min(built.ends.size(), static_cast<std::size_t>(lines));
    return built.body.substr(0, built.ends[count - 1]);
}

}  // namespace score
