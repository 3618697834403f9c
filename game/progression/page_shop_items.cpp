#include "game/progression/page_shop_items.h"

#include <string_view>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/progression/economy.h"
#include "game/progression/page_common.h"
#include "game/progression/page_open_mystery_box.h"
#include "platform/ui/ui.h"

using engine::GameObject;
namespace pp = progression_pages;

namespace {
const char* const kGoodNames[] = {
    "", "", "shopHoverboard", "shopChestBox", "shopHeadStart", "shopScoreBooster"};
const char* const kGoodNotes[] = {
    "", "", "shopDetailHoverboard", "shopDetailChestbox", "shopDetailHeadstart", "shopDetailScoreBooster"};
const char* const kUpgradeNames[] = {"shopJetpack",      "shopSneaker",   "shopCoinMagnet",
                                     "shop2xMultiplier", "shopHoverbike", "shopHoverboard"};

/// The elements of a good's ("Item") or an upgrade's entry, under the scrolling list of its tab.
std::string Entry(const char* kind, int code) {
    const char* panel = std::string_view(kind) == "Item" ? "PanelBuyItem" : "PanelUpgrades";
    return std::string(panel) + "/Scroll/Content/" + kind + std::to_string(code) + "/AllElements";
}
}  // namespace

void PageShopItems::RegisterMethods(engine::MethodList<PageShopItems>& m) {
    m.Add<&PageShopItems::CallStart>("CallStart")
        .Add<&PageShopItems::Open>("Open")
        .Add<&PageShopItems::ButtonBuyItemClick>("ButtonBuyItemClick")
        .Add<&PageShopItems::ButtonUpgradesClick>("ButtonUpgradesClick")
        .Add<&PageShopItems::ButtonPlayClick>("ButtonPlayClick")
        .Add<&PageShopItems::ButtonGoHomeClick>("ButtonGoHomeClick")
        .Add<&PageShopItems::ReturnValueTotal>("ReturnValueTotal")
        .Add<&PageShopItems::Buy<2>>("BuyHoverboard")
        .Add<&PageShopItems::Buy<3>>("BuyMysteryBox")
        .Add<&PageShopItems::Buy<4>>("BuyHeadStart")
        .Add<&PageShopItems::Buy<5>>("BuyScoreBooster")
        .Add<&PageShopItems::Up<0>>("UpgradeJetpack")
        .Add<&PageShopItems::Up<1>>("UpgradeSneaker")
        .Add<&PageShopItems::Up<2>>("UpgradeMagnet")
        .Add<&PageShopItems::Up<3>>("UpgradeMultiplier")
        .Add<&PageShopItems::Up<4>>("UpgradeHoverbike")
        .Add<&PageShopItems::Up<5>>("UpgradeHoverboard");
}

void PageShopItems::Open() {
    pp::OpenFromMain(container.get());
    CallStart();
}

void PageShopItems::CallStart() {
    ChangeAllLanguage();
    pp::ShowCoinsAndKeys(page.get());
    pp::SetChildText(page.get(), "TextHighScore",
                     std::to_string(static_cast<long long>(Modules::totalScore)));
    for (int code = 0; code <= 5; ++code) LoadUpgrade(code);
}

void PageShopItems::ChangeAllLanguage() {
    GameObject* p = page.get();
    pp::SetChildText(p, "TabBuy/Text", pp::Text("shopBuyItem"));
    pp::SetChildText(p, "TabUpgrades/Text", pp::Text("shopUpgrades"));
    pp::SetChildText(p, "PanelBuyItem/TextSingleUse", pp::Text("shopSingleUse"));
    pp::SetChildText(p, "ButtonPlay/Text", pp::Text("menuPlay"));
    for (int code = 2; code <= 5; ++code) {
        const std::string e = Entry("Item", code);
        pp::SetChildText(p, e + "/Name", pp::Text(kGoodNames[code]));
        pp::SetChildText(p, e + "/Detail", pp::Text(kGoodNotes[code]), false);
        pp::SetChildText(p, e + "/ButtonBuy/Text", pp::Text("shopButtonBuy"));
        LoadStockLine(code);
    }
    for (int code = 0; code <= 5; ++code) {
        const std::string e = Entry("Upgrade", code);
        const std::string name = pp::Text(kUpgradeNames[code]);
        pp::SetChildText(p, e + "/Name", name);
        pp::SetChildText(p, e + "/Detail", pp::Text("shopDetailUpgrades") + " " + name, false);
    }
}

void PageShopItems::LoadStockLine(int codeItem) {
    const std::string note = Entry("Item", codeItem) + "/Note";
    const int* stock = economy::GoodStock(codeItem);
    pp::SetChildText(page.get(), note,
                     stock ? pp::Text("shopTotal") + " " + std::to_string(*stock) : pp::Text("shopUseRight"),
                     false);
    pp::SetChildTextColor(page.get(), note, originColorNote);
}

void PageShopItems::LoadUpgrade(int codeItem) {
    const std::string e = Entry("Upgrade", codeItem);
    const int level = *economy::UpgradeLevel(codeItem);
    pp::SetChildText(page.get(), e + "/Cost", std::to_string(economy::UpgradePrice(level)));
    if (GameObject* bar = pp::Child(page.get(), e + "/Bar")) {
        bar->SetActive(true);
        ui_access::SetFillAmount(bar, static_cast<float>(level) / static_cast<float>(Modules::maxLevelItem));
    }
    if (GameObject* note = pp::Child(page.get(), e + "/Note")) note->SetActive(false);
}

void PageShopItems::ShowTab(bool buy) {
    pp::ButtonSound();
    if (GameObject* p = pp::Child(page.get(), "PanelBuyItem")) p->SetActive(buy);
    if (GameObject* p = pp::Child(page.get(), "PanelUpgrades")) p->SetActive(!buy);
}

void PageShopItems::ButtonBuyItemClick() {
    ShowTab(true);
}

void PageShopItems::ButtonUpgradesClick() {
    ShowTab(false);
}

void PageShopItems::ButtonPlayClick() {
    Modules::PlayAudioClipFree(Modules::audioTapPlay, false);
    pp::BackToMain(container.get(), true);
}

void PageShopItems::ButtonGoHomeClick() {
    pp::ButtonSound();
    pp::BackToMain(container.get(), false);
}

void PageShopItems::ButtonBuyItem(int codeItem) {
    pp::ButtonSound();
    const std::string e = Entry("Item", codeItem);
    GameObject* cost = pp::Child(page.get(), e + "/Cost");
    auto* costText = cost ? cost->GetComponent<engine::ui::Text>() : nullptr;
    const int price = Modules::IntParseFast(costText ? costText->text() : std::string());
    economy::Refusal refusal = codeItem == 3 ? economy::BuyBox(price) : economy::BuyGood(codeItem, price);
    if (refusal == economy::Refusal::none) {
        pp::ShowCoinsAndKeys(page.get());
        if (codeItem != 3) {
            LoadStockLine(codeItem);
            return;
        }
        Modules::nextPageOpenBox = "ShopItems";
        if (GameObject* box = Modules::containOpenBox.get()) {
            box->SetActive(true);
            if (GameObject* c = container.get()) c->SetActive(false);
            if (auto* opener = box->GetComponentInChildren<PageOpenMysteryBox>(true)) opener->CallStart();
        }
        return;
    }
    const std::string text = refusal == economy::Refusal::notEnough ? "shopNotEnough" : "shopMaxNumber";
    pp::SetChildText(page.get(), e + "/Note", pp::Text(text), false);
    pp::SetChildTextColor(page.get(), e + "/Note", colorNotCoin);
    CancelInvoke("ReturnValueTotal");
    Invoke("ReturnValueTotal", 1);
}

void PageShopItems::ButtonUpgradesItem(int codeItem) {
    pp::ButtonSound();
    const economy::Refusal refusal = economy::Upgrade(codeItem);
    const std::string e = Entry("Upgrade", codeItem);
    if (refusal == economy::Refusal::none) {
        pp::ShowCoinsAndKeys(page.get());
        LoadUpgrade(codeItem);
        return;
    }
    if (GameObject* bar = pp::Child(page.get(), e + "/Bar")) bar->SetActive(false);
    if (GameObject* note = pp::Child(page.get(), e + "/Note")) note->SetActive(true);
    const std::string text = refusal == economy::Refusal::notEnough ? "shopNotEnough" : "shopMaxLevel";
    pp::SetChildText(page.get(), e + "/Note", pp::Text(text), false);
    pp::SetChildTextColor(page.get(), e + "/Note", colorNotCoin);
    CancelInvoke("ReturnValueTotal");
    Invoke("ReturnValueTotal", 1);
}

void PageShopItems::ReturnValueTotal() {
    for (int code = 2; code <= 5; ++code) LoadStockLine(code);
    for (int code = 0; code <= 5; ++code) LoadUpgrade(code);
}
