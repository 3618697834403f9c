// Small UI components of the menu and of the pages reached from it: the animated number (EffectUpScore),
// the selectable item button (ChangeImageClick), the stand-in of a page or dialog whose contents come later
// (StandInPage: a title and a way back), and the summary of the last run on the results pages.
#pragma once

#include <string>

#include "platform/math/math.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

/// Counts a text up to a number over `timeEffect` fixed steps while it grows and turns `colorEffect` over
/// `timeHalfEffect` steps and shrinks back over as many.
class EffectUpScore : public engine::Behaviour<EffectUpScore> {
public:
    int timeEffect = 10;
    int timeHalfEffect = 5;
    engine::Color colorEffect{1, 0.92f, 0.016f, 1};
    int addSizeFont = 5;
    engine::Color oldColor = engine::Color::White();
    float oldSize = 14;
    float stepScore = 0;
    engine::Color stepColor{0, 0, 0, 0};
    float stepSize = 0;
    float scoreNew = 0, scoreRun = 0;
    int runTime = 0;
    bool runUp = true, mesEffect = false;

    void Awake() override;
    void StartEffect(int score);
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<EffectUpScore>& m) {
        m.Add<&EffectUpScore::StartEffect>("StartEffect");
    }

private:
    engine::ui::Text* Text() { return gameObject()->GetComponent<engine::ui::Text>(); }
    float size_ = 14;  // the font size before rounding
};

/// An item button that can be selected: a press calls `nameFunction` with `codeObject` on the main camera
/// object and shows the selected look; the first child's models go to the lit layer and the second child
/// turns while selected.
class ChangeImageClick : public engine::Behaviour<ChangeImageClick> {
public:
    std::string codeObject;
    std::string spriteFrontButton, spriteOriginButton;
    engine::Color colorFontButton = engine::Color::White(), colorOriginButton = engine::Color::White();
    engine::Ref<engine::GameObject> mainCamera;  ///< where the calls go; none: the main page

    void ButtonClick(const std::string& nameFunction);
    void OpenImageFront();
    void CloseImageFront();

    static void RegisterMethods(engine::MethodList<ChangeImageClick>& m) {
        m.Add<&ChangeImageClick::ButtonClick>("ButtonClick")
            .Add<&ChangeImageClick::OpenImageFront>("OpenImageFront")
            .Add<&ChangeImageClick::CloseImageFront>("CloseImageFront");
    }

private:
    void Show(const std::string& sprite, engine::Color color, const char* layer, const char* turn);
};

/// A dialog of the menu whose contents come with a later feature: it opens with its title and closes with
/// its back button. It answers the calls the main page makes when it opens one.
class StandInPage : public engine::Behaviour<StandInPage>, public engine::ui::BackKeyHandler {
public:
    int timesOpened = 0;

    void CallStart() { ++timesOpened; }
    void ShowMessageBox() { ++timesOpened; }
    void StartShowMessage() { ++timesOpened; }
    void UpdateLanguage() {}
    /// Closes the dialog through its close animation (or at once without one).
    void ButtonCloseClick();
    void OnBackKey() override { ButtonCloseClick(); }

    static void RegisterMethods(engine::MethodList<StandInPage>& m) {
        m.Add<&StandInPage::CallStart>("CallStart")
            .Add<&StandInPage::ShowMessageBox>("ShowMessageBox")
            .Add<&StandInPage::StartShowMessage>("StartShowMessage")
            .Add<&StandInPage::UpdateLanguage>("UpdateLanguage")
            .Add<&StandInPage::ButtonCloseClick>("ButtonCloseClick");
    }
};
