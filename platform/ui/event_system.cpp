// Input delivery: raycasts against the canvases, pointer press / move / release, drags, clicks, holds,
// selection and typed text, and the back key.
#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/ui/detail/ui_detail.h"
#include "platform/ui/ui.h"

namespace engine::ui {

namespace {

// Calls `fn` on every active and enabled component of `object` that implements H; true when one did.
// Stops when a handler destroys the object.
template <class H, class Fn>
bool CallOn(GameObject* object, Fn&& fn) {
    if (!object) return false;
    Ref<GameObject> keep(object);
    bool any = false;
    // Goes by index and reads the size again each time, because a handler may add or remove
    // components, which would invalidate an iterator.
    for (size_t i = 0; keep && i < object->components().size(); ++i) {
        Component* c = object->components()[i].get();
        if (!c->isActiveAndEnabled()) continue;
        if (auto* h = dynamic_cast<H*>(c)) {
            any = true;
            fn(*h);
        }
    }
    return any;
}

// The tag's value is not used. Its pointer type alone tells which handler interface to look for,
// so callers pass a typed null.
bool Implements(const GameObject& o, auto* tag) {
    using H = std::remove_pointer_t<decltype(tag)>;
    for (const auto& c : o.components())
        if (c->isActiveAndEnabled() && dynamic_cast<H*>(c.get())) return true;
    return false;
}

// The nearest object from `start` upwards that has a handler of type H.
template <class H>
GameObject* FindHandler(GameObject* start) {
    // The search includes start itself. Disabled components do not count, so an object whose
    // handlers are all off is passed over in favour of a parent.
    for (Transform* t = start ? &start->transform() : nullptr; t; t = t->Parent())
        if (Implements(*t->gameObject(), static_cast<H*>(nullptr))) return t->gameObject();
    return nullptr;
}

// Sends an event up from `start` to the first object that takes it; returns that object.
template <class H, class Fn>
GameObject* ExecuteHierarchy(GameObject* start, Fn&& fn) {
    GameObject* target = FindHandler<H>(start);
    if (target) CallOn<H>(target, fn);
    return target;
}

// Sends an event to one object (not its parents), when it is active.
template <class H, class Fn>
void DeliverTo(const Ref<GameObject>& target, Fn&& fn) {
    GameObject* o = target.get();
    // The target was remembered from an earlier event and may have been destroyed or switched off
    // since. Both cases are skipped quietly.
    if (o && o->activeInHierarchy()) CallOn<H>(o, fn);
}

bool BlockedByGroups(const GameObject& o) {
    bool blocked = false;
    detail::ForEachGroup(o, [&](const CanvasGroup& g) { blocked |= !g.blocksRaycasts; });
    return blocked;
}

bool Inside(const RectTransform* rt, Vector3 world) {
    Vector2 local;
    return rt && detail::WorldPointToLocal(*rt, world, local) && rt->LocalRect().Contains(local);
}

// The tree was brought up to date before the events; `world` is the pointer on the canvas plane.
void Collect(GameObject& o, Vector3 world, std::vector<GameObject*>& hits) {
    if (!o.activeInHierarchy()) return;
    if (const detail::ObjectEntry* e = detail::FindEntry(o)) {
        RectTransform* rt = e->rects.empty() ? nullptr : e->rects.front();
        // Outside the mask nothing below it can be seen there, so the whole subtree is left out.
        if (!e->masks.empty() && !Inside(rt, world)) return;
        bool hit = false;
        for (Graphic* g : e->graphics)
            if (g->raycastTarget && rt) {
                // The first graphic that takes raycasts settles it, since they would all be tested
                // against the same rectangle.
                hit = Inside(rt, world);
                break;
            }
        if (hit && !BlockedByGroups(o)) hits.push_back(&o);
    }
    // Children are tested even if the parent was missed or blocked, because they may reach outside
    // its rectangle or have a group that ignores its parents.
    for (Transform* t : o.transform().Children()) Collect(*t->gameObject(), world, hits);
}

bool Finite(Vector2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// ------------------------------------------------------------------------------------------ construction

EventSystem::EventSystem(World& world, EventSystemSettings settings) : world_(world), settings_(settings) {
    // The negated comparisons also catch NaN. The constructor needs some usable size, so it falls
    // back to the reference resolution, whereas SetScreenSize keeps the size it had.
    if (!(settings_.screenSize.x > 0) || !(settings_.screenSize.y > 0) || !Finite(settings_.screenSize)) {
        LogWarning("ui: refused a screen size of ", settings_.screenSize.x, " x ", settings_.screenSize.y);
        settings_.screenSize = kReferenceResolution;
    }
    if (!(settings_.dragThreshold >= 0)) settings_.dragThreshold = 10;
    auto& systems = detail::GetRegistry().eventSystems;
    // Asked before this system joins the list, so a match is an earlier one. Of returns the first
    // match in the list, which is why the older system stays in charge.
    if (Of(world)) LogWarning("ui: a second event system for one world; the first one keeps the canvases");
    systems.push_back(this);
    world_.AddSystem(this);
    // Canvases that were enabled before this system existed get their screen size here.
    SetScreenSize(settings_.screenSize);
}

EventSystem::~EventSystem() {
    world_.RemoveSystem(this);
    std::erase(detail::GetRegistry().eventSystems, this);
}

EventSystem* EventSystem::Of(const World& world) {
    for (EventSystem* es : detail::GetRegistry().eventSystems)
        if (&es->world_ == &world) return es;
    return nullptr;
}

void EventSystem::SetScreenSize(Vector2 pixels) {
    if (!(pixels.x > 0) || !(pixels.y > 0) || !Finite(pixels)) {
        LogWarning("ui: refused a screen size of ", pixels.x, " x ", pixels.y);
        return;
    }
    settings_.screenSize = pixels;
    for (Canvas* c : detail::GetRegistry().canvases)
        if (&c->world() == &world_) c->SetScreenSize(pixels);
}

// ------------------------------------------------------------------------------------------- injection

void EventSystem::Enqueue(Event e) {
    queue_.push_back(std::move(e));
}

void EventSystem::PointerDown(Vector2 screen, int pointerId) {
    if (!Finite(screen)) return LogWarning("ui: dropped a pointer press at a position that is not a number");
    Enqueue({EventKind::Down, pointerId, screen, {}, Key::Enter, {}});
}

void EventSystem::PointerMove(Vector2 screen, int pointerId) {
    if (!Finite(screen)) return LogWarning("ui: dropped a pointer move to a position that is not a number");
    Enqueue({EventKind::Move, pointerId, screen, {}, Key::Enter, {}});
}

void EventSystem::PointerUp(Vector2 screen, int pointerId) {
    if (!Finite(screen))
        return LogWarning("ui: dropped a pointer release at a position that is not a number");
    Enqueue({EventKind::Up, pointerId, screen, {}, Key::Enter, {}});
}

void EventSystem::Scroll(Vector2 screen, Vector2 steps) {
    if (!Finite(screen) || !Finite(steps)) return LogWarning("ui: dropped a wheel turn that is not a number");
    Enqueue({EventKind::Scroll, 0, screen, {}, Key::Enter, steps});
}

void EventSystem::BackKey() {
    Enqueue({EventKind::Back, 0, {}, {}, Key::Enter, {}});
}

void EventSystem::Submit() {
    Enqueue({EventKind::Submit, 0, {}, {}, Key::Enter, {}});
}

void EventSystem::FocusChanged(bool focused) {
    Enqueue({EventKind::Focus, focused ? 1 : 0, {}, {}, Key::Enter, {}});
}

void EventSystem::TextInput(std::string utf8) {
    Enqueue({EventKind::Text, 0, {}, std::move(utf8), Key::Enter, {}});
}

void EventSystem::KeyPress(Key key) {
    Enqueue({EventKind::Key, 0, {}, {}, key, {}});
}

// ------------------------------------------------------------------------------------------------ state

bool EventSystem::IsPointerDown(int pointerId) const {
    auto it = pointers_.find(pointerId);
    // A released pointer keeps its entry in the map, so finding one is not enough.
    return it != pointers_.end() && it->second.down;
}

int EventSystem::PointersDown() const {
    int n = 0;
    for (const auto& entry : pointers_) n += entry.second.down;
    return n;
}

Vector2 EventSystem::PointerPosition(int pointerId) const {
    auto it = positions_.find(pointerId);
    return it == positions_.end() ? Vector2{} : it->second;
}

void EventSystem::SetSelected(GameObject* object) {
    if (selected_.get() == object) return;
    Ref<GameObject> old = selected_;
    selected_ = object;
    if (GameObject* o = old.get()) CallOn<SelectHandler>(o, [](SelectHandler& h) { h.OnDeselect(); });
    if (object && selected_.get() == object)
        DeliverTo<SelectHandler>(selected_, [](SelectHandler& h) { h.OnSelect(); });
}

// --------------------------------------------------------------------------------------------- raycasts

void EventSystem::RaycastInto(Vector2 screen, std::vector<GameObject*>& hits) const {
    hits.clear();
    if (!Finite(screen)) return;
    Canvas::RootCanvases(world_, canvases_);
    for (Canvas* c : canvases_) Collect(*c->gameObject(), c->ScreenToWorld(screen), hits);
    // Collect adds a parent before its children and earlier siblings before later ones, so the
    // last hit is drawn on top. Reversing puts the topmost first, as RaycastTop expects.
    std::reverse(hits.begin(), hits.end());
}

std::vector<GameObject*> EventSystem::RaycastAll(Vector2 screen) const {
    std::vector<GameObject*> hits;
    RaycastInto(screen, hits);
    return hits;
}

GameObject* EventSystem::RaycastTop(Vector2 screen) const {
    RaycastInto(screen, hits_);
    return hits_.empty() ? nullptr : hits_.front();
}

void VisitDrawOrder(const Canvas& canvas, const std::function<bool(GameObject&)>& visit) {
    std::function<void(GameObject&)> walk = [&](GameObject& o) {
        if (!o.activeInHierarchy()) return;
        // Returning false leaves out this object's children only, and the walk goes on with its
        // siblings.
        if (!visit(o)) return;
        for (Transform* t : o.transform().Children()) walk(*t->gameObject());
    };
    walk(*canvas.gameObject());
}

// -------------------------------------------------------------------------------------------- delivery

void EventSystem::Down(int id, Vector2 pos) {
    if (auto it = pointers_.find(id); it != pointers_.end() && it->second.down)
        Up(id, it->second.data.position);
    positions_[id] = pos;
    lastPosition_ = pos;
    Pointer& p = pointers_[id];
    p.down = true;
    p.heldThisFrame = false;
    PointerEventData& d = p.data;
    d.pointerId = id;
    d.position = d.pressPosition = pos;
    d.delta = {};
    d.eventSystem = this;
    d.dragging = false;
    d.eligibleForClick = true;
    GameObject* hit = RaycastTop(pos);
    d.hit = hit;
    SetSelected(FindHandler<SelectHandler>(hit));
    GameObject* pressed =
        ExecuteHierarchy<PointerDownHandler>(d.hit.get(), [&](PointerDownHandler& h) { h.OnPointerDown(d); });
    if (!pressed) pressed = FindHandler<PointerClickHandler>(d.hit.get());
    d.pointerPress = pressed;
    d.pointerDrag = FindHandler<DragHandler>(d.hit.get());
    p.holdTarget = FindHandler<PointerHoldHandler>(d.hit.get());
}

void EventSystem::DeliverScroll(Vector2 pos, Vector2 steps) {
    PointerEventData d;
    d.position = d.pressPosition = pos;
    d.scrollDelta = steps;
    d.eventSystem = this;
    d.hit = RaycastTop(pos);
    ExecuteHierarchy<ScrollHandler>(d.hit.get(), [&](ScrollHandler& h) { h.OnScroll(d); });
}

void EventSystem::Move(int id, Vector2 pos) {
    positions_[id] = pos;
    lastPosition_ = pos;
    auto it = pointers_.find(id);
    if (it == pointers_.end() || !it->second.down) return;
    Pointer& p = it->second;
    PointerEventData& d = p.data;
    d.delta = pos - d.position;
    d.position = pos;
    if (d.pointerDrag && !d.dragging) {
        Vector2 travel = pos - d.pressPosition;
        float threshold = settings_.dragThreshold;
        if (travel.x * travel.x + travel.y * travel.y >= threshold * threshold) {
            DeliverTo<BeginDragHandler>(d.pointerDrag, [&](BeginDragHandler& h) { h.OnBeginDrag(d); });
            d.dragging = true;
            // A drag taken by another object (a scroll view under a button) ends the press without a click.
            if (d.pointerPress != d.pointerDrag) {
                DeliverTo<PointerUpHandler>(d.pointerPress, [&](PointerUpHandler& h) { h.OnPointerUp(d); });
                d.eligibleForClick = false;
                d.pointerPress = nullptr;
            }
        }
    }
    if (d.dragging) DeliverTo<DragHandler>(d.pointerDrag, [&](DragHandler& h) { h.OnDrag(d); });
    // A pressed button looks pressed only while the pointer is over it, as its click needs.
    if (GameObject* pressed = d.pointerPress.get())
        if (auto* button = pressed->GetComponent<Button>())
            button->PressHeldOver(FindHandler<PointerClickHandler>(RaycastTop(pos)) == pressed);
    DeliverTo<PointerHoldHandler>(p.holdTarget, [&](PointerHoldHandler& h) { h.OnPointerHold(d); });
    p.heldThisFrame = true;
}

void EventSystem::Up(int id, Vector2 pos) {
    auto it = pointers_.find(id);
    if (it == pointers_.end() || !it->second.down) {
        // A release without a press only updates the known position.
        positions_[id] = pos;
        lastPosition_ = pos;
        return;
    }
    // Delivers the last stretch as a move first, so the drag reaches the release point. This can
    // itself start a drag and so cancel the click.
    if (!(it->second.data.position == pos)) Move(id, pos);
    lastPosition_ = pos;
    // Work on a copy: the entry is released here (it stays in the map for the pointer's next press).
    Pointer p = it->second;
    // Reset before the handlers run, so IsPointerDown is already false inside them.
    it->second = Pointer{};
    PointerEventData& d = p.data;
    d.delta = {};
    d.hit = RaycastTop(pos);
    DeliverTo<PointerUpHandler>(d.pointerPress, [&](PointerUpHandler& h) { h.OnPointerUp(d); });
    // A click needs the release to resolve to the same object as the press. The handlers run in
    // the order release, click, end of drag.
    GameObject* clickHandler = FindHandler<PointerClickHandler>(d.hit.get());
    if (d.pointerPress && d.pointerPress.get() == clickHandler && d.eligibleForClick)
        DeliverTo<PointerClickHandler>(d.pointerPress, [&](PointerClickHandler& h) { h.OnPointerClick(d); });
    if (d.dragging) DeliverTo<EndDragHandler>(d.pointerDrag, [&](EndDragHandler& h) { h.OnEndDrag(d); });
}

template <class Handler>
std::vector<Ref<Component>> EventSystem::Listeners() const {
    std::vector<Ref<Component>> listeners;
    for (const auto& o : world_.objects()) {
        if (!o->activeInHierarchy()) continue;
        for (const auto& c : o->components())
            if (c->isActiveAndEnabled() && dynamic_cast<Handler*>(c.get())) listeners.emplace_back(c.get());
    }
    return listeners;
}

void EventSystem::DeliverBackKey() {
    backKeyDown_ = true;
    // A listener may switch others off: each is asked whether it is still on when its turn comes.
    for (const Ref<Component>& l : Listeners<BackKeyHandler>()) {
        Component* c = l.get();
        if (c && c->isActiveAndEnabled()) dynamic_cast<BackKeyHandler*>(c)->OnBackKey();
    }
}

void EventSystem::DeliverFocus(bool focused) {
    for (const Ref<Component>& l : Listeners<ApplicationFocusHandler>()) {
        Component* c = l.get();
        if (c && c->isActiveAndEnabled())
            dynamic_cast<ApplicationFocusHandler*>(c)->OnApplicationFocus(focused);
    }
}

void EventSystem::DeliverSubmit() {
    // The main button drawn last (on top) among those a press at their centre would reach: a dialog's main
    // button wins over the page's under it, and a button covered by a dialog without one is out of reach.
    Button* chosen = nullptr;
    Canvas::RootCanvases(world_, canvases_);
    const std::vector<Canvas*> canvases = canvases_;
    for (Canvas* canvas : canvases)
        VisitDrawOrder(*canvas, [&](GameObject& o) {
            auto* button = o.GetComponent<Button>();
            if (!button || !button->mainButton || !button->isActiveAndEnabled() || !button->IsInteractable())
                return true;
            auto* rect = o.GetComponent<RectTransform>();
            if (rect && FindHandler<PointerClickHandler>(RaycastTop(rect->ScreenRect().center())) == &o)
                chosen = button;
            return true;
        });
    if (chosen) chosen->onClick.Invoke();
}

void EventSystem::ProcessEvents() {
    if (processing_) return;
    processing_ = true;
    if (!queue_.empty()) Canvas::UpdateAll(world_);  // rectangles as they are now, for the raycasts
    // Events queued by the handlers wait for the next frame. Both lists keep their room.
    delivering_.swap(queue_);
    queue_.clear();
    for (auto& entry : pointers_) entry.second.heldThisFrame = false;
    for (const Event& e : delivering_) {
        switch (e.kind) {
            case EventKind::Down:
                Down(e.pointerId, e.position);
                break;
            case EventKind::Move:
                Move(e.pointerId, e.position);
                break;
            case EventKind::Up:
                Up(e.pointerId, e.position);
                break;
            case EventKind::Scroll:
                DeliverScroll(e.position, e.steps);
                break;
            case EventKind::Back:
                DeliverBackKey();
                break;
            case EventKind::Submit:
                DeliverSubmit();
                break;
            case EventKind::Focus:
                DeliverFocus(e.pointerId != 0);
                break;
            case EventKind::Text: {
                std::string clean = detail::CleanUtf8(e.text, true);
                if (!clean.empty())
                    DeliverTo<TextInputHandler>(selected_,
                                                [&](TextInputHandler& h) { h.OnTextInput(clean); });
                break;
            }
            case EventKind::Key:
                DeliverTo<TextInputHandler>(selected_, [&](TextInputHandler& h) { h.OnKey(e.key); });
                break;
        }
    }
    // A press that did not move this frame is still held.
    delivering_.clear();
    held_.clear();
    for (auto& entry : pointers_)
        if (entry.second.down && !entry.second.heldThisFrame) held_.push_back(entry.first);
    for (int id : held_) {
        auto it = pointers_.find(id);
        if (it == pointers_.end() || !it->second.down) continue;
        Pointer& p = it->second;
        p.heldThisFrame = true;
        DeliverTo<PointerHoldHandler>(p.holdTarget, [&](PointerHoldHandler& h) { h.OnPointerHold(p.data); });
    }
    processing_ = false;
}

void EventSystem::PreFrame(World&) {
    // Cleared before delivery, so the flag is set just for the frame in which a back key was
    // delivered.
    backKeyDown_ = false;
    ProcessEvents();
}

void EventSystem::EndFrame(World&) {
    Canvas::UpdateAll(world_);
}

}  // namespace engine::ui
