#include "ControlPanelHost.h"

#include <QWidget>

#include "CCDevInfo.h"
#include "CDeviceView.h"
#include "PostMessage.h"
#include "darvel_records.h"

namespace vantor::client {

void ControlPanelHost::Set(CDeviceView* panel) {
    panel_ = panel;
    receiver_ = panel ? panel->MessageReceiver() : nullptr;
}

CDeviceView* ControlPanelHost::Panel() const {
    return receiver_ ? panel_ : nullptr;
}

void ControlPanelHost::Forward(const PostedMessage& m) const {
    if (CDeviceView* panel = Panel()) {
        ForwardMessage(panel->MessageReceiver(), m);
    }
}

QPoint ControlPanelHost::Position(QPoint anchor, QSize panel) {
    return {anchor.x() + panel.width() / 10, anchor.y() + panel.height() / 2};
}

void ControlPanelHost::Show(const PostedMessage& m, CCDevInfo& device) const {
    CDeviceView* panel = Panel();
    if (panel == nullptr) {
        return;
    }
    ForwardMessage(panel->MessageReceiver(), m);
    if (auto* w = qobject_cast<QWidget*>(panel->MessageReceiver())) {
        const QPoint at = Position(QPoint(device.anchor[0], device.anchor[1]), w->size());
        w->move(w->isWindow() ? at : w->parentWidget()->mapFromGlobal(at));
    }
    panel->SetDevice(&device);
    panel->ShowView();
    // The panel's image settings; a recorder channel has none to give and ignores the request.
    device.RequestParam(DARVEL_GET_CAMERA_PARAMS);
}

void ControlPanelHost::Hide(const PostedMessage& m) const {
    if (CDeviceView* panel = Panel()) {
        ForwardMessage(panel->MessageReceiver(), m);
        panel->HideView();
    }
}

void ControlPanelHost::Dismiss() const {
    if (CDeviceView* panel = Panel()) {
        panel->HideView();
        panel->SetDevice(nullptr);
    }
}

}  // namespace vantor::client
