/*
 * Owns the device objects in list order and ties their life to the start and stop of the player
 * and the network libraries. InitLibraries comes before any connection, LoadDeviceList or Append
 * fills the list, and Shutdown saves it, then takes down the devices before the libraries they
 * call. Messages name devices by address, which Find turns back into a listed object or nullptr.
 */
#include "DeviceRegistry.h"

#include "MediaSettings.h"

#include <algorithm>

#include "CAlarmIpc.h"
#include "CDoorBell.h"
#include "CNOPTZIPC.h"
#include "CSwitch.h"
#include "CWvrInfo.h"
#include "ClientMessages.h"
#include "DeviceLibrary.h"
#include "PlayerApi.h"
#include "client/core/PostMessage.h"

namespace vantor::client {

// Covers a registry that ends without Shutdown; the list is not saved then. After Shutdown it
// finds an empty list and cleared flags and does nothing. Devices go first because destroying one
// can still call its library, as CNasInfo's destructor does.
DeviceRegistry::~DeviceRegistry() {
    devices_.clear();
    if (libraries_ready_) {
        if (player_ready_) {
            Players::Current().UnInit();
        }
        DeviceLibraries::Camera().DeInit();
        DeviceLibraries::Nas().DeInit();
        DeviceLibraries::Onvif().DeInit();
    }
}

void DeviceRegistry::InitLibraries(bool with_player) {
    if (libraries_ready_) {
        return;
    }
    if (with_player) {
        Players::Current().Init();
        player_ready_ = true;
        // Recordings a killed run left without their index get it back before any new
        // recording starts (the repair skips files being written in any case).
        const std::string rec = MediaSettings::Get().rec_path;
        if (!rec.empty()) {
            Players::Current().RepairRecordings(rec.c_str());
        }
    }
    DeviceLibraries::Camera().Init();
    DeviceLibraries::Nas().Init();
    libraries_ready_ = true;
}

std::unique_ptr<CCDevInfo> DeviceRegistry::MakeDevice(int32_t kind) {
    switch (kind) {
        case kKindCamera:
            return std::make_unique<CCDevInfo>(kKindCamera);
        case kKindRecorder:
            return std::make_unique<CWvrInfo>();
        case kKindSwitch:
            return std::make_unique<CSwitch>();
        case kKindAlarmCamera:
            return std::make_unique<CAlarmIpc>();
        case kKindDoorBell:
            return std::make_unique<CDoorBell>();
        case kKindNoPtzCamera:
            return std::make_unique<CNOPTZIPC>();
        case kKindOnvif:
            return std::make_unique<CCDevInfo>(kKindOnvif);
        default:
            return nullptr;
    }
}

// Appends to the devices already held, so a second load adds the entries again. An entry whose
// kind has no object is dropped, and the result is the file's: true can come with no device added.
bool DeviceRegistry::LoadDeviceList(const std::string& path) {
    std::vector<DeviceListEntry> entries;
    const bool ok = DeviceListFile::Load(path, &entries, secrets_, secrets_home_);
    for (const DeviceListEntry& e : entries) {
        std::unique_ptr<CCDevInfo> dev = MakeDevice(e.kind);
        if (dev) {
            dev->identity = e.identity;
            devices_.push_back(std::move(dev));
        }
    }
    return ok;
}

bool DeviceRegistry::SaveDeviceList(const std::string& path) const {
    std::vector<DeviceListEntry> entries;
    entries.reserve(devices_.size());
    for (const auto& dev : devices_) {
        entries.push_back({dev->kind(), dev->identity});
    }
    return DeviceListFile::Save(path, entries, secrets_, secrets_home_);
}

void DeviceRegistry::Append(std::unique_ptr<CCDevInfo> device) {
    if (device) {
        devices_.push_back(std::move(device));
    }
}

int DeviceRegistry::RemoveDevice(CCDevInfo* device) {
    const auto it = std::find_if(devices_.begin(), devices_.end(),
                                 [device](const auto& d) { return d.get() == device; });
    if (it == devices_.end()) {
        return 0;
    }
    // Taken out of the list before Disconnect runs, so a lookup during the teardown no longer
    // finds the device.
    std::unique_ptr<CCDevInfo> taken = std::move(*it);
    devices_.erase(it);
    taken->Disconnect();
    taken.reset();
    return 1;
}

void DeviceRegistry::ReconnectAll() {
    if (reconnect_busy_) {
        return;
    }
    reconnect_busy_ = true;
    for (const auto& dev : devices_) {
        // Playing state and pane are read before Reconnect starts, so they describe the device
        // before its disconnect. Nothing called in this loop may add or remove devices, as that
        // would invalidate its iterators.
        dev->Reconnect(dev->video_running != 0, dev->pane);
        if (dev->owner != nullptr) {
            dev->anchor[0] = dev->anchor[1] = 0;
            PostMessage(dev->owner, kMsgHideControlPanel, reinterpret_cast<uintptr_t>(dev->anchor),
                        reinterpret_cast<intptr_t>(dev.get()));
        }
    }
    reconnect_busy_ = false;
}

void DeviceRegistry::ConnectIdle() {
    for (const auto& dev : devices_) {
        dev->ConnectIfIdle();
    }
}

CCDevInfo* DeviceRegistry::FindByBase(const void* base) const {
    for (const auto& dev : devices_) {
        // A WINDOW_DATA base can sit at another address than the object around it, so both forms
        // are accepted. Recorder channels are not searched; Find covers them.
        if (static_cast<const WINDOW_DATA*>(dev.get()) == base || dev.get() == base) {
            return dev.get();
        }
    }
    return nullptr;
}

// A camera followed by a recorder with its channels gives six pointers: camera, recorder, channels
// 0 to 3. They are borrowed and last until the device or its recorder is removed.
std::vector<CCDevInfo*> DeviceRegistry::AllDevices() const {
    std::vector<CCDevInfo*> out;
    out.reserve(devices_.size());
    for (const auto& dev : devices_) {
        out.push_back(dev.get());
        if (const auto* wvr = dynamic_cast<const CWvrInfo*>(dev.get())) {
            for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
                if (CNasInfo* channel = wvr->Channel(k)) {
                    out.push_back(channel);
                }
            }
        }
    }
    return out;
}

CCDevInfo* DeviceRegistry::Find(const void* address) const {
    if (address == nullptr) {
        return nullptr;
    }
    // The address is compared with listed objects and never dereferenced, so it may belong to a
    // device already destroyed.
    for (CCDevInfo* dev : AllDevices()) {
        if (dev == address || static_cast<const WINDOW_DATA*>(dev) == address) {
            return dev;
        }
    }
    return nullptr;
}

void DeviceRegistry::ReleasePanes(const std::vector<CVideoPane*>& panes) {
    for (CCDevInfo* dev : AllDevices()) {
        if (dev->pane != nullptr &&
            std::find(panes.begin(), panes.end(), dev->pane) != panes.end()) {
            // Video stops while the pane is still assigned, and the link is cut afterwards; a
            // device that is not playing just loses the link.
            if (dev->video_running) {
                dev->StopVideo(dev->ChannelIndex());
            }
            dev->AssignPane(nullptr);
        }
    }
}

void DeviceRegistry::Shutdown(const std::string& list_path) {
    // Has to come first: the steps below empty the list, and saving afterwards would write a file
    // without devices.
    SaveDeviceList(list_path);
    for (auto& dev : devices_) {
        dev->Disconnect();
        dev.reset();
    }
    devices_.clear();
    if (libraries_ready_) {
        if (player_ready_) {
            Players::Current().UnInit();
        }
        DeviceLibraries::Camera().DeInit();
        DeviceLibraries::Nas().DeInit();
        DeviceLibraries::Onvif().DeInit();
        libraries_ready_ = player_ready_ = false;
    }
}

}  // namespace vantor::client
