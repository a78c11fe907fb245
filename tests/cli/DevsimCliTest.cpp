// vantor-cli against the device simulator (loopback): the simulator's answers decode into
// every record the client reads, and a set, a snapshot and a record list go through.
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

// Gives each test its own simulator process with one camera. SetUp forks it and waits on a pipe
// for its ready line, the tests then reach it by id through separate client processes, and
// TearDown ends it.
class DevsimCli : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes running side by side on different device ids. The
        // sum stays within 100000 to 899999, so the number has six digits: process 4321 gives
        // VSIM104321SIMAA.
        id_ = "VSIM" + std::to_string(100000 + getpid() % 800000) + "SIMAA";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        // The child's standard output becomes the pipe's write end. Both original descriptors are
        // then closed, since descriptor 1 alone must keep the pipe open.
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string dev = "id=" + id_ + ",user=admin,password=pw,httpPort=-1";
            execl(DEVSIM_PATH, "devsim", "--device", dev.c_str(), "--lan-search-port", "0",
                  "--no-stdin", static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers and
            // stdio buffers copied from the test process.
            _exit(127);
        }
        // The parent must drop its own write end, or fgets would never see end of file and would
        // hang when the simulator dies before it is ready.
        close(out[1]);
        // The simulator prints "ready" once its devices run (or exits on failure).
        FILE* f = fdopen(out[0], "r");
        char line[512];
        bool ready = false;
        // rfind with position 0 is a prefix test. End of file also ends the loop, leaving ready
        // false for the assertion below.
        while (!ready && fgets(line, sizeof(line), f) != nullptr) {
            ready = std::string(line).rfind("ready", 0) == 0;
        }
        fclose(f);
        ASSERT_TRUE(ready);
    }
    void TearDown() override {
        // TearDown runs even after a failed SetUp. With pid_ still -1, kill would signal every
        // process this user may signal. waitpid then reaps the child so that no zombie stays.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    // The trailing space lets a subcommand be appended directly. Cli moves the password from here
    // into the environment.
    std::string base() { return "--id " + id_ + " --user admin --password pw "; }
    std::string id_;
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(DevsimCli, EveryReadableRecordDecodes) {
    for (const char* rec : {"status", "network", "users", "ddns", "ftp", "mail", "misc", "wifi",
                            "datetime", "alarm", "recordsch", "camera", "apwifi", "rtsp"}) {
        CliRun r =
            Cli(base() + (std::string(rec) == "status" ? "status" : "get " + std::string(rec)));
        EXPECT_EQ(r.status, 0) << rec << ": " << r.output;
    }
    CliRun r = Cli(base() + "status");
    EXPECT_NE(r.output.find("deviceid = " + id_ + "\n"), std::string::npos) << r.output;
}

TEST_F(DevsimCli, SetSnapshotAndRecords) {
    CliRun r = Cli(base() + "set datetime tz=7200");
    ASSERT_EQ(r.status, 0) << r.output;
    // A new client process asks, so the value has to come back from the simulator and not from
    // anything the first run held in memory.
    r = Cli(base() + "get datetime");
    EXPECT_NE(r.output.find("tz = 7200\n"), std::string::npos) << r.output;
    std::string pic = ::testing::TempDir() + "/devsim_snap_" + id_ + ".jpg";
    r = Cli(base() + "snapshot " + pic);
    EXPECT_EQ(r.status, 0) << r.output;
    unlink(pic.c_str());
    r = Cli(base() + "records 2000-01-01 2037-12-31");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("record 1/"), std::string::npos) << r.output;
}

// Values of request syntax given on the command line reach the device whole and inject
// nothing (the shell quotes keep each one argument).
TEST_F(DevsimCli, ValuesWithRequestSyntaxArriveWhole) {
    // Sent as it stands, the user value would split at each '&' into further user3 and pwd3
    // parameters.
    CliRun r = Cli(base() + "set ftp 'svr=ftp.example' 'pwd=ftp&pass word' " +
                   "'user=a&user3=mallory&pwd3=owned' 'dir=/up;x=1 #2'");
    ASSERT_EQ(r.status, 0) << r.output;
    r = Cli(base() + "get ftp");
    EXPECT_NE(r.output.find("pwd = ftp&pass word\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("user = a&user3=mallory&pwd3=owned\n"), std::string::npos);
    // The device keeps what its answers can carry: all but ';' (and quotes, line breaks).
    EXPECT_NE(r.output.find("dir = /upx=1 #2\n"), std::string::npos) << r.output;
    // An injected user3 or pwd3 would show here, in another record than the one written, so the
    // original account must still read back.
    r = Cli(base() + "get users");
    EXPECT_NE(r.output.find("user3 = admin\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("pwd3 = pw\n"), std::string::npos) << r.output;
    r = Cli(base() + "set alias 'alias=Front & back;x=1'");
    ASSERT_EQ(r.status, 0) << r.output;
    r = Cli(base() + "status");
    EXPECT_NE(r.output.find("alias = Front & backx=1\n"), std::string::npos) << r.output;
}

namespace {

// A camera with an HTTP front and a battery door-bell, with the LAN search responder on.
class DevsimCliNet : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string n = std::to_string(100000 + getpid() % 800000);
        cam_ = "VSIM" + n + "SIMAC";
        bell_ = "VNTANB" + n + "SIMAD";
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_ = fork();
        ASSERT_GE(pid_, 0);
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            close(out[1]);
            std::string c = "id=" + cam_ + ",user=admin,password=pw,httpPort=0";
            std::string b = "id=" + bell_ + ",kind=doorbell,battery=1,user=admin,password=pw";
            execl(DEVSIM_PATH, "devsim", "--device", c.c_str(), "--device", b.c_str(),
                  "--lan-search-port", "-1", "--no-stdin", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        FILE* f = fdopen(out[0], "r");
        char line[512];
        bool ready = false;
        while (!ready && fgets(line, sizeof(line), f) != nullptr) {
            std::string l(line);
            ready = l.rfind("ready", 0) == 0;
            // The prefix is 15 characters long, so "lan-search udp 40123" followed by a line break
            // yields "40123".
            if (l.rfind("lan-search udp ", 0) == 0) {
                searchPort_ = l.substr(15, l.find_first_of("\r\n") - 15);
            }
            // The port may stand anywhere in a line and ends at a space or line break. Lines after
            // the ready line are not read, so both ports must be printed by then.
            size_t h = l.find("http=127.0.0.1:");
            if (h != std::string::npos) {
                httpPort_ = l.substr(h + 15, l.find_first_of(" \r\n", h + 15) - h - 15);
            }
        }
        fclose(f);
        ASSERT_TRUE(ready);
        ASSERT_FALSE(searchPort_.empty());
        ASSERT_FALSE(httpPort_.empty());
    }
    void TearDown() override {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    std::string cam_, bell_, searchPort_, httpPort_;
    pid_t pid_ = -1;
};

}  // namespace

TEST_F(DevsimCliNet, SearchTcpUpgradeAndBattery) {
    // Must come before the run, because the client inherits its environment from this process.
    setenv("VANTOR_BROADCAST_ADDR", "127.255.255.255", 1);  // never off loopback
    CliRun r = Cli("--search-port " + searchPort_ + " --timeout-ms 1500 search");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("id = " + cam_), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("id = " + bell_), std::string::npos) << r.output;

    // No id here: the camera is addressed by its HTTP port alone.
    r = Cli("--host 127.0.0.1 --port " + httpPort_ + " --password pw get users");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("pwd3 = pw\n"), std::string::npos) << r.output;

    std::string fw = ::testing::TempDir() + "/cli_fw_" + cam_ + ".bin";
    FILE* f = fopen(fw.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    // The size reappears below as "progress = 40000", which shows that the transfer counted the
    // whole image.
    std::string image(40000, 'f');
    fwrite(image.data(), 1, image.size(), f);
    fclose(f);
    r = Cli("--id " + cam_ + " --password pw upgrade " + fw + " 2.0.0");
    unlink(fw.c_str());
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("progress = 40000\noutcome = 9\nconfirm = 0\n"), std::string::npos)
        << r.output;

    r = Cli("--id " + bell_ + " --battery --password pw status");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("deviceid = " + bell_ + "\n"), std::string::npos) << r.output;

    r = Cli("--id " + cam_ + " --host 127.0.0.1 --port 1 status");
    // A client that a signal ends gives -1 in CliRun, so a crash cannot pass for this expected
    // failure.
    EXPECT_EQ(r.status, 2) << r.output;
}
