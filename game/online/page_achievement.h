// The leaderboards page (the results page after a run and the ranking page of the menus) and the
// new-high-score page. The leaderboards page shows the run's or the total score and coins, offers to double
// the run's coins for a rewarded video, and holds four tabs: friends (the social network's; the player's own
// row and the sign-in prompt), country, world and multiplayer (the score server's top lists, one row a line
// with the player's picture). The new-high-score page counts the new best score up and leads on to the
// mystery box page or the leaderboards.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "game/ui/layout.h"
#include "platform/render/render.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

class PageMainGame;

/// One score-server tab of the leaderboards page.
struct BoardTab {
    engine::Ref<engine::GameObject> listTemp;      ///< the list template: "Content" with the row "Item"
    engine::Ref<engine::GameObject> parentList;    ///< the tab's visible area
    engine::Ref<engine::GameObject> panelLoading;  ///< the loading notice
    engine::Ref<engine::GameObject> panelTop;      ///< the list built last (none at first)
    std::vector<engine::TexturePtr> listAvatar;    ///< slot n: the picture of line n, once it came
    int generation = 0;                            ///< lists built; a picture for an older list is dropped
};

class PageAchievement : public engine::Behaviour<PageAchievement>, public engine::ui::BackKeyHandler {
public:
    enum Tab { kFriend = 0, kCountry = 1, kWorld = 2, kMultiplayer = 3 };

    engine::Ref<engine::GameObject> container;   ///< the page's container
    engine::Ref<engine::GameObject> page;        ///< its canvas
    engine::Ref<engine::GameObject> doubleCoin;  ///< the double-coins button (its image and child text blink)
    engine::Ref<engine::GameObject> panelFBLogin;
    engine::Ref<engine::GameObject> fbHeader;  ///< the player's own row on the friends tab
    std::array<BoardTab, 4> tabs;  ///< friends (parent and notice only), country, world, multiplayer
    engine::Color colorBlinkCoinA = engine::Color::White(), colorBlinkCoinB{0, 1, 0, 1};
    engine::Color colorBlinkTextA{0, 0, 0, 1}, colorBlinkTextB = engine::Color::White();
    float rowHeight = 40;  ///< height of a list row, reference pixels
    bool statusPost = false;
    int shownScore = 0, shownCoin = 0;  ///< what the large counters count up to

    void CallStart();
    void ButtonPlayClick();
    void ButtonGoHomeClick();
    void ButtonShopClick();
    void ButtonLoginFacebook();
    void ButtonTopFacebookClick() { ShowTab(kFriend); }
    void ButtonTopCountryClick() { ShowTab(kCountry); }
    void ButtonTopWorldClick() { ShowTab(kWorld); }
    void ButtonTopMultiplayerClick() { ShowTab(kMultiplayer); }
    void DoubleCoins();
    void CallReward(bool finished);
    void PostScoreWorld();
    void BlinkDoubleCoin();
    void ChangeAllLanguage();
    /// The friends tab's own row: the player's avatar, name, best score and place 1.
    void ShowOwnRow();
    /// Builds a tab's rows from a top list's body ("null" or empty: the loading notice shows again on the
    /// country and world tabs; the multiplayer tab keeps what it showed).
    void BuildList(Tab tab, const std::string& body);

    void OnBackKey() override { ButtonGoHomeClick(); }
    void OnDisable() override { CancelInvoke(); }

    static void RegisterMethods(engine::MethodList<PageAchievement>& m) {
        m.Add<&PageAchievement::CallStart>("CallStart")
            .Add<&PageAchievement::ButtonPlayClick>("ButtonPlayClick")
            .Add<&PageAchievement::ButtonGoHomeClick>("ButtonGoHomeClick")
            .Add<&PageAchievement::ButtonShopClick>("ButtonShopClick")
            .Add<&PageAchievement::ButtonLoginFacebook>("ButtonLoginFacebook")
            .Add<&PageAchievement::ButtonTopFacebookClick>("ButtonTopFacebookClick")
            .Add<&PageAchievement::ButtonTopCountryClick>("ButtonTopCountryClick")
            .Add<&PageAchievement::ButtonTopWorldClick>("ButtonTopWorldClick")
            .Add<&PageAchievement::ButtonTopMultiplayerClick>("ButtonTopMultiplayerClick")
            .Add<&PageAchievement::DoubleCoins>("DoubleCoins")
            .Add<&PageAchievement::PostScoreWorld>("PostScoreWorld")
            .Add<&PageAchievement::BlinkDoubleCoin>("BlinkDoubleCoin")
            .Add<&PageAchievement::ChangeAllLanguage>("ChangeAllLanguage");
    }

private:
    void ShowTab(Tab tab);
    void ShowLoading(Tab tab, bool on);
    void SetDoubleCoinColours(engine::Color image, engine::Color text);
    void CountUp(const char* path, int value);
    engine::Routine PostScore();
    /// Reads one top list (country, world or multiplayer) and builds its tab.
    engine::Routine GetList(Tab tab);
    engine::Routine LoadImage(Tab tab, int generation, std::string url, int line,
                              engine::Ref<engine::GameObject> avatar);
};

class PageHighScore : public engine::Behaviour<PageHighScore>, public engine::ui::BackKeyHandler {
public:
    engine::Ref<engine::GameObject> container;
    engine::Ref<engine::GameObject> page;
    engine::Ref<engine::GameObject> myHero;                              ///< the character running into view
    engine::Vector2 pointBeginHero{-300, -120}, pointShowHero{0, -120};  ///< reference pixels
    float speedMove = 300;                                               ///< reference pixels per second

    void CallStart();
    void TapToContinue();
    void MovePageOver();
    void ChangeAllLanguage();
    void Update() override;
    void OnBackKey() override { TapToContinue(); }

    static void RegisterMethods(engine::MethodList<PageHighScore>& m) {
        m.Add<&PageHighScore::CallStart>("CallStart")
            .Add<&PageHighScore::TapToContinue>("TapToContinue")
            .Add<&PageHighScore::MovePageOver>("MovePageOver")
            .Add<&PageHighScore::ChangeAllLanguage>("ChangeAllLanguage");
    }
};

/// A list's visible area: rows of its "Content" that leave the area are hidden, so that a long list
/// scrolls inside it.
class ListClip : public engine::Behaviour<ListClip> {
public:
    void LateUpdate() override;
};

namespace leaderboard_pages {

/// The behaviours the two pages' layouts name.
std::vector<ui_layout::ExtraBehaviour> LayoutBehaviours();

/// Builds the leaderboards page and the new-high-score page from their layouts, links their containers
/// into the game state and adds their keyed texts to the main page's captions.
void Build(engine::World& world, ui_layout::BuildOptions options, PageMainGame& page);

}  // namespace leaderboard_pages
