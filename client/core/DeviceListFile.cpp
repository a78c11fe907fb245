#include "DeviceListFile.h"

#include <pugixml.hpp>

#include <algorithm>
#include <sstream>

#include "AtomicFile.h"
#include "DeviceFingerprint.h"
#include "TextField.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

const char* KindText(int32_t kind) {
    static const char* const kTexts[kKindCount] = {"ipc",       "wvr",        "switch", "alram_ipc",
                                                   "door_bell", "no_ptz_ipc", "onvif"};
    return (kind >= 0 && kind < kKindCount) ? kTexts[kind] : "";
}

bool SetIdentityHost(DeviceIdentity& identity, std::string_view host) {
    if (host.size() > kDeviceHostMaxBytes) {
        return false;
    }
    CopyTextField(identity.host, host);
    return true;
}

namespace {

// An ONVIF camera's RTP transport: "udp"; TCP when absent or anything else.
constexpr char kRtspTransport[] = "RtspTransport";
constexpr char kRtspUdp[] = "udp";

bool ParseImpl(const pugi::xml_parse_result& parsed, const pugi::xml_document& doc,
               std::vector<DeviceListEntry>* entries) {
    if (!parsed) {
        DebugOut("load camera.xml failed.Msg:%s\n", parsed.description());
        return false;
    }
    const pugi::xml_node root = doc.child("Devices");
    if (!root) {
        DebugOut("read camera.xml file error,no found root node.\n");
        return false;
    }
    for (pugi::xml_node dev = root.child("Device"); dev; dev = dev.next_sibling("Device")) {
        if (entries->size() >= DeviceListFile::kMaxDevices) {
            break;
        }
        const pugi::xml_node type = dev.child("Type");
        if (!type || type.text().empty()) {
            continue;
        }
        const int kind = type.text().as_int(-1);
        if (kind < 0 || kind >= kKindCount) {
            continue;
        }
        DeviceListEntry e;
        e.kind = kind;
        CopyTextField(e.identity.name, dev.child("Name").text().get());
        if (!SetIdentityHost(e.identity, dev.child("IP").text().get())) {
            // Never cut: the shortened name could reach some other host.
            DebugOut("camera.xml: host of device %s longer than %zu bytes, device skipped.\n",
                     FieldText(e.identity.name).c_str(), kDeviceHostMaxBytes);
            continue;
        }
        CopyTextField(e.identity.user, dev.child("Username").text().get());
        const pugi::xml_node pwd = dev.child("Pwd");
        e.password_in_store =
            std::string_view(pwd.attribute("store").value()) == DeviceListFile::kStoreMarker;
        CopyTextField(e.identity.password, e.password_in_store ? "" : pwd.text().get());
        CopyTextField(e.identity.device_id, dev.child("ID").text().get());
        e.identity.port = static_cast<uint16_t>(dev.child("Port").text().as_uint(0) & 0xFFFF);
        e.identity.video_mode = dev.child("VideoMode").text().as_int(0);
        e.identity.connection_mode = dev.child("P2P").text().as_int(0);
        e.identity.rtsp_udp = kind == kKindOnvif &&
                              std::string_view(dev.child(kRtspTransport).text().get()) == kRtspUdp;
        std::string fingerprint;
        if (DeviceFingerprint::Normalise(dev.child("Fingerprint").text().get(), &fingerprint)) {
            CopyTextField(e.identity.fingerprint, fingerprint);
        }
        entries->push_back(e);
    }
    return true;
}

}  // namespace

bool DeviceListFile::Parse(std::string_view xml, std::vector<DeviceListEntry>* entries) {
    pugi::xml_document doc;
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.data(), xml.size());
    return ParseImpl(parsed, doc, entries);
}

bool DeviceListFile::Load(const std::string& path, std::vector<DeviceListEntry>* entries,
                          SecretStore* store, const std::string& home) {
    std::string content;
    if (!AtomicFile::Read(path, kFileMaxBytes, &content)) {
        pugi::xml_parse_result missing;
        missing.status = pugi::status_file_not_found;
        return ParseImpl(missing, pugi::xml_document(), entries);
    }
    const size_t first = entries->size();
    if (!Parse(content, entries)) {
        return false;
    }
    bool plain = false;
    int unread = 0;
    for (size_t i = first; i < entries->size(); ++i) {
        DeviceListEntry& e = (*entries)[i];
        if (!e.password_in_store) {
            plain = plain || e.identity.password[0] != '\0';
            continue;
        }
        std::string secret;
        if (store == nullptr ||
            store->Lookup(StoreAttributes(e, home), &secret) != SecretStore::Found::kYes) {
            ++unread;
            continue;
        }
        CopyTextField(e.identity.password, secret);
    }
    if (unread > 0) {
        DebugOut("camera.xml: %d device password(s) are in the Secret Service, which %s.\n", unread,
                 store == nullptr ? "is not running" : "does not have them");
    }
    if (store != nullptr && plain) {
        const std::vector<DeviceListEntry> loaded(entries->begin() + static_cast<long>(first),
                                                  entries->end());
        Save(path, loaded, store, home);
    }
    return true;
}

bool DeviceListFile::IsGood(std::string_view xml) {
    pugi::xml_document doc;
    return doc.load_buffer(xml.data(), xml.size()) && doc.child("Devices");
}

std::string DeviceListFile::Format(const std::vector<DeviceListEntry>& entries) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    pugi::xml_node root = doc.append_child("Devices");
    for (const DeviceListEntry& e : entries) {
        const DeviceIdentity& id = e.identity;
        pugi::xml_node dev = root.append_child("Device");
        dev.append_child("Name").text().set(FieldText(id.name).c_str());
        dev.append_child("IP").text().set(FieldText(id.host).c_str());
        dev.append_child("Port").text().set(static_cast<unsigned>(id.port));
        dev.append_child("Username").text().set(FieldText(id.user).c_str());
        pugi::xml_node pwd = dev.append_child("Pwd");
        if (e.password_in_store) {
            pwd.append_attribute("store") = kStoreMarker;
        } else {
            pwd.text().set(FieldText(id.password).c_str());
        }
        dev.append_child("VideoMode").text().set(id.video_mode);
        dev.append_child("P2P").text().set(id.connection_mode);
        dev.append_child("ID").text().set(FieldText(id.device_id).c_str());
        dev.append_child("Type").text().set(e.kind);
        // Written only when it differs from the default, so a file without it reads as it
        // always did; readers that do not know the element skip it.
        if (e.kind == kKindOnvif && id.rtsp_udp) {
            dev.append_child(kRtspTransport).text().set(kRtspUdp);
        }
        if (id.fingerprint[0] != '\0') {
            dev.append_child("Fingerprint").text().set(FieldText(id.fingerprint).c_str());
        }
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

SecretStore::Attributes DeviceListFile::StoreAttributes(const DeviceListEntry& e,
                                                        const std::string& home) {
    return {{"app", "vantor"},
            {"kind", "device"},
            {"home", home},
            {"device_id", FieldText(e.identity.device_id)},
            {"host", FieldText(e.identity.host)},
            {"port", std::to_string(e.identity.port)},
            {"user", FieldText(e.identity.user)}};
}

namespace {

// Puts the entry's password into the store and leaves the reference in its place; the entry
// stays as it is when the store refuses.
void MoveToStore(DeviceListEntry* e, SecretStore* store, const std::string& home) {
    const DeviceIdentity& id = e->identity;
    const std::string label =
        "Vantor device " + FieldText(id.name) + " (" +
        (id.device_id[0] != '\0' ? FieldText(id.device_id) : FieldText(id.host)) + ")";
    const SecretStore::Attributes key = DeviceListFile::StoreAttributes(*e, home);
    const std::string password = FieldText(id.password);
    // A keyring writes its file for every item stored; most saves change one device, if any.
    std::string held;
    const bool same = store->Lookup(key, &held) == SecretStore::Found::kYes && held == password;
    if (same || store->Store(key, label, password)) {
        e->password_in_store = true;
        CopyTextField(e->identity.password, "");
    } else {
        DebugOut(
            "camera.xml: the Secret Service refused the password of %s, kept in the "
            "file.\n",
            FieldText(id.name).c_str());
    }
}

// Entries as they go into a file: each password into the store where possible. Without a store,
// an entry whose password is empty and that the previous file kept in the store keeps its
// reference: the password could not be read, which is no reason to forget it. (With a store
// every reference was read at start-up, so an empty password there is one the user set.)
std::vector<DeviceListEntry> ForFile(std::vector<DeviceListEntry> entries,
                                     const std::vector<DeviceListEntry>& previous,
                                     SecretStore* store, const std::string& home) {
    for (DeviceListEntry& e : entries) {
        if (e.identity.password[0] == '\0' && store != nullptr) {
            e.password_in_store = false;
            continue;
        }
        if (e.identity.password[0] == '\0') {
            const SecretStore::Attributes key = DeviceListFile::StoreAttributes(e, home);
            e.password_in_store =
                std::any_of(previous.begin(), previous.end(), [&](const DeviceListEntry& p) {
                    return p.password_in_store && DeviceListFile::StoreAttributes(p, home) == key;
                });
            continue;
        }
        e.password_in_store = false;
        if (store != nullptr) {
            MoveToStore(&e, store, home);
        }
    }
    return entries;
}

}  // namespace

bool DeviceListFile::Save(const std::string& path, const std::vector<DeviceListEntry>& entries,
                          SecretStore* store, const std::string& home) {
    std::string previous_text;
    std::vector<DeviceListEntry> previous;
    const bool have_previous = AtomicFile::Read(path, kFileMaxBytes, &previous_text) &&
                               IsGood(previous_text) && Parse(previous_text, &previous);
    const std::vector<DeviceListEntry> written = ForFile(entries, previous, store, home);
    std::vector<DeviceListEntry> backup;
    if (have_previous) {
        // The last good copy must not keep in plain text what the file no longer does.
        const bool plain = std::any_of(previous.begin(), previous.end(), [](const auto& p) {
            return !p.password_in_store && p.identity.password[0] != '\0';
        });
        backup = previous;
        if (store != nullptr && plain) {
            for (DeviceListEntry& p : backup) {
                if (!p.password_in_store && p.identity.password[0] != '\0') {
                    MoveToStore(&p, store, home);
                }
            }
        }
        // A failed backup does not stop the save: the main file is the one that matters.
        (void)AtomicFile::Write(AtomicFile::BackupPath(path),
                                store != nullptr && plain ? Format(backup) : previous_text,
                                AtomicFile::kSecretMode);
    }
    if (!AtomicFile::Write(path, Format(written), AtomicFile::kSecretMode)) {
        DebugOut("save camera.xml failed.\n");
        return false;
    }
    DebugOut("save camera.xml succ.\n");
    if (store != nullptr) {
        std::vector<SecretStore::Attributes> items;
        if (store->Search({{"app", "vantor"}, {"kind", "device"}, {"home", home}}, &items)) {
            for (const SecretStore::Attributes& item : items) {
                auto referred = [&](const DeviceListEntry& e) {
                    return e.password_in_store && StoreAttributes(e, home) == item;
                };
                if (std::none_of(written.begin(), written.end(), referred) &&
                    std::none_of(backup.begin(), backup.end(), referred)) {
                    store->Clear(item);
                }
            }
        }
    }
    return true;
}

}  // namespace vantor::client
