// The message routing of the main window (main window -> main view / layout -> child views),
// against recording stand-ins for the views that plug in later and for the network libraries;
// plus the re-split release, deletion, accessible names and keys of the main window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>

#include "DebugCapture.h"
#include "EventWait.h"
#include "FakeDeviceLibrary.h"
#include "PellionLinkSupport.h"
#include "TestFolder.h"
#include "client/accessories/CMultiDeviceSetting.h"
#include "client/accessories/CProtectionRegionDlg.h"
#include "client/app/CCLayoutCtrVecDlg.h"
#include "client/app/CCVantorMainDlg.h"
#include "client/app/CVantorMain.h"
#include "client/controls/CDeviceView.h"
#include "client/controls/CSkinButton.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/ipc/IpcFrame.h"
#include "client/ipc/WindowEndpoint.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"
#include "client/panel/CCControlVantorDlg.h"
#include "morsk_records.h"

namespace vantor::client {
namespace {

using std::chrono::seconds;
using test::WaitFor;

// A child view that records what reaches it.
class RecordingView : public QWidget, public CDeviceView {
  public:
    // Naming itself as the receiver brings the messages posted to this view into event() below.
    QObject* MessageReceiver() override { return this; }
    void SetDevice(CCDevInfo* d) override { device = d; }
    void ShowView() override { ++shown; }
    void HideView() override { ++hidden; }
    int SelectedChannel() const override { return channel; }

    int Count(unsigned msg) const {
        return static_cast<int>(std::count(got.begin(), got.end(), msg));
    }

    // got and sources grow together, so entry i of one belongs to entry i of the other. The
    // sources are kept for comparison only and are not dereferenced here.
    std::vector<unsigned> got;
    std::vector<const void*> sources;
    CCDevInfo* device = nullptr;
    int shown = 0;
    int hidden = 0;
    // The answer of SelectedChannel, counted from 0. A test sets it before it triggers a message
    // that asks for the channel.
    int channel = 0;

  protected:
    // The type check makes the static_cast valid. Posted messages are recorded and stop here,
    // while every other event takes the normal QWidget path so that the view still behaves as a
    // widget.
    bool event(QEvent* e) override {
        if (e->type() == PostedMessage::EventType()) {
            const auto* m = static_cast<PostedMessage*>(e);
            got.push_back(m->msg());
            sources.push_back(m->source());
            return true;
        }
        return QWidget::event(e);
    }
};

// The next widget Tab moves to from w.
QWidget* NextTabStop(QWidget* w) {
    // The focus chain is a ring, so the walk ends when it comes back to w, and null means there is
    // no other stop. Widgets that take focus by click only, or are hidden or disabled, are passed
    // over as the Tab key would do.
    for (QWidget* n = w->nextInFocusChain(); n != nullptr && n != w; n = n->nextInFocusChain()) {
        if ((n->focusPolicy() & Qt::TabFocus) && n->isVisible() && n->isEnabled()) {
            return n;
        }
    }
    return nullptr;
}

// rfind with position 0 matches at the start of the call only. The blank in a prefix such as
// "nas:get 8474" matters: it keeps "nas:getex" calls from matching.
bool HasCall(const std::vector<std::string>& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& c) { return c.rfind(prefix, 0) == 0; });
}

// Builds a whole main window on three devices, with both network libraries replaced by fakes that
// log their calls and the three pluggable views replaced by RecordingView. Tests post a message,
// let the queue run with Settle, then look at the views, the call logs or the saved files.
class Routing : public ::testing::Test {
  protected:
    void SetUp() override {
        // Comes before the window is built, so that the devices it loads talk to the fakes from
        // their first call.
        DeviceLibraries::Override(&camera_, &nas_);
        home_.Write("user.xml",
                    "<UserInfo>\n<item>guest</item>\n<item>gpw</item>\n<item>admin</item>\n"
                    "<item>secret</item>\n<item>0</item>\n<item>0</item>\n<item>0</item>\n"
                    "</UserInfo>");
        // The order fixes the indexes used throughout: 0 is a camera, 1 a door-bell and 2 a
        // recorder, which is why at(2) can be cast to CWvrInfo below.
        home_.Write("camera.xml",
                    "<?xml version=\"1.0\"?>\n<Devices>\n"
                    "<Device><Name>Front door</Name><P2P>1</P2P><ID>VSIM000001SIMAA</ID>"
                    "<Type>0</Type></Device>\n"
                    "<Device><Name>Bell</Name><P2P>1</P2P><ID>XBELL00004SIMAA</ID>"
                    "<Type>4</Type></Device>\n"
                    "<Device><Name>Garage</Name><P2P>1</P2P><ID>VSIM000009SIMAA</ID>"
                    "<Type>1</Type></Device>\n</Devices>\n");
        app_.data_folder = home_.path();
        app_.program_folder = DataPaths::ExecutableFolder();
        app_.settings.init_split_screen = 9;
        // auto_start_ is read here, once. A derived fixture therefore has to set it in its
        // constructor, as changing it after SetUp has no effect.
        app_.settings.auto_start_video = auto_start_ ? 1 : 0;
        app_.settings.language = 1;
        UserAccountsFile::Load(app_.File("user.xml"), &app_.accounts);
        // Set after the load, which writes into the same accounts structure.
        app_.accounts.current_right = 1;  // the administrator
        ASSERT_TRUE(app_.lang.Load(DataPaths::Join(app_.program_folder, "skin/language"), 1));
        CCDevInfo::SetAlarmRoot(home_.File("alarmPhoto"));

        main_ = std::make_unique<CVantorMain>(app_, false);
        main_->resize(1200, 800);
        main_->show();
        view_ = dynamic_cast<CCVantorMainDlg*>(main_->findChild<QWidget*>("129"));
        ASSERT_NE(view_, nullptr);
        view_->SetControlPanel(&panel_);
        main_->layout()->SetSettingsSheet(&sheet_);
        main_->layout()->SetRegionDialog(&region_);
        main_->layout()->LoadSkin(0);  // captions, then the start-up message (1845)
        // Start-up runs through posted messages, so rows and panes appear only while the event
        // loop turns. The device pointers below are fetched after both waits, when the registry is
        // filled.
        ASSERT_TRUE(WaitFor([&] { return main_->layout()->row_count() == 3; }, seconds(10)));
        ASSERT_TRUE(WaitFor([&] { return view_->pane_count() == 9; }, seconds(5)));
        front_ = main_->registry().at(0);
        recorder_ = dynamic_cast<CWvrInfo*>(main_->registry().at(2));
        ASSERT_NE(recorder_, nullptr);
        Settle();
        // Take returns the logged calls and empties the log. Setting the start-up calls aside
        // means that a later Take shows only what the test itself caused.
        startup_camera_ = camera_.Take();
        startup_nas_ = nas_.Take();
    }
    void TearDown() override {
        // The window goes first, while the fakes are still installed and the views it points to
        // still exist. Whatever its devices call on the way out then lands in the fakes and not in
        // the real libraries.
        main_.reset();
        DeviceLibraries::Override(nullptr, nullptr);
    }
    // A message can be passed on by posting it again, from window to layout to view, so the queue
    // is worked through several times. Timers that are not yet due are not waited for; steps that
    // depend on a pause need WaitFor.
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    static void Online(CCDevInfo* dev) {
        // Takes the path of a library's own event callback, where code 100 means connected, and
        // then lets the resulting messages arrive.
        CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(dev));
        Settle();
    }
    QListWidget* Grid() const { return main_->findChild<QListWidget*>("4097"); }
    // The row text is read from the accessibility role, which gives the name and the state in one
    // string such as "Front door, Offline".
    QString RowText(int row) const {
        return Grid()->item(row)->data(Qt::AccessibleTextRole).toString();
    }

    test::FakeDeviceLibrary camera_{"cam"};
    test::FakeDeviceLibrary nas_{"nas"};
    test::TestFolder home_;
    // Declared before main_, because the window is constructed on this object and must not outlive
    // it.
    AppContext app_;
    std::unique_ptr<CVantorMain> main_;
    CCVantorMainDlg* view_ = nullptr;
    // Members are destroyed in reverse order, so these views would go before main_. TearDown
    // avoids that by resetting the window explicitly.
    RecordingView panel_, sheet_, region_;
    CCDevInfo* front_ = nullptr;
    CWvrInfo* recorder_ = nullptr;
    bool auto_start_ = false;
    std::vector<std::string> startup_camera_, startup_nas_;  // the libraries' calls at start-up
};

class RoutingAutoStart : public Routing {
  protected:
    // googletest runs the constructor before SetUp, so the base fixture already sees the flag when
    // it fills in the settings.
    RoutingAutoStart() { auto_start_ = true; }
};

// Start-up starts the devices of the first panes and then connects the rest: every device gets
// one session, and none just started is cut to make another.
TEST_F(RoutingAutoStart, StartUpConnectsEveryDeviceOnce) {
    // Counts the calls that begin with the given text, whatever arguments follow.
    const auto count = [](const std::vector<std::string>& calls, const std::string& what) {
        return std::count_if(calls.begin(), calls.end(),
                             [&](const std::string& c) { return c.rfind(what, 0) == 0; });
    };
    // Two single devices and four recorder channels make six sessions for nine panes. A device
    // started for its pane and then connected again with the rest would raise one of these two
    // counts.
    EXPECT_EQ(count(startup_camera_, "cam:create"), 2);  // the door camera and the bell
    EXPECT_EQ(count(startup_nas_, "nas:create"), 4);     // the recorder's four channels
    EXPECT_EQ(count(startup_camera_, "cam:stop"), 0);
    EXPECT_EQ(count(startup_nas_, "nas:stop"), 0);
    EXPECT_NE(front_->pane, nullptr);  // still waiting to start its video there
}

TEST_F(Routing, DeviceRecordsAndSetResultsReachTheViewsOfTheTable) {
    struct Route {
        unsigned msg;
        bool panel, sheet, region;
    };
    // The columns are panel, sheet and region. Most rows go to all three; 1245 leaves out the
    // panel, while 1246 and 1248 are for the panel alone.
    const Route routes[] = {
        {kMsgSetResult, true, true, true}, {1224, true, true, true},   {1230, true, true, true},
        {1237, true, true, true},          {1241, true, true, true},   {1244, true, true, true},
        {1245, false, true, true},         {1246, true, false, false}, {1248, true, false, false},
    };
    for (const Route& r : routes) {
        // Emptied for each row so that a count of 1 means this message was delivered once, not
        // that an earlier one is still in the record.
        panel_.got.clear();
        sheet_.got.clear();
        region_.got.clear();
        panel_.sources.clear();
        PostMessage(main_.get(), r.msg, 0, 0, front_);
        Settle();
        EXPECT_EQ(panel_.Count(r.msg), r.panel ? 1 : 0) << r.msg;
        EXPECT_EQ(sheet_.Count(r.msg), r.sheet ? 1 : 0) << r.msg;
        EXPECT_EQ(region_.Count(r.msg), r.region ? 1 : 0) << r.msg;
        if (r.panel) {
            // An ASSERT, since the next line indexes the first entry.
            ASSERT_EQ(panel_.sources.size(), 1u);
            EXPECT_EQ(panel_.sources[0], front_) << "the sender travels with the message";
        }
    }
    // A view that went away is dropped from the routes, not called.
    {
        // gone replaces sheet_ in the layout and is destroyed at the end of this block. The next
        // message must pass over the dead entry and still reach the region view behind it.
        RecordingView gone;
        main_->layout()->SetSettingsSheet(&gone);
    }
    PostMessage(main_.get(), 1231, 0, 0, front_);
    Settle();
    EXPECT_EQ(region_.Count(1231), 1);
}

TEST_F(Routing, ARefusedChannelWriteLeavesThePageAsTheRecorderHasIt) {
    CNasInfo* ch = recorder_->Channel(0);
    ASSERT_NE(ch, nullptr);
    Online(ch);
    nas_.Take();
    CMultiDeviceSetting page(app_, ch, nullptr);
    NasCameras channels{};
    // Array index and channel number differ by one: indexes 0 and 3 are taken, so the first free
    // place is index 1, shown as channel 2.
    std::strcpy(channels.camera[0].host, "10.0.0.1");
    std::strcpy(channels.camera[3].host, "10.0.0.4");
    std::strcpy(channels.camera[1].alias, "stale alias");  // no host: empty all the same
    // The page is fed directly, without the main window in between, so no Settle is needed after a
    // record or a result.
    page.OnRecord(CMultiDeviceSetting::ChannelsMessage(),
                  reinterpret_cast<const unsigned char*>(&channels), sizeof channels);
    NasCameraSearch found{};
    found.count = 1;
    std::strcpy(found.camera[0].alias, "Garden");
    std::strcpy(found.camera[0].deviceId, "WCAM7");
    std::strcpy(found.camera[0].ipAddr, "192.168.10.157");
    page.OnRecord(CMultiDeviceSetting::FoundMessage(),
                  reinterpret_cast<const unsigned char*>(&found), sizeof found);
    // Finds the field by its accessible name, with k counted from 1. The fallback text equals none
    // of the expected values, so a missing field shows up plainly in the failure message.
    const auto edit = [&](int k) {
        for (QLineEdit* e : page.findChildren<QLineEdit*>()) {
            if (e->accessibleName() == QString("Camera of channel %1").arg(k)) {
                return e->text();
            }
        }
        return QString("(no edit)");
    };
    // Joins the text of all labels, so the checks do not depend on which label carries the status.
    const auto status = [&] {
        QString all;
        for (QLabel* l : page.findChildren<QLabel*>()) {
            all += l->text() + "|";
        }
        return all;
    };
    auto* list = page.findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(edit(2), "No camera");

    // Refused: the page keeps channel 2 empty and says which channel failed.
    emit list->itemActivated(list->topLevelItem(0), 0);
    // Counts the camera writes since the last call, because Take empties the log. The size is part
    // of the match, so a write with a record of another length would not be counted.
    const auto sets = [&] {
        int n = 0;
        for (const std::string& c : nas_.Take()) {
            n += c.find("set " + std::to_string(NAS_SET_CAMERA) + " size=816") != std::string::npos;
        }
        return n;
    };
    EXPECT_EQ(sets(), 1);
    EXPECT_EQ(edit(2), "No camera") << "shown before the recorder answered";
    // The first value after the message is the outcome, 0 for refused and 1 for accepted; the
    // second says which kind of write is being answered.
    page.FeedResult(PostedMessage(kMsgSetResult, 0, NAS_SET_CAMERA, ch));
    EXPECT_EQ(edit(2), "No camera");
    EXPECT_EQ(edit(3), "No camera");
    EXPECT_TRUE(status().contains("Channel 2: ")) << status().toStdString();
    EXPECT_FALSE(status().contains("Saved")) << status().toStdString();

    // Again, accepted: channel 2 only, and the same camera a third time writes nothing.
    emit list->itemActivated(list->topLevelItem(0), 0);
    EXPECT_EQ(sets(), 1);
    page.FeedResult(PostedMessage(kMsgSetResult, 1, NAS_SET_CAMERA, ch));
    EXPECT_EQ(edit(2), QString::fromUtf8("Garden \u2014 192.168.10.157"));
    EXPECT_EQ(edit(3), "No camera");
    EXPECT_TRUE(status().contains("Channel 2: Saved.")) << status().toStdString();
    // The camera's ID is now on channel 2 in the page's own copy, so the page stops before
    // writing, and the count is 0 where the two attempts before gave 1.
    emit list->itemActivated(list->topLevelItem(0), 0);
    EXPECT_EQ(sets(), 0);
    EXPECT_TRUE(status().contains("already records on channel 2")) << status().toStdString();
}

TEST_F(Routing, TheRegionWindowFillsOnBothTablesAndIgnoresAnswersOnceClosed) {
    CNasInfo* ch = recorder_->Channel(1);
    ASSERT_NE(ch, nullptr);
    Online(ch);
    CProtectionRegionDlg dlg(app_, main_->registry(), nullptr);
    // The layout now points to a local dialog, so region_ has to be put back before this function
    // ends.
    main_->layout()->SetRegionDialog(&dlg);
    dlg.SetDevice(ch);
    dlg.ShowView();
    EXPECT_EQ(dlg.SelectedChannel(), 1);
    NasScenes scenes{};
    scenes.scene[4].used = 1;
    std::strcpy(scenes.scene[4].name, "Porch");
    NasAccessories table{};
    table.entry[1][3].cam = 2;
    std::strcpy(table.entry[1][3].alias, "Back door");
    // Delivers a record the way the library does, through the static callback with the channel as
    // its user pointer. The size comes from the record's own type, so one lambda serves both
    // tables, and Settle lets the posted result reach the dialog.
    const auto deliver = [&](int type, const auto& record) {
        CCDevInfo::OnParamData(type, reinterpret_cast<const char*>(&record),
                               static_cast<int>(sizeof record), ch);
        Settle();
    };
    QListWidget* scene_list = nullptr;
    QListWidget* accessory_list = nullptr;
    for (QListWidget* l : dlg.findChildren<QListWidget*>()) {
        if (l->accessibleName() == "Scene") {
            scene_list = l;
        } else if (l->accessibleName() == "Associated device") {
            accessory_list = l;
        }
    }
    ASSERT_NE(scene_list, nullptr);
    ASSERT_NE(accessory_list, nullptr);
    // The scenes are sent first on purpose: the list must stay empty until the accessory table is
    // there too.
    deliver(NAS_GET_CHANNEL_SCENE, scenes);
    EXPECT_EQ(scene_list->count(), 0) << "filled before the accessory table came";
    deliver(NAS_GET_ACCESSORIES, table);
    ASSERT_EQ(scene_list->count(), 32);
    EXPECT_EQ(scene_list->item(0)->text(), "1");
    EXPECT_EQ(scene_list->item(4)->text(), "5 (in use)");
    // One filled table entry plus the closing "No accessory" row. That last row is the current one
    // because the scene shown is bound to nothing.
    ASSERT_EQ(accessory_list->count(), 2);
    EXPECT_EQ(accessory_list->item(0)->text(), "Back door");
    EXPECT_EQ(accessory_list->item(1)->text(), "No accessory");
    EXPECT_EQ(accessory_list->currentRow(), 1);

    const auto button = [&](const char* name) {
        for (QPushButton* b : dlg.findChildren<QPushButton*>()) {
            if (b->accessibleName() == name) {
                return b;
            }
        }
        // The cast gives this return the same type as the one in the loop, which a lambda without
        // a declared return type requires.
        return static_cast<QPushButton*>(nullptr);
    };
    const auto scene_sets = [&] {
        int n = 0;
        for (const std::string& c : nas_.Take()) {
            n += c.find("set " + std::to_string(NAS_SET_CHANNEL_SCENE) + " size=60") !=
                 std::string::npos;
        }
        return n;
    };
    scene_list->setCurrentRow(4);
    // Clears the log after the selection, so that the count below covers the button press alone.
    nas_.Take();
    button("Set")->click();  // "no accessory": nothing is bound
    EXPECT_EQ(scene_sets(), 0);
    // Unlike Set, Rename writes even for a scene without an accessory, since only the name is
    // concerned.
    button("Rename")->click();
    EXPECT_EQ(scene_sets(), 1);

    // Closed: a late table changes nothing in the window.
    dlg.reject();
    // Marked unused so that the late table differs from the one shown. If the closed window still
    // took it in, row 4 would lose its "(in use)".
    scenes.scene[4].used = 0;
    deliver(NAS_GET_CHANNEL_SCENE, scenes);
    deliver(NAS_GET_ACCESSORIES, table);
    EXPECT_EQ(scene_list->item(4)->text(), "5 (in use)");
    EXPECT_EQ(dlg.SelectedChannel(), 0) << "closing goes back to channel 1";
    main_->layout()->SetRegionDialog(&region_);
}

TEST_F(Routing, TheRegionWindowsOwnPanelSteersOnlyItsChannelWhileOpen) {
    CNasInfo* ch = recorder_->Channel(1);
    ASSERT_NE(ch, nullptr);
    Online(ch);
    CProtectionRegionDlg dlg(app_, main_->registry(), nullptr);
    main_->layout()->SetRegionDialog(&dlg);
    dlg.SetDevice(ch);
    dlg.ShowView();
    auto* panel = dynamic_cast<CCControlVantorDlg*>(dlg.ControlPanel());
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isVisible());
    CPlayerBase* pane = nullptr;  // no meta-object of its own: findChild cannot tell it
    // Keeps the first pane found; once pane is set, later widgets are not looked at.
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        pane = pane ? pane : dynamic_cast<CPlayerBase*>(w);
    }
    ASSERT_NE(pane, nullptr);
    pane->SetBoundDevice(ch);
    // A press without a release is enough for the pane. sendEvent runs its handler at once, and
    // Settle then delivers the request that the handler posts.
    const auto click = [&] {
        const QPointF at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, pane->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(pane, &press);
        Settle();
    };
    // The count is compared with this starting value rather than with 0, so earlier calls of
    // ShowView do not matter.
    const int main_panel_shown = panel_.shown;
    nas_.Take();
    // The selection is static and shared by all panes. Clearing it makes the first click a
    // selecting one, whatever was selected before.
    CPlayerBase::SetSelected(nullptr);
    click();  // selects the pane
    click();  // opens the panel
    EXPECT_TRUE(panel->isVisible()) << "the second click on the pane opens the window's panel";
    EXPECT_EQ(panel->Device(), ch);
    EXPECT_EQ(panel_.shown, main_panel_shown) << "the main window's panel was opened";
    EXPECT_FALSE(HasCall(nas_.Take(), "nas:get 8229")) << "a camera type sent to a recorder";
    click();
    EXPECT_FALSE(panel->isVisible()) << "a third click puts it away";

    // A request for a channel the window does not show is not the window's.
    PostMessage(&dlg, kMsgShowControlPanel, 0, reinterpret_cast<intptr_t>(recorder_->Channel(0)));
    Settle();
    EXPECT_FALSE(panel->isVisible());

    // Opened once more, because closing the window must have a visible panel to put away.
    click();
    ASSERT_TRUE(panel->isVisible());
    dlg.reject();
    // isHidden: its own state, not just that of the window around it.
    EXPECT_TRUE(panel->isHidden()) << "the panel outlived the window";
    EXPECT_EQ(panel->Device(), nullptr);
    // Closed: a request still on its way opens nothing.
    PostMessage(&dlg, kMsgShowControlPanel, 0, reinterpret_cast<intptr_t>(ch));
    Settle();
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(panel->Device(), nullptr);
    // Undone while the pane and the channel both still exist; the dialog and its pane go at the
    // end of the function.
    pane->SetBoundDevice(nullptr);
    main_->layout()->SetRegionDialog(&region_);
}

TEST_F(Routing, ControlPanelSplitAndUnknownMessages) {
    // 1843 for a listed device: shown there, and the device asked for its image record.
    front_->anchor[0] = 300;
    front_->anchor[1] = 200;
    // The first parameter carries the address of the device's own anchor array, which is still
    // there when the queued message is delivered.
    PostMessage(main_.get(), kMsgShowControlPanel, reinterpret_cast<uintptr_t>(front_->anchor),
                reinterpret_cast<intptr_t>(front_));
    Settle();
    EXPECT_EQ(panel_.shown, 1);
    EXPECT_EQ(panel_.device, front_);
    EXPECT_EQ(panel_.Count(kMsgShowControlPanel), 1);
    EXPECT_TRUE(HasCall(camera_.Take(), "cam:get 8229"));
    EXPECT_EQ(CCVantorMainDlg::PanelPosition({300, 200}, {200, 100}), QPoint(320, 250));
    // ... and for an address that is no device, nothing (it is never dereferenced).
    int stranger[2] = {1, 2};
    // A real address, but not one the registry holds, so the message has to be dropped by
    // comparing addresses only.
    PostMessage(main_.get(), kMsgShowControlPanel, 0, reinterpret_cast<intptr_t>(stranger));
    Settle();
    EXPECT_EQ(panel_.shown, 1);
    const int hidden_before = panel_.hidden;
    PostMessage(main_.get(), kMsgHideControlPanel, 0, 0);
    Settle();
    EXPECT_EQ(panel_.hidden, hidden_before + 1);

    // 1842 from the main window and from the layout (the split chooser's way).
    PostMessage(main_.get(), kMsgSetSplit, 4, 0);
    Settle();
    EXPECT_EQ(view_->pane_count(), 4);
    // The same request through the other entrance. The numbers differ, 4 and then 16, so the
    // second check cannot pass on the result of the first.
    PostMessage(main_->layout(), kMsgSetSplit, 16, 0);
    Settle();
    EXPECT_EQ(view_->pane_count(), 16);

    // Must exist before the messages are handled, or their trace lines would be lost. Each
    // receiver gets a number of its own, so a line shows which of the three refused its message.
    test::DebugCapture trace;
    PostMessage(main_.get(), 4242, 0xdead, 0xbeef);
    PostMessage(main_->layout(), 4243, 0xdead, 0xbeef);
    PostMessage(view_, 4244, 0xdead, 0xbeef);
    Settle();
    EXPECT_TRUE(trace.Contains("message 4242 not routed"));
    EXPECT_TRUE(trace.Contains("message 4243 not routed"));
    EXPECT_TRUE(trace.Contains("message 4244 not routed"));
}

TEST_F(Routing, StateMessagesRepaintTheRowsAtOnce) {
    EXPECT_EQ(RowText(0), "Front door, Offline");
    Online(front_);  // posts 2024
    EXPECT_EQ(RowText(0), "Front door, Online");
    // The event codes map to row states: 0 is connecting, 10 timed out, 9 offline and 100, sent by
    // Online, online. Settle is needed before each check because the repaint follows a posted
    // message.
    CCDevInfo::OnDeviceEvent(0, static_cast<WINDOW_DATA*>(front_));  // 1830
    Settle();
    EXPECT_EQ(RowText(0), "Front door, Connecting");
    CCDevInfo::OnDeviceEvent(10, static_cast<WINDOW_DATA*>(front_));  // 1831
    Settle();
    EXPECT_EQ(RowText(0), "Front door, Timed out");
    Online(recorder_->Channel(0));
    EXPECT_EQ(RowText(2), "Garage, Online");  // a recorder shows its first channel
    // A renamed device (an edit) shows its new name at the next repaint.
    std::strcpy(front_->identity.name, "Porch");
    CCDevInfo::OnDeviceEvent(9, static_cast<WINDOW_DATA*>(front_));  // 1836
    Settle();
    EXPECT_EQ(RowText(0), "Porch, Offline");
}

TEST_F(Routing, AddRemoveAndTheRowButtons) {
    // 5424 to the layout: a row, then the main window lists and saves it.
    auto added = DeviceRegistry::MakeDevice(kKindSwitch);
    std::strcpy(added->identity.name, "Porch switch");
    // Ownership leaves the unique_ptr here and travels with the message to the main window's
    // registry. After the removal below, sw is only an address and must not be dereferenced.
    CCDevInfo* sw = added.release();
    PostMessage(main_->layout(), kMsgDeviceAdded, reinterpret_cast<uintptr_t>(sw), 0);
    Settle();
    EXPECT_EQ(main_->layout()->row_count(), 4);
    ASSERT_EQ(main_->registry().size(), 4u);
    // Reading the file back shows that the list was saved as part of the message, not just changed
    // in memory.
    EXPECT_NE(home_.Read("camera.xml").find("Porch switch"), std::string::npos);
    // 5426 to the layout: the row goes, the main window removes and saves.
    PostMessage(main_->layout(), kMsgDeviceRemoved, reinterpret_cast<uintptr_t>(sw), 0);
    Settle();
    EXPECT_EQ(main_->layout()->row_count(), 3);
    EXPECT_EQ(main_->registry().size(), 3u);
    EXPECT_EQ(home_.Read("camera.xml").find("Porch switch"), std::string::npos);
    // A second removal of the same (now gone) address reaches nothing.
    PostMessage(main_->layout(), kMsgDeviceRemoved, reinterpret_cast<uintptr_t>(sw), 0);
    Settle();
    EXPECT_EQ(main_->registry().size(), 3u);

    // 5427: an online camera opens in the settings sheet.
    Online(front_);
    PostMessage(main_->layout(), kMsgSettingsButton, 0, reinterpret_cast<intptr_t>(front_));
    Settle();
    // The device is checked as well as the count, since the sheet must be told which device it
    // shows.
    EXPECT_EQ(sheet_.device, front_);
    EXPECT_EQ(sheet_.shown, 1);
    // A door-bell's settings button does nothing.
    PostMessage(main_->layout(), kMsgSettingsButton, 0,
                reinterpret_cast<intptr_t>(main_->registry().at(1)));
    Settle();
    EXPECT_EQ(sheet_.shown, 1);

    // 5428: the chosen channel of the recorder, scene list now, accessories after the pause.
    region_.channel = 1;
    Online(recorder_->Channel(1));
    nas_.Take();
    PostMessage(main_->layout(), kMsgAreaButton, 0, reinterpret_cast<intptr_t>(recorder_));
    Settle();
    EXPECT_EQ(region_.device, recorder_->Channel(1));
    // arg=1 is the channel counted from 0, as returned by SelectedChannel of the region view.
    EXPECT_TRUE(HasCall(nas_.Take(), "nas:getex 8479 size=4 arg=1"));
    // The request has gone out but the window is not shown yet: it appears only after the pause,
    // together with the accessory request.
    EXPECT_EQ(region_.shown, 0);
    ASSERT_TRUE(WaitFor([&] { return region_.shown == 1; }, seconds(5)));
    // Taken once into a variable, because a second Take would return an empty log and the second
    // check would fail.
    const std::vector<std::string> later = nas_.Take();
    EXPECT_TRUE(HasCall(later, "nas:get 8474"));
    EXPECT_TRUE(HasCall(later, "nas:ptz"));
}

TEST_F(Routing, DeletingWaitsOnATimerAndRemovesTheSelectedDevice) {
    // Row 1 is the door-bell, and the Delete button acts on the current row.
    Grid()->setCurrentRow(1);
    main_->findChild<CSkinButton*>("1011")->click();
    // Written at once (still holding the device); the row goes after the pause.
    EXPECT_NE(home_.Read("camera.xml").find("Bell"), std::string::npos);
    EXPECT_EQ(main_->layout()->row_count(), 3);
    // The removal hangs on a timer, so Settle would return too early.
    ASSERT_TRUE(WaitFor([&] { return main_->registry().size() == 2u; }, seconds(5)));
    EXPECT_EQ(main_->layout()->row_count(), 2);
    EXPECT_EQ(home_.Read("camera.xml").find("Bell"), std::string::npos);
}

TEST_F(Routing, AResplitReleasesThePanesItDropsAndHiddenPanesAreNotHandedOut) {
    CPlayerContainer* grid = view_->grid();
    ASSERT_NE(grid, nullptr);
    // Panes 7 and 8 vanish when nine panes become four, while pane 2 lies within the 0 to 3 that
    // stay. The devices must follow suit: the first two lose their pane, the third keeps it.
    front_->AssignPane(view_->PaneAt(7));
    recorder_->Channel(3)->AssignPane(view_->PaneAt(8));
    main_->registry().at(1)->AssignPane(view_->PaneAt(2));
    PostMessage(main_.get(), kMsgSetSplit, 4, 0);
    Settle();
    EXPECT_EQ(front_->pane, nullptr);
    EXPECT_EQ(recorder_->Channel(3)->pane, nullptr);
    EXPECT_EQ(main_->registry().at(1)->pane, view_->PaneAt(2));  // still in the grid

    // With pane 2 maximised, pane 0 is hidden and must not be offered, so the first free pane is
    // 2. Toggling again brings pane 0 back as the first choice.
    grid->TogglePaneMaximize(2);
    EXPECT_EQ(grid->FirstFreePane(), grid->Pane(2));
    EXPECT_EQ(view_->PaneAt(0), nullptr);  // hidden behind the maximised pane
    grid->TogglePaneMaximize(2);
    EXPECT_EQ(grid->FirstFreePane(), grid->Pane(0));
}

TEST_F(Routing, ControlsHaveNamesAndWorkFromTheKeyboard) {
    EXPECT_EQ(main_->findChild<CSkinButton*>("1016")->accessibleName(), "Split");
    EXPECT_EQ(main_->findChild<CSkinButton*>("1011")->accessibleName(), "Delete");
    EXPECT_EQ(Grid()->accessibleName(), "Device list");
    EXPECT_EQ(view_->grid()->accessibleName(), "Video panes");
    // The spoken numbers count from 1, the indexes from 0, so Pane(8) is "Empty pane 9".
    EXPECT_EQ(view_->grid()->Pane(0)->accessibleName(), "Empty pane 1");
    EXPECT_EQ(view_->grid()->Pane(8)->accessibleName(), "Empty pane 9");
    QWidget* row = Grid()->itemWidget(Grid()->item(0));
    EXPECT_EQ(row->accessibleName(), "Front door, Offline");
    EXPECT_EQ(row->findChild<QWidget*>("11111")->accessibleName(), "Device settings");
    EXPECT_EQ(Grid()->itemWidget(Grid()->item(2))->findChild<QWidget*>("11112")->accessibleName(),
              "Protection regions");

    // Tab goes from the header buttons into the list, then along the button rows.
    EXPECT_EQ(NextTabStop(main_->layout()->findChild<QWidget*>("1011")), Grid());
    EXPECT_EQ(NextTabStop(Grid()), main_->findChild<QWidget*>("1016"));

    // Enter on an empty pane offers the devices to open there (it does not enlarge an empty
    // pane); Escape gives a maximised split back.
    CPlayerBase* pane = view_->grid()->Pane(4);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Sent straight to the pane, so the result does not depend on which widget has the focus or on
    // the window being active.
    QApplication::sendEvent(pane, &enter);
    // -1 means that no pane is maximised.
    EXPECT_EQ(view_->grid()->maximised_index(), -1);
    auto* chooser_menu = main_->findChild<QMenu*>("paneChooser");
    ASSERT_NE(chooser_menu, nullptr);
    EXPECT_TRUE(WaitFor([&] { return chooser_menu->isVisible(); }, seconds(5)));
    // One entry for each of the three devices in the list.
    EXPECT_EQ(chooser_menu->actions().size(), 3);
    // The popup is closed before the Escape check, so that it is not left open over the grid.
    chooser_menu->close();
    view_->grid()->TogglePaneMaximize(4);
    EXPECT_EQ(view_->grid()->maximised_index(), 4);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(pane, &escape);
    EXPECT_EQ(view_->grid()->maximised_index(), -1);

    // Enter on a layout button presses it: the split chooser opens.
    auto* split = main_->findChild<CSkinButton*>("1016");
    // Key_Enter is the key on the number pad, while the pane above got Key_Return; the two are
    // different codes in Qt.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Enter, Qt::NoModifier);
    QApplication::sendEvent(split, &press);
    QWidget* chooser = main_->findChild<QWidget*>("141");
    ASSERT_NE(chooser, nullptr);
    EXPECT_TRUE(WaitFor([&] { return chooser->isVisible(); }, seconds(5)));
}

TEST_F(Routing, TheDownloadProgramsMessagesReachTheClosingRules) {
    test::LinkSink tool_sink;
    // The endpoint plays the download program. It is given the two messages it may receive and
    // passes them to tool_sink, which is declared first and so outlives it.
    WindowEndpoint tool(&tool_sink, {kIpcMsgClose, kIpcMsgToolClose});
    ASSERT_TRUE(tool.Open());
    const auto got = [&](unsigned msg) {
        return std::any_of(tool_sink.got.begin(), tool_sink.got.end(),
                           [msg](const test::LinkMessage& m) { return m.msg == msg; });
    };
    // An answer nobody asked for closes nothing.
    PostMessage(main_.get(), kIpcMsgToolClose, 0, 0);
    Settle();
    EXPECT_TRUE(main_->isVisible());
    // 10024 registers the tool: a close request asks it first and waits.
    PostMessage(main_.get(), kIpcMsgToolHello, tool.handle(), 0);
    Settle();
    main_->close();
    ASSERT_TRUE(WaitFor([&] { return got(kIpcMsgToolClose); }, seconds(5)));
    // close() has been called, yet the window has to stay up until the tool answers.
    EXPECT_TRUE(main_->isVisible());
    // 10025 without downloads: the tool is told to close and the window ends.
    PostMessage(main_.get(), kIpcMsgToolClose, 0, 0);
    EXPECT_TRUE(WaitFor([&] { return got(kIpcMsgClose); }, seconds(5)));
    EXPECT_TRUE(WaitFor([&] { return !main_->isVisible(); }, seconds(5)));
}

}  // namespace
}  // namespace vantor::client
