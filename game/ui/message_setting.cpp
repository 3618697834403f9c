#include "game/ui/message_setting.h"

#include <cctype>
#include <fstream>

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/ui/language_ui.h"
#include "game/ui/page_main_game.h"
#include "game/ui/small_dialogs.h"
#include "platform/device/device.h"
#include "platform/math/math.h"

namespace {

void ButtonSound() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

void Caption(const engine::Ref<engine::ui::Text>& text, const AllLanguages::Texts& key) {
    SetLanguageText(text.get(), AllLanguages::Pick(key, Modules::indexLanguage), true);
}

const AllLanguages::Texts& OnOff(int value) {
    return value == 1 ? AllLanguages::menuOn : AllLanguages::menuOff;
}

const AllLanguages::Texts& EffectLevel(int value) {
    switch (value) {
        case 0:
            return AllLanguages::menuHigh;
        case 1:
            return AllLanguages::menuMedium;
        default:
            return AllLanguages::menuLow;
    }
}

void OpenAddress(const std::string& url) {
    if (engine::Device* device = Modules::device) device->OpenUrl(url);
}

}  // namespace

DialogAddresses& Addresses() {
    static DialogAddresses addresses;
    return addresses;
}

std::string ReadAddressesFile(const std::string& file, DialogAddresses& addresses) {
    std::ifstream in(file);
    std::string problems, line;
    auto trim = [](std::string t) {
        const size_t first = t.find_first_not_of(" \t\r");
        if (first == std::string::npos) return std::string();
        return t.substr(first, t.find_last_not_of(" \t\r") - first + 1);
    };
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        const std::string key = eq == std::string::npos ? line : trim(line.substr(0, eq));
        const std::string value = eq == std::string::npos ? "" : trim(line.substr(eq + 1));
        std::string* target = key == "privacy-url" ? &addresses.privacyPolicy
                              : key == "store-url" ? &addresses.store
                                                   : nullptr;
        const std::string at = file + ":" + std::to_string(number) + ": ";
        if (!target || eq == std::string::npos)
            problems += at + "expected privacy-url = ADDRESS or store-url = ADDRESS\n";
        else if (!engine::IsOpenableUrl(value))
            problems += at + key + " wants an http:// or https:// address, got '" + value + "'\n";
        else
            *target = value;
    }
    return problems;
}

std::string FlagSprite(int indexLanguage) {
    std::string name = "flag_";
    std::string_view code =
        AllLanguages::listLangShort[static_cast<size_t>(AllLanguages::SafeIndex(indexLanguage))];
    for (char c : code) name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return name;
}

// ------------------------------------------------------------------------------------------- settings

void MessageSetting::StartShowMessage() {
    ui_access::SetSprite(iconFlag.get(), FlagSprite(Modules::indexLanguage));
    Caption(textTitle, AllLanguages::menuSetting);
    Caption(textLanguage, AllLanguages::menuLanguage);
    Caption(textBGMusic, AllLanguages::menuBGMusic);
    Caption(textAGMusic, AllLanguages::menuActionSound);
    Caption(textLevelEffect, AllLanguages::menuLevelEffect);
    Caption(textSkyEffect, AllLanguages::menuSkyEffect);
    Caption(textSensitivity, AllLanguages::menuSensitivity);
    Caption(textCompetitor, AllLanguages::menuCompititor);
    Caption(textCurvedWorld, AllLanguages::menuCurvedWorld);
    Caption(textColorBlind, AllLanguages::menuColorBlind);
    Caption(textButtonPrivacyPolicy, AllLanguages::menuPrivacyPolicy);
    Caption(textButtonQuitGame, AllLanguages::menuQuitGame);
    ShowValues();
    if (auto* slider = sliderSensitivity.get())
        slider->SetValueWithoutNotify(static_cast<float>(Modules::valueSensitivity) / 100.0f);
    if (!opened_ || !gameObject()->activeInHierarchy()) openedFrame_ = time().frameCount;
    opened_ = true;
}

void MessageSetting::ShowValues() {
    SetLanguageText(valueLanguage.get(),
                    std::string(AllLanguages::listLangShort[static_cast<size_t>(
                        AllLanguages::SafeIndex(Modules::indexLanguage))]),
                    true);
    Caption(valueVolumeBG, OnOff(Modules::volumeBackground));
    Caption(valueVolumeAT, OnOff(Modules::volumeAction));
    Caption(valueReducedEffect, EffectLevel(Modules::reducedEffect));
    Caption(valueSkyEffect, OnOff(Modules::skyEffect));
    Caption(valueCountryEnemy,
            Modules::countryEnemy == 1 ? AllLanguages::menuCountry : AllLanguages::menuFriend);
    Caption(valueCurvedWorld, OnOff(Modules::curvedWorld));
    Caption(valueColorBlind, OnOff(Modules::colorBlind));
    if (GameObject* indicator = curvedWorld.get()) indicator->SetActive(Modules::curvedWorld == 1);
}

void MessageSetting::ButtonLanguageClick() {
    ButtonSound();
    GameObject* list = listLanguages.get();
    if (!list) return;
    list->SetActive(true);
    ui_access::SetTrigger(list, "TriOpen");
    list->SendMessage("StartShowMessage");
}

void MessageSetting::ButtonVolumeBGClick() {
    Modules::volumeBackground = Modules::volumeBackground == 1 ? 0 : 1;
    ShowValues();
    Modules::PlayAudioClipLoop(Modules::audioBackgrond, Linked(Modules::mainPage, this));
    Modules::SaveSettingValue();
    ButtonSound();
}

void MessageSetting::ButtonVolumeATClick() {
    // The button sound that follows is heard only when the sounds were just switched on.
    Toggle(Modules::volumeAction);
}

void MessageSetting::ButtonReducedEffects() {
    Modules::reducedEffect = Modules::reducedEffect == 0 ? 2 : Modules::reducedEffect == 2 ? 1 : 0;
    ShowValues();
    Modules::SaveSettingValue();
    ButtonSound();
}

void MessageSetting::SliderSensitivity() {
    auto* slider = sliderSensitivity.get();
    if (!slider) return;
    Modules::valueSensitivity = engine::Mathf::RoundToInt(slider->value() * 100.0f);
    Modules::UpdateValueSensitivity();
    Modules::SaveSettingValue();
}

void MessageSetting::ButtonCountryEnemy() {
    Toggle(Modules::countryEnemy);
}

void MessageSetting::ButtonCurvedWorld() {
    Toggle(Modules::curvedWorld);
}

void MessageSetting::ButtonColorBlind() {
    Toggle(Modules::colorBlind);
}

void MessageSetting::Toggle(int& setting) {
    setting = setting == 1 ? 0 : 1;
    ShowValues();
    Modules::SaveSettingValue();
    ButtonSound();
}

void MessageSetting::ButtonCloseMessage() {
    ui_access::SetTrigger(gameObject(), "TriClose");
    ButtonSound();
}

void MessageSetting::ButtonPrivacyPolicy() {
    ButtonSound();
    OpenAddress(Addresses().privacyPolicy);
}

void MessageSetting::ButtonQuitGame() {
    ButtonSound();
    if (engine::Device* device = Modules::device) device->Quit();
}

void MessageSetting::Update() {
    // The back key that opened the dialog in this frame does not close it again.
    if (time().frameCount == openedFrame_) return;
    auto* events = engine::ui::EventSystem::Of(world());
    if (!events || !events->BackKeyDown()) return;
    if (GameObject* list = listLanguages.get(); list && list->activeInHierarchy()) return;
    ButtonCloseMessage();
}

// ------------------------------------------------------------------------------------ main page dialogs

void PageMainDialogs::ButtonSettingClick() {
    auto* page = gameObject()->GetComponent<PageMainGame>();
    Open(page ? page->mesSetting.get() : nullptr);
}

void PageMainDialogs::ButtonRateClick() {
    auto* page = gameObject()->GetComponent<PageMainGame>();
    Open(page ? page->rateBox.get() : nullptr);
}

void PageMainDialogs::Open(GameObject* box) {
    if (!box) return;
    ButtonSound();
    box->SetActive(true);
    ui_access::SetTrigger(box, "TriOpen");
    box->SendMessage("StartShowMessage");
}

void PageMainDialogs::ShowRateBox() {
    if (Modules::statusGame != StatusGame::menu) return;
    GameObject* main = Modules::containMainGame.get();
    if (!main || !main->activeInHierarchy()) return;
    auto* page = gameObject()->GetComponent<PageMainGame>();
    if (!page) return;
    GameObject* menu = page->containUIMenu.get();
    if (!menu || !menu->activeInHierarchy() || !page->CheckNoMessageShow()) return;
    ButtonRateClick();
}

// ------------------------------------------------------------------------------------------ building

void BuildMenuDialogs(engine::World& world, PageMainGame& page, engine::Transform* canvas,
                      const ui_layout::BuildOptions& options) {
    namespace ui = engine::ui;
    ui_layout::Layout layout = ui_layout::LoadLayout(world, "settings", canvas, options);
    page.mesSetting = layout.Find("MesSetting");
    page.listLanguageBox = layout.Find("ListLanguageBox");
    if (auto* setting = layout.Get<MessageSetting>("MesSetting")) {
        const std::string box = "MesSetting/Box/";
        auto text = [&](const std::string& path) { return layout.Get<ui::Text>(box + path); };
        setting->valueLanguage = text("ButtonLanguage/ValueLanguage");
        setting->valueVolumeBG = text("ButtonVolumeBG/ValueVolumeBG");
        setting->valueVolumeAT = text("ButtonVolumeAT/ValueVolumeAT");
        setting->valueReducedEffect = text("ButtonReducedEffect/ValueReducedEffect");
        setting->valueSkyEffect = text("ValueSkyEffectPanel/ValueSkyEffect");
        setting->valueCountryEnemy = text("ButtonCountryEnemy/ValueCountryEnemy");
        setting->valueCurvedWorld = text("ButtonCurvedWorld/ValueCurvedWorld");
        setting->valueColorBlind = text("ButtonColorBlind/ValueColorBlind");
        setting->iconFlag = layout.Find(box + "ButtonLanguage/IconFlag");
        setting->curvedWorld = layout.Find(box + "ButtonCurvedWorld/CurvedWorld");
        setting->listLanguages = page.listLanguageBox;
        setting->textTitle = text("TextTitle");
        setting->textLanguage = text("TextLanguage");
        setting->textBGMusic = text("TextBGMusic");
        setting->textAGMusic = text("TextAGMusic");
        setting->textLevelEffect = text("TextLevelEffect");
        setting->textSkyEffect = text("TextSkyEffect");
        setting->textSensitivity = text("TextSensitivity");
        setting->textCompetitor = text("TextCompetitor");
        setting->textCurvedWorld = text("TextCurvedWorld");
        setting->textColorBlind = text("TextColorBlind");
        setting->textButtonPrivacyPolicy = text("ButtonPrivacyPolicy/TextButtonPrivacyPolicy");
        setting->textButtonQuitGame = text("ButtonQuitGame/TextButtonQuitGame");
        if (auto* slider = layout.Get<ui::Slider>(box + "SliderSensitivity")) {
            slider->fillRect = layout.Get<ui::RectTransform>(box + "SliderSensitivity/FillArea/Fill");
            slider->handleRect = layout.Get<ui::RectTransform>(box + "SliderSensitivity/HandleArea/Handle");
            setting->sliderSensitivity = slider;
        }
    }
    if (auto* list = layout.Get<MessageListLanguage>("ListLanguageBox")) {
        list->settingBox = page.mesSetting;
        list->pauseBox = page.mesPauseGame;
        list->contentList = layout.Find("ListLanguageBox/Box/ContentList");
        list->textTitle = layout.Get<ui::Text>("ListLanguageBox/Box/TextTitle");
        list->listIconLang.clear();
        for (int i = 0; i < static_cast<int>(AllLanguages::listLangShort.size()); ++i)
            list->listIconLang.push_back(FlagSprite(i));
        if (GameObject* content = list->contentList.get()) {
            auto* rows = content->AddComponent<ui::VerticalLayoutGroup>();
            rows->spacing = 4;
            rows->childForceExpandHeight = false;
            rows->childAlignment = ui::TextAnchor::UpperCenter;
        }
        if (GameObject* item = layout.Find("ListLanguageBox/Box/ContentList/Item"))
            item->AddComponent<ui::LayoutElement>()->preferredHeight = 48;
    }

    ui_layout::Layout rate = ui_layout::LoadLayout(world, "rate", canvas, options);
    page.rateBox = rate.Find("RateBox");
    if (auto* message = rate.Get<MessageRate>("RateBox")) {
        message->textTitle = rate.Get<ui::Text>("RateBox/Box/TextTitle");
        message->textNote = rate.Get<ui::Text>("RateBox/Box/TextNote");
        message->textButton = rate.Get<ui::Text>("RateBox/Box/ButtonRate/TextButton");
    }
}
