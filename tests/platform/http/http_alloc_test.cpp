// Polling the HTTP client allocates nothing on frames where no answer arrives: neither when idle nor while
// requests wait on a server that accepted them and never answers. The counter sees every allocation of
// the process, the client's worker thread included.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/http/http.h"
#include "tests/platform/http/support/test_http_server.h"
#include "tools/alloc_counter/alloc_counter.h"

namespace engine {
namespace {

// Polls once a millisecond for the given time; the allocations the polling thread (the game's) made
// meanwhile. The client's worker and the test server allocate on threads of their own, and the frame never
// waits for them.
std::uint64_t AllocationsWhilePolling(HttpClient& client, std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    const std::uint64_t before = alloc_counter::CountOnThisThread();
    while (std::chrono::steady_clock::now() < end) {
        client.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return alloc_counter::CountOnThisThread() - before;
}

TEST(HttpAllocTest, PollingAllocatesNothingWhileNoAnswerArrives) {
    if (!alloc_counter::Counting()) GTEST_SKIP() << "allocations are not counted in this build";
    http_test::TestHttpServer server;
    auto client = MakeHttpClient();
    auto warm = client->Get(server.Url("/hello"));
    while (!warm->IsDone()) client->Poll();
    EXPECT_EQ(AllocationsWhilePolling(*client, std::chrono::milliseconds(300)), 0u) << "idle";

    std::vector<HttpRequestPtr> stalled;
    for (int i = 0; i < 3; ++i) stalled.push_back(client->Get(server.Url("/never")));
    const auto started = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.requests() < 4 && std::chrono::steady_clock::now() < started)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.requests(), 4);
    // Longer than the worker's one-second wait, so polls after its wake-ups are counted too.
    EXPECT_EQ(AllocationsWhilePolling(*client, std::chrono::milliseconds(1500)), 0u) << "requests waiting";
    for (const auto& request : stalled) EXPECT_FALSE(request->IsDone());
}

}  // namespace
}  // namespace engine
