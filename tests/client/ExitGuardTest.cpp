// An exit() from under the running program (a lost display) with the guard armed: the status
// it was called with, what was printed still written out, and no static destructor run (one
// stands here for a registry destroyed with its threads in hand, which aborts).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "client/core/ExitGuard.h"

namespace vantor::client {
namespace {

struct AbortsWhenDestroyed {
    ~AbortsWhenDestroyed() { std::abort(); }
};

// The child's wait status and what it printed to stdout (a pipe: fully buffered).
int RunChild(bool armed, std::string* printed) {
    int out[2];
    if (::pipe(out) != 0) {
        return -1;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        ::dup2(out[1], STDOUT_FILENO);
        static AbortsWhenDestroyed made_before_the_guard;
        (void)made_before_the_guard;
        auto* guard = new ExitGuard();
        if (!armed) {
            delete guard;
        }
        std::printf("still buffered");
        std::exit(5);
    }
    ::close(out[1]);
    char buf[64];
    ssize_t n;
    while ((n = ::read(out[0], buf, sizeof buf)) > 0) {
        printed->append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

TEST(ExitGuard, AnExitWhileArmedEndsWithItsStatusAndSkipsStaticDestructors) {
    std::string printed;
    const int armed = RunChild(true, &printed);
    ASSERT_TRUE(WIFEXITED(armed)) << "signal " << WTERMSIG(armed);
    EXPECT_EQ(WEXITSTATUS(armed), 5);
    EXPECT_EQ(printed, "still buffered");

    // Disarmed (the event loop returned), exit() is the ordinary one again.
    printed.clear();
    const int disarmed = RunChild(false, &printed);
    ASSERT_TRUE(WIFSIGNALED(disarmed));
    EXPECT_EQ(WTERMSIG(disarmed), SIGABRT);
}

}  // namespace
}  // namespace vantor::client
