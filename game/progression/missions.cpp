#include "game/progression/missions.h"

#include <charconv>

#include "game/core/modules.h"
#include "game/core/saved_values.h"
#include "game/core/ui_access.h"
#include "platform/log/log.h"
#include "platform/ui/ui.h"

namespace missions {
namespace {

using engine::GameObject;

std::vector<std::string_view> SplitFields(std::string_view record, char separator) {
    std::vector<std::string_view> fields;
    size_t start = 0;
    while (true) {
        const size_t at = record.find(separator, start);
        fields.push_back(
            record.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) return fields;
        start = at + 1;
    }
}

/// A whole number of digits only, from `low` to `high`; nothing otherwise (so no sign, no overflow).
std::optional<int> Number(std::string_view field, int low, int high, std::string_view what,
                          std::string& why) {
    int value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    const bool digits = !field.empty() && field.find_first_not_of("0123456789") == std::string_view::npos;
    if (!digits || error != std::errc{} || end != field.data() + field.size() || value < low ||
        value > high) {
        why = std::string(what) + " \"" + std::string(field) + "\" is not a whole number from " +
              std::to_string(low) + " to " + std::to_string(high);
        return std::nullopt;
    }
    return value;
}

bool WrongFieldCount(const std::vector<std::string_view>& fields, size_t wanted, std::string_view kind,
                     std::string& why) {
    if (fields.size() == wanted) return false;
    why = "a " + std::string(kind) + " has " + std::to_string(wanted) + " fields, this has " +
          std::to_string(fields.size());
    return true;
}

}  // namespace

std::optional<MissionRecord> ParseMission(std::string_view record, int missionKinds, std::string& why) {
    const std::vector<std::string_view> f = SplitFields(record, ';');
    if (WrongFieldCount(f, 6, "mission", why)) return std::nullopt;
    if (missionKinds <= 0) {
        why = "the game has no mission item kinds";
        return std::nullopt;
    }
    const auto kind = Number(f[2], 0, missionKinds - 1, "item kind", why);
    const auto count = kind ? Number(f[3], 1, kMaxItemCount, "item count", why) : std::nullopt;
    const auto reward = count ? Number(f[4], 0, kRewardKinds - 1, "reward kind", why) : std::nullopt;
    const auto amount = reward ? Number(f[5], 1, kMaxRewardAmount, "reward amount", why) : std::nullopt;
    if (!amount) return std::nullopt;
    return MissionRecord{*kind, *count, *reward, *amount};
}

std::optional<ChallengeRecord> ParseChallenge(std::string_view record,
                                              const std::vector<std::string>& letters, std::string& why) {
    const std::vector<std::string_view> f = SplitFields(record, ';');
    if (WrongFieldCount(f, 5, "challenge", why)) return std::nullopt;
    ChallengeRecord out;
    if (f[2].empty() || f[2].size() > kMaxWordLetters) {
        why = "the word \"" + std::string(f[2]) + "\" does not have 1 to " + std::to_string(kMaxWordLetters) +
              " letters";
        return std::nullopt;
    }
    for (char c : f[2]) {
        std::string letter(1, c);
        bool known = false;
        for (const std::string& l : letters) known = known || l == letter;
        if (!known) {
            why = "the word \"" + std::string(f[2]) + "\" has a letter without a model";
            return std::nullopt;
        }
        out.letters.push_back(std::move(letter));
    }
    const auto reward = Number(f[3], 0, kRewardKinds - 1, "reward kind", why);
    if (!reward) return std::nullopt;
    out.indexBonus = *reward;
    const std::vector<std::string_view> range = SplitFields(f[4], ',');
    if (range.size() != 2) {
        why = "the reward range \"" + std::string(f[4]) + "\" is not \"min,max\"";
        return std::nullopt;
    }
    const auto low = Number(range[0], 1, kMaxRewardAmount, "reward minimum", why);
    const auto high = low ? Number(range[1], *low, kMaxRewardAmount, "reward maximum", why) : std::nullopt;
    if (!high) return std::nullopt;
    out.minBonus = *low;
    out.maxBonus = *high;
    return out;
}

std::optional<MissionRecord> ParseMission(std::string_view record, std::string& why) {
    return ParseMission(record, static_cast<int>(Modules::listMissions.size()), why);
}

std::optional<ChallengeRecord> ParseChallenge(std::string_view record, std::string& why) {
    std::vector<std::string> letters;
    for (const ListChallengeClass& c : Modules::listChallenge) letters.push_back(c.value);
    return ParseChallenge(record, letters, why);
}

void ResetMissions() {
    if (Modules::dataMissionsUse.empty()) return;
    std::string why;
    const std::optional<MissionRecord> m = ParseMission(Modules::dataMissionsUse, why);
    if (!m) {
        engine::LogWarning("missions: the running mission \"", Modules::dataMissionsUse,
                           "\" is dropped: ", why);
        Modules::dataMissionsUse = "";
        Modules::SaveDataMissions();
        return;
    }
    Modules::indexItemMissions = m->indexItem;
    Modules::totalItemMissions = m->totalItem;
    Modules::indexBonusMissions = m->indexBonus;
    Modules::totalBonusMissions = m->totalBonus;
    Modules::runItemMissions = 0;
}

void ResetChallenge(engine::Random& random) {
    if (Modules::dataChallengeUse.empty()) return;
    std::string why;
    std::optional<ChallengeRecord> c = ParseChallenge(Modules::dataChallengeUse, why);
    if (!c) {
        engine::LogWarning("challenge: the running challenge \"", Modules::dataChallengeUse,
                           "\" is dropped: ", why);
        Modules::dataChallengeUse = "";
        Modules::SaveDataChallenge();
        return;
    }
    Modules::listTextRequire = std::move(c->letters);
    Modules::listTextColect.clear();
    Modules::indexBonusChallenge = c->indexBonus;
    Modules::totalBonusChallenge = random.Range(c->minBonus, c->maxBonus);  // min itself when both are equal
}

void UpdateValueMissions() {
    GameObject* panel = Modules::panelMissions.get();
    if (!panel) return;
    const int kind = Modules::indexItemMissions;
    if (engine::Transform* icon = panel->transform().Find("IconMissions");
        icon && kind >= 0 && kind < static_cast<int>(Modules::listMissions.size()))
        ui_access::SetSprite(icon->gameObject(), Modules::listMissions[static_cast<size_t>(kind)].icon);
    engine::Transform* text = panel->transform().Find("TextMissions/TextMissions");
    if (!text) text = panel->transform().Find("TextMissions");
    if (text)
        ui_access::SetText(text->gameObject(), std::to_string(Modules::runItemMissions) + "/" +
                                                   std::to_string(Modules::totalItemMissions));
}

void UpdateValueChallenge() {
    GameObject* panel = Modules::panelChallenge.get();
    engine::Transform* content = panel ? panel->transform().Find("Content") : nullptr;
    engine::Transform* first = content ? content->Find("Text") : nullptr;
    if (!first) return;
    engine::World& world = panel->world();
    std::vector<GameObject*> old;
    for (int i = 0; i < content->ChildCount(); ++i)
        if (GameObject* child = content->GetChild(i)->gameObject(); child->name != "Text")
            old.push_back(child);
    for (GameObject* child : old) {
        child->transform().SetParent(nullptr, false);  // out of the row now; gone at the end of the frame
        world.Destroy(child);
    }
    const auto* rect = first->gameObject()->GetComponent<engine::ui::RectTransform>();
    const float step = rect ? rect->sizeDelta().x : 30.0f;
    const size_t count = Modules::listTextRequire.size();
    const float left = -step * static_cast<float>(count > 0 ? count - 1 : 0) / 2;
    const engine::Color found{1, 0.92f, 0.016f, 1}, missing{0, 40 / 255.0f, 70 / 255.0f, 1};
    for (size_t i = 0; i < count; ++i) {
        GameObject* letter =
            i == 0 ? first->gameObject() : world.Instantiate(first->gameObject(), content, false);
        if (i > 0) letter->name = "Letter" + std::to_string(i);
        if (auto* r = letter->GetComponent<engine::ui::RectTransform>())
            r->SetAnchoredPosition({left + step * static_cast<float>(i), r->anchoredPosition().y});
        if (auto* t = letter->GetComponent<engine::ui::Text>()) {
            t->SetText(Modules::listTextRequire[i]);
            t->color = i < Modules::listTextColect.size() ? found : missing;
        }
    }
}

void MissionsGame::BonusMissionsDone() {
    Modules::BonusMissionsChallenge(Modules::indexBonusMissions, "", Modules::totalBonusMissions, {});
}

void MissionsGame::BonusChallengeDone() {
    Modules::BonusMissionsChallenge(Modules::indexBonusChallenge, "", Modules::totalBonusChallenge, {});
}

void MissionsChallengeBanner::ShowMissionsChallenge() {
    if (!Modules::dataMissionsUse.empty()) {
        UpdateValueMissions();
        if (GameObject* p = Modules::panelMissions.get()) p->SetActive(true);
    }
    if (!Modules::dataChallengeUse.empty()) {
        UpdateValueChallenge();
        if (GameObject* p = Modules::panelChallenge.get()) p->SetActive(true);
        Invoke("AudoHideChallenge", 2);
    }
}

void MissionsChallengeBanner::AudoHideChallenge() {
    if (GameObject* p = Modules::panelChallenge.get()) p->SetActive(false);
}

}  // namespace missions
