// A settings page's record <-> the values its form shows. Reading turns the record the device
// delivered into one text per field; writing checks every value first (the first refusal names
// its field and nothing is written) and then builds the record to send, starting from the
// device's own record so fields the page does not show go back unchanged.
//
// Form values: texts as typed; numbers in decimal; check boxes "0"/"1"; choices and time zones
// the list index ("-1": none selected, the record's value is kept); schedules the 21 words in
// decimal separated by commas.
//
// Thread: any (pure functions).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "SettingsPageTable.h"

namespace vantor::client {

using FormValues = std::map<std::string, std::string>;

struct FormError {
    enum class Kind {
        kNone,
        kAddress,      // not a dotted IPv4 address
        kPort,         // not 1-65535
        kTooLong,      // longer than the field (limit: the bytes it holds)
        kRange,        // a number outside [low, high]
        kAlias,        // a forbidden character in a device name
        kAccount,      // an account name or password that is not 1-16 letters and digits
        kFtpInterval,  // not 0 or 30-3600
    };
    Kind kind = Kind::kNone;
    std::string key;  // the field
    int low = 0;      // kTooLong: the byte limit; kRange: the bounds
    int high = 0;
    explicit operator bool() const { return kind != Kind::kNone; }
};

class RecordForm {
  public:
    static FormValues Read(const PageLayout& layout, const std::vector<unsigned char>& record);
    // Checks all values against the layout; the first failing field in page order.
    static FormError Check(const PageLayout& layout, const FormValues& form);
    // Checks, then builds the record written with layout.set_type into *out (set_bytes long).
    // current: the device's record as received (zero-padded to record_bytes).
    static FormError BuildWrite(const PageLayout& layout, const FormValues& form,
                                const std::vector<unsigned char>& current,
                                std::vector<unsigned char>* out);
    // The time record that sets the device's clock to this computer's: now and the computer's
    // zone (seconds west of UTC), the rest of the device's record kept.
    static std::vector<unsigned char> TimeSyncRecord(const PageLayout& layout,
                                                     const std::vector<unsigned char>& current,
                                                     int64_t now_utc, int32_t offset_west);
    // The client text entry (DevClientText) that explains a refusal.
    static int TextEntry(FormError::Kind kind);
    // The captions a choice field offers (count and stored values); for tests and widgets.
    static int ChoiceCount(const FieldLayout& f);
    static int32_t ChoiceValue(const FieldLayout& f, int index);
    static int ChoiceIndex(const FieldLayout& f, int32_t value);

    static int32_t ReadInt(const std::vector<unsigned char>& record, int offset);
    static void WriteInt(std::vector<unsigned char>* record, int offset, int32_t value);
};

}  // namespace vantor::client
