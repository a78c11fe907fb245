/*
 * Turns the text of camera.xml into device entries and back. Load reads the whole file and hands
 * the text to Parse; a failed read goes to the same ParseImpl with a hand-made parse result, so
 * both kinds of failure end in a log line and false. Save passes the text from Format to the
 * atomic writer, with IsGood as the check on content. Accepted devices are appended to the
 * caller's vector, which is not cleared first.
 */
#include "DeviceListFile.h"

#include <pugixml.hpp>

#include <sstream>

#include "AtomicFile.h"
#include "DebugOut.h"
#include "TextField.h"

namespace vantor::client {

// The kind code is the index: 2 gives "switch", while -1 or kKindCount gives an empty string, not
// null. A new kind needs its text at the same position, or its entry would be a null pointer.
const char* KindText(int32_t kind) {
    static const char* const kTexts[kKindCount] = {"ipc",       "wvr",       "switch",
                                                   "alram_ipc", "door_bell", "no_ptz_ipc"};
    return (kind >= 0 && kind < kKindCount) ? kTexts[kind] : "";
}

// On false the identity keeps its old host. A host of exactly kDeviceHostMaxBytes is still
// accepted.
bool SetIdentityHost(DeviceIdentity& identity, std::string_view host) {
    if (host.size() > kDeviceHostMaxBytes) {
        return false;
    }
    CopyTextField(identity.host, host);
    return true;
}

namespace {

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
        // The count includes entries the vector held before the call. Reaching the limit only ends
        // the reading: the result is still true, with the devices taken so far.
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
        // Filled step by step and pushed only at the end, so a device refused half-way leaves
        // nothing in the list.
        DeviceListEntry e;
        e.kind = kind;
        // pugixml reads a missing child as an empty string, so an absent field does not reject the
        // device. The name comes before the host because the log line below needs it.
        CopyTextField(e.identity.name, dev.child("Name").text().get());
        if (!SetIdentityHost(e.identity, dev.child("IP").text().get())) {
            // Never cut: the shortened name could reach some other host.
            DebugOut("camera.xml: host of device %s longer than %zu bytes, device skipped.\n",
                     FieldText(e.identity.name).c_str(), kDeviceHostMaxBytes);
            continue;
        }
        CopyTextField(e.identity.user, dev.child("Username").text().get());
        CopyTextField(e.identity.password, dev.child("Pwd").text().get());
        CopyTextField(e.identity.device_id, dev.child("ID").text().get());
        e.identity.port = static_cast<uint16_t>(dev.child("Port").text().as_uint(0) & 0xFFFF);
        e.identity.video_mode = dev.child("VideoMode").text().as_int(0);
        e.identity.connection_mode = dev.child("P2P").text().as_int(0);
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

bool DeviceListFile::Load(const std::string& path, std::vector<DeviceListEntry>* entries) {
    std::string content;
    if (!AtomicFile::Read(path, kFileMaxBytes, &content)) {
        pugi::xml_parse_result missing;
        // Whatever made the read fail, the log shows pugixml's text for a file that was not found.
        missing.status = pugi::status_file_not_found;
        return ParseImpl(missing, pugi::xml_document(), entries);
    }
    return Parse(content, entries);
}

bool DeviceListFile::IsGood(std::string_view xml) {
    pugi::xml_document doc;
    return doc.load_buffer(xml.data(), xml.size()) && doc.child("Devices");
}

std::string DeviceListFile::Format(const std::vector<DeviceListEntry>& entries) {
    pugi::xml_document doc;
    pugi::xml_node decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    // Added even for an empty list: without the root element, IsGood and Parse would both refuse
    // the text.
    pugi::xml_node root = doc.append_child("Devices");
    for (const DeviceListEntry& e : entries) {
        const DeviceIdentity& id = e.identity;
        pugi::xml_node dev = root.append_child("Device");
        // pugixml copies the text and escapes characters such as & and < on saving, so a name like
        // A&B comes back from Parse unchanged.
        dev.append_child("Name").text().set(FieldText(id.name).c_str());
        dev.append_child("IP").text().set(FieldText(id.host).c_str());
        dev.append_child("Port").text().set(static_cast<unsigned>(id.port));
        dev.append_child("Username").text().set(FieldText(id.user).c_str());
        dev.append_child("Pwd").text().set(FieldText(id.password).c_str());
        dev.append_child("VideoMode").text().set(id.video_mode);
        dev.append_child("P2P").text().set(id.connection_mode);
        dev.append_child("ID").text().set(FieldText(id.device_id).c_str());
        // Parse skips a device that has no Type, so this element decides whether the entry can be
        // read back.
        dev.append_child("Type").text().set(e.kind);
    }
    std::ostringstream out;
    doc.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

bool DeviceListFile::Save(const std::string& path, const std::vector<DeviceListEntry>& entries) {
    if (!AtomicFile::WriteKeepingLastGood(path, Format(entries), AtomicFile::kSecretMode,
                                          kFileMaxBytes, &IsGood)) {
        DebugOut("save camera.xml failed.\n");
        return false;
    }
    DebugOut("save camera.xml succ.\n");
    return true;
}

}  // namespace vantor::client
