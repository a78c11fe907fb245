// The Qt shell on a real X server: login, main window, device rows, lock, shutdown; and the
// refusal of a second program start.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "DevsimProcess.h"
#include "EventWait.h"
#include "TestFolder.h"
#include "client/app/CCLayoutCtrVecDlg.h"
#include "client/app/CCLockLoginDlg.h"
#include "client/app/CDevUserManage.h"
#include "client/app/CFirstRunDlg.h"
#include "client/app/CVantorMain.h"
#include "client/controls/CSkinButton.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/core/DeviceListFile.h"
#include "client/core/MainGeometry.h"
#include "client/core/PasswordHash.h"
#include "client/devices/CAlarmIpc.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRowRules.h"

namespace vantor::client {
namespace {

using test::WaitFor;

// The recorder is never simulated: it stays offline.
const std::string kCamera = test::ProcessDeviceId(1);
const std::string kRecorder = test::ProcessDeviceId(9);

void PrepareHome(const test::TestFolder& home) {
    // The items are read by position: ordinary user's name and password, then the administrator's
    // name and password. The passwords are in plain text here, so tests that need hashes must have
    // them made first.
    home.Write("user.xml",
               "<UserInfo>\n<item>guest</item>\n<item>gpw</item>\n<item>admin</item>\n"
               "<item>secret</item>\n<item>0</item>\n<item>0</item>\n<item>0</item>\n</UserInfo>");
    // Language 1 is the one whose texts the tests compare with, such as Lock and Refresh.
    home.Write("sysconfig.xml",
               "<?xml version=\"1.0\"?>\n<SystemSet>\n\t<InitSplitScreen>4</InitSplitScreen>\n"
               "\t<Language>1</Language>\n\t<Flag>1</Flag>\n</SystemSet>\n");
    // The order matters: the camera (type 0) becomes row 0 of the device list and the recorder
    // (type 1) row 1.
    home.Write("camera.xml",
               "<?xml version=\"1.0\"?>\n<Devices>\n"
               "\t<Device>\n\t\t<Name>Front door</Name>\n\t\t<Username>admin</Username>\n"
               "\t\t<Pwd>pw</Pwd>\n\t\t<P2P>1</P2P>\n\t\t<ID>" +
                   kCamera +
                   "</ID>\n"
                   "\t\t<Type>0</Type>\n\t</Device>\n"
                   "\t<Device>\n\t\t<Name>Garage recorder</Name>\n\t\t<P2P>1</P2P>\n"
                   "\t\t<ID>" +
                   kRecorder + "</ID>\n\t\t<Type>1</Type>\n\t</Device>\n</Devices>\n");
}

// Types into the active login dialog and presses its login button once it is up.
void LoginWhenShown(const QString& name, const QString& password) {
    // The login dialog blocks its caller in an event loop of its own, so this must be called
    // before the dialog opens; the timer then fires inside that loop. As long as no modal dialog
    // is up, it starts itself again every 100 ms. The texts are captured by value because the
    // caller's may be gone by then.
    QTimer::singleShot(100, [name, password] {
        QWidget* dlg = QApplication::activeModalWidget();
        if (dlg == nullptr) {
            LoginWhenShown(name, password);
            return;
        }
        dlg->findChild<QLineEdit*>("1241")->setText(name);
        dlg->findChild<QLineEdit*>("1242")->setText(password);
        dlg->findChild<CSkinButton*>("1011")->click();
    });
}

QString RowState(QListWidget* grid, int row) {
    QWidget* w = grid->itemWidget(grid->item(row));
    // A row without its widget or label gives an empty text instead of a failure, so this can be
    // polled while the list is still filling.
    auto* state = w ? w->findChild<QLabel*>("state") : nullptr;
    return state ? state->text() : QString();
}

TEST(ShellUi, LoginShowsTheMainWindowWithDeviceRowsAndLocks) {
    // The ID, user and password match the camera's entry in camera.xml; with other values the row
    // would not come online.
    test::Devsim sim("id=" + kCamera + ",kind=camera,httpPort=-1,user=admin,password=pw");
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(20)));
    test::TestFolder home;
    PrepareHome(home);

    AppContext app;
    // The folder has to be set before app.File is used, since the settings and accounts are looked
    // up in it.
    app.data_folder = home.path();
    app.program_folder = DataPaths::ExecutableFolder();
    SystemSettingsFile::Load(app.File("sysconfig.xml"), app.data_folder, &app.settings);
    UserAccountsFile::Load(app.File("user.xml"), &app.accounts);
    ASSERT_TRUE(
        app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), app.settings.language));
    // A static setting, so it holds for every device in the process; it points into the test's
    // folder to keep alarm pictures out of a real one.
    CCDevInfo::SetAlarmRoot(home.File("alarmPhoto"));
    {
        CVantorMain main(app, false);
        // Armed first, because LoginAndShow does not return until the login is over.
        LoginWhenShown("admin", "secret");
        ASSERT_TRUE(main.LoginAndShow(200));
        // 1 is the administrator's right, the same value that MatchLogin gives; the ordinary user
        // has 0 and a failed login -1.
        EXPECT_EQ(app.accounts.current_right, 1);
        ASSERT_TRUE(WaitFor([&] { return main.isVisible(); }, std::chrono::seconds(5)));
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        EXPECT_EQ(main.geometry(), MainGeometry::WindowRect(screen, false));
        EXPECT_EQ(main.windowTitle(), "Vantor Security Client");

        auto* grid = main.findChild<QListWidget*>("4097");
        ASSERT_NE(grid, nullptr);
        // The rows are filled in after the window shows, so the count is waited for, and the
        // lookups by row below depend on it.
        ASSERT_TRUE(WaitFor([&] { return grid->count() == 2; }, std::chrono::seconds(10)));
        EXPECT_EQ(grid->itemWidget(grid->item(0))->findChild<QLabel*>("name")->text(),
                  "Front door");
        EXPECT_NE(grid->itemWidget(grid->item(1))->findChild<QWidget*>("11112"), nullptr);
        EXPECT_EQ(grid->itemWidget(grid->item(0))->findChild<QWidget*>("11112"), nullptr);
        // The simulated camera logs in; the recorder's ID answers nowhere.
        EXPECT_TRUE(
            WaitFor([&] { return RowState(grid, 0) == "Online"; }, std::chrono::seconds(30)))
            << RowState(grid, 0).toStdString();
        // Checked after the camera is online, so the recorder has had that time to come up
        // wrongly.
        EXPECT_NE(RowState(grid, 1), "Online");

        auto* lock = main.findChild<CSkinButton*>("1002");
        EXPECT_EQ(lock->text(), "Lock");
        EXPECT_TRUE(lock->isEnabled());
        EXPECT_TRUE(main.findChild<CSkinButton*>("1016")->isEnabled());
        EXPECT_TRUE(main.findChild<CSkinButton*>("1020")->isEnabled());
        EXPECT_TRUE(main.findChild<CSkinButton*>("1010")->isEnabled());  // the message view
        EXPECT_EQ(main.findChild<CSkinButton*>("1009")->toolTip(), "Refresh");

        // Lets pending layout and paint events run, so that the picture shows the finished window.
        // Its save result is not tested: the picture is for people to look at.
        QApplication::processEvents();
        const std::string shot = std::string(VANTOR_SHOT_DIR) + "/vantor-main.png";
        main.grab().save(QString::fromStdString(shot));

        lock->click();
        ASSERT_TRUE(
            WaitFor([&] { return main.lock_view()->isVisible(); }, std::chrono::seconds(5)));
        // While locked, the control panel must be out of reach; it returns only with a successful
        // TryUnlock.
        EXPECT_FALSE(main.layout()->isVisible());
        auto* pwd = main.lock_view()->findChild<QLineEdit*>("1011");
        pwd->setText("gpw");  // the ordinary user's password does not unlock the administrator
        EXPECT_FALSE(main.lock_view()->TryUnlock());
        pwd->setText("secret");
        EXPECT_TRUE(main.lock_view()->TryUnlock());
        EXPECT_TRUE(main.layout()->isVisible());
        // The window is closed and, at the end of the block, destroyed before camera.xml is read
        // back, so the check below sees what the shutdown left: both devices.
        main.close();
    }
    std::vector<DeviceListEntry> back;
    ASSERT_TRUE(DeviceListFile::Load(home.File("camera.xml"), &back));
    EXPECT_EQ(back.size(), 2u);
}

// Closes the next message box and hands its text to *text.
void CloseNextBox(QString* text) {
    // Works like LoginWhenShown: it must be called before the step that opens the box, and it
    // tries again every 50 ms until the active dialog is a message box. The text pointer is
    // written later, so its target must live until then.
    QTimer::singleShot(50, [text] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) {
            CloseNextBox(text);
            return;
        }
        *text = box->text();
        // Ends the box's own loop, so the call that showed it, such as TrySave, can go on. The
        // text is taken before this, while the box surely still exists.
        box->accept();
    });
}

TEST(ShellUi, AccountEditorChecksRulesAndSaves) {
    test::TestFolder home;
    PrepareHome(home);
    AppContext app;
    app.data_folder = home.path();
    app.program_folder = DataPaths::ExecutableFolder();
    UserAccountsFile::Load(app.File("user.xml"), &app.accounts);
    app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), 1);
    CDevUserManage dialog(app);
    auto* admin_name = dialog.findChild<QLineEdit*>("1033");
    // The fields stay locked until EnableEditing is called.
    EXPECT_FALSE(admin_name->isEnabled());
    dialog.EnableEditing();
    // The ordinary user is already called guest, so this breaks the rule of differing names, code
    // 15.
    admin_name->setText("guest");
    QString shown;
    CloseNextBox(&shown);
    EXPECT_EQ(dialog.TrySave(), 15);
    EXPECT_EQ(shown, "The two account names must differ.");
    // A refused edit must leave the accounts in memory as they were.
    EXPECT_EQ(app.accounts.admin_name, "admin");
    admin_name->setText("boss");
    EXPECT_EQ(dialog.TrySave(), 0);
    UserAccounts back;
    ASSERT_TRUE(UserAccountsFile::Load(home.File("user.xml"), &back));
    EXPECT_EQ(back.admin_name, "boss");
    // The passwords were left alone: they still log in, and the file has only their hashes.
    EXPECT_EQ(back.MatchLogin("boss", "secret"), 1);
    EXPECT_EQ(back.MatchLogin("guest", "gpw"), 0);
    EXPECT_TRUE(PasswordHash::IsHash(back.admin_password));
}

TEST(ShellUi, FirstRunStoresTheAdministratorsPasswordAsAHash) {
    test::TestFolder home;
    AppContext app;
    app.data_folder = home.path();
    app.program_folder = DataPaths::ExecutableFolder();
    app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), 1);
    CFirstRunDlg dialog(app);
    // 1033 takes the name, 1192 the password and 1194 its repetition. The data folder is empty at
    // this point, so the user.xml read below can only come from TryCreate.
    dialog.findChild<QLineEdit*>("1033")->setText("boss");
    dialog.findChild<QLineEdit*>("1192")->setText("first pw");
    dialog.findChild<QLineEdit*>("1194")->setText("first pw");
    ASSERT_EQ(dialog.TryCreate(), 0);
    EXPECT_EQ(home.Read("user.xml").find("first pw"), std::string::npos) << home.Read("user.xml");
    UserAccounts back;
    ASSERT_TRUE(UserAccountsFile::Load(home.File("user.xml"), &back));
    EXPECT_TRUE(PasswordHash::IsHash(back.admin_password));
    EXPECT_EQ(back.MatchLogin("boss", "first pw"), 1);
    // The accounts in memory are updated as well, so the login that follows needs no reload. A
    // password one letter short gives -1.
    EXPECT_EQ(app.accounts.MatchLogin("boss", "first pw"), 1);
    EXPECT_EQ(app.accounts.MatchLogin("boss", "first p"), -1);
}

// Only hashes are stored, and the editor shows none of them: a stand-in that keeps the
// password when left alone, and sets the typed one (an empty one too) when changed.
TEST(ShellUi, AccountEditorNeverShowsAStoredPasswordAndSetsChangedOnes) {
    test::TestFolder home;
    PrepareHome(home);
    AppContext app;
    app.data_folder = home.path();
    app.program_folder = DataPaths::ExecutableFolder();
    UserAccountsFile::Load(app.File("user.xml"), &app.accounts);
    // PrepareHome writes plain passwords; hashing them first gives the state the editor meets in
    // normal use.
    app.accounts.HashPlainPasswords();
    app.accounts.current_right = 1;
    app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), 1);
    // A copy to compare with: if the eight asterisks were ever saved as a password, the stored
    // text would differ from this.
    const UserAccounts before = app.accounts;
    CDevUserManage dialog(app);
    auto* user_pw = dialog.findChild<QLineEdit*>("1193");
    auto* admin_pw = dialog.findChild<QLineEdit*>("1192");
    for (QLineEdit* e : {user_pw, admin_pw}) {
        EXPECT_EQ(e->text(), "********");
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    }
    dialog.EnableEditing();
    EXPECT_EQ(dialog.TrySave(), 0);
    EXPECT_EQ(app.accounts.admin_password, before.admin_password) << "left alone, kept";
    EXPECT_EQ(app.accounts.user_password, before.user_password);

    admin_pw->setText("new admin");
    // Clearing the field is a change and not the same as leaving it alone, so guest can log in
    // with an empty password afterwards and no longer with gpw.
    user_pw->setText("");
    EXPECT_EQ(dialog.TrySave(), 0);
    UserAccounts back;
    ASSERT_TRUE(UserAccountsFile::Load(home.File("user.xml"), &back));
    EXPECT_EQ(back.MatchLogin("admin", "new admin"), 1);
    EXPECT_EQ(back.MatchLogin("admin", "secret"), -1);
    EXPECT_EQ(back.MatchLogin("guest", ""), 0);
    EXPECT_EQ(back.MatchLogin("guest", "gpw"), -1);
    EXPECT_EQ(home.Read("user.xml").find("new admin"), std::string::npos);

    // A changed password is checked by the account rules like any typed one.
    dialog.EnableEditing();
    // The leading space breaks the same rule as in ValidateEdit, code 14. The refusal opens a
    // message box, which has to be closed for TrySave to return.
    admin_pw->setText(" padded");
    QString shown;
    CloseNextBox(&shown);
    EXPECT_EQ(dialog.TrySave(), 14);
}

TEST(ShellUi, RowIconsFollowStateAndKind) {
    CCDevInfo cam;
    CWvrInfo wvr;
    const std::string base = "ipc_icon_off_mo.bmp";
    EXPECT_EQ(DeviceRowRules::IconFile(DeviceRowRules::IconIndex(cam, 1)), base);
    // The event reaches the camera through its WINDOW_DATA base. Afterwards the icon index is 2
    // for second argument 2.
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(&cam));
    EXPECT_EQ(DeviceRowRules::IconIndex(cam, 2), 2);
    EXPECT_EQ(DeviceRowRules::IconIndex(wvr, 0), 9);
    // A recorder shows its first channel; its own state never changes.
    CCDevInfo::OnDeviceEvent(100, static_cast<WINDOW_DATA*>(wvr.Channel(0)));
    // The index moves from 9 to 6 through the channel's event alone, while the recorder's own
    // state stays offline, as the next line checks.
    EXPECT_EQ(DeviceRowRules::IconIndex(wvr, 0), 6);
    EXPECT_EQ(wvr.state(), kStateOffline);
    EXPECT_TRUE(DeviceRowRules::HasAreaButton(wvr));
    CAlarmIpc alarm;
    EXPECT_TRUE(DeviceRowRules::HasAreaButton(alarm));
    EXPECT_FALSE(DeviceRowRules::HasAreaButton(cam));
}

// A client of this test's own (so its exit status can be read), on this data folder and
// runtime folder, its error output into err_path; its pid, or -1.
pid_t StartClient(const std::string& home, const std::string& runtime,
                  const std::string& err_path) {
    // The chosen runtime folder goes in first and an inherited one is left out (16 is the length
    // of the name with its equals sign), so the child finds exactly one value.
    std::vector<std::string> env_text = {"XDG_RUNTIME_DIR=" + runtime};
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "XDG_RUNTIME_DIR=", 16) != 0) {
            env_text.emplace_back(*e);
        }
    }
    // The pointers are collected only when env_text is complete: a growing vector moves its
    // strings, and pointers taken earlier would dangle. The list must end with a null pointer.
    std::vector<char*> env;
    for (std::string& e : env_text) {
        env.push_back(e.data());
    }
    env.push_back(nullptr);
    std::string exe = VANTOR_PATH, flag = "--home", folder = home;
    char* argv[] = {exe.data(), flag.data(), folder.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    // posix_spawn returns an error number and leaves pid undefined on failure, so -1 is set again
    // for the caller's check.
    if (posix_spawn(&pid, exe.c_str(), &fa, nullptr, argv, env.data()) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

TEST(ShellUi, SecondStartOnOneDataFolderIsRefusedWhateverTheRuntimeFolder) {
    if (test::RunCapture("command -v xwininfo").empty()) {
        GTEST_SKIP() << "xwininfo (x11-utils) is needed to see the other process's windows";
    }
    // Lists the windows of the whole X server, since Qt can see only those of its own process.
    const std::string tree = "xwininfo -root -tree 2>/dev/null";
    // Generous: a client starting on a loaded machine can take many seconds to show a window.
    constexpr std::chrono::seconds kStart(60);
    struct Case {
        const char* what;
        bool own_runtime_folder;
    };
    for (const Case& c :
         {Case{"same runtime folder", false}, Case{"another runtime folder", true}}) {
        SCOPED_TRACE(c.what);
        // Both clients of the case before have ended (below), but their windows may linger in
        // the X server a moment; they would pass for this case's.
        ASSERT_TRUE(WaitFor(
            [&] {
                const std::string now = test::RunCapture(tree);
                return now.find("Vantor Security Client") == std::string::npos &&
                       now.find("Program has been running!") == std::string::npos;
            },
            std::chrono::seconds(20)));
        test::TestFolder home;
        test::TestFolder run_a;
        test::TestFolder run_b;
        PrepareHome(home);
        // Taken before either client starts, to show later that the refused one did not write the
        // device list.
        const auto before = std::filesystem::last_write_time(home.File("camera.xml"));
        const pid_t first_pid = StartClient(home.path(), run_a.path(), "/dev/null");
        ASSERT_GT(first_pid, 0);
        // The first client must be up before the second starts, or the second could win the
        // folder. Nobody logs in here; a window with this title is enough.
        ASSERT_TRUE(WaitFor(
            [&] {
                return test::RunCapture(tree).find("Vantor Security Client") != std::string::npos;
            },
            kStart));
        const std::string second_log = run_b.File("second.log");
        // Both clients share the data folder in either case; only the second one's runtime folder
        // differs, and the refusal must not depend on it.
        const pid_t second_pid =
            StartClient(home.path(), (c.own_runtime_folder ? run_b : run_a).path(), second_log);
        ASSERT_GT(second_pid, 0);
        // The message comes first, then the box.
        const std::string refusal =
            "another Vantor is already running on the data folder " + home.path();
        // These two checks do not stop the test when they fail, so both clients are still ended
        // below.
        EXPECT_TRUE(WaitFor(
            [&] {
                return test::TestFolder::ReadPath(second_log).find(refusal) != std::string::npos;
            },
            kStart))
            << test::TestFolder::ReadPath(second_log);
        EXPECT_TRUE(WaitFor(
            [&] {
                return test::RunCapture(tree).find("Program has been running!") !=
                       std::string::npos;
            },
            kStart));
        // The second client goes first: the time of camera.xml is compared after its end, while
        // the first client, whose exit might write the file, has not yet been told to stop.
        for (const pid_t pid : {second_pid, first_pid}) {
            ::kill(pid, SIGTERM);
            int status = -1;
            // With WNOHANG, waitpid gives 0 while the client still runs and its pid once it has
            // ended and status is filled in.
            const bool ended = WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; },
                                       std::chrono::seconds(60));
            // A client that hangs is killed and collected before the check below leaves the test,
            // so that it cannot stay behind.
            if (!ended) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
            }
            ASSERT_TRUE(ended) << "pid " << pid << " did not end on SIGTERM";
            // SIGTERM takes the ordinary way out: the process ends by itself, not by the signal.
            EXPECT_TRUE(WIFEXITED(status)) << "pid " << pid << " status " << status;
            if (pid == second_pid) {
                EXPECT_EQ(std::filesystem::last_write_time(home.File("camera.xml")), before)
                    << "the refused client touched the data folder";
            }
        }
    }
}

}  // namespace
}  // namespace vantor::client
