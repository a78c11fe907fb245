// The ONVIF client against devsim's ONVIF face, in-process: discovery on loopback, the device
// and media calls, PTZ and presets as devsim sees them, events from the control command, both
// logins with right and wrong passwords, a camera clock far off, and the RTSP stream played by
// ffprobe.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "onvif/OnvifClient.h"
#include "onvif/OnvifMotionWatcher.h"
#include "onvif/Soap.h"
#include "onvif/WsDiscovery.h"
#include "tools/devsim/FleetLoader.h"
#include "tools/devsim/Simulator.h"

namespace vantor::onvif {
namespace {

using devsim::DeviceProfile;
using devsim::Simulator;

// Runs the ONVIF client inside the same process as the simulated cameras, so a test can make a
// call and then read the simulator's own state. The fixture shares one simulator among its tests:
// device 0 has PTZ, device 1 has none and asks for HTTP digest, and device 2 has a clock two hours
// off. options() builds the client's settings for a device and service() gives the simulator's
// side of it. State outlives a single test, so counters are compared with a value read beforehand.
// Outside programs such as curl and ffprobe cross-check login and streams, and the last two tests
// do without the fixture.
constexpr int64_t kClockOffset = 7200;

// Joins the prefix, six digits of the process number and two of n: process 4321 with VONV and 1
// gives VONV00432101ONVAA. That is 17 characters, well within the buffer.
std::string uniqueId(const char* prefix, int n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%06d%02dONVAA", prefix, static_cast<int>(getpid()) % 1000000,
                  n);
    return buf;
}

class OnvifDevsim : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        sim_ = new Simulator();
        std::vector<DeviceProfile> devices(3);
        const char* options[] = {
            "kind=camera,name=Front door,p2p=0,onvifPort=0,width=320,height=180,fps=10",
            "kind=camera-noptz,name=Yard,p2p=0,onvifPort=0,onvifAuth=digest,width=320,height=180,"
            "fps=10",
            "kind=camera,name=Skewed,p2p=0,onvifPort=0,onvifClockOffset=7200,width=320,"
            "height=180,fps=10",
        };
        for (int i = 0; i < 3; ++i) {
            std::string error;
            // A failed ASSERT leaves this function at once; sim_ is already set by then, so the
            // tear-down still frees the simulator.
            ASSERT_TRUE(devsim::FleetLoader::ParseDeviceOptions(options[i], &devices[i], &error))
                << error;
            // ID and password are filled in after parsing, so the option text need not carry them.
            // The password holds characters with a meaning in XML and in a shell, which is why the
            // curl command below puts it in single quotes.
            devices[i].id = uniqueId("VONV", i);
            devices[i].password = "s3cr&t<pw>";
        }
        // Has to come before start(). The discovery test asks the simulator for the port in use
        // instead of assuming a number.
        sim_->setOnvifDiscoveryPort(-1);
        std::string error;
        ASSERT_TRUE(sim_->start(devices, 0, &error)) << error;
        for (int i = 0; i < 3; ++i) {
            // The profiles are local to this function, so the IDs are copied for the lookups in
            // options() and service().
            ids_[i] = devices[i].id;
        }
    }
    static void TearDownTestSuite() {
        delete sim_;
        sim_ = nullptr;
    }

    // Valid only after a successful set-up, since the lookup result is used unchecked. The port is
    // read from the running service because the profiles ask for port 0 and so name no fixed one.
    static OnvifClient::Options options(int device, const std::string& password = "s3cr&t<pw>") {
        OnvifClient::Options o;
        o.host = "127.0.0.1";
        o.port = sim_->onvif().find(ids_[device])->http.port();
        o.user = "admin";
        o.password = password;
        o.timeout_ms = 5000;
        return o;
    }
    // The reference points into the shared simulator and ends with it in TearDownTestSuite.
    static devsim::OnvifService& service(int device) {
        return *sim_->onvif().find(ids_[device])->service;
    }

    static Simulator* sim_;
    static std::array<std::string, 3> ids_;
};

// Static members declared in the class without inline need this one definition outside it.
Simulator* OnvifDevsim::sim_ = nullptr;
std::array<std::string, 3> OnvifDevsim::ids_;

TEST_F(OnvifDevsim, DiscoveryOnLoopbackFindsEveryFaceByName) {
    // The variable steers Discover to the simulator's port. It is removed straight after the call
    // because all tests here share one process environment.
    const std::string addr = "127.0.0.1:" + std::to_string(sim_->onvif().discoveryPort());
    ::setenv("VANTOR_ONVIF_DISCOVERY_ADDR", addr.c_str(), 1);
    std::vector<DiscoveredCamera> found;
    OnvifResult r = Discover(800, &found);
    ::unsetenv("VANTOR_ONVIF_DISCOVERY_ADDR");
    ASSERT_TRUE(r.ok()) << r.message;
    ASSERT_EQ(found.size(), 3u);  // each answered twice (two probes), listed once
    // The camera is looked up by name, as the order in which cameras are listed is not relied on.
    bool front = false;
    for (const auto& c : found) {
        if (c.name == "Front door") {
            front = true;
            EXPECT_EQ(c.port, options(0).port);
            EXPECT_EQ(c.host, "127.0.0.1");
            EXPECT_EQ(c.endpoint.compare(0, 9, "urn:uuid:"), 0);
        }
    }
    EXPECT_TRUE(front);
}

TEST_F(OnvifDevsim, InfoProfilesStreamUriAndSnapshot) {
    OnvifClient c(options(0));
    // connect() comes first because it fills the services() read below and learns where the later
    // calls go.
    OnvifResult r = c.connect();
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_FALSE(c.services().ptz.empty());
    EXPECT_TRUE(c.services().pullPointSupported);
    DeviceInformation info;
    ASSERT_TRUE(c.getDeviceInformation(&info).ok());
    EXPECT_EQ(info.model, "Front door");
    EXPECT_EQ(info.serialNumber, ids_[0]);
    std::vector<MediaProfile> profiles;
    ASSERT_TRUE(c.getProfiles(&profiles).ok());
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0].token, "main");
    EXPECT_EQ(profiles[0].encoding, "H264");
    EXPECT_EQ(profiles[0].width, 320);
    EXPECT_EQ(profiles[0].height, 180);
    EXPECT_TRUE(profiles[0].ptz);
    std::string uri;
    ASSERT_TRUE(c.getStreamUri("main", &uri).ok());
    // The stream comes from the camera's RTSP server, whose port differs from the ONVIF port in
    // options().
    EXPECT_EQ(uri, "rtsp://127.0.0.1:" + std::to_string(sim_->onvif().find(ids_[0])->rtsp.port()) +
                       "/main");
    std::string jpeg;
    r = c.fetchSnapshot("main", &jpeg);
    ASSERT_TRUE(r.ok()) << r.message;
    EXPECT_GT(jpeg.size(), 500u);
    // A JPEG ends with the marker FF D9, so this last byte shows that the picture arrived to its
    // end.
    EXPECT_EQ(static_cast<unsigned char>(jpeg[jpeg.size() - 1]), 0xD9);
    // An unknown profile is refused by the camera, reported as a fault and not as a failure of the
    // connection.
    EXPECT_EQ(c.getStreamUri("nope", &uri).status, OnvifStatus::kFault);
}

TEST_F(OnvifDevsim, PtzMoveStopPresetsHomeAndImaging) {
    OnvifClient c(options(0));
    ASSERT_TRUE(c.connect().ok());
    // A copy taken before the first move. The simulator's counters run on across tests, so the
    // checks below look for exactly one more and not for a fixed total.
    const auto before = service(0).ptz();
    ASSERT_TRUE(c.continuousMove("main", -0.5, 0.25, 0).ok());
    auto s = service(0).ptz();
    EXPECT_TRUE(s.moving);
    EXPECT_DOUBLE_EQ(s.pan, -0.5);
    EXPECT_DOUBLE_EQ(s.tilt, 0.25);
    EXPECT_EQ(s.moves, before.moves + 1);
    ASSERT_TRUE(c.stop("main").ok());
    s = service(0).ptz();
    EXPECT_FALSE(s.moving);
    EXPECT_EQ(s.stops, before.stops + 1);
    // A speed of 2 lies outside ONVIF's normalised range of -1 to 1. It is reported as a bad
    // argument, a different status from the fault that the unknown preset gives further down.
    EXPECT_EQ(c.continuousMove("main", 2, 0, 0).status, OnvifStatus::kBadArgument);

    std::string token;
    // The name contains &, < and >, which have to be escaped in the request and restored from the
    // answer.
    ASSERT_TRUE(c.setPreset("main", "Gate & <drive>", &token).ok());
    std::vector<PtzPreset> presets;
    ASSERT_TRUE(c.getPresets("main", &presets).ok());
    bool seen = false;
    for (const auto& p : presets) {
        // Token and name must match in the same entry; presets that were there already are passed
        // over.
        seen = seen || (p.token == token && p.name == "Gate & <drive>");
    }
    EXPECT_TRUE(seen) << "the preset name arrives and comes back byte for byte";
    ASSERT_TRUE(c.gotoPreset("main", token).ok());
    EXPECT_EQ(service(0).ptz().presetGotos, before.presetGotos + 1);
    EXPECT_EQ(c.gotoPreset("main", "no_such").status, OnvifStatus::kFault);
    ASSERT_TRUE(c.gotoHome("main").ok());
    EXPECT_EQ(service(0).ptz().homeGotos, before.homeGotos + 1);

    ImagingSettings img;
    ASSERT_TRUE(c.getImagingSettings("video_src_1", &img).ok());
    EXPECT_TRUE(img.hasBrightness && img.hasContrast);
    ImagingOptions ranges;
    ASSERT_TRUE(c.getImagingOptions("video_src_1", &ranges).ok());
    EXPECT_TRUE(ranges.brightness.given && ranges.contrast.given);
    EXPECT_DOUBLE_EQ(ranges.brightness.max, 255);
    EXPECT_DOUBLE_EQ(ranges.contrast.min, -50);
    EXPECT_DOUBLE_EQ(ranges.contrast.max, 50);
    // std::nullopt leaves a setting out of the call, so only the brightness is meant to change.
    ASSERT_TRUE(c.setImagingSettings("video_src_1", 170.0, std::nullopt).ok());
    EXPECT_FALSE(c.setImagingSettings("video_src_1", std::nullopt, 70.0).ok());  // past 50
    ASSERT_TRUE(c.getImagingSettings("video_src_1", &img).ok());
    EXPECT_DOUBLE_EQ(img.brightness, 170);
    // Still 0: the brightness call left the contrast alone, and the refused value of 70 did not
    // stick.
    EXPECT_DOUBLE_EQ(img.contrast, 0);

    // A camera without PTZ offers none, and the client says so without asking.
    OnvifClient y(options(1));
    ASSERT_TRUE(y.connect().ok());
    EXPECT_TRUE(y.services().ptz.empty());
    EXPECT_EQ(y.continuousMove("main", 0.5, 0, 0).status, OnvifStatus::kNotOffered);
}

TEST_F(OnvifDevsim, MotionFromTheControlCommandArrivesByPullMessages) {
    OnvifClient c(options(0));
    ASSERT_TRUE(c.connect().ok());
    ASSERT_TRUE(c.createPullPoint(60).ok());
    std::vector<OnvifEvent> events;
    // Nothing pending: the pull waits its time and comes back empty.
    ASSERT_TRUE(c.pullMessages(0, 10, &events).ok());
    EXPECT_TRUE(events.empty());
    // The pull below blocks this thread, so the alarm is raised from another one, 200 ms later,
    // when the pull should already be waiting.
    std::thread raiser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        sim_->execute("alarm " + ids_[0] + " motion");
    });
    const auto start = std::chrono::steady_clock::now();
    OnvifResult r = c.pullMessages(5, 10, &events);
    // Joined before any ASSERT can leave the function, because destroying a thread that is still
    // joinable ends the whole program.
    raiser.join();
    ASSERT_TRUE(r.ok()) << r.message;
    // The pull may wait five seconds, so finishing in under four shows that the event woke it and
    // not the time-out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4))
        << "the waiting pull ends when the event comes";
    // At least one and not exactly one, as the end of the motion may arrive in the same batch. The
    // first entry has to be the start.
    ASSERT_GE(events.size(), 1u);
    EXPECT_EQ(events[0].topic, "tns1:VideoSource/MotionAlarm");
    EXPECT_TRUE(events[0].isMotion());
    EXPECT_TRUE(events[0].motionState());
    // The cell motion rule's topic for the other kinds.
    sim_->execute("alarm " + ids_[0] + " pir");
    ASSERT_TRUE(c.pullMessages(2, 10, &events).ok());
    bool cell = false;
    for (const auto& e : events) {
        // Needs the topic and an active state in one event; other events in the batch are ignored.
        cell = cell || (e.topic == "tns1:RuleEngine/CellMotionDetector/Motion" && e.motionState());
    }
    EXPECT_TRUE(cell);
    ASSERT_TRUE(c.renew(120).ok());
    ASSERT_TRUE(c.unsubscribe().ok());
    // raiseMotion returns how many subscriptions it reached, so 0 shows that unsubscribe() took
    // effect on the camera too.
    EXPECT_EQ(sim_->onvif().raiseMotion(ids_[0], 1), 0);
}

TEST_F(OnvifDevsim, WatcherTurnsMotionIntoAlarmsWithAPhoto) {
    // Mutex, condition and list are declared before the watcher and are therefore destroyed after
    // it, so a late callback still finds them alive.
    std::mutex mu;
    std::condition_variable cv;
    std::vector<OnvifMotionWatcher::Motion> got;
    // The callback stores its copy under the mutex because the test reads the list from its own
    // thread.
    OnvifMotionWatcher w(options(1), "main", [&](const OnvifMotionWatcher::Motion& m) {
        std::lock_guard<std::mutex> g(mu);
        got.push_back(m);
        cv.notify_all();
    });
    w.start();
    // The alarm reaches the camera's subscriptions once the watcher has one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Raising the motion earlier would reach no subscription and the alarm would be lost, so the
    // test waits for one, ten seconds at most.
    while (!w.subscribed() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(w.subscribed()) << w.lastResult().message;
    // One subscription reached: the watcher's own. Device 1 is used here, so the photo below also
    // has to pass the digest login.
    EXPECT_EQ(sim_->onvif().raiseMotion(ids_[1], 1), 1);
    {
        std::unique_lock<std::mutex> g(mu);
        // The predicate is checked before waiting, so an alarm that arrived before this line is
        // not missed.
        ASSERT_TRUE(cv.wait_for(g, std::chrono::seconds(10), [&] { return !got.empty(); }));
        // Only the start of the motion is an alarm; its end (state false) is not.
        EXPECT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].event.topic, "tns1:VideoSource/MotionAlarm");
        EXPECT_TRUE(got[0].snapshot.ok()) << got[0].snapshot.message;
        ASSERT_GT(got[0].jpeg.size(), 100u);
        EXPECT_EQ(static_cast<unsigned char>(got[0].jpeg[0]), 0xFF);
    }
    const auto start = std::chrono::steady_clock::now();
    w.stop();
    // The bound allows for one pull that is still waiting out its time, plus six seconds for the
    // rest of the shutdown.
    EXPECT_LT(std::chrono::steady_clock::now() - start,
              std::chrono::seconds(OnvifMotionWatcher::kPullWait_s + 6));
    EXPECT_EQ(sim_->onvif().raiseMotion(ids_[1], 1), 0) << "stop() ends the subscription";

    // A refused password: no subscription, the reason is kept, and stop() is prompt.
    OnvifMotionWatcher refused(options(1, "wrong"), "main", [](const OnvifMotionWatcher::Motion&) {
        ADD_FAILURE() << "no alarm without a login";
    });
    refused.start();
    const auto d2 = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Runs until the first failure is recorded; a watcher with nothing to report yet counts as ok.
    // If no failure comes within ten seconds, the checks below report it.
    while (refused.lastResult().ok() && std::chrono::steady_clock::now() < d2) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_EQ(refused.lastResult().status, OnvifStatus::kAuthRefused);
    EXPECT_FALSE(refused.subscribed());
    refused.stop();
}

TEST_F(OnvifDevsim, LoginsRightAndWrong) {
    struct Case {
        int device;
        const char* password;
        OnvifStatus status;
    } cases[] = {
        {0, "s3cr&t<pw>", OnvifStatus::kOk},      // UsernameToken
        {0, "wrong", OnvifStatus::kAuthRefused},  // SOAP NotAuthorized fault
        {1, "s3cr&t<pw>", OnvifStatus::kOk},      // HTTP digest
        {1, "wrong", OnvifStatus::kAuthRefused},  // 401 after the digest answer
        {0, "", OnvifStatus::kAuthRefused},
    };
    for (const Case& k : cases) {
        OnvifClient c(options(k.device, k.password));
        OnvifResult r = c.connect();
        // A login may be refused during connect() or only at the first call after it. Going on
        // only after a success leaves the refusal in r whichever step it came from.
        if (r.ok()) {
            DeviceInformation info;
            r = c.getDeviceInformation(&info);
        }
        EXPECT_EQ(r.status, k.status) << k.device << " " << k.password << ": " << r.message;
    }
    // The snapshot asks for digest on every camera: a wrong password gets no picture.
    OnvifClient c(options(0));
    ASSERT_TRUE(c.connect().ok());
    std::string uri;
    ASSERT_TRUE(c.getSnapshotUri("main", &uri).ok());
    Url url;
    ASSERT_TRUE(ParseUrl(uri, &url));
    // The request is built by hand so that it can carry a wrong password to a snapshot address
    // obtained with the right one.
    HttpRequest get;
    get.method = "GET";
    get.user = "admin";
    get.password = "wrong";
    HttpResponse resp;
    EXPECT_EQ(HttpExchange(url, get, HttpLimits(), &resp).status, OnvifStatus::kAuthRefused);
    get.password = "s3cr&t<pw>";
    ASSERT_TRUE(HttpExchange(url, get, HttpLimits(), &resp).ok());
    // ok() speaks for the exchange as a whole, while resp.status is the HTTP code the camera sent.
    EXPECT_EQ(resp.status, 200);
    // An independent digest client (curl) agrees with devsim's check, so the client and the
    // simulator do not merely share one mistake.
    for (const auto& [password, code] :
         {std::pair<std::string, std::string>{"s3cr&t<pw>", "200"}, {"wrong", "401"}}) {
        // curl throws the picture away and prints just the HTTP code. The single quotes keep the
        // shell from acting on the &, < and > of the password, and timeout kills a curl that hangs
        // after 20 seconds.
        const std::string cmd =
            "timeout -s KILL 20 curl -s -o /dev/null -w '%{http_code}' "
            "--digest -u 'admin:" +
            password + "' '" + uri + "'";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        // Zeroed, so if curl prints nothing the text stays empty and the comparison fails instead
        // of reading leftovers.
        char buf[16] = {};
        fgets(buf, sizeof buf, p);
        pclose(p);
        EXPECT_EQ(std::string(buf), code) << password;
    }
    // A request that merely mentions the clock's operation is no way past the digest login.
    HttpRequest post;
    // No user or password is set on this request. Only its XML comment names the clock operation;
    // the real element asks for device information, which needs a login.
    post.contentType = "application/soap+xml";
    post.body = Envelope("", "<tds:GetDeviceInformation/><!-- GetSystemDateAndTime -->");
    Url device;
    ASSERT_TRUE(ParseUrl(
        "http://127.0.0.1:" + std::to_string(options(1).port) + "/onvif/device_service", &device));
    EXPECT_EQ(HttpExchange(device, post, HttpLimits(), &resp).status, OnvifStatus::kAuthRefused);
}

TEST_F(OnvifDevsim, CameraClockFarOffIsMeasuredAndUsed) {
    OnvifClient c(options(2));
    ASSERT_TRUE(c.connect().ok());
    // The expected value equals the onvifClockOffset given to device 2 in the set-up, and the two
    // have to be changed together. Three seconds of tolerance cover rounding and the time the
    // exchange takes.
    EXPECT_NEAR(static_cast<double>(c.clockOffsetSeconds()), static_cast<double>(kClockOffset), 3);
    DeviceInformation info;
    EXPECT_TRUE(c.getDeviceInformation(&info).ok());
    // Without the measurement the token's time is two hours off and the camera refuses it.
    OnvifClient::Options o = options(2);
    // Turns the measurement off, so the login token carries this machine's own time.
    o.syncClock = false;
    OnvifClient naive(o);
    OnvifResult r = naive.connect();
    EXPECT_EQ(r.status, OnvifStatus::kAuthRefused) << r.message;
    // The message has to name the clock, as the status alone looks just like a wrong password.
    EXPECT_NE(r.message.find("clock"), std::string::npos) << r.message;
}

TEST_F(OnvifDevsim, StreamUriPlaysWithFfprobe) {
    OnvifClient c(options(0));
    ASSERT_TRUE(c.connect().ok());
    for (const char* profile : {"main", "sub"}) {
        std::string uri;
        ASSERT_TRUE(c.getStreamUri(profile, &uri).ok());
        // ffprobe is an independent RTSP client: TCP interleaved, three seconds of frames.
        const std::string cmd =
            "timeout -s KILL 30 ffprobe -v error -rtsp_transport tcp "
            "-count_frames -select_streams v -show_entries "
            "stream=codec_name,nb_read_frames -of default=nw=1 "
            "-read_intervals %+3 '" +
            uri + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        // Reads until ffprobe closes its output, so it cannot block on a full pipe before pclose
        // waits for it. Its error text is merged in and shows up in the failure messages.
        while (fgets(buf, sizeof buf, p) != nullptr) {
            out += buf;
        }
        pclose(p);
        EXPECT_NE(out.find("codec_name=h264"), std::string::npos) << out;
        size_t at = out.find("nb_read_frames=");
        ASSERT_NE(at, std::string::npos) << out;
        // The offset 15 is the length of "nb_read_frames=". A value that is not a number, such as
        // N/A, becomes 0 and fails the check below.
        const int frames = std::atoi(out.c_str() + at + 15);
        // 10 fps main, 15 fps sub: three seconds carry well over ten frames.
        EXPECT_GE(frames, 10) << profile << ": " << out;
    }
}

TEST_F(OnvifDevsim, StreamsCarryTheirAudioTracks) {
    const int port = sim_->onvif().find(ids_[0])->rtsp.port();
    struct Case {
        const char* path;
        std::string audio;  // ffprobe's codec name; empty: no audio stream
    };
    // The expectation for /sub depends on the build: without an AAC encoder the simulator offers
    // no audio there, and the empty name selects the silent case below.
    const Case cases[] = {{"/main", "pcm_mulaw"},
                          {"/sub", devsim::OnvifRtsp::HasAacEncoder() ? "aac" : ""},
                          {"/mute", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string cmd =
            "timeout -s KILL 30 ffprobe -v error -rtsp_transport tcp -count_packets "
            "-select_streams a -show_entries stream=codec_name,sample_rate,nb_read_packets "
            "-of default=nw=1 -read_intervals %+2 'rtsp://127.0.0.1:" +
            std::to_string(port) + c.path + "' 2>&1";
        FILE* p = popen(cmd.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string out;
        char buf[256];
        while (fgets(buf, sizeof buf, p) != nullptr) {
            out += buf;
        }
        pclose(p);
        // For a path without audio, ffprobe is told to select audio streams and must list no codec
        // at all.
        if (c.audio.empty()) {
            EXPECT_EQ(out.find("codec_name="), std::string::npos) << out;
            continue;
        }
        EXPECT_NE(out.find("codec_name=" + c.audio), std::string::npos) << out;
        const size_t at = out.find("nb_read_packets=");
        ASSERT_NE(at, std::string::npos) << out;
        // The offset 16 is the length of "nb_read_packets=". Two seconds of sound have to bring at
        // least ten packets, so a track that is announced but stays silent fails.
        EXPECT_GE(std::atoi(out.c_str() + at + 16), 10) << out;
    }
}

}  // namespace
}  // namespace vantor::onvif

namespace vantor::onvif {
namespace {

// The demo fleet's ONVIF cameras load in devsim, and the demo's device list for the client
// has them as ONVIF cameras (Type 6) at their services' address and port.
TEST(OnvifDemoFleet, OnvifCamerasLoadAndJoinTheClientsDeviceListAsOnvif) {
    const std::string root = std::string(VANTOR_TEST_DATA_DIR) + "/../..";
    const std::string fleet = root + "/tools/devsim/demo-fleet.xml";
    std::vector<DeviceProfile> devices;
    std::string error;
    ASSERT_TRUE(devsim::FleetLoader::LoadFile(fleet, &devices, &error)) << error;
    ASSERT_TRUE(devsim::FleetLoader::Validate(devices, &error)) << error;
    int onvif = 0;
    for (const auto& d : devices) {
        // A port of 0 or more marks an ONVIF camera; a negative one means the device has no such
        // service. These cameras must offer neither P2P nor the other HTTP port.
        if (d.onvifPort >= 0) {
            ++onvif;
            EXPECT_FALSE(d.p2p) << d.id;
            EXPECT_LT(d.httpPort, 0) << d.id;
        }
    }
    EXPECT_EQ(onvif, 2);
    // The process number keeps the generated folders of parallel test runs apart.
    const std::string home = ::testing::TempDir() + "/onvif_demo_home_" + std::to_string(getpid());
    const std::string cmd =
        "python3 '" + root + "/scripts/demo_home.py' '" + fleet + "' '" + home + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char buf[512];
    std::string out;
    while (fgets(buf, sizeof buf, p) != nullptr) {
        out += buf;
    }
    // pclose returns the script's exit status, and out holds its messages, including those it
    // wrote as errors.
    ASSERT_EQ(pclose(p), 0) << out;
    FILE* f = std::fopen((home + "/camera.xml").c_str(), "r");
    ASSERT_NE(f, nullptr);
    std::string xml;
    while (fgets(buf, sizeof buf, f) != nullptr) {
        xml += buf;
    }
    std::fclose(f);
    size_t rows = 0;
    // Counts the rows by searching again from one character past the last hit. The total has to
    // match the whole fleet, not just its ONVIF cameras.
    for (size_t at = xml.find("<Device>"); at != std::string::npos;
         at = xml.find("<Device>", at + 1)) {
        ++rows;
    }
    EXPECT_EQ(rows, devices.size());
    for (const auto& d : devices) {
        if (d.onvifPort < 0) {
            continue;
        }
        const size_t at = xml.find("<ID>" + d.id + "</ID>");
        ASSERT_NE(at, std::string::npos) << d.id;
        // Searches back from the ID to the start of its row, then forward to the row's end.
        // Checking only this slice keeps a neighbouring device's type or port from satisfying the
        // tests below.
        const size_t start = xml.rfind("<Device>", at);
        const std::string row = xml.substr(start, xml.find("</Device>", at) - start);
        EXPECT_NE(row.find("<Type>6</Type>"), std::string::npos) << row;
        EXPECT_NE(row.find("<Port>" + std::to_string(d.onvifPort) + "</Port>"), std::string::npos)
            << row;
        EXPECT_NE(row.find("<IP>" + d.host + "</IP>"), std::string::npos) << row;
        EXPECT_NE(row.find("<P2P>0</P2P>"), std::string::npos) << row;
    }
    std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace vantor::onvif

namespace vantor::onvif {
namespace {

// devsim stops promptly with a player still streaming from its RTSP server, and the player
// sees the end of the stream instead of hanging.
TEST(OnvifDevsimRtsp, StopWithAPlayerConnectedEndsBoth) {
    DeviceProfile p;
    std::string error;
    ASSERT_TRUE(devsim::FleetLoader::ParseDeviceOptions(
        "kind=camera,p2p=0,onvifPort=0,width=320,height=180,fps=10", &p, &error))
        << error;
    p.id = uniqueId("VRTS", 0);
    // A simulator of its own, since the test destroys it halfway. The pointer lets reset() do that
    // at a chosen moment.
    auto sim = std::make_unique<Simulator>();
    sim->setOnvifDiscoveryPort(0);
    ASSERT_TRUE(sim->start({p}, 0, &error)) << error;
    // Points into the simulator, so it must not be used after sim.reset(); the stream address is
    // copied into a string beforehand.
    auto* face = sim->onvif().find(p.id);
    ASSERT_NE(face, nullptr);
    const std::string uri = "rtsp://127.0.0.1:" + std::to_string(face->rtsp.port()) + "/main";
    const pid_t player = fork();
    ASSERT_GE(player, 0);
    if (player == 0) {
        // The player would run for 60 seconds if left alone, far longer than the waits below, so
        // an earlier end must come from the server.
        execlp("ffmpeg", "ffmpeg", "-v", "quiet", "-rtsp_transport", "tcp", "-i", uri.c_str(), "-t",
               "60", "-f", "null", "-", static_cast<char*>(nullptr));
        _exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Stopping proves something only while a session is open, so the test first waits for the
    // player to start one.
    while (face->rtsp.sessionCount() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_GE(face->rtsp.sessionCount(), 1) << "the player did not start a session";
    const auto start = std::chrono::steady_clock::now();
    // Destroying the simulator has to close the running session; the next line allows it five
    // seconds.
    sim.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // The player ends on its own well before its 60 s.
    int status = 0;
    pid_t done = 0;
    const auto playerDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // With WNOHANG, waitpid returns 0 while the player is still running, its process number once
    // it has ended, and -1 on an error.
    while ((done = waitpid(player, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() < playerDeadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A player that hangs is killed and reaped so that it does not outlive the test. done stays 0,
    // so the check below still fails.
    if (done == 0) {
        kill(player, SIGKILL);
        waitpid(player, &status, 0);
    }
    EXPECT_EQ(done, player) << "the player hung after the server stopped";
}

}  // namespace
}  // namespace vantor::onvif
