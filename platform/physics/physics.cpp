/*
 * Connects the collider and rigidbody components, and the queries, to a Simulation that does the
 * Bullet work. A thread-local list holds the PhysicsWorld of each World that has one. A
 * component's first enable creates that PhysicsWorld if needed, plus a record in its Simulation;
 * later enables and disables move the same record in and out, and destruction frees it. When the
 * last record goes, the PhysicsWorld leaves its World and is destroyed. Shape and body setters
 * store the value on the component and then tell the simulation if a record exists, so values set
 * before the first enable are not lost.
 */
#include "platform/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "platform/log/log.h"
#include "platform/physics/detail/geometry.h"
#include "platform/physics/detail/simulation.h"

namespace engine {

using physics_detail::ColliderRecord;
using physics_detail::Simulation;

// ------------------------------------------------------------------------------------------------ Bounds

bool Bounds::Contains(Vector3 p) const {
    // The comparisons include the faces, so a point exactly on the surface counts as inside.
    Vector3 lo = min(), hi = max();
    return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
}

bool Bounds::Intersects(const Bounds& o) const {
    Vector3 a0 = min(), a1 = max(), b0 = o.min(), b1 = o.max();
    // Boxes overlap only if their ranges meet on all three axes. Touching counts: x ranges 0 to 1
    // and 1 to 2 pass, since 0 <= 2 and 1 >= 1.
    return a0.x <= b1.x && a1.x >= b0.x && a0.y <= b1.y && a1.y >= b0.y && a0.z <= b1.z && a1.z >= b0.z;
}

void Bounds::Encapsulate(Vector3 p) {
    Vector3 lo = min(), hi = max();
    // Each corner moves only outwards, so a point already inside changes nothing. With x from 0 to
    // 2, a point at x = 5 gives 0 to 5.
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    *this = FromMinMax(lo, hi);
}

// --------------------------------------------------------------------------------------------- LayerMask

uint32_t LayerMask::GetMask(World& world, std::initializer_list<std::string_view> names) {
    uint32_t mask = 0;
    // Bits are joined with OR, so a repeated name has no further effect and an empty list gives 0.
    for (std::string_view name : names) mask |= Bit(world.LayerFromName(name));
    return mask;
}

uint32_t LayerMask::GetMask(std::initializer_list<std::string_view> names) {
    World* world = World::Current();
    // Without a current world there is nothing to look names up in, and the result is an empty
    // mask.
    return world ? GetMask(*world, names) : 0;
}

// ------------------------------------------------------------------------------------------ PhysicsWorld

namespace {
// The physics sits behind a pointer so that its address holds when the vector grows or erases
// entries; the world keeps that address from AddSystem.
struct WorldEntry {
    const World* world;
    std::unique_ptr<PhysicsWorld> physics;
};
// One entry per world that has physics; everything runs on the game thread.
thread_local std::vector<WorldEntry> t_physicsWorlds;
}  // namespace

PhysicsWorld::PhysicsWorld(World& world) : world_(world), sim_(std::make_unique<Simulation>(world)) {}

// Defined here because destroying sim_ needs the full Simulation type, which comes from the detail
// header.
PhysicsWorld::~PhysicsWorld() = default;

// Creates the physics on first use, which is why the enabling components call this while queries
// call Find and leave a world without physics as it is.
PhysicsWorld& PhysicsWorld::Get(World& world) {
    if (PhysicsWorld* p = Find(world)) return *p;
    t_physicsWorlds.push_back({&world, std::unique_ptr<PhysicsWorld>(new PhysicsWorld(world))});
    PhysicsWorld& p = *t_physicsWorlds.back().physics;
    world.AddSystem(&p);
    return p;
}

PhysicsWorld* PhysicsWorld::Find(const World& world) {
    for (WorldEntry& e : t_physicsWorlds)
        if (e.world == &world) return e.physics.get();
    return nullptr;
}

// Call this after freeing a record, with a World reference taken beforehand. The PhysicsWorld and
// its Simulation may be gone when it returns, so pointers to them must not be used afterwards.
void PhysicsWorld::ReleaseIfUnused(World& world) {
    // Records are freed from OnDestroy, which the world never calls while it walks its systems, so the
    // system can leave the world here.
    for (size_t i = 0; i < t_physicsWorlds.size(); ++i) {
        WorldEntry& e = t_physicsWorlds[i];
        if (e.world != &world) continue;
        // Disabled components still hold their records, so switching the last collider off and on
        // doesn't tear the physics down.
        if (e.physics->sim_->RecordCount() > 0) return;
        // The system is unregistered while it still exists, so the world isn't left with a
        // dangling pointer.
        world.RemoveSystem(e.physics.get());
        // Moving the owner into a local lets the entry leave the list first; the physics is
        // destroyed at the return, when Find no longer sees it. The reference e is invalid after
        // the erase.
        std::unique_ptr<PhysicsWorld> gone = std::move(e.physics);
        t_physicsWorlds.erase(t_physicsWorlds.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void PhysicsWorld::SyncTransforms() {
    sim_->Sync();
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           uint32_t layerMask, QueryTriggers triggers) {
    // Picks up transforms moved since the last step. With autoSyncTransforms off, the query sees
    // the state of the last sync, and the caller has to call SyncTransforms for anything newer.
    if (autoSyncTransforms) sim_->Sync();
    return sim_->Raycast(origin, direction, maxDistance, layerMask, triggers, hit);
}

int PhysicsWorld::OverlapSphere(Vector3 center, float radius, uint32_t layerMask, std::vector<Collider*>& out,
                                QueryTriggers triggers) {
    if (autoSyncTransforms) sim_->Sync();
    return sim_->OverlapSphere(center, radius, layerMask, triggers, out);
}

int PhysicsWorld::ColliderCount() const {
    return sim_->ColliderCount();
}
int PhysicsWorld::BodyCount() const {
    return sim_->BodyCount();
}
int PhysicsWorld::ContactCount() const {
    return sim_->ContactCount();
}

void PhysicsWorld::FixedStep(World& world) {
    if (&world != &world_) return;
    // Events go out only after Step has finished, so handlers run outside Bullet's step.
    sim_->Step(world.time().fixedDeltaTime);
    sim_->Dispatch();
}

// ---------------------------------------------------------------------------------------------- Physics

bool Physics::Raycast(World& world, Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                      uint32_t layerMask, QueryTriggers triggers) {
    // With no physics in the world the answer is false and hit is left untouched.
    PhysicsWorld* p = PhysicsWorld::Find(world);
    return p && p->Raycast(origin, direction, hit, maxDistance, layerMask, triggers);
}

bool Physics::Raycast(World& world, Vector3 origin, Vector3 direction, float maxDistance, uint32_t layerMask,
                      QueryTriggers triggers) {
    RaycastHit hit;
    return Raycast(world, origin, direction, hit, maxDistance, layerMask, triggers);
}

int Physics::OverlapSphere(World& world, Vector3 center, float radius, uint32_t layerMask,
                           std::vector<Collider*>& out, QueryTriggers triggers) {
    PhysicsWorld* p = PhysicsWorld::Find(world);
    if (!p) {
        // Clears results of an earlier call, so a reused vector doesn't report old colliders.
        out.clear();
        return 0;
    }
    return p->OverlapSphere(center, radius, layerMask, out, triggers);
}

void Physics::SyncTransforms(World& world) {
    if (PhysicsWorld* p = PhysicsWorld::Find(world)) p->SyncTransforms();
}

// --------------------------------------------------------------------------------------------- Colliders

Collider::Collider(const Collider& o)
    : Component(o), shape_(o.shape_), isTrigger_(o.isTrigger_), center_(o.center_) {}

Collider::~Collider() {
    // OnDestroy frees the record; a collider freed without it (never woken) has none.
    if (record_) {
        // The world is fetched first because the record that leads to it is gone after
        // FreeCollider.
        World& w = record_->sim->world();
        record_->sim->FreeCollider(record_);
        record_ = nullptr;
        PhysicsWorld::ReleaseIfUnused(w);
    }
}

void Collider::OnEnable() {
    PhysicsWorld& p = PhysicsWorld::Get(world());
    // The record outlives a disable, so a re-enabled collider enters with the one it had.
    if (!record_) record_ = p.sim_->NewCollider(*this);
    p.sim_->Enter(record_);
}

void Collider::OnDisable() {
    if (record_) record_->sim->Leave(record_);
}

void Collider::OnDestroy() {
    if (!record_) return;
    World& w = record_->sim->world();
    record_->sim->FreeCollider(record_);
    // Clearing the pointer keeps the destructor from freeing the record a second time.
    record_ = nullptr;
    PhysicsWorld::ReleaseIfUnused(w);
}

void Collider::SetTrigger(bool trigger) {
    if (isTrigger_ == trigger) return;
    // The flag must be stored before the call, which passes only the record; the new value is read
    // through its owner.
    isTrigger_ = trigger;
    if (record_) record_->sim->TriggerChanged(record_);
}

void Collider::SetCenter(Vector3 center) {
    if (center_ == center) return;
    center_ = center;
    GeometryChanged();
}

void Collider::GeometryChanged() {
    if (record_) record_->sim->GeometryChanged(record_);
}

bool Collider::inSimulation() const {
    return record_ && record_->inSimulation;
}

// Null for a collider without a record, one that is out of the simulation, and a plain collider
// that belongs to no body.
Rigidbody* Collider::attachedRigidbody() const {
    return record_ && record_->inSimulation && record_->body ? record_->body->owner : nullptr;
}

// The pose is worked out from the transform on each call, so the box is current even before a
// sync.
Bounds Collider::bounds() const {
    if (!gameObject()) return {};
    const Transform& t = transform();
    Vector3 scale = t.LossyScale();
    physics_detail::Pose pose = physics_detail::ColliderPose(*this, t, scale);
    // The record's geometry is reused only if it matches the present settings and scale. If it was
    // made at scale 1 and the object is now at scale 2, geometry for scale 2 is built for this
    // call alone and the record stays as it is.
    if (record_ && record_->shape && !record_->geometryDirty && record_->scale == scale)
        return physics_detail::WorldBounds(record_->geometry, pose);
    return physics_detail::WorldBounds(physics_detail::MakeGeometry(*this, scale), pose);
}

void BoxCollider::SetSize(Vector3 size) {
    if (size_ == size) return;
    size_ = size;
    GeometryChanged();
}

void SphereCollider::SetRadius(float radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    GeometryChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    if (radius_ == radius) return;
    radius_ = radius;
    GeometryChanged();
}

void CapsuleCollider::SetHeight(float height) {
    if (height_ == height) return;
    height_ = height;
    GeometryChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    // A bad axis is refused and the previous direction stays.
    if (axis < 0 || axis > 2) {
        LogWarning("physics: capsule direction must be 0, 1 or 2, not ", axis);
        return;
    }
    if (direction_ == axis) return;
    direction_ = axis;
    GeometryChanged();
}

void ConvexCollider::SetPoints(std::vector<Vector3> points) {
    // The probe is built only to find out whether to warn, and is then dropped. It has to come
    // before the move below, which takes the contents of points. The points are stored even when
    // the hull fails.
    physics_detail::ShapeGeometry probe;
    if (!physics_detail::BuildHull(probe, points))
        LogWarning("physics: convex collider on '", gameObject() ? gameObject()->name : std::string("?"),
                   "' needs four points that span a volume; using a tiny box");
    points_ = std::move(points);
    GeometryChanged();
}

// Four corners form the base and two the top edge at +z, so the slope climbs from -z to +z. Size
// (2, 4, 6) gives a base at y = -2 with x = ±1 and z = ±3, and a top edge at y = 2, z = 3.
std::vector<Vector3> ConvexCollider::WedgePoints(Vector3 size) {
    Vector3 h = size * 0.5f;
    return {{-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {-h.x, -h.y, h.z},
            {h.x, -h.y, h.z},   {-h.x, h.y, h.z},  {h.x, h.y, h.z}};
}

// -------------------------------------------------------------------------------------------- Rigidbody

Rigidbody::Rigidbody(const Rigidbody& o)
    : Behaviour<Rigidbody>(o),
      mass_(o.mass_),
      drag_(o.drag_),
      angularDrag_(o.angularDrag_),
      isKinematic_(o.isKinematic_),
      useGravity_(o.useGravity_),
      interpolation_(o.interpolation_),
      constraints_(o.constraints_),
      velocity_(o.velocity_),
      angularVelocity_(o.angularVelocity_) {}

Rigidbody::~Rigidbody() {
    // Covers a body that is freed while it still has its record; after OnDestroy the pointer is
    // null and nothing happens here.
    if (record_) {
        World& w = record_->sim->world();
        record_->sim->FreeBody(record_);
        record_ = nullptr;
        PhysicsWorld::ReleaseIfUnused(w);
    }
}

void Rigidbody::OnEnable() {
    PhysicsWorld& p = PhysicsWorld::Get(world());
    if (!record_) record_ = p.sim_->NewBody(*this);
    p.sim_->Enter(record_);
}

void Rigidbody::OnDisable() {
    if (record_) record_->sim->Leave(record_);
}

void Rigidbody::OnDestroy() {
    if (!record_) return;
    World& w = record_->sim->world();
    record_->sim->FreeBody(record_);
    record_ = nullptr;
    PhysicsWorld::ReleaseIfUnused(w);
}

void Rigidbody::SetMass(float kilograms) {
    // Written as a negation so that NaN is refused too. Zero must not get through, as Bullet takes
    // a mass of 0 to mean a static body.
    if (!(kilograms > 0)) {
        LogWarning("physics: a body's mass must be above 0, not ", kilograms);
        return;
    }
    if (mass_ == kilograms) return;
    mass_ = kilograms;
    if (record_) record_->sim->SettingsChanged(record_);
}

void Rigidbody::SetDrag(float perSecond) {
    // Clamped before the comparison, so a negative value on a body with no drag counts as no
    // change.
    perSecond = std::max(perSecond, 0.0f);
    if (drag_ == perSecond) return;
    drag_ = perSecond;
    if (record_) record_->sim->SettingsChanged(record_);
}

void Rigidbody::SetAngularDrag(float perSecond) {
    perSecond = std::max(perSecond, 0.0f);
    if (angularDrag_ == perSecond) return;
    angularDrag_ = perSecond;
    if (record_) record_->sim->SettingsChanged(record_);
}

void Rigidbody::SetKinematic(bool kinematic) {
    if (isKinematic_ == kinematic) return;
    isKinematic_ = kinematic;
    if (record_) record_->sim->SettingsChanged(record_);
}

void Rigidbody::SetUseGravity(bool use) {
    if (useGravity_ == use) return;
    useGravity_ = use;
    if (record_) record_->sim->SettingsChanged(record_);
}

void Rigidbody::SetInterpolation(bool interpolate) {
    // Only stored; unlike the settings around it, this one doesn't go through SettingsChanged.
    interpolation_ = interpolate;
}

void Rigidbody::SetConstraints(RigidbodyConstraints constraints) {
    if (constraints_ == constraints) return;
    constraints_ = constraints;
    if (record_) record_->sim->SettingsChanged(record_);
}

Vector3 Rigidbody::velocity() const {
    return record_ ? record_->sim->Velocity(record_) : velocity_;
}

void Rigidbody::SetVelocity(Vector3 velocity) {
    // Having a record is not enough, since a body can have one while it is out of Bullet. The
    // value then waits in velocity_.
    if (record_ && record_->inBullet)
        record_->sim->SetVelocity(record_, velocity);
    else
        velocity_ = velocity;
}

Vector3 Rigidbody::angularVelocity() const {
    return record_ ? record_->sim->AngularVelocity(record_) : angularVelocity_;
}

void Rigidbody::SetAngularVelocity(Vector3 velocity) {
    if (record_ && record_->inBullet)
        record_->sim->SetAngularVelocity(record_, velocity);
    else
        angularVelocity_ = velocity;
}

void Rigidbody::AddForce(Vector3 force, ForceMode mode) {
    // A force on a body that was never enabled is dropped, not saved up, unlike a velocity set at
    // that time.
    if (record_) record_->sim->AddForce(record_, force, mode);
}

void Rigidbody::Sleep() {
    if (record_) record_->sim->Sleep(record_);
}

void Rigidbody::WakeUp() {
    if (record_) record_->sim->WakeUp(record_);
}

bool Rigidbody::IsSleeping() const {
    // A body without a record counts as awake.
    return record_ && record_->sim->IsSleeping(record_);
}

}  // namespace engine
