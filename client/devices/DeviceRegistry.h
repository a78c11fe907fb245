// The ordered device list of the main window, and the library start/stop around it.
//
// Thread: user-interface thread only. Owns the device objects; the order is that of
// "camera.xml", of the views and of the start-up connection. Libraries are initialised when
// InitLibraries runs (player, camera, NAS) and de-initialised by Shutdown in the same order,
// after every device has been stopped and destroyed.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CCDevInfo.h"
#include "client/core/DeviceListFile.h"

namespace vantor::client {

class DeviceRegistry {
  public:
    DeviceRegistry() = default;
    ~DeviceRegistry();
    DeviceRegistry(const DeviceRegistry&) = delete;
    DeviceRegistry& operator=(const DeviceRegistry&) = delete;

    // Player, camera and NAS library, in this order. with_player false skips the player (for
    // tests that have no display).
    void InitLibraries(bool with_player);

    // Builds the object of a kind (nullptr for a code outside 0-5).
    static std::unique_ptr<CCDevInfo> MakeDevice(int32_t kind);

    // Device passwords go to store (the Secret Service) when it is not null; home is the data
    // folder, which tells this client's items from those of another data folder. The store
    // must outlive the registry.
    void SetSecretStore(SecretStore* store, std::string home) {
        secrets_ = store;
        secrets_home_ = std::move(home);
    }
    bool LoadDeviceList(const std::string& path);
    bool SaveDeviceList(const std::string& path) const;

    void Append(std::unique_ptr<CCDevInfo> device);
    // Takes the device out, disconnects and destroys it. 1 when found, 0 otherwise.
    int RemoveDevice(CCDevInfo* device);
    // Disconnects and connects every device again; a call during a run returns at once.
    void ReconnectAll();
    // Connects every device that has no session yet; the others keep theirs.
    void ConnectIdle();

    // Writes the list, stops and destroys every device, de-initialises the libraries.
    void Shutdown(const std::string& list_path);

    size_t size() const { return devices_.size(); }
    CCDevInfo* at(size_t i) const { return devices_[i].get(); }
    CCDevInfo* FindByBase(const void* base) const;

    // The listed devices and, for recorders, their four channels (which post as devices of
    // their own): the objects a posted device address may name.
    std::vector<CCDevInfo*> AllDevices() const;
    // The device (list entry or recorder channel) at this address; nullptr when none. For
    // addresses that arrive in messages: a removed device is never found.
    CCDevInfo* Find(const void* address) const;
    // Panes leaving the grid (a smaller split): every device kept for one of them lets it go,
    // so it neither starts video into a hidden pane nor points at a destroyed one.
    void ReleasePanes(const std::vector<CVideoPane*>& panes);

  private:
    SecretStore* secrets_ = nullptr;
    std::string secrets_home_;
    std::vector<std::unique_ptr<CCDevInfo>> devices_;
    bool reconnect_busy_ = false;
    bool libraries_ready_ = false;
    bool player_ready_ = false;
};

}  // namespace vantor::client
