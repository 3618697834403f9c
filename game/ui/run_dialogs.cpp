#include "game/ui/run_dialogs.h"

#include <algorithm>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/runner/run_stats.h"
#include "game/ui/language_ui.h"
#include "game/ui/page_main_game.h"
#include "platform/ui/ui.h"

namespace {

void ButtonSound() {
    Modules::PlayAudioClipFree(Modules::audioButton, false);
}

int RevivePrice() {
    return Modules::timeSaveMe >= 30 ? (1 << 30) : (1 << std::max(Modules::timeSaveMe, 0));
}

void SetCaption(const engine::Ref<engine::ui::Text>& text, const AllLanguages::Texts& texts) {
    SetLanguageText(text.get(), AllLanguages::Pick(texts, Modules::indexLanguage), true);
}

// Prefers the linked page and otherwise searches below the main game container; null when neither
// has one, so callers must check.
PageMainGame* MainPage(const engine::Ref<PageMainGame>& link) {
    if (PageMainGame* page = link.get()) return page;
    GameObject* main = Modules::containMainGame.get();
    return main ? main->GetComponentInChildren<PageMainGame>(true) : nullptr;
}

}  // namespace

void EndRunAfterOffer() {
    // The offer is over for this run. Its close animation may still be running, and it stops where it is
    // once the main page goes off for the results page: the box would then still be open in the next run.
    if (GameObject* offer = Modules::mesSaveMeBox.get()) offer->SetActive(false);
    if (Modules::bonusFirst <= 0)
        Modules::ShowBonusFirst();
    else
        Modules::HandleGameOver();
}

// ---------------------------------------------------------------------------------------------- save me

void MessageSaveMe::StartShowMessage() {
    SetCaption(textSaveMe, AllLanguages::playSaveMe);
    SetCaption(textButUpVideo, AllLanguages::menuUpVideo);
    if (auto* t = totalTextKey.get()) t->SetText(std::to_string(Modules::totalKey));
    if (auto* t = textKey.get()) t->SetText(std::to_string(RevivePrice()));
    if (auto* ring = iconCooldown.get()) ring->SetFillAmount(1);
    // Until these fields are set, steps and taps on the revive button do nothing, so each opening
    // has to come through here.
    totalTime = Modules::SecondsToTimePerFrame(static_cast<float>(timeCooldown));
    tunTime = 0;
    mesShow = true;
}

void MessageSaveMe::FixedUpdate() {
    if (!mesShow) return;
    if (tunTime < totalTime) {
        ++tunTime;
        if (auto* ring = iconCooldown.get())
            ring->SetFillAmount(1.0f -
                                static_cast<float>(tunTime) / static_cast<float>(std::max(totalTime, 1)));
        return;
    }
    // The offer ran out.
    mesShow = false;
    EndRunAfterOffer();
    gameObject()->SetActive(false);
}

void MessageSaveMe::ButtonSaveMeClick() {
    // A tap after the offer ran out (or before it began) is ignored.
    if (!mesShow || tunTime >= totalTime) return;
    ButtonSound();
    // A refused revive hands the decision to the not-enough-keys dialog; without that dialog
    // nothing else would end the run, so it ends here.
    if (!Modules::HandleReborn()) {
        if (GameObject* box = Modules::mesNotEnoughKey.get()) {
            box->SetActive(true);
            box->SendMessage("StartShowMessage");
        } else {
            EndRunAfterOffer();
        }
    }
    ui_access::SetTrigger(gameObject(), "TriClose");
    // Stops the counting while the close animation plays; otherwise FixedUpdate could still end a
    // run that was just revived.
    mesShow = false;
    tunTime = 0;
}

void MessageSaveMe::PanelOutsideClick() {
    // Only while the offer counts: the tap that ends it cannot end the run a second time.
    if (!mesShow) return;
    mesShow = false;
    EndRunAfterOffer();
    gameObject()->SetActive(false);
}

// -------------------------------------------------------------------------------------- focus loss

void PauseOnFocusLoss::OnApplicationFocus(bool focused) {
    if (focused || Modules::statusGame != StatusGame::play || Modules::startViewOnline) return;
    if (time().timeScale == 0) return;  // already paused
    PageMainGame* page = gameObject()->GetComponent<PageMainGame>();
    if (!page || page->mesAniStart || !page->CheckNoMessageShow()) return;
    page->ButtonPauseGameClick();
}

// ------------------------------------------------------------------------------------ not enough keys

void MessageBuyKeys::StartShowMessage() {
    if (PageMainGame* page = MainPage(pageMain)) {
        page->UpdateNeedKeys(RevivePrice());
        page->UpdateKeys();
    }
}

void MessageBuyKeys::ButtonApply() {
    // Asks for the revive once more; a second refusal ends the run.
    if (!Modules::HandleReborn()) {
        EndRunAfterOffer();
        ButtonSound();
    }
    gameObject()->SetActive(false);
}

void MessageBuyKeys::ButtonCancel() {
    EndRunAfterOffer();
    gameObject()->SetActive(false);
    ButtonSound();
}

// ----------------------------------------------------------------------------------- first-time bonus

void MessageBonusFirst::ButtonCloseBox() {
    gameObject()->SetActive(false);
    Modules::HandleGameOver();
    ButtonSound();
}

// --------------------------------------------------------------------------------------------- pause

void MessagePauseGame::ShowMessageBox() {
    UpdateLanguages();
    world().SetTimeScale(0);
    openedFrame_ = time().frameCount;
}

void MessagePauseGame::UpdateLanguages() {
    SetCaption(textSetting, AllLanguages::playSetting);
    SetCaption(textGoHome, AllLanguages::playGoHome);
    SetCaption(textButUpVideo, AllLanguages::menuUpVideo);
}

void MessagePauseGame::ButtonCloseClick() {
    ui_access::SetTrigger(gameObject(), "TriClose");
    // The time scale stays 0 during the count-down; its last step sets it back to 1.
    if (GameObject* count = countTimeResume.get()) {
        count->SetActive(true);
        if (auto* timeCount = count->GetComponent<MessageTimeCount>()) {
            // Must come before StartCount, which reads the template and resumes at once when there
            // is none.
            timeCount->effectTimeShow = effectCount;
            timeCount->StartCount();
        }
    } else {
        // Without a count-down the run goes on at once.
        world().SetTimeScale(1);
    }
    ButtonSound();
}

void MessagePauseGame::ButtonHomeClick() {
    Modules::CheckShowAds();
    // No count-down follows on this way out, so the pause has to be lifted here.
    world().SetTimeScale(1);
    Modules::UpdateIndexRunTerrain();
    RunStats::Get().EndRun(Modules::scorePlayer, Modules::coinPlayer);
    // Only a strictly higher score is saved: a run of 500 against a best of 500 writes nothing.
    if (Modules::scorePlayer > Modules::totalScore) {
        Modules::totalScore = Modules::scorePlayer;
        Modules::SaveScore();
    }
    Modules::totalCoin += Modules::coinPlayer;
    Modules::SaveCoin();
    gameObject()->SetActive(false);
    // Drops a pending request for an immediate run, so that leaving ends at the menu.
    Modules::autoTapPlay = false;
    if (PageMainGame* page = MainPage(pageMain)) page->ResetGame();
}

void MessagePauseGame::Update() {
    // The back key that opened the dialog in this frame does not close it again.
    if (time().frameCount == openedFrame_) return;
    auto* events = engine::ui::EventSystem::Of(world());
    if (!events || !events->BackKeyDown()) return;
    // Once the count-down runs the dialog is on its way out.
    if (GameObject* count = countTimeResume.get(); count && count->activeInHierarchy()) return;
    // The settings and the language list opened from here take the key themselves.
    if (PageMainGame* page = MainPage(pageMain))
        for (GameObject* above : {page->mesSetting.get(), page->listLanguageBox.get()})
            if (above && above->activeInHierarchy()) return;
    ButtonCloseClick();
}

// ------------------------------------------------------------------------------------------ count-down

void MessageTimeCount::StartCount() {
    SetCaption(textStartIn, AllLanguages::playStartIn);
    GameObject* tpl = effectTimeShow.get();
    // Without a number effect nothing would call UpdateValueCount, and the run would stay frozen.
    if (!tpl) {
        world().SetTimeScale(1);
        gameObject()->SetActive(false);
        return;
    }
    // Works on a copy because the effect destroys itself at the end; the template remains for the
    // next pause.
    GameObject* copy = world().Instantiate(tpl, &transform(), false);
    copy->transform().SetLocalPosition(pointShow);
    copy->transform().SetLocalRotation(engine::Quaternion::Identity());
    copy->SetActive(true);
    if (auto* number = copy->GetComponent<UpdateCountTime>()) {
        number->parentMe = gameObject();
        // Set before ShowValue, which prints this number.
        number->timeBegin = numberBegin;
        number->ShowValue();
    }
}

void UpdateCountTime::ShowValue() {
    if (auto* text = myText.get()) text->SetText(std::to_string(timeBegin));
}

void UpdateCountTime::UpdateValueCount() {
    // One frame can fire the animation event several times, so calls after the last step are
    // ignored. Starting from 3, the calls leave 2, 1 and 0, and the third one resumes the run.
    if (done_) return;
    --timeBegin;
    ShowValue();
    if (timeBegin > 0) return;
    done_ = true;
    world().SetTimeScale(1);
    if (GameObject* parent = parentMe.get()) parent->SetActive(false);
    world().Destroy(gameObject());
}

// ------------------------------------------------------------------------------------------ results pages

void PageBackToMain::ButtonPlayClick() {
    ButtonSound();
    // Set before BackToMain, which may reset the page or check for a requested run straight away.
    Modules::autoTapPlay = true;
    BackToMain(true);
}

void PageBackToMain::ButtonHomeClick() {
    ButtonSound();
    BackToMain(false);
}

void PageBackToMain::BackToMain(bool play) {
    if (GameObject* page = container.get()) page->SetActive(false);
    if (GameObject* main = Modules::containMainGame.get()) main->SetActive(true);
    PageMainGame* page = MainPage({});
    if (!page) return;
    if (Modules::statusGame == StatusGame::over)
        page->ResetGame();
    else if (play)
        page->CheckTapNow();
}
