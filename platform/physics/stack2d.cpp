#include "platform/physics/stack2d.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/log/log.h"

namespace engine {

namespace {
constexpr float kEps = 1e-4f;  // units: boxes closer than this touch
// Axis 0 is x, anything else y, so sweeping and sorting share one code path for both directions.
float Get(Vector2 v, int axis) {
    return axis == 0 ? v.x : v.y;
}
void Set(Vector2& v, int axis, float value) {
    (axis == 0 ? v.x : v.y) = value;
}
}  // namespace

// ------------------------------------------------------------------------------------------------ Stack2D

Stack2D::BodyId Stack2D::Add(const BodyDesc& desc) {
    // Freed ids are reused, last freed first, so an id kept after Remove can later name another
    // body.
    BodyId id;
    if (!free_.empty()) {
        id = free_.back();
        free_.pop_back();
    } else {
        id = static_cast<BodyId>(bodies_.size());
        bodies_.emplace_back();
    }
    Body& b = bodies_[static_cast<size_t>(id)];
    // A reused slot still holds the old body's velocity and pending forces; the reset keeps them
    // out of the new one.
    b = Body{};
    b.desc = desc;
    // The negated test catches NaN as well as zero and negatives; Step divides by the mass.
    if (!(b.desc.mass > 0)) b.desc.mass = 1;
    b.live = true;
    ++live_;
    return id;
}

void Stack2D::Remove(BodyId id) {
    if (!IsValid(id)) return;
    // Ids are indices, so the slot stays in place marked dead; erasing it would renumber the
    // bodies behind it.
    bodies_[static_cast<size_t>(id)].live = false;
    free_.push_back(id);
    --live_;
}

bool Stack2D::IsValid(BodyId id) const {
    return id >= 0 && static_cast<size_t>(id) < bodies_.size() && bodies_[static_cast<size_t>(id)].live;
}

const Stack2D::BodyDesc& Stack2D::Desc(BodyId id) const {
    assert(IsValid(id));
    return bodies_[static_cast<size_t>(id)].desc;
}

void Stack2D::SetDesc(BodyId id, const BodyDesc& desc) {
    if (!IsValid(id)) return;
    Body& b = bodies_[static_cast<size_t>(id)];
    // Position and size survive a settings change. Rigidbody2D::Changed passes its own desc_, and
    // Refresh fills those two fields only in a copy of it, so taking them from there would throw
    // the box back.
    Vector2 position = b.desc.position, size = b.desc.size;
    b.desc = desc;
    b.desc.position = position;
    b.desc.size = size;
    if (!(b.desc.mass > 0)) b.desc.mass = 1;
    if (b.desc.kind == Kind::Static) b.velocity = {};
}

Vector2 Stack2D::Position(BodyId id) const {
    return IsValid(id) ? bodies_[static_cast<size_t>(id)].desc.position : Vector2{};
}

void Stack2D::SetPosition(BodyId id, Vector2 position) {
    if (IsValid(id)) bodies_[static_cast<size_t>(id)].desc.position = position;
}

Vector2 Stack2D::Velocity(BodyId id) const {
    return IsValid(id) ? bodies_[static_cast<size_t>(id)].velocity : Vector2{};
}

void Stack2D::SetVelocity(BodyId id, Vector2 velocity) {
    if (IsValid(id) && bodies_[static_cast<size_t>(id)].desc.kind != Kind::Static)
        bodies_[static_cast<size_t>(id)].velocity = velocity;
}

void Stack2D::SetSize(BodyId id, Vector2 size) {
    if (IsValid(id)) bodies_[static_cast<size_t>(id)].desc.size = {std::fabs(size.x), std::fabs(size.y)};
}

// Forces add up until the next Step uses and clears them. Only Force is scaled by dt: on mass 2
// with dt 0.02, a force of 10 adds 0.1 to the velocity, an impulse of 10 adds 5.
void Stack2D::AddForce(BodyId id, Vector2 force, ForceMode2D mode) {
    if (!IsValid(id)) return;
    Body& b = bodies_[static_cast<size_t>(id)];
    if (b.desc.kind != Kind::Dynamic) return;
    if (mode == ForceMode2D::Force)
        b.force += force;
    else
        b.impulse += force;
}

bool Stack2D::IsGrounded(BodyId id) const {
    return IsValid(id) && bodies_[static_cast<size_t>(id)].grounded;
}

// Shortens delta, the wanted move of box i along one axis, to the nearest box in its way, and
// returns whether a cut exceeded kEps. It moves nothing itself. With a lower edge at 0.5, a floor
// top at 0.3 and delta -0.5, the gap is 0.2, so delta becomes -0.2 and the result is true.
bool Stack2D::Sweep(size_t i, int axis, float& delta) {
    const Body& b = bodies_[i];
    // The overlap test on this other axis is narrowed by kEps, so a box resting on a floor can
    // slide without the floor acting as a wall.
    int across = 1 - axis;
    Vector2 p = b.desc.position, h = b.desc.size * 0.5f;
    bool stopped = false;
    for (size_t j = 0; j < bodies_.size(); ++j) {
        const Body& o = bodies_[j];
        if (j == i || !o.live) continue;
        Vector2 q = o.desc.position, k = o.desc.size * 0.5f;
        // Only boxes that share some of the other axis stand in the way.
        if (!(Get(p, across) - Get(h, across) < Get(q, across) + Get(k, across) - kEps &&
              Get(p, across) + Get(h, across) > Get(q, across) - Get(k, across) + kEps))
            continue;
        if (delta < 0) {
            // A gap below -kEps means the other box is behind or already overlaps. Overlaps do not
            // block motion here; Depenetrate deals with them at the end of the step. Anything
            // shallower counts as touching, with gap 0.
            float gap = (Get(p, axis) - Get(h, axis)) - (Get(q, axis) + Get(k, axis));
            if (gap < -kEps) continue;  // not behind us
            float allowed = -std::max(gap, 0.0f);
            if (delta < allowed) {
                // Keeping pace with a box that moves the same way (a stack falling together) is no stop.
                stopped |= delta < allowed - kEps;
                delta = allowed;
            }
        } else if (delta > 0) {
            float gap = (Get(q, axis) - Get(k, axis)) - (Get(p, axis) + Get(h, axis));
            if (gap < -kEps) continue;
            float allowed = std::max(gap, 0.0f);
            if (delta > allowed) {
                stopped |= delta > allowed + kEps;
                delta = allowed;
            }
        }
    }
    return stopped;
}

// The first `settled` items of order_ must be lower boxes that have had their turn. Each push
// starts from where the previous one left the box, and the velocity is not touched.
void Stack2D::Depenetrate(size_t i, size_t settled) {
    Body& b = bodies_[i];
    auto pushOut = [&](const Body& o) {
        Vector2 d = b.desc.position - o.desc.position;
        Vector2 reach = (b.desc.size + o.desc.size) * 0.5f;
        // Overlap depths. A unit box at (0, 0.4) in a floor 10 wide and 1 high at the origin has
        // px 5.5 and py 0.6, so it rises to y 1, where its lower edge meets the floor's top at
        // 0.5.
        float px = reach.x - std::fabs(d.x), py = reach.y - std::fabs(d.y);
        if (px <= kEps || py <= kEps) return;
        // Out along the axis of least overlap (up when level, so a box placed into a floor stands on it).
        if (py <= px && !b.desc.freezeY)
            b.desc.position.y += d.y >= 0 ? py : -py;
        else if (!b.desc.freezeX)
            b.desc.position.x += d.x >= 0 ? px : -px;
    };
    // Boxes that do not move by contacts first, then the dynamic ones already settled below this one.
    for (const Body& o : bodies_)
        if (o.live && &o != &b && o.desc.kind != Kind::Dynamic) pushOut(o);
    for (size_t k = 0; k < settled; ++k) pushOut(bodies_[order_[k]]);
}

// Kinematic boxes move first and unswept, so dynamic ones sweep against their new places. The y
// axis is settled before x, so sideways sweeps use the heights after landing.
void Stack2D::Step(float dt) {
    // Zero, negative and NaN steps do nothing; pending forces wait for the next one.
    if (!(dt > 0)) return;
    order_.clear();
    for (size_t i = 0; i < bodies_.size(); ++i) {
        Body& b = bodies_[i];
        if (!b.live || b.desc.kind == Kind::Static) continue;
        if (b.desc.kind == Kind::Kinematic) {
            b.desc.position += b.velocity * dt;
            continue;
        }
        b.velocity +=
            (settings_.gravity * b.desc.gravityScale + b.force / b.desc.mass) * dt + b.impulse / b.desc.mass;
        // The clamp makes strong drag stop a body instead of reversing it: drag 60 at dt 0.02
        // would otherwise give a factor of -0.2.
        b.velocity = b.velocity * std::max(0.0f, 1 - b.desc.drag * dt);
        if (b.desc.freezeX) b.velocity.x = 0;
        if (b.desc.freezeY) b.velocity.y = 0;
        b.force = {};
        b.impulse = {};
        order_.push_back(i);
    }
    // Lowest first while falling, so each box lands on where the one below has come to rest.
    for (int axis : {1, 0}) {
        // Boxes moving in the negative direction come first, lowest leading edge first, then the
        // others, highest leading edge first. The front box thus makes room: when two touching
        // boxes both fall by 0.1, the upper one finds a gap of 0.1 instead of 0.
        std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
            const Body& x = bodies_[a];
            const Body& y = bodies_[b];
            float vx = Get(x.velocity, axis), vy = Get(y.velocity, axis);
            if ((vx < 0) != (vy < 0)) return vx < 0;
            float px = Get(x.desc.position, axis) - Get(x.desc.size, axis) * 0.5f * (vx < 0 ? 1 : -1);
            float py = Get(y.desc.position, axis) - Get(y.desc.size, axis) * 0.5f * (vy < 0 ? 1 : -1);
            return vx < 0 ? px < py : px > py;
        });
        for (size_t i : order_) {
            Body& b = bodies_[i];
            float delta = Get(b.velocity, axis) * dt;
            if (delta == 0) continue;
            // Sweep has already cut delta through the reference, so the box still moves up to the
            // contact and loses only its velocity on this axis.
            if (Sweep(i, axis, delta)) Set(b.velocity, axis, 0);
            Set(b.desc.position, axis, Get(b.desc.position, axis) + delta);
        }
    }
    // Overlaps left (boxes placed into others) are resolved bottom up: each box leaves those below it.
    std::sort(order_.begin(), order_.end(), [&](size_t a, size_t b) {
        const Body& x = bodies_[a];
        const Body& y = bodies_[b];
        return x.desc.position.y - x.desc.size.y * 0.5f < y.desc.position.y - y.desc.size.y * 0.5f;
    });
    for (size_t k = 0; k < order_.size(); ++k) Depenetrate(order_[k], k);
    for (size_t i : order_) {
        // Only the result is used, not the shortened probe. A move of -2 kEps is cut by more than
        // kEps when a box lies less than kEps below, and that counts as grounded.
        float probe = -2 * kEps;
        bodies_[i].grounded = Sweep(i, 1, probe);
    }
}

// ----------------------------------------------------------------------------------------------- entries

namespace physics2d_detail {
struct Entry {
    Component* owner = nullptr;
    Rigidbody2D* body = nullptr;   // a body entry
    BoxCollider2D* box = nullptr;  // a plain box entry
    Stack2D::BodyId id = Stack2D::kNone;
    bool active = false;
    uint64_t stamp = ~0ull;
    Vector2 size{};
};
}  // namespace physics2d_detail

using physics2d_detail::Entry;

namespace {
struct World2DEntry {
    const World* world;
    std::unique_ptr<Physics2DWorld> physics;
};
// Owns the physics of the worlds used on this thread. On another thread Find would not see them
// and Get would make a second one, so a world has to stay on one thread.
thread_local std::vector<World2DEntry> t_worlds2d;

/// The active BoxCollider2D of an object, null when none.
BoxCollider2D* BoxOf(const GameObject& o) {
    BoxCollider2D* box = o.GetComponent<BoxCollider2D>();
    return box && box->isActiveAndEnabled() ? box : nullptr;
}
Vector2 XY(Vector3 v) {
    return {v.x, v.y};
}
Vector2 AbsXY(Vector3 v) {
    return {std::fabs(v.x), std::fabs(v.y)};
}
Vector2 Mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}
}  // namespace

Physics2DWorld& Physics2DWorld::Get(World& world) {
    if (Physics2DWorld* p = Find(world)) return *p;
    t_worlds2d.push_back({&world, std::unique_ptr<Physics2DWorld>(new Physics2DWorld(world))});
    Physics2DWorld& p = *t_worlds2d.back().physics;
    world.AddSystem(&p);
    return p;
}

Physics2DWorld* Physics2DWorld::Find(const World& world) {
    for (World2DEntry& e : t_worlds2d)
        if (e.world == &world) return e.physics.get();
    return nullptr;
}

Physics2DWorld::Physics2DWorld(World& world) : world_(world) {}

Physics2DWorld::~Physics2DWorld() = default;

void Physics2DWorld::ReleaseIfUnused(World& world) {
    for (size_t i = 0; i < t_worlds2d.size(); ++i) {
        if (t_worlds2d[i].world != &world) continue;
        if (!t_worlds2d[i].physics->entries_.empty()) return;
        // The world holds a plain pointer and must let go before the object dies. Moving the owner
        // out lets the list be complete again before the destructor runs at the return.
        world.RemoveSystem(t_worlds2d[i].physics.get());
        std::unique_ptr<Physics2DWorld> gone = std::move(t_worlds2d[i].physics);
        t_worlds2d.erase(t_worlds2d.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

// Entries sit behind unique_ptr, so the pointer a component keeps stays good while the list grows
// or shrinks.
Entry* Physics2DWorld::NewEntry(Component* owner) {
    auto e = std::make_unique<Entry>();
    e->owner = owner;
    e->body = dynamic_cast<Rigidbody2D*>(owner);
    e->box = e->body ? nullptr : dynamic_cast<BoxCollider2D*>(owner);
    entries_.push_back(std::move(e));
    return entries_.back().get();
}

void Physics2DWorld::FreeEntry(Entry* e) {
    Activate(e, false);
    std::erase_if(entries_, [e](const std::unique_ptr<Entry>& x) { return x.get() == e; });
}

void Physics2DWorld::Activate(Entry* e, bool active) {
    if (e->active == active) return;
    e->active = active;
    if (!active) {
        // The solver forgets the velocity with the id, so the component keeps it until Refresh
        // hands it back on the next activation.
        if (e->body && solver_.IsValid(e->id)) e->body->velocity_ = solver_.Velocity(e->id);
        solver_.Remove(e->id);
        e->id = Stack2D::kNone;
        return;
    }
    Refresh(e, true);
}

void Physics2DWorld::Refresh(Entry* e, bool teleport) {
    const GameObject& o = *e->owner->gameObject();
    const Transform& t = o.transform();
    // A box beside a body is the body's shape, not an obstacle of its own.
    BoxCollider2D* box = e->body ? BoxOf(o) : e->box;
    if (e->box) {
        Rigidbody2D* body = o.GetComponent<Rigidbody2D>();
        if (body && body->isActiveAndEnabled()) {
            solver_.Remove(e->id);
            e->id = Stack2D::kNone;
            return;
        }
    }
    uint64_t stamp = t.changeStamp();
    if (solver_.IsValid(e->id) && !teleport && stamp == e->stamp) {
        Vector2 size = box ? Mul(box->size(), AbsXY(t.LossyScale())) : Vector2{};
        if (!(size == e->size)) solver_.SetSize(e->id, e->size = size);
        return;
    }
    Vector2 scale = AbsXY(t.LossyScale());
    Vector2 offset = box ? Mul(box->offset(), XY(t.LossyScale())) : Vector2{};
    e->size = box ? Mul(box->size(), scale) : Vector2{};
    e->stamp = stamp;
    Vector2 position = XY(t.Position()) + offset;
    if (!solver_.IsValid(e->id)) {
        Stack2D::BodyDesc desc = e->body ? e->body->desc_ : Stack2D::BodyDesc{};
        if (e->box) desc.kind = Stack2D::Kind::Static;
        desc.position = position;
        desc.size = e->size;
        e->id = solver_.Add(desc);
        if (e->body) solver_.SetVelocity(e->id, e->body->velocity_);
        return;
    }
    solver_.SetPosition(e->id, position);
    solver_.SetSize(e->id, e->size);
}

void Physics2DWorld::FixedStep(World& world) {
    if (&world != &world_) return;
    // All active entries refresh before the step, so the box of a newly enabled body has left the
    // solver before that body moves.
    for (auto& e : entries_)
        if (e->active) Refresh(e.get(), false);
    solver_.Step(world.time().fixedDeltaTime);
    for (auto& e : entries_) {
        if (!e->active || !e->body || !solver_.IsValid(e->id) ||
            e->body->desc_.kind != Stack2D::Kind::Dynamic)
            continue;
        Transform& t = e->owner->transform();
        BoxCollider2D* box = BoxOf(*e->owner->gameObject());
        Vector2 offset = box ? Mul(box->offset(), XY(t.LossyScale())) : Vector2{};
        // The solver holds box centres: centre y 3 with a scaled offset of 0.5 puts the object at
        // 2.5.
        Vector2 p = solver_.Position(e->id) - offset;
        Vector3 now = t.Position();
        if (p.x != now.x || p.y != now.y) t.SetPosition({p.x, p.y, now.z});
        // Taken after the write; otherwise the next Refresh would read the solver's own move as a
        // teleport.
        e->stamp = t.changeStamp();
    }
}

// -------------------------------------------------------------------------------------------- components

Rigidbody2D::Rigidbody2D(const Rigidbody2D& o)
    : Behaviour<Rigidbody2D>(o), desc_(o.desc_), velocity_(o.velocity_) {}

Rigidbody2D::~Rigidbody2D() {
    if (entry_) OnDestroy();
}

void Rigidbody2D::OnEnable() {
    Physics2DWorld& p = Physics2DWorld::Get(world());
    if (!entry_) entry_ = p.NewEntry(this);
    p.Activate(entry_, true);
}

// The entry stays, inactive, so a disabled component still keeps the world's physics alive.
void Rigidbody2D::OnDisable() {
    if (Physics2DWorld* p = entry_ ? Physics2DWorld::Find(world()) : nullptr) p->Activate(entry_, false);
}

void Rigidbody2D::OnDestroy() {
    if (!entry_) return;
    World& w = world();
    // The entry has to go before ReleaseIfUnused, which keeps the physics while any entry remains.
    if (Physics2DWorld* p = Physics2DWorld::Find(w)) p->FreeEntry(entry_);
    entry_ = nullptr;
    Physics2DWorld::ReleaseIfUnused(w);
}

// An inactive body sends nothing; desc_ holds the change until Refresh adds the body again.
void Rigidbody2D::Changed() {
    if (!entry_ || !entry_->active) return;
    if (Physics2DWorld* p = Physics2DWorld::Find(world())) p->solver_.SetDesc(entry_->id, desc_);
}

void Rigidbody2D::SetBodyType(Stack2D::Kind kind) {
    desc_.kind = kind;
    Changed();
}

void Rigidbody2D::SetMass(float kilograms) {
    if (!(kilograms > 0)) {
        LogWarning("physics: a 2D body's mass must be above 0, not ", kilograms);
        return;
    }
    desc_.mass = kilograms;
    Changed();
}

void Rigidbody2D::SetGravityScale(float scale) {
    desc_.gravityScale = scale;
    Changed();
}

void Rigidbody2D::SetDrag(float perSecond) {
    desc_.drag = std::max(perSecond, 0.0f);
    Changed();
}

void Rigidbody2D::SetFreeze(bool x, bool y) {
    desc_.freezeX = x;
    desc_.freezeY = y;
    Changed();
}

// The solver's value is the current one while the body is active; velocity_ serves the rest of the
// time.
Vector2 Rigidbody2D::velocity() const {
    if (entry_ && entry_->active)
        if (Physics2DWorld* p = Physics2DWorld::Find(world())) return p->solver_.Velocity(entry_->id);
    return velocity_;
}

void Rigidbody2D::SetVelocity(Vector2 velocity) {
    velocity_ = velocity;
    if (entry_ && entry_->active)
        if (Physics2DWorld* p = Physics2DWorld::Find(world())) p->solver_.SetVelocity(entry_->id, velocity);
}

// Forces on an inactive body are dropped, not saved for later.
void Rigidbody2D::AddForce(Vector2 force, ForceMode2D mode) {
    if (entry_ && entry_->active)
        if (Physics2DWorld* p = Physics2DWorld::Find(world())) p->solver_.AddForce(entry_->id, force, mode);
}

bool Rigidbody2D::IsGrounded() const {
    if (!entry_ || !entry_->active) return false;
    Physics2DWorld* p = Physics2DWorld::Find(world());
    return p && p->solver_.IsGrounded(entry_->id);
}

BoxCollider2D::~BoxCollider2D() {
    if (entry_) OnDestroy();
}

// Follows the same life cycle as Rigidbody2D, but its entry enters the solver as a static
// obstacle, and only when no enabled body shares the object.
void BoxCollider2D::OnEnable() {
    Physics2DWorld& p = Physics2DWorld::Get(world());
    if (!entry_) entry_ = p.NewEntry(this);
    p.Activate(entry_, true);
}

void BoxCollider2D::OnDisable() {
    if (Physics2DWorld* p = entry_ ? Physics2DWorld::Find(world()) : nullptr) p->Activate(entry_, false);
}

void BoxCollider2D::OnDestroy() {
    if (!entry_) return;
    World& w = world();
    if (Physics2DWorld* p = Physics2DWorld::Find(w)) p->FreeEntry(entry_);
    entry_ = nullptr;
    Physics2DWorld::ReleaseIfUnused(w);
}

}  // namespace engine
