// The scene window of the main window's bar: the user's devices in the device tree under a
// title band. It has no scene actions of its own yet; its add, delete, search and OK buttons
// are shown disabled so they do not look as if they acted, and only close does something.
//
// Thread: user-interface thread. Modal, created for one run; the tree reads the registry,
// which outlives the dialog.
#pragma once

#include <QDialog>

namespace vantor::client {

class DeviceRegistry;
struct AppContext;

class CDevScene : public QDialog {
  public:
    CDevScene(AppContext& app, DeviceRegistry& registry, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace vantor::client
