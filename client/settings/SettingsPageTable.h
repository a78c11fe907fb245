// What each settings page shows and writes, for each library: the record types, sizes and
// the fields with their byte offsets, kinds, widths, ranges and captions. The sheet's widgets
// and the record <-> form conversion are both driven by these tables, so a field is described
// once.
//
// Thread: any (constant tables).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "client/core/LanguageTables.h"

namespace vantor::client {

enum class SettingsPage : int {
    kInfo,
    kTime,
    kNetwork,
    kStorage,
    kUsers,
    kMail,
    kFtp,
    kDdns,
    kPtz,
    kAlarm,
    kWifi,
    kNasAlarm,
    kAccessories,
};
inline constexpr int kSettingsPageCount = 13;

enum class FieldKind : uint8_t {
    kText,          // UTF-8 text in a fixed field
    kPassword,      // the same, shown masked
    kAccount,       // account name or password: empty or 1-16 letters and digits
    kAlias,         // device name: no / \ : * " < > | ?
    kAddress,       // dotted IPv4 address
    kPort,          // 1-65535
    kInt,           // decimal integer within [min, max]
    kCheck,         // 0 / 1
    kChoice,        // list index i stores choices[i] (or min + i without a value list)
    kZone,          // time zone: one of the 29 offsets
    kSchedule,      // 21 schedule words
    kReadOnlyText,  // shown, never written
    kReadOnlyInt,   // the same; with choices, a state: values[i] shows as choices[i]
};

// A caption: a language entry, or (entry -1) a fixed text such as a protocol name.
struct Caption {
    LangTag tag;
    int entry;
    const char* fixed = nullptr;
};

struct FieldLayout {
    const char* key;  // the form key; stable, used by tests
    FieldKind kind;
    int offset;  // byte offset in the page's record
    int width;   // text field bytes (terminator included)
    Caption caption;
    int min = 0;  // kInt range; kChoice: value of index 0 without a value list
    int max = 0;
    std::span<const int32_t> values = {};   // kChoice: stored value of each index
    std::span<const Caption> choices = {};  // kChoice: caption of each index
    bool interval_ftp = false;              // kInt: 0 or 30-3600 instead of [min, max]
    const char* shown_by = nullptr;         // a check box's key: shown only while it is ticked
};

struct PageLayout {
    SettingsPage page;
    int get_type;      // 0: the page asks for nothing
    int record_bytes;  // the record as the device delivers it
    int set_type;      // 0: the page writes nothing through the record
    int set_bytes;     // bytes of the record written with set_type
    std::span<const FieldLayout> fields;
};

class SettingsPageTables {
  public:
    // The page of a library (nas: the recorder library); nullptr when that library has none.
    static const PageLayout* For(SettingsPage page, bool nas);
    // The list of a device kind: the pages its list items open, in order.
    static std::span<const SettingsPage> ListPages(bool nas);
    // The DevParamTitle entry of a list item's page.
    static int TitleEntry(SettingsPage page);
    // The page whose answer a parameter message carries for a library (-1: none).
    static int PageOfMessage(unsigned msg, bool nas);
    // The message that carries a page's record (0: none).
    static unsigned MessageOf(SettingsPage page);
    // The message that carries a Wi-Fi scan result.
    static unsigned WifiScanMessage();
    // Wi-Fi scan: the type to ask for and the type of the answer record.
    static int WifiScanType(bool nas);
    static const FieldLayout* Find(const PageLayout& layout, std::string_view key);
    // Whether the page writes anything: a set type and a field the user may change.
    static bool Writes(const PageLayout& layout);
};

}  // namespace vantor::client
