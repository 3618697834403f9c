// The running character: lane changes, jumps, rolls, falls and landings, the move back after a side bump,
// the one buffered command, the tutorial steps, the ceiling check and the ground height for the track; what
// its contacts mean (landings, stumbles, wall rides, hoverboard saves and crashes, hero_collision.cpp) and
// which clip each action plays with which tag (hero_animation.cpp).
//
// Index: tuning · scene links · clips · movement state · commands · life cycle · services · contacts and
// crashes · clip choice · engine callbacks.
//
// The character never moves along z: the track comes towards it. x is moved towards the lane centre and y
// through jumps by the per-frame steps; falls are the rigid body's (gravity plus a downward push). Every
// action has a running flag (`mesStart...`) and a done flag (`done...`). Commands are ignored outside `play`.
// Calls into the parts of the game that sit around the character (power-ups, the bonus road and the balloon,
// the revive dialog, the race, the chaser, the camera) go by name to the linked objects and are skipped when
// nothing there answers; a landing in the balloon scene is handed to `LandingBalloon` on the character.
#pragma once

#include <string>
#include <vector>

#include "game/core/types.h"
#include "game/runner/hero_types.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class Animation;
class Collider;
class Rigidbody;
struct Collision;
}  // namespace engine

class BarrierInformation;

class HeroController : public engine::Behaviour<HeroController> {
public:
    // -- tuning (per character template; these are the declared defaults)
    std::string idHero = "001";    ///< three-digit code of the character
    float costHero = 10000;        ///< price in coins (a whole number)
    int noteHero = 0;              ///< index of its description in the language tables' heroInfoHero
    std::string iconSale;          ///< icon of a sale badge on its thumbnail and showcase; empty: none
    float moveLeftRight = 5;       ///< lane width: x distance between lane centres
    float speedMoveLeftRight = 1;  ///< lane-change speed factor
    float speedMoveBack = 1;       ///< speed factor of the move back after a side bump
    float jumpNormalHeight = 5;    ///< above the take-off point
    float speedJumpNormal = 1;
    float jumpPowerHeight = 7;  ///< super-sneaker jump, above the take-off point
    float speedJumpPower = 1;
    float jumpRocketHeight = 20;  ///< jetpack flight, absolute y
    float speedJumpRocket = 1;
    float jumpJumperHeight = 20;  ///< trampoline jump, absolute y
    float speedJumpJumper = 1;
    float jumpCableHeight = 20;  ///< hoverbike flight, absolute y
    float speedJumpCable = 1;
    float jumpBonusHeight = 10;  ///< bonus-road jump, absolute y
    float speedJumpBonus = 1;
    float balloonHeight = 100;
    float speedBalloonFly = 1;
    float numSpeedAct = 2;        ///< multiplies every move speed and push
    float numSpeedAni = 3;        ///< base clip speed
    float timeFallJumper = 2;     ///< seconds of hover at the top of a trampoline jump
    float timeFallPower = 0.3f;   ///< seconds of hover at the top of a super-sneaker jump
    float timeFallNormal = 0.2f;  ///< seconds of hover at the top of every jump
    float timeFlying = 0;         ///< seconds of balloon flight at the top

    // -- scene links of the template
    engine::Ref<engine::GameObject> pointCheckRay;  ///< child point where the ground and ceiling rays start
    engine::Ref<engine::GameObject> myCollider;  ///< child carrying the body collider (halved for the roll)
    engine::Ref<engine::GameObject> mySkis;      ///< hoverboard model template
    engine::Ref<engine::GameObject> skisHide;    ///< the board model hidden while a flight runs
    engine::Ref<engine::GameObject> skisNow;     ///< the board model attached under the feet (none: no board)
    engine::Ref<engine::GameObject> itemCamera;  ///< a gate the camera follows for a while (destroyed after)
    engine::Ref<engine::Animation> aniHero;      ///< the clip player; none: no clips are played
    /// The follow camera's object; its `ResetTimeFollow` / `SetTimeFollow(float)` are called by name, and a
    /// crash points its `objectFollow` back at the character.
    engine::Ref<engine::GameObject> cameraFollow;

    // -- recorded at creation from the body collider's object
    float originScaleY = 1, originScaleX = 1, originPointY = 0.5f;

    // -- clips, by name in `aniHero` (lists give random variants); empty: the clip is missing
    std::string aniRunNormal, aniRunMagnet, aniRunSkis, aniRunSkisMagnet, aniRunRocket, aniRunRocketMagnet,
        aniRunJumper, aniRunCable, aniRunCableMagnet, aniRunBonus;
    std::vector<std::string> aniJumpNormal, aniJumpMagnet, aniJumpSkis, aniJumpSkisMagnet, aniJumpPower,
        aniJumpMagnetPower, aniJumpSkisPower, aniJumpSkisMagnetPower;
    std::vector<std::string> aniDownNormal, aniDownMagnet, aniDownSkis, aniDownSkisMagnet;
    std::string aniLeftNormal, aniRightNormal, aniLeftMagnet, aniRightMagnet, aniLeftSkis, aniRightSkis,
        aniLeftSkisMagnet, aniRightSkisMagnet, aniLeftRocket, aniRightRocket, aniLeftRocketMagnet,
        aniRightRocketMagnet;
    std::vector<std::string> aniLeftCable, aniRightCable, aniLeftCableMagnet, aniRightCableMagnet;
    std::string aniLeftSkisWall, aniRightSkisWall, aniLeftSkisWallMagnet, aniRightSkisWallMagnet;
    std::string aniFallNormal, aniFallMagnet, aniFallSkis, aniFallSkisMagnet, aniFallRocket, aniFallJumper,
        aniFallCable;
    std::string aniDieFront, aniDieBack, aniDieBackScene, aniDieCatch;
    std::string aniMoveUp, aniMoveDown, aniDriver, aniCallSkis, aniSideLeft, aniSideRight, aniIdleMenu,
        aniActionMenu, aniOhNoMenu;

    // -- movement state
    StatusHero statusHero = StatusHero::run;
    int numberLaneOld = 0;             ///< lane the character is in (or left)
    int numberLaneNew = 0;             ///< lane it is moving to
    engine::Vector3 oldPointBefore{};  ///< lane point to return to after a side bump
    bool mesStartMove = false;
    bool doneMoveLeftRight = true;
    bool stopMoveLeftRight = false;  ///< the running lane change is frozen (a bump)
    float speedMove = 1;             ///< units per second
    int sightCheckMove = 1;          ///< +1 moving right, -1 moving left
    bool mesStartJump = false;       ///< rise of a jump, and the wait at its top
    bool doneJumpHero = true;
    float speedJump = 1;        ///< units per second
    float maxHeightJump = 100;  ///< absolute y of the top of the running jump
    float timeBeginJump = 1;    ///< rise slow-down divisor, 1 to 1.5
    float timeLerpJump = 100;   ///< camera follow factor of the running jump
    float countTimeFallNormal = 0, countTimeFallPower = 0, countTimeFallJumper = 0;  ///< seconds
    bool checkFalling = false;  ///< falling, a landing is awaited
    bool isDown = false;        ///< rolling (collider halved)
    bool mesStartBack = false;
    bool doneBackHero = true;
    float speedBack = 1;  ///< units per second
    int sightCheckBack = 1;
    std::vector<engine::Ref<engine::Collider>> listCollCheck;  ///< barriers near when the move back began
    int handleJumpSkisWall = 0;  ///< 0 none; 1 riding a wall on the left, 2 on the right
    int addMoreMove = 0;         ///< buffered command: 0 none, 1 left, 2 right, 3 up, 4 down
    int checkEnterExitCol = 0;   ///< instance id of the object last stood on
    TypeCollider typeCollider = TypeCollider::front;
    int onlyShowMenu = 0;                             ///< 0 playable; above 0 a menu display copy
    TypeAniRun mesAniRunNow = TypeAniRun::runNormal;  ///< tag of the clip now playing
    TypeAniRun typeAniRun = TypeAniRun::runNormal;    ///< current run set
    bool overBonusRoad = false;                       ///< the bonus road is being left
    bool mesFlyBalloon = false;                       ///< the balloon flight runs

    // -- commands (touch input); a refused command is buffered when `checkMoreMove`
    void MoveLeft(bool checkMoreMove);
    void MoveRight(bool checkMoreMove);
    void MoveUp(bool checkMoreMove);
    void MoveDown(bool checkMoreMove);

    // -- life cycle
    /// 0: the playable character; above 0 a menu copy (its body and collider are removed).
    void SetupShowMenu(int indexValue);
    /// Puts the character at the start of a run (also after a revive).
    void ReStart();
    void ResetStatus();

    // -- services
    engine::Vector3 GetOldPoint() const { return oldPointBefore; }
    /// Height of the ground under the middle lane; 0 when none is found.
    float GetGroundNear();
    /// True when the ground below the check point is at most `heightCheck` away (or there is none).
    bool CheckNearGround(float heightCheck);
    void JumpHero();
    void BackHero(float timeMore);
    void HandleBackHero(float timeMore);
    void HandleOnTerrain();
    bool ResetDown(bool addFore, bool checkDown);
    /// True when a fall began.
    bool SetFallingAfterAction(bool addFore, bool checkDown);
    void SetReturnRunBasic(bool autoReturn);
    void AutoControlLast();
    /// An instant downward velocity change of `value` x game speed x action speed.
    void AddForceHero(float value);
    void RemoveForceHero(bool sleep);
    void SetRigibodyNormal();
    void RemoveSpeedSlow();
    void SetLaneFollowItem(float pointItems);
    void GetCollWhenBack();
    /// Every 0.5 s: a ceiling above locks the head-start button, open sky unlocks it.
    void CheckCeintBlock();

    // -- contacts and crashes (hero_collision.cpp)
    /// The crash: the crash clip and state of its kind, `over`, and the revive offer 1 to 3 s later. On the
    /// bonus road it only ends the bonus road; nothing in `stop` or once the run is already `over`.
    void ColliderWithBarrier(TypeFalling typeDie);
    /// The stumble (only in `play`, not in the tutorial): the chaser one step nearer, and when it was near
    /// already the catch (or the hoverboard is lost); otherwise the track slows until the move back ends.
    void ColliderObjectSlowSpeed();
    /// The chaser falls back one step (at most to far).
    void UpdateFarEnemy();
    /// In a live race, a stumble that still holds the track (nobody moved on) `timeFarEnemy` seconds later
    /// is a catch: otherwise a runner left standing at an obstacle would keep the race from ever ending.
    void CatchStandingHero();
    /// A crash or a catch absorbed by the hoverboard: obstacles and items around are cleared, the board ends.
    void RebornSkis();
    /// Clears the obstacles and items within `range` of the character, except gates, tunnel marks and
    /// obstacles that are never cleared (a hoverboard save, a revive).
    void ClearAroundHero(float range);
    /// Opens the revive offer (a delayed call after a crash); a live race is cancelled instead.
    void ShowBoxSaveMe();
    /// The broken-glass overlay after the back-scene crash, once its clip has ended.
    void ShowPanelCrack();
    /// The camera follows the character again; a gate it followed is destroyed.
    void SetBackObjectFollow();
    /// Stops the run without a crash (a live race won).
    void SetStopGame();

    // -- clip choice (hero_animation.cpp)
    /// Plays `aniClip` and tags it; nothing (tag unchanged) without a player or with a missing clip.
    /// `maxSpeed` -1: no cap.
    void CallAniNew(const std::string& aniClip, TypeAniRun typeAni, bool loopAni, float speedMore,
                    float speedAdd, float maxSpeed);
    /// A menu clip at `speedAni`; returns its length / `speedAni`, 0 without a player or that clip. No tag.
    float CallAniMenu(const std::string& aniClip, float speedAni, bool loopAni);
    /// The run clip of the current run set, looped at the run speed (none for the bonus set).
    void PlayRunClip();
    /// The run clip of the current run set once at plain speed (the trampoline's take-off, a board taken
    /// without a call-up clip).
    void PlayRunClipOnce();
    /// The bonus road's run clip once (tag `runBonus`); the run set becomes `runNormal`.
    void PlayAniRunBonus();
    /// The side-step clip of the run set, once at 0.75.
    void PlaySideClip(bool moveLeft);
    /// A jump clip of the run set (a random variant), with or without super sneakers.
    void PlayJumpClip();
    /// A roll clip of the run set (a random variant), once.
    void PlayDownClip();
    /// The fall clip of the run set (when it has one); `statusHero` becomes `fall` in every case.
    void SetAniFalling();
    /// The run set after a flight, from the hoverboard and the magnet; no clip.
    void SetAniAfterFall();
    /// The fall clip of the flight that ends (jetpack, trampoline, hoverbike), then `SetAniAfterFall`.
    void PlayAniEndFlight();
    void PlayAniCallSkis();
    /// The wall-ride clip of that side (its magnet variant while the magnet is on).
    void PlayAniWall(bool left);
    /// Looks aside after a move back, left or right by even chance.
    void PlayAniSeeSide();
    void PlayAniDie(TypeFalling typeDie);
    void PlayAniBalloonUp();
    void PlayAniBalloonDriver();
    void PlayAniBalloonDown();
    /// The idle clip looped at speed 1 (a live race won, the bonus road's chest).
    void PlayAniIdleMenu();
    bool CheckAniRunBasic() const;
    bool CheckAniAllowReturnRun() const;
    bool CheckAniAllowJump() const;
    bool CheckAniAllowDown() const;

    // -- engine callbacks
    void Awake() override;
    void Update() override;
    void OnCollisionEnter(const engine::Collision& collision) override;
    void OnCollisionExit(const engine::Collision& collision) override;

    static void RegisterMethods(engine::MethodList<HeroController>& m) {
        m.Add<&HeroController::MoveLeft>("MoveLeft")
            .Add<&HeroController::MoveRight>("MoveRight")
            .Add<&HeroController::MoveUp>("MoveUp")
            .Add<&HeroController::MoveDown>("MoveDown")
            .Add<&HeroController::SetupShowMenu>("SetupShowMenu")
            .Add<&HeroController::ReStart>("ReStart")
            .Add<&HeroController::ResetStatus>("ResetStatus")
            .Add<&HeroController::JumpHero>("JumpHero")
            .Add<&HeroController::BackHero>("BackHero")
            .Add<&HeroController::HandleBackHero>("HandleBackHero")
            .Add<&HeroController::HandleOnTerrain>("HandleOnTerrain")
            .Add<&HeroController::AutoControlLast>("AutoControlLast")
            .Add<&HeroController::SetRigibodyNormal>("SetRigibodyNormal")
            .Add<&HeroController::RemoveSpeedSlow>("RemoveSpeedSlow")
            .Add<&HeroController::SetLaneFollowItem>("SetLaneFollowItem")
            .Add<&HeroController::SetAniFalling>("SetAniFalling")
            .Add<&HeroController::UpdateFarEnemy>("UpdateFarEnemy")
            .Add<&HeroController::CatchStandingHero>("CatchStandingHero")
            .Add<&HeroController::CheckCeintBlock>("CheckCeintBlock")
            .Add<&HeroController::ColliderObjectSlowSpeed>("ColliderObjectSlowSpeed")
            .Add<&HeroController::RebornSkis>("RebornSkis")
            .Add<&HeroController::ShowBoxSaveMe>("ShowBoxSaveMe")
            .Add<&HeroController::ShowPanelCrack>("ShowPanelCrack")
            .Add<&HeroController::SetBackObjectFollow>("SetBackObjectFollow")
            .Add<&HeroController::SetStopGame>("SetStopGame");
    }

private:
    std::vector<engine::Collider*> nearBarriers_;  // scratch of GetCollWhenBack's query, room kept
    void MoveSide(bool moveLeft, bool checkMoreMove);
    void MoveHero(bool moveLeft);
    void SetDoneMoveLeftRight();
    void SetFallJumpHero();
    void SetDoneBackHero();
    void ReturnRunBasic();
    void RunMoveHero(float dt);
    void RunJumpHero(float dt);
    void RunBackHero(float dt);
    void LeaveWorld();
    void Landing();
    /// A left or right contact: a crash during a move back, a wall ride on a hoverboard, or a stumble.
    void SideContact(bool left, const BarrierInformation* info);

    const std::string* RunClip(TypeAniRun runSet) const;
    const std::string& PickClip(const std::vector<std::string>& clips);

    // The surroundings, each skipped when missing.
    engine::Rigidbody* Body() const;
    engine::Vector3 RayPoint() const;
    bool FlyingItemActive() const;
    bool HasFlightTimerBar() const;
    void ShowGuide(const std::string& text, const engine::Vector3* arrowAngles);
    void CameraResetTimeFollow();
    void CameraSetTimeFollow(float value);
    void SetColliderRolled(bool rolled);
};
