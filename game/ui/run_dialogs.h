// The dialogs of a run on the main page: pause, the count-down before resuming, the save-me offer, not
// enough keys, the first-time bonus; the results pages' way back to the main page; and the close step that
// every dialog's close animation ends with.
//
// Dialogs open with the animator trigger "TriOpen" and close with "TriClose"; their close animation calls
// DeactiveBox at its end. Every button handler first plays Modules::audioButton.
#pragma once

#include <string>

#include "game/ui/small_dialogs.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine::ui {
class Image;
class Text;
}  // namespace engine::ui

class PageMainGame;

/// The end of a run from the save-me offer or the not-enough-keys dialog: the first-time bonus the first
/// time ever, the game over otherwise.
void EndRunAfterOffer();

/// The dialogs' open and close calls (the animation events "PlayAudioShow" and "DeactiveBox").
using DialogBox = DeactiveMessageBox;

/// The revive offer after a crash: open for `timeCooldown` seconds, counted in physics steps.
class MessageSaveMe : public engine::Behaviour<MessageSaveMe> {
public:
    int timeCooldown = 3;                         ///< seconds the offer stays open
    int totalTime = 0;                            ///< the offer's length in physics steps
    int tunTime = 0;                              ///< steps elapsed
    bool mesShow = false;                         ///< the offer is counting
    engine::Ref<engine::ui::Image> iconCooldown;  ///< ring whose fill shows the time left
    engine::Ref<engine::ui::Text> textKey;        ///< the price in keys
    engine::Ref<engine::ui::Text> totalTextKey;   ///< the keys owned
    engine::Ref<engine::ui::Text> textSaveMe, textButUpVideo;

    void StartShowMessage();
    void ButtonSaveMeClick();
    void PanelOutsideClick();
    void FixedUpdate() override;

    static void RegisterMethods(engine::MethodList<MessageSaveMe>& m) {
        m.Add<&MessageSaveMe::StartShowMessage>("StartShowMessage")
            .Add<&MessageSaveMe::ButtonSaveMeClick>("ButtonSaveMeClick")
            .Add<&MessageSaveMe::PanelOutsideClick>("PanelOutsideClick");
    }
};

/// Shown when a revive costs more keys than the player has.
/// Beside the main page: the window losing the input focus pauses a run as the pause button does (never in a
/// live race, during the start animation or with a dialog open); the pause dialog's resume counts down.
class PauseOnFocusLoss : public engine::Behaviour<PauseOnFocusLoss>,
                         public engine::ui::ApplicationFocusHandler {
public:
    void OnApplicationFocus(bool focused) override;
};

class MessageBuyKeys : public engine::Behaviour<MessageBuyKeys> {
public:
    engine::Ref<PageMainGame> pageMain;

    void StartShowMessage();
    void ButtonApply();
    void ButtonCancel();

    static void RegisterMethods(engine::MethodList<MessageBuyKeys>& m) {
        m.Add<&MessageBuyKeys::StartShowMessage>("StartShowMessage")
            .Add<&MessageBuyKeys::ButtonApply>("ButtonApply")
            .Add<&MessageBuyKeys::ButtonCancel>("ButtonCancel");
    }
};

/// The first-time bonus dialog; its button goes on to the end of the run.
class MessageBonusFirst : public engine::Behaviour<MessageBonusFirst> {
public:
    void ButtonCloseBox();
    static void RegisterMethods(engine::MethodList<MessageBonusFirst>& m) {
        m.Add<&MessageBonusFirst::ButtonCloseBox>("ButtonCloseBox");
    }
};

/// The pause dialog: the run stands still (time scale 0) until resumed through the count-down, or left.
class MessagePauseGame : public engine::Behaviour<MessagePauseGame> {
public:
    engine::Ref<PageMainGame> pageMain;
    engine::Ref<engine::GameObject> countTimeResume;  ///< the count-down object (MessageTimeCount)
    engine::Ref<engine::GameObject> effectCount;      ///< number effect template
    engine::Ref<engine::ui::Text> textSetting, textGoHome, textButUpVideo;

    void ShowMessageBox();
    /// The captions in the current language (also after a change of language).
    void UpdateLanguages();
    /// Resumes through the count-down.
    void ButtonCloseClick();
    /// Leaves the run: best score and coins stored, no results page.
    void ButtonHomeClick();
    /// The back key resumes.
    void Update() override;

    static void RegisterMethods(engine::MethodList<MessagePauseGame>& m) {
        m.Add<&MessagePauseGame::ShowMessageBox>("ShowMessageBox")
            .Add<&MessagePauseGame::UpdateLanguages>("UpdateLanguages")
            .Add<&MessagePauseGame::ButtonCloseClick>("ButtonCloseClick")
            .Add<&MessagePauseGame::ButtonHomeClick>("ButtonHomeClick");
    }

private:
    uint64_t openedFrame_ = 0;
};

/// The count-down before a paused run resumes: a number effect counts 3, 2, 1 in real time.
class MessageTimeCount : public engine::Behaviour<MessageTimeCount> {
public:
    engine::Ref<engine::GameObject> effectTimeShow;  ///< number effect template (UpdateCountTime)
    engine::Vector3 pointShow{0, -115, 0};
    int numberBegin = 3;
    engine::Ref<engine::ui::Text> textStartIn;

    void StartCount();
    static void RegisterMethods(engine::MethodList<MessageTimeCount>& m) {
        m.Add<&MessageTimeCount::StartCount>("StartCount");
    }
};

/// The number effect of the count-down; its animation (in real time) calls UpdateValueCount once a step.
class UpdateCountTime : public engine::Behaviour<UpdateCountTime> {
public:
    engine::Ref<engine::GameObject> parentMe;  ///< the count-down object
    int timeBegin = 3;
    engine::Ref<engine::ui::Text> myText;

    /// Shows timeBegin (also when it is created).
    void ShowValue();
    void UpdateValueCount();
    void Start() override { ShowValue(); }

    static void RegisterMethods(engine::MethodList<UpdateCountTime>& m) {
        m.Add<&UpdateCountTime::UpdateValueCount>("UpdateValueCount");
    }

private:
    bool done_ = false;
};

/// The way back from a results page (new high score, leaderboards, mystery box) to the main page, for the
/// pages this build shows as a plain panel: its play button asks for a run at once, its home button shows
/// the menu.
class PageBackToMain : public engine::Behaviour<PageBackToMain> {
public:
    engine::Ref<engine::GameObject> container;  ///< the page's container
    int timesStarted = 0;

    void CallStart() { ++timesStarted; }
    void ButtonPlayClick();
    void ButtonHomeClick();

    static void RegisterMethods(engine::MethodList<PageBackToMain>& m) {
        m.Add<&PageBackToMain::CallStart>("CallStart")
            .Add<&PageBackToMain::ButtonPlayClick>("ButtonPlayClick")
            .Add<&PageBackToMain::ButtonHomeClick>("ButtonHomeClick");
    }

private:
    void BackToMain(bool play);
};
