#include "game/ui/house_ads.h"

#include <cmath>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/services/ads_controller.h"
#include "platform/log/log.h"

namespace ui = engine::ui;
using engine::ads::AdsShowResult;

namespace {

ui::RectTransform* Node(ui::RectTransform* parent, const char* name, engine::Vector2 position,
                        engine::Vector2 size) {
    ui::RectTransform* rt = ui::CreateUiObject(name, parent);
    rt->SetAnchoredPosition(position);
    rt->SetSizeDelta(size);
    return rt;
}

ui::Image* AddImage(ui::RectTransform* rt, const char* sprite, engine::Color color, bool takesPresses) {
    auto* image = rt->gameObject()->AddComponent<ui::Image>();
    if (sprite) image->sprite.name = sprite;
    image->color = color;
    image->raycastTarget = takesPresses;
    return image;
}

ui::Text* AddText(ui::RectTransform* rt, int size, const std::string& text) {
    auto* label = rt->gameObject()->AddComponent<ui::Text>();
    label->font = LanguageFontB(Modules::indexLanguage);
    label->fontSize = size;
    label->alignment = ui::TextAnchor::MiddleCenter;
    label->color = engine::Color::White();
    label->raycastTarget = false;
    label->SetText(text);
    return label;
}

}  // namespace

void HouseAds::BuildPanel() {
    ui::Canvas* canvas = ui::CreateCanvas(world(), "CanvasHouseAds");
    canvas->sortingOrder = 90;  // above every page and dialog, below the saving notice
    ui::RectTransform* root = canvas->rectTransform();
    // The dark back takes every press, so that nothing behind the advert can be pressed.
    ui::RectTransform* back = ui::CreateUiObject("PanelHouseAds", root);
    back->StretchToParent();
    AddImage(back, nullptr, {0.04f, 0.06f, 0.12f, 0.96f}, true);
    AddImage(Node(back, "Picture", {0, 110}, {260, 260}), "star", {1, 0.82f, 0.2f, 1}, false);
    AddText(Node(back, "Title", {0, -70}, {440, 60}), 44, "Brindlewick");
    textCount = AddText(Node(back, "TextCount", {0, -150}, {200, 70}), 56, "");
    ui::RectTransform* bar = Node(back, "Progress", {0, -210}, {360, 14});
    AddImage(bar, nullptr, {1, 1, 1, 0.2f}, false);
    ui::RectTransform* fillRect = ui::CreateUiObject("Fill", bar);
    fillRect->StretchToParent();
    progress = AddImage(fillRect, nullptr, {0.3f, 0.85f, 0.35f, 1}, false);
    progress->type = ui::ImageType::Filled;
    progress->fillMethod = ui::FillMethod::Horizontal;
    progress->fillOrigin = 0;
    ui::RectTransform* close = Node(back, "ButtonClose", {0, 0}, {72, 72});
    close->SetAnchors({1, 1}, {1, 1});
    close->SetAnchoredPosition({-56, -56});
    AddImage(close, "close", engine::Color::White(), true);
    engine::Ref<HouseAds> self(this);
    close->gameObject()->AddComponent<ui::Button>()->onClick.AddListener([self] {
        if (HouseAds* ads = self.get()) ads->ButtonCloseClick();
    });
    panel = canvas->gameObject();
    buttonClose = close->gameObject();
    panel->SetActive(false);
}

void HouseAds::OnDestroy() {
    // An advert cut off by a scene change was not watched to its end; whoever waited for it goes with the
    // scene, so nobody is told.
    onResult_ = nullptr;
    showing_ = false;
    if (engine::GameObject* p = panel.get()) world().Destroy(p);
}

void HouseAds::LoadInterstitial(const std::string&) {
    loadPending_ = true;
}

int HouseAds::PollInterstitialLoad() {
    if (!loadPending_) return -1;
    loadPending_ = false;
    return 1;
}

void HouseAds::ShowInterstitial() {
    if (!showing_) Open(false, nullptr);
}

void HouseAds::Show(const std::string& placementId, std::function<void(AdsShowResult)> onResult) {
    if (showing_) {  // one advert at a time: the second is not shown
        if (onResult) onResult(AdsShowResult::Failed);
        return;
    }
    Open(placementId == settings.rewardedPlacement, std::move(onResult));
}

void HouseAds::Open(bool rewarded, std::function<void(AdsShowResult)> onResult) {
    if (!panel) BuildPanel();
    showing_ = true;
    rewarded_ = rewarded;
    onResult_ = std::move(onResult);
    remaining_ = rewarded ? settings.rewardedSeconds : settings.fullScreenSeconds;
    ++(rewarded ? rewardedShown : fullScreenShown);
    if (engine::GameObject* p = panel.get()) p->SetActive(true);
    if (engine::GameObject* b = buttonClose.get()) b->SetActive(rewarded);
    if (ui::Image* bar = progress.get()) {
        bar->gameObject()->transform().Parent()->gameObject()->SetActive(rewarded);
        bar->SetFillAmount(0);
    }
    ShowCount();
    engine::Log(rewarded ? "house adverts: rewarded video" : "house adverts: full-screen advert");
}

void HouseAds::ShowCount() {
    if (ui::Text* t = textCount.get())
        t->SetText(remaining_ > 0 ? std::to_string(static_cast<int>(std::ceil(remaining_))) : "");
}

void HouseAds::Update() {
    if (!showing_ || remaining_ <= 0) return;
    remaining_ = std::max(0.0f, remaining_ - time().unscaledDeltaTime);
    ShowCount();
    if (rewarded_) {
        const float total = std::max(settings.rewardedSeconds, 0.001f);
        if (ui::Image* bar = progress.get()) bar->SetFillAmount(1 - remaining_ / total);
        if (remaining_ <= 0) Close(AdsShowResult::Finished);
    } else if (remaining_ <= 0) {
        if (engine::GameObject* b = buttonClose.get()) b->SetActive(true);
    }
}

void HouseAds::ButtonCloseClick() {
    if (!showing_) return;
    Modules::PlayAudioClipFree(Modules::audioButton, false);
    if (rewarded_) {
        Close(remaining_ <= 0 ? AdsShowResult::Finished : AdsShowResult::Skipped);
    } else if (remaining_ <= 0) {
        Close(AdsShowResult::Finished);
    }
}

void HouseAds::Close(AdsShowResult result) {
    showing_ = false;
    if (engine::GameObject* p = panel.get()) p->SetActive(false);
    if (rewarded_) ++(result == AdsShowResult::Finished ? rewardedFinished : rewardedClosedEarly);
    auto done = std::move(onResult_);
    onResult_ = nullptr;
    if (done) done(result);
}

namespace house_ads {

bool& Enabled() {
    static bool enabled = false;
    return enabled;
}

void Install(engine::GameObject& adsObject) {
    if (!Enabled() || AdvertsOff()) return;
    auto* house = adsObject.AddComponent<HouseAds>();
    if (auto* first = adsObject.GetComponent<ADSController>()) first->kit = house;
    if (auto* second = adsObject.GetComponent<VideoAdsController>()) second->kit = house;
}

}  // namespace house_ads
