// Mission and challenge records as the score server hands them out. The first byte picks the kind of
// record the rest is read as. A record that is taken holds only values the game can run, and written back
// in its plain form it reads as the same record; a record that is refused says why.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "game/progression/missions.h"

namespace {

constexpr int kMissionKinds = 7;

const std::vector<std::string>& Letters() {
    static const std::vector<std::string> letters = [] {
        std::vector<std::string> out;
        for (char c = 'A'; c <= 'Z'; ++c) out.emplace_back(1, c);
        return out;
    }();
    return letters;
}

void CheckMission(std::string_view record) {
    std::string why;
    const auto m = missions::ParseMission(record, kMissionKinds, why);
    if (!m) {
        FUZZ_CHECK(!why.empty());
        return;
    }
    FUZZ_CHECK(m->indexItem >= 0 && m->indexItem < kMissionKinds);
    FUZZ_CHECK(m->totalItem >= 1 && m->totalItem <= missions::kMaxItemCount);
    FUZZ_CHECK(m->indexBonus >= 0 && m->indexBonus < missions::kRewardKinds);
    FUZZ_CHECK(m->totalBonus >= 1 && m->totalBonus <= missions::kMaxRewardAmount);
    const std::string plain = "M;T;" + std::to_string(m->indexItem) + ";" + std::to_string(m->totalItem) +
                              ";" + std::to_string(m->indexBonus) + ";" + std::to_string(m->totalBonus);
    const auto again = missions::ParseMission(plain, kMissionKinds, why);
    FUZZ_CHECK(again && again->indexItem == m->indexItem && again->totalItem == m->totalItem &&
               again->indexBonus == m->indexBonus && again->totalBonus == m->totalBonus);
    // Fewer kinds than the record's kind refuse it.
    FUZZ_CHECK(!missions::ParseMission(record, m->indexItem, why));
}

void CheckChallenge(std::string_view record) {
    std::string why;
    const auto c = missions::ParseChallenge(record, Letters(), why);
    if (!c) {
        FUZZ_CHECK(!why.empty());
        return;
    }
    FUZZ_CHECK(!c->letters.empty() && c->letters.size() <= missions::kMaxWordLetters);
    std::string word;
    for (const std::string& letter : c->letters) {
        FUZZ_CHECK(letter.size() == 1 && letter[0] >= 'A' && letter[0] <= 'Z');
        word += letter;
    }
    FUZZ_CHECK(c->indexBonus >= 0 && c->indexBonus < missions::kRewardKinds);
    FUZZ_CHECK(c->minBonus >= 1 && c->minBonus <= c->maxBonus && c->maxBonus <= missions::kMaxRewardAmount);
    const std::string plain = "C;T;" + word + ";" + std::to_string(c->indexBonus) + ";" +
                              std::to_string(c->minBonus) + "," + std::to_string(c->maxBonus);
    const auto again = missions::ParseChallenge(plain, Letters(), why);
    FUZZ_CHECK(again && again->letters == c->letters && again->indexBonus == c->indexBonus &&
               again->minBonus == c->minBonus && again->maxBonus == c->maxBonus);
    // A game with no letter models runs no challenge.
    FUZZ_CHECK(!missions::ParseChallenge(record, {}, why));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view record(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0)
        CheckMission(record);
    else
        CheckChallenge(record);
    return 0;
}
