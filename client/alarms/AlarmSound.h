// Plays the alarm chimes through the player's sound output (Tarsil's SDL output, the one live
// audio uses). The output is opened for a chime and closed again once it has played, so an
// idle client holds no audio device. Without a sound device a chime is skipped (one trace
// line).
//
// Thread: user-interface thread. Ownership: a Qt child of its parent.
#pragma once

#include <QObject>
#include <QTimer>
#include <memory>

namespace tarsil {
class SoundOutput;
}

namespace vantor::client {

class AlarmSound : public QObject {
  public:
    explicit AlarmSound(QObject* parent = nullptr);
    ~AlarmSound() override;

    // Plays chime index (AlarmChime::kAlarm, kBell); a chime still playing is cut short.
    void Play(int index);
    uint64_t played() const { return played_; }

  private:
    std::unique_ptr<tarsil::SoundOutput> out_;
    QTimer close_timer_;
    bool failure_told_ = false;
    uint64_t played_ = 0;
};

}  // namespace vantor::client
