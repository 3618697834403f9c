// The player's settings (saved). Includes only the standard library (see game/core/core_state.h).
#pragma once

struct SettingsState {
    int indexLanguage = 0;      ///< the UI language in the language tables
    int autoCheckLang = 1;      ///< 1 while the language has never been taken from the device
    int volumeBackground = 1;   ///< music on (1) or off (0)
    int volumeAction = 1;       ///< sound effects on (1) or off (0)
    int reducedEffect = 0;      ///< effect level 0, 1 or 2
    int skyEffect = 0;          ///< stored, never loaded
    int valueSensitivity = 60;  ///< swipe sensitivity 0 to 100
    int countryEnemy = 1;       ///< rivals: 1 players of the own country, 0 social-network friends
    int curvedWorld = 1;        ///< bent-horizon look on (1) or off (0)
    int colorBlind = 0;  ///< colour-blind look on (1): obstacles and lanes marked by shape and brightness
    int clickRate = 0;   ///< 1 once the player has followed the rating request
};
