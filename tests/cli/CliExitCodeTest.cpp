// vantor-cli's connection verdicts against the device simulator on loopback: each failure has
// its own exit code, and a verdict the library reports ends the wait at once. Every run is
// given a ten-minute --timeout-ms and a one-minute kill deadline (coreutils timeout, status
// 124), so a client that sat out its time-out instead of taking the library's verdict fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CliRun.h"

namespace {

using vantor::cli::test::Cli;
using vantor::cli::test::CliRun;

// Starts the device simulator as a child process for each test, with two devices that share the
// account admin/pw, then runs vantor-cli and compares its exit status and a phrase of its output.
// Two pipes connect the test to the simulator: control_ carries commands to its standard input and
// out_ brings its answers back. No command-line run may begin before the simulator has printed
// "ready". A third id, absent_, belongs to no device and stands for one that is offline.
constexpr const char* kPatient = "--timeout-ms 600000 ";

// Owns the simulator process and both pipe ends for one test. SetUp may fail half way, so the
// fields start at values that TearDown can recognise as unset.
class CliExitCodes : public ::testing::Test {
  protected:
    void SetUp() override {
        // Always six digits, so the ids keep one length: process 12345 gives "VSIM112345SIMAA".
        const std::string n = std::to_string(100000 + getpid() % 800000);
        cam_ = "VSIM" + n + "SIMAA";
        nas_ = "VSIM" + n + "SIMAB";
        absent_ = "VSIM" + n + "SIMZZ";
        int out[2], in[2];
        ASSERT_EQ(pipe(out), 0);
        ASSERT_EQ(pipe(in), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(out[1], 1);
            dup2(in[0], 0);
            // After dup2 the child needs none of the four originals. If it kept in[1] open, it
            // would never see the end of its own standard input.
            close(out[0]);
            close(out[1]);
            close(in[0]);
            close(in[1]);
            const std::string cam = "id=" + cam_ + ",user=admin,password=pw,httpPort=-1";
            const std::string nas = "id=" + nas_ + ",kind=wvr,user=admin,password=pw,httpPort=-1";
            execl(DEVSIM_PATH, "devsim", "--device", cam.c_str(), "--device", nas.c_str(),
                  "--lan-search-port", "0", static_cast<char*>(nullptr));
            // Reached only when execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers inherited from the test process.
            _exit(127);
        }
        // The parent gives up the child's ends, so that reading from out_ reports the end when the
        // simulator dies instead of blocking.
        close(out[1]);
        close(in[0]);
        control_ = fdopen(in[1], "w");
        out_ = fdopen(out[0], "r");
        ASSERT_TRUE(WaitLine("ready"));
    }
    void TearDown() override {
        if (control_ != nullptr) {
            fclose(control_);
        }
        if (out_ != nullptr) {
            fclose(out_);
        }
        // The check matters because kill with -1 would signal every process the user may signal.
        // waitpid then collects the child so that no zombie remains.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Reads the simulator's output until a line starts with `prefix`.
    bool WaitLine(const std::string& prefix) {
        char line[512];
        while (fgets(line, sizeof(line), out_) != nullptr) {
            if (std::string(line).rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }
    // A control command; the simulator answers every command with one line.
    void Control(const std::string& command) {
        fprintf(control_, "%s\n", command.c_str());
        // The stream into a pipe is buffered; without the flush the command would stay here while
        // the read below waits for its answer.
        fflush(control_);
        char line[512];
        // Reading the answer keeps commands and answers in step and shows that the simulator has
        // dealt with the command before the next run starts.
        ASSERT_NE(fgets(line, sizeof(line), out_), nullptr) << command;
    }
    static CliRun Run(const std::string& args) { return Cli(args); }

    std::string cam_, nas_, absent_;
    pid_t pid_ = -1;
    FILE* control_ = nullptr;
    FILE* out_ = nullptr;
};

}  // namespace

TEST_F(CliExitCodes, EachConnectionFailureHasItsOwnCode) {
    // Each failure is tried with and without --nas. The last case succeeds with the right
    // password, so the failures before it cannot come from a simulator that is down.
    struct Case {
        std::string args;
        int status;
        const char* says;
    } cases[] = {
        {"--id " + absent_ + " --password pw " + kPatient + "status", 3, "is not online"},
        {"--id " + cam_ + " --password wrong " + kPatient + "status", 4, "did not accept user"},
        {"--nas --id " + absent_ + " --password pw " + kPatient + "status", 3, "is not online"},
        {"--nas --id " + nas_ + " --password wrong " + kPatient + "status", 4,
         "did not accept user"},
        {"--id " + cam_ + " --password pw " + kPatient + "status", 0, "alias ="},
    };
    for (const auto& c : cases) {
        const CliRun r = Run(c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << ": " << r.output;
    }
}

TEST_F(CliExitCodes, AnAccountAnswerThatComesTooLateIsATimeOut) {
    // The password is right, but the answer is held back for longer than the 1500 ms allowed. The
    // outcome must be code 5, not the refusal code 4.
    Control("delay " + cam_ + " 8000");
    const CliRun r = Run("--id " + cam_ + " --password pw --timeout-ms 1500 status");
    EXPECT_EQ(r.status, 5) << r.output;
    EXPECT_NE(r.output.find("in time"), std::string::npos) << r.output;
}

TEST_F(CliExitCodes, HelpDocumentsTheCodesAndVersionAnswers) {
    CliRun r = Run("--help");
    EXPECT_EQ(r.status, 0);
    for (const char* text : {"3 the device is not online", "4 the device refused the account",
                             "5 no connection", "--timeout-ms"}) {
        EXPECT_NE(r.output.find(text), std::string::npos) << text << "\n" << r.output;
    }
    r = Run("--version");
    EXPECT_EQ(r.status, 0);
    // rfind with position 0 matches only at the very start of the output.
    EXPECT_EQ(r.output.rfind("vantor-cli ", 0), 0u) << r.output;
}

// The password reaches vantor-cli from a file, standard input or the environment, and never
// shows in the process list.
TEST_F(CliExitCodes, PasswordComesFromAFileStandardInputOrTheEnvironment) {
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char dir[] = "/tmp/vantor-cli-pw-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string good = std::string(dir) + "/good", bad = std::string(dir) + "/bad";
    FILE* f = fopen(good.c_str(), "w");
    // Only the first line counts as the password; the other file has no line end at all.
    fputs("pw\nsecond line is not part of it\n", f);
    fclose(f);
    f = fopen(bad.c_str(), "w");
    fputs("wrong", f);
    fclose(f);
    const std::string cli = std::string(VANTOR_CLI_PATH) + " --id " + cam_ + " " + kPatient;
    // Status 2 stands for a wrong call, such as a password given as an argument or an unreadable
    // file. A wrong VANTOR_PASSWORD beside a good file shows that the file wins, and "pw\r\n" on
    // standard input shows that the line end is removed.
    struct Case {
        std::string shell;
        int status;
        const char* says;
    } cases[] = {
        {cli + "--password pw status", 2, "--password is not taken"},
        {cli + "--password-file " + good + " status", 0, "alias ="},
        {cli + "--password-file " + bad + " status", 4, "did not accept user"},
        {"VANTOR_PASSWORD=wrong " + cli + "--password-file " + good + " status", 0, "alias ="},
        {"VANTOR_PASSWORD=pw " + cli + "status </dev/null", 0, "alias ="},
        {"printf 'pw\\r\\n' | " + cli + "status", 0, "alias ="},
        {"printf 'pw' | " + cli + "--password-file - status", 0, "alias ="},
        {cli + "--password-file " + dir + "/none status", 2, "cannot read the password file"},
    };
    for (const Case& c : cases) {
        CliRun r;
        // Error messages are merged into the output, since the expected phrase may be on either
        // stream. For the cases with a pipe the shell returns the status of the last command,
        // which is vantor-cli.
        FILE* p = popen((c.shell + " 2>&1").c_str(), "r");
        ASSERT_NE(p, nullptr);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) {
            r.output.append(buf, n);
        }
        const int st = pclose(p);
        // A run ended by a signal has no exit code; -1 matches none of the expected ones.
        r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        EXPECT_EQ(r.status, c.status) << c.shell << ": " << r.output;
        EXPECT_NE(r.output.find(c.says), std::string::npos) << c.shell << ": " << r.output;
    }

    // While a run waits for an absent device, its command line holds no password.
    const std::string marker = "Zq9-not-in-ps";
    // exec keeps the process id, so the id returned by fork becomes that of vantor-cli itself. The
    // password travels in the environment, which the args column of ps does not show.
    const std::string shell = "VANTOR_PASSWORD=" + marker + " exec " + VANTOR_CLI_PATH + " --id " +
                              absent_ + " --timeout-ms 4000 status >/dev/null 2>&1";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        execl("/bin/sh", "sh", "-c", shell.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string seen;
    for (int i = 0; i < 200 && seen.find("vantor-cli") == std::string::npos; ++i) {
        usleep(10000);  // until the shell has become vantor-cli (exec)
        seen.clear();
        // -ww keeps ps from cutting the line, as a cut line could hide the marker.
        FILE* ps = popen(("ps -ww -o args= -p " + std::to_string(child)).c_str(), "r");
        char line[4096];
        while (ps != nullptr && fgets(line, sizeof line, ps) != nullptr) {
            seen += line;
        }
        if (ps != nullptr) {
            pclose(ps);
        }
    }
    EXPECT_NE(seen.find("vantor-cli"), std::string::npos) << seen;
    EXPECT_EQ(seen.find(marker), std::string::npos) << seen;
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    unlink(good.c_str());
    unlink(bad.c_str());
    // rmdir removes only an empty directory, so both files have to go first.
    rmdir(dir);
}
