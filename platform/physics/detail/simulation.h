// The Bullet side of a PhysicsWorld: records behind the components, syncing from transforms, the step,
// contact tracking and the events it sends. Private to platform/physics.
#pragma once

#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/physics/detail/geometry.h"
#include "platform/physics/physics.h"

namespace engine::physics_detail {

struct BodyRecord;

/// Behind one Collider component, from its first enable to its destruction.
struct ColliderRecord {
    Collider* owner = nullptr;
    Simulation* sim = nullptr;
    const Transform* transform = nullptr;
    uint32_t id = 0;  // new each time it enters the simulation; 0 while out
    bool inSimulation = false;
    bool geometryDirty = true;   // settings changed since the geometry was made
    BodyRecord* body = nullptr;  // the body it belongs to; null for a plain collider
    int looseIndex = -1;         // index in Simulation::loose_ while it has its own object in the world
    bool parked = false;         // its object waits in Bullet's world, out of the simulation (see Park)
    std::unique_ptr<btCollisionShape> shape;
    std::unique_ptr<btCollisionObject> object;  // own object: plain colliders and triggers
    ShapeGeometry geometry;
    // Shapes of the last sizes it had, for a collider that goes back and forth between a few (a roll's
    // capsule): taken again instead of a new shape. Unreferenced by Bullet.
    struct SpareShape {
        ShapeGeometry geometry;
        std::unique_ptr<btCollisionShape> shape;
    };
    static constexpr int kSpareShapes = 2;
    SpareShape spares[kSpareShapes];
    int nextSpare = 0;                                             // the slot the next replaced shape goes to
    Vector3 scale{std::numeric_limits<float>::quiet_NaN(), 0, 0};  // world scale the geometry was made for
    Pose pose;  // own object: the collider's frame in the world as of the last sync
    // Own object: what the last sync made from the world rotation, scale and centre, reused while they
    // stay the same bit for bit (a collider carried along by the track only changes position).
    struct Frame {
        bool valid = false;
        uint64_t stamp = 0;  // the transform's frameStamp when it was made or last found the same
        bool box = false;    // a box shape: `extent` holds its bounds' half size, margin included
        Quaternion rotation;
        Vector3 scale, center;
        Vector3 offset;  // the centre's offset from the transform's position, in the world
        btMatrix3x3 basis;
        btVector3 extent;
    };
    Frame frame;
    Pose bodyLocal;          // solid collider of a body: its frame in the body's frame
    uint64_t stamp = ~0ull;  // transform stamp at the last sync
    uint32_t movedStep = 0;
};

/// Behind one Rigidbody component.
struct BodyRecord {
    Rigidbody* owner = nullptr;
    Simulation* sim = nullptr;
    const Transform* transform = nullptr;
    bool inSimulation = false;
    bool inBullet = false;
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> rb;
    bool direct = false;                    // its one collider's shape is its shape (no compound)
    std::vector<ColliderRecord*> solids;    // compound children, in order
    std::vector<ColliderRecord*> triggers;  // trigger colliders that follow the body
    Vector3 com{};                          // centre of mass in the object's frame
    uint64_t stamp = ~0ull;                 // transform stamp after the last sync or write-back
    Vector3 preStepVelocity{};              // for contact events
    uint32_t movedStep = 0;                 // kinematic: the step for which its transform last moved it
    int index = -1;                         // in Simulation::bodies_
};

class Simulation {
public:
    explicit Simulation(World& world);
    ~Simulation();
    Simulation(const Simulation&) = delete;
    Simulation& operator=(const Simulation&) = delete;

    // -- colliders
    ColliderRecord* NewCollider(Collider& c);
    void FreeCollider(ColliderRecord* r);
    void Enter(ColliderRecord* r);
    void Leave(ColliderRecord* r);
    void GeometryChanged(ColliderRecord* r);
    void TriggerChanged(ColliderRecord* r);

    // -- bodies
    BodyRecord* NewBody(Rigidbody& b);
    void FreeBody(BodyRecord* b);
    void Enter(BodyRecord* b);
    void Leave(BodyRecord* b);
    /// Mass, drag, gravity, constraints or the kinematic flag changed.
    void SettingsChanged(BodyRecord* b);
    Vector3 Velocity(const BodyRecord* b) const;
    Vector3 AngularVelocity(const BodyRecord* b) const;
    void SetVelocity(BodyRecord* b, Vector3 v);
    void SetAngularVelocity(BodyRecord* b, Vector3 w);
    void AddForce(BodyRecord* b, Vector3 f, ForceMode mode);
    void Sleep(BodyRecord* b);
    void WakeUp(BodyRecord* b);
    bool IsSleeping(const BodyRecord* b) const;

    // -- the step
    /// Syncs from transforms, simulates `dt`, writes dynamic bodies back and finds the contact changes.
    void Step(float dt);
    /// Sends the events found by the last Step (and the ends of colliders that left before it).
    void Dispatch();
    void Sync();

    // -- queries
    bool Raycast(Vector3 origin, Vector3 dir, float maxDistance, uint32_t mask, QueryTriggers triggers,
                 RaycastHit& hit);
    int OverlapSphere(Vector3 center, float radius, uint32_t mask, QueryTriggers triggers,
                      std::vector<Collider*>& out);

    int RecordCount() const { return records_; }
    int ColliderCount() const { return colliderCount_; }
    int BodyCount() const { return static_cast<int>(bodies_.size()); }
    int ContactCount() const { return static_cast<int>(active_.size()); }
    World& world() const { return world_; }

private:
    struct ActivePair {
        uint64_t key;
        ColliderRecord* a;  // lower id
        ColliderRecord* b;
        btPersistentManifold* manifold;
        bool aIsBody0;
        bool trigger;
    };
    struct Side {
        Ref<Collider> collider;
        Ref<GameObject> object;      // the collider's object
        Ref<GameObject> bodyObject;  // the body's object, when it is another object
        Ref<Rigidbody> body;
        int instanceId = 0;
    };
    enum class EventKind : uint8_t { Enter, Exit, Trigger };
    struct Event {
        EventKind kind;
        Side a, b;
        Vector3 relativeVelocity;  // of b relative to a
        uint32_t firstPoint = 0, pointCount = 0;
    };
    struct PointRecord {
        Vector3 point, normal;  // normal pushes a off b
        float separation;
    };
    class PairFilter;
    class Broadphase;
    class Dynamics;
    class Islands;
    class SphereCandidates;

    /// Room in Bullet's pair cache for kPairRoom pairs.
    void KeepPairRoom();
    // colliders
    void UpdateLoose(ColliderRecord* r, bool force);
    void AttachCollider(ColliderRecord* r, BodyRecord* b, bool rebuild);
    void DetachCollider(ColliderRecord* r, bool rebuild);
    void AddLoose(ColliderRecord* r);
    void RemoveLoose(ColliderRecord* r);
    void Park(ColliderRecord* r);
    BodyRecord* FindBody(const ColliderRecord* r) const;
    void EndPairsOf(const ColliderRecord* r);
    void WakeAround(const btCollisionObject* obj);
    /// Makes r->geometry for the current scale; true when the shape was remade.
    bool RefreshGeometry(ColliderRecord* r, Vector3 scale);
    int GroupOf(const ColliderRecord* r) const;

    // bodies
    void RebuildBody(BodyRecord* b);
    void ConfigureBody(BodyRecord* b);
    void AddBodyToBullet(BodyRecord* b);
    void RemoveBodyFromBullet(BodyRecord* b);
    void SyncBody(BodyRecord* b);
    void WriteBack(BodyRecord* b);
    Pose ObjectPose(const BodyRecord* b) const;
    bool IsDynamic(const BodyRecord* b) const;

    /// The step a sync now belongs to: this one during Step, the next one between steps (a query's sync).
    uint32_t StepOfSync() const { return stepping_ ? step_ : step_ + 1; }
    /// A plain collider or kinematic body put somewhere new by its transform for this step.
    bool MovedThisStep(const btCollisionObject* o) const;
    /// Contacts with something moved by its transform this step push the body out all the way.
    void MarkMovedContacts(const btContactSolverInfo& info);

    // events
    void CollectContacts();
    Side MakeSide(const ColliderRecord* r) const;
    void QueueEvent(std::vector<Event>& to, EventKind kind, const ActivePair& p, bool withPoints);
    void Deliver(const Event& e, const Side& self, const Side& other, float sign);
    ColliderRecord* Resolve(const btCollisionObject* obj, int index) const;
    Vector3 VelocityForEvents(const ColliderRecord* r) const;

    // queries
    void RayTree(const btDbvt& tree);
    bool RayEntersBox(const btDbvtVolume& box, float& entry) const;
    void TestRay(const btCollisionObject* obj);
    void TestSphere(const btCollisionObject* obj);
    bool Passes(const ColliderRecord* r) const;

    World& world_;
    float dt_ = 0.02f;
    std::unique_ptr<btDefaultCollisionConfiguration> config_;
    std::unique_ptr<btCollisionDispatcher> dispatcher_;
    std::unique_ptr<Broadphase> broadphase_;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver_;
    std::unique_ptr<PairFilter> filter_;
    std::unique_ptr<Dynamics> dynamics_;
    btEmptyShape emptyShape_;

    int records_ = 0;
    int colliderCount_ = 0;
    uint32_t nextId_ = 0;
    uint32_t step_ = 1;
    bool stepping_ = false;  // inside Step, between its sync and the end of Bullet's step
    uint32_t parkSpot_ = 0;
    static constexpr uint32_t kParkRow = 64;      // parking spots per row (and rows)
    static constexpr float kParkAt = 1.0e5f;      // corner of the parking area, far from any play (m)
    static constexpr float kParkSpacing = 50.0f;  // between parking spots (m)
    std::vector<ColliderRecord*> loose_;          // colliders with their own object in the world
    std::vector<BodyRecord*> bodies_;             // bodies in the simulation
    std::vector<std::unique_ptr<btCollisionShape>> retired_;  // replaced shapes, freed once unreferenced
    // Shapes of freed colliders (the newest last), taken by later colliders of the same geometry: the next
    // run's character takes the shapes of the last one's sizes.
    std::vector<ColliderRecord::SpareShape> keptShapes_;
    static constexpr size_t kKeptShapes = 16;
    void KeepShape(ShapeGeometry&& geometry, std::unique_ptr<btCollisionShape>&& shape);

    std::vector<ActivePair> active_;   // pairs in contact after the last step, by key
    std::vector<ActivePair> current_;  // scratch of CollectContacts
    std::vector<Event> events_;        // to send after this step
    std::vector<Event> begins_;        // scratch of CollectContacts
    std::vector<Event> pending_;       // ends of colliders that left, sent after the next step
    std::vector<PointRecord> points_;
    Collision scratch_;

    // query state
    btNodeStack nodeStack_;
    struct Found {
        uint32_t id;
        Collider* collider;
    };
    std::vector<Found> found_;
    struct RayItem {
        const btDbvtNode* node;
        float entry;
    };
    std::vector<RayItem> rayStack_;
    Vector3 qOrigin_, qDir_, qInverse_, qCenter_;
    float qRadius_ = 0, qBest_ = 0;
    uint32_t qMask_ = 0;
    bool qTriggers_ = false;
    ColliderRecord* qHit_ = nullptr;
    Vector3 qNormal_;
};

}  // namespace engine::physics_detail
