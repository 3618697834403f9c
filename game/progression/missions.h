// Missions and challenges: the records the score server hands out, their checks, and the operations of the
// game state that run them (unpacking the running record at every run reset, the HUD panels, the reward of
// a finished one). The two dialogs that download and offer them are missions_dialog.h.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/scene/scene.h"

namespace missions {

/// Largest item count and reward amount a record may ask for; a record beyond them is refused.
inline constexpr int kMaxItemCount = 1000;
inline constexpr int kMaxRewardAmount = 100000;
/// Longest challenge word, in letters.
inline constexpr std::size_t kMaxWordLetters = 16;
/// Reward kinds: coins, keys, hoverboards, head starts, score boosters.
inline constexpr int kRewardKinds = 5;

/// A mission record "id;title;kind;count;reward;amount" the game can run.
struct MissionRecord {
    int indexItem = 0;   ///< index into Modules::listMissions
    int totalItem = 0;   ///< items to collect in one run
    int indexBonus = 0;  ///< reward kind
    int totalBonus = 0;  ///< reward amount
};

/// A challenge record "id;title;WORD;reward;min,max" the game can run.
struct ChallengeRecord {
    std::vector<std::string> letters;  ///< the word, one letter per entry
    int indexBonus = 0;
    int minBonus = 0, maxBonus = 0;  ///< the amount is drawn from min to max - 1 (min when both are equal)
};

/// The mission in `record`, or nothing with the reason in `why`: exactly six fields, whole numbers of
/// digits only, a kind below `missionKinds`, a count from 1 to kMaxItemCount, a reward kind below
/// kRewardKinds and an amount from 1 to kMaxRewardAmount.
std::optional<MissionRecord> ParseMission(std::string_view record, int missionKinds, std::string& why);

/// The challenge in `record`, or nothing with the reason in `why`: exactly five fields, a word of 1 to
/// kMaxWordLetters letters each of which is one of `letters` (the letters that have a model), a reward
/// kind below kRewardKinds and "min,max" with 1 <= min <= max <= kMaxRewardAmount.
std::optional<ChallengeRecord> ParseChallenge(std::string_view record,
                                              const std::vector<std::string>& letters, std::string& why);

/// Checks against the game state's lists (Modules::listMissions, Modules::listChallenge).
std::optional<MissionRecord> ParseMission(std::string_view record, std::string& why);
std::optional<ChallengeRecord> ParseChallenge(std::string_view record, std::string& why);

/// Unpacks the running mission into the game state and starts its count at 0. A running record the game
/// cannot use is dropped (logged, and the empty record stored).
void ResetMissions();
/// Unpacks the running challenge: the word's letters, none found, the reward kind and an amount drawn
/// from `random`. A running record the game cannot use is dropped as for missions.
void ResetChallenge(engine::Random& random);
/// Fills the mission panel of the HUD: the kind's icon and "found/total".
void UpdateValueMissions();
/// Rebuilds the challenge panel of the HUD: one text per letter under "Content", found ones yellow.
void UpdateValueChallenge();

/// The game state's calls by name for missions and challenges; on the resource list object, which lives
/// through every scene.
class MissionsGame : public engine::Behaviour<MissionsGame> {
public:
    void ResetMissions() { missions::ResetMissions(); }
    void ResetChallenge() { missions::ResetChallenge(world().random()); }
    void UpdateValueMissions() { missions::UpdateValueMissions(); }
    void UpdateValueChallenge() { missions::UpdateValueChallenge(); }
    /// Pays the reward of the mission just finished (its kind and amount stay set until the next reset).
    void BonusMissionsDone();
    void BonusChallengeDone();

    static void RegisterMethods(engine::MethodList<MissionsGame>& m) {
        m.Add<&MissionsGame::ResetMissions>("ResetMissions")
            .Add<&MissionsGame::ResetChallenge>("ResetChallenge")
            .Add<&MissionsGame::UpdateValueMissions>("UpdateValueMissions")
            .Add<&MissionsGame::UpdateValueChallenge>("UpdateValueChallenge")
            .Add<&MissionsGame::BonusMissionsDone>("BonusMissionsDone")
            .Add<&MissionsGame::BonusChallengeDone>("BonusChallengeDone");
    }
};

/// The run's mission and challenge panels at the start of play; on the main page's camera.
class MissionsChallengeBanner : public engine::Behaviour<MissionsChallengeBanner> {
public:
    /// Shows the panel of each running one; the challenge's hides again after 2 s.
    void ShowMissionsChallenge();
    void AudoHideChallenge();

    static void RegisterMethods(engine::MethodList<MissionsChallengeBanner>& m) {
        m.Add<&MissionsChallengeBanner::ShowMissionsChallenge>("ShowMissionsChallenge")
            .Add<&MissionsChallengeBanner::AudoHideChallenge>("AudoHideChallenge");
    }
};

}  // namespace missions
