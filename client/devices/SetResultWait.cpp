/*
 * Tracks one device write at a time as a small state machine. Begin() enters kPending and starts
 * the timer; a matching message in Feed() or the timer's expiry leaves it through Finish(), which
 * reports to the callback, while Cancel() leaves it silently.
 */
#include "SetResultWait.h"

#include "CCDevInfo.h"
#include "ClientMessages.h"
#include "client/core/ClientTexts.h"
#include "client/core/PostMessage.h"

namespace vantor::client {

namespace {
// The libraries report 1 for a device's success and 0 for its refusal.
constexpr int kDeviceSuccess = 1;
// What WriteParam returns when the request was queued.
constexpr int kQueued = 1;
}  // namespace

SetResultWait::SetResultWait(QObject* widget, Done done, int timeout_ms)
    : done_(std::move(done)), timer_(new QTimer(widget)) {
    timer_->setSingleShot(true);
    timer_->setInterval(timeout_ms);
    // With the timer as context object, the connection goes away together with it. timer_ is a
    // QPointer and turns null then, hence the tests before each use.
    QObject::connect(timer_, &QTimer::timeout, timer_, [this] {
        if (pending()) {
            Finish(Outcome::kTimedOut, 0);
        }
    });
}

SetResultWait::Outcome SetResultWait::Begin(const CCDevInfo* device, int type, int write_result) {
    if (timer_) {
        timer_->stop();
    }
    device_ = device;
    type_ = type;
    if (device == nullptr || write_result != kQueued) {
        // The callback runs before Begin() returns, and outcome_ is read after it, so the callback
        // must not destroy this object. With a null device it can receive kNotSent together with a
        // write_result of 1.
        Finish(Outcome::kNotSent, write_result);
        return outcome_;
    }
    outcome_ = Outcome::kPending;
    if (timer_) {
        timer_->start();
    }
    return outcome_;
}

bool SetResultWait::Feed(const PostedMessage& m) {
    // The device is matched by address only and never dereferenced here.
    if (!pending() || m.msg() != kMsgSetResult || m.source() != device_ ||
        m.lparam() != static_cast<intptr_t>(type_)) {
        return false;
    }
    const int result = static_cast<int>(static_cast<intptr_t>(m.wparam()));
    Finish(result == kDeviceSuccess ? Outcome::kSucceeded : Outcome::kDeviceRefused, result);
    return true;
}

void SetResultWait::Cancel() {
    if (timer_) {
        timer_->stop();
    }
    // Leaving kPending makes Feed() ignore an answer that arrives later.
    outcome_ = Outcome::kIdle;
    device_ = nullptr;
}

void SetResultWait::Finish(Outcome outcome, int device_result) {
    if (timer_) {
        timer_->stop();
    }
    // Stored before the callback, which therefore sees the final outcome and may call Begin() for
    // another write.
    outcome_ = outcome;
    if (done_) {
        done_(outcome, device_result);
    }
}

int SetResultWait::TextEntry(Outcome outcome) {
    switch (outcome) {
        case Outcome::kSucceeded:
            return kTextSaved;
        case Outcome::kDeviceRefused:
            return kTextDeviceRefused;
        case Outcome::kNotSent:
            return kTextNotSent;
        case Outcome::kTimedOut:
            return kTextNoAnswer;
        default:
            return -1;
    }
}

}  // namespace vantor::client
