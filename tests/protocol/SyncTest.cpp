/*
 * Checks the event, the worker thread and the debug line output through their public calls.
 * Threads report back through atomics, which waitFor polls against a deadline. The thread bodies
 * and debug sinks are lambdas without captures, so the bodies reach their state through statics
 * and the sinks through the user pointer. A sink stays installed until it is replaced, so both
 * tests that set one remove it before their vector of lines goes away.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "protocol/DebugOut.h"
#include "protocol/SignalEvent.h"
#include "protocol/WorkerThread.h"

using namespace vantor;
using namespace std::chrono_literals;

namespace {

// Polls until pred holds or the deadline passes; never a fixed sleep as synchronisation.
template <class Pred>
bool waitFor(Pred pred, std::chrono::milliseconds deadline = 5s) {
    auto end = std::chrono::steady_clock::now() + deadline;
    // pred runs before the clock is looked at, so it is tried at least once even with a zero
    // deadline, and a change during the last sleep still counts.
    while (!pred()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

}  // namespace

TEST(SignalEvent, SetIsConsumedByOneWait) {
    SignalEvent ev;
    ev.set();
    EXPECT_EQ(ev.wait(0), 0);
    EXPECT_EQ(ev.wait(10), 1) << "auto-reset: the signal is gone after one wait";
}

TEST(SignalEvent, PulseWithoutWaiterIsLost) {
    SignalEvent ev;
    ev.pulse();
    EXPECT_EQ(ev.wait(20), 1);
}

TEST(SignalEvent, PulseWakesAWaitingThread) {
    SignalEvent ev;
    // 99 is neither of the results expected from wait() (0 signalled, 1 timed out), so any other
    // value proves that the wait has returned.
    std::atomic<int> result{99};
    std::atomic<bool> entered{false};
    std::thread t([&] {
        entered = true;
        // Longer than waitFor's 5 s: if no pulse gets through, the polling gives up before this
        // wait can time out.
        result = ev.wait(10000);
    });
    ASSERT_TRUE(waitFor([&] { return entered.load(); }));
    // The waiter may not be inside wait() yet; pulse until it has taken one.
    ASSERT_TRUE(waitFor([&] {
        ev.pulse();
        return result.load() != 99;
    }));
    t.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(ev.wait(10), 1) << "a pulse leaves nothing behind";
}

TEST(WorkerThread, StartsOnceAndStopJoins) {
    static std::atomic<int> runs{0};
    static std::atomic<bool> keepRunning{true};
    // Statics keep their values when the test is repeated in one process, so both are set afresh.
    runs = 0;
    keepRunning = true;
    WorkerThread w;
    auto body = [](void*) {
        ++runs;
        while (keepRunning) {
            std::this_thread::sleep_for(1ms);
        }
    };
    EXPECT_EQ(w.start(body, nullptr), 1);
    // A second start while the thread runs also answers 1; that it began no second body shows only
    // in runs staying at 1.
    EXPECT_EQ(w.start(body, nullptr), 1);
    ASSERT_TRUE(waitFor([] { return runs.load() == 1; }));
    // Cleared before stop(): the body leaves its loop only on this flag, so a join would otherwise
    // never end.
    keepRunning = false;
    w.stop();
    EXPECT_FALSE(w.running());
    EXPECT_EQ(runs.load(), 1);
}

TEST(WorkerThread, StopFromItsOwnThreadDoesNotDeadlock) {
    static WorkerThread* self = nullptr;
    static std::atomic<bool> done{false};
    done = false;
    auto w = std::make_unique<WorkerThread>();
    // Set before start(), because the new thread uses the pointer at once. done turns true only if
    // stop() returned on that thread.
    self = w.get();
    ASSERT_EQ(w->start(
                  [](void*) {
                      self->stop();
                      done = true;
                  },
                  nullptr),
              1);
    ASSERT_TRUE(waitFor([] { return done.load(); }));
    EXPECT_FALSE(w->running());
}

// The name shows in top -H and in debuggers; Linux refuses names over 15 bytes outright, so
// a long one must be cut, not dropped.
TEST(WorkerThread, NamesItsThreadCuttingLongNames) {
    struct Case {
        const char* given;
        const char* seen;
    } cases[] = {{"darvel-video", "darvel-video"}, {"a-name-longer-than-15", "a-name-longer-t"}};
    for (const Case& c : cases) {
        static char seen[32];
        // Emptied for each case, so the name left by the previous one cannot pass for this one's.
        seen[0] = '\0';
        WorkerThread w;
        ASSERT_EQ(w.start([](void*) { pthread_getname_np(pthread_self(), seen, sizeof seen); },
                          nullptr, c.given),
                  1);
        // The thread must have finished writing seen before it is compared.
        w.stop();
        EXPECT_STREQ(seen, c.seen);
    }
}

TEST(DebugOut, SinkReceivesLinesCutAtLimit) {
    std::vector<std::string> lines;
    SetDebugSink([](const char* line,
                    void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                 &lines);
    DebugOut("cmdType:%x len:%d\n", 0xa02, 80);
    std::string big(10000, 'x');
    DebugOut("%s", big.c_str());
    // After this the third line must not arrive, which the count of 2 below checks.
    SetDebugSink(nullptr, nullptr);
    DebugOut("not captured");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "cmdType:a02 len:80\n");
    EXPECT_EQ(lines[1].size(), kDebugLineMax);
}

TEST(DebugOut, PasswordValuesAreMaskedBeforeAnySink) {
    // A masked value runs to the next & or line end, so spaces, quotes and even "mail=x" vanish
    // with it, while the line ends stay. Keys match by a part of their name and in either case; an
    // empty value is masked too, but "pwd" standing as a value is not.
    struct Case {
        const char* given;
        const char* seen;
    } cases[] = {
        {"GET /livestream.cgi?user=admin&pwd=s3cr%26t&streamid=0 HTTP/1.1",
         "GET /livestream.cgi?user=admin&pwd=***&streamid=0 HTTP/1.1"},
        {"set_users.cgi?user1=a&pwd1=x&user2=b&pwd2=y",
         "set_users.cgi?user1=a&pwd1=***&user2=b&pwd2=***"},
        {"ddns_pwd=a b;c\"d mail=x\nPassword=Ghi\r\nFACTORY_PASSWD=j",
         "ddns_pwd=***\nPassword=***\r\nFACTORY_PASSWD=***"},
        {"GET get_status.cgi&loginuse=admin&loginpas=pa ss&user=admin&pwd=pa ss& ",
         "GET get_status.cgi&loginuse=admin&loginpas=***&user=admin&pwd=***& "},
        {"pwd=", "pwd=***"},
        {"user=admin&next=pwd", "user=admin&next=pwd"},
        {"compass_heading=3", "compass_heading=***"},  // cautious: any key naming "pass"
        {"no secrets here: a=b", "no secrets here: a=b"},
    };
    std::vector<std::string> lines;
    SetDebugSink([](const char* line,
                    void* user) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                 &lines);
    for (const Case& c : cases) {
        DebugOut("%s", c.given);
    }
    // A line of short passwords grows with the mask, and still keeps its bound.
    std::string many;
    // Each "pwd=&" of 5 characters becomes "pwd=***&" of 8, so an input already at the limit must
    // be cut after masking.
    while (many.size() < kDebugLineMax) {
        many += "pwd=&";
    }
    DebugOut("%s", many.c_str());
    SetDebugSink(nullptr, nullptr);
    ASSERT_EQ(lines.size(), std::size(cases) + 1);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(lines[i], cases[i].seen) << cases[i].given;
    }
    EXPECT_LE(lines.back().size(), kDebugLineMax);
    EXPECT_EQ(lines.back().find("pwd=&"), std::string::npos);
}
