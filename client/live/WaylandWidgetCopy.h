// On Wayland, video pictures are sub-surfaces above the window, so a widget that floats over
// the panes (the control panel) would be painted below them. This keeps a copy of such a
// widget in a lumeno overlay above every pane: renewed when the widget or a child of it
// repaints, moves or hides. Pointer input passes through the copy to the widget itself.
// Only made when Qt runs on its wayland platform (WaylandVideoSurface::Active()).
// Thread: user-interface thread. Ownership: a child of the widget.
#pragma once

#include <QObject>
#include <QPointer>
#include <QWindow>

class QWidget;

namespace vantor::client {

class WaylandWidgetCopy : public QObject {
  public:
    explicit WaylandWidgetCopy(QWidget* widget);
    ~WaylandWidgetCopy() override;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Watch(QObject* object);
    void Schedule();
    void Send();

    QWidget* widget_;
    unsigned long handle_ = 0;
    bool due_ = false;
    bool rendering_ = false;  // our own render paints the widget: not a change
};

}  // namespace vantor::client
