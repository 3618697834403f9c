// The social network's component: sign-in with its one-time gift, the player's first name and picture,
// the score post and the friends' scores (a list panel, and the rivals of the coming run in friends mode),
// and the share and invite dialogs. It lives on an object kept across scenes, registered as
// Modules::facebookController; the kit is the process's (social::Kit()).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/scene/scene.h"
#include "platform/social/social.h"
#include "platform/ui/ui.h"

namespace social {

/// The kit every social call goes through: the in-memory stand-in until one is set.
engine::social::SocialKit& Kit();
void SetKit(std::unique_ptr<engine::social::SocialKit> kit);

/// The sprite name of the player's own picture (`Modules::fbMyAvatar` once it is shown).
inline constexpr const char* kMyAvatarSprite = "fbMyAvatar";

/// One entry of a score answer.
struct ScoreEntry {
    std::string score;  ///< as written in the answer ("900")
    std::string userId, userName;
};

}  // namespace social

class FacebookController : public engine::Behaviour<FacebookController> {
public:
    engine::Ref<engine::GameObject>
        panelListFriend;  ///< the friends list's template: "Content" with a row "Item"
    engine::Ref<engine::GameObject> panelGetInfo;  ///< the friends list built last
    bool isPostDone = false;
    bool isGetDone = false;
    bool getEnemy = true;
    bool checkScore = true;
    int oldScore = 0;
    bool postNewScore = true;
    std::vector<social::ScoreEntry> scoresList;

    void FBlogin();
    void PostScore(bool check);
    void GetScores();
    static std::vector<social::ScoreEntry> DeserializeScores(const std::string& text);
    static std::string GetPictureURL(const std::string& id, std::optional<int> width = {},
                                     std::optional<int> height = {}, const std::string& type = {});
    /// The coins of an invitation's result: its "to" ids times the coins per friend, within today's budget.
    static void RewardInviteFB(const std::string& rawResult);

    void Awake() override;
    void Start() override;
    void Update() override;
    void OnApplicationPause(bool paused);

    static void RegisterMethods(engine::MethodList<FacebookController>& m) {
        m.Add<&FacebookController::FBlogin>("FBlogin")
            .Add<&FacebookController::PostScore>("PostScore")
            .Add<&FacebookController::GetScores>("GetScores")
            .Add<&FacebookController::OnApplicationPause>("OnApplicationPause");
    }

private:
    void UpdateSignedIn();
    void BuildList(const std::vector<social::ScoreEntry>& entries, bool ownScores);
};

/// The share and invite dialogs sign the player in first: their button starts the sign-in, the note shows
/// the code to confirm and where, and once signed in the dialog shows its own texts again.

/// The share dialog: its button shares the game's link (and unlocks the reward character once).
class MessageShareFB : public engine::Behaviour<MessageShareFB> {
public:
    engine::Ref<engine::ui::Text> textTitle, textNote, textButton;
    bool waitingSignIn = false;  ///< the button started a sign-in: the note shows its code and address
    void Update() override;
    void StartShowMessage();
    void ButtonShareClick();
    void ButtonCloseClick();
    static void RegisterMethods(engine::MethodList<MessageShareFB>& m) {
        m.Add<&MessageShareFB::StartShowMessage>("StartShowMessage")
            .Add<&MessageShareFB::ButtonShareClick>("ButtonShareClick")
            .Add<&MessageShareFB::ButtonCloseClick>("ButtonCloseClick");
    }
};

/// The invite dialog: its button sends an app request to the friends, paid per friend within the budget.
class MessageInviteFB : public engine::Behaviour<MessageInviteFB> {
public:
    engine::Ref<engine::ui::Text> textTitle, textNote, textButton;
    bool waitingSignIn = false;  ///< the button started a sign-in: the note shows its code and address
    void Update() override;
    void StartShowMessage();
    void ButtonInviteClick();
    void ButtonCloseClick();
    static void RegisterMethods(engine::MethodList<MessageInviteFB>& m) {
        m.Add<&MessageInviteFB::StartShowMessage>("StartShowMessage")
            .Add<&MessageInviteFB::ButtonInviteClick>("ButtonInviteClick")
            .Add<&MessageInviteFB::ButtonCloseClick>("ButtonCloseClick");
    }
};
