// The media session of a device object against a fake library, a fake player and a fake pane.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <atomic>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "FakeDeviceLibrary.h"
#include "MediaSessionFakes.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CNasInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaClock.h"
#include "client/devices/MediaRules.h"
#include "client/devices/MediaSettings.h"
#include "client/devices/SnapshotCopy.h"
#include "client/devices/StreamModes.h"

namespace vantor::client {
namespace {

using test::FakePane;
using test::Journal;

// Seconds shown by the replaced clock. Tests move the value by hand, so minutes and hours pass
// without waiting. It lives outside the fixture because FakeNow is a free function with no fixture
// to reach into.
std::atomic<int64_t> g_now{0};
int64_t FakeNow() {
    return g_now.load();
}

// Each wanted line appears, in this order (other lines may come between).
::testing::AssertionResult InOrder(const std::vector<std::string>& got,
                                   const std::vector<std::string>& want) {
    // The position only moves forward, so each wanted line must be found after the one matched
    // before it. With got a, b, c the wish a, c passes, while c, a fails: c matches at index 2 and
    // nothing is left to search for a.
    size_t at = 0;
    for (const std::string& w : want) {
        while (at < got.size() && got[at] != w) {
            ++at;
        }
        if (at == got.size()) {
            std::string all;
            for (const auto& g : got) {
                all += "\n  " + g;
            }
            return ::testing::AssertionFailure() << "missing or out of order: " << w << all;
        }
        // Steps past the match, so wanting the same line twice needs two occurrences.
        ++at;
    }
    return ::testing::AssertionSuccess();
}

bool Has(const std::vector<std::string>& got, const std::string& line) {
    return std::find(got.begin(), got.end(), line) != got.end();
}

// Serves where the rest of the line, such as a handle, does not matter, and above all to show that
// no call of a kind was made.
bool HasPrefix(const std::vector<std::string>& got, const std::string& prefix) {
    for (const auto& g : got) {
        // With a start position of 0, rfind can match only at the beginning, so this is a
        // starts-with test that does not search the rest of the line.
        if (g.rfind(prefix, 0) == 0) {
            return true;
        }
    }
    return false;
}

// Runs real device objects against the fakes. Both libraries, the player and the pane write to
// journal_, sink_ receives what a device posts to its owner, and time comes from g_now. Tests call
// the library callbacks directly; what a device queues in response runs when the test calls
// processEvents, so a test can look at the state before and after the queued step.
class MediaSession : public ::testing::Test {
  protected:
    void SetUp() override {
        // The mirror copies library calls into the shared journal. Without it, stream requests
        // could not be ordered against player and pane calls.
        cam_.SetMirror([this](const std::string& l) { journal_.Add(l); });
        nas_.SetMirror([this](const std::string& l) { journal_.Add(l); });
        DeviceLibraries::Override(&cam_, &nas_);
        Players::Override(&player_);
        // The settings are shared by the whole process, so they are put back to defaults both here
        // and in TearDown; otherwise one test's choices would leak into the next.
        MediaSettings::Set(MediaSettings{});
        MediaClock::Override(&FakeNow);
        g_now = 36000;  // 10:00:00 of the first day
    }
    void TearDown() override {
        // Devices go first, while the fakes are still installed: destroying a device can still
        // stop media and unbind its pane, and those calls have to reach the fakes.
        devices_.clear();
        MediaClock::Override(nullptr);
        MediaSettings::Set(MediaSettings{});
        Players::Override(nullptr);
        DeviceLibraries::Override(nullptr, nullptr);
    }

    // A device with a library instance that has reported event 100.
    CCDevInfo* Online(std::unique_ptr<CCDevInfo> dev) {
        // Ownership moves into devices_ further down, so the plain pointer is taken now. It stays
        // valid until TearDown clears the list.
        CCDevInfo* d = dev.get();
        // This ID comes back in the expected record lines and snapshot paths.
        std::strcpy(d->identity.device_id, "VSIM000001SIMAA");
        d->owner = &sink_;
        cam_.next_handle = nas_.next_handle = 3;  // every device of a test answers as h=3
        EXPECT_EQ(d->Connect(), 1);
        // Delivers the event the way the library would. The device queues part of its reaction, so
        // the processEvents call after it is needed to finish going online.
        CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(d));
        QCoreApplication::processEvents();
        sink_.Drain();
        devices_.push_back(std::move(dev));
        // Drops the lines made by connecting, so the first Take of a test shows only its own
        // calls.
        Take();
        return d;
    }
    CCDevInfo* Camera(int32_t kind = kKindCamera) {
        return Online(DeviceRegistry::MakeDevice(kind));
    }
    // The libraries' own lists are emptied and thrown away; their lines are already in the journal
    // through the mirrors, in order with the other fakes.
    std::vector<std::string> Take() {
        cam_.Take();
        nas_.Take();
        return journal_.Take();
    }
    // Feeds one frame of 40 zero bytes through the media callback, on the calling thread.
    static void Frame(CCDevInfo* d) {
        static const char frame[40] = {};
        CCDevInfo::OnMediaData(frame, sizeof frame, static_cast<WINDOW_DATA*>(d));
    }

    Journal journal_;
    test::FakeDeviceLibrary cam_{"cam"};
    test::FakeDeviceLibrary nas_{"nas"};
    test::FakePlayer player_{&journal_};
    FakePane pane_{&journal_, 77};
    test::MessageSink sink_;
    // Declared last and therefore destroyed first, before the sink, pane and fakes its devices
    // point to, even if TearDown has not emptied it.
    std::vector<std::unique_ptr<CCDevInfo>> devices_;
};

// Goes through a start, a stop, a second stop on the idle device and a start with other settings.
// The last start gets player 8, because the fake does not hand out 7 again.
TEST_F(MediaSession, StartAndStopVideoBindAndReleaseEverythingInOrder) {
    CCDevInfo* d = Camera();
    EXPECT_EQ(d->StartVideo(&pane_, 1, 0), 1);
    // The stream starts last: the device opens it with a key frame, which a player not yet
    // playing would refuse.
    EXPECT_TRUE(InOrder(
        Take(), {"player create flag=0 -> 7", "talk create -> 50", "pane bind",
                 "player wnd 7 win=77", "player start 7", "cam:stream start id=0 sub=1 ch=0 h=3",
                 "cam:set 8230 size=72 control=10,1 h=3"}));
    EXPECT_EQ(pane_.BoundDevice(), d);
    EXPECT_EQ(d->pane, &pane_);
    EXPECT_EQ(d->player, 7u);
    // The second control value runs opposite to this field: 10,1 goes with 0 here, and 10,0 goes
    // with 1 once the start-up setting is on.
    EXPECT_EQ(d->device_osd, 0);

    // Set by hand so that the sum checked after the stop means something: one flag left at 1 would
    // make it non-zero.
    d->flip = d->mirror = d->horizontal_cruise = 1;
    // The stream is asked to stop before the player is stopped and destroyed, and the pane is
    // unbound only after that.
    EXPECT_EQ(d->StopVideo(0), 1);
    EXPECT_TRUE(
        InOrder(Take(), {"talk destroy 50", "cam:stream stop ch=0 h=3", "player stop 7",
                         "player destroy 7", "pane unbind", "pane indicator 0", "pane repaint"}));
    EXPECT_EQ(pane_.BoundDevice(), nullptr);
    EXPECT_EQ(d->pane, nullptr);
    EXPECT_EQ(d->player, 0u);
    EXPECT_EQ(d->talk, 0u);
    EXPECT_EQ(d->video_running, 0);
    EXPECT_EQ(d->flip + d->mirror + d->horizontal_cruise, 0);

    // Idle: nothing to stop.
    EXPECT_EQ(d->StopVideo(0), 1);
    // The return value is 1 for an idle stop as well, so the empty journal is what shows that
    // nothing was called.
    EXPECT_TRUE(Take().empty());

    // The start-up OSD setting turns the device's OSD on; video mode 3 picks the other decoder.
    MediaSettings s;
    s.osd_at_video_start = 1;
    MediaSettings::Set(s);
    d->identity.video_mode = 3;
    EXPECT_EQ(d->StartVideo(&pane_, 2, 0), 1);
    const auto got = Take();
    EXPECT_TRUE(Has(got, "player create flag=1 -> 8"));
    EXPECT_TRUE(Has(got, "cam:set 8230 size=72 control=10,0 h=3"));
    EXPECT_EQ(d->device_osd, 1);
}

// Each row takes away one of three conditions: being online, having a library instance, or having
// a pane. StartVideo must then return 0 without touching the player, the pane or the library.
TEST_F(MediaSession, RefusedStartsChangeNothing) {
    struct Case {
        const char* name;
        bool online;
        bool instance;
        bool with_pane;
    } cases[] = {
        {"offline", false, true, true},
        {"no library instance", true, false, true},
        {"no pane", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built by hand because Online always connects and reports event 100, while these rows
        // need one without the other.
        auto dev = DeviceRegistry::MakeDevice(kKindCamera);
        CCDevInfo* d = dev.get();
        if (c.instance) {
            d->Connect();
        }
        // In the second row the event arrives without a Connect before it, which gives a device
        // that is online but has no library instance.
        if (c.online) {
            CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(d));
            QCoreApplication::processEvents();
        }
        // Clears the lines from connecting, so that an empty journal after StartVideo proves the
        // refusal came before any outside call.
        Take();
        EXPECT_EQ(d->StartVideo(c.with_pane ? &pane_ : nullptr, 0, 0), 0);
        EXPECT_TRUE(Take().empty());
        EXPECT_EQ(pane_.BoundDevice(), nullptr);
        EXPECT_EQ(d->player, 0u);
    }
}

// Covers two failures at different depths. If no player can be created, nothing is bound and no
// stream is requested; if the player exists but does not start, the pane stays bound and StopVideo
// has to clean up.
TEST_F(MediaSession, NoPlayerMeansNoBindingAndNoStream) {
    CCDevInfo* d = Camera();
    player_.create_ok = false;
    EXPECT_EQ(d->StartVideo(&pane_, 0, 0), 0);
    const auto got = Take();
    EXPECT_TRUE(Has(got, "player create flag=0 -> 0"));
    EXPECT_FALSE(HasPrefix(got, "cam:stream start"));
    EXPECT_FALSE(HasPrefix(got, "pane bind"));
    EXPECT_EQ(pane_.BoundDevice(), nullptr);
    EXPECT_EQ(d->pane, nullptr);
    // The talk instance made on the way is released by the full stop.
    EXPECT_NE(d->talk, 0u);
    d->StopAllMedia();
    EXPECT_TRUE(Has(Take(), "talk destroy 50"));
    EXPECT_EQ(d->talk, 0u);

    // A player that does not start stays bound so that StopVideo still releases it.
    player_.create_ok = true;
    player_.start_result = 0;
    EXPECT_EQ(d->StartVideo(&pane_, 0, 0), 0);
    EXPECT_EQ(pane_.BoundDevice(), d);
    Take();
    d->StopVideo(0);
    EXPECT_TRUE(Has(Take(), "player destroy 7"));
    EXPECT_EQ(pane_.BoundDevice(), nullptr);
}

// The talk handle and the talk flag are separate state. StopVideo sets the handle to 0 but leaves
// talk_on at 1, and the later StopAllMedia clears the flag.
TEST_F(MediaSession, StopVideoDestroysTalkButKeepsTheTalkFlag) {
    CCDevInfo* d = Camera();
    d->StartVideo(&pane_, 0, 0);
    Take();
    EXPECT_EQ(d->ToggleTalk(), 1);
    EXPECT_TRUE(InOrder(Take(), {"cam:talk start h=3", "talk run 50"}));
    d->StopVideo(0);
    EXPECT_TRUE(Has(Take(), "talk destroy 50"));
    EXPECT_EQ(d->talk_on, 1);
    EXPECT_EQ(d->talk, 0u);

    // An odd result from the library's talk stop must not keep the flag set. The halt names
    // instance 0 because StopVideo has already destroyed 50 and zeroed the handle.
    cam_.talk_stop_result = 5;
    d->StopAllMedia();
    EXPECT_TRUE(InOrder(Take(), {"talk halt 0", "cam:talk stop h=3"}));
    EXPECT_EQ(d->talk_on, 0);
}

// Recording and sound are closed by player handle, so their stops must come before player 7 is
// destroyed. Going through Disconnect also shows that media are released before the library
// instance is stopped and destroyed.
TEST_F(MediaSession, StopAllMediaStopsRecordingSoundTalkThenVideoAndDisconnectUsesIt) {
    CCDevInfo* d = Camera();
    d->StartVideo(&pane_, 0, 0);
    d->ToggleLocalRecord("/rec", 200, 5, 200, 0);
    d->ToggleSound();
    d->ToggleTalk();
    ASSERT_EQ(d->local_recording, 1);
    Take();
    d->Disconnect();
    EXPECT_TRUE(InOrder(Take(), {"record stop 7", "pane indicator 0", "osd remove 7 slot=0",
                                 "cam:audio stop ch=0 h=3", "sound close 7", "talk halt 50",
                                 "cam:talk stop h=3", "talk destroy 50", "cam:stream stop ch=0 h=3",
                                 "player destroy 7", "cam:stop h=3", "cam:destroy h=3"}));
    EXPECT_EQ(d->local_recording + d->sound_on + d->talk_on + d->video_running, 0);
}

TEST_F(MediaSession, AutoStartRecordRecordsEveryStreamStartIntoRecPath) {
    MediaSettings s;
    s.auto_start_record = 1;
    s.rec_path = "/data/rec";
    // The lengths are kept as text and converted when recording starts: 300, 10, the unreadable
    // reserve as 0 and the overwrite flag 1 give the 300,10,0,1 in the expected line.
    s.rec_file_len = "300";
    s.rec_time_len = "10";
    s.rec_reserve_space = "lots";  // not a number: 0
    s.rec_over = 1;
    MediaSettings::Set(s);
    CCDevInfo* d = Camera();
    EXPECT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    EXPECT_TRUE(InOrder(
        Take(), {"player start 7", "record start 7 folder=/data/rec id=VSIM000001SIMAA 300,10,0,1",
                 "pane indicator 1", "pane repaint parent", "osd set 7 slot=0 text=. REC"}));
    EXPECT_EQ(d->local_recording, 1);
    EXPECT_EQ(d->osd_visible, 1);

    // The pane's close stops only video: the flag stays, but the next start must record again
    // with its new player rather than toggle the stale flag off.
    d->StopVideo(0);
    EXPECT_EQ(d->local_recording, 1);
    Take();
    EXPECT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    EXPECT_TRUE(Has(Take(), "record start 8 folder=/data/rec id=VSIM000001SIMAA 300,10,0,1"));
    EXPECT_EQ(d->local_recording, 1);

    // The user's toggle stops it, with the overlay and the indicator.
    d->ToggleLocalRecord("/ignored", 0, 0, 0, 0);
    EXPECT_TRUE(InOrder(Take(), {"record stop 8", "pane indicator 0", "osd remove 8 slot=0",
                                 "pane repaint parent"}));
    EXPECT_EQ(d->local_recording, 0);
}

TEST_F(MediaSession, RecordToggleNeedsABoundPaneAndReportsAFailedStart) {
    CCDevInfo* d = Camera();
    // Comes before any StartVideo, so no pane is bound and the toggle must do nothing at all.
    d->ToggleLocalRecord("/rec", 1, 1, 1, 0);
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(d->local_recording, 0);

    d->StartVideo(&pane_, 0, 0);
    // The player is still asked but reports failure. Flag, indicator and overlay must then stay
    // off, or the pane would show a recording that does not exist.
    player_.record_result = 0;
    Take();
    d->ToggleLocalRecord("/rec", 1, 1, 1, 0);
    const auto got = Take();
    EXPECT_TRUE(HasPrefix(got, "record start 7"));
    EXPECT_FALSE(HasPrefix(got, "osd set"));
    EXPECT_EQ(d->local_recording, 0);
    EXPECT_EQ(pane_.indicator(), 0);

    // A folder longer than the player's field is refused, not cut short.
    d->ToggleLocalRecord(std::string(MediaRules::kRecordFolderMaxBytes + 1, 'a'), 1, 1, 1, 0);
    EXPECT_FALSE(HasPrefix(Take(), "record start"));
}

TEST_F(MediaSession, OverlayChangesOnlyWhenItsStateChanges) {
    struct Case {
        int recording;
        int visible;
        int show;
        const char* call;  // expected player call, "" for none
        int visible_after;
    } cases[] = {
        {1, 0, 1, "osd set 7 slot=0 text=. REC", 1},
        {1, 1, 1, "", 1},
        {0, 0, 1, "osd remove 7 slot=0", 0},
        {1, 1, 0, "osd remove 7 slot=0", 0},
        {0, 0, 0, "", 0},
    };
    CCDevInfo* d = Camera();
    // Without a player nothing happens at all.
    d->local_recording = 1;
    d->UpdateRecOverlay(". REC", 1);
    EXPECT_TRUE(Take().empty());
    d->local_recording = 0;
    d->StartVideo(&pane_, 0, 0);
    // The fields are written directly, so a row does not depend on what the row before it left.
    // Row 1,1,1 makes no call because the text is already shown; 0,0,1 sends a remove although the
    // visible flag is already 0, while 0,0,0 sends nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.recording << c.visible << c.show);
        d->local_recording = c.recording;
        d->osd_visible = c.visible;
        Take();
        d->UpdateRecOverlay(". REC", c.show);
        const auto got = Take();
        // Looks at the first character, so an empty string means that no call is expected.
        if (*c.call) {
            EXPECT_EQ(got, std::vector<std::string>{c.call});
        } else {
            EXPECT_TRUE(got.empty());
        }
        EXPECT_EQ(d->osd_visible, c.visible_after);
    }

    // Frames keep the overlay in step with the grid's display mode: mode 1 draws the text
    // itself, so the player's overlay goes.
    d->osd_visible = 0;
    d->local_recording = 0;
    d->ToggleLocalRecord("/rec", 1, 1, 1, 0);
    ASSERT_EQ(d->osd_visible, 1);
    MediaSettings s;
    s.video_mode = 1;
    MediaSettings::Set(s);
    Take();
    Frame(d);
    EXPECT_TRUE(Has(Take(), "osd remove 7 slot=0"));
    s.video_mode = 0;
    MediaSettings::Set(s);
    Frame(d);
    EXPECT_TRUE(Has(Take(), "osd set 7 slot=0 text=. REC"));
}

// The rows fit this rule: path mode 2 trips once the elapsed seconds modulo 3600 reach 180. So 179
// does not trip and 180 does; 3720 leaves 120 and does not, 3780 leaves 180 and does. Modes 0 and
// 1 do not trip at the times tried.
TEST_F(MediaSession, RelayLimitStopsMediaOnTheUiThreadAfterThreeMinutesWithinTheHour) {
    struct Case {
        int32_t path_mode;
        int64_t elapsed_s;
        bool trips;
    } cases[] = {
        {2, 0, false},    {2, 179, false}, {2, 180, true},  {2, 300, true},   {2, 3600, false},
        {2, 3720, false}, {2, 3780, true}, {1, 180, false}, {1, 3780, false}, {0, 300, false},
    };
    CCDevInfo* d = Camera();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.path_mode << " after " << c.elapsed_s);
        // Every row starts video afresh, since the one before ended with StopAllMedia.
        ASSERT_EQ(d->StartVideo(&pane_, 0, 0), 1);
        d->path_mode = c.path_mode;
        d->path_mode_time_s = 36000;
        g_now = 36000 + c.elapsed_s;
        Frame(d);
        EXPECT_EQ(d->last_frame_time_s, g_now.load());
        // Never stopped from the stream callback itself.
        EXPECT_EQ(d->video_running, 1);
        // The frame only queues the stop; it is carried out here, on the thread that runs the
        // event loop.
        QCoreApplication::processEvents();
        EXPECT_EQ(d->video_running, c.trips ? 0 : 1);
        // A trip moves the reference time to the current time, otherwise it stays at 36000. The
        // restart checks below rely on this.
        EXPECT_EQ(d->path_mode_time_s, c.trips ? g_now.load() : 36000);
        d->StopAllMedia();
    }

    // The count restarts at the trip: video started again at once runs three more minutes.
    d->path_mode = 2;
    d->path_mode_time_s = 36000;
    g_now = 36000 + 300;
    ASSERT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    Frame(d);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->video_running, 0);
    ASSERT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    // The trip at 36300 is the new reference, so 36479 is 179 seconds after it and video goes on,
    // and one second later it stops. Measured from the old 36000, 479 seconds would have tripped
    // already.
    g_now += 179;
    Frame(d);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->video_running, 1);
    g_now += 1;
    Frame(d);
    QCoreApplication::processEvents();
    EXPECT_EQ(d->video_running, 0);
}

// For each kind, checks what the device itself is asked, apart from what the player does. An empty
// string in a row means that the device must not be asked or sent anything.
TEST_F(MediaSession, SoundAndTalkRequestsFollowTheKind) {
    struct Case {
        int32_t kind;
        const char* audio_start;  // "" when the device is not asked
        const char* audio_stop;
        const char* talk_start;
        const char* talk_data;  // "" when talk data is not forwarded
    } cases[] = {
        {kKindCamera, "cam:audio start id=1 ch=0 h=3", "cam:audio stop ch=0 h=3",
         "cam:talk start h=3", "cam:talk data ch=0 len=256 h=3"},
        {kKindRecorder, "nas:audio start id=1 ch=2 h=3", "nas:audio stop ch=2 h=3",
         "nas:talk start h=3", "nas:talk data ch=2 len=256 h=3"},
        {kKindSwitch, "", "", "cam:talk start h=3", ""},
        {kKindAlarmCamera, "", "", "cam:talk start h=3", ""},
        // A door-bell's call carries sound both ways.
        {kKindDoorBell, "cam:audio start id=1 ch=0 h=3", "cam:audio stop ch=0 h=3",
         "cam:talk start h=3", "cam:talk data ch=0 len=256 h=3"},
        {kKindNoPtzCamera, "", "", "cam:talk start h=3", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // The recorder object is made for channel 2, and its audio and talk lines carry ch=2 even
        // though StartVideo below is given channel 0.
        CCDevInfo* d =
            c.kind == kKindRecorder ? Online(std::make_unique<CNasInfo>(2)) : Camera(c.kind);
        ASSERT_NE(d->StartVideo(&pane_, 0, 0), 0);
        Take();
        d->ToggleSound();
        auto got = Take();
        // Expected for every kind: the player opens its sound even where the device is not asked
        // for audio.
        EXPECT_TRUE(Has(got, "sound open " + std::to_string(d->player.load())));
        // Compares two truth values, so it fails both when an expected request is missing and when
        // an unexpected one appears.
        EXPECT_EQ(HasPrefix(got, "cam:audio") || HasPrefix(got, "nas:audio"), *c.audio_start != 0);
        if (*c.audio_start) {
            EXPECT_TRUE(Has(got, c.audio_start));
        }
        d->ToggleSound();
        got = Take();
        EXPECT_TRUE(HasPrefix(got, "sound close"));
        if (*c.audio_stop) {
            EXPECT_TRUE(Has(got, c.audio_stop));
        }

        d->ToggleTalk();
        EXPECT_TRUE(Has(Take(), c.talk_start));
        ASSERT_NE(player_.talk_callback, nullptr);
        const char block[256] = {};
        // Acts as the player delivering talk data. The result must be 1 for every kind, including
        // those whose data goes nowhere.
        EXPECT_EQ(player_.talk_callback(block, sizeof block, player_.talk_user), 1);
        got = Take();
        if (*c.talk_data) {
            // Compares the whole list, so one block must cause exactly one library call and
            // nothing else.
            EXPECT_EQ(got, std::vector<std::string>{c.talk_data});
        } else {
            EXPECT_TRUE(got.empty());
        }
        // Frees the shared pane and this row's player before the next row's device uses the same
        // fakes.
        d->StopAllMedia();
        Take();
    }
}

TEST_F(MediaSession, AutoStartsTheStreamThePaneAsksForAndSwitchesOnTheSamePlayer) {
    CCDevInfo* d = Camera();
    d->identity.video_mode = kVideoModeAuto;
    // Auto is no stream number itself: the device asks the pane, whose auto_sub is 1 by default,
    // and keeps the answer in live_sub_stream.
    EXPECT_EQ(d->StartVideo(&pane_, kVideoModeAuto, 0), 1);
    EXPECT_TRUE(Has(Take(), "cam:stream start id=0 sub=1 ch=0 h=3")) << "a grid pane: sub-stream";
    EXPECT_EQ(d->live_sub_stream.load(), 1);

    // Maximised: the main stream, on the same player (the pane keeps its picture meanwhile).
    EXPECT_EQ(d->SwitchLiveStream(0), 1);
    auto got = Take();
    EXPECT_TRUE(InOrder(got, {"cam:stream stop ch=0 h=3", "cam:stream start id=0 sub=0 ch=0 h=3"}));
    EXPECT_FALSE(HasPrefix(got, "player stop")) << "the player and its picture stay";
    EXPECT_FALSE(HasPrefix(got, "player destroy"));
    EXPECT_FALSE(HasPrefix(got, "pane unbind"));
    EXPECT_EQ(d->player, 7u);
    EXPECT_EQ(d->live_sub_stream.load(), 0);
    // Asking for the stream that is already running succeeds with 1 and makes no calls, unlike the
    // request after a stop, which returns 0.
    EXPECT_EQ(d->SwitchLiveStream(0), 1);
    EXPECT_TRUE(Take().empty()) << "already the main stream";

    // Stopped: nothing to switch; the next start asks the pane again.
    EXPECT_EQ(d->StopVideo(0), 1);
    Take();
    EXPECT_EQ(d->SwitchLiveStream(1), 0);
    EXPECT_TRUE(Take().empty());
    pane_.auto_sub = 0;
    EXPECT_EQ(d->StartVideo(&pane_, kVideoModeAuto, 0), 1);
    EXPECT_TRUE(Has(Take(), "cam:stream start id=0 sub=0 ch=0 h=3")) << "a maximised pane";

    // A recorder channel takes the choice as its stream id as well.
    CCDevInfo* ch = Online(std::make_unique<CNasInfo>(2));
    pane_.auto_sub = 1;
    EXPECT_EQ(ch->StartVideo(&pane_, kVideoModeAuto, 2), 1);
    EXPECT_TRUE(Has(Take(), "nas:stream start id=1 sub=1 ch=2 h=3"));
    EXPECT_EQ(ch->SwitchLiveStream(0), 1);
    EXPECT_TRUE(
        InOrder(Take(), {"nas:stream stop ch=2 h=3", "nas:stream start id=0 sub=0 ch=2 h=3"}));
}

TEST_F(MediaSession, RecorderChannelStreamsCarryTheChannel) {
    CCDevInfo* d = Online(std::make_unique<CNasInfo>(3));
    MediaSettings s;
    // Both options are switched on, so their absence from the calls below is due to the kind of
    // device and not to the settings.
    s.auto_start_record = 1;
    s.osd_at_video_start = 1;
    s.rec_path = "/rec";
    MediaSettings::Set(s);
    EXPECT_EQ(d->StartVideo(&pane_, 1, 3), 1);
    auto got = Take();
    EXPECT_TRUE(InOrder(got, {"player create flag=0 -> 7", "pane bind", "player start 7",
                              "nas:stream start id=1 sub=1 ch=3 h=3"}));
    // Neither the start-up OSD request nor auto-recording belongs to a recorder channel.
    EXPECT_FALSE(HasPrefix(got, "nas:set"));
    EXPECT_FALSE(HasPrefix(got, "record start"));
    EXPECT_FALSE(HasPrefix(got, "cam:"));
    EXPECT_EQ(d->StopVideo(3), 1);
    EXPECT_TRUE(InOrder(Take(), {"talk destroy 50", "nas:stream stop ch=3 h=3", "player destroy 7",
                                 "pane unbind"}));
}

TEST_F(MediaSession, SnapshotsGoToADayAndDeviceFolderAndFailuresReachTheOwner) {
    test::TestFolder pics;
    CCDevInfo* d = Camera();
    d->StartVideo(&pane_, 0, 0);
    Take();
    const std::string path = d->TakeSnapshot(pics.path());
    // The last group accepts milliseconds from 0 to 999 without leading zeros: 7 and 487 match,
    // 007 does not. The two eight-digit groups capture the day of the folder and the day in the
    // file name.
    const std::regex form(pics.path() +
                          "/(\\d{8})/VSIM000001SIMAA/(\\d{8})_\\d{6}_(0|[1-9]\\d{0,2})\\.bmp");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(path, m, form)) << path;
    // The two days must agree; separate clock readings for folder and file could differ around
    // midnight.
    EXPECT_EQ(m[1], m[2]);
    // The fake player writes nothing to disk, so the folder must have been made by TakeSnapshot
    // itself.
    EXPECT_TRUE(std::filesystem::is_directory(pics.path() + "/" + m[1].str() + "/VSIM000001SIMAA"));
    EXPECT_TRUE(Has(Take(), "capture 7 " + path));
    EXPECT_TRUE(sink_.Drain().empty());

    // A failed capture shows in two ways: an empty path for the caller and exactly one message to
    // the owner, with the device's address in wparam.
    player_.capture_result = 0;
    EXPECT_EQ(d->TakeSnapshot(pics.path()), "");
    const auto posted = sink_.Drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].msg, kMsgSnapshotFailed);
    EXPECT_EQ(posted[0].wparam, reinterpret_cast<uintptr_t>(d));
}

// Writes a real picture and checks its JPEG copy by reading it back, then goes through sources
// that cannot be read and a target that cannot be written.
TEST(SnapshotCopy, JpegBesideAReadableBmpAndNothingOtherwise) {
    test::TestFolder pics;
    const std::string good = pics.File("20270104_101500_7.bmp");
    QImage picture(64, 48, QImage::Format_RGB888);
    picture.fill(QColor(200, 40, 40));
    ASSERT_TRUE(picture.save(QString::fromStdString(good), "BMP"));
    const std::string copy = SnapshotCopy::Write(good);
    EXPECT_EQ(copy, pics.File("20270104_101500_7.jpg"));
    QImageReader reader(QString::fromStdString(copy));
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage back = reader.read();
    ASSERT_EQ(back.size(), picture.size());
    // JPEG is lossy, so the colour is compared with a tolerance of 12 instead of exactly.
    EXPECT_NEAR(back.pixelColor(32, 24).red(), 200, 12);

    struct Case {
        const char* name;
        std::string content;  // empty: the copy's name is taken by a folder
    } cases[] = {
        {"20270104_101501_0.bmp", "BM not a picture"},
        {"20270104_101502_0.bmp", ""},
        {"20270104_101503_0.bmp", std::string("BM") + std::string(60, '\xff')},
    };
    for (const auto& c : cases) {
        const std::string bmp = pics.File(c.name);
        const std::string jpg = SnapshotCopy::CopyPath(bmp);
        // In the row with empty content the source is a good picture, but a folder already sits
        // under the copy's name, so it is the writing that fails. In the other rows it is the
        // reading.
        if (c.content.empty()) {
            ASSERT_TRUE(picture.save(QString::fromStdString(bmp), "BMP"));
            std::filesystem::create_directory(jpg);
        } else {
            // The temporary stream is closed at the end of this statement, so the bytes are in the
            // file before Write opens it.
            std::ofstream(bmp, std::ios::binary) << c.content;
        }
        EXPECT_EQ(SnapshotCopy::Write(bmp), "") << c.name;
        // Holds for the row with the folder as well, since a directory is not a regular file. A
        // failed copy must leave no partial file behind.
        EXPECT_EQ(std::filesystem::is_regular_file(jpg), false) << c.name;
    }
    EXPECT_EQ(SnapshotCopy::Write(pics.File("missing.bmp")), "");
    // Only a .bmp ending is seen to be replaced; here the .png stays and .jpg is added after it.
    EXPECT_EQ(SnapshotCopy::CopyPath("/p/shot.png"), "/p/shot.png.jpg");
}

TEST(MediaRules, SnapshotNamesDifferOnlyByTheMillisecondsWithinASecond) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is December and the folder is named
    // 20261201.
    t.tm_year = 2026 - 1900;
    t.tm_mon = 11;
    t.tm_mday = 1;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = 7;
    // The folder text ends in two backslashes, which are dropped. In the ID both dots and the
    // slash become underscores, so ../ID turns into ___ID and stays a single folder name below the
    // day.
    const std::string dir = MediaRules::SnapshotFolder("pics\\\\", "../ID", t);
    EXPECT_EQ(dir, "pics/20261201/___ID");
    // The time is padded to six digits, 090507, while the milliseconds are written as they are, 5
    // or 487.
    EXPECT_EQ(MediaRules::SnapshotFile(dir, t, 5), "pics/20261201/___ID/20261201_090507_5.bmp");
    EXPECT_EQ(MediaRules::SnapshotFile(dir, t, 487), "pics/20261201/___ID/20261201_090507_487.bmp");
}

TEST(MediaRules, TextsBecomeNumbersAndFieldsStayBounded) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {{"200", 200},
                 {" 42x", 42},
                 {"abc", 0},
                 {"", 0},
                 {"-5", -5},
                 {"+7", 7},
                 {"99999999999", INT_MAX}};
    for (const Case& c : cases) {
        // Leading space and a sign are accepted and reading stops at the first other character, so
        // " 42x" gives 42. Text without a number gives 0, and a value too large for an int is held
        // at INT_MAX.
        EXPECT_EQ(MediaRules::TextToInt(c.text), c.value) << c.text;
    }
    // The overlay text is cut at a character boundary, never inside one.
    std::string text(126, 'a');
    text += "\xE5\xBD\x95";  // one three-byte character across the 127-byte bound
    const OsdTextItem item = MediaRules::MakeOsdItem(text);
    EXPECT_EQ(std::string(item.text), std::string(126, 'a'));
    EXPECT_EQ(item.color[0], 255);
    EXPECT_EQ(item.left, 5);
    EXPECT_EQ(item.bottom, 35);
    EXPECT_EQ(item.reserved3, 10);

    // A path with a drive letter is moved below the data folder, so C:\pic becomes /home/v/pic. An
    // absolute path stays where it is, with the doubled slash reduced to one and the trailing
    // backslash removed.
    SystemSettings sys;
    sys.pic_path = "C:\\pic";
    sys.rec_path = "/var//rec\\";
    const MediaSettings m = MediaSettings::FromSystem(sys, "/home/v");
    EXPECT_EQ(m.pic_path, "/home/v/pic");
    EXPECT_EQ(m.rec_path, "/var/rec");
    // Empty settings (the file's own defaults) stay inside the data folder.
    const MediaSettings empty = MediaSettings::FromSystem(SystemSettings{}, "/home/v");
    EXPECT_EQ(empty.pic_path, "/home/v/pic");
    EXPECT_EQ(empty.rec_path, "/home/v/record");
}

// Event 100 may arrive on a library thread, while video is started from the event loop. Three
// situations follow: the device is alive, it is destroyed before the queued start runs, and its
// pane has been taken by another device.
TEST_F(MediaSession, OnlineEventStartsVideoOnTheUiThreadAndOnlyWhileTheDeviceLives) {
    auto dev = DeviceRegistry::MakeDevice(kKindCamera);
    CCDevInfo* d = dev.get();
    d->Connect();
    d->AssignPane(&pane_);
    Take();
    std::thread lib([d] { CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(d)); });
    // After the join the callback has returned, so a player still at 0 means the start was queued,
    // not that the thread was slow.
    lib.join();
    // The library thread only queued it.
    EXPECT_EQ(d->player, 0u);
    // An exact comparison: apart from this one request, nothing may be called from the library's
    // thread.
    EXPECT_EQ(Take(), std::vector<std::string>{"cam:get 8225 h=3"});
    QCoreApplication::processEvents();
    EXPECT_EQ(d->video_running, 1);
    EXPECT_EQ(pane_.BoundDevice(), d);
    // A TCP session raises event 100 again at every stream start: no second start.
    Take();
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(d));
    QCoreApplication::processEvents();
    EXPECT_FALSE(HasPrefix(Take(), "cam:stream start"));
    // Destroying a device whose video is running must also release the pane, which would otherwise
    // keep a pointer to a dead object.
    dev.reset();
    EXPECT_EQ(pane_.BoundDevice(), nullptr);

    // Destroyed before the queued start runs: the start is dropped.
    auto gone = DeviceRegistry::MakeDevice(kKindCamera);
    gone->Connect();
    gone->AssignPane(&pane_);
    std::thread lib2(
        [&gone] { CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(gone.get())); });
    lib2.join();
    // The order is the point here: the start is already queued when the device goes, so a queued
    // step that relied on the bare pointer would use freed memory in processEvents.
    gone.reset();
    // Removes the lines made by the destruction, so what follows can only come from the queued
    // start.
    Take();
    QCoreApplication::processEvents();
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(pane_.BoundDevice(), nullptr);

    // A pane the user gave to another device meanwhile is left alone.
    CCDevInfo* other = Camera();
    // Binds the pane to another device first. The late device still has it assigned, but its
    // queued start must find it taken and leave the binding alone.
    ASSERT_EQ(other->StartVideo(&pane_, 0, 0), 1);
    auto late = DeviceRegistry::MakeDevice(kKindCamera);
    late->Connect();
    late->AssignPane(&pane_);
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(late.get()));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane_.BoundDevice(), other);
    EXPECT_EQ(late->video_running, 0);
}

TEST_F(MediaSession, ReconnectKeepsThePaneAndTheNextLoginStartsVideoAgain) {
    CCDevInfo* d = Camera();
    ASSERT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    // Differs from StopVideo, which sets the device's pane to null: here the pane is unbound but
    // the device remembers it, and the next event 100 starts video on it.
    d->Reconnect(true, &pane_);
    EXPECT_EQ(pane_.BoundDevice(), nullptr);
    EXPECT_EQ(d->pane, &pane_);
    EXPECT_FALSE(d->IsOnline());
    // Clears the lines of the reconnect, so the stream start found below belongs to the new login.
    Take();
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(d));
    QCoreApplication::processEvents();
    EXPECT_EQ(pane_.BoundDevice(), d);
    EXPECT_TRUE(HasPrefix(Take(), "cam:stream start"));
}

// The library's reader keeps delivering frames (also just after the stream stop) while the
// user-interface thread starts and stops video: no frame may be fed to, or be in flight on,
// a player instance that is being destroyed.
TEST_F(MediaSession, FramesRacingWithStopVideoNeverReachADestroyedPlayer) {
    CCDevInfo* d = Camera();
    ASSERT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    std::atomic<bool> run{true};
    std::thread reader([&] {
        const char frame[64] = {};
        while (run) {
            // Callback and user pointer are fetched again on every pass, because the main thread
            // keeps stopping and starting the stream; without a callback the pass does nothing.
            auto [cb, user] = cam_.VideoSink();
            if (cb != nullptr) {
                cb(frame, sizeof frame, user);
            }
        }
    });
    constexpr int kRounds = 300;
    for (int i = 0; i < kRounds; ++i) {
        const long before = player_.frames;
        // Let a few frames through so that every round overlaps feeding.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        // Waits until at least one more frame has gone through the player. The five-second limit
        // lets the test go on to its checks, and not hang, if frames stop coming.
        while (player_.frames == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::yield();
        }
        d->StopVideo(0);
        // Each restart makes a player with a new handle, so a late frame for the previous one
        // cannot pass as valid and is counted as a violation.
        ASSERT_EQ(d->StartVideo(&pane_, 0, 0), 1);
    }
    run = false;
    // The reader has to finish before the counters are read and media are stopped; after this no
    // frame callback is running.
    reader.join();
    EXPECT_EQ(player_.violations, 0);
    // Guards against an empty success: if no frames were fed, the violation count would be 0
    // without proving anything.
    EXPECT_GT(player_.frames, kRounds);
    d->StopAllMedia();
}

}  // namespace
}  // namespace vantor::client
