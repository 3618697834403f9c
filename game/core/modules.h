// The game state: one process-wide set of fields that every subsystem reads and writes, and the static
// operations that more than one subsystem needs.
//
// Each subsystem owns its state as a struct with default member values in its folder's `*_state.h`
// (RunState, FlowState, ResourceLinks and SceneLinks in core; ProgressionState and MissionsState in
// progression; SettingsState in ui; TrackResumeState in track; SocialState, OnlineState, RaceState in
// social, online and multiplayer). Modules holds one of each, and every field below is a name for a
// member of one of them, so a reset is the assignment of a fresh struct.
//
// Index: the states · run state and versioning · player totals · limits and tuning · current run · menu
// and settings · track resume · missions · social and rivals · server addresses · races · resources and
// sounds · scene links · operations · store operations.
//
// Links to scene objects are Ref<GameObject> (empty until the main page or the resource list fills them);
// the UI element on a linked object is found on it when used.
#pragma once

#include <string>
#include <vector>

#include "game/core/core_state.h"
#include "game/core/types.h"
#include "game/multiplayer/race_state.h"
#include "game/online/online_state.h"
#include "game/progression/progression_state.h"
#include "game/social/social_state.h"
#include "game/track/track_state.h"
#include "game/ui/settings_state.h"
#include "platform/audio/audio.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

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

/// Placement records of a wearable item template, one per character body.
class ItemAddHero : public engine::Behaviour<ItemAddHero> {
public:
    std::vector<SetupItemBody> setupItem;
};

class Modules {
public:
    // -- the state of each subsystem, fresh at the first use of Modules; the fields below name its members
    static inline RunState run;
    static inline FlowState flow;
    static inline ProgressionState progression;
    static inline MissionsState missions;
    static inline SettingsState settings;
    static inline TrackResumeState trackResume;
    static inline SocialState social;
    static inline OnlineState online;
    static inline RaceState race;
    static inline ResourceLinks resources;
    static inline SceneLinks links;

    // -- run state and versioning
    static inline StatusGame& statusGame = run.statusGame;
    static inline int& versionCode = flow.versionCode;

    // -- totals of the player (saved)
    static inline int& totalKey = progression.totalKey;
    static inline int& totalCoin = progression.totalCoin;
    static inline float& totalScore = progression.totalScore;
    static inline int& totalSkis = progression.totalSkis;
    static inline int& totalScoreBooster = progression.totalScoreBooster;
    static inline int& totalHeadStart = progression.totalHeadStart;
    static inline int& levelUpgradePower = progression.levelUpgradePower;
    static inline int& levelUpgradeMagnet = progression.levelUpgradeMagnet;
    static inline int& levelUpgradeRocket = progression.levelUpgradeRocket;
    static inline int& levelUpgradeXPoint = progression.levelUpgradeXPoint;
    static inline int& levelUpgradeCable = progression.levelUpgradeCable;
    static inline int& levelUpgradeSkis = progression.levelUpgradeSkis;
    static inline std::string& codeHeroUse = progression.codeHeroUse;
    static inline std::string& codeSkisUse = progression.codeSkisUse;
    static inline std::vector<std::string>& listHeroUnlock = progression.listHeroUnlock;
    static inline std::vector<std::string>& listSkisUnlock = progression.listSkisUnlock;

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
    static const engine::Vector2 numberSkisBonus;
    static const engine::Vector2 numberKeyBonus;
    static const std::string codeSkisReward;
    static const std::string codeHeroReward;
    static const float maxPitchCoin;
    static const float minPitchCoin;
    static const float numChangePith;

    // -- current run
    static inline float& speedGame = run.speedGame;
    static inline float& speedAddMoreUse = run.speedAddMoreUse;
    static inline int& coinPlayer = run.coinPlayer;
    static inline float& scorePlayer = run.scorePlayer;
    static inline int& xPointPlayer = run.xPointPlayer;
    static inline int& numberXpoint = run.numberXpoint;
    static inline float& totalScoreNow = run.totalScoreNow;
    static inline int& totalMysteryBox = run.totalMysteryBox;
    static inline int& timeSaveMe = run.timeSaveMe;
    static inline bool& useSkis = run.powerUps.useSkis;
    static inline bool& usePower = run.powerUps.usePower;
    static inline bool& useMagnet = run.powerUps.useMagnet;
    static inline bool& useRocket = run.powerUps.useRocket;
    static inline bool& useJumper = run.powerUps.useJumper;
    static inline bool& useXPoint = run.powerUps.useXPoint;
    static inline bool& useCable = run.powerUps.useCable;
    static inline bool& useBonus = run.powerUps.useBonus;
    static inline bool& allowUseHoverbike = run.allowUseHoverbike;
    static inline bool& startBonusRoad = run.startBonusRoad;
    static inline int& distanceEnemy = run.distanceEnemy;
    static inline bool& showScorePlay = run.showScorePlay;
    static inline bool& runGameOverEffect = run.runGameOverEffect;
    static inline bool& getPointFirst = run.getPointFirst;
    static inline bool& runAffterDownBonus = run.runAffterDownBonus;
    static inline bool& startViewOnline = run.startViewOnline;
    static inline float& pitchCoin = run.pitchCoin;
    static inline float& oldTime = run.oldTime;
    static inline float& oldTimePlayCoin = run.oldTimePlayCoin;

    // -- menu flow and settings
    static inline bool& autoTapPlay = flow.autoTapPlay;
    static inline std::string& nextPageOpenBox = flow.nextPageOpenBox;
    static inline std::string& itemBonusViewAds = flow.itemBonusViewAds;
    static inline int& indexLanguage = settings.indexLanguage;
    static inline int& autoCheckLang = settings.autoCheckLang;
    static inline int& volumeBackground = settings.volumeBackground;
    static inline int& volumeAction = settings.volumeAction;
    static inline int& reducedEffect = settings.reducedEffect;
    static inline int& skyEffect = settings.skyEffect;
    static inline int& valueSensitivity = settings.valueSensitivity;
    static inline int& countryEnemy = settings.countryEnemy;
    static inline int& curvedWorld = settings.curvedWorld;
    static inline int& colorBlind = settings.colorBlind;
    static inline int& clickRate = settings.clickRate;
    static inline int& totalUseGame = flow.totalUseGame;
    static inline std::string& gameGuide = flow.gameGuide;
    static inline int& stepGuide = flow.stepGuide;

    // -- track resume (saved)
    static inline int& indexTypeTerrain = trackResume.indexTypeTerrain;
    static inline int& indexRunTerrain = trackResume.indexRunTerrain;
    static inline float& pointRunTerrain = trackResume.pointRunTerrain;
    static inline float& pointHeroTerrain = trackResume.pointHeroTerrain;
    static inline std::string& listCodeTerrain = trackResume.listCodeTerrain;

    // -- missions and challenges
    static inline bool& newMissions = missions.newMissions;
    static inline bool& newChallenge = missions.newChallenge;
    static inline std::string& dataMissionsUse = missions.dataMissionsUse;
    static inline std::string& dataChallengeUse = missions.dataChallengeUse;
    static inline std::string& dataMissionsOld = missions.dataMissionsOld;
    static inline std::string& dataChallengeOld = missions.dataChallengeOld;
    static inline std::string& dataMissionsNew = missions.dataMissionsNew;
    static inline std::string& dataChallengeNew = missions.dataChallengeNew;
    static inline int& indexItemMissions = missions.indexItemMissions;
    static inline int& totalItemMissions = missions.totalItemMissions;
    static inline int& runItemMissions = missions.runItemMissions;
    static inline int& indexBonusMissions = missions.indexBonusMissions;
    static inline int& totalBonusMissions = missions.totalBonusMissions;
    static inline int& indexBonusChallenge = missions.indexBonusChallenge;
    static inline int& totalBonusChallenge = missions.totalBonusChallenge;
    static inline std::vector<std::string>& listTextRequire = missions.listTextRequire;
    static inline std::vector<std::string>& listTextColect = missions.listTextColect;
    static inline std::vector<ListMissionsClass>& listMissions = resources.listMissions;
    static inline std::vector<ListChallengeClass>& listChallenge = resources.listChallenge;
    static inline bool& autoGetMissions = missions.autoGetMissions;
    static inline bool& autoGetChallenge = missions.autoGetChallenge;

    // -- social network and rivals
    static inline std::string& fbID = social.fbID;
    static inline std::string& fbName = social.fbName;
    static inline std::string& fbLinkAvatar = social.fbLinkAvatar;
    static inline std::string& fbMyAvatar = social.fbMyAvatar;
    static inline std::string& fbEnemyAvatar = social.fbEnemyAvatar;
    static inline std::vector<std::string>& fbAvatarEnemy = social.fbAvatarEnemy;
    static inline std::vector<std::string>& fbNameEnemy = social.fbNameEnemy;
    static inline std::vector<float>& fbHighScore = social.fbHighScore;
    static inline std::string& bonusFacebook = social.bonusFacebook;
    static inline int& coinMaxInvite = social.coinMaxInvite;
    static inline Ref<GameObject>& facebookController = social.facebookController;
    static inline std::string& linkStoreGame = social.linkStoreGame;
    static inline std::string& linkIconGame = social.linkIconGame;
    static inline std::string& linkChange = social.linkChange;

    // -- score server addresses: the base address (a setting) followed by each script path
    static inline std::string& linkPost = online.linkPost;
    static inline std::string& linkGet = online.linkGet;
    static inline std::string& linkGetCountry = online.linkGetCountry;
    static inline std::string& linkGetDataMultiplayer = online.linkGetDataMultiplayer;
    static inline std::string& linkGetMissions = online.linkGetMissions;
    static inline std::string& linkGetChallenge = online.linkGetChallenge;
    static inline std::string& linkGeocoder = online.linkGeocoder;
    static inline int& scoreUnsent = online.scoreUnsent;
    /// Sets every server address from one base address ("http://127.0.0.1:8080/").
    static void SetServerBase(const std::string& base);

    // -- adverts
    static inline int& runTimeShowInterstitial = flow.runTimeShowInterstitial;
    static inline int& timeShowInterstitial = flow.timeShowInterstitial;

    // -- live races
    static inline std::string& namePlayOnline = race.namePlayOnline;
    static inline std::string& nameRoomOnline = race.nameRoomOnline;
    static inline std::vector<std::string>& listNamePlayer = race.listNamePlayer;
    static inline Ref<GameObject>& networkManager = race.networkManager;
    static inline int& winNow = race.winNow;
    static inline int& loseNow = race.loseNow;
    static inline int& failNow = race.failNow;
    static inline int& bonusFirst = race.bonusFirst;
    static inline int& totalWin = race.totalWin;
    static inline int& bonusWin = race.bonusWin;

    // -- character and hoverboard templates
    static inline std::vector<Ref<GameObject>>& listHeroUse = links.listHeroUse;
    static inline std::vector<Ref<GameObject>>& listSkisUse = links.listSkisUse;

    // -- resources copied in at start-up
    static inline std::vector<std::string>& listIconItem = resources.listIconItem;
    static inline std::vector<std::string>& listIconBonus = resources.listIconBonus;
    static inline std::string& iconHeadStart = resources.iconHeadStart;
    static inline std::string& iconScoreBooster = resources.iconScoreBooster;
    static inline std::string& iconAvatarNull = resources.iconAvatarNull;
    static inline engine::AudioSystem*& audio = resources.audio;
    static inline engine::AudioPool*& audioSource = resources.audioSource;
    static inline engine::AudioClipId& audioBackgrond = resources.audioBackgrond;
    static inline engine::AudioClipId& audioRoadBonus = resources.audioRoadBonus;
    static inline engine::AudioClipId& audioButton = resources.audioButton;
    static inline engine::AudioClipId& audioTapPlay = resources.audioTapPlay;
    static inline engine::AudioClipId& audioOpenBox = resources.audioOpenBox;
    static inline engine::AudioClipId& audioSwipeMove = resources.audioSwipeMove;
    static inline engine::AudioClipId& audioSwipeUp = resources.audioSwipeUp;
    static inline engine::AudioClipId& audioSwipeDown = resources.audioSwipeDown;
    static inline engine::AudioClipId& audioUpSkis = resources.audioUpSkis;
    static inline engine::AudioClipId& audioCollider = resources.audioCollider;
    static inline engine::AudioClipId& audioColliderDie = resources.audioColliderDie;
    static inline engine::AudioClipId& audioSurprise = resources.audioSurprise;
    static inline engine::AudioClipId& audioShowMessage = resources.audioShowMessage;
    static inline engine::AudioClipId& audioRocket = resources.audioRocket;
    static inline engine::AudioClipId& audioCable = resources.audioCable;
    static inline engine::AudioClipId& audioTrapoline = resources.audioTrapoline;
    static inline engine::AudioClipId& audioBrokenGlass = resources.audioBrokenGlass;
    static inline engine::AudioClipId& audioParReborn = resources.audioParReborn;
    static inline engine::AudioClipId& audioParColSkis = resources.audioParColSkis;
    static inline engine::AudioClipId& audioBonusText = resources.audioBonusText;
    static inline engine::AudioClipId& audioEatBonusBox = resources.audioEatBonusBox;
    static inline engine::AudioClipId& audioPoStart = resources.audioPoStart;
    static inline engine::AudioClipId& audioPoNear = resources.audioPoNear;
    static inline engine::AudioClipId& audioPoFar = resources.audioPoFar;
    static inline std::vector<std::pair<std::string, engine::AudioClipId>>& listAudioHero =
        resources.listAudioHero;
    static inline Ref<GameObject>& listResources = resources.listResources;
    static inline Ref<GameObject>& poolTerrains = resources.poolTerrains;
    static inline Ref<GameObject>& poolOthers = resources.poolOthers;

    // -- scene links copied in by the main page
    static inline Ref<GameObject>& containMainGame = links.containMainGame;
    static inline Ref<GameObject>& containHeroConstruct = links.containHeroConstruct;
    static inline Ref<GameObject>& containAchievement = links.containAchievement;
    static inline Ref<GameObject>& containShopItem = links.containShopItem;
    static inline Ref<GameObject>& containHighScore = links.containHighScore;
    static inline Ref<GameObject>& containOpenBox = links.containOpenBox;
    static inline Ref<GameObject>& textCoinPlay = links.textCoinPlay;
    static inline Ref<GameObject>& textScorePlay = links.textScorePlay;
    static inline Ref<GameObject>& textXPointPlay = links.textXPointPlay;
    static inline Ref<GameObject>& textHighScore = links.textHighScore;
    static inline Ref<GameObject>& containMesItems = links.containMesItems;
    static inline Ref<GameObject>& containButtonBuy = links.containButtonBuy;
    static inline Ref<GameObject>& panelShowEatItemsLeft = links.panelShowEatItemsLeft;
    static inline Ref<GameObject>& panelShowEatItemsRight = links.panelShowEatItemsRight;
    static inline Ref<GameObject>& panelEffectAddPoint = links.panelEffectAddPoint;
    static inline Ref<GameObject>& panelHighScoreNow = links.panelHighScoreNow;
    static inline Ref<GameObject>& panelViewEnemy = links.panelViewEnemy;
    static inline Ref<GameObject>& panelGameGuide = links.panelGameGuide;
    static inline Ref<GameObject>& panelMissions = links.panelMissions;
    static inline Ref<GameObject>& panelChallenge = links.panelChallenge;
    static inline Ref<GameObject>& panelBonus = links.panelBonus;
    static inline Ref<GameObject>& panelCrackGlass = links.panelCrackGlass;
    static inline Ref<GameObject>& panelBGEffectBonus = links.panelBGEffectBonus;
    static inline Ref<GameObject>& panelTextEffectBonus = links.panelTextEffectBonus;
    static inline Ref<GameObject>& panelTextEffectWinLose = links.panelTextEffectWinLose;
    static inline Ref<GameObject>& parentResultOnline = links.parentResultOnline;
    static inline Ref<GameObject>& panelFakeCity = links.panelFakeCity;
    static inline Ref<GameObject>& parSpeedFly = links.parSpeedFly;
    static inline Ref<GameObject>& parReborn = links.parReborn;
    static inline Ref<GameObject>& parSkisCollider = links.parSkisCollider;
    static inline Ref<GameObject>& mesSaveMeBox = links.mesSaveMeBox;
    static inline Ref<GameObject>& mesNotEnoughKey = links.mesNotEnoughKey;
    static inline Ref<GameObject>& bonusFirstBox = links.bonusFirstBox;
    static inline Ref<GameObject>& resultOnlineBox = links.resultOnlineBox;
    static inline Ref<GameObject>& itemShoeLeft = links.itemShoeLeft;
    static inline Ref<GameObject>& itemShoeRight = links.itemShoeRight;
    static inline Ref<GameObject>& itemMagnet = links.itemMagnet;
    static inline Ref<GameObject>& itemRocket = links.itemRocket;
    static inline Ref<GameObject>& itemCable = links.itemCable;
    static inline Ref<GameObject>& mainCharacter = links.mainCharacter;
    static inline Ref<GameObject>& textDebug = links.textDebug;
    /// The object that carries the main page (calls by name to the page go to it) and the chaser copy the
    /// page made (its createEnemyLeft); both set by the page.
    static inline Ref<GameObject>& mainPage = links.mainPage;
    static inline Ref<GameObject>& createEnemyLeft = links.createEnemyLeft;

    // -- device services used by the operations (set at start-up)
    static inline engine::Device*& device = resources.device;
    static inline engine::HttpClient*& http = resources.http;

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
    /// Pays the free reward named by itemBonusViewAds: "Skis" hoverboards (capped), "Key" keys (defined
    /// with the free-reward dialogs, game/progression).
    static void RewardKeysSkis();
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
    // -- the social network's share (game/social)
    static bool CheckReceivedFB();
    static void ClickShareFB();
    static void RewardShareFB(const std::string& result);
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

    /// Puts every field back to its initial value, empties every link and puts the scrambling key back to
    /// its placeholder: the state of a fresh start (tests).
    static void ResetToInitialValues();

private:
    // Defined with the character, as the timer bars' operations above.
    /// A closed timer bar made from `tpl` waiting under `container` (see KeepClosedPanel); null when none.
    static GameObject* TakeKeptPanel(GameObject* container, const GameObject* tpl);
    /// Whether `o` is a closed bar made from `tpl` (see KeepClosedPanel).
    static bool IsKeptPanelOf(const GameObject* o, const GameObject* tpl);
};
