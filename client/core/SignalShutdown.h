// Turns SIGTERM, SIGINT and SIGHUP (what a logout, a shutdown, Ctrl+C or a closed terminal
// send) into the program's normal shutdown on the user-interface thread: the handler only
// writes the signal number into a pipe (async-signal-safe); a QSocketNotifier on the pipe's
// other end calls the callback from the event loop. A second signal while the first is still
// being handled ends the process the default way, so a shutdown that hangs can still be cut.
//
// The callback runs from whichever event loop is running when the byte arrives: a modal
// dialog's (the login), or a bare processEvents() where quitting an event loop does nothing.
// Code that starts an event loop of its own after such a moment asks requested() first, so
// a signal taken in between is not lost.
//
// Thread: construct, destroy and receive the callback on the user-interface thread. Only one
// object may exist at a time (the handlers are process-wide); it restores the previous
// dispositions when destroyed.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <functional>
#include <memory>

namespace vantor::client {

class SignalShutdown : public QObject {
  public:
    using Callback = std::function<void(int signal_number)>;

    explicit SignalShutdown(Callback on_signal, QObject* parent = nullptr);
    ~SignalShutdown() override;
    SignalShutdown(const SignalShutdown&) = delete;
    SignalShutdown& operator=(const SignalShutdown&) = delete;

    // False when the pipe or the handlers could not be set up (the signals then keep their
    // default action).
    bool installed() const { return notifier_ != nullptr; }
    // True once a signal has been handed to the callback.
    bool requested() const { return requested_; }
    // The process that sent the signal (0 when the kernel does not say, e.g. a terminal's).
    long sender_pid() const { return sender_pid_; }

  private:
    void OnReadable();

    Callback on_signal_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool requested_ = false;
    long sender_pid_ = 0;
};

}  // namespace vantor::client
