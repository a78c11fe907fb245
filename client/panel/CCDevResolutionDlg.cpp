#include "CCDevResolutionDlg.h"

#include <QPushButton>
#include <QSignalBlocker>

#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/StreamModes.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

namespace {
constexpr int kCtrlStream = 7;  // DevCtrolName: stream choice
constexpr int kModeIds[StreamChoice::kModeCount] = {1007, 1008, 1009, 1010};
}  // namespace

CCDevResolutionDlg::CCDevResolutionDlg(const AppContext& app, DeviceRegistry& registry,
                                       DeviceSource device, QWidget* panel)
    : PanelPopup(app.Text(LangTag::DevCtrolName, kCtrlStream), QSize(288, 202), std::move(device),
                 panel),
      app_(app),
      registry_(registry) {
    setObjectName(QStringLiteral("176"));
    const QRect body = Body();
    for (int m = 0; m < StreamChoice::kModeCount; ++m) {
        // The button's position and its mode are separate: m picks the row and identifier, while
        // the mode value picks the text entry and is what Choose receives.
        const int mode = StreamChoice::kModes[m];
        auto* b =
            new QPushButton(IsAutoStream(mode) ? app.Text(LangTag::DevClientText, kTextAutoStream)
                                               : app.Text(LangTag::DevResuoltionContent, mode),
                            this);
        b->setObjectName(QString::number(kModeIds[m]));
        b->setCheckable(true);
        b->setGeometry(body.left(), body.top() + m * 34, body.width(), 28);
        // "toggled": a click and an assistive tool's toggle action both give it.
        connect(b, &QPushButton::toggled, this, [this, mode] { Choose(mode); });
        modes_[m] = b;
    }
}

void CCDevResolutionDlg::ShowChoice() {
    CCDevInfo* dev = Device();
    // With no device there is no entry, and the loop below then unchecks every button. The same
    // happens if the stored mode matches none of the offered ones.
    const CCDevInfo* entry = dev ? StreamChoice::ListEntry(registry_, dev) : nullptr;
    for (int m = 0; m < StreamChoice::kModeCount; ++m) {
        // Essential here: an unblocked setChecked would emit toggled and so run Choose, changing
        // the stream just by showing it.
        const QSignalBlocker quiet(modes_[m]);
        modes_[m]->setChecked(entry != nullptr &&
                              entry->identity.video_mode == StreamChoice::kModes[m]);
    }
}

void CCDevResolutionDlg::Choose(int mode) {
    CCDevInfo* dev = Device();
    // The checks are not corrected here; ShowChoice sets them again from the device list.
    hide();
    if (dev == nullptr) {
        return;
    }
    bool saved = false;
    // Logs only when Apply succeeded but saved stayed false, meaning the choice took effect
    // without being written to the file.
    if (StreamChoice::Apply(registry_, dev, mode, app_.File("camera.xml"), &saved) && !saved) {
        DebugOut("stream choice: the device list could not be written\n");
    }
    // The device restarts: the panel goes with its session (as a reconnect hides it anyway).
    if (QWidget* panel = parentWidget()) {
        // Posted rather than called, so the panel handles it after this button's signal has
        // returned.
        PostMessage(panel, kMsgHideControlPanel, 0, 0);
    }
}

}  // namespace vantor::client
