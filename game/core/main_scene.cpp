#include "game/core/main_scene.h"

#include <memory>
#include <string>

#include "game/core/list_resources_game.h"
#include "game/core/modules.h"
#include "game/core/run_stats.h"
#include "game/localization/all_languages.h"
#include "game/runner/camera_controller.h"
#include "game/runner/character_factory.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/power_up_setup.h"
#include "game/services/ads_controller.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/high_items_controller.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/ui/button_item_buy.h"
#include "game/ui/game_guide.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "game/ui/run_effects.h"
#include "platform/anim/anim.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace ui = engine::ui;
using engine::Color;
using engine::GameObject;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

namespace {

// ------------------------------------------------------------------------------------------- animations

std::shared_ptr<engine::AnimationClip> ScaleClip(const std::string& name, float from, float to, float length,
                                                 const char* endEvent, float eventTime) {
    // Makes a clip that moves the scale from one value to another over its length. An event is
    // added when a name is given; a null name leaves the clip silent.
    auto clip = std::make_shared<engine::AnimationClip>(name);
    clip->AddCurve("", "scale", engine::AnimationCurve({{0, from}, {length, to}}));
    if (endEvent) clip->AddEvent(eventTime, endEvent);
    // The length is set explicitly, so it does not depend on where the event lies.
    clip->SetLength(length);
    return clip;
}

// Makes a transition fired by one trigger. Both numbers are positions: the destination in the
// controller's list of states, the parameter in its list of parameters. Reordering either list
// means changing the numbers passed here.
engine::AnimatorTransition Trigger(int destination, int parameter, bool toSelf) {
    engine::AnimatorTransition t;
    t.destination = destination;
    t.conditions.push_back({parameter, engine::ConditionMode::If, 0});
    t.canTransitionToSelf = toSelf;
    return t;
}

/// Dialogs: "TriOpen" grows the box in, "TriClose" shrinks it and ends with DeactiveBox. Real time, so
/// that the pause dialog opens and closes while the run stands still.
std::shared_ptr<const engine::AnimatorController> DialogController() {
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        c->name = "Dialog";
        c->unscaledTime = true;
        c->parameters = {{"TriOpen", engine::AnimatorParameterType::Trigger, 0},
                         {"TriClose", engine::AnimatorParameterType::Trigger, 0}};
        engine::AnimatorStateDef hidden{"Hidden", nullptr, 1, -1, false, false, {}, {}};
        engine::AnimatorStateDef open{
            "Open", ScaleClip("DialogOpen", 0.85f, 1, 0.15f, nullptr, 0), 1, -1, false, false, {}, {}};
        engine::AnimatorTransition shown;
        shown.destination = 2;
        shown.hasExitTime = true;
        shown.exitTime = 1;
        open.transitions.push_back(shown);
        engine::AnimatorStateDef idle{"Shown", nullptr, 1, -1, false, false, {}, {}};
        engine::AnimatorStateDef close{
            "Close", ScaleClip("DialogClose", 1, 0.85f, 0.12f, "DeactiveBox", 0.12f), 1, -1, false, false, {},
            {}};
        c->states = {hidden, open, idle, close};
        c->anyStateTransitions = {Trigger(1, 0, true), Trigger(3, 1, false)};
        return std::shared_ptr<const engine::AnimatorController>(c);
    }();
    return controller;
}

/// Banners show for two seconds and hide themselves; their named states all do the same.
std::shared_ptr<const engine::AnimatorController> BannerController() {
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        c->name = "Banner";
        // One clip serves the three states below. Its event at 2 s, the end of the clip, is what
        // takes the banner off the screen.
        auto clip = ScaleClip("BannerShow", 1.1f, 1, 2, "DeactiveBox", 2);
        for (const char* name : {"BannerRun", "TextEffectBonusRoadRun", "TextEffectWinLoseRun"})
            c->states.push_back({name, clip, 1, -1, false, false, {}, {}});
        return std::shared_ptr<const engine::AnimatorController>(c);
    }();
    return controller;
}

/// The count-down number: a pulse a second, in real time, each ending with UpdateValueCount.
std::shared_ptr<const engine::AnimatorController> CountController() {
    static const auto controller = [] {
        auto c = std::make_shared<engine::AnimatorController>();
        c->name = "CountNumber";
        c->unscaledTime = true;
        // The event comes at 0.98 s, just before the clip wraps at 1 s, so each loop passes it
        // once before the next pulse begins.
        auto clip = ScaleClip("CountNumberStep", 1.4f, 1, 1, "UpdateValueCount", 0.98f);
        clip->SetWrapMode(engine::WrapMode::Loop);
        c->states.push_back({"Count", clip, 1, -1, true, true, {}, {}});
        return std::shared_ptr<const engine::AnimatorController>(c);
    }();
    return controller;
}

void AddAnimator(GameObject* o, const std::shared_ptr<const engine::AnimatorController>& controller) {
    auto* animator = o->AddComponent<engine::Animator>();
    if (!animator->SetController(controller))
        engine::LogError("main scene: animator ", controller->name, " is invalid");
}

/// The clips of the camera and the chaser, read once.
engine::AnimationLibrary& Clips(const std::filesystem::path& root) {
    // The library lives as long as the program. The flag is set before reading, so the directory
    // is read once, and a later call with another root still gets the clips of the first one.
    static engine::AnimationLibrary library;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        library.LoadDirectory((root / "clips").string());
    }
    return library;
}

// ------------------------------------------------------------------------------------------------- UI

class UiBuilder {
public:
    // Keeps a reference to the world, so a builder must not outlive it; BuildMainScene holds its
    // builder as a local.
    explicit UiBuilder(engine::World& world) : w_(world) {}

    ui::RectTransform* Node(const std::string& name, Transform* parent, Vector2 pos, Vector2 size) {
        ui::RectTransform* rt = ui::CreateUiObject(w_, name, parent);
        rt->SetAnchoredPosition(pos);
        rt->SetSizeDelta(size);
        return rt;
    }
    ui::RectTransform* Full(const std::string& name, Transform* parent) {
        ui::RectTransform* rt = ui::CreateUiObject(w_, name, parent);
        rt->StretchToParent();
        return rt;
    }
    ui::Image* Image(ui::RectTransform* rt, Color color, bool raycast) {
        auto* image = rt->gameObject()->AddComponent<ui::Image>();
        image->color = color;
        image->raycastTarget = raycast;
        return image;
    }
    ui::Text* Text(const std::string& name, Transform* parent, Vector2 pos, Vector2 size,
                   const std::string& value, int fontSize = 24) {
        auto* text = Node(name, parent, pos, size)->gameObject()->AddComponent<ui::Text>();
        text->raycastTarget = false;
        text->fontSize = fontSize;
        text->alignment = ui::TextAnchor::MiddleCenter;
        text->SetText(value);
        return text;
    }
    /// A button whose click calls `method` on `target`; its caption is the child "Text".
    ui::Button* Button(const std::string& name, Transform* parent, Vector2 pos, Vector2 size,
                       GameObject* target, const std::string& method, const std::string& caption,
                       ui::Text** captionOut = nullptr) {
        ui::RectTransform* rt = Node(name, parent, pos, size);
        ui::Image* image = Image(rt, {0.95f, 0.75f, 0.2f, 1}, true);
        auto* button = rt->gameObject()->AddComponent<ui::Button>();
        button->targetGraphic = image;
        if (target) button->onClick.AddCall(target, method);
        ui::Text* text = Text("Text", &rt->transform(), {0, 0}, size, caption);
        if (captionOut) *captionOut = text;
        return button;
    }
    /// A dialog: full-screen, hidden, opened and closed by its animator.
    GameObject* Dialog(const std::string& name, Transform* parent) {
        ui::RectTransform* rt = Full(name, parent);
        Image(rt, {0, 0, 0, 0.5f}, true);
        rt->gameObject()->AddComponent<DialogBox>();
        AddAnimator(rt->gameObject(), DialogController());
        return rt->gameObject();
    }
    /// A banner: child 0 its background, child 1 the holder of its texts; hides itself after a while.
    GameObject* Banner(const std::string& name, Transform* parent, Vector2 pos, int texts) {
        ui::RectTransform* rt = Node(name, parent, pos, {420, 140});
        Image(Full("Background", &rt->transform()), {0.1f, 0.1f, 0.2f, 0.8f}, false);
        ui::RectTransform* holder = Full("Content", &rt->transform());
        for (int i = 0; i < texts; ++i)
            Text("Text" + std::to_string(i), &holder->transform(), {0, 40.0f - 40.0f * static_cast<float>(i)},
                 {400, 40}, "");
        rt->gameObject()->AddComponent<DialogBox>();
        AddAnimator(rt->gameObject(), BannerController());
        return rt->gameObject();
    }

private:
    engine::World& w_;
};

/// A page other than the main one: its container (inactive) with a "MainCamera" child.
GameObject* MakePage(engine::World& world, UiBuilder& ui, const std::string& name, bool results) {
    GameObject* container = world.CreateObject(name);
    // Switched off before anything is added, so the page does not run while it is being put
    // together.
    container->SetActive(false);
    GameObject* camera = world.CreateObject("MainCamera", &container->transform());
    // Pages without results consist of the container and its camera alone; the canvas and buttons
    // below are for results pages.
    if (!results) return container;
    auto* back = camera->AddComponent<PageBackToMain>();
    back->container = container;
    ui::Canvas* canvas = ui::CreateCanvas(world, "Canvas" + name);
    // The canvas is created on its own and then moved under the container, so that it is shown and
    // hidden together with its page.
    canvas->transform().SetParent(&container->transform(), false);
    ui.Image(ui.Full("Background", &canvas->transform()), {0.15f, 0.2f, 0.3f, 1}, true);
    // The clicks go to the camera object, since that is where the PageBackToMain component sits.
    ui.Button("ButtonPlay", &canvas->transform(), {0, -150}, {260, 90}, camera, "ButtonPlayClick",
              AllLanguages::Pick(AllLanguages::menuTapToPlay, Modules::indexLanguage));
    ui.Button("ButtonHome", &canvas->transform(), {0, -280}, {200, 70}, camera, "ButtonHomeClick", "Home");
    return container;
}

/// The chaser template: clip player with the chaser's clips, its controller and its model.
GameObject* MakeEnemyTemplate(engine::World& world, engine::AnimationLibrary& clips) {
    // Made as a template, to be copied and not to act in the scene itself. The page receives it as
    // enemyLeft.
    GameObject* tpl = world.CreateTemplate("EnemyLeft");
    auto* player = tpl->AddComponent<engine::Animation>();
    auto* enemy = tpl->AddComponent<EnemyController>();
    enemy->aniEnemy = player;
    enemy->aniRun = "EnemyRun";
    enemy->aniJump = "EnemyJump";
    enemy->aniFall = "EnemyFall";
    enemy->aniStan = "EnemyStun";
    enemy->aniAttack = "EnemyAttack";
    enemy->aniIdleStart = "EnemyIdle";
    // The controller refers to its animations by these names, so the player needs a clip for each.
    // A name that the library does not know is skipped without a message.
    for (const std::string* name : {&enemy->aniRun, &enemy->aniJump, &enemy->aniFall, &enemy->aniStan,
                                    &enemy->aniAttack, &enemy->aniIdleStart})
        if (auto clip = clips.FindClip(*name)) player->AddClip(clip);
    world.CreateObject("Model", &tpl->transform());
    return tpl;
}

/// The track pool, when start-up has not made it: built and filled at once.
void EnsureTrackPool(engine::World& world) {
    if (Modules::poolTerrains) return;
    track_content::BuildOptions options;
    // The horn sound comes from the start scene's resource list. When the main scene is built
    // without that list, the options keep their default clip.
    if (GameObject* resources = Modules::listResources.get())
        if (auto* list = resources->GetComponent<ListResourcesGame>()) options.horn = list->clipHorn;
    GameObject* poolObject = track_content::BuildPool(world, track_content::Shipped(), options);
    auto* pool = poolObject ? poolObject->GetComponent<CreatePoolTerrains>() : nullptr;
    if (!pool) return;
    // The pool normally grows during physics steps. Here FixedUpdate is called directly in a loop
    // until the pool reports that it is done, so the caller gets a full pool before any frame
    // passes.
    pool->CallStart();
    while (!pool->IsDone()) pool->FixedUpdate();
}

}  // namespace

PageMainGame* BuildMainScene(engine::World& world, const MainSceneSettings& settings) {
    const std::filesystem::path root =
        settings.contentRoot.empty() ? localization::FindContentRoot() : settings.contentRoot;
    AllLanguages::EnsureLoaded(Modules::coinBonusInvite);
    EnsureTrackPool(world);
    engine::AnimationLibrary& clips = Clips(root);
    UiBuilder ui(world);
    const int lang = Modules::indexLanguage;

    // -- services outside the pages
    GameObject* ads = world.CreateObject("Ads");
    ads->AddComponent<ADSController>();
    ads->AddComponent<VideoAdsController>();
    world.CreateObject("RunStats")->AddComponent<RunStatsRecorder>();

    // -- character and chaser templates
    Modules::listHeroUse.clear();
    CharacterLoadResult hero = LoadCharacterTemplate(world, root / "characters" / "hero_001.json", clips);
    if (hero)
        Modules::listHeroUse.emplace_back(hero.hero);
    else
        engine::LogError("main scene: no character: ", hero.error);
    GameObject* enemyTemplate = MakeEnemyTemplate(world, clips);

    // -- the main page's container and camera rig; switched on once everything is linked
    GameObject* main = world.CreateObject("ContainMainGame");
    main->SetActive(false);
    Modules::containMainGame = main;
    GameObject* rig = world.CreateObject("ParentCam", &main->transform());
    GameObject* camera = world.CreateObject("MainCamera", &rig->transform());
    if (auto controller = clips.FindController("CameraMenu")) AddAnimator(camera, controller);
    auto* follow = camera->AddComponent<CameraController>();
    follow->originPoint = {0, 8, -13};
    follow->originAngle = {20, 0, 0};
    auto* track = camera->AddComponent<TerrainController>();
    track_content::ApplyController(*track, track_content::Shipped());
    auto* page = camera->AddComponent<PageMainGame>();
    page->resetGameOnStart = true;
    page->parentCam = rig;
    page->cameraMain = camera;
    page->enemyLeft = enemyTemplate;

    // -- the main page's canvas
    ui::Canvas* canvas = ui::CreateCanvas(world, "CanvasMain");
    canvas->transform().SetParent(&main->transform(), false);
    Transform* c = &canvas->transform();
    ui::RectTransform* touch = ui.Full("TouchArea", c);
    ui.Image(touch, Color::Clear(), true);
    page->BindTouchArea(*touch->gameObject()->AddComponent<ui::EventTrigger>());

    ui::RectTransform* menu = ui.Full("ContainUIMenu", c);
    page->containUIMenu = menu->gameObject();
    ui.Button("ButtonTapToPlay", &menu->transform(), {0, -200}, {320, 110}, camera, "ClickPlayGame",
              AllLanguages::Pick(AllLanguages::menuTapToPlay, lang));
    page->textTotalSkis = ui.Text("TextTotalSkis", &menu->transform(), {-170, 360}, {120, 40}, "0");
    page->textTotalKeys = ui.Text("TextTotalKeys", &menu->transform(), {170, 360}, {120, 40}, "0");

    ui::RectTransform* play = ui.Full("ContainUIPlay", c);
    page->containUIPlay = play->gameObject();
    Transform* p = &play->transform();
    Modules::textScorePlay = ui.Text("TextScorePlay", p, {150, 370}, {180, 40}, "0000000")->gameObject();
    Modules::textCoinPlay = ui.Text("TextCoinPlay", p, {150, 330}, {180, 40}, "0")->gameObject();
    Modules::textXPointPlay = ui.Text("TextXPointPlay", p, {40, 370}, {60, 40}, "x1")->gameObject();
    ui::Button* pause =
        ui.Button("ButtonPause", p, {-200, 360}, {64, 64}, camera, "ButtonPauseGameClick", "II");
    page->buttonPause = pause->gameObject();
    Modules::containButtonBuy = ui.Node("ContainButtonBuy", p, {-170, -250}, {100, 240})->gameObject();
    Modules::containMesItems = ui.Node("ContainMesItems", p, {0, 250}, {480, 120})->gameObject();
    ui::RectTransform* high = ui.Node("PanelHighScoreNow", p, {-150, 300}, {160, 60});
    ui.Image(ui.Node("Avatar", &high->transform(), {-50, 0}, {48, 48}), Color::White(), false);
    Modules::textHighScore =
        ui.Text("TextHighScore", &high->transform(), {30, 0}, {110, 40}, "")->gameObject();
    ui.Text("TextName", &high->transform(), {30, -26}, {110, 20}, "", 14);
    high->gameObject()->SetActive(false);
    Modules::panelHighScoreNow = high->gameObject();

    // -- banners and overlays
    Modules::panelBonus = ui.Banner("PanelBonus", c, {0, 150}, 3);
    Modules::panelTextEffectBonus = ui.Banner("PanelTextEffectBonus", c, {0, 100}, 2);
    Modules::panelTextEffectWinLose = ui.Banner("PanelTextEffectWinLose", c, {0, 100}, 3);
    for (GameObject* banner : {Modules::panelBonus.get(), Modules::panelTextEffectBonus.get(),
                               Modules::panelTextEffectWinLose.get()})
        banner->SetActive(false);
    // -- power-ups: worn models, timer bars, the bonus road's backdrop, the pickup pool of the air
    power_ups::Load(world, root, c, hero ? hero.hero : nullptr);
    if (!Modules::poolOthers) {
        high_items::PoolOptions pickups;
        if (GameObject* resources = Modules::listResources.get())
            if (auto* list = resources->GetComponent<ListResourcesGame>()) {
                pickups.clipCoin = list->clipCoin;
                pickups.clipItem = list->clipItem;
            }
        high_items::BuildPoolOthers(world, pickups);
    }
    ui::RectTransform* crack = ui.Full("PanelCrackGlass", c);
    ui.Image(crack, {1, 1, 1, 0.3f}, false);
    crack->gameObject()->SetActive(false);
    Modules::panelCrackGlass = crack->gameObject();
    ui::RectTransform* guide = ui.Node("PanelGameGuide", c, {0, 100}, {400, 160});
    ui.Text("TextGuide", &guide->transform(), {0, 40}, {400, 50}, "");
    ui.Image(ui.Node("ArrowGuide", &guide->transform(), {0, -30}, {60, 60}), Color::White(), false);
    ui.Image(ui.Node("IconItemBuy", &guide->transform(), {0, -30}, {60, 60}), Color::White(), false);
    guide->gameObject()->SetActive(false);
    Modules::panelGameGuide = guide->gameObject();
    for (auto [link, name] : {std::pair{&Modules::panelMissions, "PanelMissions"},
                              std::pair{&Modules::panelChallenge, "PanelChallenge"}}) {
        ui::RectTransform* panel = ui.Node(name, c, {0, 220}, {300, 60});
        panel->gameObject()->SetActive(false);
        *link = panel->gameObject();
    }

    // -- dialogs
    GameObject* pauseBox = ui.Dialog("MesPauseGame", c);
    auto* pauseGame = pauseBox->AddComponent<MessagePauseGame>();
    pauseGame->pageMain = page;
    ui::Text* caption = nullptr;
    ui.Button("ButtonClose", &pauseBox->transform(), {0, 80}, {260, 80}, pauseBox, "ButtonCloseClick",
              "Resume");
    ui.Button("ButtonHome", &pauseBox->transform(), {0, -20}, {260, 80}, pauseBox, "ButtonHomeClick", "",
              &caption);
    pauseGame->textGoHome = caption;
    ui.Button("ButtonSetting", &pauseBox->transform(), {0, -120}, {260, 80}, camera, "ButtonSettingClick", "",
              &caption);
    pauseGame->textSetting = caption;
    pauseGame->textButUpVideo = ui.Text("TextButUpVideo", &pauseBox->transform(), {0, -210}, {300, 40}, "");
    page->mesPauseGame = pauseBox;

    GameObject* countBox = world.CreateObject("MesCountTime", c);
    countBox->AddComponent<ui::RectTransform>()->StretchToParent();
    auto* count = countBox->AddComponent<MessageTimeCount>();
    count->textStartIn = ui.Text("TextStartIn", &countBox->transform(), {0, 60}, {300, 50}, "");
    page->mesCountTime = countBox;
    pauseGame->countTimeResume = countBox;
    GameObject* number = world.CreateTemplate("EffectCountTime");
    number->AddComponent<ui::RectTransform>()->SetSizeDelta({160, 120});
    auto* numberText = number->AddComponent<ui::Text>();
    numberText->raycastTarget = false;
    numberText->fontSize = 72;
    numberText->alignment = ui::TextAnchor::MiddleCenter;
    number->AddComponent<UpdateCountTime>()->myText = numberText;
    AddAnimator(number, CountController());
    pauseGame->effectCount = number;
    countBox->SetActive(false);
    pauseBox->SetActive(false);

    GameObject* saveBox = ui.Dialog("MesSaveMeBox", c);
    auto* saveMe = saveBox->AddComponent<MessageSaveMe>();
    ui::RectTransform* outside = ui.Full("PanelOutside", &saveBox->transform());
    ui::Image* outsideImage = ui.Image(outside, Color::Clear(), true);
    auto* outsideButton = outside->gameObject()->AddComponent<ui::Button>();
    outsideButton->targetGraphic = outsideImage;
    outsideButton->onClick.AddCall(saveBox, "PanelOutsideClick");
    ui::RectTransform* saveFrame = ui.Node("Box", &saveBox->transform(), {0, 0}, {360, 320});
    ui.Image(saveFrame, {0.2f, 0.3f, 0.5f, 1}, true);
    Transform* sf = &saveFrame->transform();
    saveMe->textSaveMe = ui.Text("TextSaveMe", sf, {0, 120}, {300, 50}, "");
    ui::Image* ring = ui.Image(ui.Node("IconCooldown", sf, {0, 20}, {120, 120}), {0.3f, 0.9f, 1, 1}, false);
    ring->type = ui::ImageType::Filled;
    saveMe->iconCooldown = ring;
    ui.Button("ButtonSaveMe", sf, {0, -80}, {200, 70}, saveBox, "ButtonSaveMeClick", "", &caption);
    caption->gameObject()->name = "TextKey";
    saveMe->textKey = caption;
    saveMe->totalTextKey = ui.Text("TotalTextKey", sf, {120, 130}, {80, 40}, "");
    saveMe->textButUpVideo = ui.Text("TextButUpVideo", sf, {0, -140}, {300, 30}, "", 16);
    saveBox->SetActive(false);
    Modules::mesSaveMeBox = saveBox;
    page->mesSaveMeBox = saveBox;

    GameObject* keysBox = ui.Dialog("MesNotEnoughKey", c);
    keysBox->AddComponent<MessageBuyKeys>()->pageMain = page;
    page->textNeedKeys = ui.Text("TextNeedKeys", &keysBox->transform(), {0, 100}, {360, 50}, "");
    page->textTotalKeySave = ui.Text("TextTotalKeySave", &keysBox->transform(), {0, 40}, {200, 50}, "");
    ui.Button("ButtonApply", &keysBox->transform(), {-90, -60}, {160, 70}, keysBox, "ButtonApply",
              AllLanguages::Pick(AllLanguages::menuApply, lang));
    ui.Button("ButtonCancel", &keysBox->transform(), {90, -60}, {160, 70}, keysBox, "ButtonCancel",
              AllLanguages::Pick(AllLanguages::menuCancel, lang));
    keysBox->SetActive(false);
    Modules::mesNotEnoughKey = keysBox;
    page->mesNotEnoughKey = keysBox;

    GameObject* bonusBox = ui.Dialog("BonusFirstBox", c);
    bonusBox->AddComponent<MessageBonusFirst>();
    ui.Text("TextTitleBonusFirst", &bonusBox->transform(), {0, 120}, {360, 50},
            AllLanguages::Pick(AllLanguages::playBonusTitle, lang));
    ui.Text("TextContentBonusFirst", &bonusBox->transform(), {0, 30}, {360, 120},
            AllLanguages::Pick(AllLanguages::playBonusContent, lang), 18);
    ui.Button("ButtonCloseBox", &bonusBox->transform(), {0, -100}, {220, 70}, bonusBox, "ButtonCloseBox",
              AllLanguages::Pick(AllLanguages::playBonusButton, lang));
    bonusBox->SetActive(false);
    Modules::bonusFirstBox = bonusBox;
    page->bonusFirstBox = bonusBox;

    // -- the other pages
    Modules::containHighScore = MakePage(world, ui, "ContainHighScore", true);
    Modules::containAchievement = MakePage(world, ui, "ContainAchievement", true);
    Modules::containOpenBox = MakePage(world, ui, "ContainOpenBox", true);
    Modules::containHeroConstruct = MakePage(world, ui, "ContainHeroConstruct", false);
    Modules::containShopItem = MakePage(world, ui, "ContainShopItem", false);

    run_effects::Build(world, *page);
    button_item_buy::Build(world, *page);
    game_guide::Build(world);
    main->SetActive(true);
    return page;
}
