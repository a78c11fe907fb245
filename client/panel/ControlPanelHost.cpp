#include "ControlPanelHost.h"

#include <QWidget>
#include <vector>

#include "PanelPlacement.h"
#include "client/controls/CDeviceView.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CVideoPane.h"
#include "darvel_records.h"

namespace vantor::client {

namespace {

// A widget's rectangle in the coordinates of `to` (global ones when to is null).
QRect RectIn(const QWidget& w, const QWidget* to) {
    const QPoint global = w.mapToGlobal(QPoint(0, 0));
    return QRect(to != nullptr ? to->mapFromGlobal(global) : global, w.size());
}

// Beside the device's pane, clear of the other panes of its window; false when the device
// plays in no pane the panel can see (then the click point decides).
bool PlaceBesidePane(QWidget& panel, const CCDevInfo& device) {
    auto* pane = dynamic_cast<QWidget*>(device.pane);
    if (pane == nullptr || !pane->isVisible()) {
        return false;
    }
    QWidget* host = panel.isWindow() ? nullptr : panel.parentWidget();
    QWidget* window = pane->window();
    if (host != nullptr && host->window() != window) {
        return false;
    }
    std::vector<QRect> others;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w != pane && dynamic_cast<CVideoPane*>(w) != nullptr && w->isVisible()) {
            others.push_back(RectIn(*w, host));
        }
    }
    const QRect room = host != nullptr ? host->rect() : window->geometry();
    panel.move(PanelPlacement::Place(RectIn(*pane, host), others, panel.size(), room));
    return true;
}

}  // namespace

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
    if (auto* w = qobject_cast<QWidget*>(panel->MessageReceiver());
        w != nullptr && !PlaceBesidePane(*w, device)) {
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
