// A device's HTTP front driven with plain sockets: exact key=value answers, chunked bodies,
// refusals, and the long-lived stream connections (live video that decodes, notices, talk,
// playback from an offset, a steered camera's stream following its view).
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "DevsimTestSupport.h"
#include "tools/devsim/MediaFrames.h"
#include "tools/devsim/ScenePainter.h"
#include "tools/devsim/SimDevice.h"

namespace devsim {
namespace {

using test::Frame;

// Talks to one simulated device over loopback TCP and checks its answers as text and its streams
// frame by frame. A test calls startDevice first, since that builds the SimDevice and stores the
// port the requests need; TearDown stops the device again. Short requests go through HttpGet and
// SplitHttp, while streams keep a socket open and are read with ReadFrame. Several tests also act
// on the device object itself, raising an alarm or arming a fault, and then look for the effect on
// the socket.
constexpr const char* kLogin = "&loginuse=admin&loginpas=pw&user=admin&pwd=pw& ";

class HttpFrontTest : public ::testing::Test {
  protected:
    // Has to return void, because the ASSERT macros used here leave the function with a plain
    // return.
    void startDevice(bool chunked = false) {
        DeviceProfile p;
        p.id = test::UniqueId("HTTP", 1);
        p.name = "Shed";
        p.password = "pw";
        p.p2p = false;
        // With 0 the port is not fixed in advance; the one in use is read back through httpPort()
        // after the start.
        p.httpPort = 0;
        p.chunked = chunked;
        // The live, steering and frame checks below hard-code 320x240 at 25 frames per second, so
        // a change here has to be carried into them.
        p.mainStream = {320, 240, 25};
        p.subStream = {160, 120, 5};
        p.recordings = 2;
        device_ = std::make_unique<SimDevice>(p, loops_);
        ASSERT_TRUE(device_->start());
        port_ = device_->httpPort();
        ASSERT_GT(port_, 0);
    }
    void TearDown() override {
        // TearDown also runs after a failed assertion, when the device may never have been
        // created.
        if (device_) {
            device_->stop();
        }
    }
    // Waits (bounded) until cond holds.
    template <typename F>
    bool eventually(F cond) {
        // The steady clock keeps the limit at ten seconds even if the system time is set during
        // the wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            if (cond()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    // Declared ahead of device_, so it is destroyed after the device that was built with it;
    // members go in reverse order.
    VideoLoopCache loops_;
    std::unique_ptr<SimDevice> device_;
    int port_ = 0;
};

TEST_F(HttpFrontTest, SetThenGetRoundTripWithExactText) {
    startDevice();
    std::string head, body;
    ASSERT_TRUE(test::SplitHttp(
        test::HttpGet(port_, std::string("GET set_alias.cgi?alias=Barn") + kLogin), &head, &body));
    EXPECT_NE(head.find("200 OK"), std::string::npos);
    EXPECT_EQ(body, "result=0;\r\n");
    ASSERT_TRUE(test::SplitHttp(test::HttpGet(port_, std::string("GET get_status.cgi?") + kLogin),
                                &head, &body));
    // The line end belongs to the search: for a body of 12 bytes, "Content-Length: 12" alone would
    // also match a header saying 123.
    EXPECT_NE(head.find("Content-Length: " + std::to_string(body.size()) + "\r\n"),
              std::string::npos)
        << head;
    // The line break in front makes sure the key starts its line and is not the tail of a longer
    // key.
    EXPECT_NE(body.find("\r\nalias=\"Barn\";\r\n"), std::string::npos) << body;
    EXPECT_NE(body.find("deviceid=\"" + device_->profile().id + "\";"), std::string::npos);
}

TEST_F(HttpFrontTest, ChunkedAnswersCarryOneLinePerChunk) {
    startDevice(true);
    std::string head, body;
    ASSERT_TRUE(test::SplitHttp(test::HttpGet(port_, std::string("GET get_rtsp.cgi?") + kLogin),
                                &head, &body));
    EXPECT_NE(head.find("Transfer-Encoding: chunked"), std::string::npos);
    // Undo the chunking the way the client does: size line, then one data line.
    std::string joined;
    size_t pos = 0;
    for (;;) {
        size_t eol = body.find("\r\n", pos);
        ASSERT_NE(eol, std::string::npos);
        // Sizes are hexadecimal: a chunk holding "rtspenable=0;" is announced as d, which is 13
        // characters.
        size_t n = std::stoul(body.substr(pos, eol - pos), nullptr, 16);
        pos = eol + 2;
        if (n == 0) {
            break;
        }
        size_t dataEnd = body.find("\r\n", pos);
        // Data with a line break inside would end before n characters. A missing line end fails
        // here too, as npos minus pos is not n.
        ASSERT_EQ(dataEnd - pos, n) << "chunk data spans lines";
        joined += body.substr(pos, n);
        pos = dataEnd + 2;
    }
    // The line breaks after the chunks are framing and not counted in their sizes, so the joined
    // text has none.
    EXPECT_EQ(joined, "rtspenable=0;rtspport=554;rtspuser=\"admin\";rtsppwd=\"pw\";");
}

TEST_F(HttpFrontTest, WrongAccountIsRefused) {
    startDevice();
    std::string head, body;
    // Written out in full because kLogin holds the right password; here both account pairs carry
    // the wrong one.
    ASSERT_TRUE(test::SplitHttp(
        test::HttpGet(port_, "GET get_status.cgi?&loginuse=admin&loginpas=x&user=admin&pwd=x& "),
        &head, &body));
    EXPECT_NE(head.find("401"), std::string::npos);
    EXPECT_EQ(body.find("deviceid"), std::string::npos);
    // The stream request is tried separately, since a refusal there must also keep video from
    // starting.
    int fd = test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::SendAll(
        fd, "GET livestream.cgi?user=admin&pwd=x&streamid=10&substream=0&HTTP/1.1\r\n\r\n"));
    char c;
    // No frames: the refusal answer and then the close.
    std::string rest;
    // Stops as soon as recv delivers no byte, which is 0 at the close and -1 on an error.
    while (::recv(fd, &c, 1, 0) == 1) {
        rest += c;
    }
    EXPECT_EQ(rest.find("\x55\xAA\x15\xA8"), std::string::npos);
    ::close(fd);
}

TEST_F(HttpFrontTest, LiveStreamFramesHaveValidHeadsAndDecode) {
    startDevice();
    int fd = test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::SendAll(
        fd, "GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=0&HTTP/1.1\r\n\r\n"));
    std::vector<std::string> units;
    uint32_t lastSeq = 0;
    for (int i = 0; i < 25; ++i) {
        Frame f;
        ASSERT_TRUE(test::ReadFrame(fd, &f)) << i;
        EXPECT_EQ(f.head.magic, vantor::kMediaFrameMagic);
        ASSERT_TRUE(f.head.kind == vantor::kFrameVideoKey ||
                    f.head.kind == vantor::kFrameVideoInter);
        // A viewer who joins can decode nothing until a key frame arrives, so the stream has to
        // open with one.
        if (i == 0) {
            EXPECT_EQ(f.head.kind, vantor::kFrameVideoKey);
        } else {
            // Exactly one more than before: neither a dropped nor a repeated frame gets past this.
            EXPECT_EQ(f.head.sequence, lastSeq + 1);
        }
        lastSeq = f.head.sequence;
        EXPECT_EQ(f.head.codec, vantor::kCodecH264);
        EXPECT_EQ(f.head.rateOrChannels, 25);
        EXPECT_EQ(f.head.widthOrSampleRate, 320);
        EXPECT_EQ(f.head.heightOrBits, 240);
        units.push_back(f.data);
    }
    int w = 0, h = 0;
    // One picture fewer than the 25 units sent in is accepted.
    EXPECT_GE(test::DecodeH264(units, &w, &h), 24);
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 240);

    // Alarms and state notices travel on the same connection as head-only frames.
    EXPECT_EQ(device_->raiseAlarm(1), 1);
    EXPECT_EQ(device_->pushStateNotice(201), 1);
    std::vector<int> notices;
    // Video keeps flowing between the notices, so up to 40 frames are read until two with a kind
    // of 32 or more have turned up.
    for (int i = 0; i < 40 && notices.size() < 2; ++i) {
        Frame f;
        ASSERT_TRUE(test::ReadFrame(fd, &f));
        if (f.head.kind >= 32) {
            notices.push_back(f.head.kind);
            EXPECT_EQ(f.head.dataLen, 0u);
        }
    }
    // Alarm 1 arrives as kind 33 and the state notice under its own number 201, in the order they
    // were raised.
    EXPECT_EQ(notices, (std::vector<int>{33, 201}));

    // Talk frames from the client on the live connection are counted.
    std::string block(MediaFrames::kTalkBlockBytes, '\x55');
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(
            test::SendAll(fd, MediaFrames::Build(vantor::kFrameTalk, {}, 0, block, 0, 0, 0, 0)));
    }
    // SendAll returning does not mean the device has read the blocks yet, hence the polling.
    EXPECT_TRUE(eventually([&] { return device_->talkBlocks() == 5; }));
    EXPECT_EQ(device_->talkBytes(), 5 * MediaFrames::kTalkBlockBytes);
    ::close(fd);
}

TEST_F(HttpFrontTest, SteeredCameraStreamSwitchesToTheNewViewAtAKeyFrame) {
    // Chosen before the start, so that the stream shows this content from its first frame.
    loops_.setContent({ContentKind::kScene, 0});
    startDevice();
    int fd = test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::SendAll(
        fd, "GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=0&HTTP/1.1\r\n\r\n"));
    // The luma of the picture a key frame and the frame after it decode to.
    const auto keyPicture = [fd] {
        std::vector<std::string> units;
        // The cap of 120 frames is 4.8 seconds at 25 per second. Running into it, or losing the
        // connection, gives an empty picture, which the size checks below catch.
        for (int i = 0; i < 120 && units.size() < 2; ++i) {
            Frame f;
            if (!test::ReadFrame(fd, &f)) {
                break;
            }
            if (f.head.kind == vantor::kFrameVideoKey) {
                // Each key frame starts the pair afresh, and inter frames before the first key are
                // skipped: inter, key, inter yields the last two.
                units.assign(1, f.data);
            } else if (f.head.kind == vantor::kFrameVideoInter && !units.empty()) {
                units.push_back(f.data);
            }
        }
        return units.size() == 2 ? test::DecodeFirstLuma(units) : std::vector<uint8_t>();
    };
    const std::vector<uint8_t> centre = keyPicture();
    ASSERT_EQ(centre.size(), 320u * 240u);
    // One step left: press and release at once.
    for (int command : {4, 5}) {
        test::HttpGet(port_, "GET decoder_control.cgi?command=" + std::to_string(command) +
                                 "&onestep=0" + kLogin);
    }
    // The horizontal step comes first, so one step left is -1 and the height stays 0.
    ASSERT_EQ(device_->handler().setting("view"), "-1,0");
    // Within a few key frames the stream shows the view one step to the left: what was at x
    // is now at x + step.
    const int step = ScenePainter::StepX(320);
    bool moved = false;
    // Frames of the old view may still be on their way, so the first pictures after the command
    // need not have moved.
    for (int tries = 0; tries < 6 && !moved; ++tries) {
        const std::vector<uint8_t> now = keyPicture();
        ASSERT_EQ(now.size(), centre.size());
        long same = 0, shifted = 0;
        for (int y = 40; y < 240; ++y) {
            // The bound keeps x + step inside the row; beyond it the index would run into the next
            // one.
            for (int x = 0; x + step < 320; ++x) {
                same += std::abs(now[y * 320 + x] - centre[y * 320 + x]);
                shifted += std::abs(now[y * 320 + x + step] - centre[y * 320 + x]);
            }
        }
        // The shifted match must have less than half the difference of the unshifted one: 400
        // against 1000 counts as moved. An unchanged picture gives same = 0 and can never pass.
        moved = shifted * 2 < same;
    }
    EXPECT_TRUE(moved);
    ::close(fd);
}

TEST_F(HttpFrontTest, AudioStreamCarriesALawBlocks) {
    startDevice();
    int fd = test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(
        test::SendAll(fd, "GET audiostream.cgi?user=admin&pwd=pw&streamid=0& HTTP/1.1\r\n\r\n"));
    for (int i = 0; i < 3; ++i) {
        Frame f;
        ASSERT_TRUE(test::ReadFrame(fd, &f));
        EXPECT_EQ(f.head.kind, vantor::kFrameCameraAudio);
        EXPECT_EQ(f.head.codec, vantor::kCodecG711A);
        EXPECT_EQ(f.head.widthOrSampleRate, 8000);
        // Every block is compared with the same tone, so the tone has to repeat exactly from block
        // to block.
        EXPECT_EQ(f.data, MediaFrames::ToneBlock());
    }
    ::close(fd);
}

TEST_F(HttpFrontTest, PlaybackFromAnOffsetEndsWithTheEndNotice) {
    startDevice();
    auto recs = device_->handler().recordings();
    ASSERT_FALSE(recs.empty());
    // Refers into the local list recs, which therefore has to live until the end of the test.
    const Recording& r = recs.front();
    auto loop = device_->loop(0);
    int64_t loopBytes = 0;
    for (const auto& f : loop->frames()) {
        // Offsets count the 32 bytes of each frame's head along with its data.
        loopBytes += static_cast<int64_t>(f.data.size() + 32);
    }
    ASSERT_EQ(r.sizeBytes % loopBytes, 0);
    int64_t loops = r.sizeBytes / loopBytes;
    // With loops of 3000 bytes and a recording of 30000, this is 3000 * 8 + 100 = 24100. Playback
    // goes back to the loop's start at 24000, leaving two whole loops to send.
    int64_t offset = loopBytes * (loops - 2) + 100;  // inside the second-to-last loop
    int fd = test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::SendAll(fd, "GET livestream.cgi?streamid=4&filename=" + r.name + "&offset=" +
                                      std::to_string(offset) + kLogin + "HTTP/1.1\r\n\r\n"));
    std::vector<std::string> units;
    Frame f;
    int64_t firstMs = -1;
    while (test::ReadFrame(fd, &f) && f.head.kind != vantor::kFramePlaybackEnd) {
        // The -1 marks that no frame has come yet, so only the first one is checked and timed.
        if (firstMs < 0) {
            EXPECT_EQ(f.head.kind, vantor::kFrameVideoKey);
            firstMs = int64_t(f.head.seconds) * 1000 + f.head.millis;
        }
        units.push_back(f.data);
    }
    // The loop also ends when reading fails; the kind of the last frame tells the two apart.
    EXPECT_EQ(f.head.kind, vantor::kFramePlaybackEnd);
    EXPECT_EQ(f.head.dataLen, 0u);
    EXPECT_EQ(units.size(), 2 * loop->frames().size());
    // Time stamps follow the position in the recording, so the first frame carries the start of
    // the second-to-last loop.
    EXPECT_EQ(firstMs, (r.startSeconds + (loops - 2) * VideoLoop::kLoopSeconds) * 1000);
    int w = 0, h = 0;
    EXPECT_EQ(test::DecodeH264(units, &w, &h), static_cast<int>(units.size()));
    ::close(fd);
}

TEST_F(HttpFrontTest, FaultSwitchesShapeTheNextOutput) {
    startDevice();
    std::string head, body;
    device_->faults().arm(DeviceFaults::Malformed::kGarbage);
    ASSERT_TRUE(test::SplitHttp(test::HttpGet(port_, std::string("GET get_rtsp.cgi?") + kLogin),
                                &head, &body));
    EXPECT_FALSE(body.empty());
    EXPECT_EQ(body.find('='), std::string::npos);  // nothing a key search could find
    // One-shot: the next answer is sound again.
    ASSERT_TRUE(test::SplitHttp(test::HttpGet(port_, std::string("GET get_rtsp.cgi?") + kLogin),
                                &head, &body));
    EXPECT_NE(body.find("rtspport=554;"), std::string::npos);

    int fd = test::ConnectLoopback(port_);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(test::SendAll(
        fd, "GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=0&HTTP/1.1\r\n\r\n"));
    Frame f;
    // One frame is read before arming, so the fault hits a stream that is already running.
    ASSERT_TRUE(test::ReadFrame(fd, &f));
    device_->faults().arm(DeviceFaults::Malformed::kBadMagic);
    bool sawBadMagic = false;
    // Sound frames sent before the fault was armed may come first.
    for (int i = 0; i < 10 && !sawBadMagic; ++i) {
        ASSERT_TRUE(test::ReadFrame(fd, &f));
        sawBadMagic = f.head.magic != vantor::kMediaFrameMagic;
    }
    EXPECT_TRUE(sawBadMagic);
    // A stalled channel sends nothing; afterwards the stream resumes at a key frame.
    // Frames already on their way arrive first; the gap in the time stamps shows the stall.
    device_->faults().stall(1, 300);
    int64_t lastMs = int64_t(f.head.seconds) * 1000 + f.head.millis;
    bool resumed = false;
    for (int i = 0; i < 100 && !resumed; ++i) {
        ASSERT_TRUE(test::ReadFrame(fd, &f));
        int64_t ms = int64_t(f.head.seconds) * 1000 + f.head.millis;
        // Frames are normally 40 ms apart at 25 per second, so a gap of 250 ms can only come from
        // the 300 ms stall.
        if (ms - lastMs >= 250) {
            resumed = true;
            EXPECT_EQ(f.head.kind, vantor::kFrameVideoKey);
        }
        lastMs = ms;
    }
    EXPECT_TRUE(resumed);
    ::close(fd);
}

}  // namespace
}  // namespace devsim
