/*
 * Sends a fixed number of alarms from a worker thread, in bursts paced by a steady clock. start()
 * joins the previous flood before it replaces the callback and the thread, and stop() wakes the
 * worker's timed wait, so the join need not wait out the slice.
 */
#include "AlarmFlood.h"

#include <algorithm>
#include <chrono>
#include "platform/sync/LockGuard.h"

namespace devsim {

AlarmFlood::~AlarmFlood() {
    stop();
}

void AlarmFlood::start(int count, int perSecond, std::function<int()> raise) {
    stop();
    {
        vantor::LockGuard g(mutex_);
        stop_ = false;
    }
    raise_ = std::move(raise);
    running_ = true;
    thread_ = std::thread([this, count, perSecond] { run(count, perSecond); });
}

void AlarmFlood::stop() {
    {
        vantor::LockGuard g(mutex_);
        stop_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
    running_ = false;
}

void AlarmFlood::run(int count, int perSecond) {
    // Alarms go out in bursts every 10 ms, as many as the rate allows for that slice.
    constexpr int kSlice_ms = 10;
    // At 250 per second a slice carries 2 alarms. Below 100 the division gives 0, and the floor of
    // 1 keeps the loop advancing.
    const int perSlice = std::max(1, perSecond * kSlice_ms / 1000);
    auto next = std::chrono::steady_clock::now();
    int left = count;
    while (left > 0) {
        const int burst = std::min(perSlice, left);
        for (int i = 0; i < burst; ++i) {
            raise_();
        }
        left -= burst;
        sent_ += static_cast<uint64_t>(burst);
        next += std::chrono::milliseconds(kSlice_ms);
        vantor::LockGuard g(mutex_);
        if (cv_.wait_until(g, next, [this] { return stop_; })) {
            break;
        }
    }
    running_ = false;
}

}  // namespace devsim
