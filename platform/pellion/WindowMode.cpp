#include "WindowMode.h"

#include <QApplication>
#include <cstdio>

#include "InstanceLock.h"
#include "PellionController.h"
#include "PellionWindow.h"
#include "client/core/DataPaths.h"
#include "client/core/LanguageTables.h"
#include "client/ipc/WindowEndpoint.h"
#include "darvel.h"
#include "morsk.h"

namespace pellion {

using vantor::client::DataPaths;
using vantor::client::LangTag;
using vantor::client::LanguageTables;
using vantor::client::WindowEndpoint;

int RunWindowMode(const PellionOptions& options, int argc, char** argv) {
    InstanceLock lock;
    const std::string lock_path = WindowEndpoint::RuntimeDir() + "/" + InstanceLock::kName;
    if (!lock.Acquire(lock_path)) {
        // The client forwards its requests to the running program; a second one has nothing
        // to do.
        std::fprintf(stderr, "pellion: already running (%s)\n", lock_path.c_str());
        return kExitAlreadyRunning;
    }
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(true);
    LanguageTables lang;
    lang.Load(DataPaths::Join(DataPaths::ExecutableFolder(), "skin/language"), options.language);
    auto text = [&lang](int entry) {
        const std::string_view t = lang.Text(LangTag::DevClientText, entry);
        return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    };
    device_net_work_init(nullptr);
    nas_net_work_init(nullptr);
    device_net_work_NetworkDetect();
    int code;
    {
        PellionWindow window(text, DownloadJob::Limits{});
        PellionController controller(options.client, window);
        if (!controller.Open()) {
            code = 1;
        } else {
            window.show();
            code = app.exec();
        }
    }
    nas_net_work_deInit();
    device_net_work_deInit();
    return code;
}

}  // namespace pellion
