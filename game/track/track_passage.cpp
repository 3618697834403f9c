#include "game/track/track_passage.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <functional>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>

#include "game/core/modules.h"

namespace track_content {

float PassageSolid::TopAt(float z) const {
    if (!wedge) return y1;
    float t = (z - z0) / std::max(z1 - z0, 1e-4f);
    return y0 + (y1 - y0) * std::clamp(t, 0.0f, 1.0f);
}

namespace {

std::string Num(float v) {
    std::ostringstream s;
    s << std::round(v * 100) / 100;
    return s.str();
}

using Draw = std::vector<const PlacedDef*>;

// ------------------------------------------------------------------------------------------- the layout

void AddPrimitive(const PrimitiveDef& p, engine::Vector3 origin, float drive, float trigger,
                  const std::string& what, std::vector<PassageSolid>& out) {
    if (!p.collider || p.trigger) return;
    if (p.layer != "MCG-Barrier" && p.layer != "MCG-Terrain") return;
    PassageSolid s;
    engine::Vector3 c{origin.x + p.at.x, origin.y + p.at.y, origin.z + p.at.z};
    s.x0 = c.x - p.size.x / 2;
    s.x1 = c.x + p.size.x / 2;
    s.y0 = c.y - p.size.y / 2;
    s.y1 = c.y + p.size.y / 2;
    s.z0 = c.z - p.size.z / 2;
    s.z1 = c.z + p.size.z / 2;
    s.wedge = p.shape == "wedge";
    s.slow = p.info && p.info->typeBarrier == TypeBarrier::slowSpeed;
    s.drive = drive;
    s.trigger = trigger;
    s.what = what;
    out.push_back(s);
}

/// The solids of `piece` with `draw` standing, the piece starting at `start`.
void AppendPiece(const TrackContent& content, const RunnerMotion& motion, const PieceDef& piece,
                 const Draw& draw, float start, std::vector<PassageSolid>& out) {
    const float centre = start + piece.length / 2;
    const std::string name = "'" + piece.code + "' ";
    for (const auto& p : piece.ground) AddPrimitive(p, {0, 0, centre}, 0, 0, name + p.name, out);
    for (const auto& p : piece.scenery) AddPrimitive(p, {0, 0, centre}, 0, 0, name + p.name, out);
    for (const PlacedDef* d : draw) {
        const BarrierKindDef* kind = content.FindKind(d->kind);
        if (!kind) continue;
        const float speed = d->speedMove ? *d->speedMove : kind->speedMove;
        // Per physics step per unit of game speed, against the track's units per second per unit of game
        // speed: the same share of the runner's travel at every speed.
        const float drive =
            speed * motion.physicsStepsPerSecond / std::max(content.controller.numEditSpeed, 1e-3f);
        const float nearEnd = centre + d->z - kind->lengthBarrier / 2;
        for (const auto& part : kind->parts)
            AddPrimitive(part, {d->x, d->y, centre + d->z}, drive, nearEnd - Modules::rangeRunObj,
                         name + d->kind + (d->id.empty() ? "" : " (" + d->id + ")"), out);
    }
}

/// How far in front of its near end a barrier that drives meets a runner coming at it.
float ReachBack(float drive) {
    return drive < 0 ? Modules::rangeRunObj * -drive / (1 - drive) : 0;
}

// ------------------------------------------------------------------------------------------- the runner

enum Mode : uint8_t { kGround, kRise, kHover, kFall };

const std::string kNoGround = "no ground", kFallOff = "a fall off the track";

struct State {
    int8_t from = 0, to = 0;  // lanes: the one left and the one aimed at (equal at rest)
    uint8_t move = 0;         // steps of the lane change so far
    uint8_t mode = kGround;
    uint8_t timer = 0;  // steps of the rise or of the wait at the top
    uint8_t roll = 0;   // steps of the roll left
    float y = 0, vy = 0, top = 0;

    uint64_t Key() const {
        uint64_t k = static_cast<uint64_t>(from + 1);
        k = k << 2 | static_cast<uint64_t>(to + 1);
        k = k << 6 | std::min<uint64_t>(move, 63);
        k = k << 2 | mode;
        k = k << 7 | std::min<uint64_t>(timer, 127);
        // Rounded to the nearest sixteenth (y), half (vy) and quarter (top); all are well within range.
        k = k << 16 | static_cast<uint64_t>(std::clamp(y * 16 + 2048.5f, 0.0f, 65535.0f));
        k = k << 12 | static_cast<uint64_t>(std::clamp(vy * 2 + 2048.5f, 0.0f, 4095.0f));
        k = k << 8 | static_cast<uint64_t>(std::clamp(top * 4 + 64.5f, 0.0f, 255.0f));
        return k;
    }
};

/// The model's figures at one game speed.
struct Pace {
    float speed, dt, step;  // game speed, seconds and units per step
    int laneSteps, hoverSteps, rollSteps;
    int commandEvery;  // steps between two moments a command can be given
    float riseSlow, fallPush, rollPush;
};

struct Walker {
    const HeroRules& rules;
    const RunnerMotion& motion;
    const Pace& pace;
    const std::vector<PassageSolid>& solids;
    float margin;
    const std::string* lastBlock = nullptr;  // what stopped the last state that was stopped

    float X(const State& s) const {
        const float w = rules.laneWidth;
        if (s.from == s.to) return static_cast<float>(s.from) * w;
        const float dir = s.to > s.from ? 1.0f : -1.0f;
        return static_cast<float>(s.from) * w +
               dir * std::min(static_cast<float>(s.move) * motion.laneSpeed * pace.dt, w);
    }

    static float Offset(const PassageSolid& b, float z) {
        return z >= b.trigger ? b.drive * (z - b.trigger) : 0;
    }

    /// The command at the start of a step; false when the character would not take it.
    bool Command(State& s, int command) const {
        switch (command) {
            case 0:
                return true;
            case 1:
            case 2: {
                const int to = s.from + (command == 1 ? -1 : 1);
                if (s.from != s.to || to < -1 || to > 1) return false;
                s.to = static_cast<int8_t>(to);
                s.move = 0;
                s.roll = 0;  // a lane change stands the character up
                return true;
            }
            case 3:
                if (s.mode != kGround) return false;
                s.mode = kRise;
                s.timer = 0;
                s.top = s.y + motion.jumpHeight;
                s.roll = 0;
                return true;
            case 4:
                if (s.roll > 0) return false;
                s.roll = static_cast<uint8_t>(pace.rollSteps);
                if (s.mode != kGround) {
                    // In the air a roll ends the jump and drops the character fast.
                    s.mode = kFall;
                    s.vy = -pace.rollPush;
                }
                return true;
            default:
                return false;
        }
    }

    void Advance(State& s) const {
        if (s.from != s.to && ++s.move >= pace.laneSteps) {
            s.from = s.to;
            s.move = 0;
        }
        if (s.roll > 0) --s.roll;
        switch (s.mode) {
            case kRise: {
                ++s.timer;
                const float slow =
                    std::min(1 + pace.riseSlow * static_cast<float>(s.timer), motion.riseSlowMax);
                s.y = std::min(s.y + motion.riseSpeed / slow * pace.dt, s.top);
                if (s.y >= s.top - 1e-4f) {
                    s.y = s.top;
                    s.mode = kHover;
                    s.timer = 0;
                }
                break;
            }
            case kHover:
                if (++s.timer >= pace.hoverSteps) {
                    s.mode = kFall;
                    s.timer = 0;
                    s.vy = -pace.fallPush;
                }
                break;
            case kFall:
                s.vy -= motion.gravity * pace.dt;
                s.y += s.vy * pace.dt;
                break;
            default:
                break;
        }
    }

    /// Lands, runs up a ramp or walks off at depth z after coming from zPrev with the feet at yPrev; false
    /// when something stops it.
    bool Resolve(State& s, float zPrev, float z, float yPrev) {
        const float x = X(s);
        const float hx0 = x - rules.bodyHalfWidth, hx1 = x + rules.bodyHalfWidth;
        const float bd = motion.bodyDepth;
        constexpr float eps = 0.05f;
        if (s.mode == kGround || s.mode == kFall) {
            // What the feet can stand on: a top at or below them (a fall lands only on what it came down
            // onto from above), or a ramp's slope within a step of them.
            float best = -1e9f;
            const float reach = s.mode == kGround ? s.y : yPrev;
            for (const auto& b : solids) {
                if (b.x1 <= hx0 || b.x0 >= hx1) continue;
                const float off = Offset(b, z);
                if (b.z0 + off >= z + bd || b.z1 + off <= z - bd) continue;
                const float top = b.TopAt(z - off);
                const float lift = b.wedge && s.mode == kGround ? rules.stepHeight : eps;
                if (top <= reach + lift && top > best) best = top;
            }
            if (s.mode == kGround) {
                if (best >= s.y - eps) {
                    s.y = best;
                } else if (best > -1e8f || s.y > eps) {
                    // Off the end of a roof (or a ramp's side): the fall begins with a push down.
                    s.mode = kFall;
                    s.vy = -pace.fallPush;
                } else {
                    lastBlock = &kNoGround;
                    return false;
                }
            } else if (best >= s.y - eps) {
                s.y = best;
                s.mode = kGround;
                s.vy = 0;
                s.timer = 0;
            } else if (s.y < -2) {
                lastBlock = &kFallOff;
                return false;
            }
        }
        const float h = s.roll > 0 ? rules.rollHeight : rules.bodyHeight;
        const float z0 = std::min(zPrev, z) - bd, z1 = std::max(zPrev, z) + bd;
        for (const auto& b : solids) {
            if (b.slow || b.x1 <= hx0 || b.x0 >= hx1) continue;
            const float offA = Offset(b, zPrev), offB = Offset(b, z);
            if (b.z0 + std::min(offA, offB) - margin >= z1 || b.z1 + std::max(offA, offB) + margin <= z0)
                continue;
            const float top = b.TopAt(z - offB);
            // Rising or at the top of a jump, the feet pass over only with room to spare; running or
            // falling, what is under the feet has been stood or landed on above.
            const bool jumping = s.mode == kRise || s.mode == kHover;
            if (jumping && top <= s.top - motion.jumpHeight + eps) continue;  // what it took off from
            if (top <= s.y + (jumping ? -rules.clearance : eps) || b.y0 >= s.y + h) continue;
            lastBlock = &b.what;
            return false;
        }
        return true;
    }
};

using Set = std::vector<State>;
/// The ways at one step, as two hashes that do not depend on their order.
struct Signature {
    uint64_t sum = 0, mixed = 0;
    size_t count = 0;
    bool operator==(const Signature&) const = default;
    auto operator<=>(const Signature&) const = default;
};

uint64_t Mix(uint64_t z) {
    z += 0x9e3779b97f4a7c15ull;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

Signature SignatureOf(const Set& set) {
    Signature sig;
    sig.count = set.size();
    for (const State& s : set) {
        const uint64_t k = s.Key() << 6 | std::min<uint64_t>(s.roll, 63);
        sig.sum += Mix(k);
        sig.mixed ^= Mix(k ^ 0x5851f42d4c957f2dull);
    }
    return sig;
}

/// One walk over a stretch. `record`: the signature of the ways at every step is kept; `keepAt`: the ways
/// at that step are copied to `kept`; `reference` (with `compareFrom`): the walk ends as soon as its ways
/// are those of the reference at the same step, from then on the two are the same walk.
struct Walk {
    Set start;
    int steps = 0;
    std::vector<Signature>* record = nullptr;
    int keepAt = -1;
    Set* kept = nullptr;
    const std::vector<Signature>* reference = nullptr;
    int compareFrom = 0;
};

PassageRun Run(const HeroRules& rules, const RunnerMotion& motion, const Pace& pace,
               const std::vector<PassageSolid>& solids, float margin, Walk& walk) {
    // Each step looks only at the solids near the runner then.
    std::vector<PassageSolid> near;
    Walker walker{rules, motion, pace, near, margin, nullptr};
    PassageRun result;
    Set now = std::move(walk.start), next;
    std::vector<uint64_t> keys;  // of `next`
    // The ways of the next step by key: open addressing over a table of indices into `next`.
    std::vector<int32_t> table(1024, -1);
    std::vector<const std::string*> blockers;
    if (walk.record) walk.record->push_back(SignatureOf(now));
    if (walk.keepAt == 0 && walk.kept) *walk.kept = now;
    for (int k = 1; k <= walk.steps; ++k) {
        const float zPrev = static_cast<float>(k - 1) * pace.step, z = static_cast<float>(k) * pace.step;
        next.clear();
        keys.clear();
        if (table.size() < now.size() * 10) table.assign(std::bit_ceil(now.size() * 10), -1);
        std::fill(table.begin(), table.end(), -1);
        const size_t mask = table.size() - 1;
        near.clear();
        const float reach = motion.bodyDepth + margin + 1;
        for (const auto& b : solids) {
            const float offA = Walker::Offset(b, zPrev), offB = Walker::Offset(b, z);
            if (b.z0 + std::min(offA, offB) - reach < z && b.z1 + std::max(offA, offB) + reach > zPrev)
                near.push_back(b);
        }
        const bool commands = (k - 1) % pace.commandEvery == 0;
        blockers.clear();
        for (const State& from : now)
            for (int command = 0; command < (commands ? 5 : 1); ++command) {
                State s = from;
                if (!walker.Command(s, command)) continue;
                const float yPrev = s.y;
                walker.Advance(s);
                if (!walker.Resolve(s, zPrev, z, yPrev)) {
                    if (std::find(blockers.begin(), blockers.end(), walker.lastBlock) == blockers.end())
                        blockers.push_back(walker.lastBlock);
                    continue;
                }
                // Of two ways alike but for the roll, the one rolling longer can do all the other can.
                const uint64_t key = s.Key();
                size_t at = Mix(key) & mask;
                while (table[at] >= 0 && keys[static_cast<size_t>(table[at])] != key) at = (at + 1) & mask;
                if (table[at] < 0) {
                    if (next.size() * 2 >= table.size()) {
                        // Full enough: grow and place every way again.
                        table.assign(table.size() * 2, -1);
                        const size_t m = table.size() - 1;
                        for (size_t i = 0; i < next.size(); ++i) {
                            size_t j = Mix(keys[i]) & m;
                            while (table[j] >= 0) j = (j + 1) & m;
                            table[j] = static_cast<int32_t>(i);
                        }
                        at = Mix(key) & m;
                        while (table[at] >= 0) at = (at + 1) & m;
                    }
                    table[at] = static_cast<int32_t>(next.size());
                    next.push_back(s);
                    keys.push_back(key);
                } else if (next[static_cast<size_t>(table[at])].roll < s.roll) {
                    next[static_cast<size_t>(table[at])].roll = s.roll;
                }
            }
        if (next.empty()) {
            result.passable = false;
            result.blockedAt = z;
            std::vector<std::string> names;
            for (const std::string* b : blockers) names.push_back(*b);
            std::sort(names.begin(), names.end());
            for (const auto& b : names) result.blockers += (result.blockers.empty() ? "" : ", ") + b;
            return result;
        }
        std::swap(now, next);
        if (walk.keepAt == k && walk.kept) *walk.kept = now;
        if (walk.record || (walk.reference && k >= walk.compareFrom)) {
            Signature sig = SignatureOf(now);
            if (walk.reference && k >= walk.compareFrom && k < static_cast<int>(walk.reference->size()) &&
                (*walk.reference)[static_cast<size_t>(k)] == sig) {
                result.convergedAt = z;
                return result;  // the rest is the reference's walk, which got through
            }
            if (walk.record) walk.record->push_back(std::move(sig));
        }
    }
    return result;
}

Set StartOnTheGround() {
    Set start;
    for (int lane = -1; lane <= 1; ++lane) {
        State s;
        s.from = s.to = static_cast<int8_t>(lane);
        start.push_back(s);
    }
    return start;
}

Pace PaceAt(const TrackContent& content, const RunnerMotion& motion, float speed, float grid) {
    Pace p;
    p.speed = speed;
    const float v = content.controller.numEditSpeed * speed;
    const int n = std::max(1, static_cast<int>(std::ceil(grid / (v * motion.frameSeconds) - 1e-3f)));
    p.step = grid / static_cast<float>(n);
    p.dt = p.step / v;
    p.laneSteps =
        std::max(1, static_cast<int>(std::ceil(content.rules.laneWidth / (motion.laneSpeed * p.dt) - 1e-3f)));
    p.hoverSteps = std::max(1, static_cast<int>(std::ceil(motion.hoverSeconds / p.dt - 1e-3f)));
    p.rollSteps = std::clamp(static_cast<int>(std::lround(motion.rollSeconds / p.dt)), 1, 63);
    p.commandEvery = std::max(1, static_cast<int>(std::lround(motion.commandSeconds / p.dt)));
    p.riseSlow = motion.riseSlowPerFrame * p.dt / motion.frameSeconds;
    p.fallPush = motion.fallPush * speed;
    p.rollPush = motion.rollPush * speed;
    return p;
}

std::vector<float> Speeds(const RunnerMotion& motion) {
    std::vector<float> out;
    const int n = std::max(1, motion.speedSamples);
    for (int i = 0; i < n; ++i)
        out.push_back(n == 1 ? motion.topSpeed
                             : motion.startSpeed + (motion.topSpeed - motion.startSpeed) *
                                                       static_cast<float>(i) / static_cast<float>(n - 1));
    return out;
}

std::string DrawName(const PieceDef& piece, const Draw& draw) {
    // Only the drawn barriers are named: the ones that may give way or stand instead of another.
    std::string out;
    for (const PlacedDef* d : draw) {
        bool drawn = d->percentShow < 100;
        for (const auto& i : piece.insteads) drawn |= &i == d;
        if (!drawn) continue;
        out += (out.empty() ? "" : " ") + d->id;
    }
    return out.empty() ? "" : " (with " + out + ")";
}

void AddOptions(const PieceDef& piece, const PlacedDef& d, std::vector<std::vector<const PlacedDef*>>& out,
                int depth) {
    if (d.percentShow > 0) out.push_back(d.isBarrier ? Draw{&d} : Draw{});
    if (d.percentShow >= 100) return;
    const PlacedDef* other = nullptr;
    for (const auto& i : piece.insteads)
        if (!d.other.empty() && i.id == d.other) other = &i;
    if (other && depth < 16)
        AddOptions(piece, *other, out, depth + 1);
    else
        out.push_back({});  // nothing stands (or only a coin row)
}

}  // namespace

std::vector<Draw> BarrierDraws(const PieceDef& piece, size_t limit) {
    std::vector<Draw> draws{{}};
    for (const PlacedDef& d : piece.shown) {
        std::vector<Draw> options;
        AddOptions(piece, d, options, 0);
        std::sort(options.begin(), options.end());
        options.erase(std::unique(options.begin(), options.end()), options.end());
        if (options.size() == 1 && options[0].empty()) continue;
        std::vector<Draw> grown;
        for (const Draw& base : draws)
            for (const Draw& o : options) {
                Draw both = base;
                both.insert(both.end(), o.begin(), o.end());
                grown.push_back(std::move(both));
                if (grown.size() > limit) return grown;
            }
        draws = std::move(grown);
    }
    return draws;
}

std::vector<PassageSolid> AllSolidsOf(const TrackContent& content, const PieceDef& piece) {
    Draw all;
    for (const auto* list : {&piece.shown, &piece.insteads})
        for (const auto& d : *list)
            if (d.isBarrier) all.push_back(&d);
    std::vector<PassageSolid> out;
    AppendPiece(content, RunnerMotion{}, piece, all, -piece.length / 2, out);
    return out;
}

PassageReport CheckPassage(const TrackContent& content, const RunnerMotion& motion) {
    PassageReport report;
    const HeroRules& rules = content.rules;
    constexpr size_t kDrawLimit = 96;
    const float kLevels[] = {8, 6, 5, 4, 3, 2.5f, 2, 1.5f, 1, 0.75f, 0.5f, 0.25f, 0};
    constexpr int kLevelCount = static_cast<int>(sizeof kLevels / sizeof kLevels[0]);

    // The depth grid every walk steps on: piece lengths are whole numbers of it, so that a walk over a
    // pair and one over its second piece alone meet the same depths.
    int quarters = 0;
    for (const auto& p : content.pieces)
        quarters = std::gcd(quarters, std::max(1, static_cast<int>(std::lround(p.length * 4))));
    const float grid = static_cast<float>(std::max(quarters, 1)) / 4;

    // Draws of every piece; the stretch of empty road before a piece is long enough for any barrier that
    // drives to meet the runner on it.
    std::map<std::string, std::vector<Draw>> draws;
    float leadIn = 0;
    for (const auto& piece : content.pieces) {
        if (piece.code.empty() || draws.count(piece.code)) continue;
        std::vector<Draw> d = BarrierDraws(piece, kDrawLimit);
        if (d.size() > kDrawLimit) {
            report.problems.push_back({piece.file, "piece '" + piece.code + "': more than " +
                                                       std::to_string(kDrawLimit) +
                                                       " combinations of barrier draws, too many to check"});
            d.resize(1);
        }
        std::vector<PassageSolid> solids;
        for (const Draw& one : d) AppendPiece(content, motion, piece, one, 0, solids);
        for (const auto& s : solids) leadIn = std::max(leadIn, ReachBack(s.drive) + motion.bodyDepth);
        draws[piece.code] = std::move(d);
    }
    leadIn = std::max(grid, std::ceil(leadIn / grid) * grid);
    const std::vector<float> speeds = Speeds(motion);
    std::atomic<int> cases{0};

    // A piece walked alone from plain road, by piece, draw, speed and margin level.
    struct Alone {
        bool passable = false;
        PassageRun run;
        std::vector<Signature> record;
        Set tail;  // the ways at `leadIn` before the piece's end
    };
    using Key = std::tuple<std::string, size_t, int, int>;
    auto walkAlone = [&](const Key& key) {
        const auto& [code, d, si, lv] = key;
        const PieceDef& piece = *content.FindPiece(code);
        Alone a;
        const Pace pace = PaceAt(content, motion, speeds[static_cast<size_t>(si)], grid);
        Walk walk;
        walk.start = StartOnTheGround();
        walk.steps = static_cast<int>(std::lround((leadIn + piece.length) / pace.step));
        walk.record = &a.record;
        walk.keepAt = piece.length >= leadIn ? static_cast<int>(std::lround(piece.length / pace.step)) : -1;
        walk.kept = &a.tail;
        // Plain road before the piece.
        std::vector<PassageSolid> solids{{-7.5f, 7.5f, -1, 0, -1, leadIn, false, false, 0, 0, "road"}};
        AppendPiece(content, motion, piece, draws[code][d], leadIn, solids);
        ++cases;
        a.run = Run(rules, motion, pace, solids, kLevels[lv], walk);
        a.passable = a.run.passable;
        return a;
    };
    std::map<Key, Alone> shared;
    // Walks many at once, on up to four threads (each walk is on its own).
    auto walkAll = [&](const std::vector<Key>& keys) {
        std::vector<Alone> out(keys.size());
        std::atomic<size_t> next{0};
        auto work = [&] {
            for (size_t i = next++; i < keys.size(); i = next++) out[i] = walkAlone(keys[i]);
        };
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
        work();
        for (auto& t : threads) t.join();
        for (size_t i = 0; i < keys.size(); ++i) shared.emplace(keys[i], std::move(out[i]));
    };
    /// What a worker reads: the shared walks, else its own, made when first needed.
    struct Cache {
        const std::map<Key, Alone>& shared;
        std::map<Key, Alone> own;
        const Alone& Get(const Key& key, const std::function<Alone(const Key&)>& make) {
            if (auto it = shared.find(key); it != shared.end()) return it->second;
            auto it = own.find(key);
            if (it == own.end()) it = own.emplace(key, make(key)).first;
            return it->second;
        }
    };

    // Every piece alone, with every draw, at every speed: first at the widest margin, then the ones that
    // fail there at narrower ones, until the narrowest they pass at (or none).
    std::set<std::string> failedPieces;
    int level = 0;
    std::vector<Key> keys;
    for (const auto& [code, d] : draws)
        for (size_t di = 0; di < d.size(); ++di)
            for (int si = 0; si < static_cast<int>(speeds.size()); ++si) keys.emplace_back(code, di, si, 0);
    walkAll(keys);
    // Those that fail there: at no margin at all (else the piece has no way through), then by halves
    // between the widest margin they fail at and the narrowest they pass at.
    std::map<std::tuple<std::string, size_t, int>, std::pair<int, int>> bounds;  // failing, passing level
    for (const auto& [code, d] : draws)
        for (size_t di = 0; di < d.size(); ++di)
            for (int si = 0; si < static_cast<int>(speeds.size()); ++si)
                if (!shared.at({code, di, si, 0}).passable) bounds[{code, di, si}] = {0, kLevelCount - 1};
    for (bool first = true;; first = false) {
        keys.clear();
        for (auto& [k, b] : bounds) {
            const auto& [code, di, si] = k;
            if (b.second - b.first <= 1) continue;
            const int lv = first ? b.second : (b.first + b.second) / 2;
            keys.emplace_back(code, di, si, lv);
        }
        if (keys.empty()) break;
        walkAll(keys);
        for (const auto& key : keys) {
            const auto& [code, di, si, lv] = key;
            auto& b = bounds[{code, di, si}];
            if (first && !shared.at(key).passable)
                b = {lv, lv};  // no way through at all
            else if (shared.at(key).passable)
                b.second = lv;
            else
                b.first = lv;
        }
    }
    auto lower = [&](int to, float speed, const std::string& where) {
        if (to <= level && !report.marginWhere.empty()) return;
        level = to;
        report.margin = kLevels[level];
        report.marginSpeed = speed;
        report.marginWhere = where;
    };
    for (const auto& piece : content.pieces) {
        const auto it = draws.find(piece.code);
        if (it == draws.end() || failedPieces.count(piece.code)) continue;
        const auto& d = it->second;
        for (size_t di = 0; di < d.size() && !failedPieces.count(piece.code); ++di)
            for (int si = 0; si < static_cast<int>(speeds.size()); ++si) {
                int lv = 0;
                if (auto b = bounds.find({piece.code, di, si}); b != bounds.end())
                    lv = b->second.first == b->second.second ? kLevelCount : b->second.second;
                if (lv == kLevelCount) {
                    const PassageRun& run = shared.at({piece.code, di, si, kLevelCount - 1}).run;
                    report.problems.push_back(
                        {piece.file, "piece '" + piece.code + "': no way through" + DrawName(piece, d[di]) +
                                         " at depth " + Num(run.blockedAt - leadIn - piece.length / 2) +
                                         " at speed " + Num(speeds[static_cast<size_t>(si)]) + " (" +
                                         run.blockers + ")"});
                    failedPieces.insert(piece.code);
                    break;
                }
                lower(lv, speeds[static_cast<size_t>(si)], "'" + piece.code + "'" + DrawName(piece, d[di]));
            }
    }
    // The pairs start from the margin the pieces alone reached: their walks alone are all made at it.
    keys.clear();
    for (const auto& [code, d] : draws)
        for (size_t di = 0; di < d.size(); ++di)
            for (int si = 0; si < static_cast<int>(speeds.size()); ++si)
                if (!shared.count({code, di, si, level})) keys.emplace_back(code, di, si, level);
    walkAll(keys);
    const int pieceLevel = level;

    // Every pair that can follow each other: the first piece's last stretch (as its walk alone reached it)
    // and the second piece, until the ways are those of the second piece's walk alone.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::map<std::pair<std::string, std::string>, std::string> pairScene;
    for (const auto& scene : content.scenes) {
        if (scene.bonus || scene.codes.empty()) continue;
        auto choices = [&](size_t t) {
            std::vector<std::string> c{scene.codes[t % scene.codes.size()]};
            if (const PieceDef* p = content.FindPiece(c[0]))
                for (const auto& a : p->alternates)
                    if (content.FindPiece(a)) c.push_back(a);
            return c;
        };
        for (size_t t = 0; t < scene.codes.size(); ++t)
            for (const auto& a : choices(t))
                for (const auto& b : choices(t + 1))
                    if (content.FindPiece(a) && content.FindPiece(b) &&
                        pairScene.emplace(std::pair{a, b}, scene.name).second)
                        pairs.emplace_back(a, b);
    }
    struct PairResult {
        std::vector<Problem> problems;
        int level = -1;
        float speed = 0;
        std::string where;
    };
    std::vector<PairResult> pairResults(pairs.size());
    auto checkPair = [&](size_t index, Cache& cache) {
        const auto& [codeA, codeB] = pairs[index];
        PairResult& out = pairResults[index];
        const PieceDef& pa = *content.FindPiece(codeA);
        const PieceDef& pb = *content.FindPiece(codeB);
        if (failedPieces.count(codeA) || failedPieces.count(codeB)) return;
        if (pa.length < leadIn) {
            out.problems.push_back({pa.file, "piece '" + codeA + "' is shorter (" + Num(pa.length) +
                                                 ") than the reach of the barriers that drive (" +
                                                 Num(leadIn) + "), so its seams cannot be checked"});
            return;
        }
        auto get = [&](const std::string& code, size_t d, int si, int lv) -> const Alone& {
            return cache.Get({code, d, si, lv}, walkAlone);
        };
        int lvPair = pieceLevel;
        const auto& da = draws.at(codeA);
        const auto& db = draws.at(codeB);
        for (int si = 0; si < static_cast<int>(speeds.size()); ++si) {
            const float speed = speeds[static_cast<size_t>(si)];
            // The first piece's draws that leave the same ways and the same solids near its end are one.
            std::set<std::pair<std::string, Signature>> tails;
            for (size_t ai = 0; ai < da.size(); ++ai) {
                std::vector<PassageSolid> tailSolids;
                AppendPiece(content, motion, pa, da[ai], leadIn - pa.length, tailSolids);
                std::erase_if(tailSolids, [](const PassageSolid& s) { return s.z1 < -1 && s.drive == 0; });
                std::string tailKey;
                for (const auto& s : tailSolids) tailKey += s.what + "@" + Num(s.z0) + ";";
                if (!tails.insert({tailKey, SignatureOf(get(codeA, ai, si, pieceLevel).tail)}).second)
                    continue;
                // A draw of the second piece that is the same as one already walked up to where that walk
                // became the second piece's own walk is the same walk.
                std::vector<std::pair<float, std::string>> walked;
                auto head = [&](size_t bi, float cutoff) {
                    std::vector<PassageSolid> headSolids;
                    AppendPiece(content, motion, pb, db[bi], leadIn, headSolids);
                    std::string key;
                    for (const auto& s : headSolids)
                        if (s.z0 < cutoff || s.drive != 0) key += s.what + "@" + Num(s.z0) + ";";
                    return key;
                };
                for (size_t bi = 0; bi < db.size(); ++bi) {
                    bool same = false;
                    for (const auto& [cutoff, key] : walked) same |= head(bi, cutoff) == key;
                    if (same) continue;
                    int lv = pieceLevel;
                    PassageRun run;
                    for (; lv < kLevelCount; ++lv) {
                        const Alone& a = get(codeA, ai, si, lv);
                        const Alone& b = get(codeB, bi, si, lv);
                        if (!a.passable || !b.passable) continue;
                        std::vector<PassageSolid> solids = tailSolids;
                        AppendPiece(content, motion, pb, db[bi], leadIn, solids);
                        const Pace pace = PaceAt(content, motion, speed, grid);
                        Walk walk;
                        walk.start = a.tail;
                        walk.steps = static_cast<int>(std::lround((leadIn + pb.length) / pace.step));
                        walk.reference = &b.record;
                        walk.compareFrom = static_cast<int>(std::ceil(
                                               (leadIn + motion.bodyDepth + kLevels[lv]) / pace.step)) +
                                           1;
                        ++cases;
                        run = Run(rules, motion, pace, solids, kLevels[lv], walk);
                        if (run.passable) break;
                    }
                    const std::string where = "'" + codeA + "'" + DrawName(pa, da[ai]) + " then '" + codeB +
                                              "'" + DrawName(pb, db[bi]);
                    if (lv < kLevelCount) {
                        if (lv > out.level) {
                            out.level = lv;
                            out.speed = speed;
                            out.where = where;
                        }
                        if (run.convergedAt >= 0 && lv == lvPair) {
                            const float cutoff = run.convergedAt + motion.bodyDepth + kLevels[lv] + 1;
                            walked.emplace_back(cutoff, head(bi, cutoff));
                        }
                        continue;
                    }
                    const float depth = run.blockedAt - leadIn;
                    const PieceDef& at = depth < 0 ? pa : pb;
                    out.problems.push_back(
                        {pb.file, "track scene '" + pairScene.at({codeA, codeB}) + "': piece " + where +
                                      ": no way through at depth " +
                                      Num((depth < 0 ? depth + pa.length : depth) - at.length / 2) + " of '" +
                                      at.code + "' at speed " + Num(speed) + " (" + run.blockers + ")"});
                    return;
                }
            }
        }
    };
    {
        std::atomic<size_t> next{0};
        auto work = [&] {
            Cache cache{shared, {}};
            for (size_t i = next++; i < pairs.size(); i = next++) checkPair(i, cache);
        };
        const unsigned n = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
        std::vector<std::thread> threads;
        for (unsigned t = 1; t < n; ++t) threads.emplace_back(work);
        work();
        for (auto& t : threads) t.join();
    }
    // In the pairs' order, whichever thread walked them.
    for (const PairResult& r : pairResults) {
        report.problems.insert(report.problems.end(), r.problems.begin(), r.problems.end());
        if (r.level >= 0) lower(r.level, r.speed, r.where);
    }
    report.cases = cases;
    return report;
}

}  // namespace track_content
