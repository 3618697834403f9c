#include "game/ui/language_ui.h"

#include "game/core/modules.h"
#include "game/core/scene_links.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/localization/language_rules.h"

// ------------------------------------------------------------------------------------- language list

void MessageListLanguage::StartShowMessage() {
    SetLanguageText(textTitle.get(), AllLanguages::Pick(AllLanguages::menuLanguage, Modules::indexLanguage),
                    true);
    engine::GameObject* content = contentList.get();
    if (!content) return;
    engine::Transform* item = content->transform().Find("Item");
    // The rows of the last opening go; the template row stays.
    for (engine::Transform* child : content->transform().Children())
        if (child != item) world().Destroy(child->gameObject());
    if (!item) return;
    for (size_t i = 0; i < AllLanguages::listSupport.size(); ++i) {
        if (!AllLanguages::listSupport[i]) continue;
        engine::GameObject* row = item->gameObject();
        if (i != 0) {
            row = world().Instantiate(item->gameObject(), &content->transform(), false);
            row->transform().SetLocalRotation(engine::Quaternion::Identity());
        }
        if (i < listIconLang.size() && !listIconLang[i].empty())
            if (engine::Transform* avatar = row->transform().Find("Avatar"))
                ui_access::SetSprite(avatar->gameObject(), listIconLang[i]);
        if (engine::Transform* name = row->transform().Find("Name"))
            if (auto* text = name->gameObject()->GetComponent<engine::ui::Text>()) {
                text->font = LanguageFontA(static_cast<int>(i));
                text->SetText(std::string(AllLanguages::listLanguage[i]));
            }
        if (auto* button = row->GetComponent<ButtonLanguage>()) {
            button->indexLang = static_cast<int>(i);
            button->listLanguageBox = gameObject();
        }
    }
}

void MessageListLanguage::ChangeLanguage(int indexLang) {
    Modules::indexLanguage = AllLanguages::SafeIndex(indexLang);
    Modules::SaveSettingValue();
    engine::SendMessage(settingBox.get(), "StartShowMessage");
    engine::SendMessage(pauseBox.get(), "UpdateLanguages");
    engine::SendMessage(Linked(Modules::mainPage, this), "ChangeAllLanguage");
    CloseListLanguage();
}

void MessageListLanguage::CloseListLanguage() {
    ui_access::SetTrigger(gameObject(), "TriClose");
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

void MessageListLanguage::OnBackKey() {
    CloseListLanguage();
}

void ButtonLanguage::ClickButton() {
    engine::SendMessage(listLanguageBox.get(), "ChangeLanguage", indexLang);
}

// ------------------------------------------------------------------------------------- label sizing

void AutoScaleUILabel::Awake() {
    engine::ui::RectTransform* textRect =
        myText ? myText->gameObject()->GetComponent<engine::ui::RectTransform>() : nullptr;
    // The margin is measured before Update first changes the widths. A background of 200 around a
    // text of 180 gives 20, and a later width of 300 then leaves the text 280. With either part
    // missing it stays at its set value.
    if (background && textRect) deltaWidth = background->Size().x - textRect->Size().x;
}

void AutoScaleUILabel::Update() {
    if (!background || !myText) return;
    engine::ui::RectTransform* textRect = myText->gameObject()->GetComponent<engine::ui::RectTransform>();
    float width = localization::AutoScaleWidth(widthStart, widthPerUnit, myText->text());
    background->SetSizeWithCurrentAnchors(engine::ui::RectTransform::Axis::Horizontal, width);
    if (textRect)
        textRect->SetSizeWithCurrentAnchors(engine::ui::RectTransform::Axis::Horizontal, width - deltaWidth);
}
