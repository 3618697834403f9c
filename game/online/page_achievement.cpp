#include "game/online/page_achievement.h"

#include <algorithm>
#include <cmath>

#include "game/core/modules.h"
#include "game/core/save_load_data.h"
#include "game/core/ui_access.h"
#include "game/online/load_list_enemy.h"
#include "game/online/online_services.h"
#include "game/online/score_protocol.h"
#include "game/progression/page_common.h"
#include "game/runner/run_stats.h"
#include "game/services/ads_controller.h"
#include "game/ui/menu_widgets.h"
#include "game/ui/page_main_game.h"
#include "platform/log/log.h"

using engine::GameObject;
namespace pp = progression_pages;

namespace {

engine::ui::Image* ImageOf(GameObject* o) {
    return o ? o->GetComponent<engine::ui::Image>() : nullptr;
}

void SetActiveIf(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}

/// Makes a page container the one shown and starts the page component on its "MainCamera".
void OpenContainer(GameObject* next, GameObject* current) {
    if (!next) {
        engine::LogWarning("leaderboards: the next page is missing; this page stays");
        return;
    }
    next->SetActive(true);
    SetActiveIf(current, false);
    if (engine::Transform* camera = next->transform().Find("MainCamera"))
        engine::SendMessage(camera->gameObject(), "CallStart");
}

/// The list's row name: the player's name, or "No name" when the list has none.
std::string RowName(const std::string& name) {
    return name.empty() || name == "Null" ? pp::Text("topNoName") : name;
}

}  // namespace

// ----------------------------------------------------------------------------------------- the page

void PageAchievement::CallStart() {
    ChangeAllLanguage();
    CancelInvoke("BlinkDoubleCoin");

    // The first opening after a run shows the run and offers to double its coins; any other the totals.
    const bool afterRun = Modules::showScorePlay;
    shownScore = engine::Mathf::RoundToInt(afterRun ? Modules::scorePlayer : Modules::totalScore);
    shownCoin = afterRun ? Modules::coinPlayer : Modules::totalCoin;
    if (auto* button = doubleCoin ? doubleCoin->GetComponent<engine::ui::Button>() : nullptr)
        button->SetInteractable(afterRun);
    if (afterRun) {
        InvokeRepeating("BlinkDoubleCoin", 0, 0.5f);
    } else {
        SetDoubleCoinColours(colorBlinkCoinA, colorBlinkTextA);
    }
    pp::ShowCoinsAndKeys(page.get());
    CountUp("Counters/TextHighScore", shownScore);
    CountUp("Counters/TextHighCoin", shownCoin);
    Modules::showScorePlay = false;

    // The lists built before stay on show until new ones replace them.
    for (Tab tab : {kCountry, kWorld, kMultiplayer}) ShowLoading(tab, !tabs[tab].panelTop);

    // Friends: the player's own row; the sign-in prompt only where a social network component exists.
    ShowOwnRow();
    SetActiveIf(panelFBLogin.get(), static_cast<bool>(Modules::facebookController));
    ShowLoading(kFriend, false);
    // The friends tab's steps (the social network's part, beside this page) start with every opening.
    gameObject()->SendMessage("StartFriends", {}, engine::SendMessageOptions::DontRequireReceiver);

    statusPost = false;
    if (GameObject* c = container.get(); c && c->activeInHierarchy()) StartCoroutine(PostScore());
    PostScoreWorld();
}

void PageAchievement::ShowOwnRow() {
    GameObject* header = fbHeader.get();
    ui_access::SetSprite(pp::Child(header, "Avatar"),
                         Modules::fbMyAvatar.empty() ? Modules::iconAvatarNull : Modules::fbMyAvatar);
    pp::SetChildText(header, "Name", RowName(Modules::fbName), false);
    pp::SetChildText(header, "Score", std::to_string(engine::Mathf::RoundToInt(Modules::totalScore)), false);
    pp::SetChildText(header, "Index", "1", false);
}

void PageAchievement::ChangeAllLanguage() {
    // Texts given by key follow the language by themselves; the sign-in note is built from three parts.
    pp::SetChildText(panelFBLogin.get(), "TextNoteBonus",
                     pp::Text("topNoteGetStart") + " 10000 " + pp::Text("topNoteGetEnd"), false);
}

void PageAchievement::CountUp(const char* path, int value) {
    GameObject* o = pp::Child(page.get(), path);
    if (!o) return;
    ui_access::SetText(o, std::to_string(value));
    if (auto* effect = o->GetComponent<EffectUpScore>()) effect->StartEffect(value);
}

void PageAchievement::ShowLoading(Tab tab, bool on) {
    SetActiveIf(tabs[tab].panelLoading.get(), on);
}

void PageAchievement::ShowTab(Tab tab) {
    pp::ButtonSound();
    for (int i = 0; i < 4; ++i) SetActiveIf(tabs[static_cast<size_t>(i)].parentList.get(), i == tab);
    // The pressed tab's button shows as chosen.
    static constexpr const char* kButtons[] = {"Tabs/ButtonTopFriend", "Tabs/ButtonTopCountry",
                                               "Tabs/ButtonTopWorld", "Tabs/ButtonTopMultiplayer"};
    for (int i = 0; i < 4; ++i)
        if (auto* image = ImageOf(pp::Child(page.get(), kButtons[i])))
            image->color =
                i == tab ? engine::Color{0.95f, 0.75f, 0.2f, 1} : engine::Color{0.25f, 0.3f, 0.42f, 1};
}

// ---------------------------------------------------------------------------------- score server

engine::Routine PageAchievement::PostScore() {
    bool acknowledged = false;
    co_await online::PostScoreExchange(&acknowledged);
    statusPost = acknowledged;
}

void PageAchievement::PostScoreWorld() {
    if (!statusPost) {
        Invoke("PostScoreWorld", 1);
        return;
    }
    GameObject* c = container.get();
    if (!c || !c->activeInHierarchy()) return;
    // The world list is read with the others, so that its tab fills as theirs do.
    for (Tab tab : {kCountry, kWorld, kMultiplayer}) StartCoroutine(GetList(tab));
}

engine::Routine PageAchievement::GetList(Tab tab) {
    engine::HttpClient& http = online::Services::Http();
    engine::HttpRequestPtr request;
    if (tab == kCountry)
        request =
            http.PostForm(Modules::linkGetCountry,
                          score_protocol::CountryListFields(SaveLoadData::LoadData("CodeCountry", true)));
    else
        request = http.PostForm(tab == kWorld ? Modules::linkGet : Modules::linkGetDataMultiplayer,
                                score_protocol::TopListFields());
    std::string body;
    co_await online::Exchange(request, &body);
    BuildList(tab, body);
}

void PageAchievement::BuildList(Tab tab, const std::string& body) {
    BoardTab& t = tabs[tab];
    std::vector<score_protocol::ListRow> rows = score_protocol::ParseList(body);
    if (rows.empty()) {
        if (tab != kMultiplayer && !t.panelTop) ShowLoading(tab, true);
        return;
    }
    GameObject* tpl = t.listTemp.get();
    GameObject* parent = t.parentList.get();
    if (!tpl || !parent) return;

    t.listAvatar.clear();
    ++t.generation;
    if (GameObject* old = t.panelTop.get()) world().Destroy(old);
    GameObject* panel = world().Instantiate(tpl, &parent->transform());
    t.panelTop = panel;
    engine::Transform* content = panel->transform().Find("Content");
    engine::Transform* item = content ? content->Find("Item") : nullptr;
    if (!item) {
        engine::LogWarning("leaderboards: the list template has no Content/Item");
        return;
    }
    const std::string ownScore = std::to_string(engine::Mathf::RoundToInt(Modules::totalScore));
    const engine::Color rowColor =
        ImageOf(item->gameObject()) ? ImageOf(item->gameObject())->color : engine::Color::White();
    bool first = true, ownMarked = false;
    float y = 0;  // rows follow the lines' order, one under the other
    for (const score_protocol::ListRow& row : rows) {
        GameObject* line = first ? item->gameObject() : world().Instantiate(item->gameObject(), content);
        first = false;
        line->name = "Item";
        if (auto* rect = line->GetComponent<engine::ui::RectTransform>())
            rect->SetAnchoredPosition({rect->anchoredPosition().x, y});
        y -= rowHeight;
        // Odd lines are shaded; the player's own line (the first with the player's name and best score) is
        // marked.
        const bool own =
            !ownMarked && !Modules::fbName.empty() && row.name == Modules::fbName && row.score == ownScore;
        ownMarked = ownMarked || own;
        if (auto* image = ImageOf(line))
            image->color = own ? engine::Color{1, 0.85f, 0.35f, 1}
                               : (row.line % 2 == 1 ? Modules::colorListLine : rowColor);
        pp::SetChildText(line, "Name", RowName(row.name), false);
        pp::SetChildText(line, "Score", row.score, false);
        pp::SetChildText(line, "Index", std::to_string(row.line + 1), false);
        GameObject* avatar = pp::Child(line, "Avatar");
        ui_access::SetSprite(avatar, Modules::iconAvatarNull);
        if (t.listAvatar.size() <= static_cast<size_t>(row.line))
            t.listAvatar.resize(static_cast<size_t>(row.line) + 1);
        if (GameObject* c = container.get(); c && c->activeInHierarchy())
            StartCoroutine(LoadImage(tab, t.generation, row.avatar, row.line, avatar));
    }
    if (auto* rect = content->gameObject()->GetComponent<engine::ui::RectTransform>()) {
        rect->SetSizeWithCurrentAnchors(engine::ui::RectTransform::Axis::Vertical, -y);
        // A list longer than the tab's area scrolls in it.
        auto* scroll = parent->GetComponent<engine::ui::ScrollRect>();
        if (!scroll) {
            scroll = parent->AddComponent<engine::ui::ScrollRect>();
            scroll->horizontal = false;
            scroll->movementType = engine::ui::ScrollRect::MovementType::Clamped;
        }
        scroll->content = rect;
    }
    ShowLoading(tab, false);
}

engine::Routine PageAchievement::LoadImage(Tab tab, int generation, std::string url, int line,
                                           engine::Ref<GameObject> avatar) {
    online::PictureJobPtr job = online::Services::LoadPicture(url);
    while (!job->IsDone()) co_await engine::WaitSeconds{0.1f};
    BoardTab& t = tabs[tab];
    if (!job->texture || url == "Null" || generation != t.generation) co_return;
    if (static_cast<size_t>(line) < t.listAvatar.size())
        t.listAvatar[static_cast<size_t>(line)] = job->texture;
    if (auto* image = ImageOf(avatar.get())) {
        image->sprite = online::AvatarSprite(job->texture);
        image->color = engine::Color::White();
    }
}

// ---------------------------------------------------------------------------------- double coins

void PageAchievement::SetDoubleCoinColours(engine::Color image, engine::Color text) {
    GameObject* button = doubleCoin.get();
    if (auto* i = ImageOf(button)) i->color = image;
    pp::SetChildTextColor(button, "Text", text);
}

void PageAchievement::BlinkDoubleCoin() {
    auto* image = ImageOf(doubleCoin.get());
    if (image && image->color == colorBlinkCoinA)
        SetDoubleCoinColours(colorBlinkCoinB, colorBlinkTextB);
    else
        SetDoubleCoinColours(colorBlinkCoinA, colorBlinkTextA);
}

void PageAchievement::DoubleCoins() {
    pp::ButtonSound();
    auto* button = doubleCoin ? doubleCoin->GetComponent<engine::ui::Button>() : nullptr;
    if (button && !button->interactable()) return;
    Modules::itemBonusViewAds = "DoubleCoins";
    engine::Ref<PageAchievement> self(this);
    if (VideoAdsController* ads = VideoAdsController::Instance)
        ads->ShowVideoRewarded([self](bool finished) {
            if (PageAchievement* p = self.get()) p->CallReward(finished);
        });
}

void PageAchievement::CallReward(bool finished) {
    GameObject* c = container.get();
    auto* button = doubleCoin ? doubleCoin->GetComponent<engine::ui::Button>() : nullptr;
    if (!finished || !c || !c->activeInHierarchy() || (button && !button->interactable())) return;
    // The run's coins were added at the end of the run; they count once more.
    Modules::totalCoin += Modules::coinPlayer;
    Modules::SaveCoin();
    ++RunStats::Get().rewardedVideos;
    RunStats::Get().rewardedCoins += Modules::coinPlayer;
    pp::ShowCoinsAndKeys(page.get());
    shownCoin = 2 * Modules::coinPlayer;
    CountUp("Counters/TextHighCoin", shownCoin);
    CancelInvoke("BlinkDoubleCoin");
    SetDoubleCoinColours(colorBlinkCoinA, colorBlinkTextA);
    if (button) button->SetInteractable(false);
}

// ------------------------------------------------------------------------------------- navigation

void PageAchievement::ButtonPlayClick() {
    Modules::PlayAudioClipFree(Modules::audioTapPlay, false);
    pp::BackToMain(container.get(), true);
}

void PageAchievement::ButtonGoHomeClick() {
    pp::ButtonSound();
    pp::BackToMain(container.get(), false);
}

void PageAchievement::ButtonShopClick() {
    pp::ButtonSound();
    OpenContainer(Modules::containShopItem.get(), container.get());
}

void PageAchievement::ButtonLoginFacebook() {
    pp::ButtonSound();
    engine::SendMessage(Modules::facebookController.get(), "FBlogin", {},
                        engine::SendMessageOptions::DontRequireReceiver);
}

// ------------------------------------------------------------------------------- new high score

void PageHighScore::CallStart() {
    ChangeAllLanguage();
    if (GameObject* o = pp::Child(page.get(), "TextHighScore")) {
        const int best = engine::Mathf::RoundToInt(Modules::totalScore);
        ui_access::SetText(o, std::to_string(best));
        if (auto* effect = o->GetComponent<EffectUpScore>()) effect->StartEffect(best);
    }
    if (auto* rect = myHero ? myHero->GetComponent<engine::ui::RectTransform>() : nullptr)
        rect->SetAnchoredPosition(pointBeginHero);
}

void PageHighScore::ChangeAllLanguage() {
    // The title and the continue text are given by key and follow the language by themselves.
}

void PageHighScore::Update() {
    auto* rect = myHero ? myHero->GetComponent<engine::ui::RectTransform>() : nullptr;
    if (!rect) return;
    const engine::Vector2 at = rect->anchoredPosition();
    const engine::Vector2 to = pointShowHero - at;
    const float step = speedMove * world().time().deltaTime;
    const float left = std::sqrt(to.x * to.x + to.y * to.y);
    rect->SetAnchoredPosition(left <= step ? pointShowHero : at + to * (step / left));
}

void PageHighScore::TapToContinue() {
    pp::ButtonSound();
    MovePageOver();
}

void PageHighScore::MovePageOver() {
    if (Modules::totalMysteryBox <= 0) {
        OpenContainer(Modules::containAchievement.get(), container.get());
        return;
    }
    // The boxes of the run are opened first; the box page leads on to the leaderboards.
    Modules::nextPageOpenBox = "ShowAchievement";
    OpenContainer(Modules::containOpenBox.get(), container.get());
}

// ------------------------------------------------------------------------------------- list clip

void ListClip::LateUpdate() {
    auto* area = gameObject()->GetComponent<engine::ui::RectTransform>();
    if (!area) return;
    const engine::ui::Rect view = area->CanvasRect();
    for (engine::Transform* panel : transform().Children()) {
        engine::Transform* content = panel->Find("Content");
        if (!content) continue;
        for (engine::Transform* row : content->Children()) {
            auto* rect = row->gameObject()->GetComponent<engine::ui::RectTransform>();
            if (!rect) continue;
            const engine::ui::Rect r = rect->CanvasRect();
            const bool inside = r.y >= view.y - 0.5f && r.y + r.height <= view.y + view.height + 0.5f;
            if (row->gameObject()->activeSelf() != inside) row->gameObject()->SetActive(inside);
        }
    }
}

// ------------------------------------------------------------------------------------- building

namespace leaderboard_pages {

std::vector<ui_layout::ExtraBehaviour> LayoutBehaviours() {
    return {ui_layout::ExtraBehaviour::Of<PageAchievement>("PageAchievement"),
            ui_layout::ExtraBehaviour::Of<PageHighScore>("PageHighScore"),
            ui_layout::ExtraBehaviour::Of<ListClip>("ListClip")};
}

void Build(engine::World& world, ui_layout::BuildOptions options, PageMainGame& page) {
    for (auto& b : LayoutBehaviours()) options.behaviours.push_back(std::move(b));

    ui_layout::Layout board = ui_layout::LoadLayout(world, "leaderboards", nullptr, options);
    Modules::containAchievement = board.Find("ContainAchievement");
    if (auto* p = board.Get<PageAchievement>("ContainAchievement/MainCamera")) {
        const std::string at = "ContainAchievement/Canvas/";
        p->container = Modules::containAchievement;
        p->page = board.Find("ContainAchievement/Canvas");
        p->doubleCoin = board.Find(at + "DoubleCoin");
        p->fbHeader = board.Find(at + "Board/ParentListFriend/FbHeader");
        p->panelFBLogin = board.Find(at + "Board/ParentListFriend/PanelFBLogin");
        static constexpr const char* kParents[] = {"ParentListFriend", "ParentListCountry", "ParentListWorld",
                                                   "ParentListMultiplayer"};
        GameObject* tpl = board.Find("ListTemp");
        for (size_t i = 0; i < 4; ++i) {
            BoardTab& tab = p->tabs[i];
            tab.parentList = board.Find(at + "Board/" + kParents[i]);
            tab.panelLoading = board.Find(at + "Board/" + kParents[i] + "/PanelLoading");
            if (i > 0) tab.listTemp = tpl;
        }
        if (tpl)
            if (auto* item = tpl->transform().Find("Content/Item"))
                if (auto* rect = item->gameObject()->GetComponent<engine::ui::RectTransform>())
                    p->rowHeight = rect->sizeDelta().y;
    }

    ui_layout::Layout high = ui_layout::LoadLayout(world, "high_score", nullptr, options);
    Modules::containHighScore = high.Find("ContainHighScore");
    if (auto* p = high.Get<PageHighScore>("ContainHighScore/MainCamera")) {
        p->container = Modules::containHighScore;
        p->page = high.Find("ContainHighScore/Canvas");
        p->myHero = high.Find("ContainHighScore/Canvas/Hero");
    }

    for (ui_layout::Layout* layout : {&board, &high})
        for (const ui_layout::KeyedText& t : layout->keyedTexts)
            page.captions.push_back({t.text, t.key, t.font == 'B' ? 'B' : 'A'});
}

}  // namespace leaderboard_pages
