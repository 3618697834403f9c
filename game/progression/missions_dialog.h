// The missions and challenge dialogs: each downloads the day's record from the score server, shows what it
// asks and pays, and lets the player accept it or cancel the running one. The two share everything but
// their record and their look; RecordDialog holds the shared part, MissionsController and
// ChallengeController (challenge_dialog.h) the rest.
//
// The dialog object carries its controller, so its buttons call it by name. The download runs as a routine
// on the resource list object (always active), so that it goes on while the dialog is closed.
#pragma once

#include <memory>
#include <string>

#include "game/core/modules.h"
#include "game/core/ui_access.h"
#include "game/localization/all_languages.h"
#include "game/progression/missions.h"
#include "platform/http/http.h"
#include "platform/log/log.h"
#include "platform/time/time.h"
#include "platform/ui/ui.h"

namespace missions {

/// A dialog of one kind of record. `Look` holds the kind's own links and says what its record is:
///   static constexpr const char* kKind ("missions"), kTable (the form's "table" value), kGetNew (the name
///   of GetNew); static std::string& Link(), &Use(), &New(), &Old(); static bool& NewFlag(), &AutoGet();
///   static void SaveUse(), Reset(World&); static bool Usable(const std::string&, std::string& why);
///   void SetRecordLook(const std::string& record); the text keys kTitle(), kInfo(), kNote(), kNoContent().
template <class Look>
class RecordDialog : public engine::Behaviour<RecordDialog<Look>>, public Look {
    using T = Look;

public:
    engine::Ref<engine::GameObject> messageBox;     ///< the dialog (its animator takes "TriClose")
    engine::Ref<engine::GameObject> parentContent;  ///< the group that shows a record
    engine::Ref<engine::ui::Image> imageButApplyCancel;
    engine::Color colorApply{0.2f, 0.75f, 0.3f, 1}, colorCancel{0.85f, 0.25f, 0.2f, 1};
    float requestTime = Modules::requestTime;  ///< seconds between looks at the download
    float maxTime = 10;                        ///< seconds of looking; then it waits for the end
    engine::Ref<engine::ui::Text> textTitle, textInfo, textNote, textNoContent, textApplyCancel;

    /// Brings the dialog up to date: the running record, or a fresh download.
    void StartShowMessage(bool updateLanguages) {
        if (updateLanguages) UpdateLanguage();
        HandleFailLoad();
        if (T::Use().empty()) {
            StartDownload();
            return;
        }
        T::AutoGet() = false;
        Show(textNoContent, false);
        ShowRecord(T::Use());
        ButtonLook(false);
        T::Reset(this->world());
    }

    void UpdateLanguage() {
        const int lang = Modules::indexLanguage;
        SetLanguageText(textTitle.get(), AllLanguages::Pick(T::kTitle(), lang), true);
        SetLanguageText(textNoContent.get(), AllLanguages::Pick(T::kNoContent(), lang), true);
        SetLanguageText(textInfo.get(), AllLanguages::Pick(T::kInfo(), lang), false);
        SetLanguageText(textNote.get(), AllLanguages::Pick(T::kNote(), lang), false);
        SetLanguageText(
            textApplyCancel.get(),
            AllLanguages::Pick(T::Use().empty() ? AllLanguages::menuApply : AllLanguages::menuCancel, lang),
            true);
    }

    void ButtonApplyCancelClick() {
        Modules::PlayAudioClipFree(Modules::audioButton, false);
        if (!T::Use().empty()) {
            // Dropped without reward; the day's record may come back and be taken again.
            ButtonLook(true);
            T::Use() = "";
            T::SaveUse();
            HandleFailLoad();
            StartDownload();
        } else if (Showing(textNoContent)) {
            Close();
        } else {
            GetNew();
        }
    }

    void ButtonCloseClick() {
        T::SaveUse();
        Modules::PlayAudioClipFree(Modules::audioButton, false);
        Close();
    }

    /// Takes the offered record as the running one.
    void GetNew() {
        if (T::New().empty()) return;
        ButtonLook(false);
        T::Use() = T::New();
        T::SaveUse();
        T::Reset(this->world());
        T::AutoGet() = false;
    }

    /// The look without a record: only the "nothing today" text, and a button that closes.
    void HandleFailLoad() {
        ButtonLook(true);
        Show(textNoContent, true);
        if (engine::GameObject* p = parentContent.get()) p->SetActive(false);
    }

    /// The look of a record that has passed its checks.
    void SetValueContent(const std::string& record) { ShowRecord(record); }

    /// Takes a finished download: an answer the game can use that is new today is offered (and taken at
    /// once while AutoGet is set); anything else leaves the no-record look.
    void Received(const engine::HttpRequest& request) {
        downloading_ = false;
        const std::string& body = request.body();
        std::string why;
        if (!request.ok()) {
            engine::Log(T::kKind, ": download failed: ", request.error());
        } else if (body.empty() || body == "null") {
            // Nothing handed out today.
        } else if (!T::Usable(body, why)) {
            engine::LogWarning(T::kKind, ": refused \"", body.substr(0, 200), "\": ", why);
        } else if (T::NewFlag() || body != T::Old()) {
            T::New() = body;
            Show(textNoContent, false);
            ShowRecord(body);
            ButtonLook(true);
            if (T::AutoGet()) GetNew();
            return;
        }
        HandleFailLoad();
    }

    bool downloading() const { return downloading_; }

    static void RegisterMethods(engine::MethodList<RecordDialog>& m) {
        m.template Add<&RecordDialog::StartShowMessage>("StartShowMessage")
            .template Add<&RecordDialog::UpdateLanguage>("UpdateLanguage")
            .template Add<&RecordDialog::ButtonApplyCancelClick>("ButtonApplyCancelClick")
            .template Add<&RecordDialog::ButtonCloseClick>("ButtonCloseClick")
            .template Add<&RecordDialog::GetNew>(Look::kGetNew)
            .template Add<&RecordDialog::HandleFailLoad>("HandleFailLoad")
            .template Add<&RecordDialog::SetValueContent>("SetValueContent");
    }

private:
    static void Show(const engine::Ref<engine::ui::Text>& text, bool on) {
        if (engine::ui::Text* t = text.get()) t->gameObject()->SetActive(on);
    }
    static bool Showing(const engine::Ref<engine::ui::Text>& text) {
        engine::ui::Text* t = text.get();
        return t && t->gameObject()->activeSelf();
    }

    void ShowRecord(const std::string& record) {
        if (engine::GameObject* p = parentContent.get()) p->SetActive(true);
        this->SetRecordLook(record);
    }

    /// The button as "accept" (apply colour) or "cancel the running one" (cancel colour).
    void ButtonLook(bool apply) {
        if (engine::ui::Image* image = imageButApplyCancel.get())
            image->color = apply ? colorApply : colorCancel;
        SetLanguageText(textApplyCancel.get(),
                        AllLanguages::Pick(apply ? AllLanguages::menuApply : AllLanguages::menuCancel,
                                           Modules::indexLanguage),
                        true);
    }

    void Close() {
        engine::GameObject* box = messageBox.get();
        if (!box) box = this->gameObject();
        ui_access::SetTrigger(box, "TriClose");
    }

    /// The download, on the resource list object; one at a time.
    void StartDownload() {
        engine::GameObject* host = Modules::listResources.get();
        MissionsGame* runner = host ? host->GetComponent<MissionsGame>() : nullptr;
        if (!Modules::http || !runner || downloading_) return;
        downloading_ = true;
        runner->StartCoroutine(GetValue(engine::Ref<RecordDialog>(this), requestTime, maxTime));
    }

    /// Looks at the request every `step` seconds for `limit` seconds, then waits for its end however long
    /// it takes (the client's own time-outs end it).
    static engine::Routine GetValue(engine::Ref<RecordDialog> self, float step, float limit) {
        const engine::HttpRequestPtr request = Modules::http->PostForm(T::Link(), {{"table", T::kTable}});
        for (float waited = 0; !request->IsDone() && waited < limit; waited += step)
            co_await engine::WaitRealSeconds{step};
        co_await engine::WaitRequest(*request);
        if (RecordDialog* dialog = self.get()) dialog->Received(*request);
    }

    bool downloading_ = false;
};

/// What the missions dialog shows of its record, and where its record lives.
struct MissionsLook {
    static constexpr const char* kKind = "missions";
    static constexpr const char* kTable = "MissionsTazzle";
    static constexpr const char* kGetNew = "GetNewMissions";
    static std::string& Link() { return Modules::linkGetMissions; }
    static std::string& Use() { return Modules::dataMissionsUse; }
    static std::string& New() { return Modules::dataMissionsNew; }
    static std::string& Old() { return Modules::dataMissionsOld; }
    static bool& NewFlag() { return Modules::newMissions; }
    static bool& AutoGet() { return Modules::autoGetMissions; }
    static void SaveUse() { Modules::SaveDataMissions(); }
    static void Reset(engine::World&) { ResetMissions(); }
    static bool Usable(const std::string& record, std::string& why) {
        return ParseMission(record, why).has_value();
    }
    static const AllLanguages::Texts& kTitle() { return AllLanguages::menuMissions; }
    static const AllLanguages::Texts& kInfo() { return AllLanguages::menuTitleMissions; }
    static const AllLanguages::Texts& kNote() { return AllLanguages::menuNoteMissions; }
    static const AllLanguages::Texts& kNoContent() { return AllLanguages::menuNoMissions; }

    engine::Ref<engine::ui::Image> iconRequire, iconResult;
    engine::Ref<engine::ui::Text> numRequire, numResult;

    /// The kind's icon and count, the reward's icon and amount.
    void SetRecordLook(const std::string& record);
};

/// The missions dialog.
using MissionsController = RecordDialog<MissionsLook>;

}  // namespace missions
