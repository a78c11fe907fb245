// Time to first picture: the whole client in this process logs in (remembered account) with a
// prepared device list of cameras, each auto-started into its own pane, and this program
// times, from the login's OK, when the device connections start and when each pane shows its
// first picture. Prints one "key: value" line each; exits 1 when not every pane showed a
// picture within the time-out.
//
// Usage: vantor_first_picture --home DIR [--timeout-s S]
//        (run by bench/client/run_first_picture.sh, which prepares the folder and the fleet)
#include <QApplication>
#include <QEventLoop>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "../common/BenchApp.h"
#include "client/app/CCLayoutCtrVecDlg.h"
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

// The client's own pause between the window and the device connections.
constexpr int kStartupDelayMs = 2000;

int64_t NowMs() {
    return client::MediaClock::SteadyMs();
}

bool ShownAPicture(const client::CCDevInfo* dev) {
    const uint32_t player = dev->player.load();
    TarsilStats s{};
    return player != 0 && client::Players::Current().GetStatistics(player, &s) != 0 &&
           s.picturesShown > 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string home;
    double timeout_s = 30;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i];
        if (k == "--home") {
            home = argv[i + 1];
        } else if (k == "--timeout-s") {
            timeout_s = std::atof(argv[i + 1]);
        }
    }
    if (home.empty()) {
        std::fprintf(stderr, "usage: vantor_first_picture --home DIR [--timeout-s S]\n");
        return 2;
    }
    client::TuneAllocator();  // as the client does
    QApplication qt(argc, argv);
    client::AppContext app;
    bench::LoadBenchApp(app, home);
    int rc = 0;
    {
        client::CVantorMain main(app, true);
        // The remembered account is accepted inside: the clock starts at the login's OK.
        if (!main.LoginAndShow(kStartupDelayMs, true)) {
            std::fprintf(stderr, "first picture: login failed\n");
            return 1;
        }
        const int64_t ok_ms = NowMs();
        auto* view = main.findChild<client::CCVantorMainDlg*>("129");
        client::DeviceRegistry& reg = main.registry();
        int64_t connect_ms = 0;
        std::vector<int64_t> first;  // per pane that shows a device
        std::vector<bool> done;
        const int64_t deadline = ok_ms + static_cast<int64_t>(timeout_s * 1000);
        int expected = 0;
        while (NowMs() < deadline) {
            bench::PumpEvents(2);  // looks every 2 ms, asleep in between
            const int64_t now = NowMs();
            if (connect_ms == 0) {
                for (size_t i = 0; i < reg.size(); ++i) {
                    const int64_t since = reg.at(i)->connecting_since_ms.load();
                    if (since > 0 && (connect_ms == 0 || since < connect_ms)) {
                        connect_ms = since;
                    }
                }
            }
            client::CPlayerContainer* grid = view ? view->grid() : nullptr;
            if (grid == nullptr) {
                continue;
            }
            if (first.empty()) {
                first.assign(static_cast<size_t>(grid->pane_count()), 0);
                done.assign(first.size(), false);
                expected = std::min(grid->pane_count(), static_cast<int>(reg.size()));
            }
            int shown = 0;
            for (int k = 0; k < static_cast<int>(first.size()); ++k) {
                client::CPlayerBase* pane = grid->Pane(k);
                client::CCDevInfo* dev = pane ? pane->BoundDevice() : nullptr;
                if (!done[k] && dev != nullptr && ShownAPicture(dev)) {
                    done[k] = true;
                    first[k] = now - ok_ms;
                }
                shown += done[k] ? 1 : 0;
            }
            if (expected > 0 && shown >= expected) {
                break;
            }
        }
        std::vector<int64_t> times;
        for (size_t k = 0; k < first.size(); ++k) {
            if (done[k]) {
                times.push_back(first[k]);
            }
        }
        std::sort(times.begin(), times.end());
        const int64_t start_ms = connect_ms > 0 ? connect_ms - ok_ms : -1;
        std::printf("panes with a picture: %zu of %d\n", times.size(), expected);
        std::printf("connections start: %lld ms after the login\n",
                    static_cast<long long>(start_ms));
        if (!times.empty()) {
            std::printf("first picture, first pane: %lld ms\n",
                        static_cast<long long>(times.front()));
            std::printf("first picture, median pane: %lld ms\n",
                        static_cast<long long>(times[times.size() / 2]));
            std::printf(
                "first picture in every pane: %lld ms (%lld ms after the connections "
                "start)\n",
                static_cast<long long>(times.back()),
                static_cast<long long>(times.back() - start_ms));
        }
        std::fflush(stdout);
        rc = static_cast<int>(times.size()) >= expected && expected > 0 ? 0 : 1;
        main.close();
    }
    return rc;
}
