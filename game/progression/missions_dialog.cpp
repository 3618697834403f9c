#include "game/progression/missions_dialog.h"

#include "game/progression/challenge_dialog.h"

namespace missions {

void MissionsLook::SetRecordLook(const std::string& record) {
    std::string why;
    const std::optional<MissionRecord> m = ParseMission(record, why);
    if (!m) return;  // records are checked before they are shown
    auto x = [](int n) {
        std::string shown = std::to_string(n);
        shown.insert(shown.begin(), 'x');
        return shown;
    };
    if (auto* icon = iconRequire.get())
        ui_access::SetSprite(icon->gameObject(),
                             Modules::listMissions[static_cast<size_t>(m->indexItem)].icon);
    if (auto* icon = iconResult.get();
        icon && static_cast<size_t>(m->indexBonus) < Modules::listIconBonus.size())
        ui_access::SetSprite(icon->gameObject(), Modules::listIconBonus[static_cast<size_t>(m->indexBonus)]);
    if (auto* t = numRequire.get()) t->SetText(x(m->totalItem));
    if (auto* t = numResult.get()) t->SetText(x(m->totalBonus));
}

void ChallengeLook::SetRecordLook(const std::string& record) {
    std::string why;
    const std::optional<ChallengeRecord> c = ParseChallenge(record, why);
    if (!c) return;
    std::string word;
    for (const std::string& letter : c->letters) word += letter;
    if (auto* t = textValueText.get()) t->SetText(word);
}

}  // namespace missions
