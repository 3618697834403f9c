#include "platform/physics/detail/simulation.h"

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btSimulationIslandManager.h>

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace engine::physics_detail {

namespace {

// Bullet objects point back at our records through their user pointer; the user index says which kind.
constexpr int kTagCollider = 1;
constexpr int kTagBody = 2;

// Broadphase groups. A pair is considered when each side's group is in the other's mask; together they
// encode which pairs report anything: solid contacts need a dynamic body, trigger begins need any body.
enum : int {
    kDynamic = 1 << 0,
    kDynamicTrigger = 1 << 1,
    kKinematic = 1 << 2,
    kKinematicTrigger = 1 << 3,
    kStatic = 1 << 4,
    kStaticTrigger = 1 << 5,
    kAllGroups = (1 << 6) - 1,
};

int MaskOf(int group) {
    switch (group) {
        case kKinematic:
            return kDynamic | kDynamicTrigger | kKinematicTrigger | kStaticTrigger;
        case kStatic:
            return kDynamic | kDynamicTrigger | kKinematicTrigger;
        case kStaticTrigger:
            return kDynamic | kDynamicTrigger | kKinematic | kKinematicTrigger;
        default:
            return kAllGroups;
    }
}

constexpr float kFriction = 0.6f;
// Share of a penetration into a collider moved by its transform that one step removes. Bullet's default (0.2)
// leaves four fifths for later steps, so a body on a surface that rises under it step after step (a ramp
// coming at the runner) sinks ever deeper into it instead of being lifted. All of it would overshoot where
// two moved surfaces push at once (the top of a ramp and the roof behind it) and throw the body off the roof.
constexpr float kMovedPushOut = 0.9f;
constexpr float kMinSize = 1e-4f;  // smallest half extent or radius given to Bullet
constexpr float kConvexMargin = 0.01f;

// Room given up front to the lists that grow with the contacts and queries of a step, so that a step with
// more of them than any before does not allocate (sizes well above a busy track's).
constexpr int kPairRoom = 2048;       // contact pairs, events and manifolds
constexpr int kPointRoom = 4096;      // contact points of the events of a step
constexpr int kQueryRoom = 512;       // colliders found by one query
constexpr int kStackRoom = 1024;      // tree nodes waiting in a query's walk
constexpr int kSolverBodyRoom = 256;  // bodies in one solver call
constexpr int kSolverRoom = 2048;     // contact and friction rows of one solver call
constexpr int kIslandRoom = 16;       // bodies of the island Bullet's island lists are first grown for

/// Bullet's dispatcher, its list of manifolds given room up front.
class RoomyDispatcher : public btCollisionDispatcher {
public:
    explicit RoomyDispatcher(btCollisionConfiguration* config) : btCollisionDispatcher(config) {
        m_manifoldsPtr.reserve(kPairRoom);
    }
};

/// Bullet's solver, its scratch lists given room up front.
class RoomySolver : public btSequentialImpulseConstraintSolver {
public:
    RoomySolver() {
        m_tmpSolverBodyPool.reserve(kSolverBodyRoom);
        m_tmpSolverContactConstraintPool.reserve(kSolverRoom);
        m_tmpSolverContactFrictionConstraintPool.reserve(2 * kSolverRoom);
        m_tmpSolverContactRollingFrictionConstraintPool.reserve(kSolverRoom);
        m_orderTmpConstraintPool.reserve(kSolverRoom);
        m_orderFrictionConstraintPool.reserve(2 * kSolverRoom);
    }
};

btVector3 Bt(Vector3 v) {
    return {v.x, v.y, v.z};
}
btQuaternion Bt(Quaternion q) {
    return {q.x, q.y, q.z, q.w};
}
/// Equal bit for bit (a cached result made from equal inputs is the same result).
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
btTransform Bt(const Pose& p) {
    return btTransform(Bt(p.rotation), Bt(p.position));
}
Vector3 En(const btVector3& v) {
    return {v.x(), v.y(), v.z()};
}
Quaternion En(const btQuaternion& q) {
    return {q.x(), q.y(), q.z(), q.w()};
}
Pose En(const btTransform& t) {
    return {En(t.getOrigin()), En(t.getRotation())};
}

bool Near(Vector3 a, Vector3 b, float eps) {
    return std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps;
}
bool NearRotation(Quaternion a, Quaternion b, float eps) {
    float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    return d >= 1 - eps;
}
bool NearPose(const Pose& a, const Pose& b) {
    return Near(a.position, b.position, 1e-5f) && NearRotation(a.rotation, b.rotation, 1e-7f);
}

std::unique_ptr<btCollisionShape> MakeShape(const ShapeGeometry& g) {
    switch (g.shape) {
        case Collider::Shape::Box:
            return std::make_unique<btBoxShape>(btVector3(std::max(g.halfExtents.x, kMinSize),
                                                          std::max(g.halfExtents.y, kMinSize),
                                                          std::max(g.halfExtents.z, kMinSize)));
        case Collider::Shape::Sphere:
            return std::make_unique<btSphereShape>(std::max(g.radius, kMinSize));
        case Collider::Shape::Capsule: {
            float r = std::max(g.radius, kMinSize), h = 2 * std::max(g.halfSegment, 0.0f);
            if (g.axis == 0) return std::make_unique<btCapsuleShapeX>(r, h);
            if (g.axis == 2) return std::make_unique<btCapsuleShapeZ>(r, h);
            return std::make_unique<btCapsuleShape>(r, h);
        }
        case Collider::Shape::Convex: {
            auto hull = std::make_unique<btConvexHullShape>(&g.points[0].x, static_cast<int>(g.points.size()),
                                                            static_cast<int>(sizeof(Vector3)));
            hull->setMargin(kConvexMargin);
            return hull;
        }
    }
    return std::make_unique<btSphereShape>(kMinSize);
}

float Volume(const ShapeGeometry& g) {
    constexpr float kBall = 4.18879020f;  // 4/3 pi
    switch (g.shape) {
        case Collider::Shape::Box:
            return 8 * g.halfExtents.x * g.halfExtents.y * g.halfExtents.z;
        case Collider::Shape::Sphere:
            return kBall * g.radius * g.radius * g.radius;
        case Collider::Shape::Capsule:
            return kPi * g.radius * g.radius * 2 * g.halfSegment + kBall * g.radius * g.radius * g.radius;
        case Collider::Shape::Convex: {
            if (g.points.empty()) return 0;
            Bounds b{g.points[0], {}};
            for (Vector3 p : g.points) b.Encapsulate(p);
            Vector3 s = b.size();
            return s.x * s.y * s.z;
        }
    }
    return 0;
}

/// Bullet's damping d takes (1 - d)^dt of the velocity each step; drag takes drag x dt of it.
float DampingFor(float drag, float dt) {
    if (drag <= 0 || dt <= 0) return 0;
    float keep = 1 - drag * dt;
    if (keep <= 0) return 1;
    return 1 - std::pow(keep, 1 / dt);
}

/// The distance at which a ray leaves a box it starts in or crosses; negative when it misses it.
float RayExit(Vector3 o, Vector3 d, Vector3 mn, Vector3 mx) {
    float tEnter = 0, tExit = std::numeric_limits<float>::infinity();
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, lo[3] = {mn.x, mn.y, mn.z},
                hi[3] = {mx.x, mx.y, mx.z};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(ds[i]) < 1e-12f) {
            if (os[i] < lo[i] || os[i] > hi[i]) return -1;
            continue;
        }
        float t1 = (lo[i] - os[i]) / ds[i], t2 = (hi[i] - os[i]) / ds[i];
        if (t1 > t2) std::swap(t1, t2);
        tEnter = std::max(tEnter, t1);
        tExit = std::min(tExit, t2);
        if (tEnter > tExit) return -1;
    }
    return tExit;
}

const BodyRecord* BodyOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kTagCollider)
        return static_cast<const ColliderRecord*>(o->getUserPointer())->body;
    if (o->getUserIndex() == kTagBody) return static_cast<const BodyRecord*>(o->getUserPointer());
    return nullptr;
}

void WakeIfDynamic(btCollisionObject* o) {
    if (o->getInternalType() == btCollisionObject::CO_RIGID_BODY && !o->isStaticOrKinematicObject())
        o->activate(true);
}

}  // namespace

// ------------------------------------------------------------------------------------------ pair filter

class Simulation::PairFilter : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        const BodyRecord* b0 = BodyOf(static_cast<const btCollisionObject*>(p0->m_clientObject));
        const BodyRecord* b1 = BodyOf(static_cast<const btCollisionObject*>(p1->m_clientObject));
        return !b0 || b0 != b1;  // parts of one body never touch each other
    }
};

/// The tree broadphase, told that pairs always have a body on one side: when a box moves (the whole track
/// does, every step) only its place in the tree is updated, without a search for pairs. The pairs come from
/// the bodies' side instead: Step searches around every object of a body each step.
class Simulation::Broadphase : public btDbvtBroadphase {
public:
    btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                   void* userPtr, int group, int mask, btDispatcher* dispatcher) override {
        if (kept_ && kept_->m_clientObject == userPtr) return Reuse(aabbMin, aabbMax, userPtr, group, mask);
        DropKept();
        Quiet quiet(*this, group);
        return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
    }
    /// Bullet's, except that after KeepNextProxy the proxy and its leaf are kept for the object's next
    /// createProxy (a body taken out of the world and put back at once, with a new shape): Bullet would free
    /// both and allocate them again.
    void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
        DropKept();
        auto* p = static_cast<btDbvtProxy*>(proxy);
        if (!keepNext_ || p->stage == STAGECOUNT) {
            btDbvtBroadphase::destroyProxy(proxy, dispatcher);
            return;
        }
        keepNext_ = false;
        // What Bullet does, but the leaf stays in the tree until the proxy is made again (nothing looks at
        // the tree in between) or dropped.
        Unlink(p, m_stageRoots[p->stage]);
        m_paircache->removeOverlappingPairsContainingProxy(p, dispatcher);
        m_needcleanup = true;
        kept_ = p;
    }
    /// The next destroyProxy keeps its proxy for the same object's next createProxy, until DropKept.
    void KeepNextProxy(bool keep) { keepNext_ = keep; }
    /// Destroys a kept proxy that was not made again, as Bullet would have.
    void DropKept() {
        if (!kept_) return;
        m_sets[0].remove(kept_->leaf);
        btAlignedFree(kept_);
        kept_ = nullptr;
    }
    ~Broadphase() override { DropKept(); }
    /// Bullet's update of a proxy without its search for pairs, and with the box stretched ahead only along
    /// the motion (a few steps of it), so the track's boxes are put into the tree again only now and then
    /// while rays that skim them see no growth across the motion.
    void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                 btDispatcher*) override {
        DropKept();
        auto* p = static_cast<btDbvtProxy*>(proxy);
        btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
        if (p->stage == STAGECOUNT) {
            // Resting in the set of boxes that do not move: into the set of moving ones.
            m_sets[1].remove(p->leaf);
            p->leaf = m_sets[0].insert(box, p);
            m_needcleanup = true;
        } else {
            ++m_updates_call;
            btVector3 motion = aabbMin - p->m_aabbMin;
            btVector3 extent = aabbMax - aabbMin;
            // A jump further than the box's own size is a teleport: no stretch.
            bool teleport = std::fabs(motion.x()) > extent.x() + 1 ||
                            std::fabs(motion.y()) > extent.y() + 1 || std::fabs(motion.z()) > extent.z() + 1;
            if (m_sets[0].update(p->leaf, box, teleport ? btVector3(0, 0, 0) : motion * kStepsAhead,
                                 gDbvtMargin)) {
                ++m_updates_done;
                m_needcleanup = true;
            }
        }
        // Bullet moves the proxy to the newest stage's list here; those lists only serve its pass that moves
        // resting boxes out of the moving set, which this broadphase does not run, so a proxy stays in the
        // list it was made in (and leaves it when destroyed).
        p->m_aabbMin = aabbMin;
        p->m_aabbMax = aabbMax;
    }
    /// Bullet's pass over the tree each step, without moving boxes that rested for a while into the set of
    /// boxes that do not move (and back into the moving set when they move again): every such move puts a
    /// leaf into a tree anew, which costs an allocation, and the track's pooled boxes rest and move all the
    /// time. All boxes stay in the first set; the tree is still tidied a little each step, and pairs whose
    /// boxes no longer overlap are dropped as Bullet does.
    void calculateOverlappingPairs(btDispatcher* dispatcher) override {
        DropKept();
        m_sets[0].optimizeIncremental(1 + (m_sets[0].m_leaves * m_dupdates) / 100);
        if (m_fixedleft) {
            int count = 1 + (m_sets[1].m_leaves * m_fupdates) / 100;
            m_sets[1].optimizeIncremental(count);
            m_fixedleft = std::max(0, m_fixedleft - count);
        }
        m_stageCurrent = (m_stageCurrent + 1) % STAGECOUNT;
        if (m_needcleanup) {
            btBroadphasePairArray& pairs = m_paircache->getOverlappingPairArray();
            if (pairs.size() > 0) {
                int n = std::min(pairs.size(), std::max(m_newpairs, (pairs.size() * m_cupdates) / 100));
                for (int i = 0; i < n; ++i) {
                    btBroadphasePair& p = pairs[(m_cid + i) % pairs.size()];
                    auto* a = static_cast<btDbvtProxy*>(p.m_pProxy0);
                    auto* b = static_cast<btDbvtProxy*>(p.m_pProxy1);
                    if (!Intersect(a->leaf->volume, b->leaf->volume)) {
                        if (a->m_uniqueId > b->m_uniqueId) std::swap(a, b);
                        m_paircache->removeOverlappingPair(a, b, dispatcher);
                        --n;
                        --i;
                    }
                }
                m_cid = pairs.size() > 0 ? (m_cid + n) % pairs.size() : 0;
            }
        }
        ++m_pid;
        m_newpairs = 1;
        m_needcleanup = false;
        m_updates_ratio =
            m_updates_call > 0 ? static_cast<float>(m_updates_done) / static_cast<float>(m_updates_call) : 0;
        m_updates_done /= 2;
        m_updates_call /= 2;
    }
    /// Adds the pairs of `proxy` with every box it overlaps.
    void CollideProxy(btBroadphaseProxy* proxy) {
        auto* p = static_cast<btDbvtProxy*>(proxy);
        Pairer pairer(*this, p);
        for (btDbvt& set : m_sets)
            if (set.m_root) set.collideTVNoStackAlloc(set.m_root, p->leaf->volume, stack_, pairer);
    }

private:
    /// Bullet's createProxy on the kept proxy's memory: a new id, the same stage list, and its leaf taken
    /// out of the tree and put in again from the root (the tree Bullet's remove and insert would give,
    /// without freeing and allocating the nodes); no search for pairs (see Quiet).
    btBroadphaseProxy* Reuse(const btVector3& aabbMin, const btVector3& aabbMax, void* userPtr, int group,
                             int mask) {
        btDbvtProxy* p = kept_;
        kept_ = nullptr;
        btDbvtNode* leaf = p->leaf;
        new (p) btDbvtProxy(aabbMin, aabbMax, userPtr, group, mask);
        p->stage = m_stageCurrent;
        p->m_uniqueId = ++m_gid;
        btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
        m_sets[0].update(leaf, box);
        p->leaf = leaf;
        Link(p, m_stageRoots[m_stageCurrent]);
        return p;
    }
    // While alive, an update of the tree looks for no pairs.
    struct Quiet {
        Quiet(btDbvtBroadphase& b, int) : b_(b), saved_(b.m_deferedcollide) { b_.m_deferedcollide = true; }
        ~Quiet() { b_.m_deferedcollide = saved_; }
        btDbvtBroadphase& b_;
        bool saved_;
    };
    struct Pairer : btDbvt::ICollide {
        Pairer(Broadphase& b, btDbvtProxy* p) : b_(b), p_(p) {}
        void Process(const btDbvtNode* leaf) override {
            auto* q = static_cast<btDbvtProxy*>(leaf->data);
            if (q == p_ || !b_.m_paircache->getOverlapFilterCallback()->needBroadphaseCollision(p_, q))
                return;
            btDbvtProxy *a = p_, *c = q;
            if (a->m_uniqueId > c->m_uniqueId) std::swap(a, c);  // the order Bullet keeps its pairs in
            if (b_.m_paircache->findPair(a, c)) return;
            b_.m_paircache->addOverlappingPair(a, c);
            ++b_.m_newpairs;
        }
        Broadphase& b_;
        btDbvtProxy* p_;
    };
    static constexpr float kStepsAhead = 4;
    // Bullet's lists of proxies by the step they last moved in (the same links Bullet keeps).
    static void Link(btDbvtProxy* item, btDbvtProxy*& list) {
        item->links[0] = nullptr;
        item->links[1] = list;
        if (list) list->links[0] = item;
        list = item;
    }
    static void Unlink(btDbvtProxy* item, btDbvtProxy*& list) {
        if (item->links[0])
            item->links[0]->links[1] = item->links[1];
        else
            list = item->links[1];
        if (item->links[1]) item->links[1]->links[0] = item->links[0];
    }
    btNodeStack stack_;
    bool keepNext_ = false;
    btDbvtProxy* kept_ = nullptr;  // destroyed for Bullet, waiting to be made again (see destroyProxy)
};

/// Bullet's island passes over the objects of Dynamics::Moving() instead of every collision object.
class Simulation::Islands : public btSimulationIslandManager {
public:
    explicit Islands(Dynamics& world) : world_(world) {}
    void updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) override;
    void storeIslandActivationState(btCollisionWorld* world) override;

private:
    Dynamics& world_;
};

/// Bullet's world without its pass that derives kinematic velocities from pose changes: moves by the
/// transform are teleports here (they carry nothing along), and the pass would visit every collider.
///
/// Its passes over every collision object each step (the boxes' update and the islands' two passes) visit
/// only the objects that are not static, in Bullet's order: plain colliders (the whole track, the parked
/// ones too) sleep, are never woken and belong to no island, so those passes change nothing on them but
/// what Moving() sets once (island tag -1, companion -2, hit fraction 1, as Bullet's passes leave them).
class Simulation::Dynamics : public btDiscreteDynamicsWorld {
public:
    Dynamics(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
             btCollisionConfiguration* config)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, config), islands_(*this) {
        if (m_ownsIslandManager) {
            m_islandManager->~btSimulationIslandManager();
            btAlignedFree(m_islandManager);
        }
        m_islandManager = &islands_;
        m_ownsIslandManager = false;
        moving_.reserve(kMovingRoom);
    }
    Simulation* sim = nullptr;

    /// An object's flags changed between static and not (the list is made again before the next pass).
    void ObjectsChanged() { movingDirty_ = true; }
    /// The collision objects that are not static (and any static one that is awake), in Bullet's order.
    const std::vector<btCollisionObject*>& Moving() {
        if (!movingDirty_) return moving_;
        movingDirty_ = false;
        moving_.clear();
        for (int i = 0; i < m_collisionObjects.size(); ++i) {
            btCollisionObject* o = m_collisionObjects[i];
            if (!o->isStaticObject() || o->isKinematicObject() || o->isActive()) {
                moving_.push_back(o);
                continue;
            }
            o->setIslandTag(-1);
            o->setCompanionId(-2);
            o->setHitFraction(1);
        }
        return moving_;
    }

    void addCollisionObject(btCollisionObject* o, int group = btBroadphaseProxy::DefaultFilter,
                            int mask = btBroadphaseProxy::AllFilter) override {
        movingDirty_ = true;
        btDiscreteDynamicsWorld::addCollisionObject(o, group, mask);
    }
    void removeCollisionObject(btCollisionObject* o) override {
        movingDirty_ = true;
        btDiscreteDynamicsWorld::removeCollisionObject(o);
    }
    void addRigidBody(btRigidBody* body) override {
        movingDirty_ = true;
        btDiscreteDynamicsWorld::addRigidBody(body);
    }
    void addRigidBody(btRigidBody* body, int group, int mask) override {
        movingDirty_ = true;
        btDiscreteDynamicsWorld::addRigidBody(body, group, mask);
    }
    void removeRigidBody(btRigidBody* body) override {
        movingDirty_ = true;
        btDiscreteDynamicsWorld::removeRigidBody(body);
    }
    /// Bullet's, over Moving(): with setForceUpdateAllAabbs(false) it updates awake objects only.
    void updateAabbs() override {
        if (m_forceUpdateAllAabbs) return btDiscreteDynamicsWorld::updateAabbs();
        for (btCollisionObject* o : Moving())
            if (o->isActive()) updateSingleAabb(o);
    }

protected:
    /// Bullet's, once the contacts with colliders that were moved by their transforms are told to push out
    /// all the way (see Simulation::MarkMovedContacts).
    void solveConstraints(btContactSolverInfo& info) override {
        if (sim) sim->MarkMovedContacts(info);
        btDiscreteDynamicsWorld::solveConstraints(info);
    }
    void saveKinematicState(btScalar) override {}

private:
    static constexpr int kMovingRoom = 256;
    Islands islands_;
    std::vector<btCollisionObject*> moving_;
    bool movingDirty_ = true;

public:
    /// Room for this many predictive manifolds.
    void KeepRoom(int manifolds) { m_predictiveManifolds.reserve(manifolds); }
    /// Bullet's island lists (private to it) grow to the largest island solved: an island of `bodies`
    /// bodies pressed together and into as many fixed boxes, solved once in an empty world and taken out
    /// again, leaves them that room. Nothing else is stepped: no clock, no broadphase pass.
    void KeepIslandRoom(int bodies) {
        assert(getNumCollisionObjects() == 0);
        btSphereShape ball(0.5f);
        btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
        const btVector3 at(-1.0e5f, -1.0e5f, -1.0e5f);  // far from anything
        std::vector<std::unique_ptr<btRigidBody>> balls;
        std::vector<std::unique_ptr<btCollisionObject>> boxes;
        for (int i = 0; i < bodies; ++i) {
            btVector3 inertia;
            ball.calculateLocalInertia(1, inertia);
            btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &ball, inertia);
            info.m_startWorldTransform.setOrigin(at + btVector3(0.1f * static_cast<float>(i), 0, 0));
            balls.push_back(std::make_unique<btRigidBody>(info));
            addRigidBody(balls.back().get());
            boxes.push_back(std::make_unique<btCollisionObject>());
            boxes.back()->setCollisionShape(&box);
            boxes.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), at));
            addCollisionObject(boxes.back().get());
        }
        btOverlappingPairCache* cache = getBroadphase()->getOverlappingPairCache();
        for (int i = 0; i < bodies; ++i) {
            btBroadphaseProxy* p = balls[static_cast<size_t>(i)]->getBroadphaseHandle();
            for (int j = 0; j < i; ++j)
                cache->addOverlappingPair(balls[static_cast<size_t>(j)]->getBroadphaseHandle(), p);
            cache->addOverlappingPair(p, boxes[static_cast<size_t>(i)]->getBroadphaseHandle());
        }
        getDispatcher()->dispatchAllCollisionPairs(cache, getDispatchInfo(), getDispatcher());
        calculateSimulationIslands();
        solveConstraints(getSolverInfo());
        for (auto& b : balls) removeRigidBody(b.get());
        for (auto& b : boxes) removeCollisionObject(b.get());
        assert(cache->getNumOverlappingPairs() == 0 && getDispatcher()->getNumManifolds() == 0);
    }

protected:
    /// Bullet's own, except that the list of predictive manifolds keeps its room: Bullet frees it every step,
    /// and every step with a fast body (a fall, a roll's drop) would allocate it again.
    void createPredictiveContacts(btScalar timeStep) override {
        for (int i = 0; i < m_predictiveManifolds.size(); ++i)
            m_dispatcher1->releaseManifold(m_predictiveManifolds[i]);
        m_predictiveManifolds.resize(0);
        if (m_nonStaticRigidBodies.size() > 0)
            createPredictiveContactsInternal(&m_nonStaticRigidBodies[0], m_nonStaticRigidBodies.size(),
                                             timeStep);
    }
};

// Bullet's two passes, over the objects that can be in an island: the same tags and union-find elements
// (their m_sz, the index in the world's object list, as Bullet's pass sets it).
void Simulation::Islands::updateActivationState(btCollisionWorld* world, btDispatcher* dispatcher) {
    int index = 0;
    for (btCollisionObject* o : world_.Moving()) {
        if (!o->isStaticOrKinematicObject()) o->setIslandTag(index++);
        o->setCompanionId(-1);
        o->setHitFraction(1);
    }
    initUnionFind(index);
    findUnions(dispatcher, world);
}

void Simulation::Islands::storeIslandActivationState(btCollisionWorld*) {
    int index = 0;
    for (btCollisionObject* o : world_.Moving()) {
        if (!o->isStaticOrKinematicObject()) {
            o->setIslandTag(getUnionFind().find(index));
            getUnionFind().getElement(index).m_sz = o->getWorldArrayIndex();
            o->setCompanionId(-1);
            ++index;
        } else {
            o->setIslandTag(-1);
            o->setCompanionId(-2);
        }
    }
}

class Simulation::SphereCandidates : public btDbvt::ICollide {
public:
    explicit SphereCandidates(Simulation& sim) : sim_(sim) {}
    void Process(const btDbvtNode* leaf) override {
        auto* proxy = static_cast<const btDbvtProxy*>(leaf->data);
        sim_.TestSphere(static_cast<const btCollisionObject*>(proxy->m_clientObject));
    }

private:
    Simulation& sim_;
};

// ------------------------------------------------------------------------------------------- life cycle

Simulation::Simulation(World& world) : world_(world) {
    config_ = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher_ = std::make_unique<RoomyDispatcher>(config_.get());
    broadphase_ = std::make_unique<Broadphase>();
    solver_ = std::make_unique<RoomySolver>();
    filter_ = std::make_unique<PairFilter>();
    dynamics_ =
        std::make_unique<Dynamics>(dispatcher_.get(), broadphase_.get(), solver_.get(), config_.get());
    dynamics_->sim = this;
    dynamics_->setGravity(Bt(PhysicsWorld::kGravity));
    // Plain colliders are kept asleep and their boxes are updated by the sync when they move.
    dynamics_->setForceUpdateAllAabbs(false);
    KeepPairRoom();
    broadphase_->getOverlappingPairCache()->setOverlapFilterCallback(filter_.get());
    dynamics_->KeepRoom(kPairRoom);
    dynamics_->KeepIslandRoom(kIslandRoom);
    if (broadphase_->m_rayTestStacks.size() > 0) broadphase_->m_rayTestStacks[0].reserve(kStackRoom);
    nodeStack_.reserve(kStackRoom);
    found_.reserve(kQueryRoom);
    rayStack_.reserve(kStackRoom);
    for (auto* list : {&active_, &current_}) list->reserve(kPairRoom);
    for (auto* list : {&events_, &begins_, &pending_}) list->reserve(kPairRoom);
    points_.reserve(kPointRoom);
    keptShapes_.reserve(kKeptShapes);
}

void Simulation::KeepPairRoom() {
    // Bullet's pair cache grows its list and hash table when the pairs outnumber any before; placeholder
    // pairs added and taken out again leave it room for kPairRoom (pairs are kept in the order added, so
    // the room changes nothing else).
    btOverlappingPairCache* cache = broadphase_->getOverlappingPairCache();
    std::vector<btBroadphaseProxy> placeholders(kPairRoom + 1);
    for (size_t i = 0; i < placeholders.size(); ++i) {
        placeholders[i].m_uniqueId = -1 - static_cast<int>(i);
        placeholders[i].m_collisionFilterGroup = placeholders[i].m_collisionFilterMask = -1;
    }
    for (size_t i = 1; i < placeholders.size(); ++i)
        cache->addOverlappingPair(&placeholders[0], &placeholders[i]);
    for (size_t i = placeholders.size() - 1; i >= 1; --i)
        cache->removeOverlappingPair(&placeholders[0], &placeholders[i], dispatcher_.get());
    assert(cache->getNumOverlappingPairs() == 0);
}

Simulation::~Simulation() {
    assert(records_ == 0 && "physics records outlived their world");
}

// -------------------------------------------------------------------------------------------- colliders

ColliderRecord* Simulation::NewCollider(Collider& c) {
    auto* r = new ColliderRecord;
    r->owner = &c;
    r->sim = this;
    ++records_;
    return r;
}

void Simulation::FreeCollider(ColliderRecord* r) {
    Leave(r);
    if (r->object && r->object->getBroadphaseHandle()) dynamics_->removeCollisionObject(r->object.get());
    KeepShape(std::move(r->geometry), std::move(r->shape));
    for (ColliderRecord::SpareShape& spare : r->spares)
        KeepShape(std::move(spare.geometry), std::move(spare.shape));
    delete r;
    --records_;
}

void Simulation::KeepShape(ShapeGeometry&& geometry, std::unique_ptr<btCollisionShape>&& shape) {
    if (!shape) return;
    if (keptShapes_.size() >= kKeptShapes) keptShapes_.erase(keptShapes_.begin());
    keptShapes_.push_back({std::move(geometry), std::move(shape)});
}

void Simulation::Enter(ColliderRecord* r) {
    if (r->inSimulation) return;
    r->inSimulation = true;
    r->id = ++nextId_;
    r->transform = &r->owner->transform();
    r->stamp = ~0ull;
    ++colliderCount_;
    AttachCollider(r, FindBody(r), true);
}

void Simulation::Leave(ColliderRecord* r) {
    if (!r->inSimulation) return;
    if (r->looseIndex >= 0)
        WakeAround(r->object.get());
    else if (r->body && r->body->inBullet)
        WakeAround(r->body->rb.get());
    EndPairsOf(r);
    DetachCollider(r, true);
    r->inSimulation = false;
    r->id = 0;
    --colliderCount_;
}

void Simulation::GeometryChanged(ColliderRecord* r) {
    r->geometryDirty = true;
    if (!r->inSimulation) return;
    if (r->looseIndex >= 0)
        UpdateLoose(r, true);
    else if (r->body)
        RebuildBody(r->body);
}

void Simulation::TriggerChanged(ColliderRecord* r) {
    if (!r->inSimulation) return;
    // A collider that turns into a trigger (or back) ends its contacts and starts afresh.
    Leave(r);
    Enter(r);
}

bool Simulation::RefreshGeometry(ColliderRecord* r, Vector3 scale) {
    if (!r->geometryDirty && r->shape && scale == r->scale) return false;
    ShapeGeometry g = MakeGeometry(*r->owner, scale);
    r->scale = scale;
    r->geometryDirty = false;
    if (r->shape && g.SameAs(r->geometry)) return false;
    // The old shape may still be referenced by Bullet until the caller has handed over the new one: it
    // becomes a spare (and the spare it replaces is retired).
    for (ColliderRecord::SpareShape& spare : r->spares) {
        if (!spare.shape || !spare.geometry.SameAs(g)) continue;
        spare.geometry = std::move(r->geometry);
        r->geometry = std::move(g);
        std::swap(r->shape, spare.shape);
        return true;
    }
    if (r->shape) {
        ColliderRecord::SpareShape& spare = r->spares[r->nextSpare];
        r->nextSpare = (r->nextSpare + 1) % ColliderRecord::kSpareShapes;
        if (spare.shape) retired_.push_back(std::move(spare.shape));
        spare.geometry = std::move(r->geometry);
        spare.shape = std::move(r->shape);
    }
    r->geometry = std::move(g);
    for (size_t i = keptShapes_.size(); i-- > 0;)
        if (keptShapes_[i].geometry.SameAs(r->geometry)) {
            r->shape = std::move(keptShapes_[i].shape);
            keptShapes_.erase(keptShapes_.begin() + static_cast<std::ptrdiff_t>(i));
            return true;
        }
    r->shape = MakeShape(r->geometry);
    return true;
}

int Simulation::GroupOf(const ColliderRecord* r) const {
    bool trigger = r->owner->isTrigger();
    if (!r->body) return trigger ? kStaticTrigger : kStatic;
    if (r->body->owner->isKinematic()) return trigger ? kKinematicTrigger : kKinematic;
    return trigger ? kDynamicTrigger : kDynamic;
}

BodyRecord* Simulation::FindBody(const ColliderRecord* r) const {
    for (const Transform* t = r->transform; t; t = t->Parent()) {
        for (const auto& c : t->gameObject()->components())
            if (auto* body = dynamic_cast<Rigidbody*>(c.get()))
                if (body->record_ && body->record_->inSimulation) return body->record_;
    }
    return nullptr;
}

void Simulation::AttachCollider(ColliderRecord* r, BodyRecord* b, bool rebuild) {
    r->body = b;
    if (b && !r->owner->isTrigger()) {
        b->solids.push_back(r);
        if (rebuild) RebuildBody(b);
        return;
    }
    if (b) b->triggers.push_back(r);
    RefreshGeometry(r, r->transform->LossyScale());
    AddLoose(r);
}

void Simulation::DetachCollider(ColliderRecord* r, bool rebuild) {
    if (r->looseIndex >= 0) RemoveLoose(r);
    BodyRecord* b = r->body;
    r->body = nullptr;
    if (!b) return;
    auto solid = std::find(b->solids.begin(), b->solids.end(), r);
    if (solid != b->solids.end()) {
        b->solids.erase(solid);
        if (rebuild && b->inSimulation) RebuildBody(b);
    }
    std::erase(b->triggers, r);
}

void Simulation::AddLoose(ColliderRecord* r) {
    if (!r->object) {
        r->object = std::make_unique<btCollisionObject>();
        r->object->setUserPointer(r);
        r->object->setUserIndex(kTagCollider);
        r->object->setFriction(kFriction);
        r->object->setRestitution(0);
    }
    btCollisionObject* o = r->object.get();
    o->setCollisionShape(r->shape.get());
    int flags = o->getCollisionFlags() &
                ~(btCollisionObject::CF_STATIC_OBJECT | btCollisionObject::CF_KINEMATIC_OBJECT |
                  btCollisionObject::CF_NO_CONTACT_RESPONSE);
    flags |= r->body ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    if (r->owner->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    if ((flags ^ o->getCollisionFlags()) & btCollisionObject::CF_STATIC_OBJECT) dynamics_->ObjectsChanged();
    o->setCollisionFlags(flags);
    int group = GroupOf(r);
    if (btBroadphaseProxy* proxy = o->getBroadphaseHandle()) {
        // Parked since it last left: back to its place with its groups, on the proxy it kept.
        proxy->m_collisionFilterGroup = group;
        proxy->m_collisionFilterMask = MaskOf(group);
        r->parked = false;
        UpdateLoose(r, true);
    } else {
        UpdateLoose(r, true);
        dynamics_->addCollisionObject(o, group, MaskOf(group));
    }
    // Plain colliders sleep (nothing to integrate); the proxies of a body's triggers stay awake so they
    // meet sleeping plain colliders.
    if (r->body)
        o->forceActivationState(DISABLE_DEACTIVATION);
    else
        o->forceActivationState(ISLAND_SLEEPING);
    r->looseIndex = static_cast<int>(loose_.size());
    loose_.push_back(r);
}

void Simulation::RemoveLoose(ColliderRecord* r) {
    Park(r);
    size_t i = static_cast<size_t>(r->looseIndex);
    loose_[i] = loose_.back();
    loose_[i]->looseIndex = static_cast<int>(i);
    loose_.pop_back();
    r->looseIndex = -1;
}

void Simulation::Park(ColliderRecord* r) {
    // The object stays in Bullet's world with its proxy (a new proxy costs allocations in the tree): it
    // forms no pair (no group, no mask), responds to nothing, sleeps, and waits far away from everything,
    // a point with no shape, so no query walks past it. Each parked object gets a spot of its own so the
    // tree stays balanced.
    btCollisionObject* o = r->object.get();
    btBroadphaseProxy* proxy = o->getBroadphaseHandle();
    broadphase_->getOverlappingPairCache()->removeOverlappingPairsContainingProxy(proxy, dispatcher_.get());
    proxy->m_collisionFilterGroup = 0;
    proxy->m_collisionFilterMask = 0;
    if (!o->isStaticObject()) dynamics_->ObjectsChanged();
    int flags = o->getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT;
    o->setCollisionFlags(flags | btCollisionObject::CF_STATIC_OBJECT |
                         btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o->forceActivationState(ISLAND_SLEEPING);
    // The collider's shape may be replaced while it waits (it may even become part of a body).
    o->setCollisionShape(&emptyShape_);
    uint32_t spot = parkSpot_++ % (kParkRow * kParkRow);
    btTransform t(btQuaternion::getIdentity(),
                  btVector3(kParkAt + static_cast<float>(spot % kParkRow) * kParkSpacing, -kParkAt,
                            kParkAt + static_cast<float>(spot / kParkRow) * kParkSpacing));
    o->setWorldTransform(t);
    o->setInterpolationWorldTransform(t);
    dynamics_->updateSingleAabb(o);
    r->parked = true;
}

void Simulation::UpdateLoose(ColliderRecord* r, bool force) {
    uint64_t stamp = r->transform->changeStamp();
    if (!force && stamp == r->stamp && !r->geometryDirty) return;
    r->stamp = stamp;
    btCollisionObject* o = r->object.get();
    const Transform& transform = *r->transform;
    ColliderRecord::Frame& f = r->frame;
    // The pose as ColliderPose makes it, with the parts that depend on the rotation, scale and centre
    // alone taken from the last sync when those did not change: the same numbers, made once. While the
    // transform's frame stamp stays, its rotation and scale are those the frame was made from.
    const uint64_t frameStamp = transform.frameStamp();
    Vector3 center = r->owner->center();
    if (force || !f.valid || r->geometryDirty || frameStamp != f.stamp || !r->shape ||
        o->getCollisionShape() != r->shape.get() || !SameBits(f.center, center)) {
        Vector3 scale = transform.LossyScale();
        bool reshaped = false;
        // RefreshGeometry's own first test, here without the call for the colliders that only turn.
        bool unchanged = !r->geometryDirty && r->shape && scale == r->scale;
        if ((!unchanged && RefreshGeometry(r, scale)) || o->getCollisionShape() != r->shape.get()) {
            o->setCollisionShape(r->shape.get());
            reshaped = true;
            // Cached contact algorithms know the old shape.
            if (o->getBroadphaseHandle())
                broadphase_->getOverlappingPairCache()->cleanProxyFromPairs(o->getBroadphaseHandle(),
                                                                            dispatcher_.get());
        }
        Quaternion rotation = transform.Rotation();
        if (force || reshaped || !f.valid || !SameBits(f.rotation, rotation) || !SameBits(f.scale, scale) ||
            !SameBits(f.center, center)) {
            f.rotation = rotation;
            f.scale = scale;
            f.center = center;
            f.offset = rotation * Scale(center, scale);
            f.basis = btMatrix3x3(Bt(rotation));
            // A box's bounds are its centre plus and minus a half size that depends on its orientation only.
            f.box = r->shape->getShapeType() == BOX_SHAPE_PROXYTYPE;
            if (f.box) {
                btVector3 low, high;
                r->shape->getAabb(btTransform(f.basis, btVector3(0, 0, 0)), low, high);
                f.extent = high;
            }
            f.valid = true;
        }
        f.stamp = frameStamp;
    }
    const Quaternion rotation = f.rotation;
    r->pose = {transform.Position() + f.offset, rotation};
    btTransform t(f.basis, Bt(r->pose.position));
    o->setWorldTransform(t);
    o->setInterpolationWorldTransform(t);
    if (btBroadphaseProxy* proxy = o->getBroadphaseHandle()) {
        if (f.box && o->isStaticObject()) {
            // What Bullet's update of one object's bounds does for a static box, without asking the shape.
            const btVector3 threshold(gContactBreakingThreshold, gContactBreakingThreshold,
                                      gContactBreakingThreshold);
            btVector3 low = t.getOrigin() - f.extent, high = t.getOrigin() + f.extent;
            low -= threshold;
            high += threshold;
            broadphase_->setAabb(proxy, low, high, dispatcher_.get());
        } else {
            dynamics_->updateSingleAabb(o);
        }
    }
    r->movedStep = StepOfSync();
    retired_.clear();
}

void Simulation::EndPairsOf(const ColliderRecord* r) {
    size_t kept = 0;
    for (size_t i = 0; i < active_.size(); ++i) {
        const ActivePair& p = active_[i];
        if (p.a == r || p.b == r) {
            if (!p.trigger) QueueEvent(pending_, EventKind::Exit, p, false);
            continue;
        }
        active_[kept++] = p;
    }
    active_.resize(kept);
}

void Simulation::WakeAround(const btCollisionObject* obj) {
    btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        if (o0 == obj)
            WakeIfDynamic(o1);
        else if (o1 == obj)
            WakeIfDynamic(o0);
    }
}

// ----------------------------------------------------------------------------------------------- bodies

BodyRecord* Simulation::NewBody(Rigidbody& b) {
    auto* r = new BodyRecord;
    r->owner = &b;
    r->sim = this;
    ++records_;
    return r;
}

void Simulation::FreeBody(BodyRecord* b) {
    Leave(b);
    delete b;
    --records_;
}

bool Simulation::IsDynamic(const BodyRecord* b) const {
    return !b->owner->isKinematic();
}

Pose Simulation::ObjectPose(const BodyRecord* b) const {
    return {b->transform->Position(), b->transform->Rotation()};
}

void Simulation::Enter(BodyRecord* b) {
    if (b->inSimulation) return;
    b->inSimulation = true;
    b->transform = &b->owner->transform();
    b->index = static_cast<int>(bodies_.size());
    bodies_.push_back(b);
    if (!b->rb) {
        b->compound = std::make_unique<btCompoundShape>(false, 1);
        btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, &emptyShape_, btVector3(1, 1, 1));
        info.m_friction = kFriction;
        info.m_restitution = 0;
        b->rb = std::make_unique<btRigidBody>(info);
        b->rb->setUserPointer(b);
        b->rb->setUserIndex(kTagBody);
        b->rb->setFlags(b->rb->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    }
    b->rb->setLinearVelocity(Bt(b->owner->velocity_));
    b->rb->setAngularVelocity(Bt(b->owner->angularVelocity_));
    // Colliders below that now belong to this body move into it.
    std::vector<Collider*> below;
    b->owner->gameObject()->GetComponentsInChildren<Collider>(below, false);
    for (Collider* c : below) {
        ColliderRecord* r = c->record_;
        if (!r || !r->inSimulation || r->body == b || FindBody(r) != b) continue;
        DetachCollider(r, true);
        AttachCollider(r, b, false);
    }
    RebuildBody(b);
}

void Simulation::Leave(BodyRecord* b) {
    if (!b->inSimulation) return;
    b->owner->velocity_ = Velocity(b);
    b->owner->angularVelocity_ = AngularVelocity(b);
    if (b->inBullet) WakeAround(b->rb.get());
    b->inSimulation = false;  // FindBody skips it from here on
    RemoveBodyFromBullet(b);
    std::vector<ColliderRecord*> parts;
    parts.insert(parts.end(), b->solids.begin(), b->solids.end());
    parts.insert(parts.end(), b->triggers.begin(), b->triggers.end());
    for (ColliderRecord* r : parts) {
        DetachCollider(r, false);
        // Colliders about to leave themselves (their object is going inactive) wait detached.
        if (r->owner->isActiveAndEnabled()) AttachCollider(r, FindBody(r), true);
    }
    b->solids.clear();
    b->triggers.clear();
    size_t i = static_cast<size_t>(b->index);
    bodies_[i] = bodies_.back();
    bodies_[i]->index = static_cast<int>(i);
    bodies_.pop_back();
    b->index = -1;
}

void Simulation::RemoveBodyFromBullet(BodyRecord* b) {
    if (!b->inBullet) return;
    dynamics_->removeRigidBody(b->rb.get());
    b->inBullet = false;
}

void Simulation::AddBodyToBullet(BodyRecord* b) {
    bool kinematic = b->owner->isKinematic();
    int group = kinematic ? kKinematic : kDynamic;
    dynamics_->addRigidBody(b->rb.get(), group, b->solids.empty() ? 0 : MaskOf(group));
    if (kinematic) {
        b->rb->forceActivationState(DISABLE_DEACTIVATION);
    } else {
        b->rb->forceActivationState(ACTIVE_TAG);
        b->rb->activate(true);
    }
    b->inBullet = true;
    // The proxies of its triggers take the body's kind.
    for (ColliderRecord* r : b->triggers) {
        if (r->looseIndex < 0 || r->object->getBroadphaseHandle()->m_collisionFilterGroup == GroupOf(r))
            continue;
        RemoveLoose(r);
        AddLoose(r);
    }
}

void Simulation::ConfigureBody(BodyRecord* b) {
    const Rigidbody& o = *b->owner;
    btRigidBody& rb = *b->rb;
    int flags = rb.getCollisionFlags() &
                ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_STATIC_OBJECT);
    if (o.isKinematic()) {
        rb.setCollisionFlags(flags | btCollisionObject::CF_KINEMATIC_OBJECT);
        rb.setMassProps(0, btVector3(0, 0, 0));
        rb.setLinearVelocity(btVector3(0, 0, 0));
        rb.setAngularVelocity(btVector3(0, 0, 0));
        rb.setCcdMotionThreshold(0);
    } else {
        rb.setCollisionFlags(flags);
        float mass = std::max(o.mass(), 1e-4f);
        btVector3 inertia(mass, mass, mass);
        if (!b->solids.empty()) rb.getCollisionShape()->calculateLocalInertia(mass, inertia);
        rb.setMassProps(mass, inertia);
        if (!b->solids.empty()) {
            // Fast bodies (a roll's drop) must not pass through thin ground.
            btVector3 mn, mx;
            rb.getCollisionShape()->getAabb(btTransform::getIdentity(), mn, mx);
            btVector3 ext = mx - mn;
            float smallest = std::max(std::min({ext.x(), ext.y(), ext.z()}), kMinSize);
            rb.setCcdMotionThreshold(smallest * 0.5f);
            rb.setCcdSweptSphereRadius(smallest * 0.4f);
        }
    }
    rb.updateInertiaTensor();
    rb.setGravity(o.useGravity() && !o.isKinematic() ? Bt(PhysicsWorld::kGravity) : btVector3(0, 0, 0));
    rb.setDamping(DampingFor(o.drag(), dt_), DampingFor(o.angularDrag(), dt_));
    RigidbodyConstraints c = o.constraints();
    rb.setLinearFactor(
        btVector3(c.freezePositionX ? 0 : 1, c.freezePositionY ? 0 : 1, c.freezePositionZ ? 0 : 1));
    rb.setAngularFactor(
        btVector3(c.freezeRotationX ? 0 : 1, c.freezeRotationY ? 0 : 1, c.freezeRotationZ ? 0 : 1));
    rb.setLinearVelocity(rb.getLinearVelocity() * rb.getLinearFactor());
    rb.setAngularVelocity(rb.getAngularVelocity() * rb.getAngularFactor());
    rb.setSleepingThresholds(0.1f, 0.1f);
}

void Simulation::RebuildBody(BodyRecord* b) {
    if (b->inBullet) broadphase_->KeepNextProxy(true);
    RemoveBodyFromBullet(b);
    btCompoundShape& compound = *b->compound;
    while (compound.getNumChildShapes() > 0)
        compound.removeChildShapeByIndex(compound.getNumChildShapes() - 1);
    Pose object = ObjectPose(b);
    Pose toObject = object.Inverse();
    Vector3 com{};
    float total = 0;
    for (ColliderRecord* r : b->solids) {
        Vector3 scale = r->transform->LossyScale();
        RefreshGeometry(r, scale);
        r->bodyLocal = toObject * ColliderPose(*r->owner, *r->transform, scale);
        r->stamp = r->transform->changeStamp();
        float v = std::max(Volume(r->geometry), 1e-12f);
        com += r->bodyLocal.position * v;
        total += v;
    }
    b->com = total > 0 ? com / total : Vector3{};
    for (ColliderRecord* r : b->solids) r->bodyLocal.position -= b->com;
    // One collider turned like its body is the body's shape itself (a compound would cost an allocation for
    // each new pair it forms).
    b->direct = b->solids.size() == 1 && NearRotation(b->solids[0]->bodyLocal.rotation, Quaternion{}, 1e-7f);
    if (b->direct) {
        b->solids[0]->bodyLocal = Pose{};
        b->rb->setCollisionShape(b->solids[0]->shape.get());
    } else {
        for (ColliderRecord* r : b->solids) compound.addChildShape(Bt(r->bodyLocal), r->shape.get());
        b->rb->setCollisionShape(b->solids.empty() ? static_cast<btCollisionShape*>(&emptyShape_)
                                                   : &compound);
    }
    ConfigureBody(b);
    btTransform t = Bt(object * Pose{b->com, {}});
    b->rb->setWorldTransform(t);
    b->rb->setInterpolationWorldTransform(t);
    b->stamp = b->transform->changeStamp();
    if (b->inSimulation) AddBodyToBullet(b);
    broadphase_->DropKept();
    broadphase_->KeepNextProxy(false);
    retired_.clear();
}

void Simulation::SettingsChanged(BodyRecord* b) {
    if (!b->inSimulation) return;
    bool wasKinematic = (b->rb->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
    if (wasKinematic != b->owner->isKinematic()) {
        // A new kind changes the pairs it may form: back into Bullet with the new groups.
        RebuildBody(b);
        return;
    }
    ConfigureBody(b);
    if (IsDynamic(b)) b->rb->activate(true);
}

void Simulation::SyncBody(BodyRecord* b) {
    btCompoundShape& compound = *b->compound;
    Pose toObject{};
    bool havePose = false, childMoved = false;
    for (size_t i = 0; i < b->solids.size(); ++i) {
        ColliderRecord* r = b->solids[i];
        uint64_t stamp = r->transform->changeStamp();
        if (stamp == r->stamp && !r->geometryDirty) continue;
        Vector3 scale = r->transform->LossyScale();
        if (r->geometryDirty || !(scale == r->scale)) {
            ShapeGeometry probe = MakeGeometry(*r->owner, scale);
            if (r->geometryDirty || !probe.SameAs(r->geometry)) {
                // A new size: the compound, the centre of mass and the inertia are made again.
                RebuildBody(b);
                return;
            }
            r->scale = scale;
        }
        if (!havePose) {
            toObject = ObjectPose(b).Inverse();
            havePose = true;
        }
        Pose local = toObject * ColliderPose(*r->owner, *r->transform, scale);
        local.position -= b->com;
        r->stamp = stamp;
        if (NearPose(local, r->bodyLocal)) continue;
        if (b->direct) {
            // Its centre of mass moves with it.
            RebuildBody(b);
            return;
        }
        r->bodyLocal = local;
        compound.updateChildTransform(static_cast<int>(i), Bt(local), false);
        childMoved = true;
    }
    if (childMoved) compound.recalculateLocalAabb();
    uint64_t stamp = b->transform->changeStamp();
    if (stamp != b->stamp || childMoved) {
        // Moved by the game: a teleport that keeps the velocity of a dynamic body.
        b->stamp = stamp;
        btTransform t = Bt(ObjectPose(b) * Pose{b->com, {}});
        b->rb->setWorldTransform(t);
        b->rb->setInterpolationWorldTransform(t);
        if (!IsDynamic(b)) {
            b->rb->setLinearVelocity(btVector3(0, 0, 0));
            b->rb->setAngularVelocity(btVector3(0, 0, 0));
            b->movedStep = StepOfSync();
        } else {
            b->rb->activate(true);
        }
        if (b->inBullet) dynamics_->updateSingleAabb(b->rb.get());
    }
}

void Simulation::WriteBack(BodyRecord* b) {
    if (!b->inBullet || !IsDynamic(b) || !b->rb->isActive()) return;
    Pose object = En(b->rb->getWorldTransform()) * Pose{-b->com, {}};
    Transform& t = b->owner->transform();
    if (!(object.position == t.Position())) t.SetPosition(object.position);
    if (!NearRotation(object.rotation, t.Rotation(), 1e-7f)) t.SetRotation(object.rotation);
    b->stamp = t.changeStamp();
    for (ColliderRecord* r : b->solids) r->stamp = r->transform->changeStamp();
}

Vector3 Simulation::Velocity(const BodyRecord* b) const {
    if (!b->inBullet) return b->owner->velocity_;
    return En(b->rb->getLinearVelocity());
}

Vector3 Simulation::AngularVelocity(const BodyRecord* b) const {
    if (!b->inBullet) return b->owner->angularVelocity_;
    return En(b->rb->getAngularVelocity());
}

void Simulation::SetVelocity(BodyRecord* b, Vector3 v) {
    if (!b->inBullet || !IsDynamic(b)) return;
    b->rb->setLinearVelocity(Bt(v) * b->rb->getLinearFactor());  // frozen axes stay at rest
    b->rb->activate(true);
}

void Simulation::SetAngularVelocity(BodyRecord* b, Vector3 w) {
    if (!b->inBullet || !IsDynamic(b)) return;
    b->rb->setAngularVelocity(Bt(w) * b->rb->getAngularFactor());
    b->rb->activate(true);
}

void Simulation::AddForce(BodyRecord* b, Vector3 f, ForceMode mode) {
    if (!b->inBullet || !IsDynamic(b)) return;
    btRigidBody& rb = *b->rb;
    float mass = rb.getInvMass() > 0 ? 1 / rb.getInvMass() : 0;
    switch (mode) {
        case ForceMode::Force:
            rb.applyCentralForce(Bt(f));
            break;
        case ForceMode::Acceleration:
            rb.applyCentralForce(Bt(f * mass));
            break;
        case ForceMode::Impulse:
            rb.applyCentralImpulse(Bt(f));
            break;
        case ForceMode::VelocityChange:
            rb.applyCentralImpulse(Bt(f * mass));
            break;
    }
    rb.activate(true);
}

void Simulation::Sleep(BodyRecord* b) {
    if (!b->inBullet || !IsDynamic(b)) return;
    btRigidBody& rb = *b->rb;
    rb.setLinearVelocity(btVector3(0, 0, 0));
    rb.setAngularVelocity(btVector3(0, 0, 0));
    rb.clearForces();
    rb.setActivationState(ISLAND_SLEEPING);
}

void Simulation::WakeUp(BodyRecord* b) {
    if (b->inBullet && IsDynamic(b)) b->rb->activate(true);
}

bool Simulation::IsSleeping(const BodyRecord* b) const {
    return b->inBullet && b->rb->getActivationState() == ISLAND_SLEEPING;
}

// ------------------------------------------------------------------------------------------------- step

void Simulation::Sync() {
    for (size_t i = 0; i < bodies_.size(); ++i) SyncBody(bodies_[i]);
    for (size_t i = 0; i < loose_.size(); ++i) UpdateLoose(loose_[i], false);
}

void Simulation::Step(float dt) {
    if (dt != dt_ && dt > 0) {
        dt_ = dt;
        for (BodyRecord* b : bodies_) ConfigureBody(b);
    }
    ++step_;
    stepping_ = true;
    Sync();
    // Pairs of plain colliders are found from the bodies' side (see Broadphase).
    for (BodyRecord* b : bodies_) {
        if (b->inBullet) broadphase_->CollideProxy(b->rb->getBroadphaseHandle());
        for (ColliderRecord* r : b->triggers)
            if (r->looseIndex >= 0) broadphase_->CollideProxy(r->object->getBroadphaseHandle());
    }
    // A plain collider that moved under a sleeping body wakes it.
    btBroadphasePairArray& pairs = broadphase_->getOverlappingPairCache()->getOverlappingPairArray();
    for (int i = 0; i < pairs.size(); ++i) {
        auto* o0 = static_cast<btCollisionObject*>(pairs[i].m_pProxy0->m_clientObject);
        auto* o1 = static_cast<btCollisionObject*>(pairs[i].m_pProxy1->m_clientObject);
        for (int side = 0; side < 2; ++side) {
            btCollisionObject* moved = side ? o1 : o0;
            btCollisionObject* other = side ? o0 : o1;
            if (moved->getUserIndex() == kTagCollider &&
                static_cast<ColliderRecord*>(moved->getUserPointer())->movedStep == step_ &&
                other->getActivationState() == ISLAND_SLEEPING)
                WakeIfDynamic(other);
        }
    }
    for (BodyRecord* b : bodies_)
        b->preStepVelocity = IsDynamic(b) ? En(b->rb->getLinearVelocity()) : Vector3{};
    dynamics_->stepSimulation(dt, 0);
    stepping_ = false;
    for (size_t i = 0; i < bodies_.size(); ++i) WriteBack(bodies_[i]);
    CollectContacts();
}

bool Simulation::MovedThisStep(const btCollisionObject* o) const {
    if (o->getUserIndex() == kTagCollider) {
        const auto* r = static_cast<const ColliderRecord*>(o->getUserPointer());
        return r->movedStep == step_;
    }
    if (o->getUserIndex() == kTagBody) {
        const auto* b = static_cast<const BodyRecord*>(o->getUserPointer());
        return !IsDynamic(b) && b->movedStep == step_;
    }
    return false;
}

void Simulation::MarkMovedContacts(const btContactSolverInfo& info) {
    // Bullet moves a body out of a penetration by a share of it each step (without giving it speed, for
    // penetrations deeper than the split threshold). Where the other side was teleported into the body this
    // step, nearly all of it goes at once: the body ends the step (almost) outside what moved into it, as it
    // would be had the collider been there all along. Shallow touches keep Bullet's way (below the threshold
    // the correction becomes real speed, and a large one would make resting bodies hop).
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        bool moved = MovedThisStep(m->getBody0()) || MovedThisStep(m->getBody1());
        for (int k = 0; k < m->getNumContacts(); ++k) {
            btManifoldPoint& pt = m->getContactPoint(k);
            if (moved && pt.getDistance() < info.m_splitImpulsePenetrationThreshold) {
                pt.m_contactPointFlags |= BT_CONTACT_FLAG_HAS_CONTACT_ERP;
                pt.m_contactERP = kMovedPushOut;
            } else {
                pt.m_contactPointFlags &= ~BT_CONTACT_FLAG_HAS_CONTACT_ERP;
            }
        }
    }
}

ColliderRecord* Simulation::Resolve(const btCollisionObject* obj, int index) const {
    if (obj->getUserIndex() == kTagCollider) return static_cast<ColliderRecord*>(obj->getUserPointer());
    if (obj->getUserIndex() != kTagBody) return nullptr;
    const auto* b = static_cast<const BodyRecord*>(obj->getUserPointer());
    if (index >= 0 && static_cast<size_t>(index) < b->solids.size())
        return b->solids[static_cast<size_t>(index)];
    return b->solids.size() == 1 ? b->solids[0] : nullptr;
}

Vector3 Simulation::VelocityForEvents(const ColliderRecord* r) const {
    return r->body && IsDynamic(r->body) ? r->body->preStepVelocity : Vector3{};
}

void Simulation::CollectContacts() {
    current_.clear();
    int n = dispatcher_->getNumManifolds();
    for (int i = 0; i < n; ++i) {
        btPersistentManifold* m = dispatcher_->getManifoldByIndexInternal(i);
        if (m->getNumContacts() == 0) continue;
        const btManifoldPoint& first = m->getContactPoint(0);
        ColliderRecord* c0 = Resolve(m->getBody0(), first.m_index0);
        ColliderRecord* c1 = Resolve(m->getBody1(), first.m_index1);
        if (!c0 || !c1 || c0 == c1 || !c0->inSimulation || !c1->inSimulation) continue;
        bool swap = c0->id > c1->id;
        ActivePair p;
        p.a = swap ? c1 : c0;
        p.b = swap ? c0 : c1;
        p.key = (static_cast<uint64_t>(p.a->id) << 32) | p.b->id;
        p.manifold = m;
        p.aIsBody0 = !swap;
        p.trigger = c0->owner->isTrigger() || c1->owner->isTrigger();
        current_.push_back(p);
    }
    std::sort(current_.begin(), current_.end(),
              [](const ActivePair& x, const ActivePair& y) { return x.key < y.key; });
    current_.erase(std::unique(current_.begin(), current_.end(),
                               [](const ActivePair& x, const ActivePair& y) { return x.key == y.key; }),
                   current_.end());

    // Ends first (the ends of colliders that left, then the ends found now), then the begins.
    events_.clear();
    points_.clear();
    for (Event& e : pending_) events_.push_back(std::move(e));
    pending_.clear();
    begins_.clear();
    size_t i = 0, j = 0;
    while (i < active_.size() || j < current_.size()) {
        if (j == current_.size() || (i < active_.size() && active_[i].key < current_[j].key)) {
            if (!active_[i].trigger) QueueEvent(events_, EventKind::Exit, active_[i], false);
            ++i;
        } else if (i == active_.size() || current_[j].key < active_[i].key) {
            const ActivePair& p = current_[j];
            QueueEvent(begins_, p.trigger ? EventKind::Trigger : EventKind::Enter, p, !p.trigger);
            ++j;
        } else {
            if (active_[i].trigger != current_[j].trigger) {
                if (!active_[i].trigger) QueueEvent(events_, EventKind::Exit, active_[i], false);
                const ActivePair& p = current_[j];
                QueueEvent(begins_, p.trigger ? EventKind::Trigger : EventKind::Enter, p, !p.trigger);
            }
            ++i;
            ++j;
        }
    }
    for (Event& e : begins_) events_.push_back(std::move(e));
    begins_.clear();
    active_.swap(current_);
}

Simulation::Side Simulation::MakeSide(const ColliderRecord* r) const {
    Side s;
    GameObject* o = r->owner->gameObject();
    s.collider = r->owner;
    s.object = o;
    s.instanceId = o->GetInstanceID();
    if (r->body) {
        s.body = r->body->owner;
        GameObject* bo = r->body->owner->gameObject();
        if (bo != o) s.bodyObject = bo;
    }
    return s;
}

void Simulation::QueueEvent(std::vector<Event>& to, EventKind kind, const ActivePair& p, bool withPoints) {
    Event e;
    e.kind = kind;
    e.a = MakeSide(p.a);
    e.b = MakeSide(p.b);
    e.relativeVelocity = VelocityForEvents(p.b) - VelocityForEvents(p.a);
    e.firstPoint = static_cast<uint32_t>(points_.size());
    if (withPoints) {
        for (int k = 0; k < p.manifold->getNumContacts(); ++k) {
            const btManifoldPoint& pt = p.manifold->getContactPoint(k);
            Vector3 normal = En(pt.m_normalWorldOnB);  // on body 1, towards body 0
            if (!p.aIsBody0) normal = -normal;
            points_.push_back({(En(pt.getPositionWorldOnA()) + En(pt.getPositionWorldOnB())) * 0.5f, normal,
                               pt.getDistance()});
        }
    }
    e.pointCount = static_cast<uint32_t>(points_.size()) - e.firstPoint;
    to.push_back(std::move(e));
}

void Simulation::Dispatch() {
    for (size_t i = 0; i < events_.size(); ++i) {
        const Event& e = events_[i];
        Deliver(e, e.a, e.b, 1);
        Deliver(e, e.b, e.a, -1);
    }
    events_.clear();
    points_.clear();
}

void Simulation::Deliver(const Event& e, const Side& self, const Side& other, float sign) {
    GameObject* receivers[2] = {self.object.get(), self.bodyObject.get()};
    if (e.kind == EventKind::Trigger) {
        Collider* otherCollider = other.collider.get();
        if (!otherCollider) return;
        for (GameObject* o : receivers) {
            if (!o || !o->activeInHierarchy()) continue;
            for (size_t k = 0; k < o->components().size(); ++k) {
                Component* c = o->components()[k].get();
                if (c->isActiveAndEnabled()) c->OnTriggerEnter(*otherCollider);
                if (!other.collider) return;
            }
        }
        return;
    }
    if (!(receivers[0] && receivers[0]->activeInHierarchy()) &&
        !(receivers[1] && receivers[1]->activeInHierarchy()))
        return;
    Collision& col = scratch_;
    col.collider = other.collider.get();
    col.gameObject = other.object.get();
    col.transform = col.gameObject ? &col.gameObject->transform() : nullptr;
    col.rigidbody = other.body.get();
    col.thisCollider = self.collider.get();
    col.otherInstanceId = other.instanceId;
    col.relativeVelocity = e.relativeVelocity * sign;
    col.contacts.clear();
    for (uint32_t k = 0; k < e.pointCount; ++k) {
        const PointRecord& p = points_[e.firstPoint + k];
        col.contacts.push_back({p.point, p.normal * sign, p.separation, col.thisCollider, col.collider});
    }
    for (GameObject* o : receivers) {
        if (!o || !o->activeInHierarchy()) continue;
        for (size_t k = 0; k < o->components().size(); ++k) {
            Component* c = o->components()[k].get();
            if (!c->isActiveAndEnabled()) continue;
            if (e.kind == EventKind::Enter)
                c->OnCollisionEnter(col);
            else
                c->OnCollisionExit(col);
        }
    }
}

// ---------------------------------------------------------------------------------------------- queries

bool Simulation::Passes(const ColliderRecord* r) const {
    if (!(qMask_ & LayerMask::Bit(r->owner->gameObject()->layer()))) return false;
    return qTriggers_ || !r->owner->isTrigger();
}

void Simulation::TestRay(const btCollisionObject* obj) {
    float t;
    Vector3 n;
    if (obj->getUserIndex() == kTagCollider) {
        auto* r = static_cast<ColliderRecord*>(obj->getUserPointer());
        if (r->parked || !Passes(r)) return;
        if (RayShape(r->geometry, r->pose, qOrigin_, qDir_, qBest_, t, n) && (!qHit_ || t < qBest_)) {
            qBest_ = t;
            qHit_ = r;
            qNormal_ = n;
        }
        return;
    }
    if (obj->getUserIndex() != kTagBody) return;
    auto* b = static_cast<const BodyRecord*>(obj->getUserPointer());
    Pose body = En(b->rb->getWorldTransform());
    for (ColliderRecord* r : b->solids) {
        if (!Passes(r)) continue;
        if (RayShape(r->geometry, body * r->bodyLocal, qOrigin_, qDir_, qBest_, t, n) &&
            (!qHit_ || t < qBest_)) {
            qBest_ = t;
            qHit_ = r;
            qNormal_ = n;
        }
    }
}

void Simulation::TestSphere(const btCollisionObject* obj) {
    if (obj->getUserIndex() == kTagCollider) {
        auto* r = static_cast<ColliderRecord*>(obj->getUserPointer());
        if (!r->parked && Passes(r) && SphereTouchesShape(r->geometry, r->pose, qCenter_, qRadius_))
            found_.push_back({r->id, r->owner});
        return;
    }
    if (obj->getUserIndex() != kTagBody) return;
    auto* b = static_cast<const BodyRecord*>(obj->getUserPointer());
    Pose body = En(b->rb->getWorldTransform());
    for (ColliderRecord* r : b->solids)
        if (Passes(r) && SphereTouchesShape(r->geometry, body * r->bodyLocal, qCenter_, qRadius_))
            found_.push_back({r->id, r->owner});
}

/// Where the query ray enters a box, within [0, qBest_]; false when it does not.
bool Simulation::RayEntersBox(const btDbvtVolume& box, float& entry) const {
    const btVector3& mn = box.Mins();
    const btVector3& mx = box.Maxs();
    float t0 = 0, t1 = qBest_;
    const float o[3] = {qOrigin_.x, qOrigin_.y, qOrigin_.z}, inv[3] = {qInverse_.x, qInverse_.y, qInverse_.z};
    for (int i = 0; i < 3; ++i) {
        float lo = (mn[i] - o[i]) * inv[i], hi = (mx[i] - o[i]) * inv[i];
        if (std::isnan(lo) || std::isnan(hi)) {  // parallel to this slab and on its boundary plane
            if (o[i] < mn[i] || o[i] > mx[i]) return false;
            continue;
        }
        if (lo > hi) std::swap(lo, hi);
        t0 = std::max(t0, lo);
        t1 = std::min(t1, hi);
        if (t0 > t1) return false;
    }
    entry = t0;
    return true;
}

void Simulation::RayTree(const btDbvt& tree) {
    if (!tree.m_root) return;
    // Nearer children first, and nothing beyond the nearest hit so far.
    rayStack_.clear();
    float entry;
    if (RayEntersBox(tree.m_root->volume, entry)) rayStack_.push_back({tree.m_root, entry});
    while (!rayStack_.empty()) {
        auto [node, at] = rayStack_.back();
        rayStack_.pop_back();
        if (at > qBest_) continue;
        if (node->isleaf()) {
            TestRay(
                static_cast<const btCollisionObject*>(static_cast<btDbvtProxy*>(node->data)->m_clientObject));
            continue;
        }
        float e0, e1;
        bool h0 = RayEntersBox(node->childs[0]->volume, e0), h1 = RayEntersBox(node->childs[1]->volume, e1);
        if (h0 && h1) {
            if (e0 < e1) {
                rayStack_.push_back({node->childs[1], e1});
                rayStack_.push_back({node->childs[0], e0});
            } else {
                rayStack_.push_back({node->childs[0], e0});
                rayStack_.push_back({node->childs[1], e1});
            }
        } else if (h0) {
            rayStack_.push_back({node->childs[0], e0});
        } else if (h1) {
            rayStack_.push_back({node->childs[1], e1});
        }
    }
}

bool Simulation::Raycast(Vector3 origin, Vector3 dir, float maxDistance, uint32_t mask,
                         QueryTriggers triggers, RaycastHit& hit) {
    float len = dir.Magnitude();
    if (!(len > 1e-12f) || !(maxDistance >= 0) || !std::isfinite(origin.x + origin.y + origin.z))
        return false;
    dir = dir / len;
    // An unlimited ray ends where it leaves the box around everything.
    btVector3 wmin, wmax;
    broadphase_->getBroadphaseAabb(wmin, wmax);
    float exit = RayExit(origin, dir, En(wmin) - Vector3{1, 1, 1}, En(wmax) + Vector3{1, 1, 1});
    if (exit < 0) return false;
    float length = std::min(maxDistance, exit + 1);
    qOrigin_ = origin;
    qDir_ = dir;
    qBest_ = length;
    qMask_ = mask;
    qTriggers_ = triggers == QueryTriggers::Collide;
    qHit_ = nullptr;
    qInverse_ = {dir.x == 0 ? std::numeric_limits<float>::infinity() : 1 / dir.x,
                 dir.y == 0 ? std::numeric_limits<float>::infinity() : 1 / dir.y,
                 dir.z == 0 ? std::numeric_limits<float>::infinity() : 1 / dir.z};
    for (const btDbvt& set : broadphase_->m_sets) RayTree(set);
    if (!qHit_) return false;
    Collider* c = qHit_->owner;
    GameObject* o = c->gameObject();
    hit.distance = qBest_;
    hit.point = origin + dir * qBest_;
    hit.normal = qNormal_;
    hit.collider = c;
    hit.gameObject = o;
    hit.transform = &o->transform();
    hit.rigidbody = qHit_->body ? qHit_->body->owner : nullptr;
    hit.layer = o->layer();
    return true;
}

int Simulation::OverlapSphere(Vector3 center, float radius, uint32_t mask, QueryTriggers triggers,
                              std::vector<Collider*>& out) {
    out.clear();
    if (!(radius >= 0) || !std::isfinite(center.x + center.y + center.z)) return 0;
    qCenter_ = center;
    qRadius_ = radius;
    qMask_ = mask;
    qTriggers_ = triggers == QueryTriggers::Collide;
    found_.clear();
    Vector3 r{radius, radius, radius};
    btDbvtVolume volume = btDbvtVolume::FromMM(Bt(center - r), Bt(center + r));
    SphereCandidates policy(*this);
    for (btDbvt& set : broadphase_->m_sets)
        if (set.m_root) set.collideTVNoStackAlloc(set.m_root, volume, nodeStack_, policy);
    std::sort(found_.begin(), found_.end(), [](const Found& a, const Found& b) { return a.id < b.id; });
    for (const Found& f : found_) out.push_back(f.collider);
    return static_cast<int>(out.size());
}

}  // namespace engine::physics_detail
