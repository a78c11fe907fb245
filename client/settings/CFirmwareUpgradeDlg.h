// The firmware upgrade of one camera: the user chooses an image file and sees its size and the
// version its name carries (editable), confirms, and follows four steps on a progress bar
// (sending, the device's check, the confirmation, the restart) until the device reports the
// new version, or reads how it ended (refused version, damaged image, cancelled, busy, no
// answer). The logic is FirmwareUpgradeFlow; the settings sheet hands this dialog its device's
// answers and status records.
//
// Thread: user-interface thread. Ownership: a Qt child of the settings sheet, modal while
// open; the device outlives it (the sheet is modal too).
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

#include "FirmwareUpgradeFlow.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace vantor::client {

struct AppContext;
class CCDevInfo;
class PostedMessage;

class CFirmwareUpgradeDlg : public QDialog {
  public:
    static constexpr int kStatusPollMs = 3000;
    static constexpr int kInspectDelayMs = 300;

    CFirmwareUpgradeDlg(const AppContext& app, CCDevInfo& device, int status_type, QWidget* parent);

    // A result of the device; true when it was the upgrade's.
    bool Feed(const PostedMessage& m);
    // The firmware version of a status record of the device.
    void OnDeviceVersion(const std::string& version);
    const FirmwareUpgradeFlow& flow() const { return flow_; }

  protected:
    void reject() override;

  private:
    QString T(int entry) const;
    void Choose();
    void Inspect();
    void StartUpgrade();
    void Show();

    const AppContext& app_;
    CCDevInfo& device_;
    const int status_type_;
    FirmwareUpgradeFlow flow_;
    FirmwareUpgradeFlow::Image image_;
    QLineEdit* path_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* size_ = nullptr;
    QLineEdit* version_ = nullptr;
    QPushButton* start_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* close_ = nullptr;
    QTimer inspect_timer_;
    QTimer poll_;
    QTimer restart_timeout_;
};

}  // namespace vantor::client
