// State of the social network: the player's name and picture, the rivals of the coming run, the gifts and
// the sharing addresses. Includes only platform/ and the standard library (see game/core/core_state.h).
#pragma once

#include <string>
#include <vector>

#include "platform/scene/scene.h"

struct SocialState {
    std::string fbID = "Null";
    std::string fbName = "Null";  ///< until signed in; replaced at start-up by the language's no-name text
    std::string fbLinkAvatar = "Null";
    std::string fbMyAvatar, fbEnemyAvatar;                ///< sprite names; empty for none
    std::vector<std::string> fbAvatarEnemy, fbNameEnemy;  ///< rivals of the coming run, best last
    std::vector<float> fbHighScore;
    std::string bonusFacebook = "No";  ///< "Yes" once the sign-in gift was paid (saved)
    int coinMaxInvite = 5000;          ///< coins still available from invitations today (saved)
    engine::Ref<engine::GameObject> facebookController;
    std::string linkStoreGame = "?index=0";  ///< query appended to linkChange for a shared post
    std::string linkIconGame = "http://127.0.0.1:8080/Others/IconQuindle.png";
    std::string linkChange = "http://127.0.0.1:8080/Others/ChangeLink.php";
};
