// The pane grid, its panes, full screen and the split chooser as real native windows on the
// test's own Xvfb.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <atomic>
#include <memory>

#include "LiveFakes.h"
#include "MessageSink.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/MediaClock.h"
#include "client/live/CPlayerContainer.h"
#include "client/live/CPlayerFullScreenContainer.h"
#include "client/live/CSetSplitViewDlg.h"
#include "client/live/CVideoWnd.h"
#include "client/live/DropDeviceOnPane.h"

namespace vantor::client::test {
namespace {

// Upper limit for the waits in this file; a wait ends as soon as its condition holds.
constexpr int kWaitMs = 5000;

// Time in milliseconds that the signal test moves by hand, so that many seconds of silence pass
// without waiting. It is global because the clock override takes a plain function, which can carry
// no state of its own.
std::atomic<int64_t> g_steady_ms{0};
int64_t FakeSteady() {
    return g_steady_ms.load();
}

// A 400 x 300 grid in a top-level window at a known place on the screen.
class LiveGrid : public ::testing::Test {
  protected:
    void SetUp() override {
        // Without a frame the client area starts exactly at the window position. Grid point (x, y)
        // is therefore screen point (100 + x, 100 + y), which the pixel checks rely on.
        top_ = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        top_->setGeometry(100, 100, 400, 300);
        // The grid is a child of top_ and is deleted with it, so grid_ is a plain pointer that
        // must not be used after top_ is reset.
        grid_ = new CPlayerContainer(top_.get());
        grid_->setGeometry(0, 0, 400, 300);
        CPlayerBase::SetMainWindow(&main_sink_);
    }
    void TearDown() override {
        // Leaving full screen comes first, so that a borrowed pane is back in the grid before the
        // grid is destroyed. Deferred deletions are then delivered here, so a host waiting for its
        // deletion does not reach the next test.
        if (auto* host = CPlayerFullScreenContainer::Instance()) {
            CPlayerFullScreenContainer::LeaveFullScreen(host->Hosted());
        }
        top_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The sink is a member of this fixture, so the static pointer to it must be cleared before
        // the fixture goes away.
        CPlayerBase::SetMainWindow(nullptr);
    }
    // Panes are created before the window is shown, so a pane factory has to be set before this
    // call. Surplus panes are destroyed, and the return waits until the window is really exposed.
    void ShowGrid(int panes) {
        ASSERT_EQ(grid_->SetPaneCount(panes, true), 1);
        top_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(top_.get(), kWaitMs));
    }
    QImage Grab(const QRect& screen_rect) {
        // Pending paint events run first and the X server is then synchronised, so the grab sees
        // the latest drawing. It reads the screen and not the widget, so it shows what a user
        // would see there.
        QApplication::processEvents();
        QApplication::sync();
        return QGuiApplication::primaryScreen()
            ->grabWindow(0, screen_rect.x(), screen_rect.y(), screen_rect.width(),
                         screen_rect.height())
            .toImage();
    }

    // Devices outlive the grid: declared first, destroyed last.
    FakeDevice dev_a_, dev_b_, dev_c_;
    MessageSink main_sink_, owner_sink_;
    std::unique_ptr<QWidget> top_;
    CPlayerContainer* grid_ = nullptr;
};

TEST_F(LiveGrid, ShrinkStopsAndHidesGrowAddsEmptyPanes) {
    ShowGrid(16);
    ASSERT_EQ(dev_a_.StartVideo(grid_->Pane(0), 0, 0), 1);
    ASSERT_EQ(dev_b_.StartVideo(grid_->Pane(5), 0, 0), 1);
    ASSERT_EQ(dev_c_.StartVideo(grid_->Pane(15), 0, 0), 1);
    // QPointer turns null when its pane is deleted, which lets the test tell a hidden pane from a
    // destroyed one.
    std::vector<QPointer<CPlayerBase>> old;
    for (int k = 0; k < 16; ++k) {
        old.emplace_back(grid_->Pane(k));
    }

    // With false the twelve surplus panes are kept hidden. The devices in panes 5 and 15 are
    // stopped once, and the one in pane 0 is left alone.
    ASSERT_EQ(grid_->SetPaneCount(4, false), 1);
    EXPECT_TRUE(dev_a_.stops.empty());
    EXPECT_EQ(dev_b_.stops.size(), 1u);
    EXPECT_EQ(dev_c_.stops.size(), 1u);
    // Pane looks only at the current count, so index 4 gives null although the widget still
    // exists.
    EXPECT_EQ(grid_->Pane(4), nullptr);
    // The borders are 2 pixels wide. Two columns in 400 leave (400 - 3 * 2) / 2 = 197 each and two
    // rows in 300 leave 147, so the second column starts at 2 + 197 + 2 = 201 and the second row
    // at 151.
    const QRect cells[4] = {
        {2, 2, 197, 147}, {201, 2, 197, 147}, {2, 151, 197, 147}, {201, 151, 197, 147}};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(grid_->Pane(k), old[k].data());
        EXPECT_EQ(grid_->Pane(k)->geometry(), cells[k]) << k;
        EXPECT_TRUE(grid_->Pane(k)->isVisible());
    }
    for (int k = 4; k < 16; ++k) {
        ASSERT_FALSE(old[k].isNull()) << "kept without destroy-surplus";
        EXPECT_FALSE(old[k]->isVisible()) << k;
    }

    ASSERT_EQ(grid_->SetPaneCount(16, false), 1);
    for (int k = 4; k < 16; ++k) {
        CPlayerBase* pane = grid_->Pane(k);
        ASSERT_NE(pane, nullptr);
        EXPECT_EQ(pane, old[k].data()) << "the kept pane, in its place";
        EXPECT_TRUE(pane->isVisible());
        // Panes 5 and 15 were playing before they were hidden; they come back idle and not with
        // their old device.
        EXPECT_FALSE(pane->IsPlaying());
        // Object names are numbered from 1001 by position, so pane 15 is "1016".
        EXPECT_EQ(pane->objectName().toInt(), 1001 + k);
    }
    EXPECT_TRUE(grid_->Pane(0)->IsPlaying());
    // Splitting back and forth makes no new panes (each one has a native window).
    for (int n : {9, 16, 1, 12, 4, 16}) {
        ASSERT_EQ(grid_->SetPaneCount(n, false), 1);
    }
    EXPECT_EQ(grid_->findChildren<CPlayerBase*>(Qt::FindDirectChildrenOnly).size(), 16);
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(grid_->Pane(k), old[k].data()) << k;
        EXPECT_TRUE(grid_->Pane(k)->isVisible()) << k;
    }

    // With destroy-surplus the panes past the count go away.
    std::vector<QPointer<CPlayerBase>> grown;
    for (int k = 4; k < 16; ++k) {
        grown.emplace_back(grid_->Pane(k));
    }
    ASSERT_EQ(grid_->SetPaneCount(4, true), 1);
    for (const auto& pane : grown) {
        // Checked with no event processing in between, so the surplus panes must be gone when
        // SetPaneCount returns and not merely scheduled for deletion.
        EXPECT_TRUE(pane.isNull());
    }
    EXPECT_EQ(grid_->pane_count(), 4);
}

TEST_F(LiveGrid, DestroySurplusAndSelectionFollowsTheCount) {
    ShowGrid(9);
    QPointer<CPlayerBase> seventh = grid_->Pane(7);
    CPlayerBase::SetSelected(seventh);
    ASSERT_EQ(dev_a_.StartVideo(seventh, 0, 0), 1);
    // Pane 7 is selected, playing and past the new count, so one call has to stop its device, move
    // the selection to min(7, 3) = 3 and delete the pane.
    ASSERT_EQ(grid_->SetPaneCount(4, true), 1);
    EXPECT_TRUE(seventh.isNull());
    EXPECT_EQ(dev_a_.stops.size(), 1u);
    EXPECT_EQ(CPlayerBase::Selected(), grid_->Pane(3)) << "min(selected, count - 1)";
    // Deletes a pane behind the grid's back. The grid must notice the gap, because the next layout
    // has to fill position 3 with a new pane.
    delete grid_->Pane(3);
    EXPECT_EQ(CPlayerBase::Selected(), nullptr) << "a destroyed pane clears the selection";
    // Five panes: the fifth is created but has no cell.
    ASSERT_EQ(grid_->SetPaneCount(5, false), 1);
    ASSERT_NE(grid_->Pane(4), nullptr);
    EXPECT_EQ(grid_->Pane(3)->geometry(), QRect(201, 151, 197, 147)) << "recreated";
    EXPECT_TRUE(grid_->Pane(4)->geometry().isEmpty());
}

// A pane whose native window can be torn down while the object lives.
class DestroyablePane : public CVideoWnd {
  public:
    using CVideoWnd::CVideoWnd;
    // QWidget::destroy is protected, so a subclass has to expose it. It frees the window system
    // resources while the C++ object stays alive.
    void DropNativeWindow() { destroy(); }
};

TEST_F(LiveGrid, RefusesWhileTheSelectedPanesWindowIsGone) {
    // Must be set before ShowGrid creates the panes; the cast below fails if the factory was not
    // used.
    grid_->SetPaneFactory([](QWidget* parent) { return new DestroyablePane(parent); });
    ShowGrid(4);
    auto* pane = dynamic_cast<DestroyablePane*>(grid_->Pane(2));
    ASSERT_NE(pane, nullptr);
    CPlayerBase::SetSelected(pane);
    pane->DropNativeWindow();
    // A refusal returns 0 and changes nothing: the count is still 4 and no fifth pane was made.
    EXPECT_EQ(grid_->SetPaneCount(9, false), 0);
    EXPECT_EQ(grid_->pane_count(), 4);
    EXPECT_EQ(grid_->Pane(4), nullptr);
    // Once something else is selected, the layout goes on and replaces the broken pane.
    CPlayerBase::SetSelected(grid_->Pane(0));
    QPointer<CPlayerBase> broken = pane;
    // The count is the same as before, yet the layout still runs, and it replaces pane 2 because
    // its native window is gone.
    EXPECT_EQ(grid_->SetPaneCount(4, false), 1);
    EXPECT_TRUE(broken.isNull());
    ASSERT_NE(grid_->Pane(2), nullptr);
    EXPECT_NE(grid_->Pane(2)->winId(), 0u);
}

TEST_F(LiveGrid, ClicksSelectAndToggleThePanel) {
    ShowGrid(4);
    // Two sinks keep the receivers apart: the main window is told when the selection changes, the
    // device's owner is told to show or hide the control panel.
    dev_a_.owner = &owner_sink_;
    ASSERT_EQ(dev_a_.StartVideo(grid_->Pane(1), 0, 0), 1);
    CPlayerBase* idle = grid_->Pane(2);
    CPlayerBase* bound = grid_->Pane(1);

    QTest::mouseClick(idle, Qt::LeftButton, {}, QPoint(10, 20));
    EXPECT_EQ(CPlayerBase::Selected(), idle);
    auto got = main_sink_.Drain();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].msg, kMsgHideControlPanel);
    EXPECT_EQ(got[0].wparam, 0u);
    EXPECT_EQ(got[0].lparam, 0);
    EXPECT_TRUE(owner_sink_.Drain().empty()) << "an unbound pane asks for no panel";

    // The first click moves the selection to this pane and hides the panel. Later clicks on the
    // selected pane switch it in turn: show, hide, show.
    const unsigned expect[] = {kMsgHideControlPanel, kMsgShowControlPanel, kMsgHideControlPanel,
                               kMsgShowControlPanel};
    for (int click = 0; click < 4; ++click) {
        QTest::mouseClick(bound, Qt::LeftButton, {}, QPoint(30, 70));
        EXPECT_EQ(CPlayerBase::Selected(), bound);
        // Only the first click changes the selection, so the main window hears of that one and of
        // none of the other three.
        EXPECT_EQ(main_sink_.Drain().size(), click == 0 ? 1u : 0u) << click;
        got = owner_sink_.Drain();
        ASSERT_EQ(got.size(), 1u) << click;
        EXPECT_EQ(got[0].msg, expect[click]) << click;
        EXPECT_EQ(got[0].wparam, reinterpret_cast<uintptr_t>(dev_a_.anchor));
        // The message carries the device as a CCDevInfo pointer. The cast to the base comes before
        // the conversion to an integer, since the base address need not equal that of the derived
        // object.
        EXPECT_EQ(got[0].lparam, reinterpret_cast<intptr_t>(static_cast<CCDevInfo*>(&dev_a_)));
    }
    const QPoint screen = bound->mapToGlobal(QPoint(30, 70));
    EXPECT_EQ(dev_a_.anchor[0], screen.x());
    // The panel is anchored 50 pixels above the clicked point, in screen coordinates.
    EXPECT_EQ(dev_a_.anchor[1], screen.y() - 50);
}

TEST_F(LiveGrid, DoubleClickMaximisesAndRestores) {
    ShowGrid(4);
    dev_a_.owner = &owner_sink_;
    ASSERT_EQ(dev_a_.StartVideo(grid_->Pane(2), 0, 0), 1);
    CPlayerBase* pane = grid_->Pane(2);
    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid_->maximised_index(), 2);
    // A single cell fills the grid inside its 2 pixel border: 400 - 4 = 396 by 300 - 4 = 296.
    EXPECT_EQ(pane->geometry(), QRect(2, 2, 396, 296));
    EXPECT_EQ(CPlayerBase::Selected(), pane);
    for (int k : {0, 1, 3}) {
        EXPECT_FALSE(grid_->Pane(k)->isVisible()) << k;
    }
    // The clicks that make up a double click may post panel messages of their own, so only the
    // last message is checked.
    const auto got = owner_sink_.Drain();
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.back().msg, kMsgHideControlPanel) << "the panel ends up hidden";
    EXPECT_EQ(dev_a_.anchor[0], 0);

    // Maximised, a resize keeps the one pane over the grid.
    grid_->resize(300, 200);
    EXPECT_EQ(pane->geometry(), QRect(2, 2, 296, 196));
    // Back to the original size, so that the restored pane can be compared with its 2 x 2 cell at
    // (2, 151).
    grid_->resize(400, 300);

    QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(grid_->maximised_index(), -1);
    EXPECT_EQ(grid_->pane_count(), 4);
    EXPECT_EQ(pane->geometry(), QRect(2, 151, 197, 147));
    for (int k = 0; k < 4; ++k) {
        EXPECT_TRUE(grid_->Pane(k)->isVisible()) << k;
    }
    // Valid indexes are 0 to 3 here; one past the end and a negative one are refused with 0.
    EXPECT_EQ(grid_->TogglePaneMaximize(4), 0);
    EXPECT_EQ(grid_->TogglePaneMaximize(-1), 0);

    // A new split while maximised replaces the maximised pane for good.
    ASSERT_EQ(grid_->TogglePaneMaximize(1), 1);
    ASSERT_EQ(grid_->SetPaneCount(4, false), 1);
    // The resize forces another layout. If the maximised state had survived the new split, pane 0
    // would be hidden again at this point.
    grid_->resize(398, 300);
    EXPECT_EQ(grid_->maximised_index(), -1);
    EXPECT_TRUE(grid_->Pane(0)->isVisible());
}

TEST_F(LiveGrid, FullScreenEnterAndLeave) {
    ShowGrid(4);
    CPlayerBase* pane = grid_->Pane(1);
    // The native window id is checked in full screen and after the return, because changing a
    // widget's parent could otherwise give it a new window.
    const WId window = pane->winId();
    const QRect before = pane->geometry();
    CPlayerBase::SetSelected(pane);
    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();

    // Each round enters the same way and leaves by another: Escape, a double click on the pane, or
    // a second full-screen request.
    for (int way = 0; way < 3; ++way) {
        grid_->ShowSelectedFullScreen();
        CPlayerFullScreenContainer* host = CPlayerFullScreenContainer::Instance();
        ASSERT_NE(host, nullptr) << way;
        EXPECT_EQ(host->Hosted(), pane);
        EXPECT_EQ(pane->parentWidget(), host);
        EXPECT_EQ(pane->geometry(), QRect(QPoint(0, 0), screen));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(host, kWaitMs));
        EXPECT_EQ(pane->winId(), window) << "the player keeps drawing into the same window";
        QPointer<CPlayerFullScreenContainer> watch = host;
        switch (way) {
            case 0:
                QTest::keyClick(host, Qt::Key_Escape);
                break;
            case 1:
                // In the grid this gesture maximises the pane; in full screen it must only leave,
                // which the check on maximised_index confirms.
                QTest::mouseDClick(pane, Qt::LeftButton, {}, QPoint(5, 5));
                break;
            default:
                grid_->ShowSelectedFullScreen();  // a second request leaves
                break;
        }
        EXPECT_EQ(CPlayerFullScreenContainer::Instance(), nullptr) << way;
        EXPECT_EQ(pane->parentWidget(), grid_);
        EXPECT_EQ(pane->geometry(), before);
        EXPECT_TRUE(pane->isVisible());
        EXPECT_EQ(pane->winId(), window);
        EXPECT_EQ(grid_->maximised_index(), -1) << "leaving full screen is not a maximise";
        // Instance is null as soon as full screen ends, but the host object lives until its
        // deferred deletion is delivered, which this call does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(watch.isNull()) << "the host deletes itself";
    }

    // The grid resized while the pane was away: the pane comes back into its new cell.
    grid_->ShowSelectedFullScreen();
    grid_->resize(300, 200);
    ASSERT_NE(CPlayerFullScreenContainer::Instance(), nullptr);
    CPlayerFullScreenContainer::LeaveFullScreen(pane);
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return pane->geometry() == QRect(151, 2, 147, 97); }, kWaitMs))
        << pane->geometry().x() << "," << pane->geometry().y() << " " << pane->geometry().width()
        << "x" << pane->geometry().height();
}

TEST_F(LiveGrid, DropsFindTheIdleVisiblePaneUnderThePoint) {
    ShowGrid(4);
    const QPoint in_pane3 = grid_->Pane(3)->mapToGlobal(QPoint(20, 20));
    EXPECT_TRUE(DropDeviceOnPane(*grid_, dev_a_, in_pane3, &owner_sink_));
    EXPECT_TRUE(grid_->Pane(3)->IsPlaying());
    EXPECT_EQ(dev_a_.owner, &owner_sink_);
    EXPECT_FALSE(DropDeviceOnPane(*grid_, dev_b_, in_pane3, &owner_sink_)) << "pane plays";
    EXPECT_FALSE(
        DropDeviceOnPane(*grid_, dev_b_, grid_->mapToGlobal(QPoint(200, 20)), &owner_sink_))
        << "a border between panes";
    EXPECT_EQ(grid_->FirstFreePane(), grid_->Pane(0));

    // Maximised, the hidden panes below the point take no drop.
    ASSERT_EQ(grid_->TogglePaneMaximize(1), 1);
    // The point lies in the cell that pane 0 has in the 2 x 2 layout, but the maximised pane 1
    // covers it and has to receive the device.
    const QPoint over_pane0 = grid_->mapToGlobal(QPoint(20, 20));
    EXPECT_TRUE(DropDeviceOnPane(*grid_, dev_b_, over_pane0, &owner_sink_));
    ASSERT_EQ(dev_b_.starts.size(), 1u);
    EXPECT_EQ(dev_b_.starts.back().pane, grid_->Pane(1));
}

// What assistive technology reads: "animated" while pictures arrive.
bool AnimatedForAccessibility(QWidget* pane) {
    // Qt may have no accessible interface for a widget; that counts as not animated.
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(pane);
    return iface != nullptr && iface->state().animated;
}

TEST_F(LiveGrid, SilentStreamShowsNoSignalRestartsAndTurnsLiveAgain) {
    ShowGrid(4);
    // Installed before StartVideo, so that the binding time is taken from the same clock as the
    // later checks. The video is bound at 1000000, and the restart times below count from there.
    MediaClock::OverrideSteady(&FakeSteady);
    g_steady_ms = 1000000;
    CPlayerBase* pane = grid_->Pane(0);
    pane->SetBackgroundColour(0x102030);
    ASSERT_EQ(dev_a_.StartVideo(pane, 0, 0), 1);
    pane->CheckSignal();
    EXPECT_FALSE(AnimatedForAccessibility(pane)) << "bound, but no picture has come yet";
    // The frame is stamped 1000500 and checked at 1001000, so it is 500 ms old and the picture
    // counts as live.
    dev_a_.last_video_frame_ms = g_steady_ms + 500;
    g_steady_ms += 1000;
    pane->CheckSignal();
    EXPECT_FALSE(pane->ShowsNoSignal());
    EXPECT_TRUE(AnimatedForAccessibility(pane));
    EXPECT_FALSE(AnimatedForAccessibility(grid_->Pane(1))) << "an idle pane";

    g_steady_ms += 3000;  // 3.5 s after the last frame
    pane->CheckSignal();
    ASSERT_TRUE(pane->ShowsNoSignal());
    EXPECT_FALSE(AnimatedForAccessibility(pane)) << "a frozen picture is not live";
    auto* label = pane->findChild<QLabel*>("noSignal");
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().startsWith("No signal since ")) << label->text().toStdString();
    EXPECT_EQ(pane->accessibleDescription(), label->text());
    EXPECT_TRUE(dev_a_.stops.empty());
    // What a user sees: the notice on the pane's background, not the last picture.
    const QRect on_screen(pane->mapToGlobal(QPoint(0, 0)), pane->size());
    // The chosen background colour must show in the corner and something else in the middle, where
    // the notice sits.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage img = Grab(on_screen);
            const QColor corner = img.pixelColor(3, 3);
            const QColor middle = img.pixelColor(img.width() / 2, img.height() / 2);
            return corner == QColor(0x102030) && middle != corner;
        },
        kWaitMs));
    Grab(QRect(100, 100, 400, 300)).save(QString(VANTOR_SHOT_DIR) + "/pane-no-signal.png");

    // Still silent ten seconds after the binding: the stream is asked for again, once.
    g_steady_ms += 6000;
    pane->CheckSignal();
    ASSERT_EQ(dev_a_.stops.size(), 1u);
    ASSERT_EQ(dev_a_.starts.size(), 2u);
    EXPECT_EQ(dev_a_.starts[1].pane, pane);
    EXPECT_TRUE(pane->ShowsNoSignal()) << "a restart alone does not make the picture live";
    g_steady_ms += 1000;
    pane->CheckSignal();
    EXPECT_EQ(dev_a_.starts.size(), 2u);

    // A second restart brings nothing either; the third turn asks for a new session, keeping
    // the pane.
    g_steady_ms += 9000;
    pane->CheckSignal();
    ASSERT_EQ(dev_a_.starts.size(), 3u);
    EXPECT_TRUE(dev_a_.reconnects.empty());
    g_steady_ms += 10000;
    pane->CheckSignal();
    EXPECT_EQ(dev_a_.starts.size(), 3u);
    ASSERT_EQ(dev_a_.reconnects.size(), 1u);
    EXPECT_EQ(dev_a_.reconnects[0], pane);
    EXPECT_TRUE(pane->ShowsNoSignal());

    // Frames again: live, the notice gone.
    dev_a_.last_video_frame_ms = g_steady_ms.load();
    g_steady_ms += 200;
    pane->CheckSignal();
    EXPECT_FALSE(pane->ShowsNoSignal());
    EXPECT_TRUE(pane->accessibleDescription().isEmpty());
    EXPECT_TRUE(AnimatedForAccessibility(pane));

    // Stopped by the user: no notice and no restart, however long it stays.
    dev_a_.StopVideo(0);
    EXPECT_FALSE(AnimatedForAccessibility(pane));
    g_steady_ms += 60000;
    pane->CheckSignal();
    EXPECT_FALSE(pane->ShowsNoSignal());
    EXPECT_EQ(dev_a_.starts.size(), 3u);
    EXPECT_EQ(dev_a_.reconnects.size(), 1u);
    // Tests that run later in this process must not be left on the hand-moved clock.
    MediaClock::OverrideSteady(nullptr);
}

TEST_F(LiveGrid, PaintsBordersSelectionAndRecordingIndicator) {
    ShowGrid(4);
    CPlayerBase::SetSelected(grid_->Pane(1));
    for (int k = 0; k < 4; ++k) {
        grid_->Pane(k)->SetBackgroundColour(0x3366CC);
        grid_->Pane(k)->ClearBackground();
    }
    grid_->RepaintAll();
    const QColor face = QApplication::palette().color(QPalette::Button);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QImage img = Grab(QRect(100, 100, 400, 300));
            // Point (202, 0) is in the border above pane 1, (0, 0) is in the border at the corner
            // of the unselected pane 0, and (300, 50) is inside pane 1.
            return img.pixelColor(202, 0) == QColor(255, 255, 0) && img.pixelColor(0, 0) == face &&
                   img.pixelColor(300, 50) == QColor(0x3366CC);
        },
        kWaitMs))
        << "yellow frame around pane 1, button face elsewhere, the pane in its colour";

    // 16:9: black margins, face-coloured bars, red ". REC" above a recording pane.
    grid_->SetVideoMode(1);
    dev_a_.owner = &owner_sink_;
    ASSERT_EQ(dev_a_.StartVideo(grid_->Pane(0), 0, 0), 1);
    grid_->Pane(0)->SetRecordingIndicator(1);
    ASSERT_EQ(grid_->Pane(0)->RecordingText(), ". REC");
    ASSERT_EQ(grid_->SetPaneCount(4, false), 1);
    // A 197 pixel wide 16:9 picture is 197 * 9 / 16 = 110 high, rounded down. The cell is 147
    // high, so 37 pixels are left and the upper margin is 18.
    EXPECT_EQ(grid_->Pane(0)->geometry(), QRect(2, 2 + 18, 197, 110));
    auto red_in_band = [&] {
        const QImage img = Grab(QRect(100, 100, 400, 300));
        bool red = false;
        // Scans the margin above pane 0, rows 2 to 19, for pixels that are clearly red; the
        // thresholds allow for smoothed letter edges.
        for (int y = 2; y < 20; ++y) {
            for (int x = 2; x < 199; ++x) {
                const QColor c = img.pixelColor(x, y);
                red |= c.red() > 200 && c.green() < 60 && c.blue() < 60;
            }
        }
        // Point (100, 10) lies in the margin, which must not have the button colour, while (0, 50)
        // lies in the border bar, which must.
        return red && img.pixelColor(100, 10) != face && img.pixelColor(0, 50) == face;
    };
    EXPECT_TRUE(QTest::qWaitFor(red_in_band, kWaitMs));
    // Off line, the indicator goes away.
    dev_a_.SetOnline(false);
    EXPECT_EQ(grid_->Pane(0)->RecordingText(), "");
    grid_->update();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !red_in_band(); }, kWaitMs));
}

TEST(LiveSplitChooser, ButtonsPostTheirCountAndClose) {
    MessageSink owner;
    CSetSplitViewDlg dlg(nullptr, &owner);
    // The counts are the squares from 1 to 64, plus 0, the value that requests full screen instead
    // of a split.
    const struct {
        const char* id;
        uintptr_t count;
    } table[] = {{"1007", 1},  {"1046", 4},  {"1016", 9},  {"1018", 16}, {"1047", 25},
                 {"1011", 36}, {"1017", 49}, {"1019", 64}, {"1008", 0}};
    for (const auto& row : table) {
        // One dialog serves all rows. A click closes it, so it has to be shown again before the
        // next button can be pressed.
        dlg.show();
        auto* button = dlg.findChild<QAbstractButton*>(row.id);
        ASSERT_NE(button, nullptr) << row.id;
        QTest::mouseClick(button, Qt::LeftButton);
        const auto got = owner.Drain();
        ASSERT_EQ(got.size(), 1u) << row.id;
        EXPECT_EQ(got[0].msg, kMsgSetSplit);
        EXPECT_EQ(got[0].wparam, row.count);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible(); }, kWaitMs)) << row.id;
    }
}

}  // namespace
}  // namespace vantor::client::test
