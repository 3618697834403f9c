#include "game/flow/main_scene.h"

#include <memory>
#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/flow/list_resources_game.h"
#include "game/localization/all_languages.h"
#include "game/multiplayer/race_scene.h"
#include "game/online/page_achievement.h"
#include "game/progression/challenge_dialog.h"
#include "game/progression/missions_dialog.h"
#include "game/progression/progression_pages.h"
#include "game/runner/camera_controller.h"
#include "game/runner/character_factory.h"
#include "game/runner/enemy_controller.h"
#include "game/runner/power_up_setup.h"
#include "game/runner/run_stats.h"
#include "game/services/ads_controller.h"
#include "game/social/facebook_controller.h"
#include "game/social/friends_tab.h"
#include "game/track/create_pool_terrains.h"
#include "game/track/high_items_controller.h"
#include "game/track/terrain_controller.h"
#include "game/track/track_builder.h"
#include "game/track/track_content.h"
#include "game/ui/button_item_buy.h"
#include "game/ui/game_guide.h"
#include "game/ui/house_ads.h"
#include "game/ui/layout.h"
#include "game/ui/message_setting.h"
#include "game/ui/page_main_game.h"
#include "game/ui/run_dialogs.h"
#include "game/ui/run_effects.h"
#include "platform/anim/anim.h"
#include "platform/data/data.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace ui = engine::ui;
using engine::GameObject;
using engine::Transform;

namespace {

void AddAnimator(GameObject* o, const std::shared_ptr<const engine::AnimatorController>& controller) {
    auto* animator = o->AddComponent<engine::Animator>();
    if (!animator->SetController(controller))
        engine::LogError("main scene: animator ", controller->name, " is invalid");
}

/// The clips of the camera and the chaser, read once.
engine::AnimationLibrary& Clips(const std::filesystem::path& root) {
    static engine::AnimationLibrary library;
    static bool loaded = false;
    if (!loaded) {
        loaded = true;
        library.LoadDirectory((root / "clips").string());
    }
    return library;
}

/// The chaser template: clip player with the chaser's clips, its controller and its model.
GameObject* MakeEnemyTemplate(engine::World& world, engine::AnimationLibrary& clips) {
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
    for (const std::string* name : {&enemy->aniRun, &enemy->aniJump, &enemy->aniFall, &enemy->aniStan,
                                    &enemy->aniAttack, &enemy->aniIdleStart})
        if (auto clip = clips.FindClip(*name)) player->AddClip(clip);
    world.CreateObject("Model", &tpl->transform());
    return tpl;
}

/// The codes of the characters of the catalogue, in its order; the first character alone without one.
std::vector<std::string> CharacterCodes(const std::filesystem::path& root) {
    engine::data::Document doc =
        engine::data::Document::Load(root / "characters" / "catalogue.json", "characters/catalogue.json");
    std::vector<std::string> codes;
    for (const engine::data::Value& code : doc.root().List("characters"))
        if (auto text = code.As<std::string>()) codes.push_back(*text);
    for (const engine::data::Problem& p : doc.problems()) engine::LogError("main scene: ", p.Text());
    if (codes.empty()) codes.push_back("001");
    return codes;
}

/// The track pool, when start-up has not made it: built and filled at once.
void EnsureTrackPool(engine::World& world) {
    if (Modules::poolTerrains) return;
    track_content::BuildOptions options;
    if (GameObject* resources = Modules::listResources.get())
        if (auto* list = resources->GetComponent<ListResourcesGame>()) options.horn = list->clipHorn;
    GameObject* poolObject = track_content::BuildPool(world, track_content::Shipped(), options);
    auto* pool = poolObject ? poolObject->GetComponent<CreatePoolTerrains>() : nullptr;
    if (!pool) return;
    pool->CallStart();
    while (!pool->IsDone()) pool->FixedUpdate();
}

/// Builds the missions and challenge dialogs and gives their controllers their links.
void BuildRecordDialogs(engine::World& world, PageMainGame& page, Transform* canvas,
                        const ui_layout::BuildOptions& options) {
    auto shared = [](ui_layout::Layout& layout, const std::string& root, auto& dialog) {
        dialog.messageBox = layout.Find(root);
        dialog.parentContent = layout.Find(root + "/Box/ParentContent");
        dialog.imageButApplyCancel = layout.Get<ui::Image>(root + "/Box/ButtonApplyCancel");
        dialog.textApplyCancel = layout.Get<ui::Text>(root + "/Box/ButtonApplyCancel/Text");
        dialog.textTitle = layout.Get<ui::Text>(root + "/Box/TextTitle");
        dialog.textInfo = layout.Get<ui::Text>(root + "/Box/TextInfo");
        dialog.textNote = layout.Get<ui::Text>(root + "/Box/TextNote");
        dialog.textNoContent = layout.Get<ui::Text>(root + "/Box/TextNoContent");
    };
    ui_layout::Layout missionsBox = ui_layout::LoadLayout(world, "missions_box", canvas, options);
    if (GameObject* box = missionsBox.Find("MissionsBox")) {
        page.missionsBox = box;
        auto* dialog = box->AddComponent<missions::MissionsController>();
        shared(missionsBox, "MissionsBox", *dialog);
        dialog->iconRequire = missionsBox.Get<ui::Image>("MissionsBox/Box/ParentContent/IconRequire");
        dialog->iconResult = missionsBox.Get<ui::Image>("MissionsBox/Box/ParentContent/IconResult");
        dialog->numRequire = missionsBox.Get<ui::Text>("MissionsBox/Box/ParentContent/NumRequire");
        dialog->numResult = missionsBox.Get<ui::Text>("MissionsBox/Box/ParentContent/NumResult");
    }
    ui_layout::Layout challengeBox = ui_layout::LoadLayout(world, "challenge_box", canvas, options);
    if (GameObject* box = challengeBox.Find("ChallengeBox")) {
        page.challengeBox = box;
        auto* dialog = box->AddComponent<missions::ChallengeController>();
        shared(challengeBox, "ChallengeBox", *dialog);
        dialog->textValueText = challengeBox.Get<ui::Text>("ChallengeBox/Box/ParentContent/TextValueText");
    }
    // The run's mission and challenge panels are shown by the page's camera.
    page.gameObject()->AddComponent<missions::MissionsChallengeBanner>();
}

}  // namespace

PageMainGame* BuildMainScene(engine::World& world, const MainSceneSettings& settings) {
    const std::filesystem::path root =
        settings.contentRoot.empty() ? localization::FindContentRoot() : settings.contentRoot;
    AllLanguages::EnsureLoaded(Modules::coinBonusInvite);
    EnsureTrackPool(world);
    engine::AnimationLibrary& clips = Clips(root);

    // -- services outside the pages
    GameObject* ads = world.CreateObject("Ads");
    ads->AddComponent<ADSController>();
    ads->AddComponent<VideoAdsController>();
    house_ads::Install(*ads);
    world.CreateObject("RunStats")->AddComponent<RunStatsRecorder>();

    // -- character and chaser templates
    Modules::listHeroUse.clear();
    std::vector<GameObject*> heroes;
    for (const std::string& code : CharacterCodes(root)) {
        CharacterLoadResult hero =
            LoadCharacterTemplate(world, root / "characters" / ("hero_" + code + ".json"), clips);
        if (hero) {
            Modules::listHeroUse.emplace_back(hero.hero);
            heroes.push_back(hero.hero);
        } else {
            engine::LogError("main scene: no character ", code, ": ", hero.error);
        }
    }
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
    camera->AddComponent<PageMainDialogs>();
    camera->AddComponent<PauseOnFocusLoss>();
    page->resetGameOnStart = true;
    page->parentCam = rig;
    page->cameraMain = camera;
    page->enemyLeft = enemyTemplate;

    // -- the pages and dialogs, from content/ui; the main page's handlers answer on the camera
    ui_layout::BuildOptions options;
    options.contentRoot = root;
    options.indexLanguage = Modules::indexLanguage;
    options.targets = {{"MainPage", camera}};
    options.clips = &clips;
    options.behaviours.push_back(ui_layout::ExtraBehaviour::Of<MessageShareFB>("MessageShareFB"));
    options.behaviours.push_back(ui_layout::ExtraBehaviour::Of<MessageInviteFB>("MessageInviteFB"));
    auto link = [](ui_layout::Layout& layout,
                   std::initializer_list<std::pair<Ref<GameObject>*, const char*>> links) {
        for (const auto& [ref, path] : links) *ref = layout.Find(path);
    };

    ui_layout::Layout mainPage = ui_layout::LoadLayout(world, "main_page", &main->transform(), options);
    GameObject* canvasObject = mainPage.Find("CanvasMain");
    Transform* c = canvasObject ? &canvasObject->transform() : &main->transform();
    const std::string menu = "CanvasMain/ContainUIMenu";
    link(mainPage, {{&page->containUIMenu, "CanvasMain/ContainUIMenu"},
                    {&page->containUIPlay, "CanvasMain/ContainUIPlay"},
                    {&page->buttonPause, "CanvasMain/ContainUIPlay/ButtonPause"},
                    {&Modules::textScorePlay, "CanvasMain/ContainUIPlay/TextScorePlay"},
                    {&Modules::textCoinPlay, "CanvasMain/ContainUIPlay/TextCoinPlay"},
                    {&Modules::textXPointPlay, "CanvasMain/ContainUIPlay/TextXPointPlay"},
                    {&Modules::containButtonBuy, "CanvasMain/ContainUIPlay/ContainButtonBuy"},
                    {&Modules::containMesItems, "CanvasMain/ContainUIPlay/ContainMesItems"},
                    {&Modules::panelHighScoreNow, "CanvasMain/ContainUIPlay/PanelHighScoreNow"},
                    {&Modules::textHighScore, "CanvasMain/ContainUIPlay/PanelHighScoreNow/TextHighScore"},
                    {&Modules::panelBonus, "CanvasMain/PanelBonus"},
                    {&Modules::panelTextEffectBonus, "CanvasMain/PanelTextEffectBonus"},
                    {&Modules::panelTextEffectWinLose, "CanvasMain/PanelTextEffectWinLose"}});
    page->textTotalSkis = mainPage.Get<ui::Text>(menu + "/ParentSkis/TextTotalSkis");
    page->textTotalKeys = mainPage.Get<ui::Text>(menu + "/ParentKey/TextTotalKeys");
    page->textSkis = page->textTotalSkis;
    page->textKey = page->textTotalKeys;
    page->textTotalCoin = mainPage.Get<ui::Text>(menu + "/CounterCoins/TextTotalCoin");
    link(mainPage, {{&page->parentSkis, "CanvasMain/ContainUIMenu/ParentSkis"},
                    {&page->parentKey, "CanvasMain/ContainUIMenu/ParentKey"}});

    // -- power-ups: worn models, timer bars, the bonus road's backdrop, the pickup pool of the air
    power_ups::Load(world, root, c, heroes);
    if (!Modules::poolOthers) {
        high_items::PoolOptions pickups;
        if (GameObject* resources = Modules::listResources.get())
            if (auto* list = resources->GetComponent<ListResourcesGame>()) {
                pickups.clipCoin = list->clipCoin;
                pickups.clipItem = list->clipItem;
            }
        high_items::BuildPoolOthers(world, pickups);
    }

    ui_layout::Layout overlays = ui_layout::LoadLayout(world, "run_overlays", c, options);
    link(overlays, {{&Modules::panelCrackGlass, "PanelCrackGlass"},
                    {&Modules::panelGameGuide, "PanelGameGuide"},
                    {&Modules::panelMissions, "PanelMissions"},
                    {&Modules::panelChallenge, "PanelChallenge"}});

    // -- dialogs still to be filled (the free rewards, missions, challenges and the quick match come with
    // their own folders below)
    ui_layout::Layout menuDialogs = ui_layout::LoadLayout(world, "menu_dialogs", c, options);
    link(menuDialogs, {{&page->shareFBBox, "ShareFBBox"}, {&page->inviteFBBox, "InviteFBBox"}});
    auto texts = [&menuDialogs](const std::string& root, auto* dialog) {
        if (!dialog) return;
        dialog->textTitle = menuDialogs.Get<ui::Text>(root + "/Box/TextTitle");
        dialog->textNote = menuDialogs.Get<ui::Text>(root + "/Box/TextNote");
        dialog->textButton = menuDialogs.Get<ui::Text>(root + "/Box/ButtonMain/TextButton");
    };
    texts("ShareFBBox", menuDialogs.Get<MessageShareFB>("ShareFBBox"));
    texts("InviteFBBox", menuDialogs.Get<MessageInviteFB>("InviteFBBox"));

    ui_layout::Layout pause = ui_layout::LoadLayout(world, "pause", c, options);
    link(pause, {{&page->mesPauseGame, "MesPauseGame"}, {&page->mesCountTime, "MesCountTime"}});
    if (auto* pauseGame = pause.Get<MessagePauseGame>("MesPauseGame")) {
        pauseGame->pageMain = page;
        pauseGame->textGoHome = pause.Get<ui::Text>("MesPauseGame/ButtonHome/Text");
        pauseGame->textSetting = pause.Get<ui::Text>("MesPauseGame/ButtonSetting/Text");
        pauseGame->textButUpVideo = pause.Get<ui::Text>("MesPauseGame/TextButUpVideo");
        pauseGame->countTimeResume = page->mesCountTime;
        pauseGame->effectCount = pause.Find("EffectCountTime");
    }
    if (auto* count = pause.Get<MessageTimeCount>("MesCountTime"))
        count->textStartIn = pause.Get<ui::Text>("MesCountTime/TextStartIn");
    if (auto* number = pause.Get<UpdateCountTime>("EffectCountTime"))
        number->myText = pause.Get<ui::Text>("EffectCountTime");

    ui_layout::Layout saveMe = ui_layout::LoadLayout(world, "save_me", c, options);
    link(saveMe, {{&Modules::mesSaveMeBox, "MesSaveMeBox"}, {&page->mesSaveMeBox, "MesSaveMeBox"}});
    if (auto* offer = saveMe.Get<MessageSaveMe>("MesSaveMeBox")) {
        offer->textSaveMe = saveMe.Get<ui::Text>("MesSaveMeBox/Box/TextSaveMe");
        offer->iconCooldown = saveMe.Get<ui::Image>("MesSaveMeBox/Box/IconCooldown");
        offer->textKey = saveMe.Get<ui::Text>("MesSaveMeBox/Box/ButtonSaveMe/TextKey");
        offer->totalTextKey = saveMe.Get<ui::Text>("MesSaveMeBox/Box/TotalTextKey");
        offer->textButUpVideo = saveMe.Get<ui::Text>("MesSaveMeBox/Box/TextButUpVideo");
    }

    ui_layout::Layout keys = ui_layout::LoadLayout(world, "not_enough_keys", c, options);
    link(keys, {{&Modules::mesNotEnoughKey, "MesNotEnoughKey"}, {&page->mesNotEnoughKey, "MesNotEnoughKey"}});
    if (auto* buyKeys = keys.Get<MessageBuyKeys>("MesNotEnoughKey")) buyKeys->pageMain = page;
    page->textNeedKeys = keys.Get<ui::Text>("MesNotEnoughKey/Box/TextNeedKeys");
    page->textTotalKeySave = keys.Get<ui::Text>("MesNotEnoughKey/Box/Owned/TextTotalKeySave");

    ui_layout::Layout bonus = ui_layout::LoadLayout(world, "bonus_first", c, options);
    link(bonus, {{&Modules::bonusFirstBox, "BonusFirstBox"}, {&page->bonusFirstBox, "BonusFirstBox"}});

    // -- the menu's dialogs: settings, the language list, the rating request
    BuildMenuDialogs(world, *page, c, options);

    // -- the missions and challenge dialogs; their controllers answer the dialogs' buttons
    BuildRecordDialogs(world, *page, c, options);

    // -- the live races: the quick match, the rival's live picture, the race result
    races::Build(world, *page, *camera, c, options);

    // -- the leaderboards page and the new-high-score page (the character page, the shop and the mystery
    // box page come with the progression pages below)
    leaderboard_pages::Build(world, options, *page);
    friends_tab::Attach();

    // Every text given by key follows the language when it changes.
    for (ui_layout::Layout* layout : {&mainPage, &overlays, &menuDialogs})
        for (const ui_layout::KeyedText& t : layout->keyedTexts)
            page->captions.push_back({t.text, t.key, t.font == 'B' ? 'B' : 'A'});

    // -- the character page, the shop, the mystery box page and the free-reward dialogs
    progression_pages::Build(world, options, *page, c);

    run_effects::Build(world, *page);
    button_item_buy::Build(world, *page);
    game_guide::Build(world);
    main->SetActive(true);
    return page;
}
