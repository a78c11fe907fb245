#include "CVantorApp.h"

#include <sys/stat.h>
#include <QApplication>
#include <QMessageBox>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "CFirstRunDlg.h"
#include "CVantorMain.h"
#include "client/controls/CCMessageBox.h"
#include "client/core/AllocatorTuning.h"
#include "client/core/AppCommandLine.h"
#include "client/core/AppContext.h"
#include "client/core/CrashHandler.h"
#include "client/core/DataPaths.h"
#include "client/core/DeviceListFile.h"
#include "client/core/ExitGuard.h"
#include "client/core/FileRecovery.h"
#include "client/core/FirstRunLanguage.h"
#include "client/core/InstallLayout.h"
#include "client/core/InstanceLock.h"
#include "client/core/RememberedLogin.h"
#include "client/core/SecretService.h"
#include "client/core/SignalShutdown.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/MediaSettings.h"
#include "client/live/DisplayPlatform.h"

namespace vantor::client {

namespace {

constexpr int kStartupDelayMs = 2000;
constexpr int kNotifyDamagedFiles = 19;  // DevNotify entry of the start-up notice

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

}  // namespace

int CVantorApp::Run(int argc, char** argv) {
    TuneAllocator();
    // Help and version need no display, so they are answered before Qt starts.
    QStringList raw;
    for (int i = 0; i < argc; ++i) {
        raw << QString::fromLocal8Bit(argv[i]);
    }
    const AppCommandLine args = AppCommandLine::Parse(raw);
    if (args.action == AppCommandLine::Action::kExit) {
        std::fputs(args.output.c_str(), args.exit_code == 0 ? stdout : stderr);
        return args.exit_code;
    }
    DisplayPlatform::ApplyBeforeStart();
    QApplication qt(argc, argv);
    QApplication::setApplicationName("Vantor");
    // A logout, a shutdown or Ctrl+C ends every event loop (a dialog's too); the code after
    // them then runs the ordinary shutdown: devices stopped, recordings closed, camera.xml
    // written (CVantorMain's destructor at the end of this function).
    SignalShutdown on_signal([](int sig) {
        std::fprintf(stderr, "vantor: signal %d, shutting down.\n", sig);
        QCoreApplication::exit(0);
    });

    AppContext app;
    const InstallLayout layout = InstallLayout::Find(DataPaths::ExecutableFolder());
    app.program_folder = layout.shipped_folder;
    DataFolderSources sources;
    sources.home_arg = args.home;
    sources.env_home = Env("VANTOR_HOME");
    sources.executable_folder = layout.DataFolderCandidate();
    sources.xdg_data_home = Env("XDG_DATA_HOME");
    sources.user_home = Env("HOME");
    app.data_folder = DataPaths::ResolveDataFolder(sources);

    // A second client on this data folder stops here, before it touches any file in it. The
    // folder itself may be made first: a folder that did not exist has no other client.
    DataPaths::MakeFolders(app.data_folder);
    InstanceLock instance;
    const InstanceLock::Result locked = instance.Acquire(app.data_folder);
    if (locked != InstanceLock::Result::kAcquired) {
        const bool other = locked == InstanceLock::Result::kHeldByOther;
        // Before the settings are read there is no language yet: the folder and the system's
        // own error text say what is wrong.
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        std::fprintf(stderr,
                     other ? "vantor: another Vantor is already running on the data folder %s\n"
                           : "vantor: the data folder %s cannot be opened: %s\n",
                     app.data_folder.c_str(), reason.toLocal8Bit().constData());
        QMessageBox box;
        box.setWindowTitle("Program has been running!");
        box.setText(other ? QString("Program has been running!") : reason);
        box.setInformativeText(QString::fromStdString(app.data_folder));
        box.exec();
        return other ? 0 : 1;
    }
    CrashHandler::Install(app.data_folder);

    // A kill during a save leaves its temporary copy behind, passwords and all; the instance
    // lock above means no save of ours is under way now.
    for (const char* name : {"sysconfig.xml", "user.xml", "camera.xml", "debuglog.txt"}) {
        AtomicFile::RemoveStrays(app.File(name));
    }

    // Before anything reads them: a damaged file gives way to its last good copy.
    const std::vector<FileRecovery::Outcome> checked = {
        {app.File("sysconfig.xml"),
         FileRecovery::Check(app.File("sysconfig.xml"), SystemSettingsFile::kFileMaxBytes,
                             &SystemSettingsFile::IsGood, AtomicFile::kPrivateMode)},
        {app.File("user.xml"),
         FileRecovery::Check(app.File("user.xml"), UserAccountsFile::kFileMaxBytes,
                             &UserAccountsFile::IsWellFormed, AtomicFile::kSecretMode)},
        {app.File("camera.xml"),
         FileRecovery::Check(app.File("camera.xml"), DeviceListFile::kFileMaxBytes,
                             &DeviceListFile::IsGood, AtomicFile::kSecretMode)},
    };

    const bool settings_read =
        SystemSettingsFile::Load(app.File("sysconfig.xml"), app.data_folder, &app.settings);
    app.settings.language = FirstRunLanguage::Choose(
        FirstRunLanguage::Gather(app.data_folder, settings_read, app.settings.language));
    const std::string users = app.File("user.xml");
    struct stat st {};
    const bool first_run = ::stat(users.c_str(), &st) != 0;
    // Asked once, briefly: a desktop without a Secret Service starts as fast as before.
    const std::unique_ptr<SecretService> secrets = SecretService::Connect();
    app.secrets = secrets.get();
    UserAccountsFile::Load(users, &app.accounts);
    RememberedLogin::Migrate(app.secrets, app.data_folder, users, &app.accounts);
    app.lang.Load(DataPaths::Join(app.program_folder, "skin/language"), app.settings.language);
    MediaSettings::Set(MediaSettings::FromSystem(app.settings, app.data_folder));
    CCDevInfo::SetAlarmRoot(
        DataPaths::SettingFolder(app.settings.alarm_path, app.data_folder, kDefaultAlarmFolder));

    // Told once: the damaged files are renamed aside, so the next start finds good ones.
    const std::string damaged = FileRecovery::Describe(checked);
    if (!damaged.empty()) {
        CCMessageBox::Show(nullptr, app.Text(LangTag::DevNotify, kNotifyDamagedFiles) + "\n\n" +
                                        QString::fromStdString(damaged));
    }

    if (first_run) {
        CFirstRunDlg first(app);
        if (first.exec() != QDialog::Accepted) {
            return 0;
        }
    }
    CVantorMain main(app, true);
    // The administrator just created is logged in: asking for the same name and password
    // again a second later would only be in the way.
    if (!main.LoginAndShow(kStartupDelayMs, args.auto_login, first_run)) {
        main.close();  // writes the device list back unchanged and stops the libraries
        return 0;
    }
    // A signal taken by a bare processEvents() of the start-up quit no event loop; this one
    // would run on as if none had come.
    if (on_signal.requested()) {
        main.close();
        return 0;
    }
    // From here a lost display ends the program by exit() from inside the loop, with the
    // devices and the player running: it must not reach the static objects' destructors.
    const ExitGuard exit_guard;
    return qt.exec();
}

}  // namespace vantor::client
