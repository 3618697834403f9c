// The score server as the game meets it: the real quindle-score-server process, real HTTP on 127.0.0.1,
// on SQLite and on a throw-away PostgreSQL cluster.

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "platform/wire/wire.h"
#include "server/score/schema.h"
#include "server/score/store.h"
#include "support/http_client.h"
#include "support/pg_cluster.h"
#include "support/server_process.h"

namespace score_test {
namespace {

namespace wire = engine::wire;

PgCluster& Cluster() {
    static PgCluster cluster;
    return cluster;
}

class PgEnvironment : public ::testing::Environment {
public:
    void TearDown() override { Cluster().Stop(); }
};
[[maybe_unused]] ::testing::Environment* const pgEnvironment =
    ::testing::AddGlobalTestEnvironment(new PgEnvironment);

struct Player {
    std::string id, name = "Null", avatar = "Null";
    long long score = 0;
    std::string country = "Null";
    int win = 0, lose = 0, fail = 0;
};

// The post body exactly as the game builds it: these fields, in this order.
std::string PostBody(const Player& p) {
    return wire::EncodeForm({{"table", "useQuindle"},
                             {"idUser", p.id},
                             {"name", p.name},
                             {"avatar", p.avatar},
                             {"score", std::to_string(p.score)},
                             {"country", p.country},
                             {"win", std::to_string(p.win)},
                             {"lose", std::to_string(p.lose)},
                             {"fail", std::to_string(p.fail)}});
}

const std::string kWorldBody = "table=useQuindle&limit=30";
constexpr char kForm[] = "application/x-www-form-urlencoded";
const std::string kMultiplayerBody = "table=useQuindle&limit=30";
std::string CountryBody(const std::string& country) {
    return "table=useQuindle&limit=30&country=" + country;
}

// A small schedule of the test's own: day 0 is 2025-03-01.
constexpr char kSchedule[] = R"(start 2025-03-01
mission-kinds 3
mission M1;One;0;5;0;100
mission M2;Two;1;7;1;2
challenge C1;One;RUN;0;10,20
challenge C2;Two;DASH;1;1,3
challenge C3;Three;JUMP;2;1,2
on 2025-03-05 challenge X1;Holiday;HOLIDAY;4;1,2
)";

class ServerFixture : public ::testing::Test {
protected:
    void SetUpBackend(const std::string& backend) {
        backend_ = backend;
        char pattern[] = "/tmp/quindle-score-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        std::ofstream(dir_ + "/schedule.txt") << kSchedule;
        if (backend == "postgresql") {
            std::string error;
            ASSERT_TRUE(Cluster().Start(error))
                << "PostgreSQL tests need a local PostgreSQL installation: " << error;
            static int counter = 0;
            database_ = "score_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
            ASSERT_TRUE(Cluster().Exec("postgres", "CREATE DATABASE " + database_, error)) << error;
            url_ = Cluster().Url(database_);
        } else {
            url_ = "sqlite:" + dir_ + "/scores.db";
        }
    }

    void TearDown() override {
        servers_.clear();
        if (!database_.empty()) {
            std::string ignored;
            Cluster().Exec("postgres", "DROP DATABASE IF EXISTS " + database_ + " WITH (FORCE)", ignored);
        }
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }

    std::vector<std::string> Arguments(std::vector<std::string> extra = {}) const {
        std::vector<std::string> arguments = {
            "--db", url_, "--schedule", dir_ + "/schedule.txt", "--schedule-date", "2025-03-04",
            "--change-link", "https://example.org/get", "--change-link",
            "https://example.org/other?from=share",
            // every test's client is 127.0.0.1; the limits test sets its own
            "--client-rate", "0"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return arguments;
    }

    // Starts one more server on this test's database; fails the test when it does not come up.
    ServerProcess& StartServer(std::vector<std::string> extra = {}) {
        auto server = std::make_unique<ServerProcess>();
        std::string error;
        const std::string log = dir_ + "/server" + std::to_string(logCount_++) + ".log";
        EXPECT_TRUE(server->Start(Arguments(std::move(extra)), log, error)) << error;
        servers_.push_back(std::move(server));
        return *servers_.back();
    }

    std::optional<score::PlayerRecord> Record(const std::string& id) const {
        auto opened = score::OpenStore({url_}, false);
        if (!opened.store) return std::nullopt;
        return opened.store->FindPlayer(id);
    }

    std::string backend_, dir_, url_, database_;
    std::vector<std::unique_ptr<ServerProcess>> servers_;
    int logCount_ = 0;
};

class ScoreServerTest : public ServerFixture, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override { SetUpBackend(GetParam()); }
};

class ScoreServerSqliteTest : public ServerFixture {
protected:
    void SetUp() override { SetUpBackend("sqlite"); }
};

class ScoreServerPostgresTest : public ServerFixture {
protected:
    void SetUp() override { SetUpBackend("postgresql"); }
};

std::string Done(int port, const Player& player) {
    return Post(port, "/PostScoreQuindle.php", PostBody(player)).body;
}

TEST_P(ScoreServerTest, EveryExchangeIsAnsweredAsTheGameReadsIt) {
    ServerProcess& server = StartServer();
    const int port = server.port();
    int requests = 0;
    auto post = [&](std::string_view path, std::string_view body) {
        ++requests;
        return Post(port, path, body);
    };

    // No players yet: every list is "null".
    for (const char* path : {"/GetScoreQuindle.php", "/GetDataMultiplayerQuindle.php"}) {
        const HttpReply reply = post(path, kWorldBody);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "null") << path;
    }
    EXPECT_EQ(post("/GetScoreCountryQuindle.php", CountryBody("VN")).body, "null");

    const HttpReply first =
        post("/PostScoreQuindle.php",
             PostBody({"dev-ann", "Ann", "https://pic.example/ann.png", 500, "VN", 2, 1, 0}));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body, "Done");
    EXPECT_EQ(first.Header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(post("/PostScoreQuindle.php", PostBody({"dev-bob", "Bob", "Null", 700, "VN", 0, 0, 1})).body,
              "Done");
    // Cid ties with Ann on 500 but reached it later, so Ann stays ahead.
    EXPECT_EQ(post("/PostScoreQuindle.php", PostBody({"dev-cid", "Cid", "", 500, "fr", 1, 0, 0})).body,
              "Done");
    // A player who never signed in and never raced.
    EXPECT_EQ(post("/PostScoreQuindle.php", PostBody({"dev-dan", "Null", "Null", 10, "Null", 0, 0, 0})).body,
              "Done");

    EXPECT_EQ(post("/GetScoreQuindle.php", kWorldBody).body,
              "Bob;Null;700\nAnn;https://pic.example/ann.png;500\nCid;Null;500\nNull;Null;10");
    EXPECT_EQ(post("/GetScoreQuindle.php", "table=useQuindle&limit=2").body,
              "Bob;Null;700\nAnn;https://pic.example/ann.png;500");
    EXPECT_EQ(post("/GetScoreCountryQuindle.php", CountryBody("VN")).body,
              "Bob;Null;700\nAnn;https://pic.example/ann.png;500");
    EXPECT_EQ(post("/GetScoreCountryQuindle.php", CountryBody("FR")).body, "Cid;Null;500");
    EXPECT_EQ(post("/GetScoreCountryQuindle.php", CountryBody("DE")).body, "null");
    EXPECT_EQ(post("/GetScoreCountryQuindle.php", CountryBody("Null")).body, "null");
    // Races won, by the players who won one: Bob only broke a race off, Dan never raced.
    EXPECT_EQ(post("/GetDataMultiplayerQuindle.php", kMultiplayerBody).body,
              "Ann;https://pic.example/ann.png;2\nCid;Null;1");

    // The schedule is pinned to 2025-03-04, day 3: missions rotate by 2, challenges by 3.
    EXPECT_EQ(post("/GetMissions.php", "table=MissionsTazzle").body, "M2;Two;1;7;1;2");
    EXPECT_EQ(post("/GetChallenge.php", "table=ChallengeTazzle").body, "C1;One;RUN;0;10,20");

    ++requests;
    const HttpReply link = Get(port, "/Others/ChangeLink.php?index=1");
    EXPECT_EQ(link.status, 302);
    EXPECT_EQ(link.Header("Location"), "https://example.org/other?from=share");
    ++requests;
    EXPECT_EQ(Get(port, "/Others/ChangeLink.php?index=0").Header("Location"), "https://example.org/get");
    ++requests;
    EXPECT_EQ(Get(port, "/Others/ChangeLink.php?index=2").status, 404);
    ++requests;
    EXPECT_EQ(Get(port, "/Others/ChangeLink.php?index=x").status, 400);
    ++requests;
    const HttpReply health = Get(port, "/health");
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "ok");
    EXPECT_EQ(post("/Nothing.php", "").status, 404);

    EXPECT_EQ(server.Terminate(), 0);
    // One access-log line per request, naming the path and the status.
    const std::string log = server.Log();
    int lines = 0;
    for (std::size_t at = log.find(" 127.0.0.1 "); at != std::string::npos;
         at = log.find(" 127.0.0.1 ", at + 1))
        ++lines;
    EXPECT_EQ(lines, requests);
    EXPECT_NE(log.find("POST /PostScoreQuindle.php 200 4 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /Others/ChangeLink.php?index=1 302 "), std::string::npos) << log;
}

TEST_P(ScoreServerTest, ListsHoldThirtyLinesAtMostBestFirst) {
    const int port = StartServer().port();
    for (int i = 1; i <= 35; ++i) {
        std::string id = "p", name = "P";
        id += std::to_string(i);
        name += std::to_string(i);
        ASSERT_EQ(Done(port, {id, name, "Null", i * 10, "JP", i % 3, 0, 0}), "Done");
    }
    for (const std::string& body : {Post(port, "/GetScoreQuindle.php", "table=useQuindle&limit=30").body,
                                    Post(port, "/GetScoreQuindle.php", "table=useQuindle&limit=100").body}) {
        const auto lines = wire::ParseListBody(body);
        ASSERT_TRUE(lines);
        ASSERT_EQ(lines->size(), 30u);
        EXPECT_NE(body.back(), '\n');
        EXPECT_EQ(lines->front().value, "350");
        EXPECT_EQ(lines->back().value, "60");
    }
    EXPECT_EQ(wire::ParseListBody(Post(port, "/GetScoreCountryQuindle.php", CountryBody("jp")).body)->size(),
              30u);
    const auto multiplayer =
        wire::ParseListBody(Post(port, "/GetDataMultiplayerQuindle.php", kMultiplayerBody).body);
    ASSERT_EQ(multiplayer->size(), 24u);  // only the players who won a race: i % 3 == 0 never did
    // Equal wins: the one who reached them first leads.
    EXPECT_EQ(multiplayer->front().name, "P2");
    EXPECT_EQ(multiplayer->front().value, "2");
}

TEST_P(ScoreServerTest, ListsKeptInMemoryFollowEveryPostAtOnce) {
    // Lists of three lines, kept for an hour: only the posts themselves can bring a change into view.
    const int port = StartServer({"--max-list-lines", "3", "--list-cache-ms", "3600000"}).port();
    for (const Player& player : {Player{"a", "Ann", "Null", 300, "VN"}, Player{"b", "Bob", "Null", 200, "VN"},
                                 Player{"c", "Cy", "Null", 100, "VN"}, Player{"d", "Dee", "Null", 900, "US"},
                                 Player{"e", "Eve", "Null", 50, "VN", 1, 0, 0}}) {
        ASSERT_EQ(Done(port, player), "Done");
    }
    auto world = [&] { return Post(port, "/GetScoreQuindle.php", kWorldBody).body; };
    auto country = [&](const std::string& code) {
        return Post(port, "/GetScoreCountryQuindle.php", CountryBody(code)).body;
    };
    auto multiplayer = [&] { return Post(port, "/GetDataMultiplayerQuindle.php", kMultiplayerBody).body; };
    EXPECT_EQ(world(), "Dee;Null;900\nAnn;Null;300\nBob;Null;200");
    EXPECT_EQ(country("VN"), "Ann;Null;300\nBob;Null;200\nCy;Null;100");
    EXPECT_EQ(multiplayer(), "Eve;Null;1");
    EXPECT_EQ(Post(port, "/GetScoreCountryQuindle.php", "table=useQuindle&limit=1&country=VN").body,
              "Ann;Null;300");

    struct Step {
        const char* what;
        Player post;
        std::string world, vn, us, multiplayer;
    } const steps[] = {
        {"a score below every list changes none",
         {"e", "Eve", "Null", 60, "VN"},
         "Dee;Null;900\nAnn;Null;300\nBob;Null;200",
         "Ann;Null;300\nBob;Null;200\nCy;Null;100",
         "Dee;Null;900",
         "Eve;Null;1"},
        {"a raise enters the world and country lists",
         {"e", "Eve", "Null", 250, "VN"},
         "Dee;Null;900\nAnn;Null;300\nEve;Null;250",
         "Ann;Null;300\nEve;Null;250\nBob;Null;200",
         "Dee;Null;900",
         "Eve;Null;1"},
        {"a listed player's new name and picture",
         {"b", "Bea", "https://p.example/b.png", 0, "VN"},
         "Dee;Null;900\nAnn;Null;300\nEve;Null;250",
         "Ann;Null;300\nEve;Null;250\nBea;https://p.example/b.png;200",
         "Dee;Null;900",
         "Eve;Null;1"},
        {"a player who moves brings the best score along",
         {"d", "Dee", "Null", 0, "VN"},
         "Dee;Null;900\nAnn;Null;300\nEve;Null;250",
         "Dee;Null;900\nAnn;Null;300\nEve;Null;250",
         "null",
         "Eve;Null;1"},
        {"a first post fills an empty list",
         {"f", "Fay", "Null", 0, "US", 2, 0, 0},
         "Dee;Null;900\nAnn;Null;300\nEve;Null;250",
         "Dee;Null;900\nAnn;Null;300\nEve;Null;250",
         "Fay;Null;0",
         "Fay;Null;2\nEve;Null;1"},
        {"a listed racer's new name",
         {"e", "Evie", "Null", 0, "VN"},
         "Dee;Null;900\nAnn;Null;300\nEvie;Null;250",
         "Dee;Null;900\nAnn;Null;300\nEvie;Null;250",
         "Fay;Null;0",
         "Fay;Null;2\nEvie;Null;1"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(Done(port, step.post), "Done");
        EXPECT_EQ(world(), step.world);
        EXPECT_EQ(country("VN"), step.vn);
        EXPECT_EQ(country("US"), step.us);
        EXPECT_EQ(multiplayer(), step.multiplayer);
    }
}

TEST_P(ScoreServerTest, BestScoreNeverFallsAndRaceCountersAddUp) {
    const int port = StartServer().port();
    ASSERT_EQ(Done(port, {"dev", "Ann", "Null", 500, "VN", 1, 0, 0}), "Done");
    const auto first = Record("dev");
    ASSERT_TRUE(first);
    ASSERT_EQ(Done(port, {"dev", "Anna", "https://p.example/a.png", 300, "FR", 2, 1, 3}), "Done");
    const auto second = Record("dev");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->bestScore, 500);
    EXPECT_EQ(second->scoreAt, first->scoreAt);  // a lower score leaves the time of the best alone
    EXPECT_EQ(second->wins, 3);
    EXPECT_EQ(second->losses, 1);
    EXPECT_EQ(second->fails, 3);
    EXPECT_EQ(second->name, "Anna");
    EXPECT_EQ(second->country, "FR");
    EXPECT_GT(second->profileAt, first->profileAt);
    EXPECT_GT(second->winsAt, first->winsAt);
    ASSERT_EQ(Done(port, {"dev", "Anna", "https://p.example/a.png", 900, "FR", 0, 0, 0}), "Done");
    const auto third = Record("dev");
    EXPECT_EQ(third->bestScore, 900);
    EXPECT_GT(third->scoreAt, second->scoreAt);
    EXPECT_EQ(third->profileAt, second->profileAt);
    EXPECT_EQ(third->winsAt, second->winsAt);
    EXPECT_EQ(third->wins, 3);
}

TEST_P(ScoreServerTest, BadInputGetsAnErrorAndChangesNothing) {
    const int port = StartServer().port();
    const Player good{"dev", "Ann", "Null", 500, "VN", 1, 1, 1};
    ASSERT_EQ(Done(port, good), "Done");
    const auto before = Record("dev");
    ASSERT_TRUE(before);
    const std::string world = Post(port, "/GetScoreQuindle.php", kWorldBody).body;

    auto with = [&](std::function<void(Player&)> change) {
        Player player = good;
        change(player);
        return PostBody(player);
    };
    struct Case {
        const char* what;
        std::string path;
        std::string body;
        int status;
        std::string contentType = "application/x-www-form-urlencoded";
    };
    const std::string post = "/PostScoreQuindle.php";
    const std::string body = PostBody(good);
    auto swap = [&](std::string_view from, std::string_view to) {
        std::string changed = body;
        return changed.replace(changed.find(from), from.size(), to);
    };
    const std::vector<Case> cases = {
        {"wrong table", post, swap("table=useQuindle", "table=useTazzle"), 400},
        {"missing field", post, body.substr(0, body.find("&fail=")), 400},
        {"fractional score", post, swap("score=500", "score=12.5"), 400},
        {"score with a sign", post, swap("score=500", "score=%2B500"), 400},
        {"negative score", post, with([](Player& p) { p.score = -5; }), 400},
        {"score past the limit", post, with([](Player& p) { p.score = 5'000'000'000LL; }), 400},
        {"counter not a number", post, swap("win=1", "win=x"), 400},
        {"negative counter", post, with([](Player& p) { p.lose = -1; }), 400},
        {"counter past the limit", post, with([](Player& p) { p.fail = 1'000'000; }), 400},
        {"id \"Null\"", post, with([](Player& p) { p.id = "Null"; }), 400},
        {"empty id", post, with([](Player& p) { p.id = ""; }), 400},
        {"id with U+0085 next line", post, with([](Player& p) { p.id = "dev\xC2\x85x"; }), 400},
        {"id with U+2028 line separator", post, with([](Player& p) { p.id = "dev\xE2\x80\xA8x"; }), 400},
        {"id with U+2029 paragraph separator", post, with([](Player& p) { p.id = "\xE2\x80\xA9"; }), 400},
        {"id with a C1 control", post, with([](Player& p) {
             p.id =
                 "dev\xC2\x9B"
                 "1m";
         }),
         400},
        {"id with a tab", post, with([](Player& p) { p.id = "dev\tx"; }), 400},
        {"name too long", post, with([](Player& p) { p.name = std::string(300, 'a'); }), 400},
        {"name not UTF-8", post, with([](Player& p) { p.name = "\xFF\xFE"; }), 400},
        {"avatar not a web address", post, with([](Player& p) { p.avatar = "file:///etc/passwd"; }), 400},
        {"country not a code", post, with([](Player& p) { p.country = "V N"; }), 400},
        {"broken percent-encoding", post, body + "&x=%G1", 400},
        {"truncated escape", post, swap("name=Ann", "name=An%4"), 400},
        {"field given twice", post, body + "&score=900", 400},
        {"field with separators given twice", post, body + "&a%3Bb%0A=1&a%3Bb%0A=2", 400},
        {"body over the limit", post, body + "&pad=" + std::string(9000, 'x'), 413},
        {"not a form", post, body, 415, "multipart/form-data; boundary=x"},
        {"form type with a suffix", post, body, 415, "application/x-www-form-urlencodedx"},
        {"form type with a structured suffix", post, body, 415, "application/x-www-form-urlencoded+json"},
        {"list with a suffixed form type", "/GetScoreQuindle.php", kWorldBody, 415,
         "application/x-www-form-urlencoded-v2; charset=utf-8"},
        {"list with wrong table", "/GetScoreQuindle.php", "table=MissionsTazzle&limit=30", 400},
        {"list without limit", "/GetScoreQuindle.php", "table=useQuindle", 400},
        {"list limit not a number", "/GetDataMultiplayerQuindle.php", "table=useQuindle&limit=3x", 400},
        {"list limit zero", "/GetScoreQuindle.php", "table=useQuindle&limit=0", 400},
        {"country list without country", "/GetScoreCountryQuindle.php", "table=useQuindle&limit=30", 400},
        {"missions with the challenge table", "/GetMissions.php", "table=ChallengeTazzle", 400},
        {"challenge without table", "/GetChallenge.php", "", 400},
    };
    for (const Case& c : cases) {
        const HttpReply reply = Post(port, c.path, c.body, c.contentType);
        EXPECT_EQ(reply.status, c.status) << c.what << ": " << reply.body;
        EXPECT_TRUE(reply.body.starts_with("Error: ")) << c.what << ": " << reply.body;
        EXPECT_EQ(reply.body.find_first_of(";\n"), std::string::npos) << c.what;
    }
    // The wrong method, on a connection of its own.
    EXPECT_EQ(Get(port, "/PostScoreQuindle.php?" + body).status, 405);

    const auto after = Record("dev");
    ASSERT_TRUE(after);
    EXPECT_EQ(after->bestScore, before->bestScore);
    EXPECT_EQ(after->wins, before->wins);
    EXPECT_EQ(after->losses, before->losses);
    EXPECT_EQ(after->fails, before->fails);
    EXPECT_EQ(after->profileAt, before->profileAt);
    EXPECT_EQ(Post(port, "/GetScoreQuindle.php", kWorldBody).body, world);
    EXPECT_FALSE(Record("Null"));
}

TEST_P(ScoreServerTest, FormParametersNonAsciiIdsAndANullCountryInAnyCaseAreTaken) {
    const int port = StartServer().port();
    const std::string post = "/PostScoreQuindle.php";
    const Player zoe{"appareil-Zo\xC3\xAB-\xE2\x82\xAC", "Zo\xC3\xAB", "Null", 300, "null", 0, 0, 0};
    EXPECT_EQ(Post(port, post, PostBody(zoe), "application/x-www-form-urlencoded; charset=UTF-8").body,
              "Done");
    Player max{"dev-max", "Max", "Null", 200, "NULL", 0, 0, 0};
    EXPECT_EQ(Post(port, post, PostBody(max), "Application/X-WWW-Form-Urlencoded ;charset=utf-8").body,
              "Done");
    max.country = "nUlL";
    EXPECT_EQ(Post(port, post, PostBody(max), "").body, "Done");  // no Content-Type at all
    EXPECT_EQ(Record(zoe.id)->country, "Null");
    EXPECT_EQ(Record("dev-max")->country, "Null");
    for (const char* country : {"null", "NULL", "Null"}) {
        EXPECT_EQ(Post(port, "/GetScoreCountryQuindle.php", CountryBody(country)).body, "null") << country;
    }
    EXPECT_EQ(Post(port, "/GetScoreQuindle.php", kWorldBody).body, "Zo\xC3\xAB;Null;300\nMax;Null;200");
}

TEST_P(ScoreServerTest, SeparatorsInNamesAndPicturesNeverReachAListRaw) {
    const int port = StartServer().port();
    const std::string name = "Eve;x\ny\r\xE2\x80\xA8z";
    const std::string avatar = "https://p.example/a;b\nc d.png";
    ASSERT_EQ(Done(port, {"eve", name, avatar, 10, "VN", 1, 0, 0}), "Done");
    const std::string expected = "Eve\xEF\xBC\x9Bx y  z;https://p.example/a%3Bb%0Ac%20d.png;";
    EXPECT_EQ(Post(port, "/GetScoreQuindle.php", kWorldBody).body, expected + "10");
    EXPECT_EQ(Post(port, "/GetScoreCountryQuindle.php", CountryBody("VN")).body, expected + "10");
    EXPECT_EQ(Post(port, "/GetDataMultiplayerQuindle.php", kMultiplayerBody).body, expected + "1");
    // Kept exactly as it came.
    const auto record = Record("eve");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->name, name);
    EXPECT_EQ(record->avatar, avatar);
}

TEST_P(ScoreServerTest, ConcurrentPostsLoseNoIncrement) {
    // Two servers share a PostgreSQL database; SQLite has one writer process.
    const int servers = GetParam() == "postgresql" ? 2 : 1;
    std::vector<int> ports;
    for (int i = 0; i < servers; ++i) ports.push_back(StartServer().port());
    constexpr int kClients = 16;
    constexpr int kPostsEach = 24;
    std::atomic<int> notDone{0};
    std::vector<std::thread> clients;
    for (int c = 0; c < kClients; ++c) {
        clients.emplace_back([&, c] {
            for (int i = 0; i < kPostsEach; ++i) {
                // Every other post goes to the one player that everybody shares.
                const Player player{i % 2 == 0 ? "shared" : "own-" + std::to_string(c),
                                    "N",
                                    "Null",
                                    c * 100 + i,
                                    "VN",
                                    1,
                                    2,
                                    3};
                if (Done(ports[static_cast<std::size_t>((c + i) % servers)], player) != "Done") ++notDone;
            }
        });
    }
    for (auto& client : clients) client.join();
    EXPECT_EQ(notDone.load(), 0);
    const auto shared = Record("shared");
    ASSERT_TRUE(shared);
    const int sharedPosts = kClients * kPostsEach / 2;
    EXPECT_EQ(shared->wins, sharedPosts);
    EXPECT_EQ(shared->losses, 2 * sharedPosts);
    EXPECT_EQ(shared->fails, 3 * sharedPosts);
    EXPECT_EQ(shared->bestScore, (kClients - 1) * 100 + kPostsEach - 2);
    for (int c = 0; c < kClients; ++c) {
        const auto own = Record("own-" + std::to_string(c));
        ASSERT_TRUE(own);
        EXPECT_EQ(own->wins, kPostsEach / 2);
    }
}

TEST_F(ScoreServerPostgresTest, AnotherServersPostShowsInAKeptListWithinItsAge) {
    const int reader = StartServer({"--list-cache-ms", "300"}).port();
    const int writer = StartServer().port();
    ASSERT_EQ(Done(writer, {"a", "Ann", "Null", 300, "VN"}), "Done");
    EXPECT_EQ(Post(reader, "/GetScoreCountryQuindle.php", CountryBody("VN")).body, "Ann;Null;300");
    ASSERT_EQ(Done(writer, {"b", "Bob", "Null", 500, "VN"}), "Done");
    // The reader's kept list is at most 300 ms old; a few seconds leave room for a loaded machine.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::string body;
    while (std::chrono::steady_clock::now() < until) {
        body = Post(reader, "/GetScoreCountryQuindle.php", CountryBody("VN")).body;
        if (body != "Ann;Null;300") break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(body, "Bob;Null;500\nAnn;Null;300");
}

TEST_P(ScoreServerTest, SigtermFinishesTheRequestUnderWayAndARestartKeepsEverything) {
    {
        ServerProcess& server = StartServer();
        ASSERT_EQ(Done(server.port(), {"first", "Ann", "Null", 400, "VN", 2, 1, 0}), "Done");
        // A post whose body is still on its way when SIGTERM comes.
        Connection slow(server.port());
        const std::string body = PostBody({"second", "Bob", "Null", 800, "VN", 1, 0, 0});
        ASSERT_TRUE(
            slow.Send("POST /PostScoreQuindle.php HTTP/1.1\r\nHost: x\r\nContent-Type: "
                      "application/x-www-form-urlencoded\r\nContent-Length: " +
                      std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, 10)));
        Connection idle(server.port());
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        server.Signal(SIGTERM);
        EXPECT_TRUE(idle.ClosedByPeer(std::chrono::seconds(5)));  // idle connections are closed at once
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        ASSERT_TRUE(slow.Send(body.substr(10)));
        const HttpReply reply = slow.Read();
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body, "Done");
        EXPECT_EQ(reply.Header("Connection"), "close");
        EXPECT_EQ(server.Wait(), 0);
    }
    ServerProcess& again = StartServer();
    EXPECT_EQ(Post(again.port(), "/GetScoreQuindle.php", kWorldBody).body, "Bob;Null;800\nAnn;Null;400");
    EXPECT_EQ(Post(again.port(), "/GetDataMultiplayerQuindle.php", kMultiplayerBody).body,
              "Ann;Null;2\nBob;Null;1");
    ASSERT_EQ(Done(again.port(), {"first", "Ann", "Null", 100, "VN", 1, 0, 0}), "Done");
    EXPECT_EQ(Record("first")->wins, 3);
    EXPECT_EQ(again.Terminate(), 0);
}

TEST_P(ScoreServerTest, AStorageFailureIsNeverDone) {
    ServerProcess& server = StartServer();
    ASSERT_EQ(Done(server.port(), {"dev", "Ann", "Null", 400, "VN", 0, 0, 0}), "Done");
    // Someone removes the table under the running server.
    std::string error;
    if (GetParam() == "postgresql") {
        ASSERT_TRUE(Cluster().Exec(database_, "DROP TABLE players", error)) << error;
    } else {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ + "/scores.db").c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        EXPECT_EQ(sqlite3_exec(db, "DROP TABLE players", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    const HttpReply post =
        Post(server.port(), "/PostScoreQuindle.php", PostBody({"dev", "Ann", "Null", 900, "VN", 1, 0, 0}));
    EXPECT_EQ(post.status, 503);
    EXPECT_EQ(post.body, "Error: not stored");
    EXPECT_EQ(Post(server.port(), "/GetScoreQuindle.php", kWorldBody).status, 503);
    EXPECT_EQ(Get(server.port(), "/health").status, 503);
    EXPECT_EQ(server.Terminate(), 0);
}

TEST_P(ScoreServerTest, SchemaIsMigratedOnStartAndANewerOneIsRefused) {
    // A database as the first version of the schema left it, with one player in it.
    const std::string firstVersion(GetParam() == "postgresql" ? score::schema::kMigrations[0].postgres
                                                              : score::schema::kMigrations[0].sqlite);
    const std::string setUp =
        firstVersion +
        "CREATE TABLE quindle_schema (version INTEGER NOT NULL); INSERT INTO quindle_schema VALUES (1);"
        "INSERT INTO players VALUES ('old', 'Old', 'Null', 'VN', 300, 4, 0, 0, 1, 1, 1, 1, 1);";
    auto exec = [&](const std::string& sql) {
        if (GetParam() == "postgresql") {
            std::string error;
            EXPECT_TRUE(Cluster().Exec(database_, sql, error)) << error;
            return;
        }
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((dir_ + "/scores.db").c_str(), &db), SQLITE_OK);
        char* message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
    };
    exec(setUp);
    ServerProcess& server = StartServer();
    EXPECT_EQ(Post(server.port(), "/GetScoreCountryQuindle.php", CountryBody("VN")).body, "Old;Null;300");
    EXPECT_EQ(Post(server.port(), "/GetDataMultiplayerQuindle.php", kMultiplayerBody).body, "Old;Null;4");
    ASSERT_EQ(Done(server.port(), {"old", "Old", "Null", 500, "VN", 1, 0, 0}), "Done");
    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_EQ(Record("old")->wins, 5);

    exec("UPDATE quindle_schema SET version = 99");
    ServerProcess refused;
    std::string error;
    EXPECT_FALSE(refused.Start(Arguments(), dir_ + "/refused.log", error));
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(error.find("newer than this server's"), std::string::npos) << error;
}

// These strings choose the backend in SetUpBackend and are compared in several tests, and the
// lambda also makes them the test name's suffix, which GoogleTest limits to letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Backends, ScoreServerTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

TEST_F(ScoreServerSqliteTest, StalledSlowAndBrokenClientsAreCutOffAndTheServerCarriesOn) {
    ServerProcess& server = StartServer({"--request-timeout-ms", "300", "--idle-timeout-ms", "600"});
    const int port = server.port();
    const auto wait = std::chrono::seconds(5);
    Connection silent(port);
    Connection halfHead(port);
    ASSERT_TRUE(halfHead.Send("POST /GetMissions.php HTTP/1.1\r\nHost: x\r\n"));
    Connection halfBody(port);
    ASSERT_TRUE(
        halfBody.Send("POST /GetMissions.php HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\ntable=Mis"));
    EXPECT_TRUE(silent.ClosedByPeer(wait));
    EXPECT_TRUE(halfHead.ClosedByPeer(wait));
    EXPECT_TRUE(halfBody.ClosedByPeer(wait));

    // Garbage of every kind: an error answer or a closed connection, never a crash.
    std::mt19937 random(1234);
    const std::vector<std::string> broken = {
        "GARBAGE\r\n\r\n",
        "POST /PostScoreQuindle.php HTTP/1.1\r\nContent-Length: -4\r\n\r\n",
        "POST /PostScoreQuindle.php HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n",
        "POST /PostScoreQuindle.php HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nZZ\r\n",
        "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\n\r\n",
        "POST /PostScoreQuindle.php HTTP/1.1\r\nContent-Length: 5\r\nExpect: 100-continue\r\n\r\n",
    };
    for (const std::string& request : broken) {
        Connection connection(port);
        ASSERT_TRUE(connection.ok());
        connection.Send(request);
        const HttpReply reply = connection.Read(std::chrono::milliseconds(3000));
        if (reply.status != 0 && reply.status != 100) {
            EXPECT_GE(reply.status, 400) << request.substr(0, 60);
        }
    }
    for (int i = 0; i < 40; ++i) {
        std::string bytes(static_cast<std::size_t>(random() % 3000), '\0');
        for (char& c : bytes) c = static_cast<char>(random());
        if (i % 2 == 0) bytes = "POST /PostScoreQuindle.php HTTP/1.1\r\nContent-Length: 40\r\n\r\n" + bytes;
        Connection connection(port);
        connection.Send(bytes);
        connection.ClosedByPeer(std::chrono::milliseconds(2000));
    }
    EXPECT_EQ(Get(port, "/health").status, 200);
    EXPECT_EQ(Done(port, {"after", "Ann", "Null", 1, "VN", 0, 0, 0}), "Done");

    // A body that takes several pieces, within the time-out, is read whole; keep-alive serves a second
    // request.
    Connection pieces(port);
    const std::string body = PostBody({"pieces", "Bob", "Null", 2, "VN", 0, 0, 0});
    ASSERT_TRUE(pieces.Send("POST /PostScoreQuindle.php HTTP/1.1\r\nHost: x\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n"));
    for (std::size_t at = 0; at < body.size(); at += 20) {
        pieces.Send(body.substr(at, 20));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(pieces.Read().body, "Done");
    ASSERT_TRUE(pieces.Send(
        "POST /GetMissions.php HTTP/1.1\r\nHost: x\r\nContent-Length: 20\r\n\r\ntable=MissionsTazzle"));
    EXPECT_EQ(pieces.Read().body, "M2;Two;1;7;1;2");
    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_NE(server.Log().find(" 408 "), std::string::npos);
}

TEST_F(ScoreServerSqliteTest, OneClientCannotHoldTheServerAndEveryRefusalIsAnAnswer) {
    ServerProcess& server = StartServer({"--max-connections", "4", "--max-client-connections", "3",
                                         "--client-rate", "1", "--client-burst", "4"});
    const int port = server.port();
    auto list = [&](const char* from) { return Post(port, "/GetScoreQuindle.php", kWorldBody, kForm, from); };
    auto expectRefused = [](const HttpReply& reply, std::string_view body) {
        EXPECT_EQ(reply.status, 503);
        EXPECT_EQ(reply.body, body);
        EXPECT_EQ(reply.Header("Connection"), "close");
    };

    // One client's idle connections fill its share, and only its own.
    std::vector<std::unique_ptr<Connection>> idle;
    for (int i = 0; i < 3; ++i) idle.push_back(std::make_unique<Connection>(port, "127.0.0.2"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    expectRefused(list("127.0.0.2"), "Error: too many connections from this address");
    EXPECT_EQ(list("127.0.0.3").status, 200);
    // Beyond the server's connections: an answer too, not a silent close. (The answered connection
    // above is gone first.)
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    idle.push_back(std::make_unique<Connection>(port, "127.0.0.3"));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    expectRefused(list("127.0.0.4"), "Error: server busy");
    idle.clear();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(list("127.0.0.2").status, 200);

    // A client's requests beyond its burst: answered 503, and a post so answered is not stored.
    int done = 0, tooMany = 0;
    for (int i = 0; i < 8; ++i) {
        const std::string id = "rate" + std::string(1, static_cast<char>('0' + i));
        const HttpReply reply = Post(port, "/PostScoreQuindle.php",
                                     PostBody({id, "R", "Null", i, "VN", 0, 0, 0}), kForm, "127.0.0.5");
        if (reply.body == "Done") {
            ++done;
            EXPECT_TRUE(Record(id)) << id;
        } else {
            ++tooMany;
            expectRefused(reply, "Error: too many requests");
            EXPECT_FALSE(Record(id)) << id;
        }
    }
    EXPECT_GE(done, 4);
    EXPECT_GE(tooMany, 1);
    EXPECT_EQ(list("127.0.0.6").status, 200);  // other clients are served meanwhile
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_EQ(list("127.0.0.5").status, 200);  // the allowance refills
    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_NE(server.Log().find("127.0.0.5 POST /PostScoreQuindle.php 503 "), std::string::npos);
}

TEST_F(ScoreServerSqliteTest, ASecondServerOnTheSamePortRefusesToStart) {
    ServerProcess& first = StartServer();
    const int port = first.port();
    ServerProcess second;
    std::string error;
    std::vector<std::string> arguments = Arguments({"--port", std::to_string(port)});
    arguments[1] = "sqlite:" + dir_ + "/other.db";
    EXPECT_FALSE(second.Start(arguments, dir_ + "/second.log", error));
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_NE(error.find("the port is in use by another process"), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/other.db"));  // refused before opening its storage
    // The first one still has every connection.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Done(port, {std::string("p") + static_cast<char>('a' + i), "P", "Null", i, "VN", 0, 0, 0}),
                  "Done");
    EXPECT_EQ(wire::ParseListBody(Post(port, "/GetScoreQuindle.php", kWorldBody).body)->size(), 20u);
    EXPECT_EQ(first.Terminate(), 0);
}

TEST_F(ScoreServerSqliteTest, ScheduleEditsAreTakenUpAndBrokenEditsKeepThePreviousOne) {
    ServerProcess& server = StartServer({"--schedule-date", "2025-03-05"});
    const int port = server.port();
    EXPECT_EQ(Post(port, "/GetChallenge.php", "table=ChallengeTazzle").body, "X1;Holiday;HOLIDAY;4;1,2");
    EXPECT_EQ(Post(port, "/GetMissions.php", "table=MissionsTazzle").body, "M1;One;0;5;0;100");
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    std::ofstream(dir_ + "/schedule.txt") << "start 2025-03-05\nmission-kinds 1\nmission N1;New;0;3;0;50\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Post(port, "/GetMissions.php", "table=MissionsTazzle").body, "N1;New;0;3;0;50");
    EXPECT_EQ(Post(port, "/GetChallenge.php", "table=ChallengeTazzle").body, "null");
    std::ofstream(dir_ + "/schedule.txt") << "start 2025-03-05\nmission N2;Broken;9;3;0;50\n";
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    EXPECT_EQ(Post(port, "/GetMissions.php", "table=MissionsTazzle").body, "N1;New;0;3;0;50");
    EXPECT_EQ(server.Terminate(), 0);
    EXPECT_NE(server.Log().find("keeping the previous one"), std::string::npos);
}

}  // namespace
}  // namespace score_test
