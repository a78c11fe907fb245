/*
 * Changes a device's video mode at its list entry and restarts it so that the mode takes effect.
 * Apply resolves the entry through ListEntry, stores the mode, reconnects, hands panes back and
 * saves the list last. Both checks come before the first write, so a refused call leaves
 * everything as it was.
 */
#include "StreamChoice.h"

#include <array>

#include "client/devices/CNasInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"

namespace vantor::client {

// The device is compared by address and not read, so a pointer the registry does not know simply
// ends in nullptr.
CCDevInfo* StreamChoice::ListEntry(const DeviceRegistry& registry, CCDevInfo* device) {
    if (device == nullptr) {
        return nullptr;
    }
    for (size_t i = 0; i < registry.size(); ++i) {
        CCDevInfo* entry = registry.at(i);
        if (entry == device) {
            return entry;
        }
        if (auto* wvr = dynamic_cast<CWvrInfo*>(entry)) {
            for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
                if (wvr->Channel(k) == device) {
                    return wvr;
                }
            }
        }
    }
    return nullptr;
}

bool StreamChoice::Offered(int mode) {
    for (int m : kModes) {
        if (m == mode) {
            return true;
        }
    }
    return false;
}

bool StreamChoice::Apply(DeviceRegistry& registry, CCDevInfo* device, int mode,
                         const std::string& list_path, bool* saved) {
    CCDevInfo* entry = ListEntry(registry, device);
    if (entry == nullptr || !Offered(mode)) {
        return false;
    }
    entry->identity.video_mode = mode;
    if (auto* wvr = dynamic_cast<CWvrInfo*>(entry)) {
        std::array<CVideoPane*, CNasInfo::kChannelCount> panes{};
        for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
            CNasInfo* ch = wvr->Channel(k);
            // Noted before Reconnect, which is given no pane here; a channel that was not playing
            // stays null and gets none back.
            panes[k] = ch->video_running ? ch->pane : nullptr;
            ch->identity.video_mode = mode;
        }
        wvr->Reconnect(false, nullptr);
        for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
            if (panes[k] != nullptr) {
                wvr->Channel(k)->AssignPane(panes[k]);
            }
        }
    } else {
        const bool was_playing = entry->video_running != 0;
        entry->Reconnect(was_playing, was_playing ? entry->pane : nullptr);
    }
    // A failed write does not undo the mode or the restart, and the call still returns true.
    const bool ok = registry.SaveDeviceList(list_path);
    if (saved != nullptr) {
        *saved = ok;
    }
    return true;
}

}  // namespace vantor::client
