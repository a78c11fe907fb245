// The add/edit device dialog: name, address, port, user, password, video mode, P2P choice and
// device ID, whether the device's alarms make desktop notifications, and whether it is an ONVIF
// camera (reached by address; the P2P choice and the ID do not apply). OK checks the values
// (DeviceForm) and keeps the dialog open with the reason when one is wrong; the result is the
// device's new persistent block.
//
// Thread: user-interface thread. Modal. Enter is OK, Escape cancels.
#pragma once

#include <QDialog>

#include "DeviceForm.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace vantor::client {

struct AppContext;

class CCDevModifyDlg : public QDialog {
  public:
    CCDevModifyDlg(AppContext& app, const DeviceForm& form, bool editing, QWidget* parent);

    // Reads the controls, checks them; on success stores the result and closes with OK.
    // Returns the problem found (kNone when accepted).
    DeviceForm::Problem TryAccept();

    const DeviceForm& form() const { return form_; }
    const DeviceIdentity& identity() const { return identity_; }
    int32_t kind() const { return DeviceForm::KindFromText(form_.kind_text); }
    // The device's desktop notifications switch (on unless told otherwise).
    void SetNotifications(bool on);
    bool notifications() const;

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

  private:
    DeviceForm Read() const;
    void ApplyP2pRule();
    QString ProblemText(DeviceForm::Problem problem) const;

    AppContext& app_;
    DeviceForm form_;
    DeviceIdentity identity_{};
    QLineEdit* name_;
    QLineEdit* host_;
    QLineEdit* port_;
    QLineEdit* user_;
    QLineEdit* password_;
    QComboBox* video_mode_;
    QCheckBox* p2p_;
    QLineEdit* device_id_;
    QLineEdit* fingerprint_;
    QCheckBox* notify_;
    QCheckBox* onvif_;
    QCheckBox* rtsp_udp_;
};

}  // namespace vantor::client
