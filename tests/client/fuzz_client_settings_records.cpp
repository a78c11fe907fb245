// Settings records and Wi-Fi scan answers come from devices: any bytes must read into a form
// without leaving their fields, and a form read from them must either be refused or build a
// record of exactly the size the library takes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "client/settings/RecordForm.h"
#include "client/settings/SettingsPageTable.h"
#include "client/settings/WifiScanList.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace vantor::client;
    if (size < 1) {
        return 0;
    }
    const bool nas = (data[0] & 0x80) != 0;
    const int which = data[0] & 0x0F;
    const std::vector<unsigned char> bytes(data + 1, data + size);
    for (const ScannedNetwork& n : WifiScanList::Parse(bytes.data(), bytes.size(), nas)) {
        if (n.ssid.size() > 64 || n.mac.size() > 64) {
            std::abort();
        }
    }
    const auto pages = SettingsPageTables::ListPages(nas);
    const PageLayout* layout =
        SettingsPageTables::For(pages[static_cast<size_t>(which) % pages.size()], nas);
    if (layout == nullptr || layout->fields.empty()) {
        return 0;
    }
    // The sheet keeps the record zero-padded (or cut) to the library's size.
    std::vector<unsigned char> record(bytes);
    record.resize(static_cast<size_t>(layout->record_bytes), 0);
    const FormValues form = RecordForm::Read(*layout, record);
    for (const FieldLayout& f : layout->fields) {
        const auto it = form.find(f.key);
        if (it == form.end()) {
            std::abort();
        }
        if ((f.kind == FieldKind::kText || f.kind == FieldKind::kPassword) &&
            it->second.size() > static_cast<size_t>(f.width)) {
            std::abort();
        }
    }
    std::vector<unsigned char> out;
    if (!RecordForm::BuildWrite(*layout, form, record, &out) &&
        out.size() != static_cast<size_t>(layout->set_bytes)) {
        std::abort();
    }
    return 0;
}
