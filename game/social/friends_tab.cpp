#include "game/social/friends_tab.h"

#include "game/core/modules.h"
#include "game/progression/page_common.h"
#include "game/social/facebook_controller.h"
#include "platform/math/math.h"
#include "platform/ui/ui.h"

namespace pp = progression_pages;

namespace {

FacebookController* Controller() {
    engine::GameObject* o = Modules::facebookController.get();
    return o ? o->GetComponent<FacebookController>() : nullptr;
}

void SetActiveIf(const engine::Ref<engine::GameObject>& o, bool on) {
    if (engine::GameObject* g = o.get()) g->SetActive(on);
}

}  // namespace

void FriendsTab::StartFriends() {
    CancelInvoke();
    FacebookController* fb = Controller();
    if (!fb) {
        SetActiveIf(panelFBLogin, false);
        SetActiveIf(panelLoading, false);
        return;
    }
    fb->isPostDone = false;
    fb->isGetDone = false;
    fb->getEnemy = false;
    if (engine::GameObject* old = fb->panelGetInfo.get()) world().Destroy(old);
    fb->panelGetInfo = {};
    const bool signedIn = social::Kit().IsLoggedIn();
    SetActiveIf(panelFBLogin, !signedIn);
    SetActiveIf(panelLoading, signedIn);
    PostScoreFacebook();
    GetScoreFacebook();
    InvokeRepeating("GetBoardScoreFacebook", 0, 1);
}

void FriendsTab::Update() {
    const engine::social::DeviceLogin login = social::Kit().PendingLogin();
    const bool pending = !login.userCode.empty();
    if (!pending && !showingCode) return;
    if (pending) {
        // Two lines in a one-line note: the code goes below the address.
        if (engine::GameObject* note = pp::Child(panelFBLogin.get(), "TextNoteBonus"))
            if (auto* text = note->GetComponent<engine::ui::Text>())
                text->verticalOverflow = engine::ui::VerticalWrapMode::Overflow;
        pp::SetChildText(panelFBLogin.get(), "TextNoteBonus", login.verificationUri + "\n" + login.userCode,
                         false);
    } else {
        pp::SetChildText(panelFBLogin.get(), "TextNoteBonus",
                         pp::Text("topNoteGetStart") + " 10000 " + pp::Text("topNoteGetEnd"), false);
    }
    showingCode = pending;
}

void FriendsTab::PostScoreFacebook() {
    FacebookController* fb = Controller();
    if (!fb) return;
    if (!social::Kit().IsLoggedIn()) {
        Invoke("PostScoreFacebook", 1);
        return;
    }
    // Signed in from the prompt: the gift shows in the counters, and the list is on its way.
    pp::ShowCoinsAndKeys(page.get());
    SetActiveIf(panelFBLogin, false);
    if (auto* board = gameObject()->GetComponent<PageAchievement>()) board->ShowOwnRow();
    fb->PostScore(true);
}

void FriendsTab::GetScoreFacebook() {
    FacebookController* fb = Controller();
    if (!fb) return;
    if (!fb->isPostDone) {
        Invoke("GetScoreFacebook", 1);
        return;
    }
    fb->GetScores();
    fb->isPostDone = false;
}

void FriendsTab::GetBoardScoreFacebook() {
    FacebookController* fb = Controller();
    engine::GameObject* panel = fb ? fb->panelGetInfo.get() : nullptr;
    engine::GameObject* parent = parentListFriend.get();
    if (!panel || !fb->isGetDone || !parent) return;
    panel->transform().SetParent(&parent->transform(), false);
    if (auto* rect = panel->GetComponent<engine::ui::RectTransform>())
        rect->SetAnchoredPosition(pointListFriend);
    panel->SetActive(true);
    SetActiveIf(panelFBLogin, false);
    SetActiveIf(panelLoading, false);
    fb->isGetDone = false;
}

namespace friends_tab {

void Attach() {
    engine::GameObject* container = Modules::containAchievement.get();
    engine::Transform* camera = container ? container->transform().Find("MainCamera") : nullptr;
    auto* found = camera ? camera->gameObject()->GetComponent<PageAchievement>() : nullptr;
    if (!found) return;
    PageAchievement& page = *found;
    auto* tab = page.gameObject()->AddComponent<FriendsTab>();
    tab->container = page.container;
    tab->page = page.page;
    tab->parentListFriend = page.tabs[PageAchievement::kFriend].parentList;
    tab->panelLoading = page.tabs[PageAchievement::kFriend].panelLoading;
    tab->panelFBLogin = page.panelFBLogin;
    if (FacebookController* fb = Controller())
        fb->panelListFriend = page.tabs[PageAchievement::kCountry].listTemp;
}

}  // namespace friends_tab
