// vantor-cli's onvif commands against a devsim process: discovery by broadcast on loopback,
// info, profiles, a snapshot file, PTZ and presets, events raised on the control socket, and
// the exit code of a refused password.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "tests/cli/CliRun.h"

namespace {

using vantor::cli::test::Cli;
using vantor::cli::test::CliRun;

// Runs the built command-line client as a separate process against a forked device simulator with
// two cameras, and checks exit codes and printed text. SetUp starts the simulator and reads its
// start-up lines through a pipe, turning the ports it chose into host and port arguments that the
// tests paste into their commands. The tests look into the simulator and raise alarms in it
// through control(), which speaks over a Unix socket. TearDown ends the simulator, so nothing
// carries over from one test to the next.
class OnvifCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // Always six digits, from 100000 to 899999: process 4321 gives 104321 and the ID
        // VONV104321CLIAA. Test processes running side by side thus normally get separate IDs and
        // socket paths.
        const std::string pid = std::to_string(100000 + getpid() % 800000);
        ptzId_ = "VONV" + pid + "CLIAA";
        digestId_ = "VONV" + pid + "CLIBB";
        control_ = ::testing::TempDir() + "/onvif_cli_" + pid + ".sock";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            // The simulator's standard output becomes the pipe; the two original descriptors are
            // then superfluous in the child.
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            const std::string a = "id=" + ptzId_ +
                                  ",name=Drive way,password=pw,p2p=0,onvifPort=0,"
                                  "width=320,height=180,fps=10";
            const std::string b = "id=" + digestId_ +
                                  ",kind=camera-noptz,password=pw,p2p=0,"
                                  "onvifPort=0,onvifAuth=digest,width=320,height=180,fps=10";
            execl(DEVSIM_PATH, "devsim", "--device", a.c_str(), "--device", b.c_str(),
                  "--lan-search-port", "0", "--onvif-discovery-port", "-1", "--control",
                  control_.c_str(), "--no-stdin", static_cast<char*>(nullptr));
            // Reached only if execl failed. _exit skips the exit handlers and buffered output the
            // child inherited from the test process.
            _exit(127);
        }
        // Without this the parent would itself hold the pipe open, and the loop below would never
        // see the end of input if the simulator died before its ready line.
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512];
        bool ready = false;
        // Ends at the ready line or at end of input, so every port has to be announced no later
        // than the ready line.
        while (!ready && fgets(line, sizeof(line), f) != nullptr) {
            std::string l = line;
            ready = l.rfind("ready", 0) == 0;
            int port = 0;
            if (std::sscanf(line, "onvif-discovery udp %d", &port) == 1) {
                discoveryPort_ = port;
            }
            size_t at = l.find(" onvif=");
            if (at != std::string::npos) {
                size_t colon = l.find(':', at);
                const std::string hostPort = "--host " + l.substr(at + 7, colon - at - 7) +
                                             " --port " +
                                             std::to_string(std::atoi(l.c_str() + colon + 1)) + " ";
                (l.rfind(ptzId_, 0) == 0 ? ptz_ : digest_) = hostPort;
            }
        }
        fclose(f);
        ASSERT_TRUE(ready);
        ASSERT_GT(discoveryPort_, 0);
        ASSERT_FALSE(ptz_.empty());
        ASSERT_FALSE(digest_.empty());
    }
    void TearDown() override {
        // pid_ is still -1 if the set-up stopped before the fork, and kill(-1) would signal every
        // process this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waiting matters because the next test in this process derives the same IDs and
            // socket path from the same process number.
            waitpid(pid_, nullptr, 0);
        }
    }
    // Opens one connection per command and returns what a single recv delivers, at most 255 bytes.
    // A failed connection or missing reply gives an empty string, which the polling callers treat
    // as "not yet".
    std::string control(const std::string& command) {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", control_.c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return "";
        }
        const std::string line = command + "\n";
        ::send(fd, line.data(), line.size(), 0);
        char buf[256] = {};
        ssize_t n = ::recv(fd, buf, sizeof buf - 1, 0);
        ::close(fd);
        return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
    }

    std::string ptzId_, digestId_, control_, ptz_, digest_;
    int discoveryPort_ = 0;
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(OnvifCli, DiscoverInfoProfilesSnapshotAndRefusedPassword) {
    const std::string addr = "127.255.255.255:" + std::to_string(discoveryPort_);
    ::setenv("VANTOR_ONVIF_DISCOVERY_ADDR", addr.c_str(), 1);
    CliRun r = Cli("onvif --timeout-ms 700 discover");
    ::unsetenv("VANTOR_ONVIF_DISCOVERY_ADDR");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("name = Drive way address = 127.0.0.1"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("kind = ONVIF"), std::string::npos);
    // The line break is part of the pattern, so a count such as 20 would not match.
    EXPECT_NE(r.output.find("found = 2\n"), std::string::npos) << r.output;

    // The camera as discovery named it: its device service URL.
    const size_t url = r.output.find("url = ", r.output.find("name = Drive way"));
    ASSERT_NE(url, std::string::npos) << r.output;
    // The offset 6 skips "url = " and the length runs to the end of that line, leaving the bare
    // URL.
    const std::string xaddr = r.output.substr(url + 6, r.output.find('\n', url) - url - 6);
    r = Cli("onvif --url " + xaddr + " --password pw info");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("serial = " + ptzId_ + "\n"), std::string::npos) << r.output;
    r = Cli("onvif " + digest_ + "--password pw profiles");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("token = main name = Main encoding = H264 size = 320x180 ptz = no "
                            "stream = rtsp://127.0.0.1:"),
              std::string::npos)
        << r.output;
    const std::string pic = ::testing::TempDir() + "/onvif_cli_snap_" + ptzId_ + ".jpg";
    r = Cli("onvif " + digest_ + "--password pw snapshot " + pic);
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(pic, std::ios::binary);
    std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(jpeg.size(), 100u);
    // FF D8 is the marker that opens a JPEG file.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[0]), 0xFF);
    EXPECT_EQ(static_cast<unsigned char>(jpeg[1]), 0xD8);
    unlink(pic.c_str());

    // Both logins refuse a wrong password with the account exit code.
    EXPECT_EQ(Cli("onvif " + ptz_ + "--password nope info").status, 4);
    EXPECT_EQ(Cli("onvif " + digest_ + "--password nope info").status, 4);
    EXPECT_EQ(Cli("onvif " + ptz_ + "--password pw ptz sideways").status, 2);
}

TEST_F(OnvifCli, PtzPresetsAndEvents) {
    CliRun r = Cli("onvif " + ptz_ + "--password pw ptz left 100");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ptz = left 100 ms, stopped"), std::string::npos) << r.output;
    // Interrupted in the middle of a long move, the camera is still told to stop.
    {
        // exec replaces the shell with the client, so the interrupt sent to child below reaches
        // the client itself and its exit status is what waitpid returns.
        const std::string cmd = "VANTOR_PASSWORD=pw exec " + std::string(VANTOR_CLI_PATH) +
                                " onvif " + ptz_ + "ptz right 30000 </dev/null 2>&1";
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // The move is under way once devsim's face reports the camera moving.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        bool moving = false;
        while (!moving && std::chrono::steady_clock::now() < deadline) {
            moving = control("onvif-ptz " + ptzId_).find("moving=1") != std::string::npos;
            if (!moving) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        ASSERT_TRUE(moving);
        kill(child, SIGINT);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status)) << "the interrupt ends the wait, not the process";
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // Asked only after the process has ended, so the stop must have reached the camera before
        // the client exited.
        EXPECT_NE(control("onvif-ptz " + ptzId_).find("moving=0"), std::string::npos);
    }
    r = Cli("onvif " + ptz_ + "--password pw ptz preset-set Gate");
    ASSERT_EQ(r.status, 0) << r.output;
    r = Cli("onvif " + ptz_ + "--password pw ptz presets");
    EXPECT_NE(r.output.find("name = Gate\n"), std::string::npos) << r.output;
    EXPECT_EQ(Cli("onvif " + digest_ + "--password pw ptz stop").status, 1)
        << "a camera without PTZ says so";

    // The alarm goes in once the subscription is there: poll the control socket until a
    // subscription is reached (bounded).
    std::thread alarm([this] {
        // The events command blocks the main thread, so the alarm comes from this one. Up to 40
        // tries with 100 ms pauses span about four seconds; any reply other than one subscription
        // reached is tried again.
        for (int i = 0; i < 40; ++i) {
            if (control("alarm " + ptzId_ + " motion") == "ok 1\n") {
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    r = Cli("onvif " + ptz_ + "--password pw events 5");
    alarm.join();
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("topic = tns1:VideoSource/MotionAlarm"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("motion = start State=true"), std::string::npos) << r.output;
}
