// The libcurl client against real servers on 127.0.0.1: the score server for form POSTs and GETs, and a
// small test server for time-outs, oversized and slow answers, redirects, the host filter and bounds.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/http/http.h"
#include "tests/platform/http/support/test_http_server.h"
#include "tests/server/score/support/server_process.h"

namespace engine {
namespace {

using http_test::TestHttpServer;

// Polls as the game does, once per "frame", until every request is done; false after 20 s.
bool Drive(HttpClient& client, std::initializer_list<HttpRequestPtr> requests) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        client.Poll();
        if (std::all_of(requests.begin(), requests.end(), [](const auto& r) { return r->IsDone(); }))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

HttpRequestOptions WithFilter(HostFilter filter) {
    HttpRequestOptions options;
    options.hostFilter = std::move(filter);
    return options;
}

HttpRequestOptions Redirects(int count) {
    HttpRequestOptions options;
    options.maxRedirects = count;
    return options;
}

class HttpClientTest : public ::testing::Test {
protected:
    TestHttpServer server;
    std::unique_ptr<HttpClient> client = MakeHttpClient();
};

TEST_F(HttpClientTest, FormPostsAndGetsReachTheScoreServerAsItReadsThem) {
    const std::string dir = ::testing::TempDir() + "http_score_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    score_test::ServerProcess scores;
    std::string error;
    ASSERT_TRUE(scores.Start({"--db", "sqlite:" + dir + "/scores.db", "--sqlite-sync", "normal",
                              "--change-link", server.Url("/hello")},
                             dir + "/server.log", error))
        << error;
    const std::string base = "http://127.0.0.1:" + std::to_string(scores.port()) + "/";

    auto post = client->PostForm(base + "PostScoreQuindle.php", {{"table", "useQuindle"},
                                                                 {"idUser", "device-1"},
                                                                 {"name", "Zoë & Co; 1=1"},
                                                                 {"avatar", "Null"},
                                                                 {"score", "700"},
                                                                 {"country", "FR"},
                                                                 {"win", "1"},
                                                                 {"lose", "0"},
                                                                 {"fail", "0"}});
    ASSERT_TRUE(Drive(*client, {post}));
    EXPECT_TRUE(post->ok()) << post->error();
    EXPECT_EQ(post->body(), "Done");

    auto list = client->PostForm(base + "GetScoreCountryQuindle.php",
                                 {{"table", "useQuindle"}, {"limit", "30"}, {"country", "FR"}});
    auto health = client->Get(base + "health");
    auto link = client->Get(base + "Others/ChangeLink.php?index=0");
    auto linkFollowed = client->Get(base + "Others/ChangeLink.php?index=0", Redirects(1));
    auto refused = client->Get(base + "PostScoreQuindle.php");
    ASSERT_TRUE(Drive(*client, {list, health, link, linkFollowed, refused}));
    EXPECT_EQ(list->body(), "Zoë & Co\xEF\xBC\x9B 1=1;Null;700") << "the name arrived intact";
    EXPECT_EQ(health->body(), "ok");
    EXPECT_EQ(link->status(), 302) << "no redirect is followed unless asked";
    EXPECT_EQ(link->error(), "HTTP 302");
    EXPECT_TRUE(linkFollowed->ok()) << linkFollowed->error();
    EXPECT_EQ(linkFollowed->body(), "hello");
    EXPECT_EQ(linkFollowed->finalUrl(), server.Url("/hello"));
    EXPECT_EQ(refused->status(), 405);
    EXPECT_FALSE(refused->ok());
    std::filesystem::remove_all(dir);
}

TEST_F(HttpClientTest, FormFieldsArriveEncodedInOrder) {
    const std::vector<wire::FormField> fields = {{"b", "two words"}, {"a", "x&y=z"}, {"c", "é;%+"}};
    auto echo = client->PostForm(server.Url("/echo"), fields);
    ASSERT_TRUE(Drive(*client, {echo}));
    const std::string head = "POST application/x-www-form-urlencoded\n";
    ASSERT_EQ(echo->body().substr(0, head.size()), head);
    EXPECT_EQ(wire::DecodeForm(echo->body().substr(head.size())), fields);
}

TEST_F(HttpClientTest, OtherSchemesAreRefusedAtOnceAndNothingIsSent) {
    auto ftp = client->Get("ftp://127.0.0.1:" + std::to_string(server.port()) + "/x");
    auto file = client->PostForm("file:///etc/passwd", {});
    EXPECT_TRUE(ftp->IsDone());
    EXPECT_TRUE(file->IsDone());
    EXPECT_EQ(ftp->error(), "refused scheme \"ftp\"");
    EXPECT_EQ(file->error(), "refused scheme \"file\"");
    EXPECT_EQ(client->Pending(), 0);
    auto redirect = client->Get(server.Url("/redirect?code=302&to=ftp%3A%2F%2F127.0.0.1%2Fx"), Redirects(3));
    ASSERT_TRUE(Drive(*client, {redirect}));
    EXPECT_EQ(redirect->error(), "redirect refused scheme \"ftp\"");
    EXPECT_EQ(server.requests(), 1) << "only the first hop went out";
}

TEST_F(HttpClientTest, TimeOutsEndStalledAndDrippingAnswersButNotSlowOnes) {
    HttpRequestOptions quick;
    quick.totalTimeout = 0.4f;
    HttpRequestOptions patient;
    patient.totalTimeout = 10.0f;
    auto never = client->Get(server.Url("/never"), quick);
    auto drip = client->Get(server.Url("/drip"), quick);
    auto slow = client->Get(server.Url("/slow?ms=600"), patient);
    ASSERT_TRUE(Drive(*client, {never, drip, slow}));
    EXPECT_EQ(never->error(), "timed out");
    EXPECT_EQ(drip->error(), "timed out");
    EXPECT_TRUE(drip->body().empty()) << "a failed request keeps no partial body";
    EXPECT_TRUE(slow->ok()) << slow->error();
    EXPECT_EQ(slow->body(), "slow");

    // Nothing listens on a port just freed.
    int closedPort = 0;
    {
        TestHttpServer gone;
        closedPort = gone.port();
    }
    auto closed = client->Get("http://127.0.0.1:" + std::to_string(closedPort) + "/");
    ASSERT_TRUE(Drive(*client, {closed}));
    EXPECT_EQ(closed->error(), "cannot connect");
}

TEST_F(HttpClientTest, AnAnswerOverItsCapIsAnErrorAndItsDownloadStops) {
    HttpRequestOptions capped;
    capped.maxAnswerBytes = 1000;
    auto exact = client->Get(server.Url("/big?bytes=1000"), capped);
    auto over = client->Get(server.Url("/big?bytes=1001"), capped);
    HttpRequestOptions megabyte;
    megabyte.maxAnswerBytes = 1024 * 1024;
    const std::uint64_t streamBytes = 256ull * 1024 * 1024;
    auto stream = client->Get(server.Url("/stream?bytes=" + std::to_string(streamBytes)), megabyte);
    ASSERT_TRUE(Drive(*client, {exact, over, stream}));
    EXPECT_TRUE(exact->ok());
    EXPECT_EQ(exact->body().size(), 1000u);
    EXPECT_EQ(over->error(), "answer larger than 1000 bytes");
    EXPECT_TRUE(over->body().empty());
    EXPECT_EQ(stream->error(), "answer larger than 1048576 bytes") << "an answer without a length";
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the server notices the closed socket
    EXPECT_FALSE(server.streamFinished()) << "the connection was closed, not read to the end";
    EXPECT_LT(server.bytesStreamed(), streamBytes / 4);
}

TEST_F(HttpClientTest, RedirectsAreFollowedOnlyAsFarAsAllowed) {
    const auto to = [&](const std::string& target) { return wire::FormEncodeComponent(server.Url(target)); };
    auto post302 =
        client->PostForm(server.Url("/redirect?code=302&to=" + to("/echo")), {{"a", "1"}}, Redirects(1));
    auto post307 =
        client->PostForm(server.Url("/redirect?code=307&to=" + to("/echo")), {{"a", "1"}}, Redirects(1));
    const std::string twice = "/redirect?code=301&to=" + to("/redirect?code=302&to=" + to("/hello"));
    auto chainOk = client->Get(server.Url(twice), Redirects(2));
    auto chainLong = client->Get(server.Url(twice), Redirects(1));
    ASSERT_TRUE(Drive(*client, {post302, post307, chainOk, chainLong}));
    EXPECT_TRUE(post302->body().starts_with("GET ")) << "a 302 after a POST goes on as a GET";
    EXPECT_EQ(post307->body(), "POST application/x-www-form-urlencoded\na=1") << "a 307 repeats the POST";
    EXPECT_EQ(chainOk->body(), "hello");
    EXPECT_EQ(chainLong->error(), "too many redirects");
}

TEST_F(HttpClientTest, TheHostFilterJudgesTheAddressActuallyConnected) {
    const std::string port = std::to_string(server.port());
    auto byNumber = client->Get(server.Url("/hello"), WithFilter(PublicAddressesOnly()));
    auto byName = client->Get("http://localhost:" + port + "/hello", WithFilter(PublicAddressesOnly()));
    auto trusted = client->Get(server.Url("/hello"), WithFilter(PublicAddressesOnly({server.Url("/")})));
    ASSERT_TRUE(Drive(*client, {byNumber, byName, trusted}));
    EXPECT_EQ(byNumber->error(), "refused address 127.0.0.1 (loopback)");
    EXPECT_TRUE(byName->error().starts_with("refused address ")) << byName->error();
    EXPECT_TRUE(trusted->ok()) << trusted->error();
    EXPECT_EQ(server.requests(), 1) << "no request reached a refused address";

    // A trusted first hop redirecting to a loopback name that is not trusted.
    auto redirected =
        client->Get(server.Url("/redirect?code=302&to=" +
                               wire::FormEncodeComponent("http://localhost:" + port + "/hello")),
                    [&] {
                        HttpRequestOptions options = WithFilter(PublicAddressesOnly({server.Url("/")}));
                        options.maxRedirects = 2;
                        return options;
                    }());
    ASSERT_TRUE(Drive(*client, {redirected}));
    EXPECT_TRUE(redirected->error().starts_with("refused address ")) << redirected->error();
    EXPECT_EQ(server.requests(), 2);

    // The connection kept alive by the trusted request is reused for the same host and port: the filter
    // still refuses the request going out on it.
    auto reused = client->Get(server.Url("/hello"), WithFilter(PublicAddressesOnly()));
    ASSERT_TRUE(Drive(*client, {reused}));
    EXPECT_EQ(reused->error(), "refused address 127.0.0.1 (loopback)");
    EXPECT_EQ(server.requests(), 2);
}

TEST(HttpClientBoundsTest, RequestsBeyondTheBoundWaitTheirTurnAndTheQueueIsBounded) {
    TestHttpServer server;
    HttpSettings settings;
    settings.maxInFlight = 2;
    settings.maxQueued = 3;
    auto client = MakeHttpClient(settings);
    std::vector<HttpRequestPtr> slow;
    for (int i = 0; i < 5; ++i) slow.push_back(client->Get(server.Url("/slow?ms=150")));
    auto refused = client->Get(server.Url("/hello"));
    EXPECT_TRUE(refused->IsDone());
    EXPECT_EQ(refused->error(), "too many requests");
    EXPECT_EQ(client->Pending(), 5);
    ASSERT_TRUE(Drive(*client, {slow[0], slow[1], slow[2], slow[3], slow[4]}));
    for (const auto& request : slow) EXPECT_TRUE(request->ok()) << request->error();
    EXPECT_EQ(server.mostAtOnce(), 2);
}

TEST(HttpClientBoundsTest, CancelEndsARequestAtOnceAndClosingTheClientEndsTheRest) {
    TestHttpServer server;
    auto client = MakeHttpClient();
    auto never = client->Get(server.Url("/never"));
    auto other = client->Get(server.Url("/never"));
    auto hello = client->Get(server.Url("/hello"));
    client->Cancel(never);
    EXPECT_TRUE(never->IsDone());
    EXPECT_EQ(never->error(), "cancelled");
    ASSERT_TRUE(Drive(*client, {hello}));
    EXPECT_TRUE(hello->ok());
    EXPECT_EQ(never->error(), "cancelled") << "a late answer does not change a cancelled request";
    client.reset();
    EXPECT_TRUE(other->IsDone());
    EXPECT_EQ(other->error(), "cancelled");
}

}  // namespace
}  // namespace engine
