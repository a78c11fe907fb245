#include "DeviceEditFlow.h"

#include <array>
#include <cstring>

#include "CCDevModifyDlg.h"
#include "DeviceForm.h"
#include "client/alarms/AlarmCenter.h"
#include "client/core/AppContext.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"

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

bool DeviceEditFlow::ConnectionSame(const DeviceIdentity& a, const DeviceIdentity& b) {
    return std::memcmp(a.host, b.host, sizeof a.host) == 0 && a.port == b.port &&
           std::memcmp(a.user, b.user, sizeof a.user) == 0 &&
           std::memcmp(a.password, b.password, sizeof a.password) == 0 &&
           a.video_mode == b.video_mode && a.connection_mode == b.connection_mode &&
           std::memcmp(a.device_id, b.device_id, sizeof a.device_id) == 0 &&
           a.rtsp_udp == b.rtsp_udp &&
           std::memcmp(a.fingerprint, b.fingerprint, sizeof a.fingerprint) == 0;
}

bool DeviceEditFlow::ApplyEdit(AppContext& app, DeviceRegistry& registry, CCDevInfo* device,
                               const DeviceIdentity& identity) {
    if (device == nullptr || !Listed(registry, device)) {
        return false;
    }
    auto* wvr = dynamic_cast<CWvrInfo*>(device);
    if (ConnectionSame(device->identity, identity)) {
        // A new name needs no new session: the video goes on.
        device->identity = identity;
        if (wvr != nullptr) {
            for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
                std::memcpy(wvr->Channel(k)->identity.name, identity.name, sizeof identity.name);
            }
        }
    } else if (wvr != nullptr) {
        // Each channel that played (or waits to start in a pane) starts in that pane once the
        // recorder is back.
        std::array<CVideoPane*, CNasInfo::kChannelCount> panes{};
        for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
            CNasInfo* ch = wvr->Channel(k);
            panes[k] = ch->pane;
        }
        wvr->DisconnectChannels();
        wvr->identity = identity;
        wvr->ConnectChannels();
        for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
            if (panes[k] != nullptr) {
                wvr->Channel(k)->AssignPane(panes[k]);
            }
        }
    } else {
        // The pane it plays in, or waits to start in (after a refused account, say).
        CVideoPane* pane = device->pane;
        device->Disconnect();
        device->identity = identity;
        device->Connect();
        if (pane != nullptr) {
            device->AssignPane(pane);
        }
    }
    registry.SaveDeviceList(app.File("camera.xml"));
    return true;
}

bool DeviceEditFlow::NotificationsOn(const CCDevInfo& device) {
    const AlarmCenter* alarms = AlarmCenter::Instance();
    return alarms == nullptr || alarms->DeviceNotificationsOn(device);
}

void DeviceEditFlow::SetNotificationsOn(CCDevInfo& device, bool on) {
    AlarmCenter* alarms = AlarmCenter::Instance();
    if (alarms == nullptr) {
        return;
    }
    alarms->SetDeviceNotificationsOn(device, on);
    // A recorder's alarms arrive as its channels'.
    if (auto* wvr = dynamic_cast<CWvrInfo*>(&device)) {
        for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
            if (CNasInfo* ch = wvr->Channel(k)) {
                alarms->SetDeviceNotificationsOn(*ch, on);
            }
        }
    }
}

bool DeviceEditFlow::Edit(AppContext& app, DeviceRegistry& registry, CCDevInfo* device,
                          QWidget* parent) {
    if (device == nullptr || !Listed(registry, device)) {
        return false;
    }
    CCDevModifyDlg dialog(app, DeviceForm::FromIdentity(device->identity, device->kind()), true,
                          parent);
    dialog.SetNotifications(NotificationsOn(*device));
    if (dialog.exec() != QDialog::Accepted) {
        return false;
    }
    // The stamp of an existing device stays what it was.
    DeviceIdentity identity = dialog.identity();
    identity.key = device->identity.key;
    // The dialog ran an event loop: the device may have been removed meanwhile.
    if (!Listed(registry, device)) {
        return false;
    }
    // The switch is kept by the device's ID: an ID that changes leaves none behind.
    SetNotificationsOn(*device, true);
    if (!ApplyEdit(app, registry, device, identity)) {
        return false;
    }
    SetNotificationsOn(*device, dialog.notifications());
    return true;
}

}  // namespace vantor::client
