// The ONVIF device kind: how it is stored and added, the ONVIF device library against devsim's
// ONVIF face (online, live frames of the main and sub profile, hold-to-move, presets, snapshot,
// motion, refused account, no camera, a camera that never answers, RTSP over UDP as set for the
// camera), and the RTSP reader against an independent RTSP source (rtsp_test_source, a
// gst-rtsp-server program, serving H.264 and H.265) and against sources that stall or send
// garbage.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "EventWait.h"
#include "MediaSessionFakes.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/core/DeviceListFile.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/OnvifLibrary.h"
#include "client/devices/OnvifSession.h"
#include "client/devices/RtspReader.h"
#include "client/manage/DeviceForm.h"
#include "darvel_records.h"
#include "onvif/OnvifClient.h"
#include "protocol/MediaFrameHead.h"
#include "tests/onvif/RtspTestSource.h"
#include "tools/devsim/FleetLoader.h"
#include "tools/devsim/Simulator.h"

namespace vantor::client {
namespace {

using Clock = std::chrono::steady_clock;

bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) {
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return done();
}

// ---- stored and added ----

TEST(OnvifKind, StoredWithPasswordAndSkippedByTypeRange) {
    DeviceListEntry e;
    e.kind = kKindOnvif;
    CopyTextField(e.identity.name, "Gate");
    CopyTextField(e.identity.host, "127.0.0.1");
    e.identity.port = 8080;
    CopyTextField(e.identity.user, "admin");
    CopyTextField(e.identity.password, "p<w>&\"d");
    CopyTextField(e.identity.device_id, DeviceForm::OnvifDeviceId("127.0.0.1", 8080));
    const std::string xml = DeviceListFile::Format({e});
    EXPECT_NE(xml.find("<Type>6</Type>"), std::string::npos) << xml;
    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Parse(xml, &back));
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0].kind, kKindOnvif);
    EXPECT_EQ(FieldText(back[0].identity.password), "p<w>&\"d");
    EXPECT_EQ(back[0].identity.port, 8080);
    // A kind this reader does not know is dropped, the rest of the list kept.
    std::string future = xml;
    future.replace(future.find("<Type>6</Type>"), 14, "<Type>7</Type>");
    back.clear();
    ASSERT_TRUE(DeviceListFile::Parse(future, &back));
    EXPECT_TRUE(back.empty());
}

TEST(OnvifKind, RtspOverUdpIsStoredOnlyWhenChosenAndOnlyForOnvif) {
    struct Case {
        int32_t kind;
        bool udp;
        bool element;  // what the file holds
        bool back;     // what a reader gets
    };
    for (const Case& c : {Case{kKindOnvif, false, false, false}, Case{kKindOnvif, true, true, true},
                          Case{kKindCamera, true, false, false}}) {
        SCOPED_TRACE(std::to_string(c.kind) + (c.udp ? " udp" : " tcp"));
        DeviceForm f;
        f.name = "Gate";
        f.host = "127.0.0.1";
        f.port_text = "8080";
        f.user = "admin";
        f.p2p = false;
        f.kind_text = KindText(c.kind);
        f.rtsp_udp = c.udp;
        ASSERT_EQ(f.Validate(), DeviceForm::Problem::kNone);
        DeviceListEntry e;
        e.kind = c.kind;
        e.identity = f.ToIdentity(1);
        const std::string xml = DeviceListFile::Format({e});
        EXPECT_EQ(xml.find("<RtspTransport>udp</RtspTransport>") != std::string::npos, c.element)
            << xml;
        EXPECT_EQ(xml.find("RtspTransport") != std::string::npos, c.element) << xml;
        std::vector<DeviceListEntry> back;
        ASSERT_TRUE(DeviceListFile::Parse(xml, &back));
        ASSERT_EQ(back.size(), 1u);
        EXPECT_EQ(back[0].identity.rtsp_udp, c.back);
        // The edit dialog shows what was stored.
        EXPECT_EQ(DeviceForm::FromIdentity(back[0].identity, back[0].kind).rtsp_udp, c.back);
    }
    // Another value, or the element on a native camera, is the default.
    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Parse(
        "<Devices><Device><Name>a</Name><IP>h</IP><Type>6</Type><RtspTransport>UDP "
        "</RtspTransport></Device><Device><Name>b</Name><IP>h</IP><Type>0</Type>"
        "<RtspTransport>udp</RtspTransport></Device><Device><Name>c</Name><IP>h</IP>"
        "<RtspTransport>udp</RtspTransport><Type>6</Type></Device></Devices>",
        &back));
    ASSERT_EQ(back.size(), 3u);
    EXPECT_FALSE(back[0].identity.rtsp_udp);
    EXPECT_FALSE(back[1].identity.rtsp_udp);
    EXPECT_TRUE(back[2].identity.rtsp_udp);  // wherever it stands among the elements
}

TEST(OnvifKind, FoundRowAndManualFormBecomeDirectOnvifDevices) {
    SearchResults::Row row{"Porch", "127.0.0.1", "8899", "", KindText(kKindOnvif)};
    DeviceForm f = DeviceForm::FromSearchRow(row);
    EXPECT_FALSE(f.p2p);  // no ID to reach it by
    f.password = "x";
    ASSERT_EQ(f.Validate(), DeviceForm::Problem::kNone);
    EXPECT_EQ(DeviceForm::KindFromText(f.kind_text), kKindOnvif);
    const DeviceIdentity id = f.ToIdentity(1);
    EXPECT_EQ(id.connection_mode, kConnectDirect);
    EXPECT_EQ(id.port, 8899);
    // Filed under an ID of its address: stable, distinct per address, within the field.
    const std::string given = FieldText(id.device_id);
    EXPECT_EQ(given, DeviceForm::OnvifDeviceId("127.0.0.1", 8899));
    EXPECT_NE(given, DeviceForm::OnvifDeviceId("127.0.0.1", 8898));
    EXPECT_LT(given.size(), kDeviceIdBytes);
    // A native camera's row keeps its own rules.
    SearchResults::Row native{"Cam", "", "0", "ABCD123456EFGHI", "ipc"};
    EXPECT_TRUE(DeviceForm::FromSearchRow(native).p2p);
}

TEST(OnvifKind, ProfileChoiceLargestMainSmallestSub) {
    using P = onvif::MediaProfile;
    const std::vector<P> profiles = {
        {"jpeg", "j", "JPEG", 1920, 1080, "", false},
        {"mid", "m", "H264", 1280, 720, "", false},
        {"big", "b", "H265", 2560, 1440, "", false},
        {"small", "s", "H264", 640, 360, "", false},
    };
    EXPECT_EQ(profiles[static_cast<size_t>(OnvifSession::PickProfile(profiles, 0))].token, "big");
    EXPECT_EQ(profiles[static_cast<size_t>(OnvifSession::PickProfile(profiles, 1))].token, "small");
    EXPECT_EQ(OnvifSession::PickProfile({}, 0), -1);
    // Only a motion-JPEG profile: it is what there is.
    EXPECT_EQ(OnvifSession::PickProfile({profiles[0]}, 1), 0);
}

// ---- the library against devsim ----

struct Heard {
    std::mutex mu;
    std::vector<int> events;
    std::vector<std::pair<int, std::string>> params;  // type, data
    std::vector<int> alarms;
    std::vector<std::string> frames;  // head + data
    std::atomic<int> after_destroy{0};
    std::atomic<bool> destroyed{false};

    static Heard* From(void* p) { return static_cast<Heard*>(p); }
    static void OnEvent(int e, void* base) {
        Heard* h = From(base);
        h->after_destroy += h->destroyed ? 1 : 0;
        std::lock_guard l(h->mu);
        h->events.push_back(e);
    }
    static void OnAlarm(int code, void* base) {
        Heard* h = From(base);
        std::lock_guard l(h->mu);
        h->alarms.push_back(code);
    }
    static void OnParam(int type, const char* data, int length, void* dev) {
        Heard* h = From(dev);
        std::lock_guard l(h->mu);
        h->params.emplace_back(type, std::string(data, static_cast<size_t>(length)));
    }
    static void OnFrame(const char* data, int length, void* user) {
        Heard* h = From(user);
        std::lock_guard l(h->mu);
        if (h->frames.size() < 400) {
            h->frames.emplace_back(data, static_cast<size_t>(length));
        }
    }
    bool HasEvent(int e) {
        std::lock_guard l(mu);
        for (int x : events) {
            if (x == e) {
                return true;
            }
        }
        return false;
    }
    DeviceCallbacks Callbacks() {
        DeviceCallbacks cb{};
        cb.on_event = &OnEvent;
        cb.on_alarm = &OnAlarm;
        cb.on_param_data = &OnParam;
        cb.base_context = this;
        cb.device_context = this;
        return cb;
    }
};

class OnvifLibraryDevsim : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim_ = new devsim::Simulator();
        std::vector<devsim::DeviceProfile> devices(1);
        std::string error;
        ASSERT_TRUE(devsim::FleetLoader::ParseDeviceOptions(
            "kind=camera,name=Gate,p2p=0,onvifPort=0,width=320,height=180,subWidth=160,"
            "subHeight=96,fps=10",
            &devices[0], &error))
            << error;
        devices[0].id = "VODT" + std::to_string(getpid() % 1000000) + "ONVAA";
        devices[0].password = "pw&<1>";
        id_ = devices[0].id;
        sim_->setOnvifDiscoveryPort(-1);
        ASSERT_TRUE(sim_->start(devices, 0, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }
    static devsim::OnvifService& service() { return *sim_->onvif().find(id_)->service; }
    static DeviceConnectInfo Info(const std::string& password = "pw&<1>", int port = -1) {
        DeviceConnectInfo info{};
        CopyTextField(info.host, "127.0.0.1");
        info.port = static_cast<uint16_t>(port >= 0 ? port : sim_->onvif().find(id_)->http.port());
        CopyTextField(info.user, "admin");
        CopyTextField(info.password, password);
        return info;
    }
    int Online(Heard& heard, const DeviceConnectInfo& info) {
        const int h = lib_.Create(info, kConnectDirect);
        lib_.SetCallbacks(h, heard.Callbacks());
        lib_.Start(h);
        return h;
    }

    static devsim::Simulator* sim_;
    static std::string id_;
    OnvifLibrary lib_;
};

devsim::Simulator* OnvifLibraryDevsim::sim_ = nullptr;
std::string OnvifLibraryDevsim::id_;

MediaFrameHead HeadOf(const std::string& frame) {
    MediaFrameHead head{};
    std::memcpy(&head, frame.data(), sizeof head);
    return head;
}

TEST_F(OnvifLibraryDevsim, OnlineThenMainAndSubStreamsAsPlayerFrames) {
    Heard heard;
    const int h = Online(heard, Info());
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(100); }, 10000)) << lib_.LastError(h);
    EXPECT_TRUE(lib_.CameraOffers(h).ptz);
    EXPECT_TRUE(lib_.CameraOffers(h).events);
    int widths[2] = {0, 0};
    // Frames of a stopped stream may still come in for a moment: each stream has its own sink.
    Heard sinks[2];
    for (int sub = 0; sub < 2; ++sub) {
        Heard& sink = sinks[sub];
        ASSERT_EQ(lib_.StartStream(h, 0, sub, 0, &Heard::OnFrame, &sink), 1);
        ASSERT_TRUE(WaitFor(
            [&] {
                std::lock_guard l(sink.mu);
                return sink.frames.size() >= 5;
            },
            15000))
            << "sub " << sub << ": " << lib_.LastError(h);
        lib_.StopStream(h, 0);
        std::lock_guard l(sink.mu);
        const MediaFrameHead first = HeadOf(sink.frames[0]);
        EXPECT_EQ(first.magic, kMediaFrameMagic);
        EXPECT_EQ(first.kind, kFrameVideoKey);  // the stream starts where a decoder can
        EXPECT_EQ(first.codec, kCodecH264);
        EXPECT_EQ(first.dataLen + kMediaFrameHeadBytes, sink.frames[0].size());
        // Annex B with the parameter sets in front of the key frame.
        const std::string& f = sink.frames[0];
        bool sps = false;
        for (size_t i = kMediaFrameHeadBytes; i + 3 < f.size(); ++i) {
            if (f[i] == 0 && f[i + 1] == 0 && f[i + 2] == 1 && (f[i + 3] & 0x1F) == 7) {
                sps = true;
                break;
            }
        }
        EXPECT_TRUE(sps);
        widths[sub] = first.widthOrSampleRate;
    }
    EXPECT_GT(widths[0], widths[1]);  // main is the larger profile
    EXPECT_GT(widths[1], 0);
    lib_.Stop(h);
    lib_.Destroy(h);
}

TEST_F(OnvifLibraryDevsim, HoldMovesThenStopsAndPresetsRoundTrip) {
    Heard heard;
    const int h = Online(heard, Info());
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(100); }, 10000)) << lib_.LastError(h);
    const devsim::OnvifPtzState before = service().ptz();
    ASSERT_EQ(lib_.Ptz(h, OnvifLibrary::kLeft, 0), 1);
    ASSERT_TRUE(WaitFor([&] { return service().ptz().moves == before.moves + 1; }, 5000));
    devsim::OnvifPtzState s = service().ptz();
    EXPECT_TRUE(s.moving);
    EXPECT_LT(s.pan, 0);
    EXPECT_EQ(s.stops, before.stops);
    lib_.Ptz(h, OnvifLibrary::kLeft + 1, 0);
    ASSERT_TRUE(WaitFor([&] { return service().ptz().stops == before.stops + 1; }, 5000));
    EXPECT_FALSE(service().ptz().moving);
    // Preset 3: going there before it is set sends nothing; set, then go.
    const int set = OnvifLibrary::kPresetBase + 2 * 2;
    lib_.Ptz(h, set + 1, 0);
    lib_.Ptz(h, set, 0);
    lib_.Ptz(h, set + 1, 0);
    ASSERT_TRUE(
        WaitFor([&] { return service().ptz().presetGotos == before.presetGotos + 1; }, 5000));
    lib_.Ptz(h, OnvifLibrary::kCentre, 0);
    ASSERT_TRUE(WaitFor([&] { return service().ptz().homeGotos == before.homeGotos + 1; }, 5000));
    EXPECT_EQ(service().ptz().presetGotos, before.presetGotos + 1);
    lib_.Stop(h);
    lib_.Destroy(h);
}

TEST_F(OnvifLibraryDevsim, SnapshotPresenceAndMotionAlarm) {
    Heard heard;
    const int h = Online(heard, Info());
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(100); }, 10000)) << lib_.LastError(h);
    lib_.GetParam(h, DARVEL_GET_RECORD_SCHEDULE);
    lib_.GetParam(h, DARVEL_SNAPSHOT);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard l(heard.mu);
            return heard.params.size() >= 2;
        },
        10000));
    {
        std::lock_guard l(heard.mu);
        EXPECT_EQ(heard.params[0].first, DARVEL_GET_RECORD_SCHEDULE);
        EXPECT_EQ(heard.params[1].first, DARVEL_SNAPSHOT);
        ASSERT_GE(heard.params[1].second.size(), 4u);
        EXPECT_EQ(static_cast<unsigned char>(heard.params[1].second[0]), 0xFF);
        EXPECT_EQ(static_cast<unsigned char>(heard.params[1].second[1]), 0xD8);
    }
    // The watcher subscribes on its own thread: motion raised until one reaches it.
    ASSERT_TRUE(WaitFor(
        [&] {
            sim_->execute("alarm " + id_ + " motion");
            std::lock_guard l(heard.mu);
            return !heard.alarms.empty();
        },
        15000));
    {
        std::lock_guard l(heard.mu);
        EXPECT_EQ(heard.alarms[0], OnvifLibrary::kMotionAlarm);
    }
    lib_.Stop(h);
    lib_.Destroy(h);
}

// The panel's picture record and controls reach the camera's imaging service: brightness and
// contrast from 0-100 to the panel's 0-255 and back.
TEST_F(OnvifLibraryDevsim, PictureRecordAndControlsReachImaging) {
    Heard heard;
    const int h = Online(heard, Info());
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(100); }, 10000)) << lib_.LastError(h);
    ASSERT_TRUE(lib_.OffersImaging(h));
    // The camera's ranges (GetOptions) are 0-255 and -50..50, not the common 0-100.
    const int32_t brightness[2] = {1, 204};  // 204 of 0-255
    const int32_t contrast[2] = {2, 51};     // a fifth of the way: -30 of -50..50
    ASSERT_EQ(lib_.SetParam(h, DARVEL_CAMERA_CONTROL, brightness, sizeof brightness), 1);
    ASSERT_EQ(lib_.SetParam(h, DARVEL_CAMERA_CONTROL, contrast, sizeof contrast), 1);
    EXPECT_EQ(lib_.SetParam(h, DARVEL_CAMERA_CONTROL, contrast, 4), -1);  // short record
    lib_.GetParam(h, DARVEL_GET_CAMERA_PARAMS);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard l(heard.mu);
            return !heard.params.empty();
        },
        10000));
    std::string record;
    {
        std::lock_guard l(heard.mu);
        EXPECT_EQ(heard.params[0].first, DARVEL_GET_CAMERA_PARAMS);
        record = heard.params[0].second;
    }
    ASSERT_EQ(record.size(), sizeof(DarvelCameraParamsRecord));
    DarvelCameraParamsRecord r{};
    std::memcpy(&r, record.data(), sizeof r);
    EXPECT_EQ(r.bright, 204);
    EXPECT_EQ(r.contrast, 51);
    EXPECT_EQ(r.saturation, 128);  // not the camera's: left in the middle
    // What the camera holds, asked independently.
    onvif::OnvifClient::Options o;
    o.host = "127.0.0.1";
    o.port = Info().port;
    o.user = "admin";
    o.password = "pw&<1>";
    onvif::OnvifClient c(o);
    ASSERT_TRUE(c.connect().ok());
    std::vector<onvif::MediaProfile> profiles;
    ASSERT_TRUE(c.getProfiles(&profiles).ok());
    onvif::ImagingSettings now;
    ASSERT_TRUE(c.getImagingSettings(profiles[0].videoSourceToken, &now).ok());
    EXPECT_NEAR(now.brightness, 204, 0.5);
    EXPECT_NEAR(now.contrast, -30, 0.5);
    lib_.Stop(h);
    lib_.Destroy(h);
}

TEST_F(OnvifLibraryDevsim, RefusedAccountAndNoCameraAreTold) {
    struct Case {
        const char* what;
        std::string password;
        int port;  // -1: the camera's
        int event;
    };
    // A port nothing listens on: taken and closed again.
    int closed_port = 0;
    {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        closed_port = ntohs(a.sin_port);
        close(fd);
    }
    const Case cases[] = {
        {"wrong password", "nope", -1, 1},
        {"nothing listening", "pw&<1>", closed_port, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Heard heard;
        const int h = Online(heard, Info(c.password, c.port));
        ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(c.event); }, 10000));
        EXPECT_FALSE(heard.HasEvent(100));
        EXPECT_FALSE(lib_.LastError(h).empty());
        lib_.Destroy(h);
    }
}

// The device object of kind 6 on the ONVIF library: online, a thumbnail from the snapshot
// address, and a motion event that becomes an alarm photo in the device's alarm folder.
TEST_F(OnvifLibraryDevsim, DeviceObjectTakesThumbnailAndMotionPhoto) {
    test::TestFolder photos;
    CCDevInfo::SetAlarmRoot(photos.path());
    test::MessageSink sink;
    std::unique_ptr<CCDevInfo> dev = DeviceRegistry::MakeDevice(kKindOnvif);
    ASSERT_TRUE(dev);
    const DeviceConnectInfo info = Info();
    CopyTextField(dev->identity.host, "127.0.0.1");
    dev->identity.port = info.port;
    CopyTextField(dev->identity.user, "admin");
    CopyTextField(dev->identity.password, "pw&<1>");
    CopyTextField(dev->identity.device_id, "onvif-test");
    dev->identity.connection_mode = kConnectDirect;
    dev->owner = &sink;
    ASSERT_GE(dev->Connect(), 0);
    ASSERT_TRUE(test::WaitFor([&] { return dev->IsOnline(); }, std::chrono::seconds(15)))
        << dev->ProblemText();
    EXPECT_TRUE(dev->ProblemText().empty());
    // As the row does on every repaint: the first call after going online asks for one.
    ASSERT_TRUE(test::WaitFor(
        [&] {
            dev->ThumbnailPath();
            return dev->thumbnail_stored.load() == 1;
        },
        std::chrono::seconds(10)))
        << dev->ProblemText();
    EXPECT_NE(dev->ThumbnailPath().find("onvif-test"), std::string::npos);
    ASSERT_TRUE(test::WaitFor(
        [&] {
            sim_->execute("alarm " + id_ + " motion");
            return !dev->LastAlarmPhoto().empty();
        },
        std::chrono::seconds(20)));
    const std::string photo = dev->LastAlarmPhoto();
    EXPECT_NE(photo.find("/0033_"), std::string::npos) << photo;  // named as a motion alarm
    FILE* f = std::fopen(photo.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    unsigned char magic[2] = {};
    EXPECT_EQ(std::fread(magic, 1, 2, f), 2u);
    std::fclose(f);
    EXPECT_EQ(magic[0], 0xFF);
    EXPECT_EQ(magic[1], 0xD8);
    EXPECT_GE(dev->alarms_heard.load(), 1u);
    dev->Disconnect();
    EXPECT_FALSE(dev->IsOnline());
}

// The RTSP server goes away under a playing stream: the session reports itself lost (event 9,
// which the device model answers with its reconnection), with the reason for the row.
TEST(OnvifLibraryLostStream, AStreamThatEndsReportsTheSessionLost) {
    devsim::Simulator sim;
    std::vector<devsim::DeviceProfile> devices(1);
    std::string error;
    ASSERT_TRUE(devsim::FleetLoader::ParseDeviceOptions(
        "kind=camera,name=Lost,p2p=0,onvifPort=0,width=320,height=180,fps=10", &devices[0], &error))
        << error;
    devices[0].id = "VODL" + std::to_string(getpid() % 1000000) + "ONVAA";
    devices[0].password = "pw";
    sim.setOnvifDiscoveryPort(-1);
    ASSERT_TRUE(sim.start(devices, 0, &error)) << error;
    auto* face = sim.onvif().find(devices[0].id);
    DeviceConnectInfo info{};
    CopyTextField(info.host, "127.0.0.1");
    info.port = static_cast<uint16_t>(face->http.port());
    CopyTextField(info.user, "admin");
    CopyTextField(info.password, "pw");
    OnvifLibrary lib;
    Heard heard;
    const int h = lib.Create(info, kConnectDirect);
    lib.SetCallbacks(h, heard.Callbacks());
    lib.Start(h);
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(100); }, 10000)) << lib.LastError(h);
    lib.StartStream(h, 0, 0, 0, &Heard::OnFrame, &heard);
    ASSERT_TRUE(WaitFor(
        [&] {
            std::lock_guard l(heard.mu);
            return heard.frames.size() >= 3;
        },
        15000));
    EXPECT_FALSE(heard.HasEvent(9));
    face->rtsp.stop();
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(9); }, 15000));
    EXPECT_NE(lib.LastError(h).find("RTSP"), std::string::npos) << lib.LastError(h);
    lib.Destroy(h);
}

// The device model around a lost RTSP stream: frames reach the player; when the stream ends
// the device goes offline, reconnects with its back-off, comes back online and starts the
// stream again in the pane it played in.
TEST(OnvifLibraryLostStream, TheDeviceReconnectsAndRestartsItsPane) {
    devsim::Simulator sim;
    std::vector<devsim::DeviceProfile> devices(1);
    std::string error;
    ASSERT_TRUE(devsim::FleetLoader::ParseDeviceOptions(
        "kind=camera,name=Again,p2p=0,onvifPort=0,width=320,height=180,fps=10", &devices[0],
        &error))
        << error;
    devices[0].id = "VODR" + std::to_string(getpid() % 1000000) + "ONVAA";
    devices[0].password = "pw";
    sim.setOnvifDiscoveryPort(-1);
    ASSERT_TRUE(sim.start(devices, 0, &error)) << error;
    auto* face = sim.onvif().find(devices[0].id);

    test::Journal journal;
    test::FakePlayer player(&journal);
    Players::Override(&player);
    test::MessageSink sink;
    test::FakePane pane(&journal, 77);
    {
        std::unique_ptr<CCDevInfo> dev = DeviceRegistry::MakeDevice(kKindOnvif);
        CopyTextField(dev->identity.host, "127.0.0.1");
        dev->identity.port = static_cast<uint16_t>(face->http.port());
        CopyTextField(dev->identity.user, "admin");
        CopyTextField(dev->identity.password, "pw");
        CopyTextField(dev->identity.device_id, "onvif-again");
        dev->identity.connection_mode = kConnectDirect;
        dev->owner = &sink;
        dev->SetReconnectBackoff(ReconnectBackoff(1, 50, 200));
        ASSERT_GE(dev->Connect(), 0);
        ASSERT_TRUE(test::WaitFor([&] { return dev->IsOnline(); }, std::chrono::seconds(15)));
        ASSERT_NE(dev->StartVideo(&pane, 0, 0), 0);
        ASSERT_TRUE(
            test::WaitFor([&] { return player.frames.load() >= 3; }, std::chrono::seconds(15)));
        EXPECT_GT(dev->video_size.load(), 0u);  // the frames' heads name the picture size
        face->rtsp.stop();
        ASSERT_TRUE(
            test::WaitFor([&] { return dev->auto_reconnects() >= 1; }, std::chrono::seconds(20)))
            << "state " << dev->state() << " " << dev->ProblemText();
        // Online again (the services still answer), and the pane's stream asked for anew.
        ASSERT_TRUE(test::WaitFor([&] { return dev->IsOnline() && dev->video_running; },
                                  std::chrono::seconds(20)))
            << "state " << dev->state() << " " << dev->ProblemText();
        EXPECT_EQ(pane.BoundDevice(), dev.get());
        dev->Disconnect();
    }
    Players::Override(nullptr);
}

// A server that accepts and never says a word.
class SilentServer {
  public:
    explicit SilentServer(bool garbage = false) : garbage_(garbage) {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(fd_, 8);
        socklen_t len = sizeof a;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            for (int i = 0; i < 8 && !stop_; ++i) {
                const int c = accept(fd_, nullptr, nullptr);
                if (c < 0) {
                    return;
                }
                if (garbage_) {
                    char junk[512];
                    for (size_t k = 0; k < sizeof junk; ++k) {
                        junk[k] = static_cast<char>((k * 131 + 7) & 0xFF);
                    }
                    for (int n = 0; n < 64 && !stop_; ++n) {
                        if (send(c, junk, sizeof junk, MSG_NOSIGNAL) < 0) {
                            break;
                        }
                    }
                }
                clients_.push_back(c);
            }
        });
    }
    ~SilentServer() {
        stop_ = true;
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
        for (int c : clients_) {
            close(c);
        }
    }
    int port() const { return port_; }

  private:
    bool garbage_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::vector<int> clients_;
    std::thread thread_;
};

TEST_F(OnvifLibraryDevsim, DestroyDoesNotWaitForACameraThatNeverAnswers) {
    SilentServer silent;
    Heard heard;
    const int h = Online(heard, Info("pw", silent.port()));
    ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(0); }, 5000));
    // The connect request now waits for its 8 s time-out on the worker.
    const auto start = Clock::now();
    lib_.Stop(h);
    lib_.Destroy(h);
    heard.destroyed = true;
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(2));
    lib_.DeInit();  // waits for the session's threads
    EXPECT_EQ(heard.after_destroy.load(), 0);
}

// ---- the RTSP reader ----

struct ReaderRun {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> frames;
    std::string why;
    bool ended = false;

    RtspReader::FrameSink Frames() {
        return [this](const char* f, int n) {
            std::lock_guard l(mu);
            if (frames.size() < 100) {
                frames.emplace_back(f, static_cast<size_t>(n));
            }
            cv.notify_all();
        };
    }
    RtspReader::EndSink End() {
        return [this](const std::string& w) {
            std::lock_guard l(mu);
            why = w;
            ended = true;
            cv.notify_all();
        };
    }
    bool Wait(const std::function<bool()>& done, int ms) {
        std::unique_lock l(mu);
        return cv.wait_for(l, std::chrono::milliseconds(ms), done);
    }
};

// The source is built wherever gst-rtsp-server is, which devsim requires; only fuzzing builds
// leave it out.
#ifdef RTSP_TEST_SOURCE_PATH

class TestSource : public vantor::test::RtspTestSource {
  public:
    TestSource(const char* video, const char* audio, const char* mode = nullptr)
        : RtspTestSource(RTSP_TEST_SOURCE_PATH, video, audio, mode) {}
};

TEST(RtspReaderSource, ReadsH264AndH265FromAnIndependentServer) {
    struct Case {
        const char* codec_name;
        uint8_t codec;
    };
    for (const Case& c : {Case{"h264", kCodecH264}, Case{"h265", kCodecH265}}) {
        SCOPED_TRACE(c.codec_name);
        TestSource source(c.codec_name, "none");
        // The build gives the source only with gst-rtsp-server and the test needs it: a
        // missing encoder is a broken test set-up, not a reason to pass.
        ASSERT_NE(source.port(), 0) << "the RTSP test source did not start: " << source.line();
        ReaderRun run;
        RtspReader reader({source.url(), true, 8000, 6000}, run.Frames(), run.End());
        reader.start();
        const bool got = run.Wait([&] { return run.frames.size() >= 12 || run.ended; }, 20000);
        reader.stop();
        std::lock_guard l(run.mu);
        ASSERT_TRUE(got && !run.ended) << run.why;
        const MediaFrameHead first = HeadOf(run.frames[0]);
        EXPECT_EQ(first.kind, kFrameVideoKey);
        EXPECT_EQ(first.codec, c.codec);
        EXPECT_EQ(first.widthOrSampleRate, 320);
        EXPECT_EQ(first.heightOrBits, 240);
        EXPECT_EQ(reader.width(), 320);
        uint32_t keys = 0;
        for (size_t i = 0; i < run.frames.size(); ++i) {
            const MediaFrameHead h = HeadOf(run.frames[i]);
            EXPECT_EQ(h.sequence, i);
            keys += h.kind == kFrameVideoKey ? 1 : 0;
        }
        // A key frame every tenth: the rest are inter frames, told apart.
        EXPECT_GE(keys, 1u);
        EXPECT_LT(keys, run.frames.size());
    }
}

// An ONVIF camera set to RTSP over UDP, whose stream address is an independent source's: video
// comes over UDP, and from a source that refuses UDP over TCP, the library saying it fell back.
TEST(OnvifLibraryUdp, UdpAsSetAndTheFallBackToTcpIsReported) {
    struct Case {
        const char* mode;  // the source's transports
        bool udp;          // the camera's setting
        bool fell_back;
    };
    for (const Case& c : {Case{nullptr, true, false}, Case{"tcp-only", true, true},
                          Case{"tcp-only", false, false}}) {
        SCOPED_TRACE(std::string(c.mode != nullptr ? c.mode : "udp and tcp") +
                     (c.udp ? ", set to udp" : ", set to tcp"));
        TestSource source("h264", "none", c.mode);
        ASSERT_NE(source.port(), 0) << source.line();
        devsim::Simulator sim;
        std::vector<devsim::DeviceProfile> devices(1);
        std::string error;
        ASSERT_TRUE(devsim::FleetLoader::ParseDeviceOptions(
            "kind=camera,name=Yard,p2p=0,onvifPort=0,width=320,height=180,fps=10,"
            "onvifStreamUri=" +
                source.url(),
            &devices[0], &error))
            << error;
        devices[0].id = "VODU" + std::to_string(getpid() % 1000000) + "ONVAB";
        devices[0].password = "pw";
        sim.setOnvifDiscoveryPort(-1);
        ASSERT_TRUE(sim.start(devices, 0, &error)) << error;
        DeviceConnectInfo info{};
        CopyTextField(info.host, "127.0.0.1");
        info.port = sim.onvif().find(devices[0].id)->http.port();
        CopyTextField(info.user, "admin");
        CopyTextField(info.password, "pw");
        OnvifLibrary lib;
        Heard heard;
        const int h = lib.Create(info, kConnectDirect);
        lib.SetCallbacks(h, heard.Callbacks());
        lib.SetRtspOverUdp(h, c.udp);
        lib.Start(h);
        ASSERT_TRUE(WaitFor([&] { return heard.HasEvent(100); }, 10000)) << lib.LastError(h);
        ASSERT_EQ(lib.StartStream(h, 0, 0, 0, &Heard::OnFrame, &heard), 1);
        EXPECT_TRUE(WaitFor(
            [&] {
                std::lock_guard l(heard.mu);
                return heard.frames.size() >= 10;
            },
            20000))
            << lib.LastError(h);
        EXPECT_EQ(lib.RtspFellBackToTcp(h), c.fell_back);
        {
            std::lock_guard l(heard.mu);
            ASSERT_FALSE(heard.frames.empty());
            EXPECT_EQ(HeadOf(heard.frames[0]).widthOrSampleRate, 320);  // the source's picture
        }
        lib.StopStream(h, 0);
        lib.Stop(h);
        lib.Destroy(h);
        lib.DeInit();
    }
}
#endif

TEST(RtspReaderSource, StalledOrGarbageSourceEndsWithAReason) {
    for (bool garbage : {false, true}) {
        SCOPED_TRACE(garbage ? "garbage" : "silent");
        SilentServer server(garbage);
        ReaderRun run;
        RtspReader reader(
            {"rtsp://127.0.0.1:" + std::to_string(server.port()) + "/x", true, 1500, 1500},
            run.Frames(), run.End());
        reader.start();
        ASSERT_TRUE(run.Wait([&] { return run.ended; }, 10000));
        std::lock_guard l(run.mu);
        EXPECT_NE(run.why.find("RTSP"), std::string::npos) << run.why;
        EXPECT_TRUE(run.frames.empty());
    }
}

TEST(RtspReaderSource, StopCutsAStalledOpenShort) {
    SilentServer server;
    ReaderRun run;
    RtspReader reader(
        {"rtsp://127.0.0.1:" + std::to_string(server.port()) + "/x", true, 60000, 60000},
        run.Frames(), run.End());
    reader.start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // into the silent open
    const auto start = Clock::now();
    reader.stop();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
    std::lock_guard l(run.mu);
    EXPECT_FALSE(run.ended);  // asked to stop: no failure reported
}

TEST(RtspReaderSource, CredentialsGoIntoTheUrlEncoded) {
    EXPECT_EQ(RtspReader::WithCredentials("rtsp://10.1.2.3:554/s?x=1", "ad min", "p@ss:/"),
              "rtsp://ad%20min:p%40ss%3A%2F@10.1.2.3:554/s?x=1");
    EXPECT_EQ(RtspReader::WithCredentials("rtsp://u:p@h/s", "a", "b"), "rtsp://u:p@h/s");
    EXPECT_EQ(RtspReader::WithCredentials("rtsp://h/s", "", "b"), "rtsp://h/s");
}

}  // namespace
}  // namespace vantor::client
