// The control panel as a window with video panes holds it: the main view for the grid, the
// protection-region dialog for its own pane. On 1843 the panel gets the message, the clicked
// device, a place beside the device's pane that covers no other pane (PanelPlacement; beside
// the click when the device plays in no pane) and is shown, and the device is asked for its image
// settings; on 1844 it gets the message and hides.
//
// Thread: user-interface thread.
// Ownership: the host does not own the panel; it forgets it when the panel's receiver is
// destroyed, so a panel that went first is never touched.
#pragma once

#include <QPoint>
#include <QPointer>
#include <QSize>

class QObject;

namespace vantor::client {

class CCDevInfo;
class CDeviceView;
class PostedMessage;

class ControlPanelHost {
  public:
    void Set(CDeviceView* panel);
    // The panel while its receiver lives; nullptr otherwise.
    CDeviceView* Panel() const;

    // Hands a message to the panel as it is (records are valid during the call only).
    void Forward(const PostedMessage& m) const;
    // 1843 for `device`, already checked to be a listed device.
    void Show(const PostedMessage& m, CCDevInfo& device) const;
    // 1844.
    void Hide(const PostedMessage& m) const;
    // Hides the panel and lets go of its device (the host is closing).
    void Dismiss() const;

    // Panel placement for an anchor (screen point) and the panel's size, for a device that
    // plays in no pane: right by a tenth of its width, down by half its height.
    static QPoint Position(QPoint anchor, QSize panel);

  private:
    CDeviceView* panel_ = nullptr;
    QPointer<QObject> receiver_;
};

}  // namespace vantor::client
