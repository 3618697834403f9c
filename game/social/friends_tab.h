// The friends tab of the leaderboards page: the player's own row, the sign-in prompt while signed out, and
// the friends' scores that the social network's component builds into its list panel, moved into the tab
// once built. It sits beside the page on its "MainCamera" (whose own row it fills) and starts with every
// opening of the page.
#pragma once

#include "game/online/page_achievement.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

class FriendsTab : public engine::Behaviour<FriendsTab> {
public:
    engine::Ref<engine::GameObject> container;         ///< the leaderboards page's container
    engine::Ref<engine::GameObject> page;              ///< its canvas (coin and key counters)
    engine::Ref<engine::GameObject> parentListFriend;  ///< the tab's visible area
    engine::Ref<engine::GameObject> panelFBLogin;      ///< the sign-in prompt
    engine::Ref<engine::GameObject> panelLoading;      ///< the tab's loading notice
    engine::Vector2 pointListFriend{0, -48};           ///< where a built list sits: below the own row
    bool showingCode = false;                          ///< the note shows a sign-in's code

    /// The page was opened: clears the component's flags and its last panel, shows the prompt or the
    /// loading notice, and starts the friends steps.
    void StartFriends();
    /// Once signed in: the own row, then the score post.
    void PostScoreFacebook();
    /// Once the post is done: the friends' scores.
    void GetScoreFacebook();
    /// Every second: moves a freshly built friends list into the tab.
    void GetBoardScoreFacebook();

    /// While a sign-in started from the prompt waits to be confirmed, the prompt's note shows the code and
    /// the address where to confirm it; then the note comes back.
    void Update() override;
    void OnDisable() override { CancelInvoke(); }

    static void RegisterMethods(engine::MethodList<FriendsTab>& m) {
        m.Add<&FriendsTab::StartFriends>("StartFriends")
            .Add<&FriendsTab::PostScoreFacebook>("PostScoreFacebook")
            .Add<&FriendsTab::GetScoreFacebook>("GetScoreFacebook")
            .Add<&FriendsTab::GetBoardScoreFacebook>("GetBoardScoreFacebook");
    }
};

namespace friends_tab {

/// Adds the friends tab to the built leaderboards page (`Modules::containAchievement`) and gives the social
/// network's component its list template (the page's row template), once per load of the main scene.
void Attach();

}  // namespace friends_tab
