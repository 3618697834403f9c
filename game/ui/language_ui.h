// The language list dialog, its rows, and labels whose background follows the text's length.
#pragma once

#include "game/core/ui_access.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

/// The dialog that lists the supported languages; a row's click chooses one.
class MessageListLanguage : public engine::Behaviour<MessageListLanguage>, public engine::ui::BackKeyHandler {
public:
    engine::Ref<engine::GameObject> settingBox;   ///< the settings dialog
    engine::Ref<engine::GameObject> pauseBox;     ///< the pause dialog
    engine::Ref<engine::GameObject> contentList;  ///< holds the row template "Item"
    engine::Ref<engine::ui::Text> textTitle;
    /// Flag sprites by language index (empty entries show none).
    std::vector<std::string> listIconLang;

    void StartShowMessage();
    void ChangeLanguage(int indexLang);
    void CloseListLanguage();
    void OnBackKey() override;

    static void RegisterMethods(engine::MethodList<MessageListLanguage>& m) {
        m.Add<&MessageListLanguage::StartShowMessage>("StartShowMessage")
            .Add<&MessageListLanguage::ChangeLanguage>("ChangeLanguage")
            .Add<&MessageListLanguage::CloseListLanguage>("CloseListLanguage");
    }
};

/// One row of the language list: a click on the row chooses its language.
class ButtonLanguage : public engine::Behaviour<ButtonLanguage>, public engine::ui::PointerClickHandler {
public:
    int indexLang = 0;
    engine::Ref<engine::GameObject> listLanguageBox;
    void ClickButton();
    void OnPointerClick(engine::ui::PointerEventData&) override { ClickButton(); }
    static void RegisterMethods(engine::MethodList<ButtonLanguage>& m) {
        m.Add<&ButtonLanguage::ClickButton>("ClickButton");
    }
};

/// Widens a text's background with the number of characters of the text.
class AutoScaleUILabel : public engine::Behaviour<AutoScaleUILabel> {
public:
    float widthStart = 100;
    float widthPerUnit = 7;
    engine::Ref<engine::ui::RectTransform> background;
    engine::Ref<engine::ui::Text> myText;
    float deltaWidth = 0;

    void Awake() override;
    void Update() override;
};
