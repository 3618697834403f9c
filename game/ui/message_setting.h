// The settings dialog of the main menu and the main page's handlers that open the menu's dialogs
// (settings, rating request), with the web addresses those dialogs open.
//
// Every change in the settings dialog is stored at once; the dialog opens with the animator trigger
// "TriOpen" and closes with "TriClose".
#pragma once

#include <string>

#include "game/ui/layout.h"

#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

/// The web pages the dialogs open in the device's browser. Set by the program from its command line and
/// its config file before the main scene is built.
struct DialogAddresses {
    std::string privacyPolicy = "https://quindle.example/privacy-policy";
    std::string store = "https://quindle.example/store";
};
DialogAddresses& Addresses();
/// Reads "privacy-url = ADDRESS" and "store-url = ADDRESS" lines ('#' starts a comment) into `addresses`.
/// A missing file changes nothing; a line that is not one of those, or an address that is not http(s), is
/// skipped and described in the returned problems (one per line).
std::string ReadAddressesFile(const std::string& file, DialogAddresses& addresses);

/// The flag icon of a language of the language tables ("flag_en", ...).
std::string FlagSprite(int indexLanguage);

class MessageSetting : public engine::Behaviour<MessageSetting> {
public:
    engine::Ref<engine::ui::Text> valueLanguage, valueVolumeBG, valueVolumeAT, valueReducedEffect,
        valueSkyEffect, valueCountryEnemy, valueCurvedWorld, valueColorBlind;
    engine::Ref<engine::GameObject> iconFlag;
    engine::Ref<engine::ui::Slider> sliderSensitivity;  ///< 0 to 1
    engine::Ref<engine::GameObject> listLanguages;      ///< the language list dialog
    engine::Ref<engine::GameObject> curvedWorld;        ///< active while the bent-horizon look is on
    engine::Ref<engine::ui::Text> textTitle, textLanguage, textBGMusic, textAGMusic, textLevelEffect,
        textSkyEffect, textSensitivity, textCompetitor, textCurvedWorld, textColorBlind,
        textButtonPrivacyPolicy, textButtonQuitGame;

    /// Captions and values in the current language; the slider at the stored sensitivity.
    void StartShowMessage();
    void ButtonLanguageClick();
    void ButtonVolumeBGClick();
    void ButtonVolumeATClick();
    /// Effect level high (0) -> low (2) -> medium (1) -> high.
    void ButtonReducedEffects();
    /// The slider moved: the sensitivity is its value x 100, rounded.
    void SliderSensitivity();
    void ButtonCountryEnemy();
    void ButtonCurvedWorld();
    /// The colour-blind look on or off; the track shows it at once.
    void ButtonColorBlind();
    void ButtonCloseMessage();
    void ButtonPrivacyPolicy();
    void ButtonQuitGame();
    /// The back key closes the dialog (the language list above it takes the key first).
    void Update() override;

    static void RegisterMethods(engine::MethodList<MessageSetting>& m) {
        m.Add<&MessageSetting::StartShowMessage>("StartShowMessage")
            .Add<&MessageSetting::ButtonLanguageClick>("ButtonLanguageClick")
            .Add<&MessageSetting::ButtonVolumeBGClick>("ButtonVolumeBGClick")
            .Add<&MessageSetting::ButtonVolumeATClick>("ButtonVolumeATClick")
            .Add<&MessageSetting::ButtonReducedEffects>("ButtonReducedEffects")
            .Add<&MessageSetting::SliderSensitivity>("SliderSensitivity")
            .Add<&MessageSetting::ButtonCountryEnemy>("ButtonCountryEnemy")
            .Add<&MessageSetting::ButtonCurvedWorld>("ButtonCurvedWorld")
            .Add<&MessageSetting::ButtonColorBlind>("ButtonColorBlind")
            .Add<&MessageSetting::ButtonCloseMessage>("ButtonCloseMessage")
            .Add<&MessageSetting::ButtonPrivacyPolicy>("ButtonPrivacyPolicy")
            .Add<&MessageSetting::ButtonQuitGame>("ButtonQuitGame");
    }

private:
    void ShowValues();
    /// Switches a 0 / 1 setting, shows and stores it.
    void Toggle(int& setting);
    uint64_t openedFrame_ = 0;
    bool opened_ = false;
};

/// The main page's handlers for the menu's dialogs; it sits on the page's object beside PageMainGame and
/// opens the dialogs that page links (`mesSetting`, `rateBox`).
class PageMainDialogs : public engine::Behaviour<PageMainDialogs> {
public:
    /// The settings button, the back key in the menu and the pause dialog's settings button.
    void ButtonSettingClick();
    /// The menu's rating button.
    void ButtonRateClick();
    /// The automatic rating offer: opens it only in the menu with no dialog open.
    void ShowRateBox();

    static void RegisterMethods(engine::MethodList<PageMainDialogs>& m) {
        m.Add<&PageMainDialogs::ButtonSettingClick>("ButtonSettingClick")
            .Add<&PageMainDialogs::ButtonRateClick>("ButtonRateClick")
            .Add<&PageMainDialogs::ShowRateBox>("ShowRateBox");
    }

private:
    /// Opens a dialog: the button sound, "TriOpen" and its StartShowMessage.
    void Open(engine::GameObject* box);
};

class PageMainGame;

/// Builds the settings dialog, the language list and the rating request (content/ui/settings.json and
/// rate.json) under `canvas` and links them to each other and to `page` (whose object carries
/// PageMainDialogs).
void BuildMenuDialogs(engine::World& world, PageMainGame& page, engine::Transform* canvas,
                      const ui_layout::BuildOptions& options);
