// The client under a fleet that misbehaves: the whole desktop client runs in this process on
// an X display against a simulator fleet, while a seeded schedule of faults goes to the
// simulator's control socket, the grid is re-split and devices are dropped onto panes again.
// After each fault the hit device must be online again, and its pane live again, within the
// recovery bound. Prints a report (one "key: value" line each) and exits 1 when a bound is
// missed.
//
// Usage: vantor_soak --home DIR --fleet FLEET.xml --control SOCKET --minutes M [--seed S]
//        (run by bench/soak/run_soak.sh, which prepares the folder and starts the simulator)
#include <malloc.h>
#include <QApplication>
#include <QPoint>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "../common/BenchApp.h"
#include "../common/ThreadNames.h"
#include "FaultSchedule.h"
#include "ProcessStats.h"
#include "client/app/CCLayoutCtrVecDlg.h"
#include "client/app/CCVantorMainDlg.h"
#include "client/app/CVantorMain.h"
#include "client/core/AllocatorTuning.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/core/InstallLayout.h"
#include "client/core/InstanceLock.h"
#include "client/core/PostMessage.h"
#include "client/core/SignalShutdown.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaClock.h"
#include "client/devices/MediaSettings.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"
#include "tests/client/DevsimControl.h"

namespace vantor::soak {
namespace {

using Clock = std::chrono::steady_clock;
using client::CCDevInfo;
using client::CPlayerBase;

constexpr int64_t kRecoveryBoundMs = 75000;  // back-off cap 30 s + attempts + stream start
constexpr int64_t kFaultEveryMs = 3000;
constexpr int64_t kCalmMs = 40000;
constexpr int64_t kWarmUpMs = 120000;
constexpr int64_t kLiveFrameAgeMs = 3000;
constexpr int kResplitEvery = 10;  // faults
constexpr long kRssGrowthKb = 96 * 1024;
// Resident size after warm-up, as a least-squares line through a sample every 30 s: the first
// minutes (caches, pools and the allocator filling up) are left out, and a window shorter
// than kTrendMinWindowMs is reported but not judged (too short to tell a trend from noise).
constexpr int64_t kRssSampleEveryMs = 30000;
constexpr int64_t kTrendSkipMs = 10 * 60000;
constexpr int64_t kTrendMinWindowMs = 20 * 60000;
constexpr double kRssTrendMbPerHour = 5.0;
// Every pane receives at least this share of the frames its stream sends while its device has
// no fault pending (the grid's re-splits stop the panes past 9 for a moment, and a fault's
// recovery is counted from when the fault is over).
constexpr int kFleetFps = 10;  // gen_fleet.py's main streams
constexpr double kMinFrameShare = 0.7;
constexpr int kFdGrowth = 32;
constexpr int kThreadGrowth = 48;
constexpr int64_t kProgressEveryMs = 60000;

struct Options {
    std::string home, fleet, control;
    double minutes = 3;
    uint32_t seed = 1;
    std::string trace;        // a device whose faults and objects are logged as the run goes
    std::string fault_log;    // each device's time under a fault, for the recordings' check
    bool add_device = false;  // adds a device half-way, as the add dialog does
};

// Set from the client's own signal handling (SignalShutdown, on the user-interface thread):
// the run loop stops at its next turn and closes as the client does.
bool g_terminate = false;
long g_terminated_by = 0;  // the sender's process ID
const client::SignalShutdown* g_signals = nullptr;

int64_t WallMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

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

class Soak {
  public:
    Soak(const Options& o, client::CVantorMain& main) : o_(o), main_(main) {}

    int Run();

  private:
    // A device under fault. A new fault on a device still recovering joins its entry (the
    // clock restarts) so that both are judged: recovered together or missed together.
    struct Pending {
        std::string id;
        int64_t ready_ms;     // the last fault is over from here on
        int64_t deadline_ms;  // recovered by then, or missed
        std::vector<std::string> labels;
        int64_t since_ms;  // the first fault hit; the device counts as down from here
        int64_t since_wall_ms;
    };

    // Online and, on its pane, showing frames received after fresh_after_ms (a frame from
    // before a fault does not tell that the device is back).
    bool Live(CCDevInfo* obj, int64_t fresh_after_ms = 0) const;
    bool Recovered(const std::string& id, int64_t fresh_after_ms = 0) const;
    // What each object of a device that missed its bound is doing (state, session, pane).
    void Describe(const std::string& id) const;
    void Inject();
    void Resplit();
    void Check();
    void Send(const std::string& command);
    // The device's entry leaves pending_: its time under fault is added up and logged.
    void Resolve(const Pending& p, int64_t now);
    void SampleRss();
    // A device the user adds (a name with XML's special signs and non-ASCII letters), logged
    // for the check of the saved list.
    void AddDevice();

    const Options& o_;
    client::CVantorMain& main_;
    client::CPlayerContainer* grid_ = nullptr;
    std::map<std::string, CCDevInfo*> by_id_;
    std::map<CCDevInfo*, int> expected_pane_;  // objects that showed video after warm-up
    std::deque<std::pair<int64_t, std::vector<std::string>>> undo_;
    std::vector<Pending> pending_;
    std::vector<int64_t> recovery_ms_;
    std::map<std::string, int> missed_by_label_;
    std::map<std::string, int> faults_by_label_;
    std::map<std::string, int64_t> down_ms_;             // per device, time with a fault pending
    std::map<std::string, bool> short_alarm_armed_;      // the next alarm goes out short
    std::vector<std::pair<int64_t, long>> rss_samples_;  // (ms since warm-up end, kB)
    int64_t warm_end_ms_ = 0, next_rss_sample_ = 0;
    FILE* fault_log_ = nullptr;
    bool added_ = false;
    int faults_ = 0, missed_ = 0, recovered_faults_ = 0, joined_ = 0, control_errors_ = 0,
        resplits_ = 0, redrops_ = 0;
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

bool Soak::Live(CCDevInfo* obj, int64_t fresh_after_ms) const {
    if (!obj->IsOnline()) {
        return false;
    }
    const auto it = expected_pane_.find(obj);
    if (it == expected_pane_.end()) {
        return true;
    }
    CPlayerBase* pane = grid_->Pane(it->second);
    const int64_t last = obj->last_video_frame_ms.load();
    return pane != nullptr && pane->BoundDevice() == obj && obj->video_running &&
           NowMs() - last < kLiveFrameAgeMs && last > fresh_after_ms && !pane->ShowsNoSignal();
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

bool Soak::Recovered(const std::string& id, int64_t fresh_after_ms) const {
    const auto it = by_id_.find(id);
    if (it == by_id_.end()) {
        return true;
    }
    for (CCDevInfo* obj : Objects(it->second)) {
        if (!Live(obj, fresh_after_ms)) {
            return false;
        }
    }
    return true;
}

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
    const int64_t now = NowMs();
    const int64_t ready = now + f.undo_after_ms;
    if (!f.undo.empty()) {
        undo_.push_back({ready, f.undo});
    }
    const auto earlier = std::find_if(pending_.begin(), pending_.end(),
                                      [&](const Pending& p) { return p.id == f.device; });
    // A malformed fault is a one-shot the simulator keeps until the output it spoils (the last
    // one set wins): a short alarm waits for the device's next alarm, however much later.
    std::string garbled;
    if (f.label == "malformed" && !f.commands.empty()) {
        const std::string& c = f.commands.front();
        short_alarm_armed_[f.device] =
            c.size() >= 10 && c.compare(c.size() - 10, 10, "shortalarm") == 0;
    } else if (f.label == "alarm") {
        if (short_alarm_armed_[f.device]) {
            garbled = "shortalarm";
        }
        short_alarm_armed_[f.device] = false;
    }
    if (fault_log_ != nullptr && f.label == "alarm") {
        // With the faults the device was still under: one that cut its session leaves the
        // alarm without a session to arrive on, and one sent short on purpose is dropped by
        // the client; the file check does not expect a photo of either.
        std::string under = garbled;
        if (earlier != pending_.end()) {
            for (const std::string& label : earlier->labels) {
                under += (under.empty() ? "" : "+") + label;
            }
        }
        std::fprintf(fault_log_, "alarm %s %lld %s\n", f.device.c_str(),
                     static_cast<long long>(WallMs()), under.empty() ? "-" : under.c_str());
        std::fflush(fault_log_);
    }
    if (earlier != pending_.end()) {
        ++joined_;
        earlier->labels.push_back(f.label);
        earlier->ready_ms = std::max(earlier->ready_ms, ready + 1000);
        earlier->deadline_ms = std::max(earlier->deadline_ms, ready + kRecoveryBoundMs);
        return;
    }
    pending_.push_back(
        {f.device, ready + 1000, ready + kRecoveryBoundMs, {f.label}, now, WallMs()});
}

void Soak::Resolve(const Pending& p, int64_t now) {
    down_ms_[p.id] += now - p.since_ms;
    if (fault_log_ != nullptr) {
        std::fprintf(fault_log_, "down %s %lld %lld\n", p.id.c_str(),
                     static_cast<long long>(p.since_wall_ms),
                     static_cast<long long>(p.since_wall_ms + (now - p.since_ms)));
        std::fflush(fault_log_);
    }
}

void Soak::AddDevice() {
    static const char kName[] = "Porch & <side> \"gate\" \xc3\xbc\xc3\x9f";
    static const char kId[] = "VSIMADD001SIMAA";
    static const char kUser[] = "admin";
    static const char kPassword[] = "p&w<>\"'d";
    auto added = client::DeviceRegistry::MakeDevice(client::kKindSwitch);
    std::snprintf(added->identity.name, sizeof added->identity.name, "%s", kName);
    std::snprintf(added->identity.device_id, sizeof added->identity.device_id, "%s", kId);
    std::snprintf(added->identity.user, sizeof added->identity.user, "%s", kUser);
    std::snprintf(added->identity.password, sizeof added->identity.password, "%s", kPassword);
    added->identity.connection_mode = client::kConnectP2p;
    client::PostMessage(main_.layout(), client::kMsgDeviceAdded,
                        reinterpret_cast<uintptr_t>(added.release()), 0);
    if (fault_log_ != nullptr) {
        std::fprintf(fault_log_, "added\t%s\t%s\t%s\t%s\t%d\n", kId, kName, kUser, kPassword,
                     client::kKindSwitch);
        std::fflush(fault_log_);
    }
}

void Soak::SampleRss() {
    const int64_t now = NowMs();
    if (now < next_rss_sample_) {
        return;
    }
    rss_samples_.push_back({now - warm_end_ms_, ProcessStats::Now().rss_kb});
    next_rss_sample_ = now + kRssSampleEveryMs;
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

void Soak::Check() {
    const int64_t now = NowMs();
    while (!undo_.empty() && undo_.front().first <= now) {
        for (const std::string& c : undo_.front().second) {
            Send(c);
        }
        undo_.pop_front();
    }
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now >= it->ready_ms && Recovered(it->id, it->ready_ms - 1000)) {
            recovery_ms_.push_back(now - it->ready_ms + 1000);
            recovered_faults_ += static_cast<int>(it->labels.size());
            Resolve(*it, now);
            it = pending_.erase(it);
        } else if (now > it->deadline_ms) {
            missed_ += static_cast<int>(it->labels.size());
            std::string all;
            for (const std::string& label : it->labels) {
                ++missed_by_label_[label];
                all += (all.empty() ? "" : "+") + label;
            }
            std::fprintf(stderr, "soak: %s not back %lld s after '%s'\n", it->id.c_str(),
                         static_cast<long long>(kRecoveryBoundMs / 1000), all.c_str());
            Describe(it->id);
            Resolve(*it, now);
            it = pending_.erase(it);
        } else {
            ++it;
        }
    }
}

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
    if (!o_.fault_log.empty()) {
        fault_log_ = std::fopen(o_.fault_log.c_str(), "a");
    }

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
    while (NowMs() - start < kWarmUpMs && !(view->grid() && all_online()) && !g_terminate) {
        bench::PumpEvents(200);
    }
    const int64_t online_ms = NowMs() - start;
    grid_ = view->grid();
    bench::PumpEvents(5000);  // streams settle
    int online = 0, objects = 0;
    for (const auto& [id, dev] : by_id_) {
        for (CCDevInfo* obj : Objects(dev)) {
            ++objects;
            online += obj->IsOnline() ? 1 : 0;
        }
    }
    const int pane_count = grid_ ? grid_->pane_count() : 0;
    for (int k = 0; k < pane_count; ++k) {
        CPlayerBase* pane = grid_->Pane(k);
        if (CCDevInfo* obj = pane ? pane->BoundDevice() : nullptr) {
            expected_pane_[obj] = k;
        }
    }
    // Panes that show a picture now (bound and fed); the rest are named in the log.
    int playing = 0;
    for (const auto& [obj, k] : expected_pane_) {
        if (Live(obj)) {
            ++playing;
        } else {
            std::fprintf(stderr, "soak: after warm-up pane %d is not live\n", k);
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
    const ProcessStats before = ProcessStats::Now();
    std::map<CCDevInfo*, uint64_t> frames_before;
    for (const auto& [obj, k] : expected_pane_) {
        frames_before[obj] = obj->video_frames.load();
    }
    warm_end_ms_ = NowMs();
    next_rss_sample_ = warm_end_ms_;
    int peak_threads = before.threads;

    // The run's minutes count from the end of the warm-up.
    const int64_t fault_end = NowMs() + static_cast<int64_t>(o_.minutes * 60000) - kCalmMs;
    int64_t next_fault = NowMs();
    int64_t next_progress = NowMs() + kProgressEveryMs;
    int64_t next_trace = NowMs();
    const int64_t add_at = o_.add_device ? (NowMs() + fault_end) / 2 : INT64_MAX;
    while (NowMs() < fault_end && !g_terminate) {
        SampleRss();
        if (NowMs() >= add_at && !added_) {
            AddDevice();
            added_ = true;
        }
        if (NowMs() >= next_progress) {
            const ProcessStats now = ProcessStats::Now();
            peak_threads = std::max(peak_threads, now.threads);
            std::fprintf(stderr,
                         "soak: %lld s, faults %d, rss %ld kB (anonymous %ld), heap %ld kB (held "
                         "%ld), threads %d\n",
                         static_cast<long long>((NowMs() - start) / 1000), faults_, now.rss_kb,
                         now.rss_anon_kb, now.heap_kb, now.heap_held_kb, now.threads);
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
            next_fault = NowMs() + kFaultEveryMs;
        }
        Check();
        bench::PumpEvents(250);
    }
    // Calm: whatever a fault left behind is undone now; every device must be back.
    while (!undo_.empty()) {
        undo_.front().first = 0;
        Check();
    }
    const int64_t calm_start = NowMs();
    while (!pending_.empty() && NowMs() - calm_start < kRecoveryBoundMs + 5000 && !g_terminate) {
        SampleRss();
        Check();
        bench::PumpEvents(250);
    }
    // Stopped early (SIGTERM), faults still recovering are reported as open and not judged;
    // otherwise none can be left past its deadline.
    const int open_faults = [&] {
        int n = 0;
        for (const Pending& p : pending_) {
            n += static_cast<int>(p.labels.size());
            Resolve(p, NowMs());
        }
        return n;
    }();
    if (!g_terminate) {
        missed_ += open_faults;
    }
    bool all_live = false;
    while (NowMs() - calm_start < kRecoveryBoundMs + 10000 && !g_terminate) {
        all_live = true;
        for (const auto& [id, dev] : by_id_) {
            all_live = all_live && Recovered(id);
        }
        if (all_live) {
            break;
        }
        bench::PumpEvents(500);
    }
    const int64_t run_ms = NowMs() - warm_end_ms_;
    rss_samples_.push_back({run_ms, ProcessStats::Now().rss_kb});
    const ProcessStats after = ProcessStats::Now();
    peak_threads = std::max(peak_threads, after.threads);

    // Frames per pane against what its stream sent while its device had no fault pending.
    std::vector<double> shares;
    for (const auto& [obj, k] : expected_pane_) {
        const std::string id = client::FieldText(obj->identity.device_id);
        const int64_t up_ms = std::max<int64_t>(1000, run_ms - down_ms_[id]);
        const double sent = static_cast<double>(kFleetFps) * static_cast<double>(up_ms) / 1000.0;
        const double got = static_cast<double>(obj->video_frames.load() - frames_before[obj]);
        shares.push_back(got / sent);
        if (got / sent < kMinFrameShare) {
            std::fprintf(stderr,
                         "soak: pane %d (%s channel %d) received %.0f frames of %.0f sent while "
                         "up\n",
                         k, id.c_str(), obj->ChannelIndex(), got, sent);
        }
    }
    std::sort(shares.begin(), shares.end());
    std::vector<int64_t> rec = recovery_ms_;
    std::sort(rec.begin(), rec.end());
    auto pct = [&](double q) {
        return rec.empty() ? 0 : rec[static_cast<size_t>(q * (rec.size() - 1))];
    };
    int reconnects = 0;
    for (const auto& [id, dev] : by_id_) {
        for (CCDevInfo* obj : Objects(dev)) {
            reconnects += obj->auto_reconnects();
        }
    }
    // Resident size trend: least squares through the samples past the skipped start.
    double slope_mb_h = 0;
    int64_t trend_from = kTrendSkipMs, trend_to = 0;
    {
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const auto& [t, kb] : rss_samples_) {
            if (t < trend_from) {
                continue;
            }
            const double x = static_cast<double>(t) / 3.6e6, y = static_cast<double>(kb) / 1024;
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
            trend_to = t;
        }
        if (n >= 3 && n * sxx - sx * sx > 0) {
            slope_mb_h = (n * sxy - sx * sy) / (n * sxx - sx * sx);
        }
    }
    const bool trend_judged = trend_to - trend_from >= kTrendMinWindowMs;

    std::vector<std::string> missed_bounds;
    auto judge = [&](const char* what, bool ok) {
        if (!ok) {
            missed_bounds.push_back(what);
        }
        return ok ? "ok" : "MISSED";
    };
    const int judged = recovered_faults_ + missed_;
    std::printf("minutes: %.1f\nseed: %u\ndevices: %zu (objects %d)\n",
                static_cast<double>(run_ms) / 60000.0, o_.seed, by_id_.size(), objects);
    if (g_terminate) {
        std::printf("stopped: SIGTERM from process %d after %lld s\n",
                    static_cast<int>(g_terminated_by), static_cast<long long>(run_ms / 1000));
    }
    std::printf("warm-up: %lld s, online %d of %d after %lld s (bound all within %lld s): %s\n",
                static_cast<long long>(warm_ms / 1000), online, objects,
                static_cast<long long>(online_ms / 1000), static_cast<long long>(kWarmUpMs / 1000),
                judge("warm-up online", online == objects));
    std::printf("panes playing after warm-up: %d of %d (bound all): %s\n", playing, pane_count,
                judge("panes playing", pane_count > 0 && playing == pane_count &&
                                           static_cast<int>(expected_pane_.size()) == pane_count));
    std::printf("faults: %d", faults_);
    for (const auto& [label, n] : faults_by_label_) {
        std::printf(" %s=%d", label.c_str(), n);
    }
    std::printf("\nresplits: %d, pane drops: %d, control errors (bound 0): %d: %s\n", resplits_,
                redrops_, control_errors_, judge("control errors", control_errors_ == 0));
    std::printf(
        "faults judged: %d of %d (recovered %d, missed %d, joined a pending one %d, open at "
        "SIGTERM %d): %s\n",
        judged + (g_terminate ? open_faults : 0), faults_, recovered_faults_, missed_, joined_,
        g_terminate ? open_faults : 0,
        judge("faults tallied", judged + (g_terminate ? open_faults : 0) == faults_));
    std::printf("recovered within %lld s (bound all): %d of %d: %s",
                static_cast<long long>(kRecoveryBoundMs / 1000), recovered_faults_, judged,
                judge("recovery", missed_ == 0));
    for (const auto& [label, n] : missed_by_label_) {
        std::printf(" missed-%s=%d", label.c_str(), n);
    }
    std::printf("\nrecovery ms: p50 %lld p90 %lld max %lld\n", static_cast<long long>(pct(0.5)),
                static_cast<long long>(pct(0.9)), static_cast<long long>(pct(1.0)));
    std::printf("automatic reconnects: %d\n", reconnects);
    if (!g_terminate) {
        std::printf("after calm: every device online and every pane live: %s\n",
                    judge("after calm", all_live));
    }
    std::printf(
        "frames per pane, share of those sent while up (bound >= %.2f): min %.2f median %.2f "
        "max %.2f: %s\n",
        kMinFrameShare, shares.empty() ? 0.0 : shares.front(),
        shares.empty() ? 0.0 : shares[shares.size() / 2], shares.empty() ? 0.0 : shares.back(),
        // A run stopped within its first half-minute has too few frames to tell.
        run_ms < 30000
            ? "not judged (run too short)"
            : judge("frames per pane", !shares.empty() && shares.front() >= kMinFrameShare));
    std::printf("rss kB: %ld -> %ld (bound +%ld): %s\n", before.rss_kb, after.rss_kb, kRssGrowthKb,
                judge("rss growth", after.rss_kb - before.rss_kb <= kRssGrowthKb));
    if (trend_judged) {
        std::printf("rss trend after %lld min: %+.1f MB/h over %lld min (bound <= %.1f): %s\n",
                    static_cast<long long>(trend_from / 60000), slope_mb_h,
                    static_cast<long long>((trend_to - trend_from) / 60000), kRssTrendMbPerHour,
                    judge("rss trend", slope_mb_h <= kRssTrendMbPerHour));
    } else {
        std::printf("rss trend: not judged (needs %lld min past the first %lld)\n",
                    static_cast<long long>(kTrendMinWindowMs / 60000),
                    static_cast<long long>(trend_from / 60000));
    }
    std::printf("rss samples kB:");
    for (const auto& [t, kb] : rss_samples_) {
        std::printf(" %lld:%ld", static_cast<long long>(t / 1000), kb);
    }
    std::printf("\nheap in use kB: %ld -> %ld\n", before.heap_kb, after.heap_kb);
    std::printf("descriptors: %d -> %d (bound +%d): %s\n", before.fds, after.fds, kFdGrowth,
                judge("descriptors", after.fds - before.fds <= kFdGrowth));
    std::printf("threads: %d -> %d, peak %d (bound +%d): %s\n", before.threads, after.threads,
                peak_threads, kThreadGrowth,
                judge("threads", after.threads - before.threads <= kThreadGrowth));
    // Threads by name, per device object (a recorder counts as its four channels).
    std::printf("threads at the end by name (per device object):");
    {
        std::vector<std::pair<int, std::string>> rows;
        for (const auto& [name, count] : bench::ThreadsByName()) {
            rows.push_back({count, name});
        }
        std::sort(rows.rbegin(), rows.rend());
        for (const auto& [count, name] : rows) {
            std::printf(" %s=%d (%.2f)", name.c_str(), count,
                        objects ? static_cast<double>(count) / objects : 0.0);
        }
    }
    std::printf("\n");
    std::string all_missed;
    for (const std::string& m : missed_bounds) {
        all_missed += (all_missed.empty() ? "" : ", ") + m;
    }
    std::printf("client bounds missed: %s\n", all_missed.empty() ? "none" : all_missed.c_str());
    std::fflush(stdout);
    if (fault_log_ != nullptr) {
        std::fclose(fault_log_);
    }
    return missed_bounds.empty() ? 0 : 1;
}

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
        } else if (k == "--fault-log") {
            o->fault_log = v;
        } else if (k == "--add-device") {
            o->add_device = v == "1";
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
    // The client's own handling of SIGTERM, SIGINT and SIGHUP. Until the run starts it also
    // ends the event loop of any dialog (a restart that meets the login dialog); the run's own
    // loop pumps events in short nested loops, which a quit would leave unable to pump.
    bool running = false;
    client::SignalShutdown on_signal([&running](int sig) {
        std::fprintf(stderr, "soak: signal %d\n", sig);
        soak::g_terminate = true;
        soak::g_terminated_by = soak::g_signals->sender_pid();
        if (!running) {
            QCoreApplication::exit(0);
        }
    });
    soak::g_signals = &on_signal;
    client::AppContext app;
    bench::LoadBenchApp(app, o.home);
    // Held as the client holds it, so that a second copy started on this folder meets it.
    client::DataFolderSources sources;
    sources.home_arg = o.home;
    client::InstanceLock instance;
    if (instance.Acquire(client::DataPaths::ResolveDataFolder(sources)) !=
        client::InstanceLock::Result::kAcquired) {
        std::fprintf(stderr, "soak: another copy runs on %s\n", o.home.c_str());
        return 1;
    }
    int rc;
    {
        client::CVantorMain main(app, true);
        const bool logged_in = main.LoginAndShow(500, true);
        if (on_signal.requested()) {
            // Not a failure of the run: the stop it was sent came before the soak began.
            std::printf("stopped: signal from process %ld before the run began (logged in %d)\n",
                        soak::g_terminated_by, logged_in ? 1 : 0);
            main.close();
            return 0;
        }
        if (!logged_in) {
            std::fprintf(stderr, "soak: login failed\n");
            return 1;
        }
        running = true;
        soak::Soak run(o, main);
        rc = run.Run();
        main.close();  // writes the device list, stops every device
    }
    return rc;
}
