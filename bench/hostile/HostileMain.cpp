// The client under hostile devices: the whole desktop client runs in this process on an X
// display against a small simulator fleet, and every device turns hostile in one way after
// another (maximal lengths, endless chunked bodies, slow-loris trickles, alarm floods, garbage
// media), with a calm phase first as the reference. Meanwhile a heartbeat timer on the
// user-interface thread measures how late it fires (the thread's worst stall), a sampler
// thread watches resident memory and the depth of the posted-message backlog, and the client
// keeps asking the devices for settings as a user browsing them would.
// Prints one "mode NAME: ..." line per phase and a summary; exits 1 when the client crashed
// into a bound (a stall over kStallBoundMs, memory growth over kRssBoundKb, a device that
// does not come back after the hostile phases).
//
// Usage: vantor_hostile --home DIR --control SOCKET [--phase-seconds S] [--settle-seconds S]
//        (run by bench/hostile/run_hostile.sh, which prepares the folder and the simulator)
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/soak/ProcessStats.h"
#include "client/app/CVantorMain.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaClock.h"
#include "client/devices/MediaSettings.h"
#include "tests/client/DevsimControl.h"

namespace vantor::hostile {
namespace {

using client::CCDevInfo;

constexpr int kHeartbeatMs = 10;
constexpr int64_t kStallBoundMs = 1000;
constexpr long kRssBoundKb = 128 * 1024;
constexpr int64_t kWarmUpMs = 90000;
constexpr int64_t kRequestEveryMs = 1000;
constexpr int kParamStorageInfo = 8214;

struct Options {
    std::string home, control;
    std::string photo_root;  // the alarm photo folder the client was given
    int phase_s = 20;
    int settle_s = 15;
};

struct Phase {
    const char* name;
    const char* command;  // for `hostile * ...`
};

const Phase kPhases[] = {
    {"calm", "off"},
    {"maxlen", "maxlen"},
    {"chunked", "chunked"},
    {"slowloris", "slowloris 50"},
    {"alarmflood", "alarmflood 20000"},
    {"media", "media"},
};

int64_t NowMs() {
    return client::MediaClock::SteadyMs();
}

std::vector<CCDevInfo*> Objects(CCDevInfo* dev) {
    if (auto* wvr = dynamic_cast<client::CWvrInfo*>(dev)) {
        std::vector<CCDevInfo*> out;
        for (int k = 0; k < client::CNasInfo::kChannelCount; ++k) {
            out.push_back(wvr->Channel(k));
        }
        return out;
    }
    return {dev};
}

int CountPhotos(const std::string& root) {
    int n = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        n += it->is_regular_file() && it->path().extension() == ".jpg" ? 1 : 0;
    }
    return n;
}

// Heartbeat on the user-interface thread: how late each 10 ms tick is.
class Heartbeat {
  public:
    Heartbeat() {
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const int64_t now = NowMs();
            if (last_ != 0) {
                late_.push_back(std::max<int64_t>(0, now - last_ - kHeartbeatMs));
            }
            last_ = now;
        });
        timer_.start(kHeartbeatMs);
    }
    void Reset() {
        late_.clear();
        last_ = 0;
    }
    int64_t Max() const {
        return late_.empty() ? 0 : *std::max_element(late_.begin(), late_.end());
    }
    int64_t Percentile(double q) const {
        if (late_.empty()) {
            return 0;
        }
        std::vector<int64_t> v = late_;
        std::sort(v.begin(), v.end());
        return v[static_cast<size_t>(q * static_cast<double>(v.size() - 1))];
    }

  private:
    QTimer timer_;
    int64_t last_ = 0;
    std::vector<int64_t> late_;
};

// Off the user-interface thread, so a stalled thread cannot hide its own backlog.
class Sampler {
  public:
    Sampler()
        : thread_([this] {
              int k = 0;
              while (!stop_) {
                  queue_max_ = std::max<int64_t>(queue_max_, client::PostedMessage::Queued());
                  if (++k % 20 == 0) {
                      rss_max_ = std::max(rss_max_.load(), soak::ProcessStats::Now().rss_kb);
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(5));
              }
          }) {}
    ~Sampler() {
        stop_ = true;
        thread_.join();
    }
    void Reset() {
        queue_max_ = client::PostedMessage::Queued();
        rss_max_ = soak::ProcessStats::Now().rss_kb;
    }
    int64_t queue_max() const { return queue_max_; }
    long rss_max() const { return rss_max_; }

  private:
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> queue_max_{0};
    std::atomic<long> rss_max_{0};
    std::thread thread_;
};

void Pump(int64_t ms) {
    const int64_t end = NowMs() + ms;
    while (NowMs() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

int Run(const Options& o, client::CVantorMain& main) {
    client::DeviceRegistry& reg = main.registry();
    std::vector<CCDevInfo*> objects;
    for (size_t i = 0; i < reg.size(); ++i) {
        for (CCDevInfo* obj : Objects(reg.at(i))) {
            objects.push_back(obj);
        }
    }
    auto online = [&] {
        int n = 0;
        for (CCDevInfo* obj : objects) {
            n += obj->IsOnline() ? 1 : 0;
        }
        return n;
    };
    const int64_t start = NowMs();
    while (NowMs() - start < kWarmUpMs && online() < static_cast<int>(objects.size())) {
        Pump(200);
    }
    Pump(3000);
    std::printf("devices: %zu objects, online after warm-up %d\n", objects.size(), online());
    const std::string& photo_root = o.photo_root;

    Heartbeat beat;
    Sampler sampler;
    int control_errors = 0;
    auto send = [&](const std::string& c) {
        const std::string a = client::test::DevsimCommand(o.control, c);
        if (a.rfind("ok", 0) != 0) {
            ++control_errors;
            std::fprintf(stderr, "hostile: '%s' -> %s\n", c.c_str(), a.c_str());
        }
    };
    bool ok = true;
    int64_t worst_stall = 0;
    long worst_rss = 0;
    int64_t worst_queue = 0;
    for (const Phase& p : kPhases) {
        const long rss_start = soak::ProcessStats::Now().rss_kb;
        const int photos_start = CountPhotos(photo_root);
        sampler.Reset();
        const int64_t queue_start = client::PostedMessage::Queued();
        beat.Reset();
        send(std::string("hostile * ") + p.command);
        const int64_t end = NowMs() + o.phase_s * 1000;
        int64_t next_request = 0;
        while (NowMs() < end) {
            if (NowMs() >= next_request) {
                // A user browsing the devices: settings asked for, thumbnails refreshed.
                for (CCDevInfo* obj : objects) {
                    if (obj->IsOnline()) {
                        obj->RequestParam(kParamStorageInfo);
                    }
                }
                next_request = NowMs() + kRequestEveryMs;
            }
            Pump(50);
        }
        const int64_t stall_max = beat.Max();
        const int64_t stall_p99 = beat.Percentile(0.99);
        const long rss_peak = sampler.rss_max() - rss_start;
        const int64_t queue_max = sampler.queue_max() - queue_start;
        send("hostile * off");
        // Settle: the devices behave again and every object must come back.
        const int64_t settle_end = NowMs() + o.settle_s * 1000;
        while (NowMs() < settle_end && online() < static_cast<int>(objects.size())) {
            Pump(200);
        }
        Pump(1000);
        const long rss_after = soak::ProcessStats::Now().rss_kb - rss_start;
        const int photos = CountPhotos(photo_root) - photos_start;
        const int back = online();
        std::printf(
            "mode %s: ui stall max %lld ms p99 %lld ms; rss peak %+ld kB, after settle %+ld kB; "
            "posted queue max %lld; alarm photos %d; online after settle %d/%zu\n",
            p.name, static_cast<long long>(stall_max), static_cast<long long>(stall_p99), rss_peak,
            rss_after, static_cast<long long>(queue_max), photos, back, objects.size());
        std::fflush(stdout);
        worst_stall = std::max(worst_stall, stall_max);
        worst_rss = std::max(worst_rss, rss_peak);
        worst_queue = std::max(worst_queue, queue_max);
        ok = ok && stall_max <= kStallBoundMs && rss_peak <= kRssBoundKb;
    }
    const bool all_back = online() == static_cast<int>(objects.size());
    std::printf(
        "worst: ui stall %lld ms (bound %lld), rss peak %+ld kB (bound %ld), posted queue "
        "%lld\n",
        static_cast<long long>(worst_stall), static_cast<long long>(kStallBoundMs), worst_rss,
        kRssBoundKb, static_cast<long long>(worst_queue));
    std::printf("every device online at the end: %s; control errors: %d\n", all_back ? "yes" : "no",
                control_errors);
    return ok && all_back && control_errors == 0 ? 0 : 1;
}

bool ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--home") {
            o->home = v;
        } else if (k == "--control") {
            o->control = v;
        } else if (k == "--phase-seconds") {
            o->phase_s = std::max(1, std::atoi(v.c_str()));
        } else if (k == "--settle-seconds") {
            o->settle_s = std::max(1, std::atoi(v.c_str()));
        } else {
            return false;
        }
    }
    return !o->home.empty() && !o->control.empty();
}

}  // namespace
}  // namespace vantor::hostile

int main(int argc, char** argv) {
    using namespace vantor;
    hostile::Options o;
    if (!hostile::ParseArgs(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: vantor_hostile --home DIR --control SOCKET "
                     "[--phase-seconds S] [--settle-seconds S]\n");
        return 2;
    }
    QApplication qt(argc, argv);
    client::AppContext app;
    app.program_folder = client::DataPaths::ExecutableFolder();
    app.data_folder = o.home;
    client::SystemSettingsFile::Load(app.File("sysconfig.xml"), app.data_folder, &app.settings);
    client::UserAccountsFile::Load(app.File("user.xml"), &app.accounts);
    app.lang.Load(client::DataPaths::Join(app.program_folder, "skin/language"),
                  app.settings.language);
    client::MediaSettings::Set(client::MediaSettings::FromSystem(app.settings, app.data_folder));
    o.photo_root = client::DataPaths::MapDriveDefault(app.settings.alarm_path, app.data_folder);
    client::CCDevInfo::SetAlarmRoot(o.photo_root);
    int rc;
    {
        client::CVantorMain main(app, true);
        if (!main.LoginAndShow(500, true)) {
            std::fprintf(stderr, "hostile: login failed\n");
            return 1;
        }
        rc = hostile::Run(o, main);
        main.close();
    }
    return rc;
}
