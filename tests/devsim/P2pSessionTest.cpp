// A device on the P2P transport, driven through the transport's client face: the handshake
// form of an enciphered family answered with 0x0A02 and the session key, plain families
// answered with 0x0A01, live video and playback on their channels, alarms, reboot, and a
// battery device that only takes the battery attempts, and a steered camera whose picture
// pans and tilts.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>

#include "DevsimTestSupport.h"
#include "PPPP_API.h"
#include "protocol/CmdHead.h"
#include "protocol/CommandFraming.h"
#include "protocol/DeviceFamilies.h"
#include "protocol/SessionCipher.h"
#include "tools/devsim/ScenePainter.h"
#include "tools/devsim/SimDevice.h"

namespace devsim {
namespace {

// Appended to the CGI requests that need an account. It carries the account under both parameter
// name pairs, and the password must equal the one startDevice puts in the device's profile. The
// leading ampersand lets it follow either a bare question mark or a last parameter.
constexpr const char* kLogin = "&loginuse=admin&loginpas=pw&user=admin&pwd=pw& ";

// Runs one simulated device and one client session per test. A test calls startDevice, stores the
// handle from PPPP_Connect in session_, then talks through send and receive on channel 0 or
// readMedia on the media channels. The helpers depend on that order: startDevice derives key_, and
// each read or write uses session_.
class P2pSessionTest : public ::testing::Test {
  protected:
    // Runs once before the first test of the suite, so the transport is initialised before any
    // connect.
    static void SetUpTestSuite() { PPPP_Initialize(""); }

    // The ASSERT macros here return only from this helper, so a failed start does not end the
    // calling test by itself; the check on the connect result that follows in the tests does.
    void startDevice(const std::string& id, bool battery = false,
                     const std::string& host = "127.0.0.1") {
        ASSERT_FALSE(id.empty());
        DeviceProfile p;
        p.id = id;
        p.host = host;
        p.password = "pw";
        p.battery = battery;
        // The two streams differ in size and rate, so a test can tell from a frame's width or
        // height which one it was sent.
        p.mainStream = {320, 240, 10};
        p.subStream = {160, 120, 15};
        p.recordings = 2;
        device_ = std::make_unique<SimDevice>(p, loops_);
        ASSERT_TRUE(device_->start());
        // Client and device have to arrive at the same key from the id alone, as no key is passed
        // between them here.
        vantor::DeriveSessionKey(vantor::FamilyIndexOf(id.c_str()), id.c_str(), key_);
    }
    // Closes the client's session before the device is stopped. A negative handle means there is
    // nothing to close, which also covers tests whose connect failed.
    void TearDown() override {
        if (session_ >= 0) {
            PPPP_ForceClose(session_);
        }
        if (device_) {
            device_->stop();
        }
    }
    // Collects exactly n bytes from one channel. A result of 0 means the whole remainder arrived;
    // a timeout may still have delivered part of it, reported through size, so that part is
    // counted and the next read continues behind it. Any other code ends the read at once. For n =
    // 0 it returns true without touching the session.
    bool readExact(int channel, void* buf, size_t n) {
        size_t got = 0;
        auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(test::kIoTimeout_ms);
        while (got < n && std::chrono::steady_clock::now() < deadline) {
            int size = static_cast<int>(n - got);
            // Each call waits at most 100 ms, so the overall deadline is looked at regularly even
            // when nothing arrives.
            int rc = PPPP_Read(session_, static_cast<uint8_t>(channel),
                               static_cast<char*>(buf) + got, &size, 100);
            if (rc == 0) {
                return true;
            }
            if (rc != ERROR_PPPP_TIME_OUT) {
                return false;
            }
            got += static_cast<size_t>(size);
        }
        return got == n;
    }
    // Sends a request in the form the client's cmdType selects.
    void send(int cmdType, uint16_t cmd, const std::string& request) {
        // The 256 spare bytes leave room for what the chosen form adds to the request; a result of
        // 0 from the builder counts as failure.
        std::vector<uint8_t> payload(request.size() + 256);
        size_t n = vantor::BuildRequestPayload(cmdType, key_, nullptr, request.data(),
                                               request.size(), payload.data(), payload.size());
        ASSERT_GT(n, 0u);
        // The header keeps the plain start code even when the payload is enciphered. Its length is
        // that of the built payload, not of the request text, and has to fit 16 bits.
        vantor::CmdHead h{vantor::kStartCodePlain, cmd, static_cast<uint16_t>(n), 0};
        std::string packet(reinterpret_cast<const char*>(&h), sizeof h);
        packet.append(reinterpret_cast<const char*>(payload.data()), n);
        ASSERT_GE(PPPP_Write(session_, 0, packet.data(), static_cast<int>(packet.size())), 0);
    }
    // Reads one answer; deciphers 0x0A02 text answers.
    bool receive(vantor::CmdHead* h, std::string* text) {
        if (!readExact(0, h, sizeof *h)) {
            return false;
        }
        // The payload must be read in full even if a test ignores the text, or the next receive
        // would take leftover bytes for a header.
        std::string payload(h->len, '\0');
        if (h->len > 0 && !readExact(0, payload.data(), payload.size())) {
            return false;
        }
        // Snapshot answers skip deciphering despite their start code, because their image bytes
        // are sent raw.
        if (h->startcode == vantor::kStartCodeCiphered && h->cmd != vantor::kAnswerSnapshot) {
            // The buffer starts zero-filled, and the copy through c_str() below stops at the first
            // NUL, which drops padding behind the text. The raw branch copies the whole string
            // instead, so image bytes containing zeros survive.
            std::string plain(vantor::CipherOutputBytes(payload.size()), '\0');
            vantor::decrypt(key_, payload.data(), payload.size(), plain.data());
            *text = plain.c_str();
        } else {
            *text = payload;
        }
        return true;
    }
    // Reads a frame head, then exactly the dataLen bytes it announces. A frame without data is a
    // success and leaves data empty. On failure the head may still hold an earlier frame's values.
    bool readMedia(int channel, test::Frame* f) {
        if (!readExact(channel, &f->head, sizeof f->head)) {
            return false;
        }
        f->data.resize(f->head.dataLen);
        return f->head.dataLen == 0 || readExact(channel, f->data.data(), f->data.size());
    }

    // Declared before device_, so it is destroyed after the device that was constructed with it.
    VideoLoopCache loops_;
    std::unique_ptr<SimDevice> device_;
    // Filled by startDevice and used for both directions: building requests and deciphering
    // answers.
    uint8_t key_[vantor::kSessionKeyBytes] = {};
    // Negative while no session is open; 0 is a valid handle, hence the >= 0 checks.
    int session_ = -1;
};

TEST_F(P2pSessionTest, CipheredFamilyAnswersTheHandshakeEnciphered) {
    std::string id = test::IdOfFamily(7, 1);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    // Type 0 selects the handshake form, used before the client has seen which start code the
    // device answers with.
    send(0, 0x2708, std::string("GET check_user.cgi?") + kLogin);
    vantor::CmdHead h;
    std::string text;
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.startcode, vantor::kStartCodeCiphered);
    EXPECT_EQ(h.cmd, 0x60A0);
    // Enciphered payloads come in whole 16-byte blocks.
    EXPECT_EQ(h.len % 16, 0);
    EXPECT_EQ(text, "result= 0;\r\n");
    // After a 0x0A02 answer requests come enciphered without the marker.
    send(vantor::kStartCodeCiphered, 0x2701, std::string("GET get_status.cgi?") + kLogin);
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.startcode, vantor::kStartCodeCiphered);
    EXPECT_EQ(h.cmd, 0x6001);
    // Finding the device's own id in the text shows that the derived key deciphers more than one
    // answer in the session.
    EXPECT_NE(text.find("deviceid=\"" + id + "\";"), std::string::npos) << text;
    // The snapshot stays raw even on an enciphered device.
    send(vantor::kStartCodeCiphered, 0x270E, std::string("GET snapshot.cgi?") + kLogin);
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.cmd, 0x6015);
    ASSERT_GT(text.size(), 4u);
    EXPECT_EQ(text.substr(0, 2), "\xFF\xD8");  // JPEG start of image
}

TEST_F(P2pSessionTest, PlainFamilyAnswersPlainAndRefusesAWrongAccount) {
    std::string id = test::UniqueId("PLN", 2);
    // Guards the test's premise: 7 and 25 are the families the other tests address with enciphered
    // requests, so an id landing there would not exercise the plain path.
    ASSERT_NE(vantor::FamilyIndexOf(id.c_str()), 7);
    ASSERT_NE(vantor::FamilyIndexOf(id.c_str()), 25);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    send(0, 0x2708, "GET check_user.cgi?&loginuse=admin&loginpas=bad&user=admin&pwd=bad& ");
    vantor::CmdHead h;
    std::string text;
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.startcode, vantor::kStartCodePlain);
    EXPECT_EQ(h.cmd, 0x60A0);
    // Both spellings of success are ruled out, because answers in this protocol come with and
    // without a space: check_user uses "result= 0", reboot "result=0".
    EXPECT_EQ(text.find("result=0"), std::string::npos);
    EXPECT_EQ(text.find("result= 0"), std::string::npos);
    // The same session then succeeds with the right password, so a refused account does not end
    // the connection.
    send(vantor::kStartCodePlain, 0x2003, std::string("GET get_params.cgi?") + kLogin);
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.cmd, 0x6002);
    EXPECT_NE(text.find("user3_name=\"admin\";"), std::string::npos);
}

// Whether a TCP connection to address:port is taken (loopback: refused at once when not).
bool Accepts(const char* address, int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, address, &a.sin_addr);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The device's sessions listen on its own loopback address only, and discovery by broadcast
// finds it there.
TEST_F(P2pSessionTest, SessionsListenOnTheDevicesOwnLoopbackAddress) {
    std::string id = test::UniqueId("ADR", 2);
    startDevice(id, false, "127.0.0.23");
    const int port = device_->p2pPort();
    ASSERT_GT(port, 0);
    EXPECT_TRUE(Accepts("127.0.0.23", port));
    // A listener bound to every local address would accept here as well, so the refusal is what
    // proves the narrow binding.
    EXPECT_FALSE(Accepts("127.0.0.1", port));
    // The client passes only the id, so it has to find the unusual address by itself.
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    send(0, 0x2708, std::string("GET check_user.cgi?") + kLogin);
    vantor::CmdHead h;
    std::string text;
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.cmd, 0x60A0);
}

TEST_F(P2pSessionTest, LiveVideoDecodesAndAlarmsArriveOnChannelFive) {
    std::string id = test::UniqueId("LIV", 3);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    send(0, 0, "GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=1&");
    std::vector<std::string> units;
    for (int i = 0; i < 12; ++i) {
        test::Frame f;
        ASSERT_TRUE(readMedia(1, &f)) << i;
        EXPECT_EQ(f.head.magic, vantor::kMediaFrameMagic);
        EXPECT_EQ(f.head.widthOrSampleRate, 160);  // the sub-stream
        units.push_back(f.data);
    }
    int w = 0, h = 0;
    // One of the twelve frames may be missing from the decoder's output without failing the test.
    EXPECT_GE(test::DecodeH264(units, &w, &h), 11);
    EXPECT_EQ(h, 120);

    // A clock a year ahead shows in the frames' stamps from the next frame on.
    constexpr int64_t kYear = 365LL * 86400;
    device_->faults().setClockOffset(kYear);
    // Taken after the offset is set; the 5 seconds of slack below absorb rounding and small
    // delays, tiny against the 31,536,000 seconds of the offset.
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    bool ahead = false;
    // Frames stamped before the change may still be queued, so up to four are read before giving
    // up.
    for (int i = 0; i < 4 && !ahead; ++i) {
        test::Frame f;
        ASSERT_TRUE(readMedia(1, &f)) << i;
        ahead = static_cast<int64_t>(f.head.seconds) >= now + kYear - 5;
    }
    EXPECT_TRUE(ahead);
    device_->faults().setClockOffset(0);

    EXPECT_EQ(device_->raiseAlarm(6), 1);
    vantor::CmdHead ah;
    ASSERT_TRUE(readExact(5, &ah, sizeof ah));
    EXPECT_EQ(ah.startcode, vantor::kStartCodePlain);
    // The alarm's body is a single 32-bit number, the same value that was given to raiseAlarm.
    ASSERT_EQ(ah.len, 4);
    uint32_t kind = 0;
    ASSERT_TRUE(readExact(5, &kind, 4));
    EXPECT_EQ(kind, 6u);

    // Talk blocks on channel 3 are counted by the device.
    for (int i = 0; i < 3; ++i) {
        vantor::MediaFrameHead th{};
        th.kind = vantor::kFrameTalk;
        th.talkFlag = 1;
        th.dataLen = 256;
        std::string frame(reinterpret_cast<const char*>(&th), sizeof th);
        frame.append(256, '\x2A');
        ASSERT_GE(PPPP_Write(session_, 3, frame.data(), static_cast<int>(frame.size())), 0);
    }
    // A successful write does not mean the device has handled the block yet, so the counter is
    // polled up to a deadline.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (device_->talkBlocks() < 3 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(device_->talkBlocks(), 3u);
    // 3 blocks of 256 bytes: the frame heads are not counted.
    EXPECT_EQ(device_->talkBytes(), 768u);
}

// Mean luma difference of b against a moved by (dx, dy), over the rows below the text band.
double ShiftedDiff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int w, int h,
                   int dx, int dy) {
    long sum = 0, n = 0;
    for (int y = 40; y + dy < h && y < h; ++y) {
        for (int x = 0; x + dx < w; ++x) {
            sum += std::abs(static_cast<int>(b[static_cast<size_t>(y) * w + x]) -
                            a[static_cast<size_t>(y + dy) * w + x + dx]);
            ++n;
        }
    }
    // With no overlap the result is huge, so a check for a small difference fails instead of
    // passing on no data.
    return n > 0 ? static_cast<double>(sum) / n : 1e9;
}

TEST_F(P2pSessionTest, SteeredCameraPansAndTiltsItsPicture) {
    // Set before startDevice, so the device starts out with the scene, the content whose step
    // sizes ScenePainter gives.
    loops_.setContent({ContentKind::kScene, 0});
    std::string id = test::UniqueId("PTZ", 6);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    send(0, 0, "GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=0&");
    // The frames up to the next key frame, from it on (the loop's first frame).
    const auto nextKeyPicture = [this](int maxFrames) {
        std::vector<std::string> units;
        for (int i = 0; i < maxFrames; ++i) {
            test::Frame f;
            if (!readMedia(1, &f)) {
                break;
            }
            if (f.head.kind == vantor::kFrameVideoKey) {
                units.assign(1, f.data);
            } else if (!units.empty()) {
                units.push_back(f.data);
            }
            if (units.size() == 2) {
                return test::DecodeFirstLuma(units);
            }
        }
        return std::vector<uint8_t>();
    };
    const int w = 320, h = 240, loopFrames = 10 * VideoLoop::kLoopSeconds;
    // Two loops of frames plus two leave room to meet a key frame and its follower wherever in the
    // loop reading begins.
    const std::vector<uint8_t> centre = nextKeyPicture(2 * loopFrames + 2);
    ASSERT_EQ(centre.size(), static_cast<size_t>(w * h));

    // Right and down, as the control panel's arrows send them: press, then release.
    const auto ptz = [this](int command) {
        send(0, static_cast<uint16_t>(command),
             "GET decoder_control.cgi?loginuse=admin&loginpas=pw&command=" +
                 std::to_string(command) + "&onestep=0 ");
    };
    // Two press-and-release pairs give two pan steps, then 2 and 3 give one tilt step, so the view
    // should end at "2,1". Each release has to reach the device before the held direction takes
    // another step.
    ptz(6);
    ptz(7);
    ptz(6);
    ptz(7);
    ptz(2);
    ptz(3);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::string view;
    // Commands are written without waiting for their effect, so the view is polled until the last
    // one has been applied.
    while ((view = device_->handler().setting("view")) != "2,1" &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(view, "2,1");
    // The stream switches once the view's loop is encoded; its key frame shows the new view.
    std::vector<uint8_t> steered;
    // A picture identical to centre means the old view's loop is still playing, so the next key
    // picture is tried, eight at most.
    for (int tries = 0; tries < 8 && (steered.empty() || steered == centre); ++tries) {
        steered = nextKeyPicture(2 * loopFrames + 2);
        ASSERT_EQ(steered.size(), centre.size());
        if (ShiftedDiff(centre, steered, w, h, 0, 0) > 2 * ShiftedDiff(centre, steered, w, h,
                                                                       2 * ScenePainter::StepX(w),
                                                                       ScenePainter::StepY(h))) {
            break;
        }
    }
    // The expected shift follows from the view "2,1": two pan steps across, one tilt step down.
    const int dx = 2 * ScenePainter::StepX(w), dy = ScenePainter::StepY(h);
    const double moved = ShiftedDiff(centre, steered, w, h, dx, dy);
    const double still = ShiftedDiff(centre, steered, w, h, 0, 0);
    // With the pictures swapped, a small difference would mean the view had gone left and up, so
    // this check pins the direction and not just the distance.
    const double wrongWay = ShiftedDiff(steered, centre, w, h, dx, dy);
    EXPECT_LT(moved, 8.0);  // coding error and sensor noise
    EXPECT_GT(still, 2 * moved);
    EXPECT_GT(wrongWay, 2 * moved);

    // Centre brings the first picture back.
    ptz(25);
    std::vector<uint8_t> back;
    for (int tries = 0; tries < 4; ++tries) {
        back = nextKeyPicture(2 * loopFrames + 2);
        // A picture still showing the steered view differs from centre by more than twice moved,
        // so this bound tells the two views apart. The empty check keeps ShiftedDiff from indexing
        // a missing picture.
        if (!back.empty() && ShiftedDiff(centre, back, w, h, 0, 0) < moved) {
            break;
        }
    }
    EXPECT_LT(ShiftedDiff(centre, back, w, h, 0, 0), 4.0);
}

TEST_F(P2pSessionTest, PlaybackOnChannelFourFromAnOffset) {
    std::string id = test::UniqueId("PBK", 4);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    // Relies on the profile's recordings being present; back() needs a non-empty list.
    Recording r = device_->handler().recordings().back();
    auto loop = device_->loop(0);
    int64_t loopBytes = 0;
    for (const auto& f : loop->frames()) {
        // Sizes and offsets in a recording count 32 bytes per frame on top of its data.
        loopBytes += static_cast<int64_t>(f.data.size() + 32);
    }
    // Whole loops in the recording. If a loop took 1,000 bytes and the recording 5,000, loops
    // would be 5 and the offset 4,000, leaving exactly one loop to play.
    int64_t loops = r.sizeBytes / loopBytes;
    send(0, 0x5004,
         "GET livestream.cgi?streamid=4&filename=" + r.name +
             "&offset=" + std::to_string(loopBytes * (loops - 1)) + kLogin);
    size_t frames = 0;
    test::Frame f;
    while (readMedia(4, &f) && f.head.kind != vantor::kFramePlaybackEnd) {
        ++frames;
    }
    // The loop above also ends on a failed read, so this tells a proper end marker from a timeout.
    EXPECT_EQ(f.head.kind, vantor::kFramePlaybackEnd);
    EXPECT_EQ(frames, loop->frames().size());
}

TEST_F(P2pSessionTest, RebootDropsTheSessionAndTheDeviceComesBack) {
    std::string id = test::UniqueId("RBT", 5);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    send(0, 0x2700, std::string("GET reboot.cgi?") + kLogin);
    vantor::CmdHead h;
    std::string text;
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.cmd, 0x6027);
    EXPECT_EQ(text, "result=0;\r\n");
    char byte;
    EXPECT_FALSE(readExact(0, &byte, 1));  // the session is gone
    PPPP_ForceClose(session_);
    // Marks the handle as closed, so the retry loop runs and TearDown does not close it a second
    // time.
    session_ = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Connects fail while the device is restarting, so they are repeated until one succeeds or 20
    // seconds pass.
    while (session_ < 0 && std::chrono::steady_clock::now() < deadline) {
        session_ = PPPP_Connect(id.c_str(), 1, 0);
    }
    EXPECT_GE(session_, 0);
    EXPECT_EQ(device_->reboots(), 1u);
}

TEST_F(P2pSessionTest, BatteryDeviceTakesOnlyTheBatteryAttempts) {
    std::string id = test::UniqueId("BAT", 6);
    startDevice(id, true);
    // Uses the same second argument as the other tests, which a battery device must not answer.
    // The result stays out of session_, which is kept for the attempt with 31.
    int normal = PPPP_Connect(id.c_str(), 1, 0);
    EXPECT_LT(normal, 0);
    session_ = PPPP_Connect(id.c_str(), 31, 0);
    ASSERT_GE(session_, 0);
    send(0, 0x2701, std::string("GET get_status.cgi?") + kLogin);
    vantor::CmdHead h;
    std::string text;
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_NE(text.find("batcapacity=87;"), std::string::npos);
}

TEST_F(P2pSessionTest, FirmwareDataPacketsArePlainAndChecked) {
    std::string id = test::IdOfFamily(25, 7);
    startDevice(id);
    session_ = PPPP_Connect(id.c_str(), 1, 0);
    ASSERT_GE(session_, 0);
    std::string image(20000, 'f');
    vantor::CmdHead h;
    std::string text;
    // The announced size and MD5 have to describe image exactly: changing its length means
    // changing filesize too.
    send(0, 0x2717,
         "GET "
         "p2p_upgrade_firmware.cgi?filename=fw.bin&filetype=1&filever=2.0.0&filesize=20000&"
         "filemd5=" +
             vantor::md5hex(image) + "&forceflag=0" + kLogin);
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.cmd, 0x60C0);
    EXPECT_EQ(text, "result= 0;\r\n");
    // 20,000 bytes make two packets, 16,384 and 3,616 bytes. A block's size must fit the header's
    // 16-bit length.
    for (size_t off = 0; off < image.size(); off += 16384) {
        // Data packets travel plain whatever the session's form.
        std::string block = image.substr(off, 16384);
        // Built by hand because send() would run the block through the request framing.
        vantor::CmdHead dh{vantor::kStartCodePlain, vantor::kCmdFileData,
                           static_cast<uint16_t>(block.size()), 0};
        std::string packet(reinterpret_cast<const char*>(&dh), sizeof dh);
        packet += block;
        ASSERT_GE(PPPP_Write(session_, 0, packet.data(), static_cast<int>(packet.size())), 0);
        // Each packet's answer is read before the next is sent. The result changes with the stage:
        // 0 for the start, 1 per packet, 2 at the end.
        ASSERT_TRUE(receive(&h, &text));
        EXPECT_EQ(h.cmd, 0x60C2);
        EXPECT_EQ(text, "result= 1;\r\n");
    }
    send(vantor::kStartCodeCiphered, 0x5003,
         std::string("GET p2p_transfer_firmware_end.cgi?") + kLogin);
    ASSERT_TRUE(receive(&h, &text));
    EXPECT_EQ(h.cmd, 0x60C3);
    EXPECT_EQ(text, "result= 2;\r\n");
}

}  // namespace
}  // namespace devsim
