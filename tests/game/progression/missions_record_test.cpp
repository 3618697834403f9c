// The records the score server hands out: what the game takes and what it refuses.

#include <gtest/gtest.h>

#include "game/progression/missions.h"

namespace {

TEST(MissionRecord, ReadsTheFourNumbers) {
    std::string why;
    const auto m = missions::ParseMission("M01;Warm-up lap;5;8;4;300", 6, why);
    ASSERT_TRUE(m) << why;
    EXPECT_EQ(m->indexItem, 5);
    EXPECT_EQ(m->totalItem, 8);
    EXPECT_EQ(m->indexBonus, 4);
    EXPECT_EQ(m->totalBonus, 300);
}

TEST(MissionRecord, RecordsTheGameCannotUseAreRefusedWithAReason) {
    struct Case {
        const char* record;
        const char* reason;
    };
    const Case cases[] = {
        {"M;T;0;8;0", "6 fields"},                 // five fields
        {"M;T;0;8;0;300;x", "6 fields"},           // seven fields
        {"", "6 fields"},                          //
        {"M;T;6;8;0;300", "item kind"},            // index just outside the six kinds
        {"M;T;99999999999;8;0;300", "item kind"},  // would overflow
        {"M;T;-1;8;0;300", "item kind"},           // no sign
        {"M;T;;8;0;300", "item kind"},             // empty
        {"M;T;0;0;0;300", "item count"},           // nothing to collect
        {"M;T;0;1001;0;300", "item count"},
        {"M;T;0;8;5;300", "reward kind"},  // the mystery box icon is not a reward of missions
        {"M;T;0;8;0;0", "reward amount"},
        {"M;T;0;8;0;100001", "reward amount"},
        {"M;T;0;8;0;3x0", "reward amount"},
    };
    for (const Case& c : cases) {
        std::string why;
        EXPECT_FALSE(missions::ParseMission(c.record, 6, why)) << c.record;
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.record << ": " << why;
    }
    std::string why;
    EXPECT_FALSE(missions::ParseMission("M;T;0;8;0;300", 0, why)) << "a game without mission kinds";
}

TEST(ChallengeRecord, ReadsTheWordAndTheRange) {
    const std::vector<std::string> letters{"R", "U", "N"};
    std::string why;
    const auto c = missions::ParseChallenge("C01;First word;RUN;0;10,20", letters, why);
    ASSERT_TRUE(c) << why;
    EXPECT_EQ(c->letters, (std::vector<std::string>{"R", "U", "N"}));
    EXPECT_EQ(c->indexBonus, 0);
    EXPECT_EQ(c->minBonus, 10);
    EXPECT_EQ(c->maxBonus, 20);
    EXPECT_TRUE(missions::ParseChallenge("C;T;NUN;4;5,5", letters, why)) << why;

    for (const char* bad : {"C;T;RUN;0", "C;T;RUN;0;10,20;x", "C;T;;0;10,20", "C;T;RUNX;0;10,20",
                            "C;T;run;0;10,20", "C;T;RUN;5;10,20", "C;T;RUN;0;20,10", "C;T;RUN;0;0,10",
                            "C;T;RUN;0;10", "C;T;RUN;0;10,20,30", "C;T;RUNRUNRUNRUNRUNRUN;0;1,2"}) {
        EXPECT_FALSE(missions::ParseChallenge(bad, letters, why)) << bad;
        EXPECT_FALSE(why.empty()) << bad;
    }
}

}  // namespace
