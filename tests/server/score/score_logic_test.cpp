// The score server's parts that need no network: post checking, the schedule and its calendar, the
// command line, and the schedule shipped with the server.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include "server/score/list_cache.h"
#include "server/score/post_writer.h"
#include "server/score/protocol.h"
#include "server/score/schedule.h"
#include "server/score/score_server.h"

namespace {

using namespace score;

TEST(ScorePost, IsNormalisedForStorage) {
    const ProtocolLimits limits;
    const Outcome outcome = ParseScorePost(
        "table=useQuindle&idUser=d1&name=Ann&avatar=&score=0012&country=vn&win=0&lose=3&fail=10000&extra="
        "ignored",
        limits, 42);
    const auto* post = std::get_if<ScorePost>(&outcome);
    ASSERT_NE(post, nullptr) << std::get<Answer>(outcome).body;
    EXPECT_EQ(post->avatar, "Null");
    EXPECT_EQ(post->country, "VN");
    EXPECT_EQ(post->score, 12);
    EXPECT_EQ(post->lose, 3);
    EXPECT_EQ(post->fail, 10000);
    EXPECT_EQ(post->atMicros, 42);
    const Outcome noCountry = ParseScorePost(
        "table=useQuindle&idUser=d1&name=&avatar=Null&score=1&country=&win=0&lose=0&fail=0", limits, 0);
    EXPECT_EQ(std::get<ScorePost>(noCountry).country, "Null");
}

TEST(ScorePost, Utf8CheckRefusesWhatStorageCannotKeep) {
    for (std::string_view good :
         {"", "plain", "Zo\xC3\xAB", "\xE2\x82\xAC", "\xF0\x9F\x8F\x83", "line\nbreak"}) {
        EXPECT_TRUE(IsCleanUtf8(good)) << good;
    }
    for (std::string_view bad :
         {std::string_view("nul\0", 4), std::string_view("\xFF"), std::string_view("\xC3"),
          std::string_view("\xC0\xAF"), std::string_view("\xED\xA0\x80"),
          std::string_view("\xF4\x90\x80\x80"), std::string_view("\xE2\x82")}) {
        EXPECT_FALSE(IsCleanUtf8(bad));
    }
}

constexpr std::string_view kSchedule = R"(# test
start 2025-01-10
mission-kinds 2
mission A;a;0;1;0;1
mission B;b;1;2;4;3
challenge X;x;RUN;0;1,1
on 2025-01-12 mission H;holiday;1;9;2;1
)";

TEST(Schedule, RotatesFromTheStartAndHonoursDatedRecords) {
    std::string error;
    const auto schedule = Schedule::Parse(kSchedule, error);
    ASSERT_TRUE(schedule) << error;
    const std::int64_t start = *ParseDate("2025-01-10");
    EXPECT_EQ(schedule->MissionFor(start), "A;a;0;1;0;1");
    EXPECT_EQ(schedule->MissionFor(start + 1), "B;b;1;2;4;3");
    EXPECT_EQ(schedule->MissionFor(start + 2), "H;holiday;1;9;2;1");
    EXPECT_EQ(schedule->MissionFor(start + 3), "B;b;1;2;4;3");
    EXPECT_EQ(schedule->MissionFor(start - 1),
              "B;b;1;2;4;3");  // before the start the rotation runs backwards
    EXPECT_EQ(schedule->ChallengeFor(start + 1000), "X;x;RUN;0;1,1");
    const auto empty = Schedule::Parse("# nothing yet\n", error);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->MissionFor(start), "");
}

TEST(Schedule, WrongLinesAreNamed) {
    struct Case {
        std::string text;
        std::string_view error;
    };
    const std::vector<Case> cases = {
        {"mission-kinds 1\nmission A;a;0;1;0;1\n", "needs a \"start"},
        {"start 2025-02-30\n", "line 1: \"start\" needs a date"},
        {"start 2025-01-01\nmission-kinds 2\n\nmission A;a;0;1;0\n", "line 4: a mission has 6 fields"},
        {"start 2025-01-01\nmission-kinds 2\nmission A;a;2;1;0;1\n", "line 3: mission kind 2"},
        {"start 2025-01-01\nmission-kinds 2\nmission A;a;0;1;5;1\n", "reward kind 5"},
        {"start 2025-01-01\nmission-kinds 2\nmission A;a;0;0;1;1\n", "at least 1"},
        {"start 2025-01-01\nmission-kinds 2\nmission A;a;-1;1;1;1\n", "whole numbers"},
        {"start 2025-01-01\nchallenge C;c;RU;0;1,2\n", "three to eight letters"},
        {"start 2025-01-01\nchallenge C;c;TOOLONGER;0;1,2\n", "three to eight letters"},
        {"start 2025-01-01\nchallenge C;c;run;0;1,2\n", "capital letters"},
        {"start 2025-01-01\nchallenge C;c;RUN;0;5,4\n", "1 <= min <= max"},
        {"start 2025-01-01\nchallenge C;c;RUN;0;5\n", "\"min,max\""},
        {"start 2025-01-01\nchallenge ;c;RUN;0;1,2\n", "id) is empty"},
        {"start 2025-01-01\non 2025-01-02 challenge C;c;RUN;0;1,2\non 2025-01-02 challenge D;c;RUN;0;1,2\n",
         "line 3: a second record"},
        {"start 2025-01-01\nmissions A\n", "unknown statement \"missions\""},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Schedule::Parse(c.text, error)) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " -> " << error;
    }
}

TEST(ScheduleClock, DayFollowsTheConfiguredCalendar) {
    std::string error;
    // 2025-03-01 20:30 UTC: still the 1st in UTC, already the 2nd at +07:00, the 1st at -03:30.
    const auto instant =
        std::chrono::system_clock::time_point(std::chrono::sys_days(std::chrono::year{2025} / 3 / 1)) +
        std::chrono::hours(20) + std::chrono::minutes(30);
    const std::int64_t first = *ParseDate("2025-03-01");
    EXPECT_EQ(ScheduleClock::Make("UTC", "", error)->DayAt(instant), first);
    EXPECT_EQ(ScheduleClock::Make("+07:00", "", error)->DayAt(instant), first + 1);
    EXPECT_EQ(ScheduleClock::Make("-03:30", "", error)->DayAt(instant), first);
    EXPECT_EQ(ScheduleClock::Make("UTC", "2030-01-01", error)->DayAt(instant), *ParseDate("2030-01-01"));
    for (std::string_view bad : {"+7", "+25:00", "Mars/Olympus", "../../etc/passwd"}) {
        EXPECT_FALSE(ScheduleClock::Make(bad, "", error)) << bad;
    }
    EXPECT_FALSE(ScheduleClock::Make("UTC", "2025-13-01", error));
}

// The schedule that ships with the server: a month and more of each, every kind of mission item and of
// reward, words of three to eight letters, no record twice.
TEST(ShippedSchedule, CoversAMonthAndEveryKind) {
    const char* source = std::getenv("QUINDLE_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "run through ctest, which sets QUINDLE_SOURCE_DIR";
    const std::string path = std::string(source) + "/server/score/schedule.txt";
    std::ifstream file(path);
    ASSERT_TRUE(file) << path;
    std::stringstream text;
    text << file.rdbuf();
    std::string error;
    const auto schedule = Schedule::Parse(text.str(), error);
    ASSERT_TRUE(schedule) << error;
    EXPECT_GE(schedule->missions().size(), 30u);
    EXPECT_GE(schedule->challenges().size(), 30u);
    std::set<std::string> kinds, missionRewards, challengeRewards, records;
    for (const std::string& record : schedule->missions()) {
        std::vector<std::string> fields;
        std::stringstream split(record);
        for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
        kinds.insert(fields[2]);
        missionRewards.insert(fields[4]);
        EXPECT_TRUE(records.insert(record).second) << record;
    }
    for (const std::string& record : schedule->challenges()) {
        std::vector<std::string> fields;
        std::stringstream split(record);
        for (std::string field; std::getline(split, field, ';');) fields.push_back(field);
        challengeRewards.insert(fields[3]);
        EXPECT_TRUE(records.insert(record).second) << record;
    }
    EXPECT_EQ(kinds.size(), static_cast<std::size_t>(schedule->missionKinds()));
    EXPECT_EQ(missionRewards.size(), static_cast<std::size_t>(kRewardKinds));
    EXPECT_EQ(challengeRewards.size(), static_cast<std::size_t>(kRewardKinds));
}

TEST(CommandLine, ReadsEveryFlagAndRefusesNonsense) {
    const auto parsed = ParseCommandLine({"--port",
                                          "9000",
                                          "--bind=0.0.0.0",
                                          "--db",
                                          "postgresql:///scores",
                                          "--schedule",
                                          "s.txt",
                                          "--timezone",
                                          "+07:00",
                                          "--change-link",
                                          "https://a.example/x",
                                          "--threads",
                                          "4",
                                          "--sqlite-sync",
                                          "normal",
                                          "--max-client-connections",
                                          "8",
                                          "--client-rate=0",
                                          "--client-burst",
                                          "30"});
    ASSERT_TRUE(parsed.settings) << parsed.message;
    EXPECT_EQ(parsed.settings->port, 9000);
    EXPECT_EQ(parsed.settings->bindAddress, "0.0.0.0");
    EXPECT_EQ(parsed.settings->store.url, "postgresql:///scores");
    EXPECT_EQ(parsed.settings->changeLinks, std::vector<std::string>{"https://a.example/x"});
    EXPECT_EQ(parsed.settings->threads, 4);
    EXPECT_EQ(parsed.settings->store.sqliteSync, SqliteSync::normal);
    EXPECT_EQ(parsed.settings->maxClientConnections, 8);
    EXPECT_EQ(parsed.settings->clientRequestsPerSecond, 0);
    EXPECT_EQ(parsed.settings->clientRequestBurst, 30);

    const auto help = ParseCommandLine({"--help"});
    EXPECT_FALSE(help.settings);
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.message.find("--schedule FILE"), std::string::npos);
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"--port", "70000"},
                                                {"--port"},
                                                {"--db", "mysql://x"},
                                                {"--threads", "0"},
                                                {"--change-link", "javascript:alert(1)"},
                                                {"--change-link", "https://a.example/\r\nSet-Cookie: x"},
                                                {"--sqlite-sync", "off"},
                                                {"--max-client-connections", "0"},
                                                {"--client-burst", "0"},
                                                {"--client-rate", "-1"},
                                                {"--list-cache-ms", "-5"},
                                                {"--frobnicate", "1"},
                                                {"stray"}}) {
        const auto parsedBad = ParseCommandLine(bad);
        EXPECT_FALSE(parsedBad.settings) << bad.front();
        EXPECT_EQ(parsedBad.exitCode, 2) << bad.front();
    }
    EXPECT_EQ(DescribeStoreUrl("postgresql://user:secret@db.example:5432/scores?sslmode=require"),
              "postgresql database \"scores\"");
}

// A store whose commits become durable only when the test says so.
class UnsyncedStore final : public Store {
public:
    bool ApplyPosts(std::span<const ScorePost> posts, std::span<std::uint8_t>) override {
        applied += static_cast<int>(posts.size());
        return true;
    }
    bool VisitTopList(ListKind, std::string_view, int, const RowVisitor&) override { return true; }
    std::optional<PlayerRecord> FindPlayer(std::string_view) override { return std::nullopt; }
    bool Healthy() override { return true; }
    std::function<bool()> DurabilityStep() override {
        return [this] {
            std::unique_lock lock(mutex);
            released.wait(lock, [this] { return outcome.has_value(); });
            return *outcome;
        };
    }
    void Release(bool synced) {
        std::lock_guard lock(mutex);
        outcome = synced;
        released.notify_all();
    }

    std::atomic<int> applied{0};
    std::mutex mutex;
    std::condition_variable released;
    std::optional<bool> outcome;
};

TEST(PostWriter, AnswersStoredOnlyOnceTheCommitIsOnDisk) {
    for (const bool synced : {true, false}) {
        auto owned = std::make_unique<UnsyncedStore>();
        UnsyncedStore& store = *owned;
        PostWriter writer(std::move(owned), 4);
        std::atomic<int> stored{0}, refused{0};
        for (int i = 0; i < 10; ++i) {
            ScorePost post;
            post.idUser = std::to_string(i);
            writer.Submit(std::move(post), [&](bool ok) { ++(ok ? stored : refused); });
        }
        for (int wait = 0; wait < 500 && store.applied < 10; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_EQ(store.applied, 10);
        // Committed in three batches, none of them synced yet: nobody has an answer.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(stored + refused, 0);
        store.Release(synced);
        writer.Stop();
        EXPECT_EQ(synced ? stored.load() : refused.load(), 10) << synced;
        EXPECT_EQ(stored + refused, 10);
    }
}

TEST(ListCache, AListQueriedAcrossACommitIsNotKeptAndTheNumberOfListsIsBounded) {
    auto list = [](std::int64_t value) {
        auto built = std::make_shared<ListCache::Built>();
        built->body = "A;Null;" + std::to_string(value);
        built->ends = {static_cast<std::uint32_t>(built->body.size())};
        built->ids = {"a"};
        built->lowest = value;
        return built;
    };
    ListCache cache(60'000, 2);
    ListCache::Ticket ticket;
    ASSERT_EQ(cache.Find(ListKind::country, "VN", ticket), nullptr);
    // A commit lands while the query runs: what the query read may be older than the commit.
    ScorePost post;
    post.idUser = "b";
    post.country = "VN";
    post.score = 5;
    const std::uint8_t unchanged[] = {0};
    cache.Forget(std::span<const ScorePost>(&post, 1), unchanged);
    cache.Keep(ListKind::country, "VN", ticket, list(1));
    EXPECT_EQ(cache.Find(ListKind::country, "VN", ticket), nullptr);
    cache.Keep(ListKind::country, "VN", ticket, list(5));
    const auto kept = cache.Find(ListKind::country, "VN", ticket);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(ListCache::Body(*kept, 30), "A;Null;5");

    // Two lists at most: a third one is answered, but not kept, while both others are fresh.
    ASSERT_EQ(cache.Find(ListKind::world, {}, ticket), nullptr);
    cache.Keep(ListKind::world, {}, ticket, list(7));
    ASSERT_EQ(cache.Find(ListKind::country, "US", ticket), nullptr);
    EXPECT_EQ(ticket.version, 0u);
    EXPECT_NE(cache.Find(ListKind::world, {}, ticket), nullptr);
    EXPECT_EQ(ListCache::Body(ListCache::Built{}, 30), "null");
}

}  // namespace
