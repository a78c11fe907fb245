// The camera sessions against a simulated device that turns hostile (devsim `hostile`): every
// call returns at once, a hostile exchange ends within its time-out, memory stays bounded, the
// session goes on once the device behaves and closes cleanly. Loopback only.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "DevsimChild.h"
#include "camlib/CAPTcpCamera.h"
#include "darvel.h"
#include "darvel_recordfile.h"
#include "darvel_records.h"

namespace {

using Clock = std::chrono::steady_clock;

long RssKb() {
    long kb = 0;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            std::sscanf(line, "VmRSS: %ld", &kb);
        }
        std::fclose(f);
    }
    return kb;
}

int64_t MsSince(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

template <typename F>
bool Eventually(F done, int timeout_ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!done()) {
        if (Clock::now() >= end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Counts what a session reports, keeping no frames (a hostile stream must not grow the probe).
struct Counts {
    std::atomic<int> online{0}, status{0}, alarms{0}, frames{0}, oversizeFrames{0};
    static void OnEvent(int e, void* u) {
        if (e == DARVEL_EVENT_ONLINE) {
            ++static_cast<Counts*>(u)->online;
        }
    }
    static void OnAlarm(int, void* u) { ++static_cast<Counts*>(u)->alarms; }
    static void OnData(int type, const char*, int, void* u) {
        if (type == DARVEL_GET_STATUS) {
            ++static_cast<Counts*>(u)->status;
        }
    }
    static void OnResult(int, int, void*) {}
    static void OnFrame(const char*, int n, void* u) {
        auto* c = static_cast<Counts*>(u);
        ++c->frames;
        if (n < 32 || n > 32 + DARVEL_VIDEO_FRAME_MAX) {
            ++c->oversizeFrames;
        }
    }
};

// One simulated camera with a P2P face and an HTTP front, driven on its standard input.
class HostileCamera : public ::testing::Test {
  protected:
    void SetUp() override {
        setenv("VANTOR_PPPP_DISCOVERY_MS", "400", 1);
        device_net_work_init(nullptr);
        devId_ = "VHST" + std::to_string(100000 + getpid() % 800000) + "SIMAA";
        ASSERT_TRUE(sim_.Start("id=" + devId_ + ",user=admin,password=pw,httpPort=0"));
        httpPort_ = sim_.http_port();
    }
    void TearDown() override {
        if (id_ >= 0) {
            device_net_work_stop(id_);
            device_net_work_destroyInstance(id_);
        }
        device_net_work_deInit();
    }
    std::string Device(const std::string& command) { return sim_.Command(command); }
    void Hostile(const std::string& mode) {
        std::string r = Device("hostile " + devId_ + " " + mode);
        ASSERT_EQ(r.rfind("ok", 0), 0u) << r;
    }
    std::string Stats() { return Device("stats " + devId_); }

    std::string devId_;
    int httpPort_ = 0;
    vantor::test::DevsimChild sim_;
    int id_ = -1;
};

// A direct session whose exchange time is short: the trickle that used to hold the command
// thread for as long as the device liked now ends in time and the next request is answered.
TEST_F(HostileCamera, TcpHostileAnswersEndWithinTheExchangeTime) {
    ASSERT_GT(httpPort_, 0);
    struct Case {
        const char* mode;
    };
    const Case cases[] = {{"slowloris 20"}, {"chunked"}, {"maxlen"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        DeviceConnectInfo info;
        memset(&info, 0, sizeof(info));
        strcpy(info.user, "admin");
        strcpy(info.password, "pw");
        strcpy(info.host, "127.0.0.1");
        info.port = httpPort_;
        vantor::HttpTimeouts t;
        t.readWait_ms = 200;
        t.exchange_ms = 1500;
        Counts counts;
        const long rss0 = RssKb();
        {
            vantor::darvel::CAPTcpCamera cam(info, t);
            cam.SetParamCallback(&Counts::OnData, &Counts::OnResult, &counts);
            ASSERT_EQ(cam.Start(), 1);
            Hostile(c.mode);
            auto t0 = Clock::now();
            EXPECT_GT(cam.GetParam(DARVEL_GET_STATUS), 0);
            EXPECT_LT(MsSince(t0), 200) << "a request only queues";
            // The hostile exchange is under way; the device then behaves again.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            Hostile("off");
            t0 = Clock::now();
            EXPECT_GT(cam.GetParam(DARVEL_GET_STATUS), 0);
            EXPECT_TRUE(Eventually([&] { return counts.status.load() >= 1; }, 6000));
            EXPECT_LT(MsSince(t0), t.exchange_ms + 3000);
            t0 = Clock::now();
            EXPECT_EQ(cam.Stop(), 1);
            EXPECT_LT(MsSince(t0), 2000);
        }
        EXPECT_LT(RssKb() - rss0, 32 * 1024);
    }
}

// A P2P session: the long answers and the trickle leave the session working, garbage media
// never reaches the frame callback oversized, and a flood of alarms is delivered without the
// session's memory growing. Closing is quick in every mode, also mid-answer.
TEST_F(HostileCamera, P2pSessionSurvivesEveryMode) {
    id_ = device_net_work_createInstanceEx("admin", "pw", devId_.c_str(), "", 0, DARVEL_KIND_P2P);
    ASSERT_GE(id_, 0);
    Counts counts;
    device_net_work_set_event_callback(id_, &Counts::OnEvent, &counts);
    device_net_work_set_alarmMessage_callback(id_, &Counts::OnAlarm, &counts);
    device_net_work_param_callback(id_, &Counts::OnData, &Counts::OnResult, &counts);
    ASSERT_EQ(device_net_work_start(id_), 1);
    ASSERT_TRUE(Eventually([&] { return counts.online.load() > 0; }, 30000));
    const long rss0 = RssKb();
    long rssMax = rss0;

    // Maximal lengths: a head announcing 16 MiB more than any buffer, then a 65 535-byte text.
    Hostile("maxlen");
    auto t0 = Clock::now();
    EXPECT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);
    EXPECT_LT(MsSince(t0), 200);
    EXPECT_TRUE(Eventually([&] { return counts.status.load() >= 1; }, 40000));
    rssMax = std::max(rssMax, RssKb());
    Hostile("off");

    // Trickle: the answer comes a byte every 5 ms and still arrives whole.
    Hostile("slowloris 5");
    EXPECT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);
    EXPECT_TRUE(Eventually([&] { return counts.status.load() >= 2; }, 40000));
    Hostile("off");

    // Garbage media.
    Hostile("media");
    ASSERT_EQ(device_net_work_startStreamV2(id_, 10, 0, &Counts::OnFrame, &counts), 1);
    std::this_thread::sleep_for(std::chrono::seconds(3));
    rssMax = std::max(rssMax, RssKb());
    EXPECT_EQ(counts.oversizeFrames.load(), 0);
    t0 = Clock::now();
    EXPECT_EQ(device_net_work_stopStream(id_), 1);
    EXPECT_LT(MsSince(t0), 2000);
    Hostile("off");

    // A flood of alarms, every one delivered.
    Hostile("alarmflood 3000");
    EXPECT_TRUE(Eventually([&] { return counts.alarms.load() >= 3000; }, 30000))
        << counts.alarms.load() << " alarms";
    rssMax = std::max(rssMax, RssKb());
    EXPECT_LT(rssMax - rss0, 64 * 1024) << "kB of growth";

    // Still answering, and a stop in the middle of a trickled answer is quick.
    const int before = counts.status.load();
    EXPECT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);
    EXPECT_TRUE(Eventually([&] { return counts.status.load() > before; }, 15000));
    Hostile("slowloris 1000");
    EXPECT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    t0 = Clock::now();
    EXPECT_EQ(device_net_work_stop(id_), 1);
    EXPECT_LT(MsSince(t0), 3000);
    device_net_work_destroyInstance(id_);
    id_ = -1;
}

}  // namespace
