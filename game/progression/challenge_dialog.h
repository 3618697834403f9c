// The challenge dialog: the word of the day to spell in one run (see missions_dialog.h).
#pragma once

#include "game/progression/missions_dialog.h"

namespace missions {

/// What the challenge dialog shows of its record, and where its record lives.
struct ChallengeLook {
    static constexpr const char* kKind = "challenge";
    static constexpr const char* kTable = "ChallengeTazzle";
    static constexpr const char* kGetNew = "GetNewChallenge";
    static std::string& Link() { return Modules::linkGetChallenge; }
    static std::string& Use() { return Modules::dataChallengeUse; }
    static std::string& New() { return Modules::dataChallengeNew; }
    static std::string& Old() { return Modules::dataChallengeOld; }
    static bool& NewFlag() { return Modules::newChallenge; }
    static bool& AutoGet() { return Modules::autoGetChallenge; }
    static void SaveUse() { Modules::SaveDataChallenge(); }
    static void Reset(engine::World& world) { ResetChallenge(world.random()); }
    static bool Usable(const std::string& record, std::string& why) {
        return ParseChallenge(record, why).has_value();
    }
    static const AllLanguages::Texts& kTitle() { return AllLanguages::menuChallenge; }
    static const AllLanguages::Texts& kInfo() { return AllLanguages::menuTitleChallenge; }
    static const AllLanguages::Texts& kNote() { return AllLanguages::menuNoteChallenge; }
    static const AllLanguages::Texts& kNoContent() { return AllLanguages::menuNoChallenge; }

    engine::Ref<engine::ui::Text> textValueText;  ///< shows the word

    /// The word.
    void SetRecordLook(const std::string& record);
};

/// The challenge dialog.
using ChallengeController = RecordDialog<ChallengeLook>;

}  // namespace missions
