// Small components several screens use: the rating request, the calls a dialog's animation makes when it
// opens or has closed, a panel that closes itself after a time, a placeholder that hides once its picture
// has arrived, and the win or lose colours of the race result's backdrop.
#pragma once

#include <memory>

#include "platform/math/math.h"
#include "platform/scene/scene.h"
#include "platform/ui/ui.h"

namespace engine {
struct AnimatorController;
}

namespace engine {
class Material;
}

/// The rating request: the rate button opens the game's page in the app store and stops the offer for good.
class MessageRate : public engine::Behaviour<MessageRate> {
public:
    engine::Ref<engine::ui::Text> textTitle, textNote, textButton;

    void StartShowMessage();
    void ButtonRateClick();
    void ButtonCloseClick();

    static void RegisterMethods(engine::MethodList<MessageRate>& m) {
        m.Add<&MessageRate::StartShowMessage>("StartShowMessage")
            .Add<&MessageRate::ButtonRateClick>("ButtonRateClick")
            .Add<&MessageRate::ButtonCloseClick>("ButtonCloseClick");
    }
};

/// Called by a dialog's animation: DeactiveBox at the end of its close, PlayAudioShow at its opening.
class DeactiveMessageBox : public engine::Behaviour<DeactiveMessageBox> {
public:
    void DeactiveBox() { gameObject()->SetActive(false); }
    void PlayAudioShow();
    static void RegisterMethods(engine::MethodList<DeactiveMessageBox>& m) {
        m.Add<&DeactiveMessageBox::DeactiveBox>("DeactiveBox")
            .Add<&DeactiveMessageBox::PlayAudioShow>("PlayAudioShow");
    }
};

/// Called by an animation at its end: the object goes inactive.
class DisableMe : public engine::Behaviour<DisableMe> {
public:
    void DisableObjects() { gameObject()->SetActive(false); }
    static void RegisterMethods(engine::MethodList<DisableMe>& m) {
        m.Add<&DisableMe::DisableObjects>("DisableObjects");
    }
};

/// A panel over the whole screen. Opening (when created, with `startOpen`) it fades away and is destroyed
/// `timeRun` seconds later; closing it covers the screen again.
class RunEffectPanel : public engine::Behaviour<RunEffectPanel> {
public:
    bool startOpen = true;
    float timeRun = 1.1f;  ///< seconds

    /// Its animator (the layouts' "Panel"): "TriOpen" fades the panel's image out, "TriClose" fades it in
    /// over a second and keeps it; real time.
    static std::shared_ptr<const engine::AnimatorController> Controller();

    void Start() override;
    /// The close animation (trigger "TriClose").
    void CallClose();
    static void RegisterMethods(engine::MethodList<RunEffectPanel>& m) {
        m.Add<&RunEffectPanel::CallClose>("CallClose").Add<&RunEffectPanel::DestroyPanel>("DestroyPanel");
    }

private:
    void DestroyPanel();
};

/// Lays its children out mirrored left for right while the language reads from right to left (a caption
/// on the right of its control, a close button at the top left): each child's anchors, pivot and position
/// across, and the alignment of a child text that does not align by its own direction. It follows a change
/// of language while shown.
class MirrorRightToLeft : public engine::Behaviour<MirrorRightToLeft> {
public:
    void OnEnable() override { Apply(); }
    void Update() override { Apply(); }

private:
    void Apply();
    bool mirrored_ = false;
};

/// A placeholder that goes inactive, at a physics step, once `imageCheck` shows a sprite.
class AutoDisableMe : public engine::Behaviour<AutoDisableMe> {
public:
    engine::Ref<engine::ui::Image> imageCheck;
    void FixedUpdate() override;
};

/// The race result's backdrop in the winner's or the loser's colours.
class ColorBGWinLose : public engine::Behaviour<ColorBGWinLose> {
public:
    std::shared_ptr<engine::Material> matBackground, matGlow;   ///< a drawn backdrop's materials
    engine::Ref<engine::ui::Image> imageBackground, imageGlow;  ///< or a backdrop of the interface
    engine::Color winBackground{0.1f, 0.55f, 0.2f, 1}, loseBackground{0.6f, 0.12f, 0.12f, 1};
    engine::Color winGlow{0.5f, 1, 0.4f, 1}, loseGlow{1, 0.45f, 0.3f, 1};

    void SetColor(bool winStatus);
    static void RegisterMethods(engine::MethodList<ColorBGWinLose>& m) {
        m.Add<&ColorBGWinLose::SetColor>("SetColor");
    }
};
