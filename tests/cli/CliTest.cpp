// vantor-cli: field tables, and the program itself against a scripted camera (loopback).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "darvel.h"
#include "tests/camlib/FakeCamera.h"
#include "tools/cli/RecordFields.h"

using namespace vantor::cli;

// The first test works on a record in memory: ApplyAssignment writes one FIELD=VALUE text into it
// and returns an empty string or the problem, and FormatRecord turns it into lines of text. The
// CliE2e tests then run the built program against a FakeCamera living in the test process. Each
// Cli call is a new process with its own connection, while the camera stays up for the whole test.
// Tests script the camera's answers with on() and check what reached it with waitRequest().
TEST(CliRecordFields, AssignAndFormat) {
    const RecordDef* wifi = FindRecord("wifi");
    ASSERT_NE(wifi, nullptr);
    // The name and both numbers must find the very same table entry, as the pointers are compared,
    // not the contents.
    EXPECT_EQ(FindRecord("0x2013"), wifi);
    EXPECT_EQ(FindRecord("0x2012"), wifi);
    EXPECT_EQ(FindRecord("nosuch"), nullptr);
    DarvelWifiRecord w{};
    EXPECT_EQ(ApplyAssignment(*wifi, &w, "ssid=lab"), "");
    // Values may be hexadecimal: 0x0b is stored as 11.
    EXPECT_EQ(ApplyAssignment(*wifi, &w, "channel=0x0b"), "");
    EXPECT_STREQ(w.ssid, "lab");
    EXPECT_EQ(w.channel, 11);
    struct Bad {
        const char* text;
        const char* problem;
    } bad[] = {{"channel=eleven", "not a 32-bit integer"},
               {"channel=4294967296", "not a 32-bit integer"},
               {"nosuch=1", "has no field"},
               {"=1", "expected FIELD=VALUE"},
               {"ssid", "expected FIELD=VALUE"}};
    // 4294967296 is 2 to the power 32, which a parser that wrapped would store as 0. "=1" has no
    // field name and "ssid" has no equals sign, so both fail before any field is looked up.
    for (const Bad& b : bad) {
        EXPECT_NE(ApplyAssignment(*wifi, &w, b.text).find(b.problem), std::string::npos) << b.text;
    }
    // 128 characters are one more than the field takes, so this tests the limit itself: the value
    // is refused whole, not cut to fit.
    std::string longSsid = "ssid=" + std::string(128, 's');
    EXPECT_NE(ApplyAssignment(*wifi, &w, longSsid).find("longer than 127"), std::string::npos);
    EXPECT_STREQ(w.ssid, "lab");  // a refused value changes nothing
    std::string text = FormatRecord(*wifi, &w, sizeof(w));
    EXPECT_NE(text.find("ssid = lab\n"), std::string::npos);
    EXPECT_NE(text.find("channel = 11\n"), std::string::npos);
    // A buffer one byte shorter than the record gives no text at all rather than the fields that
    // would still fit.
    EXPECT_EQ(FormatRecord(*wifi, &w, sizeof(w) - 1), "");
}

#include "CliRun.h"

namespace {

using vantor::cli::test::Cli;
using vantor::cli::test::CliRun;

class CliE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        // The vantor-cli processes started by Cli inherit this setting from the test's
        // environment.
        setenv("VANTOR_PPPP_DISCOVERY_MS", "400", 1);
        // The counter separates the tests of one process and the pid separates processes: with pid
        // 4321 the second test uses QZC4321X2.
        id_ = "QZC" + std::to_string(getpid() % 100000) + "X" + std::to_string(++counter_);
        cam_ = std::make_unique<FakeCamera>(id_, "admin", "pw", false);
        ASSERT_TRUE(cam_->start());
    }
    void TearDown() override { cam_->stop(); }
    // The trailing space is needed, because callers append the command directly.
    std::string base(const std::string& pwd = "pw") {
        return "--id " + id_ + " --user admin --password " + pwd + " --timeout-ms 15000 ";
    }
    static int counter_;
    std::string id_;
    std::unique_ptr<FakeCamera> cam_;
};
int CliE2e::counter_ = 0;

}  // namespace

TEST_F(CliE2e, StatusGetSetAndPtz) {
    CliRun r = Cli(base() + "status");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("sys_ver = 9.1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("deviceid = " + id_ + "\n"), std::string::npos) << r.output;

    r = Cli(base() + "get network");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("ip = 127.0.0.1\n"), std::string::npos) << r.output;
    EXPECT_NE(r.output.find("port = 81\n"), std::string::npos) << r.output;

    r = Cli(base() + "set wifi ssid=lab2 channel=3");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("result = ok"), std::string::npos) << r.output;
    // The two fragments fix the start of the request and its channel field; whatever stands
    // between them is left unchecked.
    EXPECT_TRUE(cam_->waitRequest("set_wifi.cgi?enable=1&ssid=lab2&", 1000));
    EXPECT_TRUE(cam_->waitRequest("&channel=3&loginuse=admin", 1000));

    r = Cli(base() + "ptz 6");
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_TRUE(
        cam_->waitRequest("decoder_control.cgi?loginuse=admin&loginpas=pw&command=6&", 15000));
}

TEST_F(CliE2e, SnapshotAndStreamWriteFiles) {
    // The length is given explicitly: two marker bytes, nine characters with both spaces, and two
    // marker bytes make 13. The markers are those that open and close a JPEG.
    const std::string jpeg("\xFF\xD8 picture \xFF\xD9", 13);
    cam_->on("snapshot.cgi", [&](const std::string&, const std::string&) {
        return FakeCamera::Answer{0x6015, jpeg};
    });
    cam_->on("livestream.cgi", [&](const std::string&, const std::string& req) {
        // Stream 1 on the command line has to arrive as streamid=10. The closing "&" keeps a
        // longer number such as 100 from matching, and any other livestream request gets an empty
        // answer and no frames.
        if (req.find("streamid=10&") != std::string::npos) {
            for (int i = 0; i < 5; ++i) {
                cam_->sendMedia(1, 1, i, 1, 0, std::string(100, 'v'));
            }
        }
        return FakeCamera::Answer{};
    });
    std::string dir = ::testing::TempDir();
    std::string pic = dir + "/cli_snap_" + id_ + ".jpg";
    CliRun r = Cli(base() + "snapshot " + pic);
    EXPECT_EQ(r.status, 0) << r.output;
    std::ifstream in(pic, std::ios::binary);
    std::string got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, jpeg);

    std::string out = dir + "/cli_stream_" + id_ + ".bin";
    r = Cli(base() + "stream 1 " + out);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("frames = 5"), std::string::npos) << r.output;
    std::ifstream s(out, std::ios::binary | std::ios::ate);
    // Opening at the end makes tellg return the file size. Every frame takes 32 bytes besides its
    // 100 bytes of data, so five frames make 660.
    EXPECT_EQ(static_cast<long>(s.tellg()), 5 * (32 + 100));
    unlink(pic.c_str());
    unlink(out.c_str());
}

TEST_F(CliE2e, FailuresExitNonZeroWithAMessage) {
    CliRun r = Cli(base("wrong") + "--timeout-ms 3000 status");
    EXPECT_EQ(r.status, 4) << r.output;  // account refused
    EXPECT_NE(r.output.find("did not accept user \"admin\""), std::string::npos) << r.output;

    // Status 2 stands for a command line that cannot be carried out: an unknown command, no device
    // given, month 13, or a bad field value further down. A run that was well formed but got no
    // record ends with 1 instead.
    r = Cli("--id " + id_ + " frobnicate");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("unknown command"), std::string::npos);
    r = Cli("get network");
    EXPECT_EQ(r.status, 2);
    r = Cli(base() + "records 2024-13-01 2024-01-02");
    EXPECT_EQ(r.status, 2);
    // Nobody listens there: every request is dropped, and the wait ends with a message.
    r = Cli("--host 127.0.0.1 --port 81 --timeout-ms 1000 status");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.output.find("no status record"), std::string::npos) << r.output;
    r = Cli(base() + "set wifi channel=x");
    EXPECT_EQ(r.status, 2) << r.output;
    EXPECT_NE(r.output.find("not a 32-bit integer"), std::string::npos);
}
