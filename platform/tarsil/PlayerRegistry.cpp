/*
 * Hands out numeric handles for play and talk instances, finds them again and ends them, and runs
 * one repair thread beside them. Creating and repairing need init first; uninit empties both
 * tables under the lock and then stops what it took out. The same pattern holds for a single
 * destroy: the entry leaves the table first, and the slow stop runs unlocked. init also routes
 * FFmpeg's log through a rate limit.
 */
#include "PlayerRegistry.h"

#include <vector>

#include <chrono>
#include <cstdarg>
#include <cstdio>

#include "LogLimiter.h"
#include "RecordRepair.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

extern "C" {
#include <libavutil/log.h>
}

namespace tarsil {

PlayerRegistry& PlayerRegistry::instance() {
    static PlayerRegistry registry;
    return registry;
}

namespace {

constexpr int kLogBurst = 5;              // lines of one kind per window
constexpr int64_t kLogWindow_ms = 60000;  // the window

// FFmpeg's lines as its own logger would write them, but each kind at most kLogBurst times a
// minute: a stream or a disk in trouble repeats one line for every frame.
void boundedAvLog(void* avcl, int level, const char* fmt, va_list vl) {
    if (level > av_log_get_level() || fmt == nullptr) {
        return;
    }
    // Static, so the counts last from one call to the next. The format string is passed as the
    // kind, not the finished text, so lines that differ only in their values count together.
    static LogLimiter limiter(kLogBurst, kLogWindow_ms);
    const int64_t now_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
    uint64_t dropped = 0;
    if (!limiter.admit(fmt, now_ms, &dropped)) {
        return;
    }
    char line[1024];
    // Set afresh for each call, so every line gets its context prefix. Text beyond the 1024 byte
    // buffer is cut.
    int prefix = 1;
    va_list copy;
    va_copy(copy, vl);
    av_log_format_line2(avcl, level, fmt, copy, line, sizeof line, &prefix);
    va_end(copy);
    if (dropped > 0) {
        std::fprintf(stderr, "[tarsil] %llu more lines like the next one were left out\n",
                     static_cast<unsigned long long>(dropped));
    }
    std::fputs(line, stderr);
}

}  // namespace

bool PlayerRegistry::init() {
    // The callback is process-wide and set once, however often init is called; uninit leaves it in
    // place.
    static const bool logInstalled = [] {
        av_log_set_callback(&boundedAvLog);
        return true;
    }();
    (void)logInstalled;
    vantor::LockGuard guard(lock_);
    initialised_ = true;
    return true;
}

PlayerRegistry::~PlayerRegistry() {
    // Set before the join, which would otherwise wait for the whole folder to be repaired.
    repairStop_ = true;
    if (repair_.joinable()) {
        repair_.join();
    }
}

void PlayerRegistry::uninit() {
    std::map<uint32_t, std::shared_ptr<PlayInstance>> plays;
    std::map<uint32_t, std::shared_ptr<TalkInstance>> talks;
    std::thread repair;
    {
        vantor::LockGuard guard(lock_);
        // Cleared in the same locked step as the swaps, so no create can add an instance that this
        // call would miss.
        initialised_ = false;
        plays.swap(plays_);
        talks.swap(talks_);
        repair.swap(repair_);
    }
    if (repair.joinable()) {
        repairStop_ = true;  // the file in hand keeps its original
        repair.join();
    }
    // Stopped outside the lock: their threads may still look handles up.
    for (auto& entry : plays) {
        entry.second->shutdown();
    }
    for (auto& entry : talks) {
        entry.second->stop();
    }
}

bool PlayerRegistry::startRepair(const std::string& folder) {
    vantor::LockGuard guard(lock_);
    if (!initialised_ || repairRunning_) {
        return false;
    }
    // Assigning to a std::thread that is still joinable ends the program, so a finished repair
    // must be joined first. The wait is short: repairRunning_ is cleared as the thread's last
    // step.
    if (repair_.joinable()) {
        repair_.join();  // the last one has ended
    }
    repairStop_ = false;
    // Set before the thread exists, so a second call cannot pass the check while the first is
    // starting.
    repairRunning_ = true;
    repair_ = std::thread([this, folder] {
        vantor::NameThisThread("tarsil-repair");
        RecordRepair::repairAll(folder, &repairStop_);
        repairRunning_ = false;
    });
    return true;
}

uint32_t PlayerRegistry::createPlay() {
    vantor::LockGuard guard(lock_);
    if (!initialised_ || plays_.size() >= kMaxInstances) {
        return 0;
    }
    // Play and talk draw from one counter: a play, a talk and a play get 1, 2 and 3. After
    // 4294967295 it wraps past 0, which means failure, to 1.
    const uint32_t handle = nextHandle_++;
    if (nextHandle_ == 0) {
        nextHandle_ = 1;
    }
    plays_[handle] = std::make_shared<PlayInstance>(handle);
    return handle;
}

uint32_t PlayerRegistry::createTalk() {
    vantor::LockGuard guard(lock_);
    if (!initialised_ || talks_.size() >= kMaxInstances) {
        return 0;
    }
    const uint32_t handle = nextHandle_++;
    if (nextHandle_ == 0) {
        nextHandle_ = 1;
    }
    talks_[handle] = std::make_shared<TalkInstance>();
    return handle;
}

// The instance returned may be shutting down already; its startPlay then refuses.
std::shared_ptr<PlayInstance> PlayerRegistry::play(uint32_t handle) {
    vantor::LockGuard guard(lock_);
    auto it = plays_.find(handle);
    return it == plays_.end() ? nullptr : it->second;
}

std::shared_ptr<TalkInstance> PlayerRegistry::talk(uint32_t handle) {
    vantor::LockGuard guard(lock_);
    auto it = talks_.find(handle);
    return it == talks_.end() ? nullptr : it->second;
}

bool PlayerRegistry::destroyPlay(uint32_t handle) {
    std::shared_ptr<PlayInstance> doomed;
    {
        vantor::LockGuard guard(lock_);
        auto it = plays_.find(handle);
        if (it == plays_.end()) {
            return false;
        }
        // Of two calls with the same handle, one takes the entry and the other finds none and
        // returns false.
        doomed = std::move(it->second);
        plays_.erase(it);
    }
    doomed->shutdown();  // its threads end here; the memory goes with the last user
    return true;
}

bool PlayerRegistry::destroyTalk(uint32_t handle) {
    std::shared_ptr<TalkInstance> doomed;
    {
        vantor::LockGuard guard(lock_);
        auto it = talks_.find(handle);
        if (it == talks_.end()) {
            return false;
        }
        doomed = std::move(it->second);
        talks_.erase(it);
    }
    // Unlocked, so other handles stay usable while this one stops.
    doomed->stop();
    return true;
}

}  // namespace tarsil
