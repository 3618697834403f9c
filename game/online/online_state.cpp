#include "game/online/online_state.h"

void OnlineState::SetBase(std::string base) {
    if (!base.empty() && base.back() != '/') base.push_back('/');
    linkPost = base + "PostScoreQuindle.php";
    linkGet = base + "GetScoreQuindle.php";
    linkGetCountry = base + "GetScoreCountryQuindle.php";
    linkGetDataMultiplayer = base + "GetDataMultiplayerQuindle.php";
    linkGetMissions = base + "GetMissions.php";
    linkGetChallenge = base + "GetChallenge.php";
}
