// State of progression: the player's stocks, unlocks and upgrade levels, and the missions and challenges.
// Includes only platform/ and the standard library (see game/core/core_state.h).
#pragma once

#include <string>
#include <vector>

/// What the player owns (saved).
struct ProgressionState {
    int totalKey = 10;  ///< keys; the first start's saved default is 0
    int totalCoin = 0;
    float totalScore = 100;  ///< best run score ever
    int totalSkis = 5;       ///< hoverboards, at most Modules::maxHoverboard
    int totalScoreBooster = 0;
    int totalHeadStart = 0;  ///< the first start's saved default is 3
    int levelUpgradePower = 0, levelUpgradeMagnet = 0, levelUpgradeRocket = 0, levelUpgradeXPoint = 0,
        levelUpgradeCable = 0, levelUpgradeSkis = 0;
    std::string codeHeroUse = "001";  ///< the selected character
    std::string codeSkisUse = "001";  ///< the selected hoverboard look
    std::vector<std::string> listHeroUnlock{"001"};
    std::vector<std::string> listSkisUnlock{"001"};
};

/// The missions and the challenge.
struct MissionsState {
    bool newMissions = false, newChallenge = false;  ///< the day changed since the last start
    std::string dataMissionsUse, dataChallengeUse, dataMissionsOld, dataChallengeOld;  ///< saved
    std::string dataMissionsNew, dataChallengeNew;
    int indexItemMissions = 0, totalItemMissions = 0, runItemMissions = 0;
    int indexBonusMissions = 0, totalBonusMissions = 0;    ///< the running mission's reward kind and amount
    int indexBonusChallenge = 0, totalBonusChallenge = 0;  ///< the running challenge's reward, drawn per run
    std::vector<std::string> listTextRequire, listTextColect;
    bool autoGetMissions = true, autoGetChallenge = true;
};
