// The scene object model: game objects in a tree, their transforms and components, templates, the frame loop.
//
// Index
//   Object, Ref<T>       identity and references that turn null when their target is destroyed
//   Transform            local/world position, Euler angles, scale, parent and children
//   Component            callbacks, delayed calls by name, routines, calls by name
//   Behaviour<T>         base for concrete components (cloning and the method table)
//   GameObject           name, active flag, layer, components
//   World                owns every object; runs the frame loop; templates, Instantiate, Destroy, scenes
//
// Ownership: the World owns every GameObject; a GameObject owns its components. Everything else refers to
// objects through Ref<T> (or short-lived raw pointers inside one call).
#pragma once

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "platform/math/math.h"
#include "platform/time/time.h"

namespace engine {

class World;
class GameObject;
class Component;
class Transform;
class Collider;    // platform/physics
struct Collision;  // platform/physics

// ------------------------------------------------------------------------------------------------ Object

/// Shared by an object and the references to it: false once the object is destroyed.
struct ObjectLife {
    bool alive = true;
};

namespace detail {
/// Freed blocks of one size, kept (per thread, up to kKeep) for the next block of that size.
template <size_t Size>
class KeptBlocks {
public:
    static constexpr size_t kKeep = 4096;
    static void* Take() {
        if (Node* n = head_) {
            head_ = n->next;
            --count_;
            return n;
        }
        return ::operator new(Size);
    }
    static void Give(void* p) noexcept {
        if (count_ >= kKeep) {
            ::operator delete(p, Size);
            return;
        }
        head_ = new (p) Node{head_};
        ++count_;
    }
    /// Blocks kept now.
    static size_t Count() { return count_; }

private:
    struct Node {
        Node* next;
    };
    static_assert(Size >= sizeof(Node));
    static inline thread_local Node* head_ = nullptr;
    static inline thread_local size_t count_ = 0;
};
}  // namespace detail

/// An allocator of single blocks that keeps freed ones for the next (for std::allocate_shared of small
/// blocks made and dropped during play, such as the life blocks of objects).
template <class T>
struct KeptBlockAllocator {
    using value_type = T;
    KeptBlockAllocator() = default;
    template <class U>
    KeptBlockAllocator(const KeptBlockAllocator<U>&) {}
    T* allocate(size_t n) {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n != 1) return static_cast<T*>(::operator new(n * sizeof(T)));
        return static_cast<T*>(detail::KeptBlocks<sizeof(T)>::Take());
    }
    void deallocate(T* p, size_t n) noexcept {
        if (n != 1)
            ::operator delete(p, n * sizeof(T));
        else
            detail::KeptBlocks<sizeof(T)>::Give(p);
    }
    template <class U>
    bool operator==(const KeptBlockAllocator<U>&) const {
        return true;
    }
};

/// Base of everything a Ref can point to. Copying an object gives the copy a new identity.
class Object {
public:
    Object();
    Object(const Object&);
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    /// Stable per object, unique within the process, never reused.
    int GetInstanceID() const { return instanceId_; }
    const std::shared_ptr<ObjectLife>& life() const { return life_; }
    /// Every Ref to this object reads as null from now on, as after its destruction, while the object lives
    /// on (for pools that hand a switched-off object out again as a new one).
    void DropReferences();

private:
    std::shared_ptr<ObjectLife> life_;
    int instanceId_;
};

/// Untyped part of Ref<T>. A Ref copied while World::Instantiate clones a tree is recorded, so that a
/// reference into the template is pointed at the copy afterwards.
class RefBase {
public:
    RefBase() = default;
    explicit RefBase(Object* o) { Assign(o); }
    RefBase(const RefBase& o);
    RefBase& operator=(const RefBase& o) {
        obj_ = o.obj_;
        life_ = o.life_;
        return *this;
    }
    Object* GetObject() const { return (life_ && life_->alive) ? obj_ : nullptr; }
    void Assign(Object* o) {
        obj_ = o;
        life_ = o ? o->life() : nullptr;
    }

private:
    friend class World;
    Object* obj_ = nullptr;
    std::shared_ptr<ObjectLife> life_;
};

/// A reference to a GameObject, a Transform or a Component that reads as null once its target is gone.
template <class T>
class Ref : public RefBase {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* p) : RefBase(p) {}
    template <class U, class = std::enable_if_t<std::is_base_of_v<T, U>>>
    Ref(const Ref<U>& o) : RefBase(o) {}

    T* get() const { return static_cast<T*>(GetObject()); }
    T* operator->() const {
        T* p = get();
        assert(p && "dereferenced an empty or destroyed Ref");
        return p;
    }
    T& operator*() const { return *operator->(); }
    explicit operator bool() const { return get() != nullptr; }
    bool operator==(const Ref& o) const { return get() == o.get(); }
    bool operator==(const T* p) const { return get() == p; }
    bool operator==(std::nullptr_t) const { return get() == nullptr; }
    Ref& operator=(T* p) {
        Assign(p);
        return *this;
    }
};

// --------------------------------------------------------------------------------------------- Transform

class Transform final : public Object {
public:
    GameObject* gameObject() const { return owner_; }

    Vector3 LocalPosition() const { return localPosition_; }
    void SetLocalPosition(Vector3 p);
    Quaternion LocalRotation() const { return localRotation_; }
    void SetLocalRotation(Quaternion q);
    /// Degrees, z then x then y. Returns the angles last set while the rotation has not changed since.
    Vector3 LocalEulerAngles() const;
    void SetLocalEulerAngles(Vector3 e);
    Vector3 LocalScale() const { return localScale_; }
    void SetLocalScale(Vector3 s);

    Vector3 Position() const {
        const Matrix4x4& m = LocalToWorldMatrix();
        return {m.m[12], m.m[13], m.m[14]};
    }
    void SetPosition(Vector3 p);
    Quaternion Rotation() const {
        LocalToWorldMatrix();
        return worldRotation_;
    }
    void SetRotation(Quaternion q);
    Vector3 EulerAngles() const { return Rotation().EulerAngles(); }
    void SetEulerAngles(Vector3 e) { SetRotation(Quaternion::Euler(e)); }
    /// World scale as the product of the chain's scales (exact without rotated, non-uniform parents).
    Vector3 LossyScale() const;

    Vector3 Forward() const { return Rotation() * Vector3::Forward(); }
    Vector3 Right() const { return Rotation() * Vector3::Right(); }
    Vector3 Up() const { return Rotation() * Vector3::Up(); }

    /// Moves by `delta`, in world space (default) or in the object's own axes.
    void Translate(Vector3 delta, bool worldSpace = true);
    /// Turns by Euler angles about the object's own axes.
    void Rotate(Vector3 euler);

    const Matrix4x4& LocalToWorldMatrix() const {
        if (dirty_) UpdateWorld();
        return localToWorld_;
    }
    Matrix4x4 WorldToLocalMatrix() const { return LocalToWorldMatrix().InverseAffine(); }
    Vector3 TransformPoint(Vector3 p) const { return LocalToWorldMatrix().MultiplyPoint(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return WorldToLocalMatrix().MultiplyPoint(p); }
    Vector3 TransformDirection(Vector3 d) const { return Rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Rotation().Inverse() * d; }

    Transform* Parent() const { return parent_; }
    /// Re-parents; with worldPositionStays the world position, rotation and scale are kept.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* Root();
    int ChildCount() const { return static_cast<int>(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const { return children_; }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsLastSibling() { SetSiblingIndex(-1); }
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    /// Direct child by name, or a path of names separated by '/'. Null when missing.
    Transform* Find(std::string_view path) const;
    /// Any descendant by name (depth first), including inactive ones.
    Transform* FindDeep(std::string_view name) const;
    bool IsChildOf(const Transform* other) const;

    /// Changes whenever this transform's world placement may have changed (for caches such as physics): the
    /// newest version of a change of it or of a transform above it.
    uint64_t changeStamp() const {
        uint64_t stamp = version_;
        for (const Transform* p = parent_; p; p = p->parent_) stamp = std::max(stamp, p->version_);
        return stamp;
    }

    /// Like changeStamp, for changes of rotation, scale or parent only: while it stays the same, the world
    /// rotation and LossyScale do too (moves of a position anywhere above leave it as it is).
    uint64_t frameStamp() const {
        uint64_t stamp = frameVersion_;
        for (const Transform* p = parent_; p; p = p->parent_) stamp = std::max(stamp, p->frameVersion_);
        return stamp;
    }

private:
    friend class GameObject;
    friend class World;
    explicit Transform(GameObject* owner) : owner_(owner) {}
    /// This transform changed (its local placement or its parent): a new version, and the world matrices
    /// of it and of everything below it are made again when read; their world rotations too unless only
    /// the position changed (`rotation` false), which leaves every rotation below as it was.
    void MarkDirty(bool rotation = true);
    void MarkWorldDirty(bool rotation);
    void UpdateWorld() const;  // the cached world matrix and rotation, from the parent's

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{};
    Quaternion localRotation_{};
    Vector3 localScale_{1, 1, 1};
    Vector3 eulerHint_{};
    bool eulerHintValid_ = true;
    mutable bool dirty_ = true;       // the world matrix is to be made again (and below it, all are)
    mutable bool localDirty_ = true;  // the local matrix is to be made again
    // The world rotation is to be made again with the matrix (and below it, all are); only set with dirty_.
    mutable bool rotationDirty_ = true;
    mutable Matrix4x4 localMatrix_{};
    mutable Matrix4x4 localToWorld_{};
    mutable Quaternion worldRotation_{};
    uint64_t version_ = 0;       // of the last change of this transform itself
    uint64_t frameVersion_ = 0;  // of the last one that was not of its position alone
};

// --------------------------------------------------------------------------------------------- Methods

/// The one argument of a call by name.
using MethodArg = std::variant<std::monostate, int, float, bool, std::string, Vector3>;

/// Names of a component type's methods that delayed calls and calls by name can reach.
class MethodTable {
public:
    using Fn = void (*)(Component&, const MethodArg&);
    void Add(std::string name, Fn fn) { entries_.push_back({std::move(name), fn}); }
    /// -1 when missing.
    int IndexOf(std::string_view name) const;
    Fn At(int index) const { return entries_[static_cast<size_t>(index)].fn; }
    const std::string& NameAt(int index) const { return entries_[static_cast<size_t>(index)].name; }
    int Count() const { return static_cast<int>(entries_.size()); }

private:
    struct Entry {
        std::string name;
        Fn fn;
    };
    std::vector<Entry> entries_;
};

/// Typed registration helper handed to T::RegisterMethods.
template <class T>
class MethodList {
public:
    explicit MethodList(MethodTable& table) : table_(table) {}
    template <auto M>
    MethodList& Add(std::string name) {
        table_.Add(std::move(name), &Thunk<M>);
        return *this;
    }

private:
    // The parameter type of a method of T taking none or one argument (void when none).
    template <class R, class... A>
    static auto ParamOf(R (T::*)(A...)) -> std::tuple_element_t<0, std::tuple<A..., void>>;
    template <class R, class... A>
    static auto ParamOf(R (T::*)(A...) const) -> std::tuple_element_t<0, std::tuple<A..., void>>;

    template <auto M>
    static void Thunk(Component& c, const MethodArg& arg) {
        T& self = static_cast<T&>(c);
        using P = std::remove_cvref_t<decltype(ParamOf(M))>;
        if constexpr (std::is_void_v<P>) {
            (self.*M)();
            (void)arg;
        } else if constexpr (std::is_same_v<P, std::string>) {
            static const std::string empty;
            const std::string* text = std::get_if<std::string>(&arg);
            (self.*M)(text ? *text : empty);
        } else {
            static_assert(
                std::is_same_v<P, int> || std::is_same_v<P, float> || std::is_same_v<P, bool> ||
                    std::is_same_v<P, Vector3>,
                "a method reachable by name takes nothing, or one int, float, bool, string or Vector3");
            (self.*M)(ArgAs<P>(arg));
        }
    }
    template <class A>
    static A ArgAs(const MethodArg& arg) {
        if (auto* v = std::get_if<A>(&arg)) return *v;
        if constexpr (std::is_same_v<A, float>) {
            if (auto* i = std::get_if<int>(&arg)) return static_cast<float>(*i);
        }
        if constexpr (std::is_same_v<A, int>) {
            if (auto* f = std::get_if<float>(&arg)) return static_cast<int>(*f);
        }
        if constexpr (std::is_same_v<A, bool>) {
            if (auto* i = std::get_if<int>(&arg)) return *i != 0;
        }
        return A{};
    }
    MethodTable& table_;
};

/// Whether a call by name that no component answers is a fault worth a warning.
enum class SendMessageOptions : uint8_t {
    RequireReceiver,      ///< logged once per method and object path
    DontRequireReceiver,  ///< the caller expects that the object may lack the method
};

/// One call by name as the world's call hook sees it.
struct NamedCall {
    const GameObject* target = nullptr;  ///< the object whose components were asked
    std::string_view method;
    bool answered = false;  ///< some component has the method
    SendMessageOptions options = SendMessageOptions::RequireReceiver;
};

// --------------------------------------------------------------------------------------------- Component

class Component : public Object {
public:
    /// No delayed-call slot (the end of a component's list of them).
    static constexpr uint32_t kNoInvoke = ~0u;

    Component() = default;
    Component(const Component& o);
    Component& operator=(const Component&) = delete;
    ~Component() override;

    GameObject* gameObject() const { return gameObject_; }
    Transform& transform() const;
    World& world() const;
    /// The world's clock.
    const Time& time() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool isActiveAndEnabled() const;

    // Callbacks, in this order for one component: Awake (created, once the object is first active),
    // OnEnable, Start (once, before the first FixedUpdate or Update), FixedUpdate per fixed step,
    // Update per frame, LateUpdate per frame, OnDisable, OnDestroy. Contact callbacks after each physics
    // step.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() { skip_ |= kSkipFixed; }
    virtual void Update() { skip_ |= kSkipUpdate; }
    virtual void LateUpdate() { skip_ |= kSkipLate; }
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}

    // Delayed calls by method name (scaled time). They go on while the object is inactive and are dropped
    // with the component.
    void Invoke(std::string_view method, float delaySeconds);
    void InvokeRepeating(std::string_view method, float delaySeconds, float repeatSeconds);
    void CancelInvoke();
    void CancelInvoke(std::string_view method);
    bool IsInvoking(std::string_view method) const;
    bool IsInvoking() const;

    // Routines: run at once up to their first wait, then resumed once a frame after Update. They end when
    // the object is deactivated or destroyed.
    RoutineRunner::Id StartCoroutine(Routine routine);
    void StopCoroutine(RoutineRunner::Id id);
    void StopAllCoroutines();

    /// Sets a named animatable property (an animation curve's target, e.g. "alpha" of a UI image); false when
    /// this component has no such property. Components that can be animated override it.
    virtual bool SetAnimatedFloat(std::string_view property, float value) {
        (void)property;
        (void)value;
        return false;
    }

    /// Calls a registered method by name with one argument; false when this component has no such method.
    bool CallMethod(std::string_view method, const MethodArg& arg = {});
    /// The registered methods of this component's type (empty for types that register none).
    virtual const MethodTable& Methods() const;
    /// A copy of this component for Instantiate (same settings, no owner yet).
    virtual std::unique_ptr<Component> Clone() const = 0;

private:
    friend class GameObject;
    friend class World;
    static constexpr uint8_t kSkipFixed = 1, kSkipUpdate = 2, kSkipLate = 4;

    GameObject* gameObject_ = nullptr;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool destroyed_ = false;
    bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
    uint8_t skip_ = 0;            // callbacks found empty; the loop stops calling them
    uint8_t listed_ = 0;          // the world's callback lists (skip bits) that hold it or will hold it
    uint64_t order_ = 0;          // place in the world's creation order (the order callbacks run in)
    // Its slots in the world's delayed-call table, in the order made: a list through the slots.
    uint32_t firstInvoke_ = kNoInvoke;
    uint32_t lastInvoke_ = kNoInvoke;
};

/// Base for concrete components: `class Hero : public Behaviour<Hero>`. A type registers named methods
/// with `static void RegisterMethods(MethodList<Hero>& m) { m.Add<&Hero::MoveLeft>("MoveLeft"); }`.
template <class T>
class Behaviour : public Component {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
    const MethodTable& Methods() const override { return Table(); }
    static const MethodTable& Table() {
        static const MethodTable table = [] {
            MethodTable t;
            if constexpr (requires(engine::MethodList<T> & m) { T::RegisterMethods(m); }) {
                engine::MethodList<T> m(t);
                T::RegisterMethods(m);
            }
            return t;
        }();
        return table;
    }
};

namespace detail {
/// `dynamic_cast<T*>(c)` for looking components up by type: whether a component's type is a T is kept per
/// type (a small table for each T), so that a look-up over an object's components does not walk the class
/// hierarchies each time.
template <class T>
T* ComponentCast(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else if constexpr (!std::is_base_of_v<Component, T> ||
                         !requires(Component * base) { static_cast<T*>(base); }) {
        return dynamic_cast<T*>(c);
    } else {
        // Each slot holds a type's std::type_info address, with the low bit set when that type is a T.
        constexpr size_t kSlots = 128;
        static std::atomic<uintptr_t> slots[kSlots];
        const std::type_info& info = typeid(*c);  // (GCC 12 took the static type when this was inline below)
        const auto type = reinterpret_cast<uintptr_t>(&info);
        size_t at = (type >> 4) ^ (type >> 11);
        for (size_t probe = 0; probe < kSlots; ++probe, ++at) {
            std::atomic<uintptr_t>& slot = slots[at % kSlots];
            uintptr_t held = slot.load(std::memory_order_relaxed);
            if (held == 0) {
                T* t = dynamic_cast<T*>(c);
                if (slot.compare_exchange_strong(held, type | (t ? 1 : 0), std::memory_order_relaxed) ||
                    (held & ~uintptr_t{1}) == type)
                    return t;
            }
            if ((held & ~uintptr_t{1}) == type) return (held & 1) ? static_cast<T*>(c) : nullptr;
        }
        return dynamic_cast<T*>(c);  // more types than slots
    }
}
}  // namespace detail

// -------------------------------------------------------------------------------------------- GameObject

class GameObject final : public Object {
public:
    ~GameObject() override;
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    std::string name;
    std::string tag = "Untagged";

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    World& world() const { return *world_; }

    int layer() const { return layer_; }
    void SetLayer(int layer) { layer_ = layer; }

    bool activeSelf() const { return activeSelf_; }
    /// Active itself and all its parents, and not part of a template.
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    bool isTemplate() const { return isTemplate_; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = std::make_unique<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        Attach(std::move(c));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = detail::ComponentCast<T>(c.get())) return t;
        return nullptr;
    }
    template <class T>
    void GetComponents(std::vector<T*>& out) const {
        for (auto& c : components_)
            if (!c->destroyed_)
                if (auto* t = detail::ComponentCast<T>(c.get())) out.push_back(t);
    }
    /// First component of type T on this object or a descendant (active ones only unless includeInactive).
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_)
            if (T* t = GetComponent<T>()) return t;
        for (Transform* child : transform_.Children())
            if (T* t = child->gameObject()->GetComponentInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (includeInactive || activeInHierarchy_) GetComponents(out);
        for (Transform* child : transform_.Children())
            child->gameObject()->GetComponentsInChildren(out, includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const Transform* t = &transform_; t; t = t->Parent())
            if (T* c = t->gameObject()->GetComponent<T>()) return c;
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    /// Calls a method by name on every component of this object that has it; false when none had it. A call
    /// that no component answers is logged as a warning, once per method and object path, unless the
    /// caller says that it needs no receiver.
    bool SendMessage(std::string_view method, const MethodArg& arg = {},
                     SendMessageOptions options = SendMessageOptions::RequireReceiver);
    /// The names from the root down to this object, joined by '/' ("ContainMainGame/ParentCam/MainCamera").
    std::string Path() const;

private:
    friend class World;
    friend class Transform;
    friend class Component;
    GameObject(World* world, std::string name);
    void Attach(std::unique_ptr<Component> c);
    void RefreshActive(bool parentActive);

    World* world_;
    Transform transform_;
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool isTemplate_ = false;
    bool destroyed_ = false;
    bool keepOnLoad_ = false;
    std::vector<std::unique_ptr<Component>> components_;
};

// ------------------------------------------------------------------------------------------------- World

/// A system that takes part in the frame loop (input, physics, animation, audio, drawing).
class WorldSystem {
public:
    virtual ~WorldSystem() = default;
    /// Before the fixed steps (input is delivered here).
    virtual void PreFrame(World&) {}
    /// After the components' FixedUpdate of each fixed step (physics simulates and reports contacts).
    virtual void FixedStep(World&) {}
    /// After Update, delayed calls and routines (animation samples here).
    virtual void PostUpdate(World&) {}
    /// After LateUpdate, before the destroy queue.
    virtual void EndFrame(World&) {}
    /// An object is about to be destroyed (its components are still there).
    virtual void OnObjectDestroyed(GameObject&) {}
};

struct WorldSettings {
    TimeSettings time;
    uint64_t seed = 1;  ///< seed of the one random source
};

class World {
public:
    explicit World(WorldSettings settings = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    /// The world of this thread most recently made (for process-wide game state that needs one).
    static World* Current();

    // -- time and chance
    Time& time() { return clock_.values(); }
    const Time& time() const { return clock_.values(); }
    void SetTimeScale(float scale) { clock_.values().timeScale = scale < 0 ? 0 : scale; }
    Random& random() { return random_; }

    // -- objects
    /// A new active object at the root (or under `parent`).
    GameObject* CreateObject(std::string name, Transform* parent = nullptr);
    /// A new template root: inactive in the hierarchy whatever its flags, invisible to Find.
    GameObject* CreateTemplate(std::string name);
    /// Copies the tree of `original`; references that pointed inside it point inside the copy.
    /// The copy is named "<name>(Clone)", is never a template, and keeps the original's active flags.
    GameObject* Instantiate(const GameObject* original, Transform* parent = nullptr,
                            bool worldPositionStays = false);
    GameObject* Instantiate(const GameObject* original, Vector3 position, Quaternion rotation,
                            Transform* parent = nullptr);
    /// Destroys the object (and its children) at the end of this frame (or of the next one, when called
    /// between frames); `delaySeconds` later if given. Until then it is still there, so loops over children
    /// may destroy as they go.
    void Destroy(GameObject* object, float delaySeconds = 0);
    /// Destroys one component at the end of the frame.
    void Destroy(Component* component);
    /// Carries out the destroys asked for so far at once (start-up and tests, between frames).
    void FlushDestroyed() { FlushDestroyQueue(); }
    /// First active object with this name (root objects first, then depth first), null when none.
    GameObject* Find(std::string_view name) const;
    /// First object, active or not, whose name matches, templates included when asked.
    GameObject* FindIncludingInactive(std::string_view name, bool includeTemplates = false) const;
    template <class T>
    T* FindObjectOfType() const {
        for (auto& o : objects_)
            if (!o->destroyed_ && o->activeInHierarchy_)
                if (T* t = o->GetComponent<T>()) return t;
        return nullptr;
    }
    /// Keeps the object (a root object) when another scene is loaded.
    void DontDestroyOnLoad(GameObject* object);
    size_t ObjectCount() const { return objects_.size(); }
    const std::vector<std::unique_ptr<GameObject>>& objects() const { return objects_; }

    // -- named layers, shared by physics and cameras
    /// Index of a named layer (0 "Default"); adds the name when it is new. -1 when all 32 are taken.
    int LayerFromName(std::string_view name);
    /// Index of a known layer name, -1 when unknown.
    int FindLayer(std::string_view name) const;
    const std::string& LayerName(int layer) const;

    // -- scenes
    using SceneBuilder = std::function<void(World&)>;
    void RegisterScene(std::string name, SceneBuilder builder);
    /// Loads a scene at the end of this frame: every object not kept is destroyed, then the builder runs.
    bool LoadScene(std::string_view name);
    /// Loads a scene at once (outside a frame: start-up and tests).
    bool LoadSceneNow(std::string_view name);
    const std::string& ActiveSceneName() const { return activeScene_; }

    // -- calls by name
    using CallHook = std::function<void(const NamedCall&)>;
    /// Called for every call by name made in this world: SendMessage (also from UI events and animation
    /// events) and the scheduling of Invoke / InvokeRepeating. Empty: none. For tests and diagnostics.
    void SetCallHook(CallHook hook) { callHook_ = std::move(hook); }
    /// Logs, once per method and object path in this world, that no component of `target` answers `method`.
    void WarnUnanswered(const GameObject& target, std::string_view method);

    // -- the loop
    /// Runs one frame of `realSeconds`.
    void Step(float realSeconds);
    /// Runs frames of 1/60 s (or `frameSeconds`) until `seconds` of real time have passed.
    void Advance(float seconds, float frameSeconds = 1.0f / 60.0f);
    void AddSystem(WorldSystem* system);
    void RemoveSystem(WorldSystem* system);

    // -- used by Component
    RoutineRunner& routines() { return routines_; }

private:
    friend class Component;
    friend class GameObject;
    friend class Transform;

    uint64_t transformVersion_ = 0;  // the last version given to a transform's change (Transform::MarkDirty)

    struct InvokeSlot {
        Component* target = nullptr;
        int method = -1;
        float repeat = -1;  // seconds; < 0 for a one-shot call
        uint32_t generation = 0;
        bool live = false;
        uint32_t prev = Component::kNoInvoke;  // the target's slots before and after this one
        uint32_t next = Component::kNoInvoke;
    };
    struct InvokeEvent {
        double at;
        uint64_t seq;
        uint32_t slot;
        uint32_t generation;
    };

    GameObject* NewObject(std::string name, Transform* parent);
    void Register(Component* c);
    void ActivateComponent(Component* c);
    void DeactivateComponent(Component* c);
    void OnHierarchyActiveChanged(GameObject* o, bool active);
    void RunPendingStarts();
    /// The components one per-frame pass calls, in creation order.
    struct CallbackList {
        std::vector<Component*> items;    // null slots between a destroy and the next pass
        std::vector<Component*> joining;  // started or switched on since, to be merged in at the next pass
        bool joiningSorted = true;
    };
    void ListForCallbacks(Component* c);
    static bool EarlierMade(const Component* a, const Component* b);
    template <uint8_t SkipBit>
    void MergeJoining(CallbackList& list);
    template <uint8_t SkipBit, void (Component::*Callback)()>
    void RunCallbacks(CallbackList& list);
    void FireInvokes();
    void FlushDestroyQueue();
    void DestroyNow(GameObject* o);
    void DestroyComponentNow(Component* c);
    uint32_t ScheduleInvoke(Component* c, int method, float delay, float repeat);
    /// Frees a slot (its target's list is left to the caller).
    void CancelInvokeSlot(uint32_t slot);
    /// Takes a slot out of its target's list.
    void UnlinkInvoke(Component* c, uint32_t slot);
    /// Originals and their copies, in the order they were made (sorted by original before the look-ups).
    using CloneMap = std::vector<std::pair<const Object*, Object*>>;
    GameObject* CloneTree(const GameObject* src, Transform* parent, CloneMap& map);

    FrameClock clock_;
    Random random_;
    std::vector<std::unique_ptr<GameObject>> objects_;  // creation order
    std::vector<Component*> pendingStart_;
    // Per pass, the started components that may run: those whose callback has not been found empty and that
    // were not found switched off (disabled or on an inactive object) at their last turn. A component joins
    // when it starts and again when it is switched on; a pass drops the others when their turn comes.
    CallbackList fixedList_;
    CallbackList updateList_;
    CallbackList lateList_;
    uint64_t nextOrder_ = 0;
    CloneMap cloneMap_;                // Instantiate's scratch, room kept
    std::vector<RefBase*> cloneRefs_;  // Instantiate's scratch, room kept
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    // The flush's lists, swapped with the queues (both keep their room); a flush begun inside a flush
    // (a callback that flushes) uses lists of its own.
    std::vector<GameObject*> destroyFlush_;
    std::vector<Component*> componentDestroyFlush_;
    std::vector<GameObject*> subtree_;  // DestroyNow's scratch, room kept
    int flushDepth_ = 0;
    int destroyDepth_ = 0;
    struct DelayedDestroy {
        double at;
        Ref<GameObject> object;
    };
    std::vector<DelayedDestroy> delayedDestroys_;
    std::vector<InvokeSlot> invokeSlots_;
    std::vector<uint32_t> freeInvokeSlots_;
    std::vector<InvokeEvent> invokeHeap_;
    std::vector<InvokeEvent> deferredInvokes_;  // set aside by FireInvokes until its pass ends
    uint64_t invokeSeq_ = 0;
    RoutineRunner routines_;
    std::vector<WorldSystem*> systems_;
    std::vector<std::string> layers_;
    std::unordered_map<std::string, SceneBuilder> scenes_;
    std::string activeScene_;
    std::string pendingScene_;
    CallHook callHook_;
    std::unordered_set<std::string> warnedCalls_;  // "path\nmethod" of the calls already logged as unanswered
    std::vector<GameObject*> trimObjects_;         // live objects with a component destroyed in this flush
    bool objectsDestroyed_ = false;
    bool componentsDirty_ = false;
    bool inFrame_ = false;
};

/// Sends a call by name to every component of `object` that has the method (null object: nothing).
inline bool SendMessage(GameObject* object, std::string_view method, const MethodArg& arg = {},
                        SendMessageOptions options = SendMessageOptions::RequireReceiver) {
    return object && object->SendMessage(method, arg, options);
}

}  // namespace engine
