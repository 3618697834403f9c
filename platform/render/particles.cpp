// Particle emitters: spawning by shape, simple motion, and the bounds the renderer culls with.
#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/render/detail/registry.h"

namespace engine {

namespace {
// Particles draw their own chance so that effects never disturb the game's seeded random source.
std::atomic<uint32_t> g_particleSeed{0x9E3779B9u};
}  // namespace

// A xorshift generator, seeded on first use. Zero would map to itself for ever, so it marks "not
// seeded yet", and the "| 1u" keeps the seed away from it. The low 24 bits fit a float exactly,
// and both 0 and 1 can come out.
float ParticleSystem::Rand01() {
    if (rng_ == 0) rng_ = (g_particleSeed += 0x6D2B79F5u) | 1u;
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ & 0xFFFFFF) / static_cast<float>(0xFFFFFF);
}

void ParticleSystem::Awake() {}

void ParticleSystem::OnEnable() {
    detail::AddUnordered(detail::RenderWorldOf(world()).particles, this);
    if (playOnAwake) Play();
}

// The render world may already be gone, hence the lookup that can return null. Live particles are
// dropped, so enabling the object again starts empty.
void ParticleSystem::OnDisable() {
    if (auto* rw = detail::FindRenderWorld(world())) detail::RemoveUnordered(rw->particles, this);
    playing_ = false;
    particles_.clear();
}

void ParticleSystem::Update() {
    Simulate(useUnscaledTime ? time().unscaledDeltaTime : time().deltaTime);
}

void ParticleSystem::Play() {
    // Simulate walks the bursts with a single index and stops at the first one not yet due, so
    // they must be in time order. Bursts added while playing are not sorted until the next Play.
    // Live particles are kept on a restart.
    std::stable_sort(bursts.begin(), bursts.end(),
                     [](const ParticleBurst& a, const ParticleBurst& b) { return a.time < b.time; });
    playing_ = true;
    cycleTime_ = 0;
    delayLeft_ = std::max(0.0f, startDelay);
    emitCarry_ = 0;
    nextBurst_ = 0;
}

void ParticleSystem::Stop(bool clear) {
    playing_ = false;
    if (clear) particles_.clear();
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int count) {
    Spawn(count);
}

void ParticleSystem::Spawn(int count) {
    count = std::min(count, std::max(0, maxParticles) - static_cast<int>(particles_.size()));
    if (count <= 0) return;
    const Matrix4x4* m = gameObject() ? &transform().LocalToWorldMatrix() : nullptr;
    Quaternion rot = gameObject() ? transform().Rotation() : Quaternion{};
    for (int i = 0; i < count; ++i) {
        Vector3 pos, dir;
        auto randomDir = [&] {
            // Uniform on the sphere.
            float z = Rand01() * 2 - 1, a = Rand01() * 2 * kPi, r = std::sqrt(std::max(0.0f, 1 - z * z));
            return Vector3{r * std::cos(a), r * std::sin(a), z};
        };
        switch (shape) {
            case ParticleShape::Point:
                dir = randomDir();
                break;
            case ParticleShape::Sphere:
                dir = randomDir();
                pos = dir * (radius * std::cbrt(Rand01()));
                break;
            case ParticleShape::Hemisphere:
                dir = randomDir();
                dir.y = std::fabs(dir.y);
                pos = dir * (radius * std::cbrt(Rand01()));
                break;
            case ParticleShape::Cone: {
                float a = Rand01() * 2 * kPi, r = radius * std::sqrt(Rand01());
                pos = {r * std::cos(a), r * std::sin(a), 0};
                float spread = std::tan(Mathf::Clamp(angle, 0.0f, 89.0f) * kDeg2Rad) *
                               (radius > 0 ? r / radius : Rand01());
                dir = Vector3{std::cos(a) * spread, std::sin(a) * spread, 1}.Normalized();
                break;
            }
            case ParticleShape::Box:
                pos = {(Rand01() - 0.5f) * boxSize.x, (Rand01() - 0.5f) * boxSize.y,
                       (Rand01() - 0.5f) * boxSize.z};
                dir = {0, 0, 1};
                break;
            case ParticleShape::Circle: {
                float a = Rand01() * 2 * kPi;
                dir = {std::cos(a), 0, std::sin(a)};
                pos = dir * radius;
                break;
            }
        }
        Particle p;
        p.velocity = dir * Draw(startSpeed);
        p.position = pos;
        if (worldSpace && m) {
            p.position = m->MultiplyPoint(pos);
            p.velocity = rot * p.velocity;
        }
        p.life = std::max(0.01f, Draw(startLifetime));
        p.size = Draw(startSize);
        p.rotation = Draw(startRotation);
        p.spin = Draw(angularVelocity);
        p.color = startColor2 ? Mathf::Lerp(startColor, *startColor2, Rand01()) : startColor;
        particles_.push_back(p);
    }
}

void ParticleSystem::Simulate(float dt) {
    if (dt > 0) {
        Vector3 gravity{0, -9.81f * gravityModifier, 0};
        auto advance = [&](Particle& p, float seconds) {
            p.velocity = (p.velocity + gravity * seconds) * std::max(0.0f, 1 - drag * seconds);
            p.position += p.velocity * seconds;
            p.rotation += p.spin * seconds;
        };
        for (size_t i = 0; i < particles_.size();) {
            Particle& p = particles_[i];
            p.age += dt;
            if (p.age >= p.life) {
                p = particles_.back();
                particles_.pop_back();
                continue;
            }
            advance(p, dt);
            ++i;
        }
        // Particles born during this step are aged by the rest of the step.
        auto emit = [&](int count, float bornAt) {
            size_t first = particles_.size();
            Spawn(count);
            float age = std::max(0.0f, dt - bornAt);
            for (size_t i = first; i < particles_.size(); ++i) {
                particles_[i].age = age;
                advance(particles_[i], age);
            }
        };
        if (playing_) {
            float t = dt;
            if (delayLeft_ > 0) {
                delayLeft_ -= t;
                t = delayLeft_ < 0 ? -delayLeft_ : 0;
                if (delayLeft_ < 0) delayLeft_ = 0;
            }
            float local = dt - t;  // time into this step where emission goes on
            float cycle = std::max(duration, 1e-3f);
            while (t > 0 && playing_) {
                float step = std::min(t, cycle - cycleTime_);
                emitCarry_ += std::max(0.0f, rateOverTime) * step;
                int n = static_cast<int>(emitCarry_);
                emitCarry_ -= static_cast<float>(n);
                for (int k = 0; k < n; ++k)
                    emit(1, local + step * (static_cast<float>(k) + 0.5f) / static_cast<float>(n));
                while (nextBurst_ < bursts.size() && bursts[nextBurst_].time <= cycleTime_ + step) {
                    emit(bursts[nextBurst_].count,
                         local + std::max(0.0f, bursts[nextBurst_].time - cycleTime_));
                    ++nextBurst_;
                }
                cycleTime_ += step;
                local += step;
                t -= step;
                if (cycleTime_ >= cycle - 1e-6f) {
                    if (loop) {
                        cycleTime_ = 0;
                        nextBurst_ = 0;
                    } else {
                        playing_ = false;
                    }
                }
                if (step <= 0) break;
            }
        }
    }
    // Bounds in world space.
    if (particles_.empty()) {
        bounds_ = {gameObject() ? transform().Position() : Vector3{}, {}};
        return;
    }
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    float maxSize = 0;
    for (const Particle& p : particles_) {
        lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z)};
        hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z)};
        maxSize = std::max(maxSize, p.size * std::max(1.0f, endSize) * std::max(1.0f, lengthScale));
    }
    Vector3 c = (lo + hi) * 0.5f, e = (hi - lo) * 0.5f + Vector3{maxSize, maxSize, maxSize};
    if (!worldSpace && gameObject()) {
        const Matrix4x4& m = transform().LocalToWorldMatrix();
        c = m.MultiplyPoint(c);
        float s = std::max({Vector3{m.m[0], m.m[1], m.m[2]}.Magnitude(),
                            Vector3{m.m[4], m.m[5], m.m[6]}.Magnitude(),
                            Vector3{m.m[8], m.m[9], m.m[10]}.Magnitude()});
        float r = e.Magnitude() * s;
        e = {r, r, r};
    }
    bounds_ = {c, e};
}

}  // namespace engine
