// Plays the alarm chimes through the player's sound output (Tarsil's SDL output, the one live
// audio uses), on a thread of its own: opening an audio device can take a tenth of a second
// (a sound server over the session bus), and several devices chiming at once must not stall
// the user-interface thread by that much each. The output stays open while chimes follow
// each other and is closed after kIdleCloseMs without one, so an idle client holds no audio
// device. Without a sound device a chime is skipped (one trace line).
//
// Thread: Play from any thread (the user-interface thread in the client); the worker owns the
// output. Ownership: a Qt child of its parent; destruction ends the worker.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <thread>

#include "platform/sync/CriticalLock.h"
#include "platform/sync/ThreadAnnotations.h"

namespace vantor::client {

class AlarmSound : public QObject {
  public:
    static constexpr int kIdleCloseMs = 2000;

    explicit AlarmSound(QObject* parent = nullptr);
    ~AlarmSound() override;

    // Queues chime index (AlarmChime::kAlarm, kBell); a chime not yet started is replaced by
    // the newer one.
    void Play(int index);
    // Chimes handed to the sound output.
    uint64_t played() const { return played_.load(); }

  private:
    void Run();

    vantor::CriticalLock mu_;
    std::condition_variable_any wake_;
    int pending_ GUARDED_BY(mu_) = -1;
    bool stop_ GUARDED_BY(mu_) = false;
    std::atomic<uint64_t> played_{0};
    std::thread worker_;
};

}  // namespace vantor::client
