// A player that plays by itself through the same input as a person: pointer presses, moves and releases in
// screen pixels handed to the event system (swipes, double taps, button taps). It taps play, runs, swipes
// around what the track brings, revives with keys when it has them and refuses otherwise, and after each end
// of a run starts the next one from the results page's play button or the main page.
//
// Deciding: while the character stands free, every few frames it plays each possible command forward over a
// short horizon (the character's lane change, jump and roll as its tuning makes them, the obstacles on the
// laid pieces coming at the track's speed plus their own drive) and takes the one that meets an obstacle
// latest, doing nothing while nothing is in the way. The forward play moves the character as HeroController
// does: the slowing rise, the wait at the top, the fall under gravity after a downward push, landing on the
// road or on the roof of a long obstacle (a car, a container) and falling off its end; feet must pass well
// above a short one (a fence, a sawhorse). A roll in the air drops the character fast; a fall off an edge or
// from a flight is steered like the run itself. When no single command clears the way it looks for a pair (a
// jump, then a lane change in the air or after landing); with no way out it rides a hoverboard (a double tap)
// when it has one, and it presses the head-start button at the start of a run when it has a head start. On
// a first start it plays the tutorial as a new player does, following the prompt it shows. Having held the
// top speed for a while it stops dodging, so that the run ends and the game goes on to the next one (a player
// that only dodges would otherwise stay in one run). Everything it reads is the game's own state; it draws no
// random numbers, so a run with the same seed is the same run.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/core/types.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

class BarrierController;
class BarrierInformation;
class HeroController;
class PageMainGame;
class TerrainController;

namespace engine {
class Collider;
}

struct AutopilotSettings {
    int reactionFrames = 20;        ///< frames it waits before tapping a button that has just appeared
    int thinkEveryFrames = 3;       ///< frames between two looks at the track ahead
    float horizon = 3.5f;           ///< seconds it plays each command forward
    float afterAction = 0.8f;       ///< seconds checked after a lane change or a jump has ended
    float longestLook = 8;          ///< seconds it plays a command forward at most
    float longestPairWait = 1.5f;   ///< seconds: how long a pair of commands may wait to be given
    float waitWhileFarther = 1.2f;  ///< seconds: without a clear way it waits while the hit is farther
    float simStep =
        1.0f / 60;  ///< seconds per step of that forward play (one frame: coarser steps miss close calls)
    float timeMargin = 0.015f;  ///< seconds of leeway before and after an obstacle passes the character
    float lastingLook = 1.5f;  ///< seconds a way out must stay open after it (and a command after it) is done
    float swipePixels = 120;   ///< reference pixels a swipe travels
    int stuckGuideFrames = 600;  ///< frames without tutorial progress after which it leaves the run
    /// Seconds at the top speed after which it stops dodging, so that the run ends and the next one begins
    /// (negative: it plays on as long as it can).
    float holdTopSpeed = 20;
    /// False: it goes through the menus and dialogs only and never steers a run, like a player who taps
    /// play and then leaves the screen alone.
    bool steer = true;
    /// Races instead of playing alone: at the menu it opens the quick match and waits for a rival; each race
    /// ends with the result dialog's button. After `races` races it asks the program to quit.
    bool race = false;
    int races = 1;
    /// Between runs it spends coins through the pages' buttons: upgrades first, then a hoverboard in the
    /// shop, then the cheapest board it does not own on the character page.
    bool shop = false;
};

class Autopilot : public engine::Behaviour<Autopilot> {
public:
    AutopilotSettings settings;

    // -- what it did (for the report)
    int taps = 0, swipes = 0, doubleTaps = 0, headStarts = 0;
    int letGo = 0;      ///< runs it stopped dodging in, having held the top speed for `holdTopSpeed`
    int racesDone = 0;  ///< race results it acknowledged
    std::vector<std::string> purchases;  ///< what its shop visits bought, e.g. "upgrade 2 to level 1"
    int missionsAccepted = 0, challengesAccepted = 0;  ///< records it took in the dialogs
    int missionsDone = 0, challengesDone = 0;

    /// A pointer event it gave: `kind` 0 down, 1 move, 2 up; `frame` the frame it was given in.
    struct GivenTouch {
        uint64_t frame = 0;
        int kind = 0;
        engine::Vector2 at;  ///< screen pixels
    };
    /// When set, every pointer event it gives is added here (a run's input, to replay without the player).
    std::vector<GivenTouch>* record = nullptr;

    void Awake() override;
    void Update() override;

    /// The command it would give now: 0 none, 1 left, 2 right, 3 up, 4 down (for tests); -1 when it cannot
    /// look (no character or track).
    int Decide();

private:
    enum class Kind : uint8_t { Down, Move, Up };
    struct Touch {
        Kind kind;
        engine::Vector2 at;  ///< screen pixels
    };
    struct Box {
        engine::Vector3 min, max;
        float speed;  ///< own drive towards -z, units per second (positive: coming closer)
        bool drives;
        bool standable;         ///< long enough to land and run on
        bool touching = false;  ///< already against the character: no new hit can come of it
    };
    struct PieceParts {
        std::vector<engine::Ref<engine::Collider>> colliders;
        std::vector<BarrierInformation*> infos;
        std::vector<BarrierController*> drivers;             ///< null when the part does not drive
        std::vector<engine::Ref<engine::Collider>> magnets;  ///< magnets to pick up, which end a roll
    };
    /// What a piece holds that the look-ahead reads (found once per pooled piece).
    std::unordered_map<int, PieceParts>::iterator Learn(engine::GameObject* piece);
    /// Learns every piece of the pool `piece` belongs to.
    void LearnPool(engine::GameObject* piece);
    /// The track controller, found once.
    TerrainController* Track();

    void Queue(Kind kind, engine::Vector2 at);
    void Tap(engine::GameObject* button);
    void Swipe(int command);
    void DoubleTap();
    /// Presses the head-start button: at the start of a run (once a run, with one in stock) or when the
    /// tutorial asks for it; true when it was pressed.
    bool UseHeadStart();
    bool Menus();
    /// One shop visit at the menu before each run; false when it is over (or not wanted).
    bool Shop(PageMainGame& page);
    bool Records(PageMainGame& page);
    void CountRewards();
    /// The main page, found once (again after a scene load).
    PageMainGame* MainPage();
    void PlayStep();
    void GatherObstacles(float reach);
    /// True while a stumble holds the track still (it moves again once a lane change, move back or jump
    /// ends).
    bool TrackHalted(const HeroController& hero) const;
    /// One command of a plan; `air`: a lane change given the moment the jump before it has risen; `at`:
    /// given this many seconds after the step before it began (negative: once that one has ended).
    struct Step {
        int command = 0;
        bool air = false;
        float at = -1;
    };
    /// Up to three commands in turn, the first given after `delay` seconds of running on.
    struct Plan {
        std::array<Step, 3> steps{};
        int count = 0;
        float delay = 0;
    };
    /// The state of a forward play at one of its steps.
    struct Forward {
        float t = 0, x = 0, y = 0, floor = 0, targetX = 0, slowDown = 1, hover = 0, powerHover = 0, vy = 0,
              top = 0, riseSpeed = 0, rollLeft = 0, stepBegan = 0, limit = 0, startAt = 0;
        bool side = false, jumping = false, rising = false, onGround = true, slamming = false, begun = false,
             locked = false;
        int k = 0;        // the step of the plan now going on
        int current = 0;  // its command
        size_t entered = 0;
        int sincePruned = 0;
    };
    /// Seconds until the character meets an obstacle when it follows `plan` (with none, it just runs on
    /// over the horizon), checked until `tail` seconds after the plan's last command has ended; a huge
    /// number when it meets none.
    /// With `atEnd`, the play as it was when the plan's last step ended (its `t` then; left as it is when
    /// the play never got there): the same plan with more steps, or another tail, goes on from there
    /// (Continue) as it would from the start, since everything before depends only on the steps so far.
    /// With `starts`, the play's state at the start of each of its steps is added there (while it has room).
    float Simulate(const HeroController& hero, const Plan& plan, float tail, Forward* atEnd = nullptr,
                   std::vector<Forward>* starts = nullptr) const;
    /// Simulate for a plan given after a delay, from the play without a plan of this look (stillStarts_).
    float SimulateDelayed(const HeroController& hero, const Plan& plan, float tail, Forward* atEnd) const;
    /// Simulate for `plan` from `end`, the moment its step `end.k` ended, as Simulate of a plan with those
    /// steps left it.
    float Continue(const HeroController& hero, const Plan& plan, float tail, const Forward& end) const;
    /// The play of `plan` before its first step: the character as it is now.
    Forward Begin(const HeroController& hero, const Plan& plan) const;
    /// The play goes on once a step has ended: the next step, or `tail` seconds after the last.
    void StepEnded(const Plan& plan, float tail, Forward& s) const;
    /// Plays on from `s` (`resumed`: from the moment a step ended, as Continue) until a hit or the limit.
    float Run(const HeroController& hero, const Plan& plan, float tail, Forward& s, bool resumed,
              Forward* atEnd, std::vector<Forward>* starts) const;
    /// True when some way on is left once `plan` is done (checked well past its end).
    /// `end`: Simulate's state when the plan's last step ended, when it got there.
    bool Lasting(const HeroController& hero, Plan plan, const Forward* end = nullptr) const;
    /// Whether the character takes `command` now (or keeps it for when the action now going on ends).
    bool Allowed(const HeroController& hero, int command) const;
    /// Seconds until a power-up that stands a rolling character up comes or goes (the magnet's or the
    /// hoverboard's bar ends); a huge number when none will.
    float RollBreak() const;
    /// Seconds until the timer bar of `kind` closes; a huge number when none runs.
    float BarLeft(TypeItems kind) const;
    /// False when an obstacle over lateral `x` (above `y`, up to `height`) stands at the character `t`
    /// seconds ahead: the ray a super-sneaker jump looks up with.
    /// `near`: the standing obstacles near the character at `t` (NearAt) in place of all of them.
    bool RoomAbove(float x, float y, float t, float height,
                   const std::vector<uint32_t>* near = nullptr) const;
    /// The height the character stands on at lateral `x` with its feet at `y`, `t` seconds ahead: the
    /// highest top of a long obstacle or ramp slope under its body, `floor` where there is none.
    float Support(float x, float y, float t, float floor, const std::vector<uint32_t>* near = nullptr) const;
    /// Brings near_ to the standing obstacles that a look `t` seconds ahead can meet or stand on (the ones
    /// from index `entered` on have not come near yet), `t` growing from one call to the next.
    /// `sincePruned`: calls since those left behind were last dropped.
    void NearAt(float t, size_t& entered, int& sincePruned) const;
    static constexpr int kPruneEvery = 8;
    /// Whether NearAt has anything to do at `t`: a standing obstacle comes near, or it is time to drop those
    /// behind.
    bool NearChanges(float t, Forward& s) const;
    /// The height of a ramp's slope under the character `t` seconds ahead.
    float RampHeight(const Box& ramp, float t) const;
    /// How far below its slope the character may be and still be carried up it.
    float RampReach(const Box& ramp) const;
    /// True when the character at lateral `x` is over the ramp `t` seconds ahead.
    bool OverRamp(const Box& ramp, float x, float t) const;
    /// True when the character at (`x`, `y`) `t` seconds ahead runs up a ramp that leads onto `box`.
    bool UpRampOnto(const Box& box, float x, float y, float t) const;
    engine::Vector2 Screen() const;
    engine::Vector2 Scaled(engine::Vector2 reference) const;
    bool Waited(engine::GameObject* shown);

    std::array<Touch, 16> queue_{};
    int head_ = 0, count_ = 0;
    int cooldown_ = 0;
    int thinkIn_ = 0;
    int guideStep_ = -1, guideFrames_ = 0;
    // 0: not shopped since the last run; 1-4 in the shop, 5-9 buying a board on the character page, 10-15
    // taking the day's mission and challenge
    static constexpr int kRecordSteps = 10, kShopDone = 16;
    static constexpr int kDownloadFrames = 600;  // frames it waits for a dialog's download at most
    int shopStep_ = 0;
    std::string boardToBuy_;
    int coinsBeforeTap_ = -1;
    std::string pendingPurchase_;  // what the last shop press buys, once its coins are gone
    std::string lastMissions_, lastChallenge_;
    bool rewardsSeen_ = false;
    bool leaveRun_ = false;          // the pause dialog is opened to go home
    bool doubleCoinsAsked_ = false;  // the double-coins offer of this run's results was taken
    bool headStartTaken_ = false;    // this run has had its chance of a head start
    int swipeSide_ = 0;
    int airMove_ = 0;
    double slamAt_ =
        -1;             // game time of a roll planned in the air with the jump now going on (negative: none)
    float stuckX_ = 0;  // the character's x while a lane change may be stuck against an obstacle
    int stuckFrames_ = 0;  // a lane change to give once the jump now going on has risen (0: none)
    engine::Ref<engine::GameObject> waitingFor_;
    int waited_ = 0;
    engine::Ref<TerrainController> track_;
    engine::Ref<PageMainGame> mainPage_;
    std::unordered_map<int, PieceParts>
        parts_;                           // by piece instance id; pieces are pooled, so this stays small
    std::vector<Box> boxes_;              // the ones that drive first, then by near end
    size_t drivers_ = 0;                  // how many of boxes_ drive
    mutable std::vector<uint32_t> near_;  // indices of standing boxes near the character in a forward play
    std::vector<Forward> stillStarts_;    // the steps of this look's play without a plan
    std::vector<Box> pickups_;            // magnets ahead
    std::vector<Box> ramps_;              // ramps ahead (their slope faces the character)
    float rollBreakAt_ = 1e9f;
    float powerEndAt_ = 0;  // seconds until the super sneakers run out
    bool afterFlight_ =
        false;  // a flight (or the bonus road, or the balloon) has ended and the fall from it goes on
    float atTopSpeed_ = 0;    // seconds of this run at the top speed
    bool lettingGo_ = false;  // it has stopped dodging for this run
    int runsSeen_ = 0;        // runs ended so far
    float trackSpeed_ = 0;
    double rollStarted_ = -100;  // game time of its last roll
};
