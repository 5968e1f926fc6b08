// The notification centre's dispatch rules and host lookups on a worker thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/HostLookup.h"
#include "platform/NotificationCenter.h"
#include "platform/RunLoop.h"

using namespace std::chrono_literals;

namespace {

// Exercises two ways of getting work to its receiver: a notification centre that calls observers
// in registration order, and a host lookup that resolves on another thread and reports back on a
// run loop. Observers append to a shared trace string, so one comparison checks who ran, in what
// order and with what payload. The lookup tests share a fixture whose loop must be turned by the
// test thread before a completion can arrive. Posts and lookups from other threads are therefore
// checked in two steps: first the request, then the loop run that delivers it.
TEST(NotificationCenterTest, ObserversRunInOrderFilteredByNameAndSender) {
    NotificationCenter center;
    std::string trace;
    int a = 0, b = 0, sender = 0, other = 0;
    center.addObserver(&a, "login", nullptr, [&](const Notification&) { trace += "a"; });
    center.addObserver(&b, "login", &sender, [&](const Notification& n) {
        trace += "b:" + *n.userInfo.at("sid").asString();
    });
    center.addObserver(&a, "logout", nullptr, [&](const Notification&) { trace += "x"; });

    center.post({"login", &sender, {{"sid", PropertyValue::string("42")}}});
    EXPECT_EQ(trace, "ab:42");
    trace.clear();
    center.post({"login", &other, {}});
    EXPECT_EQ(trace, "a");

    trace.clear();
    // Removal by observer and name takes out a's login entry and leaves its logout entry, so the
    // two posts below give b:1 and then x.
    center.removeObserver(&a, "login");
    center.post({"login", &sender, {{"sid", PropertyValue::string("1")}}});
    center.post({"logout", nullptr, {}});
    EXPECT_EQ(trace, "b:1x");
    center.removeObserver(&b);
    center.removeObserver(&a);
    EXPECT_EQ(center.observerCount(), 0u);
}

TEST(NotificationCenterTest, ChangesDuringAPostApplyToLaterObserversOnly) {
    NotificationCenter center;
    std::string trace;
    int first = 0, second = 0, late = 0;
    center.addObserver(&first, "n", nullptr, [&](const Notification&) {
        trace += "1";
        // The first post removes second before its turn and adds late too late to be called,
        // giving 1. The second post runs first again and then the late observer added earlier,
        // giving 11L; the one added during that second post again has to wait.
        center.removeObserver(&second);
        center.addObserver(&late, "n", nullptr, [&](const Notification&) { trace += "L"; });
    });
    center.addObserver(&second, "n", nullptr, [&](const Notification&) { trace += "2"; });
    center.post({"n", nullptr, {}});
    EXPECT_EQ(trace, "1");
    center.post({"n", nullptr, {}});
    EXPECT_EQ(trace, "11L");
}

TEST(NotificationCenterTest, PostsFromAnotherThreadArriveOnTheMainLoop) {
    RunLoop loop;
    ScopedMainRunLoop scope(loop);
    NotificationCenter center;
    int observer = 0;
    bool onOwner = false;
    int calls = 0;
    center.addObserver(&observer, "done", nullptr, [&](const Notification&) {
        onOwner = loop.isOwnerThread();
        ++calls;
    });
    std::thread poster([&] { center.postOnMainLoop({"done", nullptr, {}}); });
    poster.join();
    // The posting thread has already been joined, so a count of zero shows that the notification
    // was queued for the main loop and not delivered on the thread that posted it.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(loop.runUntil([&] { return calls == 1; }, 10s));
    EXPECT_TRUE(onOwner);
}

struct LookupResult {
    bool resolved = false;
    std::vector<std::string> addresses;
};

class HostLookupTest : public ::testing::Test {
protected:
    // Turns the asynchronous lookup into a plain call by running the loop until the completion
    // sets done. The completion is delivered through this same loop, so blocking the thread
    // without turning it would wait out the ten seconds.
    LookupResult resolve(HostLookup& lookup, const std::string& host) {
        LookupResult out;
        bool done = false;
        lookup.lookup(host, [&](bool ok, const std::vector<std::string>& addresses) {
            EXPECT_TRUE(loop.isOwnerThread());
            out = {ok, addresses};
            done = true;
        });
        EXPECT_TRUE(loop.runUntil([&] { return done; }, 10s)) << host;
        return out;
    }
    RunLoop loop;
};

TEST_F(HostLookupTest, LocalhostAndNumericTextsResolveOnTheMachine) {
    HostLookup lookup(loop);
    const LookupResult local = resolve(lookup, "localhost");
    EXPECT_TRUE(local.resolved);
    // Either loopback address will do, because the machine's configuration decides which families
    // localhost maps to.
    EXPECT_TRUE(std::count(local.addresses.begin(), local.addresses.end(), "127.0.0.1") ||
                std::count(local.addresses.begin(), local.addresses.end(), "::1"));
    EXPECT_EQ(resolve(lookup, "127.0.0.1").addresses, std::vector<std::string>{"127.0.0.1"});
    EXPECT_EQ(resolve(lookup, "::1").addresses, std::vector<std::string>{"::1"});
    EXPECT_FALSE(resolve(lookup, "").resolved);
}

TEST_F(HostLookupTest, TheResolverRunsOffTheLoopsThreadAndFailuresComeBackUnresolved) {
    // Atomics, because the resolver below writes them from a worker thread while the test thread
    // reads them.
    std::atomic<bool> onLoopThread{false};
    std::atomic<int> calls{0};
    const std::thread::id loopThread = std::this_thread::get_id();
    HostLookup lookup(loop, [&](const std::string& host) -> std::vector<std::string> {
        ++calls;
        if (std::this_thread::get_id() == loopThread) onLoopThread = true;
        if (host == "two.example") return {"10.0.0.1", "10.0.0.2"};
        return {};
    });
    EXPECT_EQ(resolve(lookup, "two.example").addresses, (std::vector<std::string>{"10.0.0.1", "10.0.0.2"}));
    const LookupResult failed = resolve(lookup, "nowhere.invalid");
    EXPECT_FALSE(failed.resolved);
    EXPECT_TRUE(failed.addresses.empty());
    // Two lookups made two resolver calls, so the empty answer was reported as a failure without
    // another try.
    EXPECT_EQ(calls.load(), 2);
    EXPECT_FALSE(onLoopThread.load());
}

TEST_F(HostLookupTest, CompletionsComeInRequestOrderAndNoneAfterDestruction) {
    std::vector<std::string> order;
    {
        HostLookup lookup(loop, [](const std::string& host) { return std::vector<std::string>{host}; });
        for (const char* h : {"a", "b", "c"}) {
            lookup.lookup(h, [&order](bool, const std::vector<std::string>& a) { order.push_back(a[0]); });
        }
        EXPECT_TRUE(loop.runUntil([&] { return order.size() == 3; }, 10s));
        // The loop is not turned between this request and the end of the scope, so the lookup is
        // destroyed with its completion undelivered. The runPending call afterwards would expose a
        // completion that outlived it.
        lookup.lookup("late", [&order](bool, const std::vector<std::string>&) { order.push_back("late"); });
    }
    loop.runPending();
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
}

}  // namespace
