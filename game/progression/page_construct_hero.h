// The character page: two tabs, characters and hoverboards, each with a row of thumbnails
// (ContentHero/Hero<code>, ContentSkis/Skis<code>), a showcase of the chosen one, its description and one
// button that buys it, selects it or shows that it is selected.
//
// The showcase is a copy of the chosen character, turning slowly: standing in its idle clip on the
// characters tab, riding the chosen board on the hoverboards tab. It stands out of the world's way under the
// page's container, on the layer "MCG-Hero", where a camera of the page draws it into a picture that
// Showcase/View of both tabs shows.
#pragma once

#include <string>
#include <vector>

#include "platform/audio/audio.h"
#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {
class Camera;
}

class PageConstructHero : public engine::Behaviour<PageConstructHero> {
public:
    engine::Ref<engine::GameObject> page;  ///< the page's canvas
    engine::Ref<engine::GameObject> container;
    engine::Color colorError{0.9f, 0.2f, 0.2f, 1};
    engine::Color colorOriginButBuyHero = engine::Color::White(),
                  colorOriginButBuySkis = engine::Color::White();
    std::string valueOriginButBuyHero = "10000", valueOriginButBuySkis = "10000";
    std::string codeHeroChoose = "001", codeSkisChoose = "001";
    int indexChooseHero = 0, indexChooseSkis = 0;
    bool showErrorHero = false, showErrorSkis = false;

    // -- the showcase (world units, under the page's container)
    engine::Ref<engine::GameObject> heroChooseShow;  ///< the showcase character
    engine::Vector3 pointShowHero{0, -100, 0}, pointShowSkis{0, -99.8f, 0};
    engine::Vector3 scaleShowHero{1, 1, 1}, scaleShowSkis{1, 1, 1};
    float speedTurnShow = 36;  ///< degrees per second the showcase turns
    /// The characters' voices in catalogue order (none: silent); filled from the game state when the page
    /// opens.
    std::vector<engine::AudioClipId> audioHero;

    void CallStart();
    /// The main page's button: the page opens in place of the main page.
    void Open();
    void ButtonBuyHeroClick(bool playAudio);
    void ButtonBuySkisClick(bool playAudio);
    void ButtonHeroClick(std::string codeHero);
    void ButtonSkisClick(std::string codeSkis);
    void ButtonCoinHeroClick();
    void ButtonCoinSkisClick();
    void ButtonPlayClick();
    void ButtonGoHomeClick();
    void ResetValueOriginHero();
    void ResetValueOriginSkis();
    /// Plays a character's voice, cutting the one before short.
    void PlayAudioHero(engine::AudioClipId clip);
    void Update() override;

    static void RegisterMethods(engine::MethodList<PageConstructHero>& m);

private:
    template <int I>
    void Hero() {
        ButtonHeroClick(Code(I));
    }
    template <int I>
    void Skis() {
        ButtonSkisClick(Code(I));
    }
    static std::string Code(int i);
    void TabHero() { ButtonBuyHeroClick(true); }
    void TabSkis() { ButtonBuySkisClick(true); }
    void LoadHeroChoose();
    void LoadSkisChoose();
    void HighlightRow(const char* row, const std::string& chosen);
    void ShowMessageError(bool hero);
    /// The camera of the showcase and the pictures it draws into, made once.
    void MakeShowCamera();
    /// Puts the showcase character at `point` with `scale`, tilted forward by `tilt` degrees, on the layer.
    void PlaceShowcase(engine::Vector3 point, engine::Vector3 scale, float tilt);
    /// Buys or selects the chosen character (`hero`) or board.
    void BuyOrSelect(bool hero);

    engine::Ref<engine::GameObject> showCamera_;
    engine::AudioSourceId voiceSource_;
    float showTilt_ = 0;  // degrees
    float showTurn_ = 0;  // degrees
};
