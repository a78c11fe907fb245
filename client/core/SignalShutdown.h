// Turns SIGTERM, SIGINT and SIGHUP (what a logout, a shutdown, Ctrl+C or a closed terminal
// send) into the program's normal shutdown on the user-interface thread: the handler only
// writes the signal number into a pipe (async-signal-safe); a QSocketNotifier on the pipe's
// other end calls the callback from the event loop. A second signal while the first is still
// being handled ends the process the default way, so a shutdown that hangs can still be cut.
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

  private:
    void OnReadable();

    Callback on_signal_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace vantor::client
