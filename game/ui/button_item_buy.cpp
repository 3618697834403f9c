#include "game/ui/button_item_buy.h"

#include <memory>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/physics/stack2d.h"
#include "platform/ui/ui.h"

namespace ui = engine::ui;
using engine::GameObject;
using engine::Vector2;

namespace {

constexpr Vector2 kButtonSize{96, 96};         // canvas units
constexpr float kBoosterAboveHeadStart = 120;  // the score booster's place above the head-start button
constexpr Vector2 kPushDown{1, -7000};         // the push that lets the other buttons settle

GameObject* Child(GameObject* o, const char* name) {
    engine::Transform* t = o ? o->transform().Find(name) : nullptr;
    return t ? t->gameObject() : nullptr;
}

/// Shows the head-start lock (its image and every child) exactly when `locked`.
void ShowLock(GameObject* button, bool locked) {
    GameObject* lock = Child(button, "IconLock");
    if (!lock) return;
    ui_access::SetImageEnabled(lock, locked);
    for (engine::Transform* c : lock->transform().Children()) c->gameObject()->SetActive(locked);
}

/// "TriOpen" grows the button in; "TriClose" shrinks it, lets the others settle (AddForeDown) and hides it.
std::shared_ptr<const engine::AnimatorController> ButtonController() {
    static const auto controller = [] {
        auto scale = [](const char* name, float from, float to, float length) {
            auto clip = std::make_shared<engine::AnimationClip>(name);
            clip->AddCurve("", "scale", engine::AnimationCurve({{0, from}, {length, to}}));
            clip->SetLength(length);
            return clip;
        };
        auto trigger = [](int destination, int parameter) {
            engine::AnimatorTransition t;
            t.destination = destination;
            t.conditions.push_back({parameter, engine::ConditionMode::If, 0});
            return t;
        };
        auto c = std::make_shared<engine::AnimatorController>();
        c->name = "ButtonItemBuy";
        c->parameters = {{"TriOpen", engine::AnimatorParameterType::Trigger, 0},
                         {"TriClose", engine::AnimatorParameterType::Trigger, 0}};
        auto close = scale("ButtonItemBuyClose", 1, 0, 0.2f);
        close->AddEvent(0.2f, "AddForeDown");
        close->AddEvent(0.2f, "DeactiveBox");
        engine::AnimatorTransition shown;
        shown.destination = 2;
        shown.hasExitTime = true;
        shown.exitTime = 1;
        c->states = {
            {"ButtonItemBuyHidden", nullptr, 1, -1, false, false, {}, {}},
            {"ButtonItemBuyOpen", scale("ButtonItemBuyOpen", 0, 1, 0.2f), 1, -1, false, false, {}, {shown}},
            {"ButtonItemBuyShown", nullptr, 1, -1, false, false, {}, {}},
            {"ButtonItemBuyClose", close, 1, -1, false, false, {}, {}}};
        c->anyStateTransitions = {trigger(1, 0), trigger(3, 1)};
        return std::shared_ptr<const engine::AnimatorController>(c);
    }();
    return controller;
}

ui::Image* AddImage(engine::World& world, GameObject* parent, const char* name, Vector2 pos, Vector2 size,
                    const std::string& sprite) {
    ui::RectTransform* rt = ui::CreateUiObject(world, name, &parent->transform());
    rt->SetAnchoredPosition(pos);
    rt->SetSizeDelta(size);
    auto* image = rt->gameObject()->AddComponent<ui::Image>();
    image->raycastTarget = false;
    image->sprite.name = sprite;
    return image;
}

}  // namespace

// ---------------------------------------------------------------------------------------------- the button

void ButtonItemBuy::ClickButton() {
    if (Modules::statusGame != StatusGame::play) return;
    int* stock = nullptr;
    if (codeItem == kHeadStart) {
        // Not in a tunnel or under a roof: the cable ride needs the open sky.
        if (!Modules::allowUseHoverbike) return;
        if (Modules::gameGuide == "YES") {
            if (Modules::stepGuide != 5) return;
            Modules::stepGuide = 6;
            if (GameObject* guide = Modules::panelGameGuide.get()) {
                ui_access::SetText(Child(guide, "TextGuide"),
                                   AllLanguages::Pick(AllLanguages::playBeginMove, Modules::indexLanguage));
                ui_access::SetImageEnabled(Child(guide, "IconItemBuy"), false);
            }
            Modules::gameGuide = "NO";
            Modules::SaveGameGuide();
            Invoke("RemoveGuide", 1);
        }
        stock = &Modules::totalHeadStart;
        if (*stock > 0) {
            *stock -= 1;
            Modules::SaveHeadStart();
            engine::SendMessage(Linked(Modules::mainCharacter, this), "UseItemBuy",
                                static_cast<int>(TypeItems::hoverbike));
        }
    } else if (codeItem == kScoreBooster) {
        if (Modules::gameGuide == "YES") return;
        stock = &Modules::totalScoreBooster;
        if (*stock > 0) {
            *stock -= 1;
            Modules::SaveScoreBooster();
            engine::SendMessage(Linked(Modules::mainCharacter, this), "UseItemBuy",
                                static_cast<int>(TypeItems::scoreBooster));
        }
    } else {
        return;
    }
    ui_access::SetText(Child(gameObject(), "Number"), std::to_string(*stock));
    if (*stock < 1) {
        *stock = 0;
        ui_access::SetTrigger(gameObject(), "TriClose");
    }
}

void ButtonItemBuy::AddForeDown() {
    GameObject* container = Modules::containButtonBuy.get();
    if (!container) return;
    for (engine::Transform* child : container->transform().Children()) {
        auto* other = child->gameObject()->GetComponent<ButtonItemBuy>();
        if (!other || other->codeItem == codeItem) continue;
        if (auto* body = child->gameObject()->GetComponent<engine::Rigidbody2D>()) body->AddForce(kPushDown);
    }
}

void ButtonItemBuy::RemoveGuide() {
    if (GameObject* guide = Modules::panelGameGuide.get()) guide->SetActive(false);
    if (GameObject* main = Modules::containMainGame.get())
        if (auto* page = main->GetComponentInChildren<PageMainGame>(true))
            page->gameObject()->SendMessage("ShowMissionsChallenge");
}

// ------------------------------------------------------------------------------------------- the main page

void PageMainGame::CreateButtonItemBuys() {
    const bool headStart = Modules::totalHeadStart > 0;
    if (headStart)
        CallButtonItemBuy(0, 0, Modules::iconHeadStart, Modules::totalHeadStart, ButtonItemBuy::kHeadStart);
    if (Modules::totalScoreBooster > 0)
        CallButtonItemBuy(0, headStart ? kBoosterAboveHeadStart : 0, Modules::iconScoreBooster,
                          Modules::totalScoreBooster, ButtonItemBuy::kScoreBooster);
    Modules::SetAllowHoverbike(false);
}

void ButtonItemBuy::ShowLock(bool locked) {
    engine::Transform* lock = transform().Find("IconLock");
    if (codeItem != kHeadStart || !lock) return;
    ui_access::SetImageEnabled(lock->gameObject(), locked);
    for (engine::Transform* c : lock->Children()) c->gameObject()->SetActive(locked);
}

void PageMainGame::ReCreateButtonItemBuys() {
    if (GameObject* container = Modules::containButtonBuy.get())
        for (engine::Transform* child : container->transform().Children()) {
            // Switched off first: the new buttons in their places do not meet the old ones on the way out.
            child->gameObject()->SetActive(false);
            world().Destroy(child->gameObject());
        }
    CreateButtonItemBuys();
}

void PageMainGame::CallButtonItemBuy(float pointX, float pointY, const std::string& iconButton, int totalTime,
                                     const std::string& codeItem) {
    GameObject* tpl = Linked(panelShowBuyItems, this);
    GameObject* container = Linked(Modules::containButtonBuy, this);
    if (!tpl || !container) return;
    GameObject* button = world().Instantiate(tpl, &container->transform(), false);
    button->transform().SetLocalRotation(engine::Quaternion::Identity());
    button->transform().SetLocalPosition({pointX, pointY, 0});
    if (auto* buy = button->GetComponent<ButtonItemBuy>()) buy->codeItem = codeItem;
    ui_access::SetSprite(Child(button, "Icon"), iconButton);
    ui_access::SetText(Child(button, "Number"), std::to_string(totalTime));
    // The lock is the head-start button's, shown while the cable ride is not allowed.
    ShowLock(button, codeItem == ButtonItemBuy::kHeadStart && !Modules::allowUseHoverbike);
    button->SetActive(true);
    ui_access::SetTrigger(button, "TriOpen");
}

// --------------------------------------------------------------------------------------------- scene data

namespace button_item_buy {

void Build(engine::World& world, PageMainGame& page) {
    GameObject* tpl = world.CreateTemplate("PanelShowBuyItems");
    auto* rect = tpl->AddComponent<ui::RectTransform>();
    rect->SetSizeDelta(kButtonSize);
    auto* background = tpl->AddComponent<ui::Image>();
    background->sprite.name = "glow";
    background->color = {0.08f, 0.16f, 0.32f, 0.85f};
    auto* button = tpl->AddComponent<ui::Button>();
    button->targetGraphic = background;
    button->onClick.AddCall(tpl, "ClickButton");
    tpl->AddComponent<ButtonItemBuy>();
    tpl->AddComponent<DialogBox>();
    AddImage(world, tpl, "Icon", {0, 6}, {64, 64}, "");
    ui::RectTransform* number = ui::CreateUiObject(world, "Number", &tpl->transform());
    number->SetAnchoredPosition({26, -30});
    number->SetSizeDelta({44, 34});
    auto* count = number->gameObject()->AddComponent<ui::Text>();
    count->raycastTarget = false;
    count->fontSize = 26;
    count->fontStyle = ui::FontStyle::Bold;
    count->alignment = ui::TextAnchor::MiddleCenter;
    ui::Image* lock = AddImage(world, tpl, "IconLock", {-26, -26}, {40, 40}, "lock");
    ui::Image* shade = AddImage(world, lock->gameObject(), "Shade", {26, 26}, kButtonSize, "glow");
    shade->color = {0, 0, 0, 0.5f};
    // The buttons settle on each other and on the floor below them when one closes.
    tpl->AddComponent<engine::BoxCollider2D>()->SetSize(kButtonSize);
    auto* body = tpl->AddComponent<engine::Rigidbody2D>();
    body->SetGravityScale(0);
    body->SetFreeze(true, false);
    auto* animator = tpl->AddComponent<engine::Animator>();
    if (!animator->SetController(ButtonController())) engine::LogError("in-run buttons: animator is invalid");
    page.panelShowBuyItems = tpl;

    // The floor: its top is the bottom edge of the lowest button, beside the container (whose children are
    // all buttons).
    if (GameObject* container = Modules::containButtonBuy.get()) {
        GameObject* floor = world.CreateObject("FloorButtonBuy", container->transform().Parent());
        engine::Vector3 at = container->transform().LocalPosition();
        floor->transform().SetLocalPosition({at.x, at.y - kButtonSize.y / 2 - 20, at.z});
        floor->AddComponent<engine::BoxCollider2D>()->SetSize({kButtonSize.x * 2, 40});
    }
}

}  // namespace button_item_buy
