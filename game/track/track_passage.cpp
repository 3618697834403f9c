#include "game/track/track_passage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <map>
#include <numeric>
#include <set>
#include <sstream>
#include <unordered_map>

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
using Stretch = std::vector<std::pair<const PieceDef*, Draw>>;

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
                (*walk.reference)[static_cast<size_t>(k)] == sig)
                return result;  // the rest is the reference's walk, which got through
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

PassageRun WalkStretch(const TrackContent& content, const RunnerMotion& motion, const Stretch& pieces,
                       float speed, float margin) {
    std::vector<PassageSolid> solids;
    float z = 0;
    for (const auto& [piece, draw] : pieces) {
        AppendPiece(content, motion, *piece, draw, z, solids);
        z += piece->length;
    }
    const Pace pace = PaceAt(content, motion, speed, 0.5f);
    Walk walk;
    walk.start = StartOnTheGround();
    walk.steps = static_cast<int>(std::lround(z / pace.step));
    return Run(content.rules, motion, pace, solids, margin, walk);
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

    struct Alone {
        bool done = false, passable = false;
        std::vector<Signature> record;
        Set tail;  // the ways at `leadIn` before the piece's end
    };
    // By piece, draw, speed and margin level.
    std::map<std::tuple<std::string, size_t, int, int>, Alone> alone;
    int level = 0;
    const std::vector<float> speeds = Speeds(motion);
    std::set<std::string> failedPieces;

    auto solidsAlone = [&](const PieceDef& piece, const Draw& draw) {
        // Plain road before the piece.
        std::vector<PassageSolid> solids{{-7.5f, 7.5f, -1, 0, -1, leadIn, false, false, 0, 0, "road"}};
        AppendPiece(content, motion, piece, draw, leadIn, solids);
        return solids;
    };
    auto walkAlone = [&](const PieceDef& piece, size_t d, int si, int lv, PassageRun* run) -> Alone& {
        Alone& a = alone[{piece.code, d, si, lv}];
        if (a.done) return a;
        a.done = true;
        const Pace pace = PaceAt(content, motion, speeds[static_cast<size_t>(si)], grid);
        Walk walk;
        walk.start = StartOnTheGround();
        walk.steps = static_cast<int>(std::lround((leadIn + piece.length) / pace.step));
        walk.record = &a.record;
        walk.keepAt = piece.length >= leadIn ? static_cast<int>(std::lround(piece.length / pace.step)) : -1;
        walk.kept = &a.tail;
        ++report.cases;
        PassageRun r = Run(rules, motion, pace, solidsAlone(piece, draws[piece.code][d]), kLevels[lv], walk);
        a.passable = r.passable;
        if (run) *run = r;
        return a;
    };
    auto lower = [&](int to, float speed, const std::string& where) {
        if (to <= level && !report.marginWhere.empty()) return;
        level = to;
        report.margin = kLevels[level];
        report.marginSpeed = speed;
        report.marginWhere = where;
    };

    // Every piece alone, with every draw, at every speed.
    for (const auto& piece : content.pieces) {
        if (piece.code.empty() || failedPieces.count(piece.code)) continue;
        const auto& d = draws[piece.code];
        for (size_t di = 0; di < d.size() && !failedPieces.count(piece.code); ++di)
            for (int si = 0; si < static_cast<int>(speeds.size()); ++si) {
                const std::string where = "'" + piece.code + "'" + DrawName(piece, d[di]);
                int lv = level;
                PassageRun run;
                while (lv < kLevelCount && !walkAlone(piece, di, si, lv, &run).passable) ++lv;
                if (lv == kLevelCount) {
                    report.problems.push_back(
                        {piece.file, "piece '" + piece.code + "': no way through" + DrawName(piece, d[di]) +
                                         " at depth " + Num(run.blockedAt - leadIn - piece.length / 2) +
                                         " at speed " + Num(speeds[static_cast<size_t>(si)]) + " (" +
                                         run.blockers + ")"});
                    failedPieces.insert(piece.code);
                    break;
                }
                lower(lv, speeds[static_cast<size_t>(si)], where);
            }
    }

    // Every pair that can follow each other: the first piece's last stretch (as its walk alone reached it)
    // and the second piece, until the ways are those of the second piece's walk alone.
    std::set<std::pair<std::string, std::string>> pairs;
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
                    if (content.FindPiece(a) && content.FindPiece(b) && pairs.insert({a, b}).second)
                        pairScene[{a, b}] = scene.name;
    }
    for (const auto& [codeA, codeB] : pairs) {
        const PieceDef& pa = *content.FindPiece(codeA);
        const PieceDef& pb = *content.FindPiece(codeB);
        if (failedPieces.count(codeA) || failedPieces.count(codeB)) continue;
        if (pa.length < leadIn) {
            report.problems.push_back({pa.file, "piece '" + codeA + "' is shorter (" + Num(pa.length) +
                                                    ") than the reach of the barriers that drive (" +
                                                    Num(leadIn) + "), so its seams cannot be checked"});
            continue;
        }
        const auto& da = draws[codeA];
        const auto& db = draws[codeB];
        bool failed = false;
        for (int si = 0; si < static_cast<int>(speeds.size()) && !failed; ++si) {
            const float speed = speeds[static_cast<size_t>(si)];
            // The first piece's draws that leave the same ways and the same solids near its end are one.
            std::set<std::pair<std::string, Signature>> tails;
            for (size_t ai = 0; ai < da.size() && !failed; ++ai) {
                std::vector<PassageSolid> tailSolids;
                AppendPiece(content, motion, pa, da[ai], leadIn - pa.length, tailSolids);
                std::erase_if(tailSolids, [](const PassageSolid& s) { return s.z1 < -1 && s.drive == 0; });
                std::string tailKey;
                for (const auto& s : tailSolids) tailKey += s.what + "@" + Num(s.z0) + ";";
                if (!tails.insert({tailKey, SignatureOf(walkAlone(pa, ai, si, level, nullptr).tail)}).second)
                    continue;
                for (size_t bi = 0; bi < db.size() && !failed; ++bi) {
                    int lv = level;
                    PassageRun run;
                    for (; lv < kLevelCount; ++lv) {
                        Alone& a = walkAlone(pa, ai, si, lv, nullptr);
                        Alone& b = walkAlone(pb, bi, si, lv, nullptr);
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
                        ++report.cases;
                        run = Run(rules, motion, pace, solids, kLevels[lv], walk);
                        if (run.passable) break;
                    }
                    const std::string where = "'" + codeA + "'" + DrawName(pa, da[ai]) + " then '" + codeB +
                                              "'" + DrawName(pb, db[bi]);
                    if (lv < kLevelCount) {
                        lower(lv, speed, where);
                        continue;
                    }
                    const float depth = run.blockedAt - leadIn;
                    const PieceDef& at = depth < 0 ? pa : pb;
                    report.problems.push_back(
                        {pb.file, "track scene '" + pairScene[{codeA, codeB}] + "': piece " + where +
                                      ": no way through at depth " +
                                      Num((depth < 0 ? depth + pa.length : depth) - at.length / 2) + " of '" +
                                      at.code + "' at speed " + Num(speed) + " (" + run.blockers + ")"});
                    failed = true;
                }
            }
        }
    }
    return report;
}

}  // namespace track_content
