// The control panel's rules without a display: where pan/tilt and module commands go per
// kind, the held arrow and the stop it owes, presets, the picture record, and the stream
// choice that must reach the device list and survive a recorder's reconnect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDeviceLibrary.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/core/DeviceListFile.h"
#include "client/devices/CNasInfo.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/StreamModes.h"
#include "client/panel/CameraImage.h"
#include "client/panel/FillLight.h"
#include "client/panel/PanHold.h"
#include "client/panel/PanelButtons.h"
#include "client/panel/PanelPlacement.h"
#include "client/panel/PanelRoute.h"
#include "client/panel/PresetPick.h"
#include "client/panel/StreamChoice.h"
#include "darvel_records.h"

namespace vantor::client {
namespace {

using test::FakeDeviceLibrary;
using test::MessageSink;
using test::TestFolder;
using Calls = std::vector<std::string>;

class NullPane final : public CVideoPane {
  public:
    unsigned long NativeWindowId() override { return 0; }
    void SetBoundDevice(CCDevInfo* d) override { bound_ = d; }
    CCDevInfo* BoundDevice() const override { return bound_; }
    void SetRecordingIndicator(int32_t) override {}
    std::string RecordingText() const override { return {}; }
    void Repaint() override {}
    void RepaintParent() override {}
    void ClearBackground() override {}

  private:
    CCDevInfo* bound_ = nullptr;
};

class PanelLogic : public ::testing::Test {
  protected:
    void SetUp() override { DeviceLibraries::Override(&camera_, &nas_); }
    void TearDown() override { DeviceLibraries::Override(nullptr, nullptr); }

    std::unique_ptr<CCDevInfo> Connected(int kind) {
        auto dev = DeviceRegistry::MakeDevice(kind);
        dev->owner = &sink_;
        camera_.next_handle = 3;
        std::strncpy(dev->identity.device_id, "VSIM000001SIMAA",
                     sizeof dev->identity.device_id - 1);
        dev->Connect();
        AllCalls();
        return dev;
    }
    Calls AllCalls() {
        Calls out = camera_.Take();
        for (auto& c : nas_.Take()) {
            out.push_back(c);
        }
        sink_.Drain();
        return out;
    }

    FakeDeviceLibrary camera_{"cam"};
    FakeDeviceLibrary nas_{"nas"};
    MessageSink sink_;
};

TEST_F(PanelLogic, DirectionsGoToTheLibraryOfTheKindAndModulesOnlyToCameraLibraryKinds) {
    struct Case {
        int kind;
        Calls direction;  // SendDirection(25)
        Calls module;     // SendWifiModule(4, 0)
    };
    const Case cases[] = {
        {kKindCamera, {"cam:ptz 25 ch=0 h=3"}, {"cam:set 10028 size=8 h=3"}},
        {kKindSwitch, {}, {"cam:set 10028 size=8 h=3"}},
        {kKindAlarmCamera, {}, {"cam:set 10028 size=8 h=3"}},
        {kKindDoorBell, {}, {"cam:set 10028 size=8 h=3"}},
        {kKindNoPtzCamera, {}, {"cam:set 10028 size=8 h=3"}},
    };
    for (const Case& c : cases) {
        auto dev = Connected(c.kind);
        PanelRoute::SendDirection(*dev, PanelRoute::kPtzCentre);
        EXPECT_EQ(AllCalls(), c.direction) << "kind " << c.kind;
        PanelRoute::SendWifiModule(*dev, 4, 0);
        EXPECT_EQ(AllCalls(), c.module) << "kind " << c.kind;
        EXPECT_FALSE(PanelRoute::HasWifiModules(*dev) && c.kind == kKindRecorder);
        dev->Disconnect();
        AllCalls();
        EXPECT_EQ(PanelRoute::SendDirection(*dev, 0), 0) << "no instance, nothing sent";
        EXPECT_TRUE(AllCalls().empty());
    }
    // A recorder channel: pan/tilt through the NAS library with its channel; its modules and
    // fill light do not exist (the camera library would take the NAS instance number for one
    // of its own).
    CNasInfo ch(3);
    ch.Connect();
    AllCalls();
    const std::string h = " h=" + std::to_string(ch.handle);
    PanelRoute::SendDirection(ch, PanelRoute::kPtzRightDown);
    EXPECT_EQ(PanelRoute::SendWifiModule(ch, 4, 0), 0);
    EXPECT_FALSE(PanelRoute::HasWifiModules(ch));
    EXPECT_FALSE(PanelRoute::HasFillLight(ch));
    EXPECT_EQ(AllCalls(), (Calls{"nas:ptz 93 ch=3" + h}));
    auto cam = Connected(kKindCamera);
    EXPECT_TRUE(PanelRoute::HasFillLight(*cam));
}

TEST_F(PanelLogic, CommandTablesOfArrowsWordsAndModules) {
    const struct {
        PanArrow arrow;
        int start, stop;
    } arrows[] = {{PanArrow::Up, 0, 1},
                  {PanArrow::Down, 2, 3},
                  {PanArrow::Left, 4, 5},
                  {PanArrow::Right, 6, 7}};
    for (const auto& a : arrows) {
        EXPECT_EQ(PanelRoute::StartCommand(a.arrow), a.start);
        EXPECT_EQ(PanelRoute::StopCommand(a.arrow), a.stop);
    }
    EXPECT_EQ(PanelRoute::DirectionCommand(u"右上"), 91);
    EXPECT_EQ(PanelRoute::DirectionCommand(u"左下"), 92);
    EXPECT_EQ(PanelRoute::DirectionCommand(u"下停"), 3);
    EXPECT_EQ(PanelRoute::DirectionCommand(u"中心"), 25);
    using M = PanelRoute::Module;
    const struct {
        M module;
        bool on;
        int command, value;
    } modules[] = {{M::Light, true, 4, 0},   {M::Light, false, 3, 1}, {M::Socket, true, 6, 0},
                   {M::Socket, false, 5, 1}, {M::Lock, true, 2, 0},   {M::Lock, false, 1, 1}};
    for (const auto& m : modules) {
        const auto c = PanelRoute::ModuleSwitch(m.module, m.on);
        EXPECT_EQ(c.command, m.command);
        EXPECT_EQ(c.value, m.value);
    }
}

TEST_F(PanelLogic, AHeldArrowAlwaysGetsItsStop) {
    auto a = Connected(kKindCamera);
    camera_.next_handle = 4;
    auto b = DeviceRegistry::MakeDevice(kKindCamera);
    b->owner = &sink_;
    b->Connect();
    AllCalls();
    std::vector<const CCDevInfo*> gone;
    PanHold hold([&gone](const CCDevInfo* d) {
        return std::find(gone.begin(), gone.end(), d) == gone.end();
    });

    // Press and release: one start, one stop, nothing repeated while held.
    hold.Press(a.get(), PanArrow::Left);
    hold.Press(a.get(), PanArrow::Left);
    EXPECT_EQ(AllCalls(), (Calls{"cam:ptz 4 ch=0 h=3"}));
    hold.Release(PanArrow::Up);  // not the held arrow
    EXPECT_TRUE(AllCalls().empty());
    hold.Release(PanArrow::Left);
    hold.Release(PanArrow::Left);
    EXPECT_EQ(AllCalls(), (Calls{"cam:ptz 5 ch=0 h=3"}));

    // A second arrow first stops the first.
    hold.Press(a.get(), PanArrow::Up);
    hold.Press(a.get(), PanArrow::Right);
    EXPECT_EQ(AllCalls(),
              (Calls{"cam:ptz 0 ch=0 h=3", "cam:ptz 1 ch=0 h=3", "cam:ptz 6 ch=0 h=3"}));

    // The panel moves to another device while the arrow is held: the camera that turned is
    // the one stopped, and the release that follows sends nothing more.
    hold.Abandon();
    hold.Release(PanArrow::Right);
    hold.Press(b.get(), PanArrow::Down);
    EXPECT_EQ(AllCalls(), (Calls{"cam:ptz 7 ch=0 h=3", "cam:ptz 2 ch=0 h=4"}));

    // A device removed meanwhile is not touched.
    gone.push_back(b.get());
    hold.Abandon();
    EXPECT_TRUE(AllCalls().empty());
    EXPECT_FALSE(hold.holding());
}

TEST_F(PanelLogic, PresetsSetAndCallOnlyTheLastChoice) {
    auto cam = Connected(kKindCamera);
    cam->player = 1;
    PresetPick pick;
    pick.Select(3);
    pick.Select(7);
    EXPECT_EQ(pick.Apply(cam.get(), false), 1);
    EXPECT_EQ(pick.selected(), -1);
    EXPECT_EQ(pick.Apply(cam.get(), true), 0) << "the choice is cleared after use";
    pick.Select(2);
    pick.Apply(cam.get(), true);
    pick.Select(16);  // out of range: no choice
    EXPECT_EQ(pick.Apply(cam.get(), false), 0);
    EXPECT_EQ(AllCalls(), (Calls{"cam:ptz 44 ch=0 h=3", "cam:ptz 35 ch=0 h=3"}));
}

TEST_F(PanelLogic, PictureRecordFillsTheSlidersAndTheOrientationToggles) {
    DarvelCameraParamsRecord r{};
    r.bright = 200;
    r.contrast = 17;
    r.saturation = 300;  // out of range from the device: shown at the end of the scale
    r.hue = 5;
    r.flip = 2;  // flipped, not mirrored
    r.ircut = 1;
    CameraImage image;
    EXPECT_FALSE(image.Read(&r, offsetof(DarvelCameraParamsRecord, ircut)));
    EXPECT_EQ(image.value(CameraImage::kBrightness), 128) << "a short record changes nothing";
    ASSERT_TRUE(image.Read(&r, sizeof r));
    EXPECT_EQ(image.value(CameraImage::kBrightness), 200);
    EXPECT_EQ(image.value(CameraImage::kContrast), 17);
    EXPECT_EQ(image.value(CameraImage::kSaturation), 255);
    EXPECT_EQ(image.value(CameraImage::kHue), 5);
    EXPECT_EQ(image.ircut(), 1);
    auto cam = Connected(kKindCamera);
    cam->mirror = 1;
    image.ApplyOrientation(*cam);
    EXPECT_EQ(cam->flip, 1);
    EXPECT_EQ(cam->mirror, 0);
    const int controls[] = {CameraImage::ControlOf(CameraImage::kBrightness),
                            CameraImage::ControlOf(CameraImage::kContrast),
                            CameraImage::ControlOf(CameraImage::kSaturation),
                            CameraImage::ControlOf(CameraImage::kHue)};
    EXPECT_EQ(std::vector<int>(std::begin(controls), std::end(controls)),
              (std::vector<int>{1, 2, 8, 9}));

    // The same controls reach a recorder's camera through its channel command.
    CNasInfo ch(1);
    ch.Connect();
    AllCalls();
    ch.SendCameraControl(CameraImage::ControlOf(CameraImage::kBrightness), 90);
    EXPECT_EQ(AllCalls(), (Calls{"nas:set 8216 size=12 channel-control=1,1,90 h=" +
                                 std::to_string(ch.handle)}));
}

TEST_F(PanelLogic, StreamChoiceIsKeptInTheListAndSurvivesTheRecorderReconnect) {
    TestFolder folder;
    const std::string list = folder.File("camera.xml");
    DeviceRegistry registry;
    auto cam = DeviceRegistry::MakeDevice(kKindCamera);
    auto wvr = std::make_unique<CWvrInfo>();
    CCDevInfo* cam_p = cam.get();
    CWvrInfo* wvr_p = wvr.get();
    for (CCDevInfo* d : {cam_p, static_cast<CCDevInfo*>(wvr_p)}) {
        d->owner = &sink_;
        std::strncpy(d->identity.device_id, "VSIM000001SIMAA", sizeof d->identity.device_id - 1);
    }
    registry.Append(std::move(cam));
    registry.Append(std::move(wvr));
    cam_p->Connect();
    wvr_p->Connect();
    AllCalls();

    // Channel 2 plays in a pane; the choice made on it belongs to the recorder.
    NullPane pane;
    CNasInfo* ch2 = wvr_p->Channel(2);
    ch2->AssignPane(&pane);
    ch2->video_running = 1;
    EXPECT_EQ(StreamChoice::ListEntry(registry, ch2), wvr_p);
    bool saved = false;
    ASSERT_TRUE(StreamChoice::Apply(registry, ch2, 1, list, &saved));
    EXPECT_TRUE(saved);
    EXPECT_EQ(wvr_p->identity.video_mode, 1);
    for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
        EXPECT_EQ(wvr_p->Channel(k)->identity.video_mode, 1) << "channel " << k;
        EXPECT_GE(wvr_p->Channel(k)->handle, 0) << "channel " << k << " connected again";
    }
    EXPECT_EQ(ch2->pane, static_cast<CVideoPane*>(&pane))
        << "the stream comes back in the pane it played in";
    EXPECT_EQ(wvr_p->Channel(1)->pane, nullptr);

    // A later reconnect of the recorder keeps the choice.
    wvr_p->Reconnect(false, nullptr);
    EXPECT_EQ(ch2->identity.video_mode, 1);

    // The camera: its own entry; both choices are in the file, Auto as its own value.
    ASSERT_TRUE(StreamChoice::Apply(registry, cam_p, kVideoModeAuto, list));
    std::vector<DeviceListEntry> entries;
    ASSERT_TRUE(DeviceListFile::Load(list, &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].identity.video_mode, kVideoModeAuto);
    EXPECT_EQ(entries[1].identity.video_mode, 1);
    ASSERT_TRUE(StreamChoice::Apply(registry, cam_p, 2, list));

    // Refused: a mode not offered (3 is kept when read, never chosen here), a device the
    // registry does not know.
    CNasInfo stray(0);
    EXPECT_FALSE(StreamChoice::Apply(registry, cam_p, 3, list));
    EXPECT_FALSE(StreamChoice::Apply(registry, cam_p, 5, list));
    EXPECT_FALSE(StreamChoice::Apply(registry, &stray, 1, list));
    EXPECT_EQ(cam_p->identity.video_mode, 2);
    registry.Shutdown(list);
}

TEST_F(PanelLogic, FillLightKeepsUnknownChoicesAndClampsTheDelays) {
    FillLight light;
    const int32_t device[6] = {FillLight::kModeOff, 4, 20, 77, 600, FillLight::kLow};
    EXPECT_FALSE(light.Fill(device, 20)) << "a short record is not taken";
    ASSERT_TRUE(light.Fill(device, sizeof device));
    EXPECT_EQ(light.mode(), FillLight::kModeOff);
    EXPECT_EQ(light.sensitivity(), FillLight::kLow);
    EXPECT_EQ(light.record()[3], 77) << "the fourth word goes back as read";
    // Mode 3 and sensitivity 3 are not the client's: the choices shown stay.
    const int32_t odd[6] = {3, 5, 6, 0, 100, 3};
    ASSERT_TRUE(light.Fill(odd, sizeof odd));
    EXPECT_EQ(light.mode(), FillLight::kModeOff);
    EXPECT_EQ(light.sensitivity(), FillLight::kLow);
    EXPECT_EQ(light.hours(), 5);
    const struct {
        int typed, hours, minutes;
    } delays[] = {{0, 1, 1}, {-4, 1, 1}, {1, 1, 1}, {10, 10, 10}, {11, 10, 11}, {45, 10, 30}};
    for (const auto& d : delays) {
        EXPECT_EQ(FillLight::ClampHours(d.typed), d.hours) << d.typed;
        EXPECT_EQ(FillLight::ClampMinutes(d.typed), d.minutes) << d.typed;
    }
    light.SetThreshold(5000);
    EXPECT_EQ(light.threshold(), FillLight::kMaxThreshold);
}

}  // namespace
}  // namespace vantor::client

namespace vantor::client {
namespace {

// What each kind is offered: pan/tilt where the commands go, the fill light on cameras, the
// module switches on the smart switch only (a plain camera has no light, socket or lock).
TEST(PanelButtons, EachKindIsOfferedOnlyWhatItHas) {
    struct Case {
        int32_t kind;
        PanelButtons want;
    };
    const Case cases[] = {
        {kKindCamera, {true, true, false, true, true}},
        {kKindRecorder, {true, false, false, true, true}},
        {kKindSwitch, {false, false, true, false, true}},
        {kKindAlarmCamera, {false, false, false, false, true}},
        {kKindDoorBell, {false, false, false, false, true}},
        {kKindNoPtzCamera, {false, false, false, false, true}},
        // Pan/tilt once the camera says it turns; none of the native protocol's controls.
        {kKindOnvif, {true, false, false, false, false}},
        {-1, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PanelButtons::For(c.kind), c.want) << "kind " << c.kind;
    }
}

// Where the panel opens: beside its pane on a side that covers no other pane, inside the
// window; over its own pane when every side would cover another; the least covered place
// when even that does.
TEST(PanelPlacement, BesideThePaneClearOfTheOthersAndInsideTheWindow) {
    const QSize panel(288, 350);
    // A 2 x 2 grid right of a 300 pixel device list, in a 1100 x 650 window.
    const QRect room(0, 0, 1100, 650);
    const QRect tl(300, 0, 400, 325), tr(700, 0, 400, 325), bl(300, 325, 400, 325),
        br(700, 325, 400, 325);
    const std::vector<QRect> grid = {tl, tr, bl, br};
    // One pane in a wide window, with room on every side.
    const QRect alone(300, 100, 320, 240);
    const QRect wide(0, 0, 1400, 800);
    // A pane smaller than the panel with panes all around it and no room beside the grid.
    const QRect small(100, 100, 100, 100);
    const std::vector<QRect> around = {QRect(0, 0, 300, 100), QRect(0, 100, 100, 100), small,
                                       QRect(200, 100, 100, 100), QRect(0, 200, 300, 200)};
    const QRect tight(0, 0, 300, 400);
    const struct {
        const char* what;
        QRect pane;
        std::vector<QRect> others;
        QRect room;
        QPoint want;
    } cases[] = {
        {"right of a lone pane, tops aligned", alone, {}, wide, {620, 100}},
        {"right, slid up to stay in the window", QRect(0, 600, 300, 200), {}, wide, {300, 450}},
        {"left when the right is out of the window", QRect(1100, 0, 300, 200), {}, wide, {812, 0}},
        {"top left of the grid: over the device list, not the pane beside",
         tl,
         grid,
         room,
         {12, 0}},
        {"top right: over the pane beside rather than over itself, which the user watches",
         tr,
         grid,
         room,
         {412, 0}},
        {"bottom left: left, slid up into the window", bl, grid, room, {12, 300}},
        {"bottom right: over the pane beside, slid up into the window", br, grid, room, {412, 300}},
        {"the panel larger than the window: its top left corner",
         alone,
         {},
         QRect(0, 0, 200, 200),
         {0, 0}},
        {"no side fits and no place is clear: over itself, inside the window",
         small,
         around,
         tight,
         {0, 50}},
    };
    for (const auto& c : cases) {
        const QPoint at = PanelPlacement::Place(c.pane, c.others, panel, c.room);
        EXPECT_EQ(at, c.want) << c.what;
        const QRect placed(at, panel);
        if (c.room.width() >= panel.width() && c.room.height() >= panel.height()) {
            EXPECT_TRUE(c.room.contains(placed)) << c.what << ": leaves the window";
        }
    }
}

}  // namespace
}  // namespace vantor::client
