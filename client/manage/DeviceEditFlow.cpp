/*
 * Decides whether a device may be edited, replaces its identity, and builds newly connected
 * devices. Edit takes the user through the dialog and hands the result to ApplyEdit, which checks
 * list membership and running video again before it touches the connection. A recorder is handled
 * through its channels, any other kind through its own connection.
 */
#include "DeviceEditFlow.h"

#include "AppContext.h"
#include "CCDevModifyDlg.h"
#include "CCMessageBox.h"
#include "CWvrInfo.h"
#include "DeviceForm.h"
#include "DeviceRegistry.h"

namespace vantor::client {

// For a recorder only the channels count: its own video_running is not consulted, and empty
// channel slots are skipped.
bool DeviceEditFlow::VideoRunning(const CCDevInfo& device) {
    if (const auto* wvr = dynamic_cast<const CWvrInfo*>(&device)) {
        for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
            const CNasInfo* ch = wvr->Channel(k);
            if (ch != nullptr && ch->video_running != 0) {
                return true;
            }
        }
        return false;
    }
    return device.video_running != 0;
}

// The identity must be in place before connecting as well. The device is neither added to the
// registry nor saved here; the caller owns the result and does both.
std::unique_ptr<CCDevInfo> DeviceEditFlow::MakeConnected(int32_t kind,
                                                         const DeviceIdentity& identity,
                                                         QObject* main_window) {
    std::unique_ptr<CCDevInfo> device = DeviceRegistry::MakeDevice(kind);
    if (!device) {
        return nullptr;
    }
    device->identity = identity;
    // The owner is set before connecting so that the first events reach the views.
    device->owner = main_window;
    if (auto* wvr = dynamic_cast<CWvrInfo*>(device.get())) {
        wvr->ConnectChannels();
    } else {
        device->Connect();
    }
    return device;
}

namespace {

// Compares addresses only and does not dereference device.
bool Listed(const DeviceRegistry& registry, const CCDevInfo* device) {
    for (size_t i = 0; i < registry.size(); ++i) {
        if (registry.at(i) == device) {
            return true;
        }
    }
    return false;
}

}  // namespace

bool DeviceEditFlow::ApplyEdit(AppContext& app, DeviceRegistry& registry, CCDevInfo* device,
                               const DeviceIdentity& identity) {
    // The order matters: VideoRunning dereferences device, so it comes after the null and list
    // checks.
    if (device == nullptr || !Listed(registry, device) || VideoRunning(*device)) {
        return false;
    }
    // The identity is replaced between disconnect and connect, so the old link is closed first. It
    // is copied whole, key included, which is why Edit restores the old key beforehand.
    if (auto* wvr = dynamic_cast<CWvrInfo*>(device)) {
        wvr->DisconnectChannels();
        wvr->identity = identity;
        wvr->ConnectChannels();
    } else {
        device->Disconnect();
        device->identity = identity;
        device->Connect();
    }
    registry.SaveDeviceList(app.File("camera.xml"));
    return true;
}

bool DeviceEditFlow::Edit(AppContext& app, DeviceRegistry& registry, CCDevInfo* device,
                          QWidget* parent) {
    if (device == nullptr || !Listed(registry, device)) {
        return false;
    }
    // Checked before the dialog opens, so the user learns the reason at once; ApplyEdit would
    // refuse without a message.
    if (VideoRunning(*device)) {
        CCMessageBox::Show(parent, app.Text(LangTag::DevManageContent, 6));
        return false;
    }
    CCDevModifyDlg dialog(app, DeviceForm::FromIdentity(device->identity, device->kind()), true,
                          parent);
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The stamp of an existing device stays what it was.
    DeviceIdentity identity = dialog.identity();
    identity.key = device->identity.key;
    // The dialog ran an event loop: the device may have been removed meanwhile.
    return ApplyEdit(app, registry, device, identity);
}

}  // namespace vantor::client
