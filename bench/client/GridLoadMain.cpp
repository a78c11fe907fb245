// The grid under load: the whole client in this process logs in with a prepared device list
// whose cameras are auto-started into the panes, lets the streams settle, then measures over
// a window the process's CPU time and, per pane, the video frames received from the device
// against the pictures its player showed. Prints one "key: value" line each.
//
// Usage: vantor_grid_load --home DIR [--settle-s S] [--seconds S] [--zoom STEPS]
//        (run by bench/client/run_auto_stream.sh and run_zoom.sh, which prepare the folder and
//        the fleet). --zoom presses '+' STEPS times on every pane after the streams settled,
//        as a user zooms them.
#include <sys/resource.h>

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/BenchApp.h"
#include "client/app/CCVantorMainDlg.h"
#include "client/app/CVantorMain.h"
#include "client/core/AllocatorTuning.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaClock.h"
#include "client/devices/MediaSettings.h"
#include "client/devices/PlayerApi.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"

namespace {

using namespace vantor;

constexpr int kStartupDelayMs = 2000;

int64_t NowMs() {
    return client::MediaClock::SteadyMs();
}

double CpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// What one pane's stream had received and shown at a moment.
struct PaneCount {
    client::CCDevInfo* dev = nullptr;
    uint32_t player = 0;
    uint64_t received = 0;
    uint64_t shown = 0;
    uint32_t size = 0;  // picture size, width << 16 | height
};

std::vector<PaneCount> Count(client::CPlayerContainer* grid) {
    std::vector<PaneCount> out;
    for (int k = 0; grid != nullptr && k < grid->pane_count(); ++k) {
        client::CPlayerBase* pane = grid->Pane(k);
        PaneCount c;
        c.dev = pane ? pane->BoundDevice() : nullptr;
        if (c.dev != nullptr) {
            c.player = c.dev->player.load();
            c.received = c.dev->video_frames.load();
            c.size = c.dev->video_size.load();
            TarsilStats s{};
            if (c.player != 0 && client::Players::Current().GetStatistics(c.player, &s) != 0) {
                c.shown = s.picturesShown;
            }
        }
        out.push_back(c);
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    double settle_s = 20, seconds = 30;
    int zoom_steps = 0;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--home") {
            home = argv[i + 1];
        } else if (k == "--settle-s") {
            settle_s = std::atof(argv[i + 1]);
        } else if (k == "--seconds") {
            seconds = std::atof(argv[i + 1]);
        } else if (k == "--zoom") {
            zoom_steps = std::atoi(argv[i + 1]);
        }
    }
    if (home.empty() || seconds <= 0) {
        std::fprintf(stderr, "usage: vantor_grid_load --home DIR [--settle-s S] [--seconds S]\n");
        return 2;
    }
    client::TuneAllocator();  // as the client does
    QApplication qt(argc, argv);
    client::AppContext app;
    bench::LoadBenchApp(app, home);
    int rc = 0;
    {
        client::CVantorMain main(app, true);
        if (!main.LoginAndShow(kStartupDelayMs, true)) {
            std::fprintf(stderr, "grid load: login failed\n");
            return 1;
        }
        auto* view = main.findChild<client::CCVantorMainDlg*>("129");
        bench::PumpEvents(static_cast<int64_t>(settle_s * 1000));
        client::CPlayerContainer* grid = view ? view->grid() : nullptr;
        int zoomed = 0;
        for (int k = 0; grid != nullptr && k < grid->pane_count(); ++k) {
            client::CPlayerBase* pane = grid->Pane(k);
            for (int n = 0; pane != nullptr && n < zoom_steps; ++n) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Plus, Qt::NoModifier,
                                QStringLiteral("+"));
                QApplication::sendEvent(pane, &press);
            }
            zoomed += pane != nullptr && pane->Zoom().zoomed() ? 1 : 0;
        }
        if (zoom_steps > 0) {
            bench::PumpEvents(2000);  // let the zoomed pictures settle in
        }
        const std::vector<PaneCount> before = Count(grid);
        const double cpu0 = CpuSeconds();
        const int64_t t0 = NowMs();
        bench::PumpEvents(static_cast<int64_t>(seconds * 1000));
        const double cpu1 = CpuSeconds();
        const int64_t t1 = NowMs();
        const std::vector<PaneCount> after = Count(grid);

        uint64_t received = 0, shown = 0;
        int measured = 0, restarted = 0, idle = 0;
        double worst = 1.0;
        std::vector<uint32_t> sizes;
        for (size_t k = 0; k < before.size() && k < after.size(); ++k) {
            const PaneCount& a = before[k];
            const PaneCount& b = after[k];
            if (a.dev == nullptr || b.dev == nullptr) {
                ++idle;
                continue;
            }
            if (a.dev != b.dev || a.player != b.player || a.player == 0) {
                ++restarted;  // the counters of another stream: not comparable
                continue;
            }
            const uint64_t r = b.received - a.received;
            const uint64_t s = b.shown - a.shown;
            received += r;
            shown += s;
            ++measured;
            if (r > 0) {
                worst = std::min(worst, static_cast<double>(s) / static_cast<double>(r));
            }
            sizes.push_back(b.size);
        }
        std::sort(sizes.begin(), sizes.end());
        const double wall = static_cast<double>(t1 - t0) / 1000.0;
        std::printf("panes measured: %d (restarted %d, idle %d)\n", measured, restarted, idle);
        std::printf("panes zoomed: %d\n", zoomed);
        if (!sizes.empty()) {
            std::printf("picture sizes: smallest %ux%u, largest %ux%u\n", sizes.front() >> 16,
                        sizes.front() & 0xFFFF, sizes.back() >> 16, sizes.back() & 0xFFFF);
        }
        std::printf("cpu s: %.2f over %.1f s wall\n", cpu1 - cpu0, wall);
        std::printf("frames received: %llu, shown: %llu\n",
                    static_cast<unsigned long long>(received),
                    static_cast<unsigned long long>(shown));
        std::printf("shown/received: %.4f (worst pane %.4f)\n",
                    received > 0 ? static_cast<double>(shown) / static_cast<double>(received) : 0,
                    worst);
        std::fflush(stdout);
        rc = measured > 0 ? 0 : 1;
        main.close();
    }
    return rc;
}
