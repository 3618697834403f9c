#include "game/progression/page_construct_hero.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/progression/page_common.h"
#include "game/runner/hero_controller.h"
#include "game/runner/hero_powerups.h"
#include "game/runner/skis_controller.h"
#include "game/ui/model_showcase.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

using engine::GameObject;
namespace pp = progression_pages;

namespace {

const SkisController* FindSkis(const std::string& code, int* index) {
    int i = 0;
    for (const auto& tpl : Modules::listSkisUse) {
        const auto* s = tpl ? tpl->GetComponent<SkisController>() : nullptr;
        if (s && s->idSkis == code) {
            if (index) *index = i;
            return s;
        }
        ++i;
    }
    return nullptr;
}

bool Owns(const std::vector<std::string>& list, const std::string& code) {
    return std::find(list.begin(), list.end(), code) != list.end();
}

std::string Price(float cost) {
    return std::to_string(static_cast<long long>(cost));
}

// The showcase's picture: reference units of Showcase/View, drawn at twice that for a smooth edge.
constexpr int kShowWidth = 200, kShowHeight = 170, kShowSupersample = 2;
// Where the showcase camera stands from the showcase point.
constexpr engine::Vector3 kShowCameraOffset{0, 0.9f, -5.3f};

using model_showcase::SetLayerDeep;

}  // namespace

std::string PageConstructHero::Code(int i) {
    char code[8];
    std::snprintf(code, sizeof code, "%03d", i);
    return code;
}

void PageConstructHero::RegisterMethods(engine::MethodList<PageConstructHero>& m) {
    m.Add<&PageConstructHero::CallStart>("CallStart")
        .Add<&PageConstructHero::Open>("Open")
        .Add<&PageConstructHero::TabHero>("ButtonBuyHeroClick")
        .Add<&PageConstructHero::TabSkis>("ButtonBuySkisClick")
        .Add<&PageConstructHero::ButtonCoinHeroClick>("ButtonCoinHeroClick")
        .Add<&PageConstructHero::ButtonCoinSkisClick>("ButtonCoinSkisClick")
        .Add<&PageConstructHero::ButtonPlayClick>("ButtonPlayClick")
        .Add<&PageConstructHero::ButtonGoHomeClick>("ButtonGoHomeClick")
        .Add<&PageConstructHero::ResetValueOriginHero>("ResetValueOriginHero")
        .Add<&PageConstructHero::ResetValueOriginSkis>("ResetValueOriginSkis")
        .Add<&PageConstructHero::Hero<1>>("ButtonHero001")
        .Add<&PageConstructHero::Hero<2>>("ButtonHero002")
        .Add<&PageConstructHero::Hero<3>>("ButtonHero003")
        .Add<&PageConstructHero::Hero<4>>("ButtonHero004")
        .Add<&PageConstructHero::Hero<5>>("ButtonHero005")
        .Add<&PageConstructHero::Hero<6>>("ButtonHero006")
        .Add<&PageConstructHero::Hero<7>>("ButtonHero007")
        .Add<&PageConstructHero::Skis<1>>("ButtonSkis001")
        .Add<&PageConstructHero::Skis<2>>("ButtonSkis002")
        .Add<&PageConstructHero::Skis<3>>("ButtonSkis003")
        .Add<&PageConstructHero::Skis<4>>("ButtonSkis004")
        .Add<&PageConstructHero::Skis<5>>("ButtonSkis005")
        .Add<&PageConstructHero::Skis<6>>("ButtonSkis006")
        .Add<&PageConstructHero::Skis<7>>("ButtonSkis007")
        .Add<&PageConstructHero::Skis<8>>("ButtonSkis008")
        .Add<&PageConstructHero::Skis<9>>("ButtonSkis009")
        .Add<&PageConstructHero::Skis<10>>("ButtonSkis010");
}

void PageConstructHero::Open() {
    pp::OpenFromMain(container.get());
    CallStart();
}

void PageConstructHero::CallStart() {
    GameObject* p = page.get();
    MakeShowCamera();
    audioHero.clear();
    for (const auto& tpl : Modules::listHeroUse) {
        const auto* h = tpl ? tpl->GetComponent<HeroController>() : nullptr;
        engine::AudioClipId voice;
        for (const auto& [code, clip] : Modules::listAudioHero)
            if (h && code == h->idHero) voice = clip;
        audioHero.push_back(voice);
    }
    pp::SetChildText(p, "ButtonPlay/Text", pp::Text("menuPlay"));
    pp::SetChildText(p, "TabHero/Text", pp::Text("heroCharacters"));
    pp::SetChildText(p, "TabSkis/Text", pp::Text("heroHoverboard"));
    pp::ShowCoinsAndKeys(p);
    pp::SetChildText(p, "TextHighScore", std::to_string(static_cast<long long>(Modules::totalScore)));
    codeHeroChoose = Modules::codeHeroUse;
    codeSkisChoose = Modules::codeSkisUse;
    showErrorHero = showErrorSkis = false;
    CancelInvoke();
    ButtonBuyHeroClick(false);
}

void PageConstructHero::ButtonBuyHeroClick(bool playAudio) {
    if (playAudio) pp::ButtonSound();
    if (GameObject* o = pp::Child(page.get(), "PanelBuyHero")) o->SetActive(true);
    if (GameObject* o = pp::Child(page.get(), "PanelBuySkis")) o->SetActive(false);
    LoadHeroChoose();
}

void PageConstructHero::ButtonBuySkisClick(bool playAudio) {
    if (playAudio) pp::ButtonSound();
    if (GameObject* o = pp::Child(page.get(), "PanelBuyHero")) o->SetActive(false);
    if (GameObject* o = pp::Child(page.get(), "PanelBuySkis")) o->SetActive(true);
    LoadSkisChoose();
}

void PageConstructHero::HighlightRow(const char* row, const std::string& chosen) {
    GameObject* content = pp::Child(page.get(), row);
    if (!content) return;
    for (engine::Transform* child : content->transform().Children()) {
        const bool on = child->gameObject()->name.ends_with(chosen);
        if (auto* image = child->gameObject()->GetComponent<engine::ui::Image>())
            image->color = on ? engine::Color{1, 0.85f, 0.2f, 1} : engine::Color{0.35f, 0.4f, 0.5f, 1};
    }
}

void PageConstructHero::LoadHeroChoose() {
    if (GameObject* old = heroChooseShow.get()) {
        old->SetActive(false);  // gone at the end of the frame; not drawn beside the new one meanwhile
        world().Destroy(old);
    }
    heroChooseShow = nullptr;
    const HeroController* hero = model_showcase::FindCharacter(codeHeroChoose, &indexChooseHero);
    HighlightRow("PanelBuyHero/ContentHero", codeHeroChoose);
    if (!hero) return;
    // The showcase: a copy of the character, kept from play (no body, no collider, no shadow).
    if (GameObject* box = container.get()) {
        GameObject* show = model_showcase::CopyCharacter(world(), *hero, box->transform(), "HeroChooseShow");
        heroChooseShow = show;
        PlaceShowcase(pointShowHero, scaleShowHero, 0);
        show->SetActive(true);
        if (auto* copy = show->GetComponent<HeroController>()) copy->CallAniMenu(copy->aniIdleMenu, 1, true);
    }
    GameObject* panel = pp::Child(page.get(), "PanelBuyHero");
    const std::string note = pp::ItemText("heroInfoHero", hero->noteHero);
    pp::SetChildText(panel, "TextNoteHero", note, false);
    pp::SetChildText(panel, "Showcase/Name", note.substr(0, note.find('\n')));
    ui_access::SetSprite(pp::Child(panel, "Showcase/Sale"),
                         hero->iconSale.empty() ? "white" : hero->iconSale);
    ui_access::SetImageEnabled(pp::Child(panel, "Showcase/Sale"), !hero->iconSale.empty());
    valueOriginButBuyHero = codeHeroChoose == Modules::codeHeroUse          ? pp::Text("heroSelected")
                            : Owns(Modules::listHeroUnlock, codeHeroChoose) ? pp::Text("heroUnlocked")
                                                                            : Price(hero->costHero);
    if (!showErrorHero) pp::SetChildText(panel, "ButtonCoin/Text", valueOriginButBuyHero);
    // The coin by the caption only while it is a price.
    ui_access::SetImageEnabled(
        pp::Child(panel, "ButtonCoin/CoinIcon"),
        codeHeroChoose != Modules::codeHeroUse && !Owns(Modules::listHeroUnlock, codeHeroChoose));
    // The character says its line.
    if (indexChooseHero >= 0 && static_cast<size_t>(indexChooseHero) < audioHero.size())
        PlayAudioHero(audioHero[static_cast<size_t>(indexChooseHero)]);
}

void PageConstructHero::LoadSkisChoose() {
    const SkisController* skis = FindSkis(codeSkisChoose, &indexChooseSkis);
    HighlightRow("PanelBuySkis/ContentSkis", codeSkisChoose);
    if (!skis) return;
    // The showcase character rides the chosen board.
    if (GameObject* show = heroChooseShow.get()) {
        PlaceShowcase(pointShowSkis, scaleShowSkis, 20);
        auto* copy = show->GetComponent<HeroController>();
        if (copy) {
            copy->mySkis = skis->gameObject();
            copy->SetupShowMenu(2);
        }
        const auto* powerUps = show->GetComponent<HeroPowerUps>();
        Modules::RemoveModelUseItem(show, "Skis");
        if (powerUps) Modules::SetModelUseItem(show, powerUps->codeBody, skis->gameObject(), "Skis", true);
        if (const int layer = world().FindLayer("MCG-Hero"); layer >= 0) SetLayerDeep(*show, layer);
        if (copy) copy->CallAniMenu(copy->aniRunSkis, 1, true);
    }
    GameObject* panel = pp::Child(page.get(), "PanelBuySkis");
    const std::string note = pp::ItemText("heroInfoHoverboard", skis->noteSkis);
    pp::SetChildText(panel, "TextNoteSkis", note, false);
    pp::SetChildText(panel, "Showcase/Name", note.substr(0, note.find('\n')));
    ui_access::SetSprite(pp::Child(panel, "Showcase/Sale"),
                         skis->iconSale.empty() ? "white" : skis->iconSale);
    ui_access::SetImageEnabled(pp::Child(panel, "Showcase/Sale"), !skis->iconSale.empty());
    valueOriginButBuySkis = codeSkisChoose == Modules::codeSkisUse          ? pp::Text("heroSelected")
                            : Owns(Modules::listSkisUnlock, codeSkisChoose) ? pp::Text("heroUnlocked")
                                                                            : Price(skis->costSkis);
    if (!showErrorSkis) pp::SetChildText(panel, "ButtonCoin/Text", valueOriginButBuySkis);
    // The coin by the caption only while it is a price.
    ui_access::SetImageEnabled(
        pp::Child(panel, "ButtonCoin/CoinIcon"),
        codeSkisChoose != Modules::codeSkisUse && !Owns(Modules::listSkisUnlock, codeSkisChoose));
}

void PageConstructHero::ButtonHeroClick(std::string codeHero) {
    pp::ButtonSound();
    codeHeroChoose = std::move(codeHero);
    LoadHeroChoose();
}

void PageConstructHero::ButtonSkisClick(std::string codeSkis) {
    pp::ButtonSound();
    codeSkisChoose = std::move(codeSkis);
    LoadSkisChoose();
}

void PageConstructHero::BuyOrSelect(bool hero) {
    if (hero ? showErrorHero : showErrorSkis) return;
    pp::ButtonSound();
    const std::string& code = hero ? codeHeroChoose : codeSkisChoose;
    std::vector<std::string>& owned = hero ? Modules::listHeroUnlock : Modules::listSkisUnlock;
    if (hero ? !model_showcase::FindCharacter(code) : !FindSkis(code, nullptr)) return;
    if (!Owns(owned, code)) {
        const int price = Modules::IntParseFast(hero ? valueOriginButBuyHero : valueOriginButBuySkis);
        if (Modules::totalCoin < price) {
            ShowMessageError(hero);
            return;
        }
        Modules::totalCoin -= price;
        Modules::SaveCoin();
        pp::ShowCoinsAndKeys(page.get());
        owned.push_back(code);
        hero ? Modules::SaveListHeroUnlock() : Modules::SaveListSkisUnlock();
    }
    if (hero) {
        Modules::codeHeroUse = code;
        Modules::SaveBodyHero();
        LoadHeroChoose();
    } else {
        Modules::codeSkisUse = code;
        Modules::SaveSkisHero();
        LoadSkisChoose();
    }
    // Leaving the page rebuilds the main page with the new choice.
    Modules::statusGame = StatusGame::over;
}

void PageConstructHero::ButtonCoinHeroClick() {
    BuyOrSelect(true);
}

void PageConstructHero::ButtonCoinSkisClick() {
    BuyOrSelect(false);
}

void PageConstructHero::ShowMessageError(bool hero) {
    const char* panel = hero ? "PanelBuyHero/ButtonCoin/Text" : "PanelBuySkis/ButtonCoin/Text";
    (hero ? showErrorHero : showErrorSkis) = true;
    pp::SetChildText(page.get(), panel, pp::Text("heroNotEnough"));
    pp::SetChildTextColor(page.get(), panel, colorError);
    Invoke(hero ? "ResetValueOriginHero" : "ResetValueOriginSkis", 1);
}

void PageConstructHero::ResetValueOriginHero() {
    pp::SetChildText(page.get(), "PanelBuyHero/ButtonCoin/Text", valueOriginButBuyHero);
    pp::SetChildTextColor(page.get(), "PanelBuyHero/ButtonCoin/Text", colorOriginButBuyHero);
    showErrorHero = false;
}

void PageConstructHero::ResetValueOriginSkis() {
    pp::SetChildText(page.get(), "PanelBuySkis/ButtonCoin/Text", valueOriginButBuySkis);
    pp::SetChildTextColor(page.get(), "PanelBuySkis/ButtonCoin/Text", colorOriginButBuySkis);
    showErrorSkis = false;
}

void PageConstructHero::MakeShowCamera() {
    GameObject* box = container.get();
    if (!box || showCamera_) return;
    engine::Camera* camera = model_showcase::MakeCamera(
        world(), box->transform(), "CameraShowHero", pointShowHero + kShowCameraOffset,
        kShowWidth * kShowSupersample, kShowHeight * kShowSupersample, world().FindLayer("MCG-Hero"));
    showCamera_ = camera->gameObject();
    const uint32_t picture = model_showcase::PictureOf(*camera);
    for (const char* view : {"PanelBuyHero/Showcase/View", "PanelBuySkis/Showcase/View"})
        if (GameObject* v = pp::Child(page.get(), view))
            if (auto* image = v->GetComponent<engine::ui::RawImage>()) image->texture = picture;
}

void PageConstructHero::PlaceShowcase(engine::Vector3 point, engine::Vector3 scale, float tilt) {
    GameObject* show = heroChooseShow.get();
    if (!show) return;
    show->transform().SetLocalPosition(point);
    show->transform().SetLocalScale(scale);
    showTilt_ = tilt;
    show->transform().SetLocalRotation(engine::Quaternion::Euler({showTilt_, 0, 0}) *
                                       engine::Quaternion::Euler({0, 180 + showTurn_, 0}));
    if (const int layer = world().FindLayer("MCG-Hero"); layer >= 0) SetLayerDeep(*show, layer);
}

void PageConstructHero::Update() {
    GameObject* show = heroChooseShow.get();
    if (!show) return;
    // It turns about its own upright axis; the tilt towards the camera stays.
    showTurn_ = std::fmod(showTurn_ + speedTurnShow * time().deltaTime, 360.0f);
    show->transform().SetLocalRotation(engine::Quaternion::Euler({showTilt_, 0, 0}) *
                                       engine::Quaternion::Euler({0, 180 + showTurn_, 0}));
    // What the character puts on later (the spare board on its back) joins the showcase's layer.
    if (const int layer = world().FindLayer("MCG-Hero"); layer >= 0) SetLayerDeep(*show, layer);
}

void PageConstructHero::PlayAudioHero(engine::AudioClipId clip) {
    engine::AudioSystem* audio = Modules::audio;
    if (!clip || !audio || !Modules::audioSource || Modules::volumeAction <= 0) return;
    // One voice at a time: a character chosen while the last one speaks cuts it short.
    if (voiceSource_ && audio->IsPlaying(voiceSource_))
        for (engine::AudioClipId voice : audioHero)
            if (voice && audio->Clip(voiceSource_) == voice) audio->Stop(voiceSource_);
    engine::AudioSourceId source = Modules::audioSource->FirstFree();
    if (!source) return;
    audio->SetClip(source, clip);
    audio->SetPitch(source, 1);
    audio->Play(source);
    voiceSource_ = source;
}

void PageConstructHero::ButtonPlayClick() {
    pp::ButtonSound();
    pp::BackToMain(container.get(), true);
}

void PageConstructHero::ButtonGoHomeClick() {
    pp::ButtonSound();
    pp::BackToMain(container.get(), false);
}
