// The client's start-up for benchmarks that run the whole client in their own process: the
// settings, accounts and texts of a prepared data folder, and the media settings and alarm
// folder the device objects read, as the program's own start does before its main window.
//
// Thread: the user-interface thread, after QApplication exists and before the main window.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <cstdint>
#include <string>

#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/core/RememberedLogin.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/MediaSettings.h"

namespace vantor::bench {

// Runs the event loop for ms, asleep while nothing happens. (Calling processEvents in a loop
// until a deadline never sleeps: it kept a whole core busy and counted it as the client's.)
inline void PumpEvents(int64_t ms) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec();
}

inline void LoadBenchApp(client::AppContext& app, const std::string& home) {
    app.program_folder = client::DataPaths::ExecutableFolder();
    app.data_folder = home;
    client::SystemSettingsFile::Load(app.File("sysconfig.xml"), app.data_folder, &app.settings);
    client::UserAccountsFile::Load(app.File("user.xml"), &app.accounts);
    // As the program without a Secret Service: the first start hashes the accounts and keeps
    // the remembered password in the folder's file, and a later start on the same folder (the
    // soak's restarts) logs in with it instead of waiting at the login dialog.
    client::RememberedLogin::Migrate(nullptr, app.data_folder, app.File("user.xml"), &app.accounts);
    app.lang.Load(client::DataPaths::Join(app.program_folder, "skin/language"),
                  app.settings.language);
    client::MediaSettings::Set(client::MediaSettings::FromSystem(app.settings, app.data_folder));
    // Thumbnails and alarm photos go to the prepared folder, never the working directory.
    client::CCDevInfo::SetAlarmRoot(
        client::DataPaths::MapDriveDefault(app.settings.alarm_path, app.data_folder));
}

}  // namespace vantor::bench
