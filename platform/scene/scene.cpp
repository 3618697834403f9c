#include "platform/scene/scene.h"

#include <algorithm>
#include <atomic>

#include "platform/log/log.h"

namespace engine {

namespace {
constexpr size_t kCallbackListRoom = 1024;  // components per callback list (and joining it) before a growth
constexpr size_t kTrimRoom = 64;            // components destroyed one by one in a frame before a growth
constexpr size_t kDestroyRoom = 64;         // objects or components queued for destruction before a growth
constexpr size_t kInvokeRoom = 256;         // delayed calls waiting at once before a growth
constexpr size_t kPendingRoom = 256;        // components waiting for their Start before a growth
constexpr size_t kKeptLives = 256;          // life blocks kept from the start for objects made later
// Atomic, so that objects constructed on different threads still get different ids.
std::atomic<int> g_nextInstanceId{1};
thread_local World* t_currentWorld = nullptr;
// While World::Instantiate copies components, every copied Ref registers here for remapping.
thread_local std::vector<RefBase*>* t_copiedRefs = nullptr;

// Objects are made and destroyed during play (timers, copies): their life blocks are kept for the next.
std::shared_ptr<ObjectLife> NewLife() {
    return std::allocate_shared<ObjectLife>(KeptBlockAllocator<ObjectLife>());
}

void Warn(const char* what, std::string_view name) {
    LogWarning("scene: ", what, " '", name, "'");
}
}  // namespace

// ------------------------------------------------------------------------------------------------ Object

Object::Object() : life_(NewLife()), instanceId_(g_nextInstanceId++) {}
Object::Object(const Object&) : Object() {}
Object::~Object() {
    life_->alive = false;
}

// Ends the references handed out so far while the object lives on: the old block is marked dead,
// and later references share the new one.
void Object::DropReferences() {
    life_->alive = false;
    life_ = NewLife();
}

// Records its own address rather than the target, so Instantiate can rewrite this very reference
// once the whole tree is copied. Outside a copy the list is null and nothing is noted.
RefBase::RefBase(const RefBase& o) : obj_(o.obj_), life_(o.life_) {
    if (t_copiedRefs) t_copiedRefs->push_back(this);
}

// --------------------------------------------------------------------------------------------- Methods

int MethodTable::IndexOf(std::string_view name) const {
    // The first entry with the name wins. The index found here is what invoke slots store, so a
    // method's name is looked up when the call is scheduled and not when it fires.
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].name == name) return static_cast<int>(i);
    return -1;
}

// --------------------------------------------------------------------------------------------- Component

Component::Component(const Component& o) : Object(o), enabled_(o.enabled_) {}

Component::~Component() = default;

Transform& Component::transform() const {
    return gameObject_->transform();
}
World& Component::world() const {
    return *gameObject_->world_;
}
const Time& Component::time() const {
    return gameObject_->world_->time();
}

bool Component::isActiveAndEnabled() const {
    return gameObject_ && enabled_ && !destroyed_ && gameObject_->activeInHierarchy_;
}

void Component::SetEnabled(bool enabled) {
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    if (!gameObject_ || destroyed_ || !gameObject_->activeInHierarchy_) return;
    if (enabled)
        gameObject_->world_->ActivateComponent(this);
    else
        gameObject_->world_->DeactivateComponent(this);
}

// The fallback for components that offer no methods: each lookup by name then gives -1.
const MethodTable& Component::Methods() const {
    static const MethodTable empty;
    return empty;
}

void Component::Invoke(std::string_view method, float delaySeconds) {
    // A repeat time that is not above zero marks a single call; FireInvokes schedules again only
    // when it is positive.
    InvokeRepeating(method, delaySeconds, -1.0f);
}

void Component::InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds) {
    if (!gameObject_ || destroyed_) return;
    int index = Methods().IndexOf(method);
    World* w = gameObject_->world_;
    if (w->callHook_) w->callHook_({gameObject_, method, index >= 0, SendMessageOptions::RequireReceiver});
    if (index < 0) {
        w->WarnUnanswered(*gameObject_, method);
        return;
    }
    uint32_t slot = w->ScheduleInvoke(this, index, delaySeconds, repeatSeconds);
    World::InvokeSlot& s = w->invokeSlots_[slot];
    s.prev = lastInvoke_;
    s.next = kNoInvoke;
    if (lastInvoke_ != kNoInvoke)
        w->invokeSlots_[lastInvoke_].next = slot;
    else
        firstInvoke_ = slot;
    lastInvoke_ = slot;
}

void Component::CancelInvoke() {
    if (!gameObject_) return;
    World* w = gameObject_->world_;
    for (uint32_t slot = firstInvoke_; slot != kNoInvoke;) {
        // Read before the cancel, which resets the slot's links.
        uint32_t next = w->invokeSlots_[slot].next;
        w->CancelInvokeSlot(slot);
        slot = next;
    }
    // The whole chain is gone, so its ends are reset once here instead of unlinking slot by slot.
    firstInvoke_ = lastInvoke_ = kNoInvoke;
}

void Component::CancelInvoke(std::string_view method) {
    if (!gameObject_) return;
    int index = Methods().IndexOf(method);
    if (index < 0) return;
    World* w = gameObject_->world_;
    for (uint32_t slot = firstInvoke_; slot != kNoInvoke;) {
        uint32_t next = w->invokeSlots_[slot].next;
        if (w->invokeSlots_[slot].method == index) {
            // Unlinking has to come first: CancelInvokeSlot wipes the links it needs and frees the
            // slot for reuse.
            w->UnlinkInvoke(this, slot);
            w->CancelInvokeSlot(slot);
        }
        slot = next;
    }
}

bool Component::IsInvoking(std::string_view method) const {
    if (!gameObject_) return false;
    // An unknown name gives -1, which matches no slot, as only found indices are ever scheduled.
    int index = Methods().IndexOf(method);
    const World* w = gameObject_->world_;
    for (uint32_t slot = firstInvoke_; slot != kNoInvoke; slot = w->invokeSlots_[slot].next)
        if (w->invokeSlots_[slot].method == index) return true;
    return false;
}

bool Component::IsInvoking() const {
    return firstInvoke_ != kNoInvoke;
}

// Returns 0 when the component is inactive. The routine is owned by this component, so it ends
// when the object is switched off or the component destroyed.
RoutineRunner::Id Component::StartCoroutine(Routine routine) {
    if (!isActiveAndEnabled()) {
        Warn("a routine cannot start on an inactive object:", gameObject_ ? gameObject_->name : "?");
        return 0;
    }
    World& w = world();
    return w.routines_.Start(std::move(routine), this, &w.time());
}

void Component::StopCoroutine(RoutineRunner::Id id) {
    if (gameObject_) gameObject_->world_->routines_.Stop(id);
}

void Component::StopAllCoroutines() {
    if (gameObject_) gameObject_->world_->routines_.StopOwner(this);
}

// The result tells whether the method exists, not how the call went.
bool Component::CallMethod(std::string_view method, const MethodArg& arg) {
    const MethodTable& t = Methods();
    int index = t.IndexOf(method);
    if (index < 0) return false;
    t.At(index)(*this, arg);
    return true;
}

// -------------------------------------------------------------------------------------------- GameObject

GameObject::GameObject(World* world, std::string name_)
    : name(std::move(name_)), world_(world), transform_(this) {}

GameObject::~GameObject() = default;

// Takes ownership and registers the component before Awake, so Awake can already reach its object
// and world. On an inactive object Awake waits until OnHierarchyActiveChanged.
void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    world_->Register(raw);
    if (activeInHierarchy_) {
        raw->awoken_ = true;
        raw->Awake();
        // Awake may have disabled or destroyed the component or switched its object off, so all
        // three are checked again.
        if (raw->enabled_ && !raw->destroyed_ && activeInHierarchy_) world_->ActivateComponent(raw);
    }
}

void GameObject::SetActive(bool active) {
    if (activeSelf_ == active || destroyed_) return;
    activeSelf_ = active;
    Transform* p = transform_.parent_;
    // A root counts as having an active parent unless it is a template, which therefore stays
    // inactive whatever activeSelf_ says.
    bool parentActive = p ? p->owner_->activeInHierarchy_ : !isTemplate_;
    RefreshActive(parentActive);
}

// Works out the state from the parent's and the object's own, and stops where nothing changes.
// With the parent off and activeSelf_ on, the result is still off. Children are given the state as
// it stands after the callbacks, which may have switched this object again.
void GameObject::RefreshActive(bool parentActive) {
    bool now = parentActive && activeSelf_ && !isTemplate_ && !destroyed_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    world_->OnHierarchyActiveChanged(this, now);
    // Callbacks above may have changed the tree; walk the children as they are now.
    for (size_t i = 0; i < transform_.children_.size(); ++i)
        transform_.children_[i]->owner_->RefreshActive(activeInHierarchy_);
}

bool GameObject::SendMessage(std::string_view method, const MethodArg& arg, SendMessageOptions options) {
    bool any = false;
    World* w = world_;  // the call may destroy this object's components, never the object at once
    for (size_t i = 0; i < components_.size(); ++i) {
        Component* c = components_[i].get();
        if (c->destroyed_) continue;
        any |= c->CallMethod(method, arg);
    }
    if (w->callHook_) w->callHook_({this, method, any, options});
    if (!any && options == SendMessageOptions::RequireReceiver) w->WarnUnanswered(*this, method);
    return any;
}

std::string GameObject::Path() const {
    std::string path = name;
    for (const Transform* t = transform_.Parent(); t; t = t->Parent()) path.insert(0, t->owner_->name + "/");
    return path;
}

void World::WarnUnanswered(const GameObject& target, std::string_view method) {
    std::string path = target.Path();
    std::string key = path;
    key += '\n';
    key += method;
    if (!warnedCalls_.insert(std::move(key)).second) return;
    LogWarning("scene: no component of '", path, "' answers the call '", method, "'");
}

// ------------------------------------------------------------------------------------------------- World

World::World(WorldSettings settings) : clock_(settings.time), random_(settings.seed) {
    layers_.resize(32);
    layers_[0] = "Default";
    layers_[1] = "TransparentFX";
    layers_[2] = "Ignore Raycast";
    layers_[4] = "Water";
    layers_[5] = "UI";
    // Room for the components a pass calls, so that the lists seldom grow during play.
    for (CallbackList* list : {&fixedList_, &updateList_, &lateList_}) {
        list->items.reserve(kCallbackListRoom);
        list->joining.reserve(kCallbackListRoom);
    }
    trimObjects_.reserve(kTrimRoom);
    for (auto* list : {&destroyQueue_, &destroyFlush_, &subtree_}) list->reserve(kDestroyRoom);
    componentDestroyQueue_.reserve(kDestroyRoom);
    componentDestroyFlush_.reserve(kDestroyRoom);
    delayedDestroys_.reserve(kDestroyRoom);
    invokeSlots_.reserve(kInvokeRoom);
    freeInvokeSlots_.reserve(kInvokeRoom);
    invokeHeap_.reserve(kInvokeRoom);
    deferredInvokes_.reserve(kInvokeRoom);
    pendingStart_.reserve(kPendingRoom);
    {
        // Life blocks for the objects made once play has begun (those destroyed before give theirs back).
        std::vector<std::shared_ptr<ObjectLife>> lives;
        lives.reserve(kKeptLives);
        while (lives.size() < kKeptLives) lives.push_back(NewLife());
    }
    t_currentWorld = this;
}

// All OnDisable calls come before any OnDestroy. The objects are marked destroyed beforehand, so
// during these callbacks Find does not return them and Destroy ignores them.
World::~World() {
    // Everything goes, children before parents, with the usual callbacks.
    for (auto& o : objects_) o->destroyed_ = true;
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) {
        GameObject* o = it->get();
        for (auto& c : o->components_) {
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it)
        for (auto& c : (*it)->components_) {
            // OnDestroy is owed only where Awake has run; a component on an object that was never
            // active gets neither.
            if (c->awoken_) c->OnDestroy();
            c->destroyed_ = true;
        }
    for (WorldSystem* s : systems_)
        for (auto& o : objects_) s->OnObjectDestroyed(*o);
    routines_.StopAll();
    // Detach before freeing so no destructor walks a freed parent.
    for (auto& o : objects_) {
        o->transform_.children_.clear();
        o->transform_.parent_ = nullptr;
    }
    while (!objects_.empty()) objects_.pop_back();
    if (t_currentWorld == this) t_currentWorld = nullptr;
}

World* World::Current() {
    return t_currentWorld;
}

// objects_ owns the object, and parents keep plain pointers to it. Its address holds while
// objects_ grows, because the vector stores pointers. The callers set activeInHierarchy_.
GameObject* World::NewObject(std::string name, Transform* parent) {
    auto obj = std::unique_ptr<GameObject>(new GameObject(this, std::move(name)));
    GameObject* raw = obj.get();
    objects_.push_back(std::move(obj));
    if (parent) {
        raw->transform_.parent_ = parent;
        parent->children_.push_back(&raw->transform_);
    }
    return raw;
}

GameObject* World::CreateObject(std::string name, Transform* parent) {
    GameObject* o = NewObject(std::move(name), parent);
    // Set directly, without callbacks, as the object has no components yet. Under a template's
    // tree this gives false.
    o->activeInHierarchy_ = parent ? parent->owner_->activeInHierarchy_ : true;
    return o;
}

GameObject* World::CreateTemplate(std::string name) {
    GameObject* o = NewObject(std::move(name), nullptr);
    // RefreshActive never turns a template on, so its components are not woken; only copies of it
    // come alive.
    o->isTemplate_ = true;
    o->activeInHierarchy_ = false;
    return o;
}

void World::Register(Component* c) {
    c->order_ = nextOrder_++;
}

// A component that has started rejoins the callback lists at once; a new one waits in
// pendingStart_ for its Start. The flag is set before OnEnable so that a nested call returns
// early.
void World::ActivateComponent(Component* c) {
    if (c->enabledCalled_) return;
    c->enabledCalled_ = true;
    if (c->started_) ListForCallbacks(c);
    c->OnEnable();
    // Switching off and on before the first Start can queue a component twice; RunPendingStarts
    // passes over the second entry because started_ is set by then.
    if (!c->started_) pendingStart_.push_back(c);
}

// The callback lists are left alone here; the next pass sees the cleared flag and drops the
// component.
void World::DeactivateComponent(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    c->OnDisable();
}

// Each component gets Awake and then OnEnable before the next one's turn. Components added by
// these callbacks are reached by the index walk, where awoken_ and enabledCalled_ prevent a second
// call.
void World::OnHierarchyActiveChanged(GameObject* o, bool active) {
    for (size_t i = 0; i < o->components_.size(); ++i) {
        Component* c = o->components_[i].get();
        if (c->destroyed_) continue;
        if (active) {
            if (!c->awoken_) {
                c->awoken_ = true;
                c->Awake();
            }
            // Checked again because Awake may have switched the object off.
            if (c->enabled_ && o->activeInHierarchy_) ActivateComponent(c);
        } else {
            routines_.StopOwner(c);
            DeactivateComponent(c);
        }
    }
}

// Copies the object and then its children, depth first, noting each original with its copy:
// objects, transforms and components. Instantiate uses these pairs to redirect references.
GameObject* World::CloneTree(const GameObject* src, Transform* parent, CloneMap& map) {
    GameObject* o = NewObject(src->name, parent);
    map.emplace_back(src, o);
    map.emplace_back(&src->transform_, &o->transform_);
    // isTemplate_ and keepOnLoad_ are not carried over, so a copy of a template can become active.
    o->tag = src->tag;
    o->layer_ = src->layer_;
    o->activeSelf_ = src->activeSelf_;
    o->activeInHierarchy_ = false;
    Transform& t = o->transform_;
    t.localPosition_ = src->transform_.localPosition_;
    t.localRotation_ = src->transform_.localRotation_;
    t.localScale_ = src->transform_.localScale_;
    t.eulerHint_ = src->transform_.eulerHint_;
    t.eulerHintValid_ = src->transform_.eulerHintValid_;
    o->components_.reserve(src->components_.size());
    for (auto& c : src->components_) {
        if (c->destroyed_) continue;
        std::unique_ptr<Component> copy = c->Clone();
        map.emplace_back(c.get(), copy.get());
        // Set by hand instead of through Attach, which could call Awake before the references are
        // redirected.
        copy->gameObject_ = o;
        Component* raw = copy.get();
        o->components_.push_back(std::move(copy));
        Register(raw);
    }
    for (Transform* child : src->transform_.children_)
        if (!child->owner_->destroyed_) CloneTree(child->owner_, &t, map);
    return o;
}

GameObject* World::Instantiate(const GameObject* original, Transform* parent, bool worldPositionStays) {
    if (!original) return nullptr;
    // The scratch lists keep their room from copy to copy (a copy made while one is being made, which
    // nothing does today, gets lists of its own).
    const bool nested = t_copiedRefs != nullptr;
    CloneMap ownMap;
    std::vector<RefBase*> ownRefs;
    CloneMap& map = nested ? ownMap : cloneMap_;
    std::vector<RefBase*>& copied = nested ? ownRefs : cloneRefs_;
    std::vector<RefBase*>* outer = t_copiedRefs;
    map.clear();
    copied.clear();
    t_copiedRefs = &copied;
    GameObject* root = CloneTree(original, nullptr, map);
    t_copiedRefs = outer;
    std::sort(map.begin(), map.end(),
              [](const auto& a, const auto& b) { return std::less<const Object*>()(a.first, b.first); });
    for (RefBase* r : copied) {
        auto it = std::lower_bound(map.begin(), map.end(), r->obj_, [](const auto& entry, const Object* key) {
            return std::less<const Object*>()(entry.first, key);
        });
        if (it != map.end() && it->first == r->obj_ && r->GetObject()) r->Assign(it->second);
    }
    map.clear();
    copied.clear();
    root->name += "(Clone)";
    // Now that every reference is in place, the copy joins the scene and wakes up.
    root->transform_.dirty_ = false;
    if (parent) root->transform_.SetParent(parent, worldPositionStays);
    root->transform_.MarkDirty();
    root->RefreshActive(parent ? parent->owner_->activeInHierarchy_ : true);
    return root;
}

GameObject* World::Instantiate(const GameObject* original, Vector3 position, Quaternion rotation,
                               Transform* parent) {
    GameObject* o = Instantiate(original, parent, false);
    if (o) {
        o->transform_.SetPosition(position);
        o->transform_.SetRotation(rotation);
    }
    return o;
}

// Only queues; the object goes in FlushDestroyQueue, normally at the end of the frame. With a
// delay of 2 at time 10 it is queued at the end of the first frame whose time is 12 or more.
// Queuing it twice does no harm, as the flush passes over marked objects.
void World::Destroy(GameObject* object, float delaySeconds) {
    if (!object || object->destroyed_) return;
    if (delaySeconds > 0) {
        delayedDestroys_.push_back({time().time + delaySeconds, Ref<GameObject>(object)});
        return;
    }
    destroyQueue_.push_back(object);
}

void World::Destroy(Component* component) {
    if (!component || component->destroyed_) return;
    componentDestroyQueue_.push_back(component);
}

void World::FlushDestroyQueue() {
    // Destroying may queue more (OnDestroy of one destroys another): loop until empty. Objects are only
    // marked here; they are freed together at the end, so queued pointers stay valid meanwhile.
    bool any = false;
    std::vector<Component*> ownComps;
    std::vector<GameObject*> ownObjs;
    // A flush started from a callback of another one needs its own vectors, or it would clear
    // those being walked.
    std::vector<Component*>& comps = flushDepth_ > 0 ? ownComps : componentDestroyFlush_;
    std::vector<GameObject*>& objs = flushDepth_ > 0 ? ownObjs : destroyFlush_;
    ++flushDepth_;
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        comps.clear();
        // Swapping empties the queue before the callbacks run, so whatever they queue lands in a
        // separate vector and is handled in the next round.
        comps.swap(componentDestroyQueue_);
        for (Component* c : comps)
            if (!c->destroyed_) {
                DestroyComponentNow(c);
                any = true;
            }
        objs.clear();
        objs.swap(destroyQueue_);
        for (GameObject* o : objs)
            if (!o->destroyed_) {
                DestroyNow(o);
                any = true;
            }
    }
    comps.clear();
    objs.clear();
    --flushDepth_;
    if (!any && !componentsDirty_) return;
    // The callback lists are only marked here (a pass may be walking one): the passes drop the slots. The
    // joining ones stay in order (a pass looks them up afresh at every turn).
    for (CallbackList* list : {&fixedList_, &updateList_, &lateList_}) {
        for (Component*& c : list->items)
            if (c && c->destroyed_) c = nullptr;
        std::erase_if(list->joining, [](const Component* c) { return c->destroyed_; });
    }
    // These are plain pointers, so they must be gone before the steps below free the components.
    std::erase_if(pendingStart_, [](Component* c) { return !c || c->destroyed_; });
    // Only objects that lost a component on its own still hold destroyed ones (destroyed objects go whole).
    for (GameObject* o : trimObjects_)
        if (!o->destroyed_)
            std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->destroyed_; });
    trimObjects_.clear();
    // Freeing whole objects comes last, because the loop above still reads their marks through
    // trimObjects_.
    if (objectsDestroyed_)
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyed_; });
    objectsDestroyed_ = false;
    componentsDirty_ = false;
}

// Runs the callbacks the component is still owed, then marks it and cuts its delayed calls and
// routines. The memory stays until the flush trims its object.
void World::DestroyComponentNow(Component* c) {
    if (c->enabledCalled_) {
        c->enabledCalled_ = false;
        c->OnDisable();
    }
    if (c->awoken_) c->OnDestroy();
    c->destroyed_ = true;
    c->CancelInvoke();
    routines_.StopOwner(c);
    trimObjects_.push_back(c->gameObject_);
    componentsDirty_ = true;
}

// Marks a whole subtree, with every OnDisable in it before the first OnDestroy. Nothing is freed
// here; FlushDestroyQueue does that.
void World::DestroyNow(GameObject* o) {
    // The subtree, parents first.
    std::vector<GameObject*> own;
    // A nested call takes a list of its own, since the shared one is being walked.
    std::vector<GameObject*>& subtree = destroyDepth_ > 0 ? own : subtree_;
    ++destroyDepth_;
    subtree.clear();
    subtree.push_back(o);
    // The list grows while it is walked, which gives level order: o with children a and b, and c
    // under a, yields o, a, b, c.
    for (size_t i = 0; i < subtree.size(); ++i)
        for (Transform* c : subtree[i]->transform_.children_) subtree.push_back(c->owner_);
    for (GameObject* g : subtree) {
        g->destroyed_ = true;
        for (auto& c : g->components_) {
            routines_.StopOwner(c.get());
            if (c->enabledCalled_) {
                c->enabledCalled_ = false;
                c->OnDisable();
            }
        }
    }
    for (GameObject* g : subtree) {
        for (auto& c : g->components_) {
            // A component destroyed earlier on its own has already had its OnDestroy.
            if (c->awoken_ && !c->destroyed_) c->OnDestroy();
            c->destroyed_ = true;
            c->CancelInvoke();
        }
        // Systems hear of the object after its components' OnDestroy, while the object itself is
        // still in memory.
        for (WorldSystem* s : systems_) s->OnObjectDestroyed(*g);
        g->activeInHierarchy_ = false;
    }
    subtree.clear();
    --destroyDepth_;
    // Only the top object is unhooked, from a parent that may live on; the links inside the
    // subtree are left.
    if (Transform* p = o->transform_.parent_) std::erase(p->children_, &o->transform_);
    o->transform_.parent_ = nullptr;
    objectsDestroyed_ = true;
    componentsDirty_ = true;
}

// Scans in creation order, so the oldest active object with the name wins.
GameObject* World::Find(std::string_view name) const {
    for (auto& o : objects_)
        if (!o->destroyed_ && o->activeInHierarchy_ && o->name == name) return o.get();
    return nullptr;
}

GameObject* World::FindIncludingInactive(std::string_view name, bool includeTemplates) const {
    for (auto& o : objects_) {
        if (o->destroyed_ || o->name != name) continue;
        if (!includeTemplates) {
            // The template mark sits on the root alone, so a part of a template is recognised by
            // climbing to the top.
            const Transform* t = &o->transform_;
            while (t->parent_) t = t->parent_;
            if (t->owner_->isTemplate_) continue;
        }
        return o.get();
    }
    return nullptr;
}

void World::DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    // The mark goes on the root because LoadSceneNow looks only there; the whole tree is kept.
    object->transform_.Root()->owner_->keepOnLoad_ = true;
}

// Gives the layer's number, claiming the first unnamed one from 8 upward for a new name, or -1
// when none is left.
int World::LayerFromName(std::string_view name) {
    int found = FindLayer(name);
    if (found >= 0) return found;
    for (size_t i = 8; i < layers_.size(); ++i)
        if (layers_[i].empty()) {
            layers_[i] = std::string(name);
            return static_cast<int>(i);
        }
    Warn("no free layer for", name);
    return -1;
}

int World::FindLayer(std::string_view name) const {
    // Unnamed layers are passed over, so an empty name finds nothing instead of the first free
    // layer.
    for (size_t i = 0; i < layers_.size(); ++i)
        if (!layers_[i].empty() && layers_[i] == name) return static_cast<int>(i);
    return -1;
}

const std::string& World::LayerName(int layer) const {
    static const std::string none;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return none;
    return layers_[static_cast<size_t>(layer)];
}

void World::RegisterScene(std::string name, SceneBuilder builder) {
    scenes_[std::move(name)] = std::move(builder);
}

// During a frame the load is only noted and runs after it; true then means accepted. A second
// request in the same frame replaces the first.
bool World::LoadScene(std::string_view name) {
    if (!scenes_.count(std::string(name))) {
        Warn("no scene named", name);
        return false;
    }
    if (!inFrame_) return LoadSceneNow(name);
    pendingScene_ = std::string(name);
    return true;
}

bool World::LoadSceneNow(std::string_view name) {
    auto it = scenes_.find(std::string(name));
    if (it == scenes_.end()) {
        Warn("no scene named", name);
        return false;
    }
    // Roots are enough, as DestroyNow takes the subtree with each.
    std::vector<GameObject*> roots;
    for (auto& o : objects_)
        if (!o->transform_.parent_ && !o->keepOnLoad_ && !o->destroyed_) roots.push_back(o.get());
    bool wasInFrame = inFrame_;
    // While old objects are torn down this counts as being in a frame, so a LoadScene from their
    // OnDestroy is noted for later instead of starting a load inside this one.
    inFrame_ = true;
    for (GameObject* r : roots) destroyQueue_.push_back(r);
    delayedDestroys_.clear();
    FlushDestroyQueue();
    inFrame_ = wasInFrame;
    activeScene_ = it->first;
    SceneBuilder builder = it->second;  // the builder may register scenes itself
    builder(*this);
    return true;
}

// Takes a freed slot or adds one, and puts an event on the heap. The slot holds what to call; the
// event holds when, with the generation it was made for.
uint32_t World::ScheduleInvoke(Component* c, int method, float delay, float repeat) {
    uint32_t slot;
    if (!freeInvokeSlots_.empty()) {
        slot = freeInvokeSlots_.back();
        freeInvokeSlots_.pop_back();
    } else {
        slot = static_cast<uint32_t>(invokeSlots_.size());
        invokeSlots_.emplace_back();
    }
    InvokeSlot& s = invokeSlots_[slot];
    s.target = c;
    s.method = method;
    s.repeat = repeat;
    s.live = true;
    ++s.generation;
    // A negative delay counts as zero. At time 5 a delay of 2 gives 7; calls due at the same time
    // fire in the order they were scheduled, by seq.
    invokeHeap_.push_back({time().time + std::max(0.0f, delay), invokeSeq_++, slot, s.generation});
    // The comparison is turned round, as the standard heap keeps the largest in front and here the
    // earliest is wanted. FireInvokes must use the same order.
    std::push_heap(invokeHeap_.begin(), invokeHeap_.end(), [](const InvokeEvent& a, const InvokeEvent& b) {
        return a.at != b.at ? a.at > b.at : a.seq > b.seq;
    });
    return slot;
}

// The event stays on the heap, and the raised generation makes it stale. A call made at generation
// 1 and cancelled leaves the slot at 2, and reuse makes it 3, so the old event no longer matches.
void World::CancelInvokeSlot(uint32_t slot) {
    InvokeSlot& s = invokeSlots_[slot];
    if (!s.live) return;
    s.live = false;
    s.target = nullptr;
    s.prev = s.next = Component::kNoInvoke;
    ++s.generation;
    freeInvokeSlots_.push_back(slot);
}

void World::UnlinkInvoke(Component* c, uint32_t slot) {
    InvokeSlot& s = invokeSlots_[slot];
    if (s.prev != Component::kNoInvoke)
        invokeSlots_[s.prev].next = s.next;
    else
        c->firstInvoke_ = s.next;
    if (s.next != Component::kNoInvoke)
        invokeSlots_[s.next].prev = s.prev;
    else
        c->lastInvoke_ = s.prev;
    s.prev = s.next = Component::kNoInvoke;
}

void World::FireInvokes() {
    auto later = [](const InvokeEvent& a, const InvokeEvent& b) {
        return a.at != b.at ? a.at > b.at : a.seq > b.seq;
    };
    const double now = time().time + 1e-7;
    // Calls scheduled while this pass runs (by a called method, or a repeating call set again) wait for the
    // next frame, so that a delay or period of zero, below zero or too small to move the time never runs a
    // call twice in one frame. Those come out of the heap and go back in once the pass is over.
    const uint64_t firstLate = invokeSeq_;
    deferredInvokes_.clear();
    while (!invokeHeap_.empty() && invokeHeap_.front().at <= now) {
        std::pop_heap(invokeHeap_.begin(), invokeHeap_.end(), later);
        InvokeEvent ev = invokeHeap_.back();
        invokeHeap_.pop_back();
        if (ev.seq >= firstLate) {
            deferredInvokes_.push_back(ev);
            continue;
        }
        InvokeSlot& s = invokeSlots_[ev.slot];
        if (!s.live || s.generation != ev.generation) continue;
        Component* c = s.target;
        int method = s.method;
        if (s.repeat > 0) {
            invokeHeap_.push_back({ev.at + s.repeat, invokeSeq_++, ev.slot, ev.generation});
            std::push_heap(invokeHeap_.begin(), invokeHeap_.end(), later);
        } else {
            UnlinkInvoke(c, ev.slot);
            CancelInvokeSlot(ev.slot);
        }
        c->Methods().At(method)(*c, MethodArg{});
    }
    for (const InvokeEvent& ev : deferredInvokes_) {
        invokeHeap_.push_back(ev);
        std::push_heap(invokeHeap_.begin(), invokeHeap_.end(), later);
    }
}

void World::RunPendingStarts() {
    // Walked by index because a Start may create components; those are appended and started in
    // this same run. One that is switched off is dropped here, and ActivateComponent queues it
    // again later.
    for (size_t i = 0; i < pendingStart_.size(); ++i) {
        Component* c = pendingStart_[i];
        if (!c || c->started_ || !c->isActiveAndEnabled()) continue;
        c->started_ = true;
        ListForCallbacks(c);
        c->Start();
    }
    pendingStart_.clear();
}

bool World::EarlierMade(const Component* a, const Component* b) {
    return a->order_ < b->order_;
}

// Puts the component on the joining list of each pass it takes part in. A bit in skip_ keeps it
// out of that pass for good reason of its type, and one in listed_ means it is already there.
void World::ListForCallbacks(Component* c) {
    struct Pass {
        CallbackList* list;
        uint8_t bit;
    };
    for (Pass p : {Pass{&fixedList_, Component::kSkipFixed}, Pass{&updateList_, Component::kSkipUpdate},
                   Pass{&lateList_, Component::kSkipLate}}) {
        if ((c->skip_ | c->listed_) & p.bit) continue;
        c->listed_ |= p.bit;
        std::vector<Component*>& joining = p.list->joining;
        // Components mostly arrive in creation order, so the list is marked for sorting only when
        // one comes in behind a younger one.
        if (!joining.empty() && joining.back()->order_ > c->order_) p.list->joiningSorted = false;
        joining.push_back(c);
    }
}

template <uint8_t SkipBit>
void World::MergeJoining(CallbackList& list) {
    // At the start of a pass: the joining components that are still switched on go into their places.
    auto& joining = list.joining;
    if (!list.joiningSorted) {
        std::sort(joining.begin(), joining.end(), EarlierMade);
        list.joiningSorted = true;
    }
    std::erase_if(joining, [](Component* c) {
        if (c->enabledCalled_ && !(c->skip_ & SkipBit)) return false;
        c->listed_ &= static_cast<uint8_t>(~SkipBit);
        return true;
    });
    auto& items = list.items;
    std::erase(items, nullptr);
    size_t i = items.size();
    size_t out = i + joining.size();
    items.resize(out);
    // From the back: both are in creation order.
    for (size_t j = joining.size(); j > 0;) {
        if (i > 0 && items[i - 1]->order_ > joining[j - 1]->order_)
            items[--out] = items[--i];
        else
            items[--out] = joining[--j];
    }
    joining.clear();
}

template <uint8_t SkipBit, void (Component::*Callback)()>
void World::RunCallbacks(CallbackList& list) {
    // Like a walk over every component in creation order, each checked when its turn comes (a callback may
    // switch others off or on, destroy or add some). The ones listed when the pass begins are walked in
    // place; a component switched on during the pass joins it if its turn is still to come, and the list at
    // the next pass. Components made during the pass have not started, so none of them runs in it.
    if (!list.joining.empty()) MergeJoining<SkipBit>(list);
    auto& items = list.items;
    auto& joining = list.joining;
    const uint64_t madeBefore = nextOrder_;
    const size_t n = items.size();
    size_t kept = 0;
    size_t i = 0;
    uint64_t turn = 0;  // order of the component whose turn came last, plus one
    for (;;) {
        while (i < n && !items[i]) ++i;
        Component* c = i < n ? items[i] : nullptr;
        if (!joining.empty()) {
            // Rare: components switched on by a callback of this pass.
            if (!list.joiningSorted) {
                std::sort(joining.begin(), joining.end(), EarlierMade);
                list.joiningSorted = true;
            }
            auto next =
                std::lower_bound(joining.begin(), joining.end(), turn,
                                 [](const Component* j, uint64_t order) { return j->order_ < order; });
            if (next != joining.end() && (*next)->order_ < madeBefore &&
                (!c || (*next)->order_ < c->order_)) {
                Component* j = *next;
                turn = j->order_ + 1;
                if (j->enabledCalled_ && !j->destroyed_ && !(j->skip_ & SkipBit) && j->enabled_ &&
                    j->gameObject_->activeInHierarchy_)
                    (j->*Callback)();
                continue;
            }
        }
        if (!c) break;
        ++i;
        turn = c->order_ + 1;
        // OnEnable ran without OnDisable exactly when the component is enabled on an active object (between
        // callbacks, as here), so switched-off components are told by their own state.
        assert(c->destroyed_ || c->enabledCalled_ || !(c->enabled_ && c->gameObject_->activeInHierarchy_));
        if (c->destroyed_ || (c->skip_ & SkipBit) || !c->enabledCalled_) {
            c->listed_ &= static_cast<uint8_t>(~SkipBit);  // switched on again, it joins again
            continue;
        }
        items[kept++] = c;
        if (c->enabled_ && c->gameObject_->activeInHierarchy_) (c->*Callback)();
    }
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(kept),
                items.begin() + static_cast<std::ptrdiff_t>(n));
}

// A system already on the list is not added twice. The world keeps plain pointers, calls systems
// in the order added and does not delete them.
void World::AddSystem(WorldSystem* system) {
    if (std::find(systems_.begin(), systems_.end(), system) == systems_.end()) systems_.push_back(system);
}

void World::RemoveSystem(WorldSystem* system) {
    std::erase(systems_, system);
}

// Runs one frame. Callbacks see inFrame_ set, which makes LoadScene wait until the frame is over.
void World::Step(float realSeconds) {
    t_currentWorld = this;
    inFrame_ = true;
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PreFrame(*this);
    // The clock decides how many fixed steps fit this frame; with none, the loop below is passed
    // over.
    int steps = clock_.BeginFrame(realSeconds);
    for (int step = 0; step < steps; ++step) {
        clock_.BeginFixedStep();
        // Run before each fixed pass and again before Update, so a component's Start comes ahead
        // of its first callback of either kind.
        RunPendingStarts();
        RunCallbacks<Component::kSkipFixed, &Component::FixedUpdate>(fixedList_);
        for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->FixedStep(*this);
        routines_.Tick(true, nullptr);
        clock_.EndFixedStep();
    }
    RunPendingStarts();
    RunCallbacks<Component::kSkipUpdate, &Component::Update>(updateList_);
    FireInvokes();
    routines_.Tick(false, nullptr);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->PostUpdate(*this);
    RunCallbacks<Component::kSkipLate, &Component::LateUpdate>(lateList_);
    for (size_t i = 0; i < systems_.size(); ++i) systems_[i]->EndFrame(*this);
    if (!delayedDestroys_.empty()) {
        double now = time().time;
        // Entries whose object has died meanwhile are dropped below; those due join the flush of
        // this same frame.
        for (auto& d : delayedDestroys_)
            if (d.at <= now && d.object) destroyQueue_.push_back(d.object.get());
        std::erase_if(delayedDestroys_, [now](const DelayedDestroy& d) { return d.at <= now || !d.object; });
    }
    FlushDestroyQueue();
    clock_.EndFrame();
    inFrame_ = false;
    if (!pendingScene_.empty()) {
        // The name is taken out before loading, so a request made while the old scene is torn down
        // is kept for the end of the next frame.
        std::string name = std::move(pendingScene_);
        pendingScene_.clear();
        LoadSceneNow(name);
    }
}

void World::Advance(float seconds, float frameSeconds) {
    if (frameSeconds <= 0) return;
    int frames = static_cast<int>(std::lround(seconds / frameSeconds));
    for (int i = 0; i < frames; ++i) Step(frameSeconds);
}

}  // namespace engine
