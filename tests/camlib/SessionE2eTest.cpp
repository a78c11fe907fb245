// End to end: the library's exports against a scripted camera on the transport's device face
// (loopback only).
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "ClientProbe.h"
#include "FakeCamera.h"
#include "darvel.h"
#include "protocol/DeviceFamilies.h"

namespace {

// Runs the library's exported calls against a FakeCamera and checks both ends: the request texts
// the camera received, and the events, records and media frames that the callbacks left in a
// ClientProbe. The fixture initialises the library for each test; Open then creates camera and
// instance, attaches the probe and starts the instance, and OpenOnline also waits for the online
// event. Results come by callback while the test runs, so a test waits on the probe first and then
// holds its mutex while it looks into the vectors. Thread counts and stop and restart cycles cover
// the instance's life.
std::string UniqueId(bool enciphered) {
    static int counter = 0;
    // Process id and counter keep ids apart between processes and between tests of one run:
    // process 123456 gives "23456X1" first, then "23456X2".
    std::string digits = std::to_string(getpid() % 100000) + "X" + std::to_string(++counter);
    if (enciphered) {
        const vantor::FamilyPrefixRule* rules = vantor::FamilyPrefixRules();
        for (size_t i = 0; i < vantor::kFamilyPrefixRuleCount; ++i) {
            if (rules[i].family != 7 && rules[i].family != 25) {
                continue;
            }
            std::string id = std::string(rules[i].prefix) + digits;
            // The rule's own family is not enough. The id counts only if the lookup on its full
            // text also lands on 7 or 25; otherwise the next rule is tried.
            int f = vantor::FamilyIndexOf(id.c_str());
            if (f == 7 || f == 25) {
                return id;
            }
        }
        // Empty means that no id could be made; Open asserts against it before it creates a
        // camera.
        return "";
    }
    // Any lookup result other than 7 and 25 will do here, so the first candidate that avoids both
    // families is taken.
    for (const char* p : {"QZV", "ZQX", "XQZ", "VQQ"}) {
        std::string id = std::string(p) + digits;
        int f = vantor::FamilyIndexOf(id.c_str());
        if (f != 7 && f != 25) {
            return id;
        }
    }
    return "";
}

// Offset of the first differing byte, -1 when equal (keeps failures readable for big frames).
long FirstDifference(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        if (a[i] != b[i]) {
            return static_cast<long>(i);
        }
    }
    // When one text is the start of the other, the difference is at the shorter length: "abc"
    // against "abcd" gives 3.
    return a.size() == b.size() ? -1 : static_cast<long>(n);
}

// Threads of this process whose name is `name`.
int ThreadsNamed(const std::string& name) {
    int n = 0;
    DIR* d = opendir("/proc/self/task");
    if (d == nullptr) {
        // -1 matches neither of the counts the tests expect, 0 and 1, so an unreadable directory
        // fails the test instead of passing as "no such thread".
        return -1;
    }
    while (const dirent* e = readdir(d)) {
        std::ifstream comm(std::string("/proc/self/task/") + e->d_name + "/comm");
        std::string line;
        // The dot entries are no threads. A thread may also end between readdir and the open;
        // getline then fails and the thread is not counted.
        if (e->d_name[0] != '.' && std::getline(comm, line) && line == name) {
            ++n;
        }
    }
    closedir(d);
    return n;
}

// Holds one camera, one probe and one instance per test. The instance's callbacks write into
// probe_, so TearDown must end the instance before the members are destroyed.
class DarvelE2e : public ::testing::Test {
  protected:
    void SetUp() override {
        // The last argument makes setenv replace a value inherited from the environment, so the
        // setting is the same on every machine.
        setenv("VANTOR_PPPP_DISCOVERY_MS", "400", 1);
        device_net_work_init(nullptr);
    }
    void TearDown() override {
        // id_ is still -1 when a test failed before the instance existed or works with a handle of
        // its own. The order matters: the instance is stopped and destroyed while the camera
        // object still exists, and the library is shut down last.
        if (id_ >= 0) {
            device_net_work_stop(id_);
            device_net_work_destroyInstance(id_);
        }
        if (cam_) {
            cam_->stop();
        }
        device_net_work_deInit();
    }

    // Starts a camera and an instance for it; password given to the library.
    void Open(bool enciphered, const std::string& password = "pw", bool runCamera = true) {
        std::string id = UniqueId(enciphered);
        ASSERT_FALSE(id.empty());
        cam_ = std::make_unique<FakeCamera>(id, "admin", "pw", enciphered);
        // Without runCamera the object exists but is not started, which gives the test a
        // well-formed id that no device answers for.
        if (runCamera) {
            ASSERT_TRUE(cam_->start());
        }
        id_ = device_net_work_createInstanceEx("admin", password.c_str(), id.c_str(), "", 0,
                                               DARVEL_KIND_P2P);
        ASSERT_GE(id_, 0);
        // The probe is attached before the start, so that the very first event, connecting, is not
        // missed.
        probe_.attach(id_);
        ASSERT_EQ(device_net_work_start(id_), 1);
    }
    void OpenOnline(bool enciphered = false) {
        Open(enciphered);
        ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_ONLINE));
    }

    std::unique_ptr<FakeCamera> cam_;
    ClientProbe probe_;
    int id_ = -1;
};

TEST_F(DarvelE2e, PlainFamilyReachesOnlineThroughTheAccountCheck) {
    OpenOnline(false);
    std::lock_guard<std::mutex> g(probe_.mu);
    // Connecting, checking and online are the least that can have come by now. Only the first has
    // its place checked; the others need only be present.
    ASSERT_GE(probe_.events.size(), 3u);
    EXPECT_EQ(probe_.events[0], DARVEL_EVENT_CONNECTING);
    EXPECT_TRUE(probe_.hasEvent(DARVEL_EVENT_CHECKING));
    EXPECT_EQ(probe_.modes, std::vector<int>{DARVEL_P2P_MODE_LAN});
}

TEST_F(DarvelE2e, EncipheredFamilyReachesOnlineAndKeepsTalking) {
    OpenOnline(true);
    // The first request went in the handshake form; later ones use the device's own form.
    ASSERT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);
    // The 1 returned by get_param is not the answer: the record arrives later through the
    // callback.
    ASSERT_TRUE(probe_.waitFor([&] { return !probe_.data.empty(); }));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_EQ(probe_.data[0].first, DARVEL_GET_STATUS);
    DarvelStatusRecord st;
    // The size is asserted first because the copy below reads a whole record from the received
    // bytes.
    ASSERT_EQ(probe_.data[0].second.size(), sizeof(st));
    memcpy(&st, probe_.data[0].second.data(), sizeof(st));
    EXPECT_STREQ(st.sysVer, "9.1");
}

TEST_F(DarvelE2e, WrongPasswordNeverGoesOnline) {
    // The camera knows admin with "pw", so the connection itself succeeds and only the account
    // check can fail.
    Open(false, "wrong");
    ASSERT_TRUE(cam_->waitRequest("check_user.cgi", 15000));
    ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_CHECKING));
    // Answers come back in order: once the status answer is in, the check answer was seen.
    ASSERT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);
    ASSERT_TRUE(probe_.waitFor([&] { return !probe_.data.empty(); }));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_FALSE(probe_.hasEvent(DARVEL_EVENT_ONLINE));
}

TEST_F(DarvelE2e, DeviceNotRunningReportsConnectingThenNotOnline) {
    Open(false, "pw", /*runCamera=*/false);
    ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_NOT_ONLINE));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_EQ(probe_.events.front(), DARVEL_EVENT_CONNECTING);
    EXPECT_FALSE(probe_.hasEvent(DARVEL_EVENT_ONLINE));
    EXPECT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 0);  // not connected
}

TEST_F(DarvelE2e, GetAllDeliversEightRecordsAndAMissingKeyDropsOnlyItsRecord) {
    OpenOnline();
    // A single request brings all eight records, not just the date and time that was asked for.
    ASSERT_EQ(device_net_work_get_param(id_, DARVEL_GET_DATETIME), 1);
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.data.size() >= 8; }));
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        // The order of delivery is part of the check. Index 6, 0x2016, is the date and time record
        // that is decoded below.
        const int order[8] = {0x2001, 0x2013, 0x2003, 0x2007, 0x2009, 0x2005, 0x2016, 0x2018};
        ASSERT_EQ(probe_.data.size(), 8u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(probe_.data[i].first, order[i]);
        }
        DarvelDateTimeRecord dt;
        memcpy(&dt, probe_.data[6].second.data(), sizeof(dt));
        EXPECT_EQ(dt.now, 1700000000);
        // Without this the next wait could be satisfied by records of the first round.
        probe_.data.clear();
    }
    cam_->on("get_params.cgi", [&](const std::string&, const std::string&) {
        std::string t = cam_->defaultGetParams();
        // One key is cut from an otherwise complete answer. The default text must contain it,
        // since erase throws when find returns npos.
        t.erase(t.find("dhcpen=0;"), strlen("dhcpen=0;"));
        return FakeCamera::Answer{0x6002, t};
    });
    ASSERT_EQ(device_net_work_get_param(id_, DARVEL_GET_NETWORK), 1);
    ASSERT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 1);  // a marker behind it
    // Waiting for the marker rather than for a count is what shows that a record is missing: the
    // answers come in order, so whatever the first request yields is in by then.
    ASSERT_TRUE(probe_.waitFor(
        [&] { return !probe_.data.empty() && probe_.data.back().first == DARVEL_GET_STATUS; }));
    std::lock_guard<std::mutex> g(probe_.mu);
    ASSERT_EQ(probe_.data.size(), 8u);  // seven get-all records + the status
    // The dropped record is 0x2001, first in the full order, so 0x2013 moves up to the front.
    EXPECT_EQ(probe_.data[0].first, 0x2013);
}

TEST_F(DarvelE2e, SuccessfulSetWifiIsFollowedByReboot) {
    OpenOnline();
    DarvelWifiRecord w{};
    w.enable = 1;
    strcpy(w.ssid, "lab2");
    // A size one byte short of the record is refused with 0; only the exact size is taken.
    EXPECT_EQ(device_net_work_set_param(id_, DARVEL_SET_WIFI, &w, sizeof(w) - 1), 0);
    ASSERT_EQ(device_net_work_set_param(id_, DARVEL_SET_WIFI, &w, sizeof(w)), 1);
    std::string req;
    ASSERT_TRUE(cam_->waitRequest("set_wifi.cgi?enable=1&ssid=lab2&", 15000, &req));
    // The test never asks for a reboot: the library sends this request itself after the set
    // succeeded. The account appears in it twice, under two pairs of names.
    ASSERT_TRUE(
        cam_->waitRequest("GET reboot.cgi?&loginuse=admin&loginpas=pw&user=admin&pwd=pw& ", 15000));
    // Two results are expected, 0x2012 for the Wi-Fi setting and then 0x2700 for the reboot that
    // follows it.
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.results.size() >= 2; }));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_EQ(probe_.results[0], std::make_pair(0x2012, 1));
    EXPECT_EQ(probe_.results[1], std::make_pair(0x2700, 1));
    EXPECT_EQ(cam_->countRequests("reboot.cgi"), 1);
}

TEST_F(DarvelE2e, PtzTextOnTheWire) {
    OpenOnline();
    // The space at the end of the expected text marks the end of the query, so an additional
    // parameter behind onestep would fail the test.
    ASSERT_EQ(device_net_work_ptz(id_, 6), 1);
    EXPECT_TRUE(cam_->waitRequest(
        "GET decoder_control.cgi?loginuse=admin&loginpas=pw&command=6&onestep=0 ", 15000));
}

TEST_F(DarvelE2e, LiveVideoAndAudioFramesArriveIntact) {
    OpenOnline();
    // The stream numbers are translated on the way: 3 with substream 1 goes out as
    // streamid=10&substream=1, while audio 2 stays streamid=2.
    ASSERT_EQ(device_net_work_startStreamV2(id_, 3, 1, &ClientProbe::OnVideo, &probe_), 1);
    ASSERT_EQ(device_net_work_startAudio(id_, 2, &ClientProbe::OnAudio, &probe_), 1);
    ASSERT_TRUE(
        cam_->waitRequest("GET livestream.cgi?user=admin&pwd=pw&streamid=10&substream=1&", 15000));
    ASSERT_TRUE(cam_->waitRequest("GET audiostream.cgi?user=admin&pwd=pw&streamid=2& ", 15000));
    std::vector<std::string> sent;
    for (int i = 0; i < 12; ++i) {
        // Every frame differs in length, fill letter and first byte, so a swapped, cut or merged
        // frame shows. The lengths run from 100 bytes for i = 0 to 100 + 11 * 997 = 11067 for i =
        // 11.
        std::string payload(static_cast<size_t>(100 + i * 997), static_cast<char>('a' + i));
        payload[0] = static_cast<char>(i);
        sent.push_back(payload);
        ASSERT_TRUE(cam_->sendMedia(1, i == 0 ? 0 : 1, static_cast<uint32_t>(i), 1, 0, payload));
    }
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(cam_->sendMedia(2, 6, static_cast<uint32_t>(i), 1, 0,
                                    std::string(320, static_cast<char>(i))));
    }
    ASSERT_TRUE(
        probe_.waitFor([&] { return probe_.video.size() == 12 && probe_.audio.size() == 5; }));
    std::lock_guard<std::mutex> g(probe_.mu);
    for (size_t i = 0; i < sent.size(); ++i) {
        // The callback gets a 32-byte header in front of the payload, so the first frame arrives
        // as 132 bytes. Byte 12 of the header carries the sequence number given to sendMedia.
        ASSERT_EQ(probe_.video[i].size(), 32 + sent[i].size());
        EXPECT_EQ(FirstDifference(probe_.video[i].substr(32), sent[i]), -1) << "frame " << i;
        EXPECT_EQ(static_cast<uint8_t>(probe_.video[i][12]), i);  // sequence
    }
    EXPECT_EQ(probe_.audio[4].substr(32), std::string(320, '\4'));
    EXPECT_EQ(device_net_work_stopStream(id_), 1);
    // Stopping is a request to livestream.cgi too, told apart by streamid=16.
    EXPECT_TRUE(cam_->waitRequest("GET livestream.cgi?user=admin&pwd=pw&streamid=16&", 15000));
}

// The largest frame a video channel takes, written while the socket blocks: it once caught the
// transport duplicating part of a large write.
TEST_F(DarvelE2e, LargestVideoFramesArriveIntact) {
    OpenOnline();
    ASSERT_EQ(device_net_work_startStream(id_, 0, &ClientProbe::OnVideo, &probe_), 1);
    ASSERT_TRUE(cam_->waitRequest("livestream.cgi", 15000));
    std::string payload(DARVEL_VIDEO_FRAME_MAX, 'z');
    for (int i = 0; i < 4; ++i) {
        // Only the first byte tells the four frames apart; the check below rebuilds each one in
        // the same way.
        payload[0] = static_cast<char>(i);
        ASSERT_TRUE(cam_->sendMedia(1, 1, static_cast<uint32_t>(i), 1, 0, payload));
    }
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.video.size() == 4; }));
    std::lock_guard<std::mutex> g(probe_.mu);
    for (int i = 0; i < 4; ++i) {
        payload[0] = static_cast<char>(i);
        EXPECT_EQ(FirstDifference(probe_.video[i].substr(32), payload), -1) << "frame " << i;
    }
}

TEST_F(DarvelE2e, TalkSendsOnly256ByteBlocks) {
    OpenOnline();
    EXPECT_EQ(device_net_work_startTalk(id_), 1);
    // This block also returns 1 although it is not sent, so the return value cannot show the drop;
    // the bytes read at the camera do.
    EXPECT_EQ(device_net_work_sendTalkData(id_, std::string(320, 'n').data(), 320), 1);
    std::string block(256, '\0');
    for (int i = 0; i < 256; ++i) {
        // Every byte value occurs once, so a changed or shifted byte is noticed.
        block[i] = static_cast<char>(i);
    }
    ASSERT_EQ(device_net_work_sendTalkData(id_, block.data(), 256), 1);
    std::string got;
    // Reads one header and one block, 288 bytes, from the start of channel 3. Had the 320-byte
    // block been sent, its 'n' bytes would come first and the comparison would fail.
    ASSERT_TRUE(cam_->readRaw(3, 32 + 256, 15000, &got));
    EXPECT_EQ(got[4], 8);  // talk kind
    EXPECT_EQ(got[5], 1);
    uint32_t len;
    memcpy(&len, got.data() + 16, 4);
    EXPECT_EQ(len, 256u);
    EXPECT_EQ(got.substr(32), block);  // the 320-byte frame never went out
}

TEST_F(DarvelE2e, LostDeviceRaisesEvent11AndStopStartConnectsAgain) {
    OpenOnline();
    cam_->stop();
    ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_LOST));
    EXPECT_EQ(device_net_work_get_param(id_, DARVEL_GET_STATUS), 0);
    // The device comes back; the library does not reconnect by itself, stop + start does.
    ASSERT_TRUE(cam_->start());
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        // The online event of the first connection is still in the list and would satisfy the wait
        // below at once.
        probe_.events.clear();
    }
    ASSERT_EQ(device_net_work_stop(id_), 1);
    ASSERT_EQ(device_net_work_start(id_), 1);
    EXPECT_TRUE(probe_.waitEvent(DARVEL_EVENT_ONLINE));
}

// A camera nobody watches keeps only its session's command and alarm readers; media the
// device sends all the same, unasked, still reaches its callback.
TEST_F(DarvelE2e, MediaReadersWaitForMediaAndUnaskedMediaStillArrives) {
    OpenOnline();
    EXPECT_EQ(ThreadsNamed("darvel-command"), 1);
    EXPECT_EQ(ThreadsNamed("darvel-alarm"), 1);
    // Linux keeps at most 15 characters of a thread name, and "darvel-playback" is exactly 15. A
    // longer name would be cut and never match.
    for (const char* reader : {"darvel-video", "darvel-audio", "darvel-playback"}) {
        EXPECT_EQ(ThreadsNamed(reader), 0) << reader;
    }
    ASSERT_EQ(device_record_data_callback(id_, &ClientProbe::OnPlayback, &probe_), 1);
    ASSERT_TRUE(cam_->sendMedia(4, 0, 1, 10, 0, "unasked"));
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.playback.size() == 1; }));
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        EXPECT_EQ(probe_.playback[0].substr(32), "unasked");
    }
    // A single playback frame brought up the video reader as well, although no video was asked
    // for.
    EXPECT_EQ(ThreadsNamed("darvel-video"), 1);
    // A new start begins without them again, and a stream request brings them.
    ASSERT_EQ(device_net_work_stop(id_), 1);
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        probe_.events.clear();
    }
    ASSERT_EQ(device_net_work_start(id_), 1);
    ASSERT_TRUE(probe_.waitEvent(DARVEL_EVENT_ONLINE));
    EXPECT_EQ(ThreadsNamed("darvel-video"), 0);
    ASSERT_EQ(device_net_work_startStream(id_, 0, &ClientProbe::OnVideo, &probe_), 1);
    ASSERT_TRUE(cam_->waitRequest("livestream.cgi", 15000));
    ASSERT_TRUE(cam_->sendMedia(1, 0, 1, 10, 0, "asked"));
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.video.size() == 1; }));
    EXPECT_EQ(ThreadsNamed("darvel-video"), 1);
}

TEST_F(DarvelE2e, AlarmKindsMapToTheirCodes) {
    OpenOnline();
    // Several kinds share a code: 1 and 5 give 33, 3 and 4 give 36. Kinds 6 to 13 come out as kind
    // + 31, so 13 gives 44, and 20 passes through unchanged.
    const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 20};
    for (uint32_t k : kinds) {
        std::vector<uint8_t> p(4);
        memcpy(p.data(), &k, 4);
        ASSERT_TRUE(cam_->sendAlarm(0x6040, p));
    }
    // Two bytes cannot hold the four-byte kind. If it were taken as kind 7, a second 38 would
    // stand before the final 255.
    ASSERT_TRUE(cam_->sendAlarm(0x6040, {7, 0}));  // too short: dropped
    ASSERT_TRUE(cam_->sendAlarm(0x6041, {0}));
    // Fifteen kinds and the one 0x6041 alarm make sixteen; the short one adds nothing.
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.alarms.size() >= 16; }));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_EQ(probe_.alarms,
              (std::vector<int>{25, 33, 32, 36, 36, 33, 37, 38, 39, 40, 41, 42, 43, 44, 20, 255}));
}

TEST_F(DarvelE2e, RecordSearchAndPacedPlayback) {
    OpenOnline();
    cam_->on("get_record_file.cgi", [](const std::string&, const std::string& req) {
        EXPECT_NE(req.find("&PageIndex=0&PageSize=2048&loginuse=admin"), std::string::npos);
        return FakeCamera::Answer{0x6007,
                                  "record_num0=2;record_name0[0]=\"20240101_000000.h264\";"
                                  "record_time0[0]=60;record_size0[0]=1000;"
                                  "record_name0[1]=\"20240101_010000.h264\";record_time0[1]=30;"};
    });
    DarvelRecordSearch q{};
    q.start = {2024, 1, 1, 0, 0, 0};
    q.end = {2024, 1, 1, 23, 59, 59};
    // A size that is not the record's is refused with 0, and the search then runs once with the
    // right one.
    EXPECT_EQ(device_record_file_search(id_, &q, 55), 0);
    ASSERT_EQ(device_record_file_search(id_, &q, sizeof(q)), 1);
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.files.size() == 2; }));
    {
        std::lock_guard<std::mutex> g(probe_.mu);
        EXPECT_STREQ(probe_.files[1].name, "20240101_010000.h264");
        // The entry that is [1] in the camera's answer is reported with index 2.
        EXPECT_EQ(probe_.files[1].index, 2);
        EXPECT_EQ(probe_.files[0].size, 1000);
    }
    DarvelPlaybackRecord pb{};
    strcpy(pb.fileName, "20240101_000000.h264");
    pb.offset = 0;
    pb.streamId = 4;
    ASSERT_EQ(device_record_playback_control(id_, &pb, sizeof(pb)), 1);
    ASSERT_TRUE(cam_->waitRequest(
        "livestream.cgi?streamid=4&filename=20240101_000000.h264&offset=0", 15000));
    ASSERT_TRUE(cam_->sendMedia(4, 0, 7, 10, 900, "one"));
    ASSERT_TRUE(cam_->sendMedia(4, 1, 8, 11, 20, "two"));
    // A frame of kind 16 has no payload, yet it must reach the callback like the others; its kind
    // is read back from byte 4 of the header.
    ASSERT_TRUE(cam_->sendMedia(4, 16, 9, 11, 60, ""));
    ASSERT_TRUE(probe_.waitFor([&] { return probe_.playback.size() == 3; }));
    std::lock_guard<std::mutex> g(probe_.mu);
    EXPECT_EQ(probe_.playback[0].substr(32), "one");
    EXPECT_EQ(probe_.playback[1].substr(32), "two");
    EXPECT_EQ(probe_.playback[2][4], 16);
}

// Shared between the test and the video callback, which run on different threads, hence atomic.
// The callback gets the instance through gInstance because its user pointer is null.
std::atomic<bool> gStopReturned{false};
std::atomic<int> gAfterStop{0};
std::atomic<int> gInstance{-1};
void CountingVideo(const char*, int, void*) {
    if (gStopReturned.load()) {
        ++gAfterStop;
    }
    // A callback may call back into the library for its own instance while another thread
    // stops it.
    device_net_work_get_param(gInstance.load(), DARVEL_GET_STATUS);
}

TEST_F(DarvelE2e, StopWhileStreamingJoinsEveryThread) {
    // Reset here because globals keep their values when the test is repeated in one process.
    gStopReturned = false;
    gAfterStop = 0;
    OpenOnline();
    // Set before the stream starts, so that the first callback already finds a valid instance.
    gInstance = id_;
    ASSERT_EQ(device_net_work_startStream(id_, 0, &CountingVideo, nullptr), 1);
    ASSERT_TRUE(cam_->waitRequest("livestream.cgi", 15000));
    std::atomic<bool> pushing{true};
    std::atomic<int> pushed{0};
    std::thread pusher([&] {
        // Bounded: at most 5000 frames, and only while the session lives.
        for (int i = 0; i < 5000 && pushing.load(); ++i) {
            // Sending fails once the session is gone, and that ends the loop before its limit.
            if (!cam_->sendMedia(1, 1, static_cast<uint32_t>(i), 0, 0, std::string(4000, 'v'))) {
                break;
            }
            ++pushed;
        }
    });
    // The stop has to meet a stream in full flow, so some frames go out first.
    while (pushed.load() < 50) {
        std::this_thread::yield();
    }
    ASSERT_EQ(device_net_work_stop(id_), 1);
    // Raised only after stop has returned: from here on every callback is counted, and the test
    // demands that there are none.
    gStopReturned = true;
    int atStop = pushed.load();
    // Keep the device sending a little longer: nothing may reach the callback now.
    while (pushing.load() && pushed.load() < atStop + 50 && pushed.load() < 5000) {
        std::this_thread::yield();
        if (!cam_->sendMedia(1, 1, 0, 0, 0, "late")) {
            break;
        }
    }
    pushing = false;
    pusher.join();
    EXPECT_EQ(gAfterStop.load(), 0);
    // The block has the one size that talk sends, so the 0 comes from the stopped instance and not
    // from the length.
    EXPECT_EQ(device_net_work_sendTalkData(id_, std::string(256, 'x').data(), 256), 0);
}

TEST_F(DarvelE2e, TwoHundredCreateStartStopDestroyCycles) {
    std::string id = UniqueId(false);
    cam_ = std::make_unique<FakeCamera>(id, "admin", "pw", false);
    ASSERT_TRUE(cam_->start());
    for (int i = 0; i < 200; ++i) {
        // A fresh probe for each cycle; it outlives its instance, which is destroyed before the
        // end of the loop body.
        ClientProbe probe;
        int h = device_net_work_createInstanceEx("admin", "pw", id.c_str(), "", 0, DARVEL_KIND_P2P);
        ASSERT_GE(h, 0);
        probe.attach(h);
        ASSERT_EQ(device_net_work_start(h), 1);
        // Cycles 0, 40, 80, 120 and 160 wait until they are online. The other 195 stop at whatever
        // point the connection has reached.
        if (i % 40 == 0) {
            ASSERT_TRUE(probe.waitEvent(DARVEL_EVENT_ONLINE)) << "cycle " << i;
        }
        ASSERT_EQ(device_net_work_stop(h), 1);
        ASSERT_EQ(device_net_work_destroyInstance(h), 1);
    }
}

}  // namespace
