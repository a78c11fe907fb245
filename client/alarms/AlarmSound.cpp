#include "AlarmSound.h"

#include "AlarmChime.h"
#include "DebugOut.h"
#include "platform/tarsil/SoundOutput.h"

namespace vantor::client {

AlarmSound::AlarmSound(QObject* parent)
    : QObject(parent), out_(std::make_unique<tarsil::SoundOutput>()) {
    close_timer_.setSingleShot(true);
    connect(&close_timer_, &QTimer::timeout, this, [this] { out_->close(); });
}

AlarmSound::~AlarmSound() {
    out_->close();
}

void AlarmSound::Play(int index) {
    const std::vector<uint8_t> alaw = AlarmChime::ALaw(index);
    if (alaw.empty()) {
        return;
    }
    if (!out_->open()) {
        if (!failure_told_) {
            failure_told_ = true;
            DebugOut("alarm sound: no sound output, chimes are skipped\n");
        }
        return;
    }
    out_->play(alaw.data(), alaw.size(), AlarmChime::kRate, 1);
    ++played_;
    // Closed once the queue has played out (a margin for the device's own buffer).
    close_timer_.start(AlarmChime::DurationMs(index) + 400);
}

}  // namespace vantor::client
