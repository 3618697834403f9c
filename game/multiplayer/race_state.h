// State of live races: the names used in rooms, the room manager, and the race counts. Includes only
// platform/ and the standard library (see game/core/core_state.h).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/scene.h"

struct RaceState {
    std::string namePlayOnline, nameRoomOnline;  ///< saved; filled at start-up
    std::vector<std::string> listNamePlayer;
    engine::Ref<engine::GameObject> networkManager;
    int winNow = 0, loseNow = 0, failNow = 0;  ///< since the last report the score server acknowledged
    int bonusFirst = 0;  ///< 1 once the first-time bonus was paid (saved with bonusWin and totalWin)
    int totalWin = 0;    ///< races won, counted up to 100
    int bonusWin = 0;    ///< highest race-win milestone already rewarded
};
