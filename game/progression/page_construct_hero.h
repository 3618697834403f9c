// The character page: two tabs, characters and hoverboards, each with a row of thumbnails
// (ContentHero/Hero<code>, ContentSkis/Skis<code>), a showcase of the chosen one, its description and one
// button that buys it, selects it or shows that it is selected.
#pragma once

#include <string>

#include "platform/scene/scene.h"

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
    /// Buys or selects the chosen character (`hero`) or board.
    void BuyOrSelect(bool hero);
};
