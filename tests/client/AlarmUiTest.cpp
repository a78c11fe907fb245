// The alarm windows on a real display: the door-bell's call window (one per door-bell, Enter
// answers, Escape declines) and the pane's alarm mark.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <cstring>

#include "TestFolder.h"
#include "client/alarms/DoorBellCall.h"
#include "client/alarms/PaneAlarmMark.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/devices/CDoorBell.h"

namespace vantor::client {
namespace {

// Drives the two alarm windows with real Qt events and checks what the user would see. The fixture
// gives each test a temporary data folder, the language files beside the program, one named
// door-bell and a visible main window. Ring returns the window already open for a bell or makes
// one, and the test takes it through answering, closing and a fresh call. Show likewise reuses one
// mark per pane and replaces its text. Key events are delivered directly, without an event loop.
void Key(QWidget* w, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
}

struct AlarmUi : ::testing::Test {
    AlarmUi() {
        app.data_folder = home.path();
        app.program_folder = DataPaths::ExecutableFolder();
        app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), 1);
        std::strcpy(bell.identity.name, "Front door");
        main_window.resize(400, 300);
        main_window.show();
    }
    test::TestFolder home;
    AppContext app;
    CDoorBell bell;
    // Declared last so that it is destroyed first: the call windows are its children and go with
    // it while bell and app still exist.
    QWidget main_window;
};

TEST_F(AlarmUi, OneCallWindowPerBellEnterAnswersEscapeDeclines) {
    int shown = 0;
    auto show = [&shown](CCDevInfo*) { ++shown; };
    // A QPointer turns null when its window is deleted, which is how the end of the call is seen
    // below.
    QPointer<DoorBellCall> call = DoorBellCall::Ring(app, &bell, &main_window, show);
    ASSERT_NE(call, nullptr);
    EXPECT_EQ(call->windowTitle(), "Front door is ringing");
    EXPECT_TRUE(call->Ringing());
    EXPECT_EQ(shown, 1);  // the caller's picture comes up with the call
    EXPECT_EQ(DoorBellCall::Ring(app, &bell, &main_window, show), call.data());
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(main_window.findChildren<DoorBellCall*>().size(), 1);
    for (const char* name : {"answer", "decline", "snapshot"}) {
        auto* b = call->findChild<QPushButton*>(name);
        ASSERT_NE(b, nullptr) << name;
        EXPECT_FALSE(b->accessibleName().isEmpty()) << name;
        EXPECT_EQ(b->focusPolicy(), Qt::StrongFocus) << name;
    }

    Key(call.data(), Qt::Key_Return);
    EXPECT_TRUE(call->Answered());
    EXPECT_FALSE(call->Ringing());
    EXPECT_EQ(shown, 2);  // the door-bell is brought up to talk in its pane
    Key(call.data(), Qt::Key_Return);
    EXPECT_EQ(shown, 2);  // answering twice does nothing more
    // A press during the call does not ring again.
    DoorBellCall::Ring(app, &bell, &main_window, show);
    EXPECT_FALSE(call->Ringing());

    Key(call.data(), Qt::Key_Escape);
    // A deferred delete waits for its event to be delivered, and no event loop runs here; without
    // this the pointer would still be set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(call.isNull());
    // The next press opens a new call.
    QPointer<DoorBellCall> next = DoorBellCall::Ring(app, &bell, &main_window, show);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(shown, 3);
    EXPECT_TRUE(next->Ringing());
    EXPECT_FALSE(next->Answered());
    next->Decline();
}

TEST_F(AlarmUi, PaneMarkShowsTextFollowsThePaneAndHides) {
    QWidget pane(&main_window);
    pane.setGeometry(0, 0, 200, 150);
    pane.show();
    PaneAlarmMark* mark = PaneAlarmMark::Show(&pane, "Motion 10:04:07", 0xE53935);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->Visible());
    EXPECT_EQ(mark->Text(), "Motion 10:04:07");
    EXPECT_EQ(PaneAlarmMark::Show(&pane, "PIR alarm 10:04:09", 0xE53935), mark);
    EXPECT_EQ(mark->Text(), "PIR alarm 10:04:09");
    pane.resize(300, 200);
    const auto edges = pane.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
    bool right_edge = false;
    for (QWidget* w : edges) {
        // After the resize to 300 by 200 the right strip must start at 300 minus the frame width
        // and run the full height. A frame left at the old 200 by 150 matches nothing.
        right_edge |= w->geometry() ==
                      QRect(300 - PaneAlarmMark::kFrameWidth, 0, PaneAlarmMark::kFrameWidth, 200);
    }
    EXPECT_TRUE(right_edge) << "the frame did not follow the pane";
    mark->Hide();
    EXPECT_FALSE(mark->Visible());
    EXPECT_EQ(mark->Text(), "");
}

}  // namespace
}  // namespace vantor::client
