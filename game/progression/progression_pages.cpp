#include "game/progression/progression_pages.h"

#include <string>
#include <vector>

#include "game/core/modules.h"
#include "game/progression/button_down_item.h"
#include "game/progression/page_construct_hero.h"
#include "game/progression/page_open_mystery_box.h"
#include "game/progression/page_shop_items.h"
#include "game/ui/page_main_game.h"
#include "platform/log/log.h"
#include "platform/scene/scene.h"

using engine::GameObject;

namespace progression_pages {

namespace {

constexpr float kPullUpBelow = 240;  // reference units from the bottom of the screen

/// On a free-reward dialog: the main page opens the dialog and asks it to show itself; its clock
/// (CooldownReward, which stays switched on) fills it.
class RewardDialog : public engine::Behaviour<RewardDialog> {
public:
    engine::Ref<CooldownReward> clock;
    void ShowMessageBox() {
        if (CooldownReward* c = clock.get()) c->ShowMessageBox();
    }
    static void RegisterMethods(engine::MethodList<RewardDialog>& m) {
        m.Add<&RewardDialog::ShowMessageBox>("ShowMessageBox");
    }
};

/// Loads a page's layout, puts its controller under the page's container and links the container,
/// replacing (destroying) a container made before under the same link.
void LinkPage(engine::World& world, ui_layout::Layout& layout, const std::string& name,
              GameObject* controller, Ref<GameObject>& link) {
    GameObject* container = layout.Find(name);
    if (!container) return;
    if (GameObject* old = link.get(); old && old != container) world.Destroy(old);
    link = container;
    // The results flow opens a page through its "MainCamera" child (CallStart).
    controller->name = "MainCamera";
    controller->transform().SetParent(&container->transform(), false);
}

}  // namespace

void Build(engine::World& world, ui_layout::BuildOptions options, PageMainGame& page,
           engine::Transform* canvas) {
    GameObject* heroObject = world.CreateObject("PageConstructHero");
    auto* hero = heroObject->AddComponent<PageConstructHero>();
    GameObject* shopObject = world.CreateObject("PageShopItems");
    auto* shop = shopObject->AddComponent<PageShopItems>();
    GameObject* boxObject = world.CreateObject("PageOpenMysteryBox");
    auto* box = boxObject->AddComponent<PageOpenMysteryBox>();
    GameObject* keysObject = world.CreateObject("CooldownKey");
    auto* keys = keysObject->AddComponent<CooldownReward>();
    GameObject* skisObject = world.CreateObject("CooldownSkis");
    auto* skis = skisObject->AddComponent<CooldownReward>();
    skis->forKeys = false;
    options.targets.insert(options.targets.end(), {{"HeroPage", heroObject},
                                                   {"ShopPage", shopObject},
                                                   {"BoxPage", boxObject},
                                                   {"FreeKeys", keysObject},
                                                   {"FreeSkis", skisObject}});

    options.behaviours.push_back(ui_layout::ExtraBehaviour::Of<ButtonDownItem>("ButtonDownItem"));

    ui_layout::Layout heroLayout = ui_layout::LoadLayout(world, "characters", nullptr, options);
    LinkPage(world, heroLayout, "ContainHeroConstruct", heroObject, Modules::containHeroConstruct);
    hero->container = Modules::containHeroConstruct;
    hero->page = heroLayout.Find("ContainHeroConstruct/Canvas");

    ui_layout::Layout shopLayout = ui_layout::LoadLayout(world, "shop", nullptr, options);
    LinkPage(world, shopLayout, "ContainShopItem", shopObject, Modules::containShopItem);
    shop->container = Modules::containShopItem;
    shop->page = shopLayout.Find("ContainShopItem/Canvas");
    // An entry opened in the lowest 30 % of the screen pulls the list up, so that its details show.
    if (GameObject* shopPage = shop->page.get()) {
        std::vector<ButtonDownItem*> entries;
        shopPage->GetComponentsInChildren(entries, true);
        for (ButtonDownItem* entry : entries) entry->pointWorld = kPullUpBelow;
    }

    ui_layout::Layout boxLayout = ui_layout::LoadLayout(world, "open_box", nullptr, options);
    LinkPage(world, boxLayout, "ContainOpenBox", boxObject, Modules::containOpenBox);
    box->container = Modules::containOpenBox;
    box->page = boxLayout.Find("ContainOpenBox/Canvas");

    ui_layout::Layout rewards = ui_layout::LoadLayout(world, "free_rewards", canvas, options);
    keys->messageBox = rewards.Find("MesGetKey");
    skis->messageBox = rewards.Find("MesGetSkis");
    for (GameObject* o : {keysObject, skisObject})
        if (canvas) o->transform().SetParent(canvas, false);
    // The menu's counters open these dialogs.
    for (auto [link, clock] : {std::pair{&page.getKeysBox, keys}, std::pair{&page.getSkisBox, skis}}) {
        GameObject* dialog = clock->messageBox.get();
        if (!dialog) continue;
        dialog->AddComponent<RewardDialog>()->clock = clock;
        *link = dialog;
    }
}

}  // namespace progression_pages
