// The device list file "camera.xml".
//
// A P2P device whose certificate fingerprint is known has <Fingerprint>64 hex digits</Fingerprint>
// (readers that do not know the element skip it); a malformed one is read as none.
//
// Thread: user-interface thread only. Written with mode 0600 through a temporary file (a failed
// save keeps the previous file), the previous file kept as the last good copy (".bak").
//
// With a SecretStore (the desktop's Secret Service) the passwords are not in the file: each goes
// to the store as the item {app: vantor, kind: device, home, device_id, host, port, user}, and
// its Pwd element is left empty with the attribute store="secret-service":
//   <Pwd store="secret-service" />
// A reader that knows nothing of the attribute reads an empty password: the device refuses it,
// and no text that is not the password is ever sent as one. Without a store the passwords stay
// in the file (plain, 0600), and a Pwd that refers to the store while none is running is kept as
// it is on the next save, so the password is there again when the store is.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "DeviceIdentity.h"
#include "SecretStore.h"

namespace vantor::client {

struct DeviceListEntry {
    int32_t kind = kKindCamera;
    DeviceIdentity identity;
    // The file's Pwd refers to the secret store (identity.password is what the store gave, or
    // empty when it could not be read).
    bool password_in_store = false;
};

class DeviceListFile {
  public:
    static constexpr size_t kFileMaxBytes = 8 * 1024 * 1024;
    static constexpr size_t kMaxDevices = 4096;

    // Appends one entry per accepted Device element (Type 0-6). true when the root element was
    // found, even without devices; false on a parse failure or missing root (entries untouched).
    // An ONVIF camera's element may hold <RtspTransport>udp</RtspTransport> (identity.rtsp_udp),
    // written only when UDP was chosen.
    static bool Parse(std::string_view xml, std::vector<DeviceListEntry>* entries);
    // With a store: each password that the file keeps in it is read from it, and a file that
    // still holds a password in plain text is saved again at once, which moves every password
    // into the store (and out of the last good copy). home is the data folder.
    static bool Load(const std::string& path, std::vector<DeviceListEntry>* entries,
                     SecretStore* store = nullptr, const std::string& home = {});

    // true when xml parses and has the root element (what Parse accepts).
    static bool IsGood(std::string_view xml);

    // Entries with password_in_store get the reference, the others their password.
    static std::string Format(const std::vector<DeviceListEntry>& entries);
    // With a store the passwords go there first (a password the store refuses stays in the
    // file); once the file is written, the store's device items of this home that neither the
    // file nor its last good copy refers to are removed (deleted devices, changed accounts).
    static bool Save(const std::string& path, const std::vector<DeviceListEntry>& entries,
                     SecretStore* store = nullptr, const std::string& home = {});

    static constexpr const char* kStoreMarker = "secret-service";
    // The attributes of an entry's item in the store.
    static SecretStore::Attributes StoreAttributes(const DeviceListEntry& entry,
                                                   const std::string& home);
};

}  // namespace vantor::client
