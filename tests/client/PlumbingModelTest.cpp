// What views rely on from the device model: which device a record or a set result is from,
// waiting for one's own write, presence of directly addressed devices, panes leaving the grid,
// hosts that do not fit, thumbnails for every camera kind.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "EventWait.h"
#include "FakeDeviceLibrary.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/core/ClientTexts.h"
#include "client/core/DeviceListFile.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/SetResultWait.h"
#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::client {
namespace {

using test::FakeDeviceLibrary;
using test::MessageSink;
using test::Posted;
using Calls = std::vector<std::string>;

// A pane that does nothing: no native window, no bound device, empty drawing calls. The pane test
// needs only its address, to compare with the pane pointer a device holds.
class IdlePane final : public CVideoPane {
  public:
    unsigned long NativeWindowId() override { return 0; }
    void SetBoundDevice(CCDevInfo*) override {}
    CCDevInfo* BoundDevice() const override { return nullptr; }
    void SetRecordingIndicator(int32_t) override {}
    std::string RecordingText() const override { return {}; }
    void Repaint() override {}
    void RepaintParent() override {}
    void ClearBackground() override {}
};

// Each test runs the real device model between two fakes. Library calls arrive in camera_ or nas_
// as lines of text, and messages for the view arrive in sink_. Take and Drain hand over what has
// gathered and empty it, so a test calls them just before a step to see that step's effects alone.
class Plumbing : public ::testing::Test {
  protected:
    void SetUp() override {
        // The camera library goes first and the recorder library second. Expected calls depend on
        // this order, since they begin with "cam:" or "nas:".
        DeviceLibraries::Override(&camera_, &nas_);
        CCDevInfo::SetAlarmRoot(photos_.path());
    }
    // Runs before the fixture's members are destroyed, so the override never points at a fake that
    // is gone.
    void TearDown() override { DeviceLibraries::Override(nullptr, nullptr); }

    // The owner is set before Connect, so messages posted while connecting already reach sink_.
    // The result of Connect is not checked here; tests look at the recorded calls and messages
    // instead.
    std::unique_ptr<CCDevInfo> Connected(int kind, int mode) {
        auto dev = DeviceRegistry::MakeDevice(kind);
        dev->owner = &sink_;
        dev->identity.connection_mode = mode;
        std::strncpy(dev->identity.host, "127.0.0.12", sizeof dev->identity.host - 1);
        dev->identity.port = 8082;
        dev->Connect();
        return dev;
    }
    static bool Has(const std::vector<Posted>& posted, unsigned msg) {
        for (const Posted& p : posted) {
            if (p.msg == msg) {
                return true;
            }
        }
        return false;
    }

    FakeDeviceLibrary camera_{"cam"};
    FakeDeviceLibrary nas_{"nas"};
    MessageSink sink_;
    test::TestFolder photos_;
};

TEST_F(Plumbing, RecordsAndSetResultsNameTheirDevice) {
    auto a = Connected(kKindCamera, kConnectP2p);
    auto b = Connected(kKindCamera, kConnectP2p);
    CWvrInfo wvr;
    wvr.owner = &sink_;
    wvr.identity.connection_mode = kConnectP2p;
    wvr.ConnectChannels();
    // Connecting may post messages of its own. They are dropped here so that records[0] and
    // records[1] below belong to the two answers that follow.
    sink_.Drain();

    std::vector<char> storage(120, 0);
    CCDevInfo::OnParamData(DARVEL_GET_RECORD_SCHEDULE, storage.data(), 120, a.get());
    std::vector<char> scenes(1664, 0);
    CCDevInfo::OnParamData(NAS_GET_CHANNEL_SCENE, scenes.data(), 1664, wvr.Channel(1));
    const std::vector<Posted> records = sink_.Drain();
    ASSERT_EQ(records.size(), 2u);
    // A record message carries the address of the stored record in wParam, so the number is turned
    // back into a pointer before asking who owns it.
    const void* slot_a = reinterpret_cast<const void*>(records[0].wparam);
    const void* slot_ch1 = reinterpret_cast<const void*>(records[1].wparam);
    // Only the device whose store holds the slot claims it; a channel's slot is not its
    // neighbour's.
    EXPECT_TRUE(a->OwnsSlot(slot_a));
    EXPECT_FALSE(b->OwnsSlot(slot_a));
    EXPECT_TRUE(wvr.Channel(1)->OwnsSlot(slot_ch1));
    EXPECT_FALSE(wvr.Channel(0)->OwnsSlot(slot_ch1));
    EXPECT_FALSE(a->OwnsSlot(nullptr));
    EXPECT_FALSE(a->OwnsSlot(a.get()));  // the object itself is not a record
    EXPECT_EQ(records[0].source, a.get());
    EXPECT_EQ(records[1].source, wvr.Channel(1));

    // 1223: the library's result stays in wParam; the set type and the device come along.
    CCDevInfo::OnParamResult(DARVEL_SET_DATETIME, 0, b.get());
    CCDevInfo::OnParamResult(NAS_SET_ALARM, 1, wvr.Channel(3));
    const std::vector<Posted> results = sink_.Drain();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].msg, kMsgSetResult);
    // The two results differ, 0 for b and 1 for channel 3, so a mix-up of value, type or device
    // between the messages would show.
    EXPECT_EQ(results[0].wparam, 0u);
    EXPECT_EQ(results[0].lparam, DARVEL_SET_DATETIME);
    EXPECT_EQ(results[0].source, b.get());
    EXPECT_EQ(results[1].wparam, 1u);
    EXPECT_EQ(results[1].lparam, NAS_SET_ALARM);
    EXPECT_EQ(results[1].source, wvr.Channel(3));
}

// Each case starts a fresh wait, feeds its messages in order and checks the outcome, the text and
// the number of callbacks. In "device says no", other_device is passed over because of its source,
// refused settles the wait, and the later ok changes neither the outcome nor the single callback.
TEST_F(Plumbing, AWriteSucceedsOnlyOnItsOwnDevicesAnswer) {
    auto mine = Connected(kKindCamera, kConnectP2p);
    auto other = Connected(kKindCamera, kConnectP2p);
    const int type = DARVEL_SET_DATETIME;
    struct Case {
        const char* what;
        // What the library returned for the write, as handed to Begin. With 1 the wait stays open
        // for an answer; 0 and -3 both end it as not sent.
        int write_result;
        std::vector<PostedMessage*> answers;  // fed in order
        SetResultWait::Outcome expect;
        int expect_text;
    };
    // The three near misses each differ from ok in one field: the source, the set type or the
    // message number. All carry 1 in wParam, so a wait that skipped one of these checks would
    // wrongly report success.
    PostedMessage other_device(kMsgSetResult, 1, type, other.get());
    PostedMessage other_type(kMsgSetResult, 1, DARVEL_SET_MAIL, mine.get());
    PostedMessage record(kMsgParamFirst, 1, type, mine.get());
    PostedMessage ok(kMsgSetResult, 1, type, mine.get());
    PostedMessage refused(kMsgSetResult, 0, type, mine.get());
    const Case cases[] = {
        {"device says yes",
         1,
         {&other_device, &other_type, &record, &ok},
         SetResultWait::Outcome::kSucceeded,
         kTextSaved},
        {"device says no",
         1,
         {&other_device, &refused, &ok},
         SetResultWait::Outcome::kDeviceRefused,
         kTextDeviceRefused},
        {"others only", 1, {&other_device, &other_type}, SetResultWait::Outcome::kPending, -1},
        {"not queued", 0, {&ok}, SetResultWait::Outcome::kNotSent, kTextNotSent},
        {"no instance", -3, {}, SetResultWait::Outcome::kNotSent, kTextNotSent},
    };
    for (const Case& c : cases) {
        QObject widget;
        int done_calls = 0;
        SetResultWait wait(&widget, [&](SetResultWait::Outcome, int) { ++done_calls; });
        wait.Begin(mine.get(), type, c.write_result);
        for (PostedMessage* m : c.answers) {
            wait.Feed(*m);
        }
        EXPECT_EQ(wait.outcome(), c.expect) << c.what;
        EXPECT_EQ(SetResultWait::TextEntry(wait.outcome()), c.expect_text) << c.what;
        // "no instance" feeds no message and the event loop does not run here, so its one callback
        // has to come from within Begin.
        EXPECT_EQ(done_calls, c.expect == SetResultWait::Outcome::kPending ? 0 : 1) << c.what;
    }
}

TEST_F(Plumbing, AWriteWithoutAnswerTimesOutAndAClosedViewIsNotCalled) {
    auto mine = Connected(kKindCamera, kConnectP2p);
    {
        QObject widget;
        SetResultWait::Outcome seen = SetResultWait::Outcome::kIdle;
        SetResultWait wait(
            &widget, [&](SetResultWait::Outcome o, int) { seen = o; }, 50);
        // The write counts as queued and no answer is fed, so only the timer can end this wait.
        // WaitFor runs the event loop that the timer needs.
        wait.Begin(mine.get(), DARVEL_SET_MAIL, 1);
        ASSERT_TRUE(test::WaitFor([&] { return seen != SetResultWait::Outcome::kIdle; },
                                  std::chrono::seconds(5)));
        EXPECT_EQ(seen, SetResultWait::Outcome::kTimedOut);
    }
    // The view goes mid-wait: its timer goes with it, nothing fires afterwards.
    int calls = 0;
    // Both objects live on the heap so that the test can choose the order in which they go.
    auto widget = std::make_unique<QObject>();
    auto wait = std::make_unique<SetResultWait>(
        widget.get(), [&](SetResultWait::Outcome, int) { ++calls; }, 20);
    wait->Begin(mine.get(), DARVEL_SET_MAIL, 1);
    // The widget goes first, so the wait's destructor runs when the object it was given no longer
    // exists.
    widget.reset();
    wait.reset();
    QObject probe;
    bool later = false;
    // The probe fires after 100 ms, well past the wait's limit of 20. A timer that had survived
    // would have raised calls by then.
    QTimer::singleShot(100, &probe, [&] { later = true; });
    ASSERT_TRUE(test::WaitFor([&] { return later; }, std::chrono::seconds(5)));
    EXPECT_EQ(calls, 0);
}

TEST_F(Plumbing, DirectDevicesOfEveryKindComeOnlineAtTheirFirstAnswerAndGoOfflineWhenSilent) {
    struct Case {
        int kind;
        const char* probe_call;
    };
    const Case cases[] = {
        {kKindCamera, "cam:get 8225 h=7"},      {kKindSwitch, "cam:get 8225 h=7"},
        {kKindAlarmCamera, "cam:get 8225 h=7"}, {kKindDoorBell, "cam:get 8225 h=7"},
        {kKindNoPtzCamera, "cam:get 8225 h=7"},
    };
    for (const Case& c : cases) {
        // The fake gives this handle to the next connection, and the h=7 in the expected call
        // comes from it.
        camera_.next_handle = 7;
        auto dev = Connected(c.kind, kConnectDirect);
        const Calls calls = camera_.Take();
        EXPECT_NE(std::find(calls.begin(), calls.end(), c.probe_call), calls.end()) << c.kind;
        // Empties the sink so that the online message found below can come only from the answer.
        sink_.Drain();
        EXPECT_FALSE(dev->IsOnline());
        std::vector<char> storage(120, 0);
        CCDevInfo::OnParamData(DARVEL_GET_RECORD_SCHEDULE, storage.data(), 120, dev.get());
        EXPECT_TRUE(dev->IsOnline()) << c.kind;
        EXPECT_TRUE(Has(sink_.Drain(), kMsgOnlineOrThumbnail)) << c.kind;

        // Probes without answers: online until the limit, then offline once (1836).
        for (int k = 0; k < DirectProbe::kMaxUnanswered; ++k) {
            // The answer above starts the count afresh: kMaxUnanswered silent probes in a row
            // leave the device online, and the one after them takes it offline.
            dev->ProbeDirect();
            EXPECT_TRUE(dev->IsOnline()) << c.kind << " probe " << k;
        }
        // Has receives everything drained so far, so the count of offline messages below covers
        // just the next two probes. The second of them finds the device already offline and must
        // not post again.
        EXPECT_FALSE(Has(sink_.Drain(), kMsgOffline));
        dev->ProbeDirect();
        EXPECT_EQ(dev->state(), kStateOffline) << c.kind;
        dev->ProbeDirect();
        std::vector<Posted> posted = sink_.Drain();
        EXPECT_EQ(std::count_if(posted.begin(), posted.end(),
                                [](const Posted& p) { return p.msg == kMsgOffline; }),
                  1)
            << c.kind;
        // It keeps being asked, and its next answer brings it back.
        CCDevInfo::OnParamData(DARVEL_GET_RECORD_SCHEDULE, storage.data(), 120, dev.get());
        EXPECT_TRUE(dev->IsOnline()) << c.kind;
        // The fakes outlive the loop's device, so calls and messages from its disconnect are
        // cleared before the next kind is tried.
        dev->Disconnect();
        camera_.Take();
        sink_.Drain();
    }

    // A recorder's channels are asked through the recorder library.
    CWvrInfo wvr;
    wvr.owner = &sink_;
    wvr.identity.connection_mode = kConnectDirect;
    std::strncpy(wvr.identity.host, "127.0.0.13", sizeof wvr.identity.host - 1);
    wvr.ConnectChannels();
    const Calls nas_calls = nas_.Take();
    // A comparison of the start of the line only, so the handle each channel got does not matter.
    // One request per channel is expected.
    EXPECT_EQ(std::count_if(nas_calls.begin(), nas_calls.end(),
                            [](const std::string& l) { return l.rfind("nas:get 8455", 0) == 0; }),
              CNasInfo::kChannelCount);
    // Only channel 2 is answered, which shows that presence is kept per channel and not for the
    // recorder as a whole.
    std::vector<char> schedule(124, 0);
    CCDevInfo::OnParamData(NAS_GET_RECORD_SCHEDULE, schedule.data(), 124, wvr.Channel(2));
    EXPECT_TRUE(wvr.Channel(2)->IsOnline());
    EXPECT_FALSE(wvr.Channel(1)->IsOnline());

    // A P2P device is not probed: its session reports login and loss itself.
    camera_.Take();
    auto p2p = Connected(kKindSwitch, kConnectP2p);
    for (const std::string& call : camera_.Take()) {
        EXPECT_EQ(call.find("get 8225"), std::string::npos) << call;
    }
}

TEST_F(Plumbing, EveryCameraKindAsksForAThumbnailAsItComesOnline) {
    for (int kind : {kKindCamera, kKindDoorBell, kKindSwitch}) {
        camera_.next_handle = 4;
        auto dev = Connected(kind, kConnectP2p);
        camera_.Take();
        // Straight after connecting, the periodic request is not due yet.
        dev->ThumbnailPath();
        EXPECT_TRUE(camera_.Take().empty()) << kind;
        // The event is passed the device as its WINDOW_DATA base, while the data callback below
        // takes the device pointer itself.
        CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(dev.get()));
        // Drops any calls the event itself caused, so the exact comparison below sees only what
        // ThumbnailPath asks for.
        camera_.Take();
        dev->ThumbnailPath();  // what the row does for the online message
        EXPECT_EQ(camera_.Take(), (Calls{"cam:get 9998 h=4"})) << kind;
        // The bytes open and close with the JPEG start and end markers. sizeof also counts the
        // string's closing zero, so one byte follows the end marker.
        const char jpeg[] = "\xFF\xD8\xFF picture \xFF\xD9";
        CCDevInfo::OnParamData(9998, jpeg, sizeof jpeg, dev.get());
        EXPECT_NE(dev->ThumbnailPath(), "") << kind;
        dev->Disconnect();
    }
}

TEST_F(Plumbing, PanesLeavingTheGridReleaseTheDevicesKeptForThem) {
    // The panes are declared before the registry and so are destroyed after it; no device is left
    // holding a pointer to a dead pane.
    IdlePane kept, gone_a, gone_b;
    DeviceRegistry registry;
    auto cam = DeviceRegistry::MakeDevice(kKindCamera);
    auto bell = DeviceRegistry::MakeDevice(kKindDoorBell);
    auto wvr = DeviceRegistry::MakeDevice(kKindRecorder);
    // The raw pointers are taken before the moves below empty the unique_ptrs. The devices
    // themselves stay where they are, so the pointers remain valid while the registry owns them.
    CCDevInfo* c = cam.get();
    CCDevInfo* b = bell.get();
    auto* r = static_cast<CWvrInfo*>(wvr.get());
    registry.Append(std::move(cam));
    registry.Append(std::move(bell));
    registry.Append(std::move(wvr));
    c->AssignPane(&gone_a);
    b->AssignPane(&kept);
    r->Channel(2)->AssignPane(&gone_b);
    // The list names the panes that leave. The recorder's channel has to be released too, although
    // the registry holds the recorder and not the channel as its entry.
    registry.ReleasePanes({&gone_a, &gone_b});
    EXPECT_EQ(c->pane, nullptr);
    EXPECT_EQ(b->pane, &kept);
    EXPECT_EQ(r->Channel(2)->pane, nullptr);
    // Channels are found by address as well; removed or foreign addresses are not.
    EXPECT_EQ(registry.Find(r->Channel(3)), r->Channel(3));
    // A base class part can lie at another address than the whole object, so a lookup by the
    // WINDOW_DATA address is checked separately.
    EXPECT_EQ(registry.Find(static_cast<WINDOW_DATA*>(b)), b);
    int unrelated = 0;
    EXPECT_EQ(registry.Find(&unrelated), nullptr);
}

TEST_F(Plumbing, AHostLongerThanTheConnectionFieldIsRefusedNotCut) {
    // Exactly the longest host allowed; one more byte makes the shortest that is refused.
    const std::string fits(kDeviceHostMaxBytes, 'h');
    const std::string too_long = fits + "x";
    DeviceIdentity id;
    EXPECT_TRUE(SetIdentityHost(id, fits));
    EXPECT_EQ(std::string(id.host), fits);
    EXPECT_FALSE(SetIdentityHost(id, too_long));
    EXPECT_EQ(std::string(id.host), fits);  // unchanged

    // The entry that is too long stands between two good ones. Parse still succeeds and leaves out
    // just that entry, so "after" moves up to index 1.
    const std::string xml =
        "<Devices><Device><Name>ok</Name><IP>" + fits +
        "</IP><Type>0</Type></Device><Device><Name>long</Name><IP>" + too_long +
        "</IP><Type>0</Type></Device><Device><Name>after</Name><IP>127.0.0.1</IP>"
        "<Type>2</Type></Device></Devices>";
    std::vector<DeviceListEntry> entries;
    ASSERT_TRUE(DeviceListFile::Parse(xml, &entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].identity.name), "ok");
    EXPECT_EQ(std::string(entries[1].identity.name), "after");

    // A host set around the checks still never reaches the library cut.
    CCDevInfo dev;
    // Writes the field directly, past SetIdentityHost, and fills all but its last byte. Connect
    // must then refuse by itself: a negative result, no library call, and the handle still -1.
    std::memset(dev.identity.host, 'h', sizeof dev.identity.host - 1);
    camera_.Take();
    EXPECT_LT(dev.Connect(), 0);
    EXPECT_TRUE(camera_.Take().empty());
    EXPECT_EQ(dev.handle, -1);
}

}  // namespace
}  // namespace vantor::client
