// The HTTP module without a network: address classification, the filter for other players' addresses,
// the address check, and the null client with a routine waiting on its requests.
#include <gtest/gtest.h>

#include "platform/http/http.h"
#include "platform/time/time.h"

namespace engine {
namespace {

TEST(HttpAddressTest, EveryLocalRangeIsToldApartFromPublicAddresses) {
    const struct {
        const char* text;
        AddressKind kind;
    } cases[] = {
        {"8.8.8.8", AddressKind::Public},
        {"172.32.0.1", AddressKind::Public},   // just past 172.16/12
        {"100.128.0.1", AddressKind::Public},  // just past 100.64/10
        {"127.0.0.1", AddressKind::Loopback},
        {"127.255.255.254", AddressKind::Loopback},
        {"10.1.2.3", AddressKind::Private},
        {"172.31.255.255", AddressKind::Private},
        {"192.168.1.1", AddressKind::Private},
        {"100.64.0.1", AddressKind::Private},
        {"169.254.169.254", AddressKind::LinkLocal},  // the cloud metadata address
        {"0.0.0.0", AddressKind::Unspecified},
        {"224.0.0.1", AddressKind::Multicast},
        {"255.255.255.255", AddressKind::Reserved},
        {"192.0.2.7", AddressKind::Reserved},
        {"2606:4700::1111", AddressKind::Public},
        {"::1", AddressKind::Loopback},
        {"::", AddressKind::Unspecified},
        {"fe80::1", AddressKind::LinkLocal},
        {"fd12:3456::1", AddressKind::Private},
        {"ff02::1", AddressKind::Multicast},
        {"2001:db8::1", AddressKind::Reserved},
        // An IPv4 address inside an IPv6 one is judged by the IPv4 address.
        {"::ffff:127.0.0.1", AddressKind::Loopback},
        {"::ffff:10.0.0.1", AddressKind::Private},
        {"::ffff:8.8.8.8", AddressKind::Public},
        {"64:ff9b::a9fe:a9fe", AddressKind::LinkLocal},
        {"2002:c0a8:0101::1", AddressKind::Private},  // 6to4 of 192.168.1.1
    };
    for (const auto& c : cases) {
        const auto address = ParseIpAddress(c.text);
        ASSERT_TRUE(address) << c.text;
        EXPECT_EQ(AddressKindName(ClassifyAddress(*address)), AddressKindName(c.kind)) << c.text;
    }
    EXPECT_EQ(ParseIpAddress("::ffff:10.0.0.1")->ToString(), "::ffff:10.0.0.1");
    for (const char* bad : {"", "localhost", "1.2.3", "[::1]", "1.2.3.4 ", "::1%eth0"})
        EXPECT_FALSE(ParseIpAddress(bad)) << bad;
}

TEST(HttpAddressTest, OtherPlayersAddressesReachOnlyPublicHostsAndTheTrustedServers) {
    const HostFilter filter = PublicAddressesOnly({"http://127.0.0.1:8080/", "https://Scores.Example/"});
    const IpAddress loopback = *ParseIpAddress("127.0.0.1");
    const IpAddress privateAddress = *ParseIpAddress("192.168.0.10");
    const IpAddress open = *ParseIpAddress("93.184.216.34");
    EXPECT_TRUE(filter({"http", "127.0.0.1", 8080, loopback})) << "the configured server";
    EXPECT_TRUE(filter({"https", "scores.example", 443, privateAddress})) << "a trusted name, default port";
    EXPECT_FALSE(filter({"http", "127.0.0.1", 22, loopback})) << "another port of the server's host";
    EXPECT_FALSE(filter({"https", "127.0.0.1", 8080, loopback})) << "another scheme";
    EXPECT_FALSE(filter({"http", "localhost", 8080, loopback})) << "another name for the same host";
    EXPECT_FALSE(filter({"http", "pictures.example", 80, privateAddress})) << "a name that resolves inside";
    EXPECT_TRUE(filter({"http", "pictures.example", 80, open}));
}

TEST(HttpAddressTest, OnlyAbsoluteHttpAddressesWithAHostAreAccepted) {
    for (const char* good : {"http://127.0.0.1:8080/GetScoreQuindle.php", "https://example.org",
                             "HTTP://EXAMPLE.ORG/a?b=c", "http://[::1]:9/x"}) {
        EXPECT_EQ(CheckHttpAddress(good), std::nullopt) << good;
    }
    const struct {
        const char* url;
        const char* error;
    } refused[] = {
        {"ftp://127.0.0.1/file", "refused scheme \"ftp\""},
        {"FILE:///etc/passwd", "refused scheme \"file\""},
        {"javascript:alert(1)", "refused scheme \"javascript\""},
        {"gopher://127.0.0.1:70/", "refused scheme \"gopher\""},
        {"127.0.0.1:8080/x", "bad address"},
        {"", "bad address"},
        {"http://", "bad address"},
        {"http://exa mple.org/", "bad address"},
        {"/relative/path", "bad address"},
    };
    for (const auto& c : refused) EXPECT_EQ(CheckHttpAddress(c.url), std::string(c.error)) << c.url;
    EXPECT_EQ(CheckHttpAddress("http://example.org/" + std::string(9000, 'a')), std::string("bad address"));
}

TEST(NullHttpClientTest, AnswersFromItsTableAndFailsEverythingElseAsOffline) {
    NullHttpClient client({{"POST", "http://scores/PostScoreQuindle.php", 200, "Done", "", 1},
                           {"GET", "http://scores/missing", 404, "no", "", 1},
                           {"GET", "http://scores/late", 200, "late", "", 3}});
    auto post = client.PostForm("http://scores/PostScoreQuindle.php", {{"name", "A b&c"}, {"score", "12"}});
    auto missing = client.Get("http://scores/missing");
    auto late = client.Get("http://scores/late");
    auto unknown = client.Get("http://scores/other");
    auto ftp = client.Get("ftp://scores/x");
    EXPECT_TRUE(ftp->IsDone()) << "refused at once";
    EXPECT_EQ(ftp->error(), "refused scheme \"ftp\"");
    EXPECT_FALSE(post->IsDone()) << "answers come through Poll";
    EXPECT_EQ(client.Pending(), 4);

    client.Poll();
    EXPECT_TRUE(post->ok());
    EXPECT_EQ(post->body(), "Done");
    EXPECT_EQ(post->status(), 200);
    EXPECT_FALSE(missing->ok());
    EXPECT_EQ(missing->status(), 404);
    EXPECT_EQ(missing->error(), "HTTP 404");
    EXPECT_EQ(missing->body(), "no");
    EXPECT_EQ(unknown->error(), "offline");
    EXPECT_FALSE(late->IsDone());
    client.Poll();
    client.Poll();
    EXPECT_TRUE(late->ok());
    EXPECT_EQ(client.Pending(), 0);

    ASSERT_EQ(client.sent().size(), 5u);
    EXPECT_EQ(client.sent()[0].method, "POST");
    EXPECT_EQ(client.sent()[0].body, "name=A+b%26c&score=12");
}

TEST(NullHttpClientTest, ARoutineWaitsForARequestThatMayNeverBeAnsweredUntilItIsCancelled) {
    NullHttpClient client({{"GET", "http://scores/never", 200, "", "", -1}});
    Time time;
    RoutineRunner runner;
    HttpRequestPtr request = client.Get("http://scores/never");
    std::string seen;
    auto routine = [&]() -> Routine {
        co_await WaitRequest(*request);
        seen = request->ok() ? request->body() : request->error();
    };
    const int owner = 0;
    runner.Start(routine(), &owner, &time);
    const auto live = [](const void*) { return true; };
    for (int frame = 0; frame < 50; ++frame) {
        client.Poll();
        runner.Tick(false, live);
    }
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(runner.Count(), 1u);
    client.Cancel(request);
    EXPECT_TRUE(request->IsDone());
    runner.Tick(false, live);
    EXPECT_EQ(seen, "cancelled");
    EXPECT_EQ(runner.Count(), 0u);
    EXPECT_EQ(client.Pending(), 0);
}

}  // namespace
}  // namespace engine
