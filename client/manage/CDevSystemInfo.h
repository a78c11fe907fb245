// The system information dialog: product texts and the version of the P2P transport.
//
// Thread: user-interface thread. Modal; Enter and Escape close it.
#pragma once

#include <QDialog>

namespace vantor::client {

struct AppContext;

class CDevSystemInfo : public QDialog {
  public:
    CDevSystemInfo(AppContext& app, QWidget* parent);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace vantor::client
