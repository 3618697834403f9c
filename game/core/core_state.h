// State of the game core: the current run, the menu flow, the scene links that the main page copies in and
// the resources that the resource list copies in at start-up. Every member starts at its initial value.
//
// Like every `*_state.h` of game/, this header includes only platform/ and the standard library, so that
// the game state (game/core/modules.h) can hold the state of every subsystem.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "game/core/types.h"
#include "platform/audio/audio.h"
#include "platform/scene/scene.h"

namespace engine {
class Device;
class HttpClient;
}  // namespace engine

/// The power-ups active on the character.
struct ActivePowerUps {
    bool useSkis = false;    ///< a hoverboard
    bool usePower = false;   ///< super sneakers
    bool useMagnet = false;  ///< the coin magnet
    bool useRocket = false;  ///< a jetpack
    bool useJumper = false;  ///< a trampoline jump
    bool useXPoint = false;  ///< a score multiplier
    bool useCable = false;   ///< a hoverbike
    bool useBonus = false;   ///< the bonus road
};

/// The values of the current run.
struct RunState {
    StatusGame statusGame = StatusGame::menu;
    float speedGame = 0.78f;          ///< base speed factor of the world, grows up to Modules::maxSpeedGame
    float speedAddMoreUse = 1;        ///< extra factor on the track speed (stumble, flight)
    int coinPlayer = 0;               ///< coins collected in this run
    float scorePlayer = 0;            ///< score of this run
    int xPointPlayer = 1;             ///< current score multiplier
    int numberXpoint = 1;             ///< what the running multiplier pickup added to xPointPlayer
    float totalScoreNow = 0;          ///< score of the next rival to beat (outlasts a run)
    int totalMysteryBox = 0;          ///< mystery boxes collected in this run
    int timeSaveMe = 0;               ///< revives used in this run; the next costs 2^timeSaveMe keys
    ActivePowerUps powerUps;          ///< what the revive also clears
    bool allowUseHoverbike = true;    ///< the in-run head-start button may be used
    bool startBonusRoad = false;      ///< the track has built the bonus road
    int distanceEnemy = 1;            ///< chaser distance: 2 far, 1 near, 0 caught
    bool showScorePlay = false;       ///< the leaderboards page shows this run's score and coins
    bool runGameOverEffect = false;   ///< the slide of the track after a crash has finished
    bool getPointFirst = false;       ///< the start point of that slide has been taken
    bool runAffterDownBonus = false;  ///< the bonus road has been left (outlasts a run)
    bool startViewOnline = false;     ///< this run is a live race
    float pitchCoin = 0.95f;          ///< pitch of the next coin sound
    float oldTime = 0;                ///< time of the last coin sound that counted for the pitch steps
    float oldTimePlayCoin = 0;        ///< time of the last coin sound played (outlasts a run)
};

/// The menu flow between runs, the tutorial, the start counter and the saved-data layout version.
struct FlowState {
    int versionCode = 2;  ///< version of the saved-data layout; another stored one drops the track resume
    bool autoTapPlay = false;  ///< the next reset of the main page starts a run at once
    std::string nextPageOpenBox = "ShowAchievement";  ///< page after the mystery box page
    std::string itemBonusViewAds =
        "Skis";                       ///< what the next rewarded video pays: "Skis", "Key", "DoubleCoins"
    int totalUseGame = 0;             ///< starts of the game, at most 1000 (saved)
    std::string gameGuide = "YES";    ///< "YES" while the first-run tutorial is still to be done (saved)
    int stepGuide = 0;                ///< tutorial step reached
    int runTimeShowInterstitial = 0;  ///< ends of runs since the last full-screen advert
    int timeShowInterstitial = 1;     ///< a full-screen advert at every n-th end of a run
};

/// A collectable kind of the missions: its icon and the model the mission items on the track carry.
struct ListMissionsClass {
    std::string icon;  ///< sprite name
    engine::Ref<engine::GameObject> model;
};

/// A challenge letter and the model the letter items on the track carry.
struct ListChallengeClass {
    std::string value;
    engine::Ref<engine::GameObject> model;
};

/// What the resource list copies in at start-up, and the device services the operations use.
struct ResourceLinks {
    using Link = engine::Ref<engine::GameObject>;
    using Clip = engine::AudioClipId;

    std::vector<std::string> listIconItem, listIconBonus;  ///< sprite names
    std::string iconHeadStart, iconScoreBooster, iconAvatarNull;
    std::vector<ListMissionsClass> listMissions;
    std::vector<ListChallengeClass> listChallenge;
    engine::AudioSystem* audio = nullptr;      ///< the audio service (null: no sound at all)
    engine::AudioPool* audioSource = nullptr;  ///< the pool of sources for one-shot sounds
    Clip audioBackgrond, audioRoadBonus, audioButton, audioTapPlay, audioOpenBox, audioSwipeMove,
        audioSwipeUp, audioSwipeDown, audioUpSkis, audioCollider, audioColliderDie, audioSurprise,
        audioShowMessage, audioRocket, audioCable, audioTrapoline, audioBrokenGlass, audioParReborn,
        audioParColSkis, audioBonusText, audioEatBonusBox, audioPoStart, audioPoNear, audioPoFar;
    /// The characters' voices by their catalogue codes ("001"); a character without one is silent.
    std::vector<std::pair<std::string, Clip>> listAudioHero;
    Link listResources, poolTerrains, poolOthers;
    engine::Device* device = nullptr;
    engine::HttpClient* http = nullptr;  ///< requests to the score server (null: none are made)
};

/// The scene objects the main page copies in (empty until then), and the character templates.
struct SceneLinks {
    using Link = engine::Ref<engine::GameObject>;

    Link containMainGame, containHeroConstruct, containAchievement, containShopItem, containHighScore,
        containOpenBox;
    Link textCoinPlay, textScorePlay, textXPointPlay, textHighScore;
    Link containMesItems, containButtonBuy;
    Link panelShowEatItemsLeft, panelShowEatItemsRight, panelEffectAddPoint;
    Link panelHighScoreNow, panelViewEnemy, panelGameGuide, panelMissions, panelChallenge, panelBonus,
        panelCrackGlass, panelBGEffectBonus, panelTextEffectBonus, panelTextEffectWinLose, parentResultOnline,
        panelFakeCity;
    Link parSpeedFly, parReborn, parSkisCollider;
    Link mesSaveMeBox, mesNotEnoughKey, bonusFirstBox, resultOnlineBox;
    Link itemShoeLeft, itemShoeRight, itemMagnet, itemRocket, itemCable;
    Link mainCharacter;
    Link textDebug;
    Link mainPage;         ///< the object that carries the main page
    Link createEnemyLeft;  ///< the chaser copy the main page made
    std::vector<Link> listHeroUse, listSkisUse;
};
