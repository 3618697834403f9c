// The reminder's rule on a table of start days and allowed days, and the one pending reminder that every
// start replaces in the data folder's file.
#include <gtest/gtest.h>

#include "game/services/call_notifications.h"
#include "tests/game/core/game_fixture.h"

namespace {

class Reminder : public GameStateTest {
protected:
    CallNotifications* Make(const std::string& allowed, const std::string& time = "19:00:00") {
        auto* c = world->CreateObject("Reminder")->AddComponent<CallNotifications>();
        for (std::size_t i = 0; i < c->dayOfWeek.size(); ++i) {
            c->dayOfWeek[i].alowRemind = allowed[i] == '1';
            c->dayOfWeek[i].time = time;
        }
        return c;
    }
};

TEST_F(Reminder, TheExtraDaysAndTheDelayFollowTheAllowedDays) {
    // The device's clock says 10:00:00; allowed days Sunday first; the reminder's time 19:00:00 is 9 h on,
    // except where the rule reaches past the table's end: no entry, so midnight (10 h back).
    constexpr int kEvening = 9 * 3600, kMidnight = -10 * 3600;
    struct Case {
        int weekday;
        const char* allowed;
        int extraDays, timeOfDay;
    } cases[] = {
        {3, "1111111", 0, kEvening},   // Wednesday, every day: the fourth day from today
        {0, "1110111", 1, kEvening},   // Sunday: Wednesday not allowed, Thursday is
        {0, "1110000", 4, kMidnight},  // the disallowed days run to the end of the table
        {5, "1111111", 0, kEvening},   // Friday + 4 wraps to Monday, allowed
        {5, "0011111", 1, kEvening},   // Monday not allowed, Tuesday is
        {4, "0111111", 1, kEvening},   // Thursday + 4 wraps to Sunday, not allowed; Monday is
        {6, "0000000", 5, kMidnight},  // nothing allowed: counted from Tuesday to the table's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.allowed) + " on day " + std::to_string(c.weekday));
        CallNotifications* reminder = Make(c.allowed);
        EXPECT_EQ(reminder->CountToDate(c.weekday + reminder->minDate), c.extraDays);
        reminder->Schedule(c.weekday);
        EXPECT_EQ(reminder->timeDelay, c.timeOfDay + (4 + c.extraDays) * 86400);
    }
}

TEST_F(Reminder, TimesOfDayThatDoNotParseMeanMidnight) {
    EXPECT_EQ(SecondsOfDay("19:30:15"), 19 * 3600 + 30 * 60 + 15);
    EXPECT_EQ(SecondsOfDay("07:05"), 7 * 3600 + 5 * 60);
    EXPECT_EQ(SecondsOfDay("2026-03-05T08:00:00"), 8 * 3600);
    for (const char* bad : {"", "evening", "25:00:00", "10:61", "10:00:00x"})
        EXPECT_EQ(SecondsOfDay(bad), 0) << bad;
    CallNotifications* reminder = Make("1111111", "soon");
    reminder->Schedule(3);
    EXPECT_EQ(reminder->timeDelay, -10 * 3600 + 4 * 86400);
}

TEST_F(Reminder, EveryStartLeavesOnePendingReminderInTheDataFolder) {
    const std::string file = dir.Path() + "/reminders.json";
    auto notifier = engine::notify::MakeFileNotifier(file);
    for (int start = 0; start < 2; ++start) {
        CallNotifications* reminder = Make("1111111");
        reminder->notifier = notifier.get();
        world->Step(0.02f);  // its Start schedules
    }
    // What a later reader of the file sees.
    auto pending = engine::notify::MakeFileNotifier(file)->Pending();
    ASSERT_EQ(pending.size(), 1u);
    const std::int64_t now = engine::ToCalendarSeconds(*engine::ParseDateTime("2026-03-05T10:00:00"));
    // 2026-03-05 is a Thursday: entry 3's time four days on.
    EXPECT_EQ(pending[0].id, 1);
    EXPECT_EQ(pending[0].fireAt, now + 9 * 3600 + 4 * 86400);
    EXPECT_EQ(pending[0].repeatSeconds, 9 * 3600 + 4 * 86400);
    EXPECT_EQ(pending[0].text, "You can be the best! Hurry back and put your skills at test!");

    CallNotifications* once = Make("1111111");
    once->loopRemind = false;
    once->notifier = notifier.get();
    world->Step(0.02f);
    pending = notifier->Pending();
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].repeatSeconds, 0);
}

}  // namespace
