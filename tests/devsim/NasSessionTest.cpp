// A recorder driven through the transport's client face and plain sockets: 20-byte heads on
// the command and alarm channels, check-user, a set/get round trip, distinct live pictures
// per channel, record lists and playback ending with kind 6, accessory pairing, alarms with
// their channel, and the TCP command and stream connections.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "DevsimTestSupport.h"
#include "PPPP_API.h"
#include "tools/devsim/NasHead.h"
#include "tools/devsim/SimDevice.h"

namespace devsim {
namespace {

// The leading & joins this to the parameters before it, as in "ddnsport=8245" + kAuth, and the
// trailing space ends the query as in an HTTP request line. The password has to match the one
// startRecorder() sets.
constexpr const char* kAuth = "&user=admin&pwd=pw& ";

// Each test starts one recorder and may open several sessions to it; sessions_ keeps them open
// until TearDown(), so a session opened early in a test can still be used, or still receive
// alarms, later on.
class NasSessionTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { PPPP_Initialize(""); }

    // Has to run before connect(), which takes the ID from device_. The five tests pass different
    // values of n.
    void startRecorder(int n) {
        DeviceProfile p;
        p.id = test::UniqueId("NAS", n);
        p.name = "Rec";
        p.kind = DeviceKind::kNas;
        p.password = "pw";
        // No fixed port is asked for; the TCP test reads the one in use from httpPort() after the
        // start.
        p.httpPort = 0;
        // Later checks rest on these figures: a decoded luma plane is 160 * 96 = 15360 bytes, and
        // a 2-second loop at 10 frames per second has 20 frames.
        p.mainStream = {160, 96, 10};
        p.recordings = 2;
        device_ = std::make_unique<SimDevice>(p, loops_);
        ASSERT_TRUE(device_->start());
    }
    // Returns the transport's result unchanged, so callers must check for a negative value; only
    // valid sessions are stored for closing.
    int connect() {
        int s = PPPP_Connect(device_->profile().id.c_str(), 1, 0);
        if (s >= 0) {
            sessions_.push_back(s);
        }
        return s;
    }
    // Runs after a failed ASSERT as well, so device_ may still be null. Sessions are closed while
    // the device is still running.
    void TearDown() override {
        for (int s : sessions_) {
            PPPP_ForceClose(s);
        }
        if (device_) {
            device_->stop();
        }
    }
    // Gathers n bytes over as many reads as it takes, in slices of 100 ms, until the deadline.
    // With n of 0 the loop is skipped and the result is true, so an empty body needs no special
    // case.
    static bool readExact(int session, int channel, void* buf, size_t n) {
        size_t got = 0;
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kIoTimeout_ms);
        while (got < n && std::chrono::steady_clock::now() < deadline) {
            int size = static_cast<int>(n - got);
            int rc = PPPP_Read(session, static_cast<uint8_t>(channel),
                               static_cast<char*>(buf) + got, &size, 100);
            // A result of 0 means the whole requested size has arrived, so nothing is left to
            // count.
            if (rc == 0) {
                return true;
            }
            if (rc != ERROR_PPPP_TIME_OUT) {
                return false;
            }
            // On a time-out size holds the bytes that did arrive. If 8 of 20 came, got becomes 8
            // and the next read asks for the other 12 behind them.
            got += static_cast<size_t>(size);
        }
        return got == n;
    }
    // Puts the head and the text into a single write on channel 0. The head's len counts the text
    // only, not the head itself.
    static void send(int session, const std::string& request) {
        NasHead h;
        h.len = static_cast<uint32_t>(request.size());
        std::string packet(reinterpret_cast<const char*>(&h), sizeof h);
        packet += request;
        ASSERT_GE(PPPP_Write(session, 0, packet.data(), static_cast<int>(packet.size())), 0);
    }
    // One request and its answer: the answer ID and text.
    static bool ask(int session, const std::string& request, uint16_t* id, std::string* text) {
        send(session, request);
        NasHead h;
        // The start code is checked before h.len is used to size the text. On a mismatch id and
        // text keep their old values and the body stays unread on the channel.
        if (!readExact(session, 0, &h, sizeof h) || h.startcode != NasHead::kStartCode) {
            return false;
        }
        text->assign(h.len, '\0');
        *id = h.cmd;
        return h.len == 0 || readExact(session, 0, text->data(), h.len);
    }
    // The head's dataLen says how much to read next. A frame without data succeeds with f->data
    // empty, which is how the closing frame of a playback comes through.
    static bool readMedia(int session, int channel, test::Frame* f) {
        if (!readExact(session, channel, &f->head, sizeof f->head)) {
            return false;
        }
        f->data.resize(f->head.dataLen);
        return f->head.dataLen == 0 || readExact(session, channel, f->data.data(), f->data.size());
    }
    // The first picture of a live channel, asked for on a session of its own.
    std::vector<uint8_t> livePicture(int channel) {
        int s = connect();
        EXPECT_GE(s, 0);
        // The request goes out on channel 0 and the frames come back on channel 1. The space after
        // the number ends the query.
        send(s, "GET livestream.cgi?user=admin&pwd=pw&streamid=90&channel=" +
                    std::to_string(channel) + " ");
        std::vector<std::string> units;
        // The stream must open with a key frame, since the decoder cannot start from an inter
        // frame. If a read fails, the units gathered so far are still handed to the decoder.
        for (int i = 0; i < 3; ++i) {
            test::Frame f;
            if (!readMedia(s, 1, &f)) {
                break;
            }
            EXPECT_EQ(f.head.kind, i == 0 ? vantor::kFrameVideoKey : vantor::kFrameVideoInter);
            units.push_back(f.data);
        }
        return test::DecodeFirstLuma(units);
    }

    // Declared before device_, which is constructed with it, and therefore destroyed after it.
    VideoLoopCache loops_;
    std::unique_ptr<SimDevice> device_;
    std::vector<int> sessions_;
};

// A refused account gets the same answer ID, 0x7055, as an accepted one, so only the text tells
// them apart. The later steps share the session, and each must consume its whole answer before the
// next request.
TEST_F(NasSessionTest, CheckUserAndASetGetRoundTrip) {
    startRecorder(1);
    int s = connect();
    ASSERT_GE(s, 0);
    uint16_t id = 0;
    std::string text;
    ASSERT_TRUE(ask(s, "GET check_user.cgi?&user=admin&pwd=bad& ", &id, &text));
    EXPECT_EQ(id, 0x7055);
    EXPECT_EQ(text.find("result= 0"), std::string::npos);
    ASSERT_TRUE(ask(s, std::string("GET check_user.cgi?") + kAuth, &id, &text));
    EXPECT_EQ(id, 0x7055);
    EXPECT_EQ(text, "result= 0;\r\n");

    ASSERT_TRUE(ask(s,
                    std::string("GET set_ddns.cgi?ddnsservice=3&ddnsuser=me&ddnspwd=pw2&") +
                        "hostname=rec.example&ddnssvr=ddns.example&ddnsport=8245" + kAuth,
                    &id, &text));
    EXPECT_EQ(id, 0x7033);
    EXPECT_EQ(text, "result=\"ok\";\r\n");
    ASSERT_TRUE(ask(s, std::string("GET get_ddns.cgi?") + kAuth, &id, &text));
    EXPECT_EQ(id, 0x7013);
    // The get returns what the set stored, with text values in quotes and the numbers 3 and 8245
    // bare.
    EXPECT_EQ(text,
              "ddnsservice=3;\r\nddnsuser=\"me\";\r\nddnspwd=\"pw2\";\r\nhostname=\"rec.example\";"
              "\r\nddnssvr=\"ddns.example\";\r\nddnsport=8245;\r\n");

    // The fault switches shape a recorder's next answer too.
    device_->faults().arm(DeviceFaults::Malformed::kBadStartCode);
    // Sent and read by hand because ask() gives up on a wrong start code.
    send(s, std::string("GET get_status.cgi?") + kAuth);
    NasHead h;
    ASSERT_TRUE(readExact(s, 0, &h, sizeof h));
    EXPECT_EQ(h.startcode, 0x0B0B);
    // The body must be drained too, or the next ask() would take its first bytes for a head. That
    // next answer has to pass the start code check again, so the armed fault covers one answer
    // only.
    std::string skip(h.len, '\0');
    ASSERT_TRUE(readExact(s, 0, skip.data(), skip.size()));

    // The client follows a network, users, Wi-Fi or access point change with reboot.cgi.
    ASSERT_TRUE(ask(s, std::string("GET reboot.cgi?") + kAuth, &id, &text));
    EXPECT_EQ(id, 0x7051);
    // The answer can arrive before the reboot is counted, so the counter is polled for up to ten
    // seconds.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device_->reboots() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(device_->reboots(), 1u);
}

TEST_F(NasSessionTest, EachChannelShowsItsOwnPicture) {
    startRecorder(2);
    std::vector<uint8_t> ch1 = livePicture(1);
    std::vector<uint8_t> ch2 = livePicture(2);
    std::vector<uint8_t> ch1Again = livePicture(1);
    // Sizes are asserted first because two failed decodes would give equal, empty pictures.
    ASSERT_EQ(ch1.size(), 160u * 96u);
    ASSERT_EQ(ch2.size(), ch1.size());
    EXPECT_NE(ch1, ch2);       // the channel number is drawn into the picture
    EXPECT_EQ(ch1, ch1Again);  // and nothing else differs between first pictures

    // Live audio of a recorder carries the recorder's audio kind.
    int s = sessions_.front();
    // This is the session the first livePicture(1) opened. Audio has its own channel, 2, so the
    // video on channel 1 need not be read first.
    send(s, "GET audiostream.cgi?user=admin&pwd=pw&streamid=0&channel=1 ");
    test::Frame f;
    ASSERT_TRUE(readMedia(s, 2, &f));
    EXPECT_EQ(f.head.kind, vantor::kFrameNasAudio);
    EXPECT_EQ(f.head.codec, vantor::kCodecG711A);
}

TEST_F(NasSessionTest, RecordListThenPlaybackEndsWithKindSix) {
    startRecorder(3);
    int s = connect();
    ASSERT_GE(s, 0);
    uint16_t id = 0;
    std::string text;
    ASSERT_TRUE(ask(s,
                    std::string("GET get_record_file.cgi?partition=0&mode=0&startdate=0&enddate=0&"
                                "alarmtype=0&channel=3") +
                        kAuth,
                    &id, &text));
    EXPECT_EQ(id, 0x7005);
    ASSERT_NE(text.find("record_num0=2;"), std::string::npos) << text;
    // 17 is the length of record_name0[1]=" including the quote, so at points to the first
    // character of the name; the name then runs to the closing quote. Index 1 is the second of the
    // two recordings.
    size_t at = text.find("record_name0[1]=\"") + 17;
    std::string name = text.substr(at, text.find('"', at) - at);
    // Searching backwards from position 0 can only match at the start, which makes this a prefix
    // test.
    ASSERT_EQ(name.rfind("/hd0/ch3/", 0), 0u) << name;

    send(s, "GET nas_recordplay.cgi?mode=0&partition=0&filename=" + name +
                "&fileoffset=0&filesize=0" + kAuth);
    std::vector<std::string> units;
    int frames = 0;
    test::Frame f;
    // A failed read ends the loop as well; the kind check after it tells that apart from a proper
    // end.
    while (readMedia(s, 4, &f) && f.head.kind != 6) {
        ASSERT_LE(f.head.kind, vantor::kFrameVideoInter);
        // Ten units are enough for the decode check, while all frames are counted.
        if (units.size() < 10) {
            units.push_back(f.data);
        }
        ++frames;
    }
    EXPECT_EQ(f.head.kind, 6);
    EXPECT_EQ(f.head.dataLen, 0u);
    EXPECT_EQ(frames, 10 * 2 * 10);  // ten 2-second loops at 10 frames per second
    int w = 0, h = 0;
    EXPECT_EQ(test::DecodeH264(units, &w, &h), 10);
    // The recording is channel 3's picture.
    EXPECT_EQ(test::DecodeFirstLuma(units), livePicture(3));
}

TEST_F(NasSessionTest, AccessoryPairingAndAlarmsWithTheirChannel) {
    startRecorder(4);
    int s = connect();
    ASSERT_GE(s, 0);
    uint16_t id = 0;
    std::string text;
    ASSERT_TRUE(ask(s, std::string("GET search_alarm_device.cgi?") + kAuth, &id, &text));
    EXPECT_EQ(id, 0x706A);
    EXPECT_EQ(text, "result=\"ok\";\r\n");
    EXPECT_TRUE(device_->handler().hearAccessory(5150));
    ASSERT_TRUE(ask(s, std::string("GET get_alarm_list.cgi?") + kAuth, &id, &text));
    EXPECT_EQ(id, 0x7069);
    // Indexes start at 0, so the new accessory at index 2 with a total of 3 means two entries were
    // listed before it.
    EXPECT_NE(text.find("keyvalue[2]=5150;\r\nsearchalarmtotal=3;"), std::string::npos) << text;

    // The session has answered above, so the device has it among its live sessions.
    EXPECT_EQ(device_->raiseAlarm(6, 2), 1);
    NasHead h;
    // The notice is a NasHead on channel 5, apart from the command answers on channel 0. The
    // camera channel is in the head and the alarm kind is the 4-byte body.
    ASSERT_TRUE(readExact(s, 5, &h, sizeof h));
    EXPECT_EQ(h.startcode, NasHead::kStartCode);
    EXPECT_EQ(h.channel, 2);
    ASSERT_EQ(h.len, 4u);
    int32_t kind = 0;
    ASSERT_TRUE(readExact(s, 5, &kind, 4));
    EXPECT_EQ(kind, 6);
}

TEST_F(NasSessionTest, TcpCommandAndStreamConnections) {
    startRecorder(5);
    int port = device_->httpPort();
    ASSERT_GT(port, 0);
    std::string head, body;
    ASSERT_TRUE(test::SplitHttp(
        test::HttpGet(port, std::string("GET set_alias.cgi?alias=Barn") + kAuth), &head, &body));
    EXPECT_EQ(body, "result=\"ok\";\r\n");
    ASSERT_TRUE(test::SplitHttp(test::HttpGet(port, std::string("GET get_status.cgi?") + kAuth),
                                &head, &body));
    // The line break in front of alias makes the match start at a line, so a longer key ending in
    // "alias" would not do.
    EXPECT_NE(body.find("\r\nalias=\"Barn\";\r\n"), std::string::npos) << body;

    // The live connection of channel 0 carries that channel's picture and the alarm notices.
    int fd = test::ConnectLoopback(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::SendAll(
        fd, "GET livestream.cgi?user=admin&pwd=pw&streamid=90&channel=0 HTTP/1.1\r\n\r\n"));
    std::vector<std::string> units;
    test::Frame f;
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(test::ReadFrame(fd, &f));
        units.push_back(f.data);
    }
    // livePicture(0) also leaves a P2P session open, which the alarm count of 2 below depends on.
    EXPECT_EQ(test::DecodeFirstLuma(units), livePicture(0));
    EXPECT_EQ(device_->raiseAlarm(1, 0), 2);  // the P2P session above and this stream
    bool notice = false;
    // The notice shares the connection with the video, so frames are skipped until kind 33 turns
    // up. Fifty frames are about five seconds at 10 frames per second.
    for (int i = 0; i < 50 && !notice && test::ReadFrame(fd, &f); ++i) {
        notice = f.head.kind == 33;
    }
    EXPECT_TRUE(notice);
    ::close(fd);
}

}  // namespace
}  // namespace devsim
