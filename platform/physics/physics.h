// 3D physics on top of the scene: colliders, rigid bodies, contact and trigger events, ray and sphere
// queries. The simulation runs on Bullet behind this header.
//
// Index
//   Bounds, LayerMask          world boxes; bit masks of the world's named layers
//   ContactPoint, Collision    what contact callbacks receive
//   Collider and its shapes    BoxCollider, SphereCollider, CapsuleCollider, ConvexCollider
//   Rigidbody                  dynamic or kinematic body; colliders on it and on its children form one body
//   PhysicsWorld               the per-world system that simulates each fixed step and sends the events
//   Physics::                  ray casts, sphere overlaps, transform sync
//
// Conventions (world axes +x right, +y up, +z ahead; metres, seconds):
// - Gravity is (0, -9.81, 0) on bodies that use it. Each fixed step of the world is one simulation step.
// - A collider follows its object's transform: its centre and size are in the object's local space and
//   scale with it. Colliders without a body are static, but the game may move them every frame: each fixed
//   step puts every collider where its transform is. Moving a collider or a kinematic body by its transform
//   is a teleport (it carries nothing along by friction); dynamic bodies write their pose back.
// - Contact begin and end go to the components of both objects (the collider's object, and the body's object
//   when the collider sits on a child of its body), once each, right after the step that found them. When a
//   collider leaves the simulation (disabled, its object deactivated or destroyed), each contact it had ends:
//   the other side gets its end after the next step; the side that left gets one only if its object is still
//   active. Trigger colliders report trigger begin only, never a solid contact, and never push.
// - Which pairs report: solid contacts need a dynamic body on one side; trigger begins need a body (dynamic
//   or kinematic) on one side. Two colliders of one body never touch each other.
// - Callbacks go to enabled components of active objects, in component order, side of the lower collider
//   first. Pointers in a Collision are valid during the call only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {

class Rigidbody;
class PhysicsWorld;

namespace physics_detail {
struct ColliderRecord;
struct BodyRecord;
class Simulation;
}  // namespace physics_detail

// ------------------------------------------------------------------------------------------------ Bounds

/// An axis-aligned box in world space.
struct Bounds {
    Vector3 center;
    Vector3 extents;  ///< half the size on each axis

    static Bounds FromMinMax(Vector3 min, Vector3 max) { return {(min + max) * 0.5f, (max - min) * 0.5f}; }
    Vector3 min() const { return center - extents; }
    Vector3 max() const { return center + extents; }
    Vector3 size() const { return extents * 2.0f; }
    /// Inside or on the surface.
    bool Contains(Vector3 p) const;
    bool Intersects(const Bounds& o) const;
    /// Grows to include `p`.
    void Encapsulate(Vector3 p);
};

// --------------------------------------------------------------------------------------------- LayerMask

/// Bit masks over the world's layer indices: bit i stands for layer i.
struct LayerMask {
    static constexpr uint32_t kEverything = 0xffffffffu;
    static constexpr uint32_t kNothing = 0;
    /// Every layer but "Ignore Raycast" (layer 2): the default of ray casts.
    static constexpr uint32_t kDefaultRaycastLayers = ~(1u << 2);

    static constexpr uint32_t Bit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }
    /// The mask of the named layers of `world`; a name the world does not know yet is added to it.
    static uint32_t GetMask(World& world, std::initializer_list<std::string_view> names);
    /// The same on World::Current(); 0 when there is no world.
    static uint32_t GetMask(std::initializer_list<std::string_view> names);
    /// The index of a named layer (added when new); -1 when all 32 layers are taken.
    static int NameToLayer(World& world, std::string_view name) { return world.LayerFromName(name); }
};

// ---------------------------------------------------------------------------------------------- Contacts

class Collider;

struct ContactPoint {
    Vector3 point;         ///< world position, midway between the two surfaces
    Vector3 normal;        ///< unit, world: the direction that pushes the receiving collider off the other
    float separation = 0;  ///< distance between the surfaces; negative while they overlap
    Collider* thisCollider = nullptr;
    Collider* otherCollider = nullptr;
};

/// A contact as one side sees it.
struct Collision {
    Collider* collider = nullptr;        ///< the other collider; null when it no longer exists
    GameObject* gameObject = nullptr;    ///< the other collider's object; null when it no longer exists
    Transform* transform = nullptr;      ///< that object's transform
    Rigidbody* rigidbody = nullptr;      ///< the other collider's body; null for a plain collider
    Collider* thisCollider = nullptr;    ///< the receiving side's collider (null when it no longer exists)
    int otherInstanceId = 0;             ///< instance id of the other collider's object, kept when it is gone
    Vector3 relativeVelocity;            ///< velocity of the other side relative to this one, before the step
    std::vector<ContactPoint> contacts;  ///< world points of a contact begin; empty for an end

    int contactCount() const { return static_cast<int>(contacts.size()); }
    const ContactPoint& GetContact(int index) const { return contacts[static_cast<size_t>(index)]; }
    /// The last point of the list; null when there is none.
    const ContactPoint* LastContact() const { return contacts.empty() ? nullptr : &contacts.back(); }
};

// --------------------------------------------------------------------------------------------- Colliders

/// Base of the collider components. Concrete shapes derive from ColliderBehaviour<T>.
class Collider : public Component {
public:
    enum class Shape : uint8_t { Box, Sphere, Capsule, Convex };

    Collider(const Collider& o);
    ~Collider() override;

    Shape shape() const { return shape_; }
    bool isTrigger() const { return isTrigger_; }
    void SetTrigger(bool trigger);
    /// Local to the object, scaled with it.
    Vector3 center() const { return center_; }
    void SetCenter(Vector3 center);

    /// World box around the collider as its transform places it now (also while disabled).
    Bounds bounds() const;
    /// The body this collider belongs to while it takes part in the simulation; null for a plain collider.
    Rigidbody* attachedRigidbody() const;
    /// True while the collider takes part in the simulation (enabled, on an active object).
    bool inSimulation() const;

    void OnEnable() final;
    void OnDisable() final;
    void OnDestroy() final;

protected:
    explicit Collider(Shape shape) : shape_(shape) {}
    /// Subclasses call this after changing their size settings.
    void GeometryChanged();

private:
    friend class physics_detail::Simulation;
    Shape shape_;
    bool isTrigger_ = false;
    Vector3 center_{};
    physics_detail::ColliderRecord* record_ = nullptr;  // owned by the PhysicsWorld
};

/// Cloning for a concrete collider type T.
template <class T>
class ColliderBehaviour : public Collider {
public:
    std::unique_ptr<Component> Clone() const override {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }

protected:
    using Collider::Collider;
};

class BoxCollider final : public ColliderBehaviour<BoxCollider> {
public:
    BoxCollider() : ColliderBehaviour(Shape::Box) {}
    /// Local size of the box (before the object's scale).
    Vector3 size() const { return size_; }
    void SetSize(Vector3 size);

private:
    Vector3 size_{1, 1, 1};
};

class SphereCollider final : public ColliderBehaviour<SphereCollider> {
public:
    SphereCollider() : ColliderBehaviour(Shape::Sphere) {}
    /// Local radius; scaled by the largest axis of the object's scale.
    float radius() const { return radius_; }
    void SetRadius(float radius);

private:
    float radius_ = 0.5f;
};

class CapsuleCollider final : public ColliderBehaviour<CapsuleCollider> {
public:
    CapsuleCollider() : ColliderBehaviour(Shape::Capsule) {}
    /// Local radius of the caps; scaled by the larger of the two axes across the capsule.
    float radius() const { return radius_; }
    void SetRadius(float radius);
    /// Local length from cap tip to cap tip (at least twice the radius); scaled along the capsule's axis.
    float height() const { return height_; }
    void SetHeight(float height);
    /// The local axis the capsule lies along: 0 x, 1 y, 2 z.
    int direction() const { return direction_; }
    void SetDirection(int axis);

private:
    float radius_ = 0.5f;
    float height_ = 2.0f;
    int direction_ = 1;
};

/// The convex hull of a set of local points (relative to the centre, before the object's scale).
class ConvexCollider final : public ColliderBehaviour<ConvexCollider> {
public:
    ConvexCollider() : ColliderBehaviour(Shape::Convex) {}
    const std::vector<Vector3>& points() const { return points_; }
    /// Needs at least four points that are not all in one plane; fewer make a tiny box and a warning.
    void SetPoints(std::vector<Vector3> points);

    /// A ramp inside a box of `size` centred on the origin: the bottom face is full, the top is the edge at
    /// +z, so the slope faces -z (the way the track comes from).
    static std::vector<Vector3> WedgePoints(Vector3 size);

private:
    std::vector<Vector3> points_ = WedgePoints({1, 1, 1});
};

// -------------------------------------------------------------------------------------------- Rigidbody

enum class ForceMode : uint8_t {
    Force,           ///< newtons, over the next step
    Acceleration,    ///< metres per second squared, over the next step, whatever the mass
    Impulse,         ///< newton seconds, at once
    VelocityChange,  ///< metres per second, added at once, whatever the mass
};

/// Axes a body may not move along or turn about (world axes).
struct RigidbodyConstraints {
    bool freezePositionX = false, freezePositionY = false, freezePositionZ = false;
    bool freezeRotationX = false, freezeRotationY = false, freezeRotationZ = false;
    static constexpr RigidbodyConstraints FreezeRotation() { return {false, false, false, true, true, true}; }
    constexpr bool operator==(const RigidbodyConstraints&) const = default;
};

/// A body simulated by the physics world. The colliders on its object and on its children (down to the next
/// body) form its shape.
class Rigidbody final : public Behaviour<Rigidbody> {
public:
    Rigidbody() = default;
    Rigidbody(const Rigidbody& o);
    ~Rigidbody() override;

    float mass() const { return mass_; }
    void SetMass(float kilograms);
    /// Linear damping per second (0 none); the velocity loses drag x dt of itself each step.
    float drag() const { return drag_; }
    void SetDrag(float perSecond);
    float angularDrag() const { return angularDrag_; }
    void SetAngularDrag(float perSecond);

    /// Kinematic bodies are moved by their transform only; they push dynamic bodies but feel nothing.
    bool isKinematic() const { return isKinematic_; }
    void SetKinematic(bool kinematic);
    bool useGravity() const { return useGravity_; }
    void SetUseGravity(bool use);
    /// Kept for the renderer, which may smooth the pose between fixed steps; the simulation ignores it.
    bool interpolation() const { return interpolation_; }
    void SetInterpolation(bool interpolate);
    RigidbodyConstraints constraints() const { return constraints_; }
    void SetConstraints(RigidbodyConstraints constraints);

    /// World metres per second.
    Vector3 velocity() const;
    void SetVelocity(Vector3 velocity);
    /// World radians per second.
    Vector3 angularVelocity() const;
    void SetAngularVelocity(Vector3 velocity);
    /// Ignored on kinematic bodies. Wakes the body.
    void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);

    /// Stops the body (velocities become zero) until something wakes it: WakeUp, a force, a velocity set, a
    /// teleport, or a collider that moves under it.
    void Sleep();
    void WakeUp();
    bool IsSleeping() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class physics_detail::Simulation;
    float mass_ = 1;
    float drag_ = 0;
    float angularDrag_ = 0.05f;
    bool isKinematic_ = false;
    bool useGravity_ = true;
    bool interpolation_ = false;
    RigidbodyConstraints constraints_{};
    Vector3 velocity_{};  // kept while the body is out of the simulation
    Vector3 angularVelocity_{};
    physics_detail::BodyRecord* record_ = nullptr;  // owned by the PhysicsWorld
};

// ---------------------------------------------------------------------------------------------- Queries

enum class QueryTriggers : uint8_t { Ignore, Collide };

struct RaycastHit {
    Vector3 point;       ///< world
    Vector3 normal;      ///< unit, world, the surface normal at the point
    float distance = 0;  ///< from the ray origin
    Collider* collider = nullptr;
    GameObject* gameObject = nullptr;  ///< the collider's object
    Rigidbody* rigidbody = nullptr;    ///< the collider's body, null for a plain collider
    Transform* transform = nullptr;    ///< the collider's object's transform
    int layer = 0;                     ///< the collider's object's layer
};

// --------------------------------------------------------------------------------------------- The world

/// The physics of one World: made when its first collider or body is enabled, destroyed with the last one.
class PhysicsWorld final : public WorldSystem {
public:
    static constexpr Vector3 kGravity{0, -9.81f, 0};

    /// The world's physics, made and registered with the world when missing.
    static PhysicsWorld& Get(World& world);
    /// The world's physics, null when it has none.
    static PhysicsWorld* Find(const World& world);

    ~PhysicsWorld() override;
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    /// Puts every collider and body where its transform is now. Each fixed step does this itself; queries
    /// between steps see the placement of the last step unless this is called (or autoSyncTransforms is on).
    void SyncTransforms();
    /// When on, every query syncs first (costs a pass over all colliders per query).
    bool autoSyncTransforms = false;

    bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance, uint32_t layerMask,
                 QueryTriggers triggers);
    int OverlapSphere(Vector3 center, float radius, uint32_t layerMask, std::vector<Collider*>& out,
                      QueryTriggers triggers);

    /// Colliders and bodies taking part in the simulation.
    int ColliderCount() const;
    int BodyCount() const;
    /// Pairs in contact (solid or trigger) after the last step.
    int ContactCount() const;

    void FixedStep(World& world) override;

private:
    friend class Collider;
    friend class Rigidbody;
    friend class physics_detail::Simulation;
    explicit PhysicsWorld(World& world);
    /// Called when a record is freed: the world's physics goes once it holds none.
    static void ReleaseIfUnused(World& world);

    World& world_;
    std::unique_ptr<physics_detail::Simulation> sim_;
};

namespace Physics {
constexpr float kInfinity = std::numeric_limits<float>::infinity();

/// The nearest collider along the ray within `maxDistance`. Colliders that contain the origin are not hit.
bool Raycast(World& world, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance = kInfinity,
             uint32_t layerMask = LayerMask::kDefaultRaycastLayers,
             QueryTriggers triggers = QueryTriggers::Ignore);
bool Raycast(World& world, Vector3 origin, Vector3 direction, float maxDistance = kInfinity,
             uint32_t layerMask = LayerMask::kDefaultRaycastLayers,
             QueryTriggers triggers = QueryTriggers::Ignore);
/// Every collider touching or inside the sphere, triggers included by default; `out` is replaced, in the
/// order the colliders entered the simulation. Returns the count.
int OverlapSphere(World& world, Vector3 center, float radius, uint32_t layerMask, std::vector<Collider*>& out,
                  QueryTriggers triggers = QueryTriggers::Collide);
/// PhysicsWorld::SyncTransforms of the world, when it has physics.
void SyncTransforms(World& world);
}  // namespace Physics

}  // namespace engine
