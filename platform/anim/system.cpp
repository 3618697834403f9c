// The once-a-frame driver of every Animation and Animator of a world.
#include <algorithm>
#include <cassert>

#include "platform/anim/anim.h"

namespace engine {

namespace {
// The installed systems (one per world). Everything runs on the game thread.
std::vector<AnimationSystem*>& Installed() {
    static std::vector<AnimationSystem*> systems;
    return systems;
}
}  // namespace

void detail::AnimTicker::JoinSystem(Component& self) {
    if (system_ || !self.gameObject()) return;
    if (AnimationSystem* s = AnimationSystem::Of(self.world())) s->Join(self, *this);
}

AnimationSystem::AnimationSystem(World& world) : world_(world) {
    assert(!Of(world) && "one AnimationSystem per world");
    Installed().push_back(this);
    world.AddSystem(this);
    // Components enabled before the system existed join now, in creation order.
    for (const auto& object : world.objects())
        for (const auto& c : object->components())
            if (auto* ticker = dynamic_cast<detail::AnimTicker*>(c.get())) Join(*c, *ticker);
}

AnimationSystem::~AnimationSystem() {
    for (Entry& e : entries_)
        if (e.component) e.ticker->system_ = nullptr;  // they step themselves again
    world_.RemoveSystem(this);
    std::erase(Installed(), this);
}

AnimationSystem* AnimationSystem::Of(const World& world) {
    for (AnimationSystem* s : Installed())
        if (&s->world_ == &world) return s;
    return nullptr;
}

void AnimationSystem::Join(Component& component, detail::AnimTicker& ticker) {
    if (ticker.system_ == this) return;
    ticker.system_ = this;
    entries_.push_back({Ref<Component>(&component), &ticker});
}

size_t AnimationSystem::ComponentCount() const {
    return static_cast<size_t>(std::count_if(entries_.begin(), entries_.end(),
                                             [](const Entry& e) { return static_cast<bool>(e.component); }));
}

void AnimationSystem::PostUpdate(World& world) {
    std::erase_if(entries_, [](const Entry& e) { return !e.component; });
    const Time& time = world.time();
    // Components that join during the loop (made by an event) start next frame.
    for (size_t i = 0, n = entries_.size(); i < n; ++i) {
        Component* c = entries_[i].component.get();
        if (c && c->isActiveAndEnabled()) entries_[i].ticker->AnimTick(time);
    }
}

}  // namespace engine
