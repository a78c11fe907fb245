// Start-up with a large fleet: the whole client in this process logs in (remembered account)
// with a prepared device list and this program measures, until every device is online, how
// late a 10 ms timer on the user-interface thread fires (the worst lateness is the longest
// the window could not answer), when the devices came online, and the process's threads:
// the peak, and by name at the peak, per device. Prints one "key: value" line each; exits 1
// when the worst lateness misses its bound or not every device came online.
//
// Usage: vantor_startup_load --home DIR [--timeout-s S] [--lateness-bound-ms MS]
//        (run by bench/client/run_startup_load.sh, which prepares the folder and the fleet)
#include <QApplication>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../common/BenchApp.h"
#include "../common/ThreadNames.h"
#include "client/app/CVantorMain.h"
#include "client/core/AllocatorTuning.h"
#include "client/core/AppContext.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaClock.h"

namespace {

using namespace vantor;
using bench::ThreadsByName;

constexpr int kStartupDelayMs = 2000;  // the client's own pause before the connections
constexpr int kTickMs = 10;

int64_t NowMs() {
    return client::MediaClock::SteadyMs();
}

int ThreadCount() {
    int n = 0;
    for (const auto& [name, count] : ThreadsByName()) {
        n += count;
    }
    return n;
}

int Objects(client::DeviceRegistry& reg, int* online) {
    int n = 0;
    *online = 0;
    for (size_t i = 0; i < reg.size(); ++i) {
        client::CCDevInfo* dev = reg.at(i);
        std::vector<client::CCDevInfo*> objs = {dev};
        if (auto* wvr = dynamic_cast<client::CWvrInfo*>(dev)) {
            objs.clear();
            for (int k = 0; k < client::CNasInfo::kChannelCount; ++k) {
                objs.push_back(wvr->Channel(k));
            }
        }
        for (client::CCDevInfo* obj : objs) {
            ++n;
            *online += obj->IsOnline() ? 1 : 0;
        }
    }
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    double timeout_s = 60;
    int64_t bound_ms = 100;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--home") {
            home = argv[i + 1];
        } else if (k == "--timeout-s") {
            timeout_s = std::atof(argv[i + 1]);
        } else if (k == "--lateness-bound-ms") {
            bound_ms = std::atoll(argv[i + 1]);
        }
    }
    if (home.empty()) {
        std::fprintf(stderr,
                     "usage: vantor_startup_load --home DIR [--timeout-s S] "
                     "[--lateness-bound-ms MS]\n");
        return 2;
    }
    client::TuneAllocator();  // as the client does
    QApplication qt(argc, argv);
    client::AppContext app;
    bench::LoadBenchApp(app, home);
    int rc = 0;
    {
        client::CVantorMain main(app, true);
        // The timer runs in every event loop the start-up enters, nested ones too.
        int64_t last_tick = 0, worst = 0, worst_at = 0, late_ticks = 0;
        int64_t ok_ms = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const int64_t now = NowMs();
            if (last_tick != 0 && ok_ms != 0) {
                const int64_t late = now - last_tick - kTickMs;
                if (late > worst) {
                    worst = late;
                    worst_at = now - ok_ms;
                }
                late_ticks += late > 50 ? 1 : 0;
            }
            last_tick = now;
        });
        tick.start(kTickMs);
        ok_ms = NowMs();
        if (!main.LoginAndShow(kStartupDelayMs, true)) {
            std::fprintf(stderr, "start-up load: login failed\n");
            return 1;
        }
        client::DeviceRegistry& reg = main.registry();
        int online = 0, objects = 0, peak = 0;
        std::map<std::string, int> at_peak;
        int64_t all_online_ms = -1, last_sample = 0;
        const int64_t deadline = ok_ms + static_cast<int64_t>(timeout_s * 1000);
        while (NowMs() < deadline) {
            bench::PumpEvents(5);
            objects = Objects(reg, &online);
            if (NowMs() - last_sample >= 100) {
                last_sample = NowMs();
                std::map<std::string, int> names = ThreadsByName();
                int n = 0;
                for (const auto& [name, count] : names) {
                    n += count;
                }
                if (n > peak) {
                    peak = n;
                    at_peak = std::move(names);
                }
            }
            if (online == objects && objects > 0 && all_online_ms < 0) {
                all_online_ms = NowMs() - ok_ms;
                break;
            }
        }
        // A few seconds of streams settling: late work after "online" counts too.
        const int64_t settle_end = NowMs() + 5000;
        while (NowMs() < settle_end) {
            bench::PumpEvents(100);
            std::map<std::string, int> names = ThreadsByName();
            int n = 0;
            for (const auto& [name, count] : names) {
                n += count;
            }
            if (n > peak) {
                peak = n;
                at_peak = std::move(names);
            }
        }
        const int settled = ThreadCount();
        const int devices = static_cast<int>(reg.size());
        std::printf("devices: %d (objects %d)\n", devices, objects);
        std::printf("online: %d of %d, all after %lld ms from the login\n", online, objects,
                    static_cast<long long>(all_online_ms));
        std::printf(
            "ui thread worst lateness: %lld ms at %lld ms after the login, ticks late > 50 ms: "
            "%lld (bound < %lld ms): %s\n",
            static_cast<long long>(worst), static_cast<long long>(worst_at),
            static_cast<long long>(late_ticks), static_cast<long long>(bound_ms),
            worst < bound_ms ? "ok" : "MISSED");
        std::printf("threads: peak %d (%.1f per device), settled %d (%.1f per device)\n", peak,
                    devices ? static_cast<double>(peak) / devices : 0.0, settled,
                    devices ? static_cast<double>(settled) / devices : 0.0);
        std::vector<std::pair<int, std::string>> rows;
        for (const auto& [name, count] : at_peak) {
            rows.push_back({count, name});
        }
        std::sort(rows.rbegin(), rows.rend());
        std::printf("threads at the peak by name (per device):");
        for (const auto& [count, name] : rows) {
            std::printf(" %s=%d (%.2f)", name.c_str(), count,
                        devices ? static_cast<double>(count) / devices : 0.0);
        }
        std::printf("\n");
        std::fflush(stdout);
        rc = worst < bound_ms && all_online_ms >= 0 ? 0 : 1;
        main.close();
    }
    return rc;
}
