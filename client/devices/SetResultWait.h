// Waiting for the device's answer to one write: a view that writes a record reports success
// only when that device has answered 1223 for that type, and shows the device's failure, the
// failure to send, or the silence otherwise. Queueing a request is not success.
//
// Thread: user-interface thread only (messages are fed from the view's event handler).
// Ownership: the view holds the wait as a member; the time-out timer is a Qt child of the
// view, so closing the view mid-wait stops it and nothing touches the view afterwards.
#pragma once

#include <QPointer>
#include <QTimer>
#include <functional>

namespace vantor::client {

class CCDevInfo;
class PostedMessage;

class SetResultWait {
  public:
    enum class Outcome {
        kIdle,           // nothing written yet
        kPending,        // written, waiting for the device
        kSucceeded,      // the device answered 1 for the type
        kDeviceRefused,  // the device answered 0 (or another failure code)
        kNotSent,        // the library did not take the request (offline, full queue, ...)
        kTimedOut,       // no answer of that device for that type in time
    };
    static constexpr int kDefaultTimeoutMs = 10000;
    using Done = std::function<void(Outcome outcome, int device_result)>;

    // widget: owner of the time-out timer (the view). done: called once per write when the
    // outcome is known (not for kPending), on the user-interface thread.
    SetResultWait(QObject* widget, Done done, int timeout_ms = kDefaultTimeoutMs);

    // Starts waiting for device's answer to `type`. write_result is what WriteParam returned:
    // 1 means queued; anything else ends the wait at once with kNotSent. A wait already
    // running is replaced (its answer, if it comes, is then ignored).
    Outcome Begin(const CCDevInfo* device, int type, int write_result);
    // Offers a message the view received. true when it was the awaited answer (and ended the
    // wait); false for every other message, including other devices' and other types' results.
    bool Feed(const PostedMessage& message);
    // Stops waiting without an outcome.
    void Cancel();

    Outcome outcome() const { return outcome_; }
    bool pending() const { return outcome_ == Outcome::kPending; }

    // The entry of the client text table (LangTag::DevClientText) that tells the outcome;
    // -1 for kIdle and kPending.
    static int TextEntry(Outcome outcome);

  private:
    void Finish(Outcome outcome, int device_result);

    Done done_;
    QPointer<QTimer> timer_;  // child of the widget
    const void* device_ = nullptr;
    int type_ = 0;
    Outcome outcome_ = Outcome::kIdle;
};

}  // namespace vantor::client
