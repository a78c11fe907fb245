// The main window's link to the record download program: owns the launcher, its start timer
// and the real port (lock file, process start, window endpoint), and tells the user when a
// request cannot be handed over. One per main window; the message view reaches it through
// RequestRecordDownload (RecordDownload.h).
//
// Thread: user-interface thread. Ownership: created and owned by the main window, which must
// outlive nothing it gives here but the parent widget used for messages.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "PellionLauncher.h"

class QWidget;

namespace vantor::client {

struct AppContext;

class PellionService {
  public:
    // client: the main window's endpoint handle. parent: where messages are shown.
    PellionService(AppContext& app, uint64_t client, QWidget* parent);
    ~PellionService();
    PellionService(const PellionService&) = delete;
    PellionService& operator=(const PellionService&) = delete;

    // The service of the main window; null before it exists or after it is gone.
    static PellionService* Instance();

    // A request block (PellionRequest.h). false when it could not be handed over or queued;
    // the user has then been told.
    bool Submit(std::vector<uint8_t> block);
    void OnToolHello(uint64_t tool);

    // RecPath/RecordFiles as a usable folder.
    std::string RecordFolder() const;
    // The program beside the client's executable.
    static std::string ProgramPath();

  private:
    class ProcessPort;

    void Tell(int entry);

    AppContext& app_;
    QWidget* parent_;
    std::unique_ptr<ProcessPort> port_;
    PellionLauncher launcher_;
    QTimer start_timer_;
};

}  // namespace vantor::client
