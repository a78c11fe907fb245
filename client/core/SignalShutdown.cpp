#include "SignalShutdown.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace vantor::client {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

int g_write_fd = -1;  // set before the handlers, cleared after they are gone
int g_read_fd = -1;
std::atomic<int> g_pending{0};
std::atomic<long> g_sender{0};  // lock-free on every target we build for: signal-safe
struct sigaction g_previous[sizeof kSignals / sizeof kSignals[0]];

void OnSignal(int sig, siginfo_t* info, void*) {
    const int saved = errno;
    if (g_pending.fetch_add(1) > 0) {
        // Already shutting down: this one ends the process the way it would have without us.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else if (g_write_fd >= 0) {
        g_sender.store(info != nullptr ? static_cast<long>(info->si_pid) : 0);
        const unsigned char byte = static_cast<unsigned char>(sig);
        [[maybe_unused]] const ssize_t n = ::write(g_write_fd, &byte, 1);
    }
    errno = saved;
}

}  // namespace

SignalShutdown::SignalShutdown(Callback on_signal, QObject* parent)
    : QObject(parent), on_signal_(std::move(on_signal)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    g_read_fd = fds[0];
    g_write_fd = fds[1];
    g_pending = 0;
    g_sender = 0;
    struct sigaction sa {};
    sa.sa_sigaction = &OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART | SA_SIGINFO;
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &sa, &g_previous[i]);
    }
    notifier_ = std::make_unique<QSocketNotifier>(g_read_fd, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { OnReadable(); });
}

SignalShutdown::~SignalShutdown() {
    if (!notifier_) {
        return;
    }
    for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    }
    notifier_.reset();
    const int w = g_write_fd;
    g_write_fd = -1;
    ::close(w);
    ::close(g_read_fd);
    g_read_fd = -1;
}

void SignalShutdown::OnReadable() {
    unsigned char byte = 0;
    if (::read(g_read_fd, &byte, 1) != 1) {
        return;
    }
    // One shutdown is enough: later bytes (none, as the handler writes once) are not waited for.
    notifier_->setEnabled(false);
    requested_ = true;
    sender_pid_ = g_sender.load();
    if (on_signal_) {
        on_signal_(byte);
    }
}

}  // namespace vantor::client
