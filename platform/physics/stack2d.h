// 2D settling for stacked panels (the HUD's timer bars, the in-run buttons): boxes that are pushed down,
// fall and come to rest on each other or on a floor, each in its column. A small solver of our own, and
// components that put it under objects of a canvas.
//
//   Stack2D               the solver: axis-aligned boxes, no rotation, contacts without bounce
//   Rigidbody2D           a dynamic (or kinematic, or static) box body; its box is the BoxCollider2D beside
//   it BoxCollider2D         a box; without a Rigidbody2D on its object it is a fixed obstacle (a floor)
//   Physics2DWorld        the per-world system that steps the solver each fixed step
//
// Bodies work in the world x and y of their object's transform (z is left alone); sizes scale with the
// object's world scale.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {

enum class ForceMode2D : uint8_t {
    Force,    ///< units x kilograms per second squared, over the next step
    Impulse,  ///< at once: the velocity changes by force / mass
};

struct Stack2DSettings {
    Vector2 gravity{0, -9.81f};  ///< units per second squared
};

class Stack2D {
public:
    using BodyId = int32_t;
    static constexpr BodyId kNone = -1;
    enum class Kind : uint8_t { Dynamic, Kinematic, Static };

    struct BodyDesc {
        Vector2 position;    ///< centre
        Vector2 size{1, 1};  ///< full width and height
        Kind kind = Kind::Dynamic;
        float mass = 1;  ///< kilograms
        float gravityScale = 1;
        float drag = 0;        ///< per second: the velocity loses drag x dt of itself each step
        bool freezeX = false;  ///< never moves along x
        bool freezeY = false;
    };

    explicit Stack2D(Stack2DSettings settings = {}) : settings_(settings) {}

    BodyId Add(const BodyDesc& desc);
    void Remove(BodyId id);
    bool IsValid(BodyId id) const;
    int Count() const { return live_; }

    const BodyDesc& Desc(BodyId id) const;
    /// Replaces the settings of a body, keeping its position and velocity.
    void SetDesc(BodyId id, const BodyDesc& desc);
    Vector2 Position(BodyId id) const;
    void SetPosition(BodyId id, Vector2 position);
    Vector2 Velocity(BodyId id) const;
    void SetVelocity(BodyId id, Vector2 velocity);
    void SetSize(BodyId id, Vector2 size);
    /// Ignored on bodies that are not dynamic.
    void AddForce(BodyId id, Vector2 force, ForceMode2D mode = ForceMode2D::Force);
    /// A body stands on another or on a floor (after the last step).
    bool IsGrounded(BodyId id) const;

    /// Moves every dynamic body by its velocity, stopping it at the first box in its way.
    void Step(float dt);

private:
    struct Body {
        BodyDesc desc;
        Vector2 velocity;
        Vector2 force;    // for the next step
        Vector2 impulse;  // for the next step
        bool live = false;
        bool grounded = false;
    };
    /// Moves body i along one axis by at most `delta`; true when a box stopped it.
    bool Sweep(size_t i, int axis, float& delta);
    /// Moves body i out of the boxes that do not move and of order_[0, settled).
    void Depenetrate(size_t i, size_t settled);

    Stack2DSettings settings_;
    std::vector<Body> bodies_;
    std::vector<BodyId> free_;
    std::vector<size_t> order_;
    int live_ = 0;
};

// ---------------------------------------------------------------------------------------------- components

namespace physics2d_detail {
struct Entry;
}

class Rigidbody2D final : public Behaviour<Rigidbody2D> {
public:
    Rigidbody2D() = default;
    Rigidbody2D(const Rigidbody2D& o);
    ~Rigidbody2D() override;

    Stack2D::Kind bodyType() const { return desc_.kind; }
    void SetBodyType(Stack2D::Kind kind);
    float mass() const { return desc_.mass; }
    void SetMass(float kilograms);
    float gravityScale() const { return desc_.gravityScale; }
    void SetGravityScale(float scale);
    float drag() const { return desc_.drag; }
    void SetDrag(float perSecond);
    bool freezeX() const { return desc_.freezeX; }
    bool freezeY() const { return desc_.freezeY; }
    void SetFreeze(bool x, bool y);

    Vector2 velocity() const;
    void SetVelocity(Vector2 velocity);
    /// A push: Force acts over the next fixed step, Impulse at once. Ignored while the body is inactive.
    void AddForce(Vector2 force, ForceMode2D mode = ForceMode2D::Force);
    bool IsGrounded() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Physics2DWorld;
    void Changed();
    Stack2D::BodyDesc desc_;
    Vector2 velocity_{};
    physics2d_detail::Entry* entry_ = nullptr;  // owned by the Physics2DWorld
};

class BoxCollider2D final : public Behaviour<BoxCollider2D> {
public:
    BoxCollider2D() = default;
    BoxCollider2D(const BoxCollider2D& o) : Behaviour<BoxCollider2D>(o), size_(o.size_), offset_(o.offset_) {}
    ~BoxCollider2D() override;

    /// Local size and offset of the box (scaled by the object's world scale).
    Vector2 size() const { return size_; }
    void SetSize(Vector2 size) { size_ = size; }
    Vector2 offset() const { return offset_; }
    void SetOffset(Vector2 offset) { offset_ = offset; }

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class Physics2DWorld;
    Vector2 size_{1, 1};
    Vector2 offset_{};
    physics2d_detail::Entry* entry_ = nullptr;
};

/// The 2D settling of one World: made when its first 2D body or box is enabled, gone with the last one.
class Physics2DWorld final : public WorldSystem {
public:
    static Physics2DWorld& Get(World& world);
    static Physics2DWorld* Find(const World& world);
    ~Physics2DWorld() override;
    Physics2DWorld(const Physics2DWorld&) = delete;
    Physics2DWorld& operator=(const Physics2DWorld&) = delete;

    Stack2D& solver() { return solver_; }
    void FixedStep(World& world) override;

private:
    friend class Rigidbody2D;
    friend class BoxCollider2D;
    explicit Physics2DWorld(World& world);
    physics2d_detail::Entry* NewEntry(Component* owner);
    void FreeEntry(physics2d_detail::Entry* e);
    void Activate(physics2d_detail::Entry* e, bool active);
    void Refresh(physics2d_detail::Entry* e, bool teleport);
    static void ReleaseIfUnused(World& world);

    World& world_;
    Stack2D solver_;
    std::vector<std::unique_ptr<physics2d_detail::Entry>> entries_;
};

}  // namespace engine
