#include "PellionService.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QProcess>
#include <QStringList>
#include <QWidget>

#include "client/controls/CCMessageBox.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/DataPaths.h"
#include "client/ipc/IpcFrame.h"
#include "client/ipc/WindowEndpoint.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {

PellionService* g_instance = nullptr;

// The program's single-instance lock file (the download program takes it with flock).
std::string LockPath() {
    return WindowEndpoint::RuntimeDir() + "/_Pellion____";
}

}  // namespace

class PellionService::ProcessPort : public PellionLauncher::Port {
  public:
    explicit ProcessPort(int language) : language_(language) {}

    bool ToolRunning() override {
        // The probe opens without creating, so a missing file means no program is running.
        // O_NOFOLLOW makes a symbolic link at that path fail the same way, and O_CLOEXEC keeps the
        // descriptor out of programs started meanwhile.
        const int fd = ::open(LockPath().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0) {
            return false;
        }
        // LOCK_NB makes flock return at once instead of waiting for the program to exit; a lock
        // that cannot be taken counts as held.
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        ::close(fd);  // releases the probe's own lock, if it got one
        return held;
    }
    bool StartTool(uint64_t client) override {
        const QString program = QString::fromStdString(ProgramPath());
        // Detached, so the program outlives the client. True means only that the process was
        // started; it can take requests once its hello arrives.
        const bool ok =
            QProcess::startDetached(program,
                                    {QStringLiteral("--client"), QString::number(client),
                                     QStringLiteral("--language"), QString::number(language_)},
                                    QString::fromStdString(DataPaths::ExecutableFolder()));
        if (!ok) {
            DebugOut("download program %s could not be started\n", program.toUtf8().constData());
        }
        return ok;
    }
    bool Exists(uint64_t tool) override { return WindowEndpoint::Exists(tool); }
    bool PostRequest(uint64_t tool, uint64_t client, std::span<const uint8_t> block) override {
        return WindowEndpoint::PostToEndpoint(tool, kIpcMsgCopyData, client, 0, block);
    }

  private:
    const int language_;  // the program shows its texts in the client's language
};

// launcher_ keeps a reference to *port_, so port_ must stay declared before launcher_ in the
// class: members are built in declaration order and destroyed in reverse.
PellionService::PellionService(AppContext& app, uint64_t client, QWidget* parent)
    : app_(app),
      parent_(parent),
      port_(std::make_unique<ProcessPort>(app.settings.language)),
      launcher_(*port_, client) {
    start_timer_.setSingleShot(true);
    start_timer_.setInterval(PellionLauncher::kStartTimeout_ms);
    // A return of 0 has two meanings, which starting() tells apart: still waiting, or nothing left
    // to wait for. With 10000 ms periods and kMaxStartWaits of 6, a program that holds its lock
    // but stays silent is given up at the sixth timeout, after about 60 seconds.
    QObject::connect(&start_timer_, &QTimer::timeout, [this] {
        if (launcher_.OnStartTimeout() > 0) {
            Tell(kTextDownloadNoProgram);
        } else if (launcher_.starting()) {
            start_timer_.start();  // the program is still starting
        }
    });
    g_instance = this;
}

PellionService::~PellionService() {
    // Clears the pointer only if it is still this object's, so a service created later stays
    // registered.
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

PellionService* PellionService::Instance() {
    return g_instance;
}

std::string PellionService::ProgramPath() {
    return DataPaths::Join(DataPaths::ExecutableFolder(), "pellion");
}

std::string PellionService::RecordFolder() const {
    const std::string rec =
        DataPaths::SettingFolder(app_.settings.rec_path, app_.data_folder, kDefaultRecordFolder);
    return DataPaths::Join(rec, "RecordFiles");
}

void PellionService::Tell(int entry) {
    CCMessageBox::Show(parent_, app_.Text(LangTag::DevClientText, entry));
}

bool PellionService::Submit(std::vector<uint8_t> block) {
    switch (launcher_.Submit(std::move(block))) {
        case PellionLauncher::Outcome::kForwarded:
            return true;
        case PellionLauncher::Outcome::kQueued:
            // A request queued during a running wait must not restart the timer, or a steady
            // stream of requests would keep postponing the timeout.
            if (launcher_.starting() && !start_timer_.isActive()) {
                start_timer_.start();
            }
            return true;
        case PellionLauncher::Outcome::kRefused:
            Tell(kTextDownloadBadRequest);
            return false;
        case PellionLauncher::Outcome::kQueueFull:
            Tell(kTextDownloadQueueFull);
            return false;
        case PellionLauncher::Outcome::kStartFailed:
            Tell(kTextDownloadNoProgram);
            return false;
    }
    return false;
}

void PellionService::OnToolHello(uint64_t tool) {
    launcher_.OnToolHello(tool);
    // A hello with handle 0 is ignored by the launcher and leaves starting() true, so the timer
    // keeps running in that case.
    if (!launcher_.starting()) {
        start_timer_.stop();
    }
}

}  // namespace vantor::client
