// The score server's addresses: its base address followed by each script's path. Includes only the
// standard library (see game/core/core_state.h).
#pragma once

#include <string>

struct OnlineState {
    static constexpr const char* kDefaultBase = "http://127.0.0.1:8080/";

    std::string linkPost, linkGet, linkGetCountry, linkGetDataMultiplayer, linkGetMissions, linkGetChallenge;

    OnlineState() { SetBase(kDefaultBase); }

    /// Every address from one base address; a missing "/" at its end is added.
    void SetBase(std::string base);
};
