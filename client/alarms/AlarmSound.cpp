/*
 * Passes chime requests to one worker thread through a single pending slot guarded by the lock.
 * The worker sleeps until a request or a stop arrives, synthesizes the chime and opens the output
 * on demand. It gives up the lock around the slow device work, so Play hardly waits.
 */
#include "AlarmSound.h"

#include <chrono>

#include "AlarmChime.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"
#include "platform/tarsil/SoundOutput.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

AlarmSound::AlarmSound(QObject* parent) : QObject(parent) {
    worker_ = std::thread([this] { Run(); });
}

AlarmSound::~AlarmSound() {
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and
        // falling asleep. A chime still pending is dropped.
        vantor::LockGuard lock(mu_);
        stop_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void AlarmSound::Play(int index) {
    {
        vantor::LockGuard lock(mu_);
        pending_ = index;
    }
    wake_.notify_all();
}

void AlarmSound::Run() {
    vantor::NameThisThread("vantor-chime");
    tarsil::SoundOutput out;
    bool open = false;
    bool failure_told = false;
    vantor::LockGuard lock(mu_);
    while (!stop_) {
        if (pending_ < 0) {
            if (!open) {
                wake_.wait(lock,
                           [this]() NO_THREAD_SAFETY_ANALYSIS { return stop_ || pending_ >= 0; });
                continue;
            }
            const bool woken = wake_.wait_for(
                lock, std::chrono::milliseconds(kIdleCloseMs),
                [this]() NO_THREAD_SAFETY_ANALYSIS { return stop_ || pending_ >= 0; });
            if (!woken) {
                lock.unlock();
                out.close();
                open = false;
                lock.lock();
            }
            continue;
        }
        const int index = pending_;
        // Cleared before unlocking, so an index that Play stores while this chime is handled is
        // kept for the next pass.
        pending_ = -1;
        lock.unlock();
        const std::vector<uint8_t> alaw = AlarmChime::ALaw(index);
        if (!alaw.empty()) {
            // A failed open is tried again at the next chime; only the trace line is limited to
            // one.
            open = open || out.open();
            if (open) {
                out.play(alaw.data(), alaw.size(), AlarmChime::kRate, 1);
                played_.fetch_add(1);
            } else if (!failure_told) {
                failure_told = true;
                DebugOut("alarm sound: no sound output, chimes are skipped\n");
            }
        }
        lock.lock();
    }
    lock.unlock();
    out.close();
    tarsil::SoundOutput::ThreadEnds();
}

}  // namespace vantor::client
