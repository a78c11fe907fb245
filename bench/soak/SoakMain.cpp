// The client under a fleet that misbehaves: the whole desktop client runs in this process on
// an X display against a simulator fleet, while a seeded schedule of faults goes to the
// simulator's control socket, the grid is re-split and devices are dropped onto panes again.
// After each fault the hit device must be online again, and its pane live again, within the
// recovery bound. Prints a report (one "key: value" line each) and exits 1 when a bound is
// missed.
//
// Usage: vantor_soak --home DIR --fleet FLEET.xml --control SOCKET --minutes M [--seed S]
//        (run by bench/soak/run_soak.sh, which prepares the folder and starts the simulator)
#include <QApplication>
#include <QPoint>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../common/BenchApp.h"
#include "AllocatorTuning.h"
#include "AppContext.h"
#include "CCDevInfo.h"
#include "CCLayoutCtrVecDlg.h"
#include "CCVantorMainDlg.h"
#include "CPlayerBase.h"
#include "CPlayerContainer.h"
#include "CVantorMain.h"
#include "CWvrInfo.h"
#include "DataPaths.h"
#include "DeviceRegistry.h"
#include "DevsimControl.h"
#include "FaultSchedule.h"
#include "MediaClock.h"
#include "MediaSettings.h"
#include "ProcessStats.h"
#include "TextField.h"

namespace vantor::soak {
namespace {

using Clock = std::chrono::steady_clock;
using client::CCDevInfo;
using client::CPlayerBase;

// Counted from the planned end of a fault: Inject adds this to the moment the undo is due to get
// the deadline.
constexpr int64_t kRecoveryBoundMs = 75000;  // back-off cap 30 s + attempts + stream start
constexpr int64_t kFaultEveryMs = 3000;
// Faults stop this long before the requested minutes are up. A 3 minute run injects for 180000 -
// 40000 = 140000 ms, and a run of 40 s or less gets no faults at all.
constexpr int64_t kCalmMs = 40000;
constexpr int64_t kWarmUpMs = 120000;
constexpr int64_t kLiveFrameAgeMs = 3000;
constexpr int kResplitEvery = 10;  // faults
// Growth is measured from the end of the warm-up, and reaching the bound exactly still passes: 96
// * 1024 = 98304 kB for resident memory.
constexpr long kRssGrowthKb = 96 * 1024;
constexpr int kFdGrowth = 32;
constexpr int kThreadGrowth = 48;
constexpr int64_t kProgressEveryMs = 60000;

struct Options {
    std::string home, fleet, control;
    double minutes = 3;
    uint32_t seed = 1;
    std::string trace;  // a device whose faults and objects are logged as the run goes
};

// Deadlines, undo times and the age of the last video frame are all worked out from this clock, so
// don't mix in times from another one.
int64_t NowMs() {
    return client::MediaClock::SteadyMs();
}

// The objects a device list entry stands for: itself, or a recorder's four channels.
std::vector<CCDevInfo*> Objects(CCDevInfo* dev) {
    // Callers loop over the result, so a recorder counts as online or recovered only when all its
    // channels do.
    if (auto* wvr = dynamic_cast<client::CWvrInfo*>(dev)) {
        std::vector<CCDevInfo*> out;
        for (int k = 0; k < client::CNasInfo::kChannelCount; ++k) {
            out.push_back(wvr->Channel(k));
        }
        return out;
    }
    return {dev};
}

// Run does the set-up that the other methods rely on (by_id_, grid_, expected_pane_, schedule_)
// and then calls Inject, Resplit and Check in turn from one loop. The options and the main window
// are held by reference and must outlive this object.
class Soak {
  public:
    Soak(const Options& o, client::CVantorMain& main) : o_(o), main_(main) {}

    int Run();

  private:
    // A fault waiting for its device to come back. Inject removes an older entry for the same
    // device first, so a device has at most one.
    struct Pending {
        std::string id;
        int64_t ready_ms;     // the fault is over from here on
        int64_t deadline_ms;  // recovered by then, or missed
        std::string label;
    };

    bool Live(CCDevInfo* obj) const;
    bool Recovered(const std::string& id) const;
    // What each object of a device that missed its bound is doing (state, session, pane).
    void Describe(const std::string& id) const;
    void Inject();
    void Resplit();
    void Check();
    void Send(const std::string& command);

    const Options& o_;
    client::CVantorMain& main_;
    client::CPlayerContainer* grid_ = nullptr;
    // Filled once at the start of Run. The pointers come from the main window's registry and are
    // not deleted here.
    std::map<std::string, CCDevInfo*> by_id_;
    std::map<CCDevInfo*, int> expected_pane_;  // objects that showed video after warm-up
    std::deque<std::pair<int64_t, std::vector<std::string>>> undo_;
    std::vector<Pending> pending_;
    // One entry per fault that ended in a recovery, so its size is also the recovered count in the
    // report.
    std::vector<int64_t> recovery_ms_;
    std::map<std::string, int> missed_by_label_;
    std::map<std::string, int> faults_by_label_;
    int faults_ = 0, missed_ = 0, control_errors_ = 0, resplits_ = 0, redrops_ = 0;
    // Created in Run, because the schedule needs the device list and that is read from the
    // registry there.
    std::unique_ptr<FaultSchedule> schedule_;
};

// An answer passes when it begins with "ok"; rfind with position 0 looks at the start of the
// string and nowhere else. Anything else is counted, and a single such answer makes the whole run
// exit 1.
void Soak::Send(const std::string& command) {
    const std::string answer = client::test::DevsimCommand(o_.control, command);
    if (answer.rfind("ok", 0) != 0) {
        ++control_errors_;
        std::fprintf(stderr, "soak: '%s' -> %s\n", command.c_str(), answer.c_str());
    }
}

// An object that had no pane after warm-up needs only to be online. One that had a pane must also
// be playing on that same pane.
bool Soak::Live(CCDevInfo* obj) const {
    if (!obj->IsOnline()) {
        return false;
    }
    const auto it = expected_pane_.find(obj);
    if (it == expected_pane_.end()) {
        return true;
    }
    CPlayerBase* pane = grid_->Pane(it->second);
    // All conditions must hold at once, as a bound pane may still be showing an old picture. With
    // the last frame at 5000, the object is live at 7999 (age 2999) and no longer at 8000.
    return pane != nullptr && pane->BoundDevice() == obj && obj->video_running &&
           NowMs() - obj->last_video_frame_ms.load() < kLiveFrameAgeMs && !pane->ShowsNoSignal();
}

void Soak::Describe(const std::string& id) const {
    const auto it = by_id_.find(id);
    if (it == by_id_.end()) {
        return;
    }
    for (CCDevInfo* obj : Objects(it->second)) {
        const auto p = expected_pane_.find(obj);
        // Stays null for an object without an expected pane, which then prints as pane -1, bound
        // 0, no signal 0. The grid is checked too, since it may not exist after a failed warm-up.
        CPlayerBase* pane = p != expected_pane_.end() && grid_ ? grid_->Pane(p->second) : nullptr;
        // Zero is treated as no frame so far and printed as -1, not as an age counted from the
        // clock's origin.
        const int64_t last = obj->last_video_frame_ms.load();
        std::fprintf(
            stderr,
            "soak:   channel %d: state %d, handle %d, retry pending %d, video %d, pane %d "
            "bound %d, no signal %d, last frame %lld ms ago, reconnects %d (asked %d), "
            "frames %llu\n",
            obj->ChannelIndex(), obj->state(), obj->handle, obj->AutoReconnectPending() ? 1 : 0,
            obj->video_running.load(), p != expected_pane_.end() ? p->second : -1,
            pane != nullptr && pane->BoundDevice() == obj ? 1 : 0,
            pane != nullptr && pane->ShowsNoSignal() ? 1 : 0,
            last != 0 ? static_cast<long long>(NowMs() - last) : -1LL, obj->auto_reconnects(),
            obj->reconnects_asked(), static_cast<unsigned long long>(obj->video_frames.load()));
    }
}

// An id missing from by_id_ counts as recovered, since there is no object to wait for.
bool Soak::Recovered(const std::string& id) const {
    const auto it = by_id_.find(id);
    if (it == by_id_.end()) {
        return true;
    }
    for (CCDevInfo* obj : Objects(it->second)) {
        if (!Live(obj)) {
            return false;
        }
    }
    return true;
}

// Sends the fault's commands at once, queues its undo and opens a Pending entry. Check later does
// the undo and the judging.
void Soak::Inject() {
    Fault f = schedule_->Next();
    ++faults_;
    if (!o_.trace.empty() && f.device == o_.trace) {
        std::string all;
        for (const std::string& c : f.commands) {
            all += (all.empty() ? "" : "; ") + c;
        }
        std::fprintf(stderr, "soak: trace %lld ms: fault '%s': %s (undo after %lld ms)\n",
                     static_cast<long long>(NowMs()), f.label.c_str(), all.c_str(),
                     static_cast<long long>(f.undo_after_ms));
    }
    ++faults_by_label_[f.label];
    for (const std::string& c : f.commands) {
        Send(c);
    }
    // Read after the commands have been answered, so time spent on the control socket doesn't
    // shorten the recovery period.
    const int64_t now = NowMs();
    const int64_t ready = now + f.undo_after_ms;
    if (!f.undo.empty()) {
        undo_.push_back({ready, f.undo});
    }
    // A new fault on a device still recovering restarts its clock.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [&](const Pending& p) { return p.id == f.device; }),
                   pending_.end());
    // Commands answered at 10000 with an undo after 5000 give ready = 15000: recovery is accepted
    // from 16000 on and the deadline is 90000. The entry removed above counts neither as recovered
    // nor as missed.
    pending_.push_back({f.device, ready + 1000, ready + kRecoveryBoundMs, f.label});
}

// Check doesn't run while this method pumps events, so an undo that falls due meanwhile goes out
// on the next Check.
void Soak::Resplit() {
    // The user shrinks the grid (the panes past 9 stop), then grows it again and drops the
    // devices back onto their panes.
    auto* view = main_.findChild<client::CCVantorMainDlg*>("129");
    // Events are pumped after both splits so that the window handles the change before the panes
    // are looked up again.
    view->SetSplit(9);
    bench::PumpEvents(1500);
    view->SetSplit(16);
    bench::PumpEvents(300);
    ++resplits_;
    for (const auto& [obj, index] : expected_pane_) {
        // Panes 0 to 8 exist in both splits, so their devices need no new drop.
        if (index < 9) {
            continue;
        }
        CPlayerBase* pane = grid_->Pane(index);
        if (pane == nullptr || pane->BoundDevice() == obj) {
            continue;
        }
        // Counted before the way is chosen, so the reported pane drops include devices that are
        // offline and merely get their pane assigned.
        ++redrops_;
        // An online device that is not a recorder takes the same path as a mouse drop, which is
        // given a screen position, hence the pane's centre in global coordinates. Recorder
        // channels are started on the pane directly with their channel index.
        if (obj->kind() != client::kKindRecorder && obj->IsOnline()) {
            main_.layout()->OnDeviceDropped(obj, pane->mapToGlobal(pane->rect().center()));
        } else if (obj->IsOnline()) {
            obj->StartVideo(pane, obj->identity.video_mode, obj->ChannelIndex());
        } else {
            obj->AssignPane(pane);  // starts when it is back, as at start-up
        }
    }
}

// Sends the undo commands that are due, then settles pending faults. Run calls it about every 250
// ms, which limits how finely recovery times are measured.
void Soak::Check() {
    const int64_t now = NowMs();
    while (!undo_.empty() && undo_.front().first <= now) {
        for (const std::string& c : undo_.front().second) {
            Send(c);
        }
        undo_.pop_front();
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        // Recovery is tested before the deadline, so a device found live on the first pass after
        // its deadline still counts as recovered.
        if (now >= it->ready_ms && Recovered(it->id)) {
            // Adds back the second by which ready_ms was delayed, so the time runs from the
            // planned end of the fault. With ready_ms 16000 and the device seen live at 18500 the
            // result is 3500; the smallest possible value is 1000.
            recovery_ms_.push_back(now - it->ready_ms + 1000);
            it = pending_.erase(it);
        } else if (now > it->deadline_ms) {
            ++missed_;
            ++missed_by_label_[it->label];
            std::fprintf(stderr, "soak: %s not back %lld s after '%s'\n", it->id.c_str(),
                         static_cast<long long>(kRecoveryBoundMs / 1000), it->label.c_str());
            Describe(it->id);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

// Goes through warm-up, faults, calm and report in that order, and returns the exit code: 0 when
// all bounds are kept, otherwise 1.
int Soak::Run() {
    const int64_t start = NowMs();
    auto* view = main_.findChild<client::CCVantorMainDlg*>("129");
    client::DeviceRegistry& reg = main_.registry();
    std::vector<SoakDevice> devices;
    for (size_t i = 0; i < reg.size(); ++i) {
        CCDevInfo* dev = reg.at(i);
        const std::string id = client::FieldText(dev->identity.device_id);
        by_id_[id] = dev;
        devices.push_back({id, std::to_string(dev->kind())});
    }
    schedule_ = std::make_unique<FaultSchedule>(o_.seed, devices);

    // Warm-up: every device online and the first panes playing.
    auto all_online = [&] {
        for (const auto& [id, dev] : by_id_) {
            for (CCDevInfo* obj : Objects(dev)) {
                if (!obj->IsOnline()) {
                    return false;
                }
            }
        }
        return true;
    };
    // Ends early once the grid exists and all objects are online. When the time runs out the run
    // goes on regardless, and the objects still offline are listed below.
    while (NowMs() - start < kWarmUpMs && !(view->grid() && all_online())) {
        bench::PumpEvents(200);
    }
    // May be null here. Live and Resplit use it without a check, but only for entries of
    // expected_pane_, which stays empty without a grid.
    grid_ = view->grid();
    bench::PumpEvents(5000);  // streams settle
    int online = 0, objects = 0;
    for (const auto& [id, dev] : by_id_) {
        for (CCDevInfo* obj : Objects(dev)) {
            ++objects;
            online += obj->IsOnline() ? 1 : 0;
        }
    }
    for (int k = 0; grid_ && k < grid_->pane_count(); ++k) {
        CPlayerBase* pane = grid_->Pane(k);
        if (CCDevInfo* obj = pane ? pane->BoundDevice() : nullptr) {
            // This snapshot is what "live again" is measured against later: an object has to
            // return to the pane it holds now. An object bound to two panes keeps the higher
            // index.
            expected_pane_[obj] = k;
        }
    }
    const int64_t warm_ms = NowMs() - start;
    for (const auto& [id, dev] : by_id_) {
        for (CCDevInfo* obj : Objects(dev)) {
            if (!obj->IsOnline()) {
                std::fprintf(stderr,
                             "soak: after warm-up %s (kind %d, channel %d) is in state %d\n",
                             id.c_str(), obj->kind(), obj->ChannelIndex(), obj->state());
            }
        }
    }
    // Taken after the warm-up, so that memory, descriptors and threads needed to start the client
    // and its streams don't count as growth.
    const ProcessStats before = ProcessStats::Now();
    std::map<CCDevInfo*, uint64_t> frames_before;
    for (const auto& [obj, k] : expected_pane_) {
        frames_before[obj] = obj->video_frames.load();
    }

    // The run's minutes count from the end of the warm-up.
    const int64_t fault_end = NowMs() + static_cast<int64_t>(o_.minutes * 60000) - kCalmMs;
    int64_t next_fault = NowMs();
    int64_t next_progress = NowMs() + kProgressEveryMs;
    int64_t next_trace = NowMs();
    while (NowMs() < fault_end) {
        if (NowMs() >= next_progress) {
            const ProcessStats now = ProcessStats::Now();
            std::fprintf(stderr,
                         "soak: %lld s, faults %d, rss %ld kB (anonymous %ld), heap %ld kB (held "
                         "%ld), threads %d\n",
                         static_cast<long long>((NowMs() - start) / 1000), faults_, now.rss_kb,
                         now.rss_anon_kb, now.heap_kb, now.heap_held_kb, now.threads);
            // Steps from the previous due time, not from now, so the progress lines don't drift
            // when a pass takes long.
            next_progress += kProgressEveryMs;
        }
        if (!o_.trace.empty() && NowMs() >= next_trace) {
            std::fprintf(stderr, "soak: trace %lld ms:\n", static_cast<long long>(NowMs()));
            Describe(o_.trace);
            next_trace = NowMs() + 5000;
        }
        if (NowMs() >= next_fault) {
            Inject();
            if (faults_ % kResplitEvery == 0) {
                Resplit();
            }
            // Counted from after the injection and any re-split, so slow commands stretch the gap
            // between faults and never cause a burst of them.
            next_fault = NowMs() + kFaultEveryMs;
        }
        Check();
        bench::PumpEvents(250);
    }
    // Calm: whatever a fault left behind is undone now; every device must be back.
    while (!undo_.empty()) {
        // A due time of 0 has always passed, so Check sends at least this entry and removes it,
        // and the loop ends.
        undo_.front().first = 0;
        Check();
    }
    const int64_t calm_start = NowMs();
    // The limit is 75000 + 5000 = 80000 ms, which leaves Check a little time past a deadline to
    // record a miss.
    while (!pending_.empty() && NowMs() - calm_start < kRecoveryBoundMs + 5000) {
        Check();
        bench::PumpEvents(250);
    }
    bool all_live = false;
    // Looks at all devices, including those whose faults are already settled, because one may have
    // dropped again since. It shares calm_start with the loop above, so at least some 5 s remain
    // for it.
    while (NowMs() - calm_start < kRecoveryBoundMs + 10000) {
        all_live = true;
        for (const auto& [id, dev] : by_id_) {
            all_live = all_live && Recovered(id);
        }
        if (all_live) {
            break;
        }
        bench::PumpEvents(500);
    }
    const ProcessStats after = ProcessStats::Now();

    std::vector<uint64_t> frames;
    for (const auto& [obj, k] : expected_pane_) {
        frames.push_back(obj->video_frames.load() - frames_before[obj]);
    }
    std::sort(frames.begin(), frames.end());
    std::vector<int64_t> rec = recovery_ms_;
    std::sort(rec.begin(), rec.end());
    auto pct = [&](double q) {
        // The index is rounded down: with 5 recoveries, 0.9 * 4 = 3.6 picks index 3, and 1.0 picks
        // index 4, the largest.
        return rec.empty() ? 0 : rec[static_cast<size_t>(q * (rec.size() - 1))];
    };
    int reconnects = 0;
    for (const auto& [id, dev] : by_id_) {
        for (CCDevInfo* obj : Objects(dev)) {
            // Totals since the objects were created, so reconnects during the warm-up are
            // included.
            reconnects += obj->auto_reconnects();
        }
    }
    const int recovered = static_cast<int>(recovery_ms_.size());
    // Replaced faults are in neither count, so recovered + missed_ can be smaller than faults_.
    // Without faults the fraction is reported as 1.
    const double fraction = faults_ ? static_cast<double>(recovered) / (recovered + missed_) : 1.0;
    std::printf("minutes: %.1f\nseed: %u\ndevices: %zu (objects %d)\n", o_.minutes, o_.seed,
                by_id_.size(), objects);
    std::printf("warm-up: %lld s, online %d of %d, panes playing %zu\n",
                static_cast<long long>(warm_ms / 1000), online, objects, expected_pane_.size());
    std::printf("faults: %d", faults_);
    for (const auto& [label, n] : faults_by_label_) {
        std::printf(" %s=%d", label.c_str(), n);
    }
    std::printf("\nresplits: %d, pane drops: %d, control errors: %d\n", resplits_, redrops_,
                control_errors_);
    std::printf("recovered within %lld s: %d of %d (fraction %.3f)",
                static_cast<long long>(kRecoveryBoundMs / 1000), recovered, recovered + missed_,
                fraction);
    for (const auto& [label, n] : missed_by_label_) {
        std::printf(" missed-%s=%d", label.c_str(), n);
    }
    std::printf("\nrecovery ms: p50 %lld p90 %lld max %lld\n", static_cast<long long>(pct(0.5)),
                static_cast<long long>(pct(0.9)), static_cast<long long>(pct(1.0)));
    std::printf("automatic reconnects: %d\n", reconnects);
    std::printf("after calm: every device online and every pane live: %s\n",
                all_live ? "yes" : "no");
    // For an even number of panes the median is the upper of the middle two: index 8 of 16.
    std::printf("frames received per pane: min %llu median %llu max %llu\n",
                static_cast<unsigned long long>(frames.empty() ? 0 : frames.front()),
                static_cast<unsigned long long>(frames.empty() ? 0 : frames[frames.size() / 2]),
                static_cast<unsigned long long>(frames.empty() ? 0 : frames.back()));
    std::printf("rss kB: %ld -> %ld (bound +%ld)\n", before.rss_kb, after.rss_kb, kRssGrowthKb);
    std::printf("heap in use kB: %ld -> %ld\n", before.heap_kb, after.heap_kb);
    std::printf("descriptors: %d -> %d (bound +%d)\n", before.fds, after.fds, kFdGrowth);
    std::printf("threads: %d -> %d (bound +%d)\n", before.threads, after.threads, kThreadGrowth);
    std::fflush(stdout);
    // Heap figures are reported but not judged. An empty expected_pane_ fails the run, since
    // without any playing pane the video checks would have passed untested.
    const bool ok = missed_ == 0 && all_live && control_errors_ == 0 &&
                    after.rss_kb - before.rss_kb <= kRssGrowthKb &&
                    after.fds - before.fds <= kFdGrowth &&
                    after.threads - before.threads <= kThreadGrowth && !expected_pane_.empty();
    return ok ? 0 : 1;
}

// Reads name and value pairs; a last argument without a value is ignored. An unknown name fails,
// and so does a --minutes value that is not a number, because atof turns it into 0.
bool ParseArgs(int argc, char** argv, Options* o) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--home") {
            o->home = v;
        } else if (k == "--fleet") {
            o->fleet = v;
        } else if (k == "--control") {
            o->control = v;
        } else if (k == "--minutes") {
            o->minutes = std::atof(v.c_str());
        } else if (k == "--trace") {
            o->trace = v;
        } else if (k == "--seed") {
            o->seed = static_cast<uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
        } else {
            return false;
        }
    }
    return !o->home.empty() && !o->control.empty() && o->minutes > 0;
}

}  // namespace
}  // namespace vantor::soak

int main(int argc, char** argv) {
    using namespace vantor;
    soak::Options o;
    if (!soak::ParseArgs(argc, argv, &o)) {
        std::fprintf(stderr,
                     "usage: vantor_soak --home DIR --control SOCKET --minutes M [--seed S] "
                     "[--trace DEVICE_ID]\n");
        return 2;
    }
    client::TuneAllocator();  // as the client does
    QApplication qt(argc, argv);
    client::AppContext app;
    bench::LoadBenchApp(app, o.home);
    int rc;
    {
        // The inner block destroys the main window before the application context and
        // QApplication, which it was built on.
        client::CVantorMain main(app, true);
        if (!main.LoginAndShow(500, true)) {
            std::fprintf(stderr, "soak: login failed\n");
            return 1;
        }
        soak::Soak run(o, main);
        rc = run.Run();
        main.close();  // writes the device list, stops every device
    }
    return rc;
}
