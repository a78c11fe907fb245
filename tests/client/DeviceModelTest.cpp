// Device object rules against a recording library: events, parameters, writes, PTZ, kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "FakeDeviceLibrary.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/core/LanguageTables.h"
#include "client/core/NewUserTexts.h"
#include "client/devices/AlarmPhotoFiles.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CSwitch.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/DeviceRowRules.h"

namespace vantor::client {
namespace {

using test::FakeDeviceLibrary;
using test::MessageSink;
using test::Posted;
using test::TestFolder;
using Calls = std::vector<std::string>;

// Fixture that puts two recording fakes in place of the device libraries, so a test drives a
// device directly and then reads back the library calls and the messages posted to the sink.
// Devices are locals of the test bodies, so they are destroyed while the fakes are still
// installed; TearDown runs after that.
class DeviceModel : public ::testing::Test {
  protected:
    void SetUp() override {
        DeviceLibraries::Override(&camera_, &nas_);
        CCDevInfo::SetAlarmRoot(photos_.path());
    }
    // The fakes are members and die with the fixture, so the override must be cleared here or it
    // would point at destroyed objects.
    void TearDown() override { DeviceLibraries::Override(nullptr, nullptr); }

    // A connected device of the kind, owned by the sink, with the calls so far discarded.
    std::unique_ptr<CCDevInfo> Connected(int kind, int connection_mode = kConnectP2p) {
        auto dev = DeviceRegistry::MakeDevice(kind);
        dev->owner = &sink_;
        dev->identity.connection_mode = connection_mode;
        // The fake hands out next_handle++, so resetting it makes this device's handle 3 and lets
        // the tests spell out "h=3". The default P2P mode also matters: a direct connection would
        // send a storage request on connect.
        camera_.next_handle = 3;
        CopyId(dev.get(), "VSIM000001SIMAA");
        dev->Connect();
        camera_.Take();
        nas_.Take();
        sink_.Drain();
        return dev;
    }
    // At most size - 1 bytes are copied and the last byte is never written, so the ID is
    // terminated only if the field was zeroed beforehand.
    static void CopyId(CCDevInfo* dev, const char* id) {
        std::strncpy(dev->identity.device_id, id, sizeof dev->identity.device_id - 1);
    }
    // Empties both logs and returns the camera calls first, then the NAS calls. The order between
    // the two libraries is therefore lost; only the order within each one can be checked.
    Calls AllCalls() {
        Calls out = camera_.Take();
        for (auto& c : nas_.Take()) {
            out.push_back(c);
        }
        return out;
    }

    // The name becomes the prefix of each logged line ("cam:", "nas:"), which is how a test sees
    // which library a device chose.
    FakeDeviceLibrary camera_{"cam"};
    FakeDeviceLibrary nas_{"nas"};
    MessageSink sink_;
    TestFolder photos_;
};

TEST(DeviceStaleStream, TwoRestartsWithoutAFrameThenANewSessionWhicheverPaneAsks) {
    CCDevInfo dev(kKindCamera);
    struct Step {
        int64_t now;
        int64_t last_frame;  // the device's last video frame at that moment
        bool restart;        // true: restart the stream; false: a new session
    } steps[] = {
        {10000, 500, true},   {20000, 500, true},     {30000, 500, false},  // reader gone for good
        {40000, 500, true},   {50000, 500, true},     {60000, 500, false},  // and again
        {70000, 500, true},   {80000, 75000, true},  // a frame between: the run starts over
        {90000, 75000, true}, {100000, 75000, false},
    };
    // One device takes the steps in order, so its count carries over. With the last frame fixed at
    // 500, 10000 and 20000 restart and 30000 asks for a new session, which also clears the count,
    // so 40000 restarts again. At 80000 the frame time has moved to 75000: the restart at 70000 no
    // longer counts, 80000 and 90000 are allowed and 100000 is refused.
    for (const Step& s : steps) {
        dev.last_video_frame_ms = s.last_frame;
        EXPECT_EQ(dev.NoteStaleRestart(s.now), s.restart) << "at " << s.now;
    }
}

TEST_F(DeviceModel, ConnectRewritesCsIdsAndRegistersTheBasePartAsContext) {
    struct Case {
        const char* id;
        std::string expect;
    };
    // An 18-character ID starting with CS, in either case, keeps its first eight characters, and
    // the remaining five pairs of decimal digits become one byte each: "0102030405" gives 01 02 03
    // 04 05, 13 bytes in total. In the second ID "99" becomes 0x63 and the non-digit pair "xx"
    // becomes 0. The comparison reads a C string and stops at that zero, hence 12 bytes.
    const Case cases[] = {
        {"CSXY12340102030405", std::string("CSXY1234\x01\x02\x03\x04\x05", 13)},
        {"cs00000099990199xx", std::string("cs000000\x63\x63\x01\x63\x00", 12)},
        {"CSXY123401020304051", "CSXY123401020304051"},  // 19 characters: unchanged
        {"VSXY12340102030405", "VSXY12340102030405"},
    };
    for (const Case& c : cases) {
        CCDevInfo dev;
        CopyId(&dev, c.id);
        dev.identity.connection_mode = kConnectP2p;
        EXPECT_EQ(dev.Connect(), 1);
        EXPECT_EQ(std::string(camera_.last_info.deviceId), c.expect) << c.id;
        EXPECT_STREQ(dev.identity.device_id, c.id);  // only the connection copy changes
        // Elsewhere in these tests events, path modes and alarms are delivered with the
        // WINDOW_DATA pointer and parameter answers with the device pointer. The two contexts
        // registered here must match that split, because a base part need not share the address of
        // the whole object.
        EXPECT_EQ(camera_.callbacks.base_context, static_cast<WINDOW_DATA*>(&dev));
        EXPECT_EQ(camera_.callbacks.device_context, &dev);
        EXPECT_EQ(dev.Connect(), 0);  // an instance exists
        EXPECT_TRUE(std::filesystem::is_directory(dev.alarm_folder));
        dev.Disconnect();
        EXPECT_EQ(dev.handle, -1);
    }
    // The log holds the calls of four devices, whose handles run from 3 upwards. Only the first
    // five lines, the full life of the first device, are compared. The refused second Connect must
    // leave no line between start and stop.
    const Calls calls = camera_.Take();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], "cam:create mode=1");
    EXPECT_EQ(calls[1], "cam:callbacks h=3");
    EXPECT_EQ(calls[2], "cam:start h=3");
    EXPECT_EQ(calls[3], "cam:stop h=3");
    EXPECT_EQ(calls[4], "cam:destroy h=3");
}

TEST_F(DeviceModel, EventsSetStateAndPostTheirMessages) {
    struct Case {
        int event;
        int state;
        int msg;  // 0: nothing posted
    };
    // The cases share one device, so order matters: the unknown event 12 comes after 100 and must
    // find the state still online. Events 2 and 5 change the state without posting anything.
    const Case cases[] = {
        {0, kStateConnecting, kMsgConnecting},
        {1, kStateRefused, kMsgRefusedOrTimedOut},
        {14, kStateRefused, kMsgRefusedOrTimedOut},
        {2, kStateEvent2, 0},
        {5, kStateInvalidId, 0},
        {9, kStateOffline, kMsgOffline},
        {11, kStateOffline, kMsgOffline},
        {10, kStateTimedOut, kMsgRefusedOrTimedOut},
        {100, kStateOnline, kMsgOnlineOrThumbnail},
        {12, kStateOnline, 0},  // unknown events leave the state
    };
    auto dev = Connected(kKindCamera);
    for (const Case& c : cases) {
        CCDevInfo::OnDeviceEvent(c.event, static_cast<WINDOW_DATA*>(dev.get()));
        EXPECT_EQ(dev->state(), c.state) << c.event;
        // Draining in each round ties the messages to a single event; a message left over would be
        // charged to the next case.
        const auto posted = sink_.Drain();
        if (c.msg == 0) {
            EXPECT_TRUE(posted.empty()) << c.event;
        } else {
            ASSERT_EQ(posted.size(), 1u) << c.event;
            EXPECT_EQ(posted[0].msg, static_cast<unsigned>(c.msg));
            EXPECT_EQ(posted[0].wparam,
                      reinterpret_cast<uintptr_t>(static_cast<WINDOW_DATA*>(dev.get())));
        }
    }
    // Logged in: storage information is asked for at once.
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 8225 h=3"}));
    // Codes 6, 7 and 8 map to path modes 2, 1 and 3. Code 3 is not one of them and must leave the
    // 3 set just before it.
    CCDevInfo::OnP2pMode(6, static_cast<WINDOW_DATA*>(dev.get()));
    EXPECT_EQ(dev->path_mode, 2);
    CCDevInfo::OnP2pMode(7, static_cast<WINDOW_DATA*>(dev.get()));
    EXPECT_EQ(dev->path_mode, 1);
    CCDevInfo::OnP2pMode(8, static_cast<WINDOW_DATA*>(dev.get()));
    EXPECT_EQ(dev->path_mode, 3);
    CCDevInfo::OnP2pMode(3, static_cast<WINDOW_DATA*>(dev.get()));
    EXPECT_EQ(dev->path_mode, 3);
    EXPECT_GT(dev->path_mode_time_s, 0);
}

// A P2P device with a pinned fingerprint hands it to the library before it starts; the
// library's P2P refusals leave the row refused, saying what refused it (not the device's
// account check, which the user would then "fix" by changing a right password).
TEST_F(DeviceModel, APinnedFingerprintReachesTheLibraryAndP2pRefusalsAreWorded) {
    const std::string pin(64, 'c');
    const struct {
        const char* what;
        int mode;
        const char* fingerprint;
        bool handed;
    } connects[] = {
        {"P2P, pinned", kConnectP2p, pin.c_str(), true},
        {"P2P, none", kConnectP2p, "", false},
        {"direct, a stale field", kConnectDirect, pin.c_str(), false},
    };
    for (const auto& c : connects) {
        CCDevInfo dev;
        CopyId(&dev, "VSIM000001SIMAA");
        dev.identity.connection_mode = c.mode;
        std::strncpy(dev.identity.fingerprint, c.fingerprint, sizeof dev.identity.fingerprint - 1);
        camera_.next_handle = 3;
        dev.Connect();
        const Calls calls = camera_.Take();
        const auto handed = std::find(calls.begin(), calls.end(), "cam:fingerprint h=3 " + pin);
        EXPECT_EQ(handed != calls.end(), c.handed) << c.what;
        if (c.handed) {
            const auto start = std::find(calls.begin(), calls.end(), "cam:start h=3");
            EXPECT_LT(handed, start) << "pinned before the connect starts";
        }
        dev.Disconnect();
    }

    LanguageTables lang;
    ASSERT_TRUE(lang.Load(VANTOR_LANGUAGE_DIR, 1));  // English
    auto dev = Connected(kKindCamera);
    const struct {
        int event;
        int why;
    } refusals[] = {
        {15, kTextWhyIdentityMismatch},
        {16, kTextWhyServerRefused},
        {1, kTextWhyRefused},  // the device's own account check, after a P2P refusal
    };
    for (const auto& r : refusals) {
        CCDevInfo::OnDeviceEvent(r.event, static_cast<WINDOW_DATA*>(dev.get()));
        EXPECT_EQ(dev->state(), kStateRefused) << r.event;
        EXPECT_TRUE(DeviceRowRules::NeedsAttention(*dev)) << r.event;
        const auto posted = sink_.Drain();
        ASSERT_EQ(posted.size(), 1u) << r.event;
        EXPECT_EQ(posted[0].msg, static_cast<unsigned>(kMsgRefusedOrTimedOut));
        EXPECT_EQ(DeviceRowRules::WhyText(*dev, lang)
                      .rfind(std::string(lang.Text(LangTag::DevNewUserText, r.why)), 0),
                  0u)
            << r.event << ": " << DeviceRowRules::WhyText(*dev, lang);
        if (r.event == 1) {
            break;
        }
        // Online again in between: the next refusal is worded afresh.
        CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(dev.get()));
        sink_.Drain();
        EXPECT_EQ(dev->P2pRefusal(), 0);
    }
    EXPECT_NE(lang.Text(LangTag::DevNewUserText, kTextWhyIdentityMismatch),
              lang.Text(LangTag::DevNewUserText, kTextWhyRefused));
}

// Door-bells sleep on batteries: over P2P they are reached with the battery connect; every other
// kind, and a door-bell on a direct connection, starts normally.
TEST_F(DeviceModel, DoorBellsUseTheBatteryConnect) {
    struct Case {
        int kind;
        int mode;
        const char* start;
    };
    const Case cases[] = {
        {kKindDoorBell, kConnectP2p, "cam:start-battery h=3"},
        {kKindDoorBell, 0, "cam:start h=3"},
        {kKindCamera, kConnectP2p, "cam:start h=3"},
        {kKindNoPtzCamera, kConnectP2p, "cam:start h=3"},
    };
    for (const Case& c : cases) {
        auto dev = DeviceRegistry::MakeDevice(c.kind);
        // The handle counter is reset in each round because the expected lines name h=3, while the
        // fake would otherwise count on to 4, 5 and 6.
        camera_.next_handle = 3;
        CopyId(dev.get(), "XBELL00004SIMAA");
        dev->identity.connection_mode = c.mode;
        dev->Connect();
        const Calls calls = camera_.Take();
        ASSERT_GE(calls.size(), 3u);
        // Index 2 is the start call, after create and callbacks. More lines may follow it, since a
        // direct connection also asks for storage information, so the length is only checked from
        // below.
        EXPECT_EQ(calls[2], c.start) << c.kind << "/" << c.mode;
        dev->Disconnect();
        // Drops the stop and destroy lines; left in the log, they would shift the index of the
        // next case's start call.
        camera_.Take();
    }
}

// A direct session reports no login: the device asks for storage information when it connects
// and counts as online at the first answer, once.
TEST_F(DeviceModel, DirectSessionGoesOnlineAtItsFirstAnswer) {
    // Built by hand rather than with Connected(), which would discard the storage request this
    // test looks for.
    auto dev = DeviceRegistry::MakeDevice(kKindCamera);
    dev->owner = &sink_;
    camera_.next_handle = 3;
    CopyId(dev.get(), "VSIM000001SIMAA");
    dev->identity.connection_mode = 0;
    dev->Connect();
    const Calls calls = camera_.Take();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "cam:get 8225 h=3");
    EXPECT_FALSE(dev->IsOnline());
    // Messages from connecting are dropped here so that the count below covers the answers alone.
    sink_.Drain();
    CCDevInfo::OnParamData(8225, nullptr, 0, dev.get());  // a failed answer proves nothing
    EXPECT_FALSE(dev->IsOnline());
    std::vector<char> record(400, 0);
    CCDevInfo::OnParamData(8225, record.data(), static_cast<int>(record.size()), dev.get());
    EXPECT_TRUE(dev->IsOnline());
    CCDevInfo::OnParamData(8225, record.data(), static_cast<int>(record.size()), dev.get());
    size_t online_messages = 0;
    for (const auto& m : sink_.Drain()) {
        // An accepted storage answer also posts a message of its own, so the online message is
        // picked out by number instead of counting whatever arrived.
        online_messages += m.msg == 2024u ? 1 : 0;
    }
    EXPECT_EQ(online_messages, 1u);
}

TEST_F(DeviceModel, AnswersFillSlotsByKindAndPostBoundedLengths) {
    auto cam = Connected(kKindCamera);
    std::vector<char> big(7000, 'x');
    // 6532 bytes fit the slot whole. The posted message carries the slot's address in wparam and
    // the stored length in lparam, so a receiver can read the record straight from the device.
    CCDevInfo::OnParamData(8212, big.data(), 6532, cam.get());
    auto posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, 1233u);
    EXPECT_EQ(posted[0].lparam, 6532);
    const auto* slot = reinterpret_cast<const char*>(posted[0].wparam);
    EXPECT_EQ(std::string(slot, 6532), std::string(6532, 'x'));

    // An answer longer than its slot is cut to the slot, and the posted length says so.
    CCDevInfo::OnParamData(8214, big.data(), 7000, cam.get());
    posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, 1231u);
    // Of the 7000 bytes offered, 84 are kept. A length of 7000 here would make the receiver read
    // past the slot.
    EXPECT_EQ(posted[0].lparam, 84);

    // The infrared flag is the 32-bit value at offset 124, so an answer must have at least 128
    // bytes to carry it. The 100-byte answer leaves the flag at 0 and the 136-byte one sets it to
    // 1; both still post a message, hence two in the sink.
    std::vector<char> image(136, 0);
    const int32_t ir = 1;
    std::memcpy(image.data() + 124, &ir, 4);
    CCDevInfo::OnParamData(8229, image.data(), 100, cam.get());  // short: IR lies beyond
    EXPECT_EQ(cam->infrared, 0);
    CCDevInfo::OnParamData(8229, image.data(), 136, cam.get());
    EXPECT_EQ(cam->infrared, 1);
    posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].msg, 1237u);
    EXPECT_EQ(posted[1].lparam, 136);

    std::vector<char> storage(120, 0);
    const int32_t two = 2;
    // The value 2 at offset 100 must come out as a storage_flag of 1: the flag is derived from the
    // record, not copied.
    std::memcpy(storage.data() + 100, &two, 4);
    CCDevInfo::OnParamData(8225, storage.data(), 120, cam.get());
    EXPECT_EQ(cam->storage_flag, 1);
    // 40 bytes are offered to a slot of 24, so the posted length below is 24. The storage answer
    // before it accounts for posted[0].
    CCDevInfo::OnParamData(10031, big.data(), 40, cam.get());
    CCDevInfo::OnParamData(8474, big.data(), 6692, cam.get());  // NAS type: a camera drops it
    posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[1].msg, 1248u);
    EXPECT_EQ(posted[1].lparam, 24);

    // A switch uses the camera library too, yet it drops this camera settings answer without a
    // message.
    auto sw = Connected(kKindSwitch);
    CCDevInfo::OnParamData(8212, big.data(), 6532, sw.get());
    EXPECT_TRUE(sink_.Drain().empty());

    CWvrInfo wvr;
    // The channels are what receive the answers, but their messages must reach the sink set as
    // owner of the recorder.
    wvr.owner = &sink_;
    wvr.identity.connection_mode = kConnectP2p;  // a direct channel also reports coming online
    wvr.ConnectChannels();
    sink_.Drain();
    CCDevInfo::OnParamData(8474, big.data(), 6692, wvr.Channel(2));
    CCDevInfo::OnParamData(8212, big.data(), 6532, wvr.Channel(2));  // camera type: dropped
    // Two answers went in and one message comes out: the NAS type was stored, and the camera type
    // posted nothing.
    posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, 1244u);
    EXPECT_EQ(posted[0].lparam, 6692);
}

TEST_F(DeviceModel, RequestsSetThePendingMessageAndUseTheRightLibrary) {
    auto cam = Connected(kKindCamera);
    cam->RequestParam(8214);
    // 1231 is the message that the answer to 8214 posts, so the device knows which message it is
    // waiting for before the answer arrives.
    EXPECT_EQ(cam->pending_message, 1231);
    cam->RequestParam(10029);  // not a settings page: the pending message stays
    EXPECT_EQ(cam->pending_message, 1231);
    cam->RequestParam(8460);  // NAS type on a camera: nothing
    // Three requests leave two lines: type 8460 never reached the library.
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 8214 h=3", "cam:get 10029 h=3"}));

    CWvrInfo wvr;
    wvr.ConnectChannels();
    AllCalls();
    CNasInfo* ch = wvr.Channel(3);
    // Type 8479 goes out through the extended call with a 4-byte argument, here the channel number
    // 3, while 8477 uses the plain call. 8477 also leaves the pending message at 1245, and the
    // camera type 8214 sends nothing on a channel.
    ch->RequestParam(8479);
    EXPECT_EQ(ch->pending_message, 1245);
    ch->RequestParam(8477);
    EXPECT_EQ(ch->pending_message, 1245);
    ch->RequestParam(8214);
    // The recorder opens several channels on the NAS fake, so the handle is read from the channel
    // instead of being assumed.
    const int h = ch->handle;
    EXPECT_EQ(AllCalls(), (Calls{"nas:getex 8479 size=4 arg=3 h=" + std::to_string(h),
                                 "nas:get 8477 h=" + std::to_string(h)}));

    auto bell = Connected(kKindDoorBell);
    // For this type a door-bell reports 1 for the request and 0 for the write, yet neither reaches
    // a library, so the return value of a request does not prove that something was sent.
    EXPECT_EQ(bell->RequestParam(8214), 1);
    EXPECT_EQ(bell->WriteParam(8213, std::vector<char>(84).data()), 0);
    EXPECT_TRUE(AllCalls().empty());
}

TEST_F(DeviceModel, WritesUseTheTypeSizeAndTheCompoundImageWrite) {
    auto cam = Connected(kKindCamera);
    // The buffer is larger than the records written from it, because WriteParam takes no length:
    // the size comes from the type (84 for 8213, 32 for 8200, 12 for 8206), and the caller must
    // supply at least that much.
    std::vector<char> rec(6692, 0);
    EXPECT_EQ(cam->WriteParam(8213, rec.data()), 1);
    EXPECT_EQ(cam->WriteParam(8228, nullptr), 1);  // the connection record, not the argument
    EXPECT_EQ(cam->WriteParam(8999, rec.data()), 0);
    int32_t image[32] = {};
    // The values 7 to 12 differ so that each control in the log shows which field it came from:
    // image[6] = 9 appears as "3,9" and image[14] = 10 as "6,10". The last two writes, controls 24
    // and 25, carry 31, which is not in the input.
    image[0] = 7, image[11] = 8, image[6] = 9, image[14] = 10, image[20] = 11, image[17] = 12;
    // The compound write returns 0 although it sends eight records, so 0 does not mean failure for
    // this type.
    EXPECT_EQ(cam->WriteParam(8230, image), 0);
    EXPECT_EQ(
        camera_.Take(),
        (Calls{"cam:set 8213 size=84 h=3", "cam:set 8228 size=260 h=3",
               "cam:set 8230 size=72 control=0,7 h=3", "cam:set 8230 size=72 control=11,8 h=3",
               "cam:set 8230 size=72 control=3,9 h=3", "cam:set 8230 size=72 control=6,10 h=3",
               "cam:set 8230 size=72 control=12,11 h=3", "cam:set 8230 size=72 control=13,12 h=3",
               "cam:set 8230 size=72 control=24,31 h=3",
               "cam:set 8230 size=72 control=25,31 h=3"}));
    CNasInfo ch(1);
    ch.Connect();
    nas_.Take();
    EXPECT_EQ(ch.WriteParam(8200, rec.data()), 1);
    EXPECT_EQ(ch.WriteParam(8206, rec.data()), 1);  // the disk format, its 12-byte record
    EXPECT_EQ(ch.WriteParam(8215, rec.data()), 0);
    EXPECT_EQ(nas_.Take(), (Calls{"nas:set 8200 size=32 h=" + std::to_string(ch.handle),
                                  "nas:set 8206 size=12 h=" + std::to_string(ch.handle)}));
}

TEST_F(DeviceModel, PtzAndTogglesFollowTheKindRules) {
    struct Case {
        int kind;
        bool player;
        // The operation is stored and run later against a freshly connected device, so each case
        // starts from default flags unless its own lambda sets them.
        std::function<int(CCDevInfo&)> op;
        int result;
        Calls calls;
    };
    const auto preset = [](int p, bool go) {
        // Captures by value, since the returned function runs long after p and go have gone out of
        // scope.
        return [=](CCDevInfo& d) { return d.PtzPreset(p, go); };
    };
    // With a player, going to a preset sends 31 + 2 * preset: preset 2 gives 35 and preset 3 gives
    // 37. Storing preset 0 gives 30. Without a player, presets 0 and 3 both send 27. Preset 16 is
    // refused, and so is preset 1 on a switch.
    const Case cases[] = {
        {kKindCamera, true, preset(3, true), 1, {"cam:ptz 37 ch=0 h=3"}},
        {kKindCamera, false, preset(3, true), 1, {"cam:ptz 27 ch=0 h=3"}},
        {kKindCamera, true, preset(0, false), 1, {"cam:ptz 30 ch=0 h=3"}},
        {kKindSwitch, true, preset(1, true), 0, {}},
        {kKindSwitch, true, preset(2, true), 1, {"cam:ptz 35 ch=0 h=3"}},
        {kKindSwitch, false, preset(0, true), 1, {"cam:ptz 27 ch=0 h=3"}},
        {kKindCamera, true, preset(16, true), 0, {}},
        {kKindCamera,
         true,
         [](CCDevInfo& d) { return d.ToggleVerticalCruise(); },
         1,
         {"cam:ptz 26 ch=0 h=3"}},
        {kKindNoPtzCamera, true, [](CCDevInfo& d) { return d.ToggleVerticalCruise(); }, 0, {}},
        {kKindDoorBell,
         true,
         [](CCDevInfo& d) { return d.ToggleHorizontalCruise(); },
         1,
         {"cam:ptz 28 ch=0 h=3"}},
        {kKindCamera,
         true,
         [](CCDevInfo& d) {
             // Mirror is bit 1 and flip is bit 2 of one value. With mirror already set, flipping
             // sends 1 + 2 = 3, so the existing mirror setting is kept; the last case, mirror
             // alone, sends 1.
             d.mirror = 1;
             return d.ToggleFlip();
         },
         1,
         {"cam:set 8230 size=72 control=5,3 h=3"}},
        {kKindAlarmCamera, true, [](CCDevInfo& d) { return d.ToggleFlip(); }, 1, {}},
        {kKindAlarmCamera, true, [](CCDevInfo& d) { return d.ToggleMirror(); }, 1, {}},
        {kKindCamera,
         true,
         [](CCDevInfo& d) { return d.ToggleMirror(); },
         1,
         {"cam:set 8230 size=72 control=5,1 h=3"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        auto dev = Connected(c.kind);
        dev->player = c.player ? 1 : 0;
        EXPECT_EQ(c.op(*dev), c.result) << "case " << i;
        EXPECT_EQ(AllCalls(), c.calls) << "case " << i;
        // The device object lives on after its instance is gone. The stop and destroy lines are
        // cleared next, so the checks below see only what a disconnected device would send.
        dev->Disconnect();
        AllCalls();
        // Without an instance nothing is sent and the flags stay.
        const int before = dev->vertical_cruise;
        EXPECT_EQ(dev->PtzPreset(3, true), 0);
        EXPECT_EQ(dev->ToggleVerticalCruise(), before);
        EXPECT_TRUE(AllCalls().empty());
    }
    CNasInfo ch(2);
    ch.Connect();
    ch.player = 1;
    nas_.Take();
    // Preset 1 gives 31 + 2 = 33 as on a camera, but the call carries the recorder channel, 2,
    // where a camera sends 0.
    ch.PtzPreset(1, true);
    ch.ToggleVerticalCruise();
    // Flip alone sends 2. The mirror toggle after it sends 3, because the flip bit is still set,
    // so these two lines depend on their order.
    ch.ToggleFlip();
    ch.ToggleMirror();
    const std::string h = " h=" + std::to_string(ch.handle);
    // The recorder takes camera controls as its own per-channel command (8216), not as the
    // camera's 8230 record, which it refuses.
    EXPECT_EQ(AllCalls(), (Calls{"nas:ptz 33 ch=2" + h, "nas:ptz 26 ch=2" + h,
                                 "nas:set 8216 size=12 channel-control=2,5,2" + h,
                                 "nas:set 8216 size=12 channel-control=2,5,3" + h}));
}

// A picture as a device sends it: start-of-image mark, body, end-of-image mark.
static std::string Jpeg(const std::string& body) {
    return "\xFF\xD8\xFF" + body + "\xFF\xD9";
}

static void Snapshot(CCDevInfo* dev, const std::string& data) {
    CCDevInfo::OnParamData(9998, data.data(), static_cast<int>(data.size()), dev);
}

TEST_F(DeviceModel, SnapshotsBecomeTheThumbnailOnceAndAlarmsNameTheirPhotos) {
    auto cam = Connected(kKindCamera);
    const std::string jpeg = Jpeg(" picture ");
    CCDevInfo::OnParamData(9998, jpeg.data(), static_cast<int>(jpeg.size()), cam.get());
    const std::string thumb = cam->ThumbnailPath();
    EXPECT_EQ(std::filesystem::path(thumb).filename(), "0000.jpg");
    EXPECT_EQ(test::TestFolder::ReadPath(thumb), jpeg);
    auto posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, kMsgOnlineOrThumbnail);
    EXPECT_EQ(posted[0].wparam, reinterpret_cast<uintptr_t>(cam.get()));
    Snapshot(cam.get(), Jpeg("second"));
    EXPECT_EQ(test::TestFolder::ReadPath(thumb), Jpeg("second"));
    EXPECT_TRUE(sink_.Drain().empty());

    CCDevInfo::OnAlarmMessage(41, static_cast<WINDOW_DATA*>(cam.get()));  // not an alarm code
    EXPECT_EQ(cam->alarm_type, 0);
    CCDevInfo::OnAlarmMessage(36, static_cast<WINDOW_DATA*>(cam.get()));
    EXPECT_EQ(cam->alarm_type, 36);
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 9998 h=3"}));
    Snapshot(cam.get(), Jpeg("alarm"));
    size_t alarm_photos = 0;
    for (const auto& e : std::filesystem::directory_iterator(cam->alarm_folder)) {
        alarm_photos += e.path().filename().string().rfind("0036_", 0) == 0;
    }
    EXPECT_EQ(alarm_photos, 1u);
}

// Every picture in the photo tree of one device, by file name.
static std::vector<std::string> PhotoNames(const std::string& root) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file()) {
            out.push_back(e.path().filename().string());
        }
    }
    // Directory iteration has no defined order; sorting lets callers rely on positions, such as
    // "0000.jpg" coming before "0033_...".
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(DeviceModel, EachSnapshotAnswerIsStoredForThePurposeItWasAskedFor) {
    auto cam = Connected(kKindCamera);
    // Alarm first, then a thumbnail request while the alarm picture is still on its way: the
    // first answer is the alarm photo, the second the thumbnail (the alarm code stays set).
    CCDevInfo::OnAlarmMessage(33, static_cast<WINDOW_DATA*>(cam.get()));
    cam->RequestParam(9998);
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 9998 h=3", "cam:get 9998 h=3"}));
    Snapshot(cam.get(), Jpeg("alarm"));
    Snapshot(cam.get(), Jpeg("thumb"));
    ASSERT_EQ(cam->thumbnail_stored, 1);
    EXPECT_EQ(std::filesystem::path(cam->ThumbnailPath()).filename(), "0000.jpg");
    EXPECT_EQ(test::TestFolder::ReadPath(cam->ThumbnailPath()), Jpeg("thumb"));
    const auto names = PhotoNames(photos_.path());
    ASSERT_EQ(names.size(), 2u);
    EXPECT_EQ(names[0], "0000.jpg");
    EXPECT_EQ(names[1].rfind("0033_", 0), 0u) << names[1];

    // A reconnect forgets requests whose answers died with the old session.
    CCDevInfo::OnAlarmMessage(36, static_cast<WINDOW_DATA*>(cam.get()));
    cam->Disconnect();
    cam->Connect();
    EXPECT_EQ(cam->snapshot_requests.size(), 0u);
}

TEST_F(DeviceModel, AlarmPhotosGoToTheDayTheyArriveAndNeverOverwriteEachOther) {
    auto cam = Connected(kKindCamera);
    // A folder prepared on an earlier day must not receive today's photos.
    std::strcpy(cam->alarm_folder, (photos_.path() + "/20000101/VSIM000001SIMAA").c_str());
    CCDevInfo::OnAlarmMessage(32, static_cast<WINDOW_DATA*>(cam.get()));
    Snapshot(cam.get(), Jpeg("a"));
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    const std::string today = AlarmPhotoFiles::DayFolder(photos_.path(), "VSIM000001SIMAA", tm);
    ASSERT_EQ(PhotoNames(today).size(), 1u);
    EXPECT_EQ(std::string(cam->alarm_folder), today);

    // Same alarm code, same millisecond: both pictures are kept, with their own bytes.
    const std::string stem = AlarmPhotoFiles::PhotoStem(36, tm, 5);
    const std::string first = AlarmPhotoFiles::WriteNewPhoto(today, stem, "one");
    const std::string second = AlarmPhotoFiles::WriteNewPhoto(today, stem, "two");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(test::TestFolder::ReadPath(first), "one");
    EXPECT_EQ(test::TestFolder::ReadPath(second), "two");
    EXPECT_EQ(std::filesystem::path(second).filename(), stem + "_1.jpg");
}

TEST_F(DeviceModel, SnapshotAnswersThatAreNotWholePicturesLeaveNoFile) {
    auto cam = Connected(kKindCamera);
    camera_.Take();
    const std::string whole = Jpeg(" body ");
    const struct {
        const char* what;
        std::string data;
    } bad[] = {
        {"an error text", "var result=-1;\r\n"},
        {"cut in the middle", whole.substr(0, whole.size() / 2)},
        {"garbage", std::string(64, '\x93')},
        {"start mark only", "\xFF\xD8\xFF"},
        {"end mark only", "\xFF\xD9"},
        {"nothing", ""},
    };
    // Answers nobody asked for stand for thumbnails: none is kept, none asked again.
    for (const auto& c : bad) {
        Snapshot(cam.get(), c.data);
        EXPECT_TRUE(PhotoNames(photos_.path()).empty()) << c.what;
        EXPECT_EQ(cam->thumbnail_stored, 0) << c.what;
        EXPECT_TRUE(camera_.Take().empty()) << c.what;
    }
    // An alarm's bad answer asks once more; the second answer is its photo, under its code.
    CCDevInfo::OnAlarmMessage(33, static_cast<WINDOW_DATA*>(cam.get()));
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 9998 h=3"}));
    Snapshot(cam.get(), bad[2].data);
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 9998 h=3"}));
    EXPECT_TRUE(PhotoNames(photos_.path()).empty());
    Snapshot(cam.get(), whole + std::string(7, '\0'));  // padding after the end mark
    auto names = PhotoNames(photos_.path());
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].rfind("0033_", 0), 0u) << names[0];
    EXPECT_EQ(test::TestFolder::ReadPath(cam->LastAlarmPhoto()), whole + std::string(7, '\0'));
    // Two bad answers in a row: the alarm has no photo, and the device is not asked a third time.
    CCDevInfo::OnAlarmMessage(33, static_cast<WINDOW_DATA*>(cam.get()));
    camera_.Take();
    Snapshot(cam.get(), bad[0].data);
    EXPECT_EQ(camera_.Take(), (Calls{"cam:get 9998 h=3"}));
    Snapshot(cam.get(), bad[1].data);
    EXPECT_TRUE(camera_.Take().empty());
    EXPECT_EQ(cam->snapshot_requests.size(), 0u);
    EXPECT_EQ(PhotoNames(photos_.path()).size(), 1u);
}

TEST_F(DeviceModel, EveryKindOnTheCameraLibraryAsksForAlarmPictures) {
    const struct {
        int kind;
        bool asks;
    } cases[] = {{kKindCamera, true},
                 {kKindAlarmCamera, true},
                 {kKindDoorBell, true},
                 {kKindNoPtzCamera, true},
                 {kKindSwitch, true}};
    for (const auto& c : cases) {
        auto dev = Connected(c.kind);
        CCDevInfo::OnAlarmMessage(33, static_cast<WINDOW_DATA*>(dev.get()));
        CCDevInfo::OnAlarmMessage(34, static_cast<WINDOW_DATA*>(dev.get()));  // not acted on
        // Two alarm codes are delivered but one request is expected: 33 asks for a picture and 34
        // does not.
        EXPECT_EQ(camera_.Take().size(), c.asks ? 1u : 0u) << c.kind;
    }
}

TEST(SnapshotRequestsTest, UnansweredRequestsExpireAndTheQueueIsBounded) {
    SnapshotRequests q;
    q.Push(33, 0);
    q.Push(SnapshotRequests::kThumbnail, 1000);
    q.Push(36, SnapshotRequests::kAnswerWindowMs + 500);
    // The alarm request of time 0 went unanswered and expired: it takes no later answer.
    EXPECT_EQ(q.Pop(SnapshotRequests::kAnswerWindowMs + 600), 36);
    EXPECT_EQ(q.Pop(SnapshotRequests::kAnswerWindowMs + 700), SnapshotRequests::kThumbnail);
    EXPECT_EQ(q.Pop(SnapshotRequests::kAnswerWindowMs + 800), SnapshotRequests::kThumbnail);
    for (int k = 0; k < 40; ++k) {
        q.Push(40, 0);
    }
    EXPECT_EQ(q.size(), SnapshotRequests::kMaxOutstanding);
}

// Each answer is a picture of its moment, so an alarm waiting takes the next one: a thumbnail
// request left unanswered ahead of it (an ONVIF fetch that failed, a lost answer) must not
// take the alarm's photo, nor must a flood of thumbnail requests push the alarm out.
TEST(SnapshotRequestsTest, AnAlarmTakesTheNextAnswerAheadOfThumbnails) {
    constexpr int kThumb = SnapshotRequests::kThumbnail;
    constexpr int64_t kW = SnapshotRequests::kAnswerWindowMs;
    struct Case {
        const char* what;
        std::vector<std::pair<int, int64_t>> pushes;  // purpose, time
        std::vector<std::pair<int64_t, int>> pops;    // time, purpose expected
    };
    const Case cases[] = {
        {"a thumbnail asked first, never answered", {{kThumb, 0}, {33, 100}}, {{900, 33}}},
        {"two thumbnails ahead, answers in order",
         {{kThumb, 0}, {kThumb, 10}, {34, 20}},
         {{30, 34}, {40, kThumb}, {50, kThumb}}},
        {"alarms among themselves keep their order",
         {{33, 0}, {kThumb, 5}, {36, 10}},
         {{20, 33}, {30, 36}, {40, kThumb}}},
        {"an expired alarm gives way to a thumbnail", {{33, 0}, {kThumb, kW}}, {{kW + 1, kThumb}}},
        {"nothing asked", {}, {{0, kThumb}}},
    };
    for (const Case& c : cases) {
        SnapshotRequests q;
        for (const auto& [purpose, at] : c.pushes) {
            q.Push(purpose, at);
        }
        for (const auto& [at, expected] : c.pops) {
            EXPECT_EQ(q.Pop(at), expected) << c.what << " at " << at;
        }
    }

    SnapshotRequests flooded;
    flooded.Push(35, 0);
    for (size_t k = 0; k < 2 * SnapshotRequests::kMaxOutstanding; ++k) {
        flooded.Push(kThumb, 1);
    }
    EXPECT_EQ(flooded.size(), SnapshotRequests::kMaxOutstanding);
    EXPECT_EQ(flooded.Pop(2), 35);
}

TEST_F(DeviceModel, HostileDeviceIdStaysInsideTheAlarmFolder) {
    CCDevInfo dev;
    CopyId(&dev, "../../etc");
    dev.Connect();
    const std::string folder = dev.alarm_folder;
    EXPECT_EQ(folder.rfind(photos_.path(), 0), 0u) << folder;
    // The prefix check alone is not enough: a path that starts with the photo root and then climbs
    // out through ".." would pass it.
    EXPECT_EQ(folder.find(".."), std::string::npos) << folder;
}

TEST_F(DeviceModel, RegistryLoadsKindsRemovesAndWritesBack) {
    TestFolder dir;
    // Four entries, of which the unknown type 9 is skipped. The later ones move up, so the
    // door-bell ends at index 2, and list positions need not match file positions.
    dir.Write("camera.xml",
              "<Devices><Device><Name>cam</Name><Type>0</Type></Device>"
              "<Device><Name>rec</Name><IP>10.1.1.1</IP><ID>NAS1</ID><Type>1</Type></Device>"
              "<Device><Name>bad</Name><Type>9</Type></Device>"
              "<Device><Name>bell</Name><Type>4</Type></Device></Devices>");
    DeviceRegistry reg;
    reg.InitLibraries(false);
    ASSERT_TRUE(reg.LoadDeviceList(dir.File("camera.xml")));
    ASSERT_EQ(reg.size(), 3u);
    EXPECT_EQ(reg.at(1)->kind(), kKindRecorder);
    auto* wvr = dynamic_cast<CWvrInfo*>(reg.at(1));
    ASSERT_NE(wvr, nullptr);
    EXPECT_EQ(reg.at(2)->kind(), kKindDoorBell);
    EXPECT_EQ(reg.at(0)->state(), kStateOffline);

    // Connecting the recorder opens its four channels, each with the host address from the
    // recorder's own entry.
    wvr->Connect();
    for (int k = 0; k < 4; ++k) {
        EXPECT_STREQ(wvr->Channel(k)->identity.host, "10.1.1.1");
        EXPECT_GE(wvr->Channel(k)->handle, 0);
    }
    EXPECT_EQ(wvr->handle, -1);  // the recorder itself holds no instance
    AllCalls();
    EXPECT_EQ(reg.RemoveDevice(wvr), 1);
    int destroyed = 0;
    // Removing the recorder must destroy one library instance per channel. This also empties the
    // NAS log, which the check after Shutdown depends on.
    for (const auto& c : nas_.Take()) {
        destroyed += c.rfind("nas:destroy", 0) == 0;
    }
    EXPECT_EQ(destroyed, 4);
    // The pointer is no longer in the list, so a second removal finds nothing and returns 0.
    EXPECT_EQ(reg.RemoveDevice(wvr), 0);

    reg.at(0)->owner = &sink_;
    reg.ReconnectAll();
    bool hide_posted = false;
    for (const Posted& p : sink_.Drain()) {
        hide_posted |= p.msg == kMsgHideControlPanel;
    }
    EXPECT_TRUE(hide_posted);
    EXPECT_GE(reg.at(0)->handle, 0);

    reg.Shutdown(dir.File("camera.xml"));
    const Calls calls = AllCalls();
    ASSERT_GE(calls.size(), 2u);
    // AllCalls() puts the NAS lines last, so finding "cam:deinit" second from the end means that
    // "nas:deinit" is the only NAS call since the removal. It does not show which library was shut
    // down first.
    EXPECT_EQ(calls[calls.size() - 2], "cam:deinit");
    EXPECT_EQ(calls.back(), "nas:deinit");
    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Load(dir.File("camera.xml"), &back));
    // Shutdown wrote the list back to the same file: the removed recorder and the skipped entry
    // are gone, and the door-bell is now second.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_STREQ(back[1].identity.name, "bell");
}

}  // namespace
}  // namespace vantor::client
