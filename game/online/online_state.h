// The score server's addresses: its base address followed by each script's path. Includes only the
// standard library (see game/core/core_state.h).
#pragma once

#include <string>

struct OnlineState {
    static constexpr const char* kDefaultBase = "http://127.0.0.1:8080/";

    std::string linkPost, linkGet, linkGetCountry, linkGetDataMultiplayer, linkGetMissions, linkGetChallenge;
    /// The reverse geocoder's address for XML answers (its query is added to it).
    std::string linkGeocoder = "http://127.0.0.1:18481/maps/api/geocode/xml";
    /// 1 while a best score or race counters wait to be posted (the last post was not acknowledged); saved,
    /// so that the next start posts them.
    int scoreUnsent = 0;

    OnlineState() { SetBase(kDefaultBase); }

    /// Every address from one base address; a missing "/" at its end is added.
    void SetBase(std::string base);
};
