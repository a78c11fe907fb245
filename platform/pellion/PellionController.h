// The download program's end of the link to the client: its own window endpoint, the hello
// (10024) that tells the client where requests go, download requests (copy-data, data
// identifier 0, a PellionRequest block) into the window's queue, the client's question before
// it closes (10025: answered with wParam 1 while downloads run) and its close request.
//
// Thread: user-interface thread (the endpoint reads there). Ownership: owns the endpoint;
// the window must outlive the controller.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>

namespace vantor::client {
class WindowEndpoint;
}

namespace pellion {

class PellionWindow;

class PellionController : public QObject {
  public:
    PellionController(uint64_t client, PellionWindow& window);
    ~PellionController() override;

    // Opens the endpoint and says hello to the client. false when the endpoint cannot be
    // made or the client cannot be reached.
    bool Open();
    uint64_t handle() const;

  protected:
    bool event(QEvent* e) override;

  private:
    uint64_t client_;
    PellionWindow& window_;
    std::unique_ptr<vantor::client::WindowEndpoint> endpoint_;
};

}  // namespace pellion
