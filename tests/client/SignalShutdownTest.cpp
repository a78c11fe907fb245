#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>

#include "client/core/SignalShutdown.h"

namespace vantor::client {
namespace {

QCoreApplication& App() {
    static int argc = 1;
    static char name[] = "signal_shutdown_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

const char* Name(int sig) {
    return sig == SIGTERM ? "SIGTERM" : sig == SIGINT ? "SIGINT" : "SIGHUP";
}

// A logout arriving while a modal dialog (the login) runs its own event loop inside the main
// one: both loops end, the handler is told which signal and who sent it.
TEST(SignalShutdownTest, EachSignalEndsANestedDialogLoopAndTheMainLoop) {
    QCoreApplication& app = App();
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(Name(sig));
        int received = 0;
        SignalShutdown shutdown([&](int s) {
            received = s;
            QCoreApplication::exit(0);
        });
        ASSERT_TRUE(shutdown.installed());
        bool dialog_ended = false;
        bool timed_out = false;
        QTimer::singleShot(0, [&] {
            QEventLoop dialog;
            QTimer::singleShot(0, [sig] { ::kill(::getpid(), sig); });
            dialog.exec();
            dialog_ended = true;
        });
        QTimer deadline;
        deadline.setSingleShot(true);
        QObject::connect(&deadline, &QTimer::timeout, [&] {
            timed_out = true;
            QCoreApplication::exit(1);
        });
        deadline.start(std::chrono::seconds(5));
        app.exec();
        // The dialog's loop returns only after the main loop was told to end (exit ends all).
        QCoreApplication::processEvents();
        EXPECT_FALSE(timed_out);
        EXPECT_TRUE(dialog_ended);
        EXPECT_EQ(received, sig);
        EXPECT_TRUE(shutdown.requested());
        EXPECT_EQ(shutdown.sender_pid(), static_cast<long>(::getpid()));
    }
}

// A signal taken while no event loop runs (a processEvents() of the start-up) quits nothing;
// requested() keeps it for the code that is about to start the main loop.
TEST(SignalShutdownTest, ASignalTakenOutsideAnyLoopStaysRequested) {
    App();
    int calls = 0;
    SignalShutdown shutdown([&](int) { ++calls; });
    ASSERT_TRUE(shutdown.installed());
    EXPECT_FALSE(shutdown.requested());
    ::kill(::getpid(), SIGTERM);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (calls == 0 && std::chrono::steady_clock::now() < until) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(shutdown.requested());
}

}  // namespace
}  // namespace vantor::client
