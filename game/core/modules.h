// The game state: one process-wide set of fields that every subsystem reads and writes, and the static
// operations that more than one subsystem needs.
//
// Index: run state and versioning · player totals · limits and tuning · current run · menu and settings ·
// track resume · missions · social and rivals · server addresses · races · resources and sounds ·
// scene links · operations · store operations.
//
// Links to scene objects are Ref<GameObject> (empty until the main page or the resource list fills them);
// the UI element on a linked object is found on it when used.
#pragma once

#include <string>
#include <vector>

#include "game/core/types.h"
#include "platform/audio/audio.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class Device;
}

using engine::GameObject;
using engine::Ref;

/// A local date and time as the game stores it.
struct LocalDateTime {
    int year = 2000, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
};

/// Where an item model goes on one character body.
struct SetupItemBody {
    std::string codeBody;
    std::string nameBoneAdd;
    engine::Vector3 localPoint;
    engine::Vector3 localAngle;
    engine::Vector3 localScale{1, 1, 1};
};

/// A collectable kind of the missions: its icon and the model the mission items on the track carry.
struct ListMissionsClass {
    std::string icon;  ///< sprite name
    Ref<GameObject> model;
};

/// A challenge letter and the model the letter items on the track carry.
struct ListChallengeClass {
    std::string value;
    Ref<GameObject> model;
};

/// Placement records of a wearable item template, one per character body.
class ItemAddHero : public engine::Behaviour<ItemAddHero> {
public:
    std::vector<SetupItemBody> setupItem;
};

class Modules {
public:
    // -- run state and versioning
    static StatusGame statusGame;
    static int versionCode;

    // -- totals of the player (saved)
    static int totalKey;
    static int totalCoin;
    static float totalScore;
    static int totalSkis;
    static int totalScoreBooster;
    static int totalHeadStart;
    static int levelUpgradePower, levelUpgradeMagnet, levelUpgradeRocket, levelUpgradeXPoint,
        levelUpgradeCable, levelUpgradeSkis;
    static std::string codeHeroUse;
    static std::string codeSkisUse;
    static std::vector<std::string> listHeroUnlock;
    static std::vector<std::string> listSkisUnlock;

    // -- limits and fixed tuning
    static const int maxLevelItem;
    static const float timeAddPerLevel;
    static const int maxHoverboard;
    static const int maxHeadstart;
    static const int maxScorebooster;
    static const engine::Vector2 timeUseSkis, timeUsePower, timeUseMagnet, timeUseRocket, timeUseXPoint,
        timeUseCable;
    static const float maxSpeedGame;
    static const float moreSpeedAni;
    static const float maxSpeedAni;
    static const float speedSlowCollider;
    static const float speedAddUseRocket;
    static const int timeFarEnemy;
    static const float rangeReborn, rangeRunObj, rangeShowCoin, rangeTakeOff, rangeHireBack;
    static const float timeShowChest;
    static const engine::Vector2 KTCScenes;
    static const int coinBonusInvite;
    static const engine::Color colorListLine;
    static const float requestTime;
    static const float maxTime;
    static const int timeShowInterstitial;
    static const engine::Vector2 numberSkisBonus;
    static const engine::Vector2 numberKeyBonus;
    static const std::string codeSkisReward;
    static const std::string codeHeroReward;
    static const float maxPitchCoin;
    static const float minPitchCoin;
    static const float numChangePith;

    // -- current run
    static float speedGame;
    static float speedAddMoreUse;
    static int coinPlayer;
    static float scorePlayer;
    static int xPointPlayer;
    static int numberXpoint;
    static float totalScoreNow;
    static int totalMysteryBox;
    static int timeSaveMe;
    static bool useSkis, usePower, useMagnet, useRocket, useJumper, useXPoint, useCable, useBonus;
    static bool allowUseHoverbike;
    static bool startBonusRoad;
    static int distanceEnemy;
    static bool showScorePlay;
    static bool runGameOverEffect;
    static bool getPointFirst;
    static bool runAffterDownBonus;
    static bool startViewOnline;
    static float pitchCoin;
    static float oldTime;
    static float oldTimePlayCoin;

    // -- menu flow and settings
    static bool autoTapPlay;
    static std::string nextPageOpenBox;
    static std::string itemBonusViewAds;
    static int indexLanguage;
    static int autoCheckLang;
    static int volumeBackground;
    static int volumeAction;
    static int reducedEffect;
    static int skyEffect;
    static int valueSensitivity;
    static int countryEnemy;
    static int curvedWorld;
    static int clickRate;
    static int totalUseGame;
    static std::string gameGuide;
    static int stepGuide;

    // -- track resume (saved)
    static int indexTypeTerrain;
    static int indexRunTerrain;
    static float pointRunTerrain;
    static float pointHeroTerrain;
    static std::string listCodeTerrain;

    // -- missions and challenges
    static bool newMissions, newChallenge;
    static std::string dataMissionsUse, dataChallengeUse, dataMissionsOld, dataChallengeOld;
    static std::string dataMissionsNew, dataChallengeNew;
    static int indexItemMissions, totalItemMissions, runItemMissions;
    static std::vector<std::string> listTextRequire, listTextColect;
    static std::vector<ListMissionsClass> listMissions;
    static std::vector<ListChallengeClass> listChallenge;
    static bool autoGetMissions, autoGetChallenge;

    // -- social network and rivals
    static std::string fbName;
    static std::string fbLinkAvatar;
    static std::string fbMyAvatar, fbEnemyAvatar;  ///< sprite names; empty for none
    static std::vector<std::string> fbAvatarEnemy, fbNameEnemy;
    static std::vector<float> fbHighScore;
    static std::string bonusFacebook;
    static int coinMaxInvite;
    static Ref<GameObject> facebookController;
    static std::string linkStoreGame;
    static std::string linkIconGame;
    static std::string linkChange;

    // -- score server addresses: the base address (a setting) followed by each script path
    static std::string linkPost, linkGet, linkGetCountry, linkGetDataMultiplayer, linkGetMissions,
        linkGetChallenge;
    /// Sets every server address from one base address ("http://127.0.0.1:8080/").
    static void SetServerBase(const std::string& base);

    // -- adverts
    static int runTimeShowInterstitial;

    // -- live races
    static std::string namePlayOnline, nameRoomOnline;
    static std::vector<std::string> listNamePlayer;
    static Ref<GameObject> networkManager;
    static int winNow, loseNow, failNow;
    static int bonusFirst;
    static int totalWin;
    static int bonusWin;

    // -- character and hoverboard templates
    static std::vector<Ref<GameObject>> listHeroUse, listSkisUse;

    // -- resources copied in at start-up
    static std::vector<std::string> listIconItem, listIconBonus;  ///< sprite names
    static std::string iconHeadStart, iconScoreBooster, iconAvatarNull;
    static engine::AudioSystem* audio;      ///< the audio service (null: no sound at all)
    static engine::AudioPool* audioSource;  ///< the pool of sources for one-shot sounds
    static engine::AudioClipId audioBackgrond, audioRoadBonus, audioButton, audioTapPlay, audioOpenBox,
        audioSwipeMove, audioSwipeUp, audioSwipeDown, audioUpSkis, audioCollider, audioColliderDie,
        audioSurprise, audioShowMessage, audioRocket, audioCable, audioTrapoline, audioBrokenGlass,
        audioParReborn, audioParColSkis, audioBonusText, audioEatBonusBox, audioPoStart, audioPoNear,
        audioPoFar;
    static Ref<GameObject> listResources, poolTerrains, poolOthers;

    // -- scene links copied in by the main page
    static Ref<GameObject> containMainGame, containHeroConstruct, containAchievement, containShopItem,
        containHighScore, containOpenBox;
    static Ref<GameObject> textCoinPlay, textScorePlay, textXPointPlay, textHighScore;
    static Ref<GameObject> containMesItems, containButtonBuy;
    static Ref<GameObject> panelShowEatItemsLeft, panelShowEatItemsRight, panelEffectAddPoint;
    static Ref<GameObject> panelHighScoreNow, panelViewEnemy, panelGameGuide, panelMissions, panelChallenge,
        panelBonus, panelCrackGlass, panelBGEffectBonus, panelTextEffectBonus, panelTextEffectWinLose,
        parentResultOnline, panelFakeCity;
    static Ref<GameObject> parSpeedFly, parReborn, parSkisCollider;
    static Ref<GameObject> mesSaveMeBox, mesNotEnoughKey, bonusFirstBox, resultOnlineBox;
    static Ref<GameObject> itemShoeLeft, itemShoeRight, itemMagnet, itemRocket, itemCable;
    static Ref<GameObject> mainCharacter;
    static Ref<GameObject> textDebug;
    /// The object that carries the main page (calls by name to the page go to it) and the chaser copy the
    /// page made (its createEnemyLeft); both set by the page.
    static Ref<GameObject> mainPage, createEnemyLeft;

    // -- device services used by the operations (set at start-up)
    static engine::Device* device;

    // -- operations
    // Operations that use a higher folder's types are declared here and defined in that folder (the track's
    // in game/track/modules_track.cpp, the character's in game/runner/modules_runner.cpp and run_flow.cpp,
    // the main page's in game/ui/page_main_game.cpp); core itself never calls them.
    static void ResetGame();
    static void RebornGame();
    static engine::Vector2 GetTimeItemUse(TypeItems codeItem);
    static int SecondsToTimePerFrame(float seconds);
    static int IntParseFast(const std::string& value);
    static GameObject* FindChildByName(GameObject* obj, const std::string& name);
    static void SetLayer(GameObject* parent, const std::string& layerName, bool includeChildren);
    // Worn models and timer bars: SetModelUseItem, SetPanelShowItem, KeepClosedPanel and PrepareKeptCopies
    // are defined with the character (game/runner/modules_runner.cpp).
    static GameObject* SetModelUseItem(GameObject* tran, const std::string& codeBody, GameObject* itemAdd,
                                       const std::string& nameItem, bool autoScale);
    static void RemoveModelUseItem(GameObject* tran, const std::string& nameItem);
    /// Takes a worn model off for good, as destroying it would (it is gone at the end of the frame, every
    /// Ref to it then null), but keeps it switched off for SetModelUseItem to use again.
    static void KeepModelUseItem(GameObject* copy);
    static GameObject* HideModelUseItem(GameObject* tran, const std::string& nameItem);
    static void SetPanelShowItem(TypeItems codeItem, const std::string& icon);
    /// Closes a timer bar for good: it is kept, switched off, for SetPanelShowItem to use again.
    static void KeepClosedPanel(GameObject* bar);
    /// As play begins: a copy of each worn model and kKeptBarsPerColumn bars of each timer column wait
    /// switched off (as after a use), so that the run's power-ups make no copies of them.
    static void PrepareKeptCopies();
    static constexpr int kKeptBarsPerColumn = 4;
    static void SetAllowHoverbike(bool valueSet);
    /// Sets the main page's swipe distances from `valueSensitivity` (defined with the main page, game/ui).
    static void UpdateValueSensitivity();
    static void ShowPanelEffectAddPoint(int pointAdd, engine::Vector3 location, GameObject* parent,
                                        float timeDestroy);
    static void PlayAudioClipFree(engine::AudioClipId audio, bool typeCoin);
    static void PlayAudioClipLoop(engine::AudioClipId audio, GameObject* tran);
    /// Local date and time stored under `firstSave` + "Year" … "Second", each defaulting to now.
    static LocalDateTime LoadOldDateTime(const std::string& firstSave);
    static void SaveNewDateTime(const std::string& firstSave);
    /// Stores the track's resume point in the game state and saves it (defined with the track).
    static void UpdateIndexRunTerrain();
    /// The bonus-road banner (type 2 when the bonus road begins).
    static void ShowMessageBonusRoad(int typeMessage);

    // -- run flow (defined with the character, game/runner/run_flow.cpp: a crash hands the run to it)
    /// Revives the crashed run for 2^timeSaveMe keys; false (and nothing changed) with too few keys.
    static bool HandleReborn();
    /// The first run that ends pays 5000 coins and hoverboard codeSkisReward, then opens its dialog.
    static void ShowBonusFirst();
    /// The end of a run: advert pacing, resume point, coins and best score stored, the results page.
    static void HandleGameOver();
    /// Counts an advert opportunity; shows a full-screen advert every timeShowInterstitial-th one.
    static void CheckShowAds();
    /// The race win (0) or lose (1) banner, with an optional coin bonus.
    static void ShowMessageWinLose(int typeMessage, const std::string& textTitle, int valueBonus);
    /// A mission or challenge reward: 0 coins, 1 keys, 2 hoverboards, 3 head starts, 4 score boosters.
    static void BonusMissionsChallenge(int indexBonus, const std::string& title, int valueBonus,
                                       engine::Vector3 pointShow);

    // -- saved data
    static void LoadDataSave();
    static void SaveScore();
    static void SaveCoin();
    static void SaveKey();
    static void SaveSkis();
    static void SaveHeadStart();
    static void SaveScoreBooster();
    static void SaveBodyHero();
    static void SaveSkisHero();
    static void SaveLevelRocket();
    static void SaveLevelPower();
    static void SaveLevelMagnet();
    static void SaveLevelXPoint();
    static void SaveLevelCable();
    static void SaveLevelSkis();
    static void SaveListHeroUnlock();
    static void SaveListSkisUnlock();
    static void SaveBonusFacebook();
    static void SaveCheckLanguage();
    static void SaveSettingValue();
    static void SaveRateGame();
    static void SaveCheckInviteFB();
    static void SaveIndexTypeTerrain();
    static void SaveIndexRunTerrain();
    static void SavePointRunTerrain();
    static void SavePointHeroTerrain();
    static void SaveCodeRunTerrain();
    static void SaveGameGuide();
    static void SaveDataMissions();
    static void SaveDataChallenge();
    static void SaveDataMissionsOld();
    static void SaveDataChallengeOld();
    static void SaveNetworkNamePlay();
    static void SaveNetworkNameRoom();
    static void SaveBonusWinFirst();

    /// Puts every field back to its initial value and empties every link (tests, a fresh start).
    static void ResetToInitialValues();

private:
    // Defined with the character, as the timer bars' operations above.
    /// A closed timer bar made from `tpl` waiting under `container` (see KeepClosedPanel); null when none.
    static GameObject* TakeKeptPanel(GameObject* container, const GameObject* tpl);
    /// Whether `o` is a closed bar made from `tpl` (see KeepClosedPanel).
    static bool IsKeptPanelOf(const GameObject* o, const GameObject* tpl);
};
