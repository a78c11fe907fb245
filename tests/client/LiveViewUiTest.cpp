// The live view on a real X server against simulated devices: the start-up sequence puts the
// fleet into panes, the player draws moving pictures into them, and the pane operations a user
// reaches (drop, stop, maximise, full screen, record, snapshot, disconnect) do what they show.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <vector>

#include "DevsimProcess.h"
#include "EventWait.h"
#include "TestFolder.h"
#include "XCapture.h"
#include "client/app/CCLayoutCtrVecDlg.h"
#include "client/app/CCVantorMainDlg.h"
#include "client/app/CVantorMain.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaSettings.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"
#include "client/live/CPlayerFullScreenContainer.h"

namespace vantor::client {
namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

using test::WaitFor;

// Runs the Qt event loop for at least the given span. processEvents returns as soon as nothing is
// pending, so the loop keeps calling it until the end time; the 20 ms limit keeps a busy queue
// from holding one call for long.
void Pump(std::chrono::milliseconds span) {
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

using PaneShot = test::WindowShot;

PaneShot Capture(unsigned long window) {
    return test::CaptureWindow(window);
}

// Share of sampled pixels that are not the pane background (black).
double Coverage(const PaneShot& s) {
    size_t lit = 0;
    for (uint32_t p : s.pixels) {
        // The mask drops the low four bits of each colour channel, so near black still counts as
        // background: 0x0F0F0F is not lit, 0x100000 is.
        lit += (p & 0xF0F0F0) != 0 ? 1 : 0;
    }
    // A capture without pixels yields 0.0 instead of a division by zero.
    return s.pixels.empty() ? 0.0 : static_cast<double>(lit) / static_cast<double>(s.pixels.size());
}

// The same for the top quarter of the pane (rows are sampled top to bottom): an idle pane
// shows its notice at its centre, so this band tells a picture from none.
double CoverageOfTop(const PaneShot& s) {
    // Works on a copy, so the caller's shot keeps its full set of samples for later comparisons.
    PaneShot top = s;
    top.pixels.resize(s.pixels.size() / 4);
    return Coverage(top);
}

size_t Differences(const PaneShot& a, const PaneShot& b) {
    size_t d = 0;
    // Stops at the shorter of the two shots, so a pane that changed size between captures causes
    // no read past the end; the surplus samples are not counted as differences.
    for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) {
        d += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return d;
}

// A null pane counts as not playing, so the waits below can poll a pane index without testing the
// pointer first.
bool Playing(const CPlayerBase* pane) {
    return pane != nullptr && pane->IsPlaying();
}

// Writes a complete client data folder into home_ and loads app_ from it, so the test starts with
// known accounts, devices and media paths. The simulator reads its fleet from the same folder.
class LiveView : public ::testing::Test {
  protected:
    static constexpr int kPanes = 9;

    void SetUp() override {
        // The ids and the login of these devices are repeated in camera.xml below. Both files have
        // to agree, since the client looks for its listed devices among the simulated ones.
        home_.Write("fleet.xml",
                    "<fleet>\n"
                    "<device id=\"VLIV000001SIMAA\" name=\"Hall\" kind=\"camera\" user=\"admin\""
                    " password=\"pw\" width=\"640\" height=\"360\" fps=\"25\"/>\n"
                    "<device id=\"VLIV000002SIMAA\" name=\"Yard\" kind=\"camera-noptz\""
                    " user=\"admin\" password=\"pw\" width=\"640\" height=\"360\" fps=\"25\"/>\n"
                    "<device id=\"VLIV000003SIMAA\" name=\"Store\" kind=\"wvr\" user=\"admin\""
                    " password=\"pw\" width=\"320\" height=\"240\" fps=\"15\"/>\n"
                    "<device id=\"VLIV000004SIMAA\" name=\"Gate\" kind=\"camera\" user=\"admin\""
                    " password=\"pw\" width=\"640\" height=\"360\" fps=\"25\"/>\n"
                    "</fleet>\n");
        home_.Write("user.xml",
                    "<UserInfo>\n<item>guest</item>\n<item>gpw</item>\n<item>admin</item>\n"
                    "<item>secret</item>\n<item>1</item>\n<item>1</item>\n<item>1</item>\n"
                    "</UserInfo>");
        home_.Write("sysconfig.xml", "<?xml version=\"1.0\"?>\n<SystemSet>\n\t<PicPath>" +
                                         home_.File("pic") + "</PicPath>\n\t<RecPath>" +
                                         home_.File("rec") +
                                         "</RecPath>\n\t<InitSplitScreen>9</InitSplitScreen>\n"
                                         "\t<AutoStartVideo>1</AutoStartVideo>\n"
                                         "\t<Flag>1</Flag>\n</SystemSet>\n");
        // Builds one device entry. The type number goes with the kind in fleet.xml: 0 for the two
        // plain cameras, 5 for the camera-noptz and 1 for the wvr.
        auto device = [](const char* name, const char* id, int type) {
            return std::string("\t<Device>\n\t\t<Name>") + name +
                   "</Name>\n\t\t<Username>admin</Username>\n\t\t<Pwd>pw</Pwd>\n"
                   "\t\t<P2P>1</P2P>\n\t\t<ID>" +
                   id + "</ID>\n\t\t<Type>" + std::to_string(type) + "</Type>\n\t</Device>\n";
        };
        // The order of the entries matters: the test takes hall, yard, store and gate from
        // registry positions 0 to 3 and expects the start-up panes to follow that order.
        home_.Write("camera.xml", "<?xml version=\"1.0\"?>\n<Devices>\n" +
                                      device("Hall", "VLIV000001SIMAA", 0) +
                                      device("Yard", "VLIV000002SIMAA", 5) +
                                      device("Store", "VLIV000003SIMAA", 1) +
                                      device("Gate", "VLIV000004SIMAA", 0) + "</Devices>\n");
        app_.data_folder = home_.path();
        app_.program_folder = DataPaths::ExecutableFolder();
        SystemSettingsFile::Load(app_.File("sysconfig.xml"), app_.data_folder, &app_.settings);
        // Set after the load, so the grid starts with nine panes whatever the settings file
        // produced.
        app_.settings.init_split_screen = kPanes;
        UserAccountsFile::Load(app_.File("user.xml"), &app_.accounts);
        app_.lang.Load(DataPaths::Join(app_.program_folder, "skin/language"), 0);
        // Media paths are derived from app_.settings, so this has to come after the settings are
        // loaded.
        MediaSettings::Set(MediaSettings::FromSystem(app_.settings, app_.data_folder));
        CCDevInfo::SetAlarmRoot(home_.File("alarmPhoto"));
    }

    test::TestFolder home_;
    AppContext app_;
};

// One long scenario in which each stage relies on the pane state the stage before it left behind.
// Moving a stage changes which device sits in which pane for the later checks, up to the final
// split.
TEST_F(LiveView, FleetStartsIntoPanesAndPaneOperationsWork) {
    // Declared before the main window, so it is destroyed after it and the devices are still there
    // while the client shuts down.
    test::Devsim sim(std::vector<std::string>{"--fleet", home_.File("fleet.xml")});
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(30)));

    CVantorMain main(app_, true);
    ASSERT_TRUE(main.LoginAndShow(100, true));
    CPlayerContainer* grid = nullptr;
    // The dialog named "129" has to exist once LoginAndShow has returned, because the lookup
    // result is dereferenced at once; the wait covers just the creation of its grid.
    ASSERT_TRUE(
        WaitFor([&] { return (grid = main.findChild<CCVantorMainDlg*>("129")->grid()) != nullptr; },
                std::chrono::seconds(5)));
    ASSERT_EQ(grid->pane_count(), kPanes);
    DeviceRegistry& reg = main.registry();
    ASSERT_EQ(reg.size(), 4u);
    CCDevInfo* hall = reg.at(0);
    CCDevInfo* yard = reg.at(1);
    // The cast gives null if the third entry was not created as a recorder, and the assertion
    // below then ends the test before Channel is called on it.
    auto* store = dynamic_cast<CWvrInfo*>(reg.at(2));
    CCDevInfo* gate = reg.at(3);
    ASSERT_NE(store, nullptr);

    // Start-up: each camera in the pane of its list position, the recorder's four channels in
    // the panes no camera was given: 2, then 4-6.
    constexpr int kBound = 7;
    // Three cameras and four recorder channels make the seven panes. They must all play in the
    // same poll, and on a timeout the message prints one digit per pane to show which is missing.
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int k = 0; k < kBound; ++k) {
                if (!Playing(grid->Pane(k))) {
                    return false;
                }
            }
            return true;
        },
        std::chrono::seconds(60)))
        << "panes playing: " << Playing(grid->Pane(0)) << Playing(grid->Pane(1))
        << Playing(grid->Pane(2)) << Playing(grid->Pane(3)) << Playing(grid->Pane(4))
        << Playing(grid->Pane(5)) << Playing(grid->Pane(6));
    EXPECT_EQ(grid->Pane(0)->BoundDevice(), hall);
    EXPECT_EQ(grid->Pane(1)->BoundDevice(), yard);
    // The recorder is at list position 2, so no camera takes that pane and its first channel fills
    // the gap.
    EXPECT_EQ(grid->Pane(2)->BoundDevice(), store->Channel(0));
    EXPECT_EQ(grid->Pane(3)->BoundDevice(), gate);
    // Channels 1, 2 and 3 follow the last camera, in panes 4, 5 and 6.
    for (int k = 1; k < 4; ++k) {
        EXPECT_EQ(grid->Pane(3 + k)->BoundDevice(), store->Channel(k)) << "channel " << k;
    }
    EXPECT_FALSE(Playing(grid->Pane(7)));

    // Every bound pane shows a picture, and the picture moves.
    Pump(std::chrono::milliseconds(1500));
    // The first shots of all bound panes are taken before the pause, so one second of waiting
    // serves the whole comparison.
    std::vector<PaneShot> first;
    for (int k = 0; k < kBound; ++k) {
        first.push_back(Capture(grid->Pane(k)->NativeWindowId()));
    }
    Pump(std::chrono::milliseconds(1000));
    for (int k = 0; k < kBound; ++k) {
        const PaneShot again = Capture(grid->Pane(k)->NativeWindowId());
        ASSERT_TRUE(first[k].ok && again.ok) << "pane " << k;
        EXPECT_GT(Coverage(again), 0.5) << "pane " << k << " is mostly background";
        // More than half a percent of the samples must differ: with 10000 samples, at least 51.
        EXPECT_GT(Differences(first[k], again), again.pixels.size() / 200)
            << "pane " << k << " did not change";
    }
    const std::string shot_dir = VANTOR_SHOT_DIR;
    EXPECT_TRUE(test::SaveScreen(shot_dir + "/vantor-live.png"));

    // Stopped in its pane, a camera can be dropped onto a free pane and plays there.
    EXPECT_EQ(grid->Pane(3)->StopPaneVideo(), 1);
    EXPECT_FALSE(gate->video_running);
    EXPECT_EQ(grid->Pane(3)->BoundDevice(), nullptr);
    CPlayerBase* free_pane = grid->Pane(7);
    // The drop takes a screen position, so the centre of the pane is mapped to global coordinates
    // first.
    main.layout()->OnDeviceDropped(gate, free_pane->mapToGlobal(free_pane->rect().center()));
    EXPECT_TRUE(WaitFor([&] { return Playing(free_pane); }, std::chrono::seconds(20)));
    EXPECT_EQ(free_pane->BoundDevice(), gate);
    // A drop of a device whose video runs is ignored.
    CPlayerBase* other = grid->Pane(8);
    main.layout()->OnDeviceDropped(hall, other->mapToGlobal(other->rect().center()));
    EXPECT_FALSE(Playing(other));

    // Maximise pane 0 over the grid, and back.
    ASSERT_EQ(grid->TogglePaneMaximize(0), 1);
    Pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(grid->Pane(0)->isVisible());
    EXPECT_FALSE(grid->Pane(1)->isVisible());
    // Over nine tenths of the grid's width leaves room for the border. Restored into three
    // columns, the pane is about a third as wide, which the check for less than half confirms.
    EXPECT_GT(grid->Pane(0)->width(), grid->width() * 9 / 10);
    ASSERT_EQ(grid->TogglePaneMaximize(0), 1);
    Pump(std::chrono::milliseconds(200));
    EXPECT_TRUE(grid->Pane(1)->isVisible());
    EXPECT_LT(grid->Pane(0)->width(), grid->width() / 2);

    // Full screen for the selected pane through the split message, and back.
    CPlayerBase::SetSelected(grid->Pane(1));
    // Remembered before full screen, because the pane itself is resized to the screen and has to
    // return to exactly this size.
    const QSize pane_size = grid->Pane(1)->size();
    // Zero is not a pane count here: it asks for the selected pane to go full screen, so a pane
    // must be selected first.
    main.findChild<CCVantorMainDlg*>("129")->SetSplit(0);
    ASSERT_TRUE(WaitFor([] { return CPlayerFullScreenContainer::Instance() != nullptr; },
                        std::chrono::seconds(5)));
    EXPECT_EQ(CPlayerFullScreenContainer::Instance()->Hosted(), grid->Pane(1));
    EXPECT_EQ(grid->Pane(1)->size(), QGuiApplication::primaryScreen()->geometry().size());
    CPlayerFullScreenContainer::LeaveFullScreen(grid->Pane(1));
    ASSERT_TRUE(WaitFor([] { return CPlayerFullScreenContainer::Instance() == nullptr; },
                        std::chrono::seconds(5)));
    EXPECT_EQ(grid->Pane(1)->parentWidget(), grid);
    EXPECT_EQ(grid->Pane(1)->size(), pane_size);

    // Recording and a snapshot land where the settings say.
    const MediaSettings media = MediaSettings::Get();
    // The same call starts and stops: this one sets local_recording, the identical one further
    // down resets it to 0. The path comes from the settings stored in SetUp.
    hall->ToggleLocalRecord(media.rec_path, 200, 5, 1, 1);
    EXPECT_NE(hall->local_recording, 0);
    EXPECT_EQ(grid->Pane(0)->RecordingText(), ". REC");
    const std::string snap = hall->TakeSnapshot(media.pic_path);
    ASSERT_FALSE(snap.empty());
    EXPECT_TRUE(fs::exists(snap)) << snap;
    EXPECT_NE(snap.find("VLIV000001SIMAA"), std::string::npos);
    // A recording file begins at the next key frame (the simulator sends one every 2 s).
    auto recordings = [&] {
        size_t found = 0;
        std::error_code ec;
        // A folder that does not exist yet sets ec and the loop is skipped, so the count is 0 and
        // the wait below can go on polling instead of failing on an exception.
        for (auto it = fs::recursive_directory_iterator(media.rec_path, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            // The device id may appear anywhere in the path, folder names included. Files that are
            // still empty do not count, so a hit means that data has been written.
            if (it->is_regular_file() &&
                it->path().string().find("VLIV000001SIMAA") != std::string::npos &&
                it->file_size() > 0) {
                ++found;
            }
        }
        return found;
    };
    EXPECT_TRUE(WaitFor([&] { return recordings() >= 1; }, std::chrono::seconds(20)));
    hall->ToggleLocalRecord(media.rec_path, 200, 5, 1, 1);
    EXPECT_EQ(hall->local_recording, 0);
    EXPECT_GE(recordings(), 1u) << "no recording under " << media.rec_path;

    // Disconnecting a device clears its pane.
    yard->Disconnect();
    EXPECT_FALSE(Playing(grid->Pane(1)));
    EXPECT_EQ(grid->Pane(1)->BoundDevice(), nullptr);
    EXPECT_EQ(yard->pane, nullptr);
    Pump(std::chrono::milliseconds(300));
    EXPECT_LT(CoverageOfTop(Capture(grid->Pane(1)->NativeWindowId())), 0.05);

    // Fewer panes stop the video of the panes that go.
    main.findChild<CCVantorMainDlg*>("129")->SetSplit(4);
    Pump(std::chrono::milliseconds(200));
    EXPECT_EQ(grid->pane_count(), 4);
    EXPECT_FALSE(store->Channel(1)->video_running);  // was in pane 4
    EXPECT_FALSE(gate->video_running);               // was in pane 7
    EXPECT_TRUE(hall->video_running);
    EXPECT_TRUE(store->Channel(0)->video_running);
    main.close();
}

}  // namespace
}  // namespace vantor::client
