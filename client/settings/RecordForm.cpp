#include "RecordForm.h"

#include <cstring>

#include "FieldRules.h"
#include "ScheduleWords.h"
#include "TimeZones.h"
#include "client/core/ClientTexts.h"
#include "client/core/TextField.h"

namespace vantor::client {

namespace {

bool InRecord(const std::vector<unsigned char>& r, int offset, int bytes) {
    return offset >= 0 && bytes >= 0 && static_cast<size_t>(offset) + bytes <= r.size();
}

std::string Words(const std::vector<unsigned char>& r, int offset) {
    std::string out;
    for (int i = 0; i < ScheduleWords::kWords; ++i) {
        if (i > 0) {
            out.push_back(',');
        }
        out += std::to_string(RecordForm::ReadInt(r, offset + 4 * i));
    }
    return out;
}

// The 21 words of a schedule value; false when it does not hold exactly 21 numbers.
bool ParseWords(const std::string& text, int32_t* words) {
    size_t pos = 0;
    for (int i = 0; i < ScheduleWords::kWords; ++i) {
        const size_t end = text.find(',', pos);
        const std::string part = text.substr(pos, end == std::string::npos ? end : end - pos);
        // Words are bit sets: the record keeps them signed, the text may show either form.
        int64_t v = 0;
        bool neg = false;
        size_t k = 0;
        if (!part.empty() && part[0] == '-') {
            neg = true;
            k = 1;
        }
        // A lone minus or an empty part has no digits left. Ten digits cap v at 9999999999, which
        // int64_t holds easily, so the range test below sees the true number.
        if (k >= part.size() || part.size() - k > 10) {
            return false;
        }
        for (; k < part.size(); ++k) {
            if (part[k] < '0' || part[k] > '9') {
                return false;
            }
            v = v * 10 + (part[k] - '0');
        }
        if (neg) {
            v = -v;
        }
        if (v < INT32_MIN || v > static_cast<int64_t>(UINT32_MAX)) {
            return false;
        }
        // Both forms of a full word meet here: 4294967295 and -1 each become the int32_t -1.
        words[i] = static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(v)));
        // A comma has to follow each word except the last. With 20 numbers the 20th has no comma
        // after it and fails; with 22 the 21st still has one and fails too.
        if ((i + 1 < ScheduleWords::kWords) != (end != std::string::npos)) {
            return false;
        }
        pos = end + 1;
    }
    return true;
}

// A key missing from the form counts as empty text. Check then refuses an address, port, number or
// schedule, while a missing choice or zone keeps the record's value and a missing check box is
// written as 0.
std::string Value(const FormValues& form, const char* key) {
    const auto it = form.find(key);
    return it == form.end() ? std::string() : it->second;
}

}  // namespace

// Reads four bytes, lowest first, whatever the byte order of this computer: 2C 01 00 00 gives 300.
// A place outside the record reads as 0, which a caller cannot tell from a stored 0.
int32_t RecordForm::ReadInt(const std::vector<unsigned char>& r, int offset) {
    if (!InRecord(r, offset, 4)) {
        return 0;
    }
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | r[offset + i];
    }
    return static_cast<int32_t>(v);
}

// The reverse of ReadInt, lowest byte first. A place outside the record is skipped without a
// report; the record does not grow.
void RecordForm::WriteInt(std::vector<unsigned char>* r, int offset, int32_t value) {
    if (!InRecord(*r, offset, 4)) {
        return;
    }
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) {
        (*r)[offset + i] = static_cast<unsigned char>(v >> (8 * i));
    }
}

// Captions decide the count when there are any; otherwise min and max do, both included, so 1 to
// 10 gives ten choices.
int RecordForm::ChoiceCount(const FieldLayout& f) {
    if (!f.choices.empty()) {
        return static_cast<int>(f.choices.size());
    }
    return f.max >= f.min ? f.max - f.min + 1 : 0;
}

// The index is not checked here and must lie between 0 and ChoiceCount - 1. Without a value list
// the stored number is min plus the index. A value list has to be as long as its caption list.
int32_t RecordForm::ChoiceValue(const FieldLayout& f, int index) {
    if (!f.values.empty()) {
        return f.values[index];
    }
    return f.min + index;
}

// A stored value that the list lacks gives -1. With the values 0, 2 and 20, a record holding 5
// reads as -1, and BuildWrite then leaves the 5 in place.
int RecordForm::ChoiceIndex(const FieldLayout& f, int32_t value) {
    for (int i = 0; i < ChoiceCount(f); ++i) {
        if (ChoiceValue(f, i) == value) {
            return i;
        }
    }
    return -1;
}

FormValues RecordForm::Read(const PageLayout& layout, const std::vector<unsigned char>& record) {
    FormValues form;
    for (const FieldLayout& f : layout.fields) {
        std::string v;
        switch (f.kind) {
            case FieldKind::kText:
            case FieldKind::kPassword:
            case FieldKind::kAccount:
            case FieldKind::kAlias:
            case FieldKind::kAddress:
            case FieldKind::kReadOnlyText:
                if (InRecord(record, f.offset, f.width)) {
                    v = FieldText(reinterpret_cast<const char*>(record.data() + f.offset),
                                  static_cast<size_t>(f.width));
                }
                break;
            case FieldKind::kPort:
            case FieldKind::kInt:
            case FieldKind::kReadOnlyInt:
                v = std::to_string(ReadInt(record, f.offset));
                break;
            case FieldKind::kCheck:
                v.assign(1, ReadInt(record, f.offset) != 0 ? '1' : '0');
                break;
            case FieldKind::kChoice:
                v = std::to_string(ChoiceIndex(f, ReadInt(record, f.offset)));
                break;
            case FieldKind::kZone:
                v = std::to_string(TimeZones::IndexOf(ReadInt(record, f.offset)));
                break;
            case FieldKind::kSchedule:
                v = Words(record, f.offset);
                break;
        }
        form[f.key] = v;
    }
    return form;
}

// Check boxes, choices, zones and read-only fields pass without a test here; BuildWrite copes with
// odd texts in them by itself.
FormError RecordForm::Check(const PageLayout& layout, const FormValues& form) {
    for (const FieldLayout& f : layout.fields) {
        const std::string v = Value(form, f.key);
        FormError e;
        e.key = f.key;
        switch (f.kind) {
            case FieldKind::kText:
            case FieldKind::kPassword:
                if (!FieldRules::FitsField(v, static_cast<size_t>(f.width))) {
                    e.kind = FormError::Kind::kTooLong;
                    // One byte is kept for the closing NUL, so a 64-byte field takes 63 bytes. The
                    // limit counts UTF-8 bytes, not letters.
                    e.low = f.width - 1;
                }
                break;
            case FieldKind::kAlias:
                if (!FieldRules::AliasAllowed(v)) {
                    e.kind = FormError::Kind::kAlias;
                } else if (!FieldRules::FitsField(v, static_cast<size_t>(f.width))) {
                    e.kind = FormError::Kind::kTooLong;
                    e.low = f.width - 1;
                }
                break;
            case FieldKind::kAccount:
                // There is no width test: the rule allows 16 characters at most, and the account
                // fields are 64 bytes wide.
                if (!FieldRules::AccountTextAllowed(v)) {
                    e.kind = FormError::Kind::kAccount;
                }
                break;
            case FieldKind::kAddress:
                if (!FieldRules::ParseAddress(v)) {
                    e.kind = FormError::Kind::kAddress;
                }
                break;
            case FieldKind::kPort:
                if (!FieldRules::ParsePort(v)) {
                    e.kind = FormError::Kind::kPort;
                }
                break;
            case FieldKind::kInt: {
                const auto n = FieldRules::ParseInt(v);
                // The flag replaces the layout's own range: 10 lies within 0 to 3600 but is
                // refused, because the interval is either 0 or at least 30.
                if (f.interval_ftp) {
                    if (!n || !FieldRules::FtpIntervalAllowed(*n)) {
                        e.kind = FormError::Kind::kFtpInterval;
                    }
                } else if (!n || *n < f.min || *n > f.max) {
                    e.kind = FormError::Kind::kRange;
                    e.low = f.min;
                    e.high = f.max;
                }
                break;
            }
            case FieldKind::kSchedule: {
                int32_t words[ScheduleWords::kWords];
                if (!ParseWords(v, words)) {
                    e.kind = FormError::Kind::kRange;  // only a broken form gets here
                }
                break;
            }
            default:
                break;
        }
        if (e) {
            return e;
        }
    }
    return {};
}

// A refusal leaves *out as it was, since Check runs before the first write. Once Check has passed,
// the results of ParseAddress and ParseInt can be dereferenced for the kinds it covers.
FormError RecordForm::BuildWrite(const PageLayout& layout, const FormValues& form,
                                 const std::vector<unsigned char>& current,
                                 std::vector<unsigned char>* out) {
    if (FormError e = Check(layout, form)) {
        return e;
    }
    if (layout.page == SettingsPage::kInfo) {
        // The name goes alone in its own record.
        out->assign(static_cast<size_t>(layout.set_bytes), 0);
        // The field's offset belongs to the status record, so it is not used: the name starts at
        // byte 0 of a zeroed record.
        if (const FieldLayout* f = SettingsPageTables::Find(layout, "alias")) {
            CopyTextField(reinterpret_cast<char*>(out->data()), out->size(), Value(form, f->key));
        }
        return {};
    }
    *out = current;
    // A shorter record is filled up with zeros and a longer one is cut, so the result has exactly
    // set_bytes bytes.
    out->resize(static_cast<size_t>(layout.set_bytes), 0);
    for (const FieldLayout& f : layout.fields) {
        const std::string v = Value(form, f.key);
        switch (f.kind) {
            case FieldKind::kText:
            case FieldKind::kPassword:
            case FieldKind::kAccount:
            case FieldKind::kAlias:
                if (InRecord(*out, f.offset, f.width)) {
                    CopyTextField(reinterpret_cast<char*>(out->data() + f.offset),
                                  static_cast<size_t>(f.width), v);
                }
                break;
            case FieldKind::kAddress:
                if (InRecord(*out, f.offset, f.width)) {
                    CopyTextField(reinterpret_cast<char*>(out->data() + f.offset),
                                  static_cast<size_t>(f.width), *FieldRules::ParseAddress(v));
                }
                break;
            case FieldKind::kPort:
            case FieldKind::kInt:
                // Ports come this way too; Check has already held them to 1-65535.
                WriteInt(out, f.offset, *FieldRules::ParseInt(v));
                break;
            case FieldKind::kCheck:
                WriteInt(out, f.offset, v == "1" ? 1 : 0);
                break;
            case FieldKind::kChoice: {
                const auto i = FieldRules::ParseInt(v);
                // An index of -1, or text that is no number, leaves the word copied from current.
                if (i && *i >= 0 && *i < ChoiceCount(f)) {
                    WriteInt(out, f.offset, ChoiceValue(f, *i));
                }
                break;
            }
            case FieldKind::kZone: {
                const auto i = FieldRules::ParseInt(v);
                if (i && *i >= 0 && *i < TimeZones::kCount) {
                    WriteInt(out, f.offset, TimeZones::Offsets()[*i]);
                }
                break;
            }
            case FieldKind::kSchedule: {
                int32_t words[ScheduleWords::kWords];
                // The result can be ignored because Check has parsed the same text; a failed parse
                // would leave some words unset.
                ParseWords(v, words);
                for (int i = 0; i < ScheduleWords::kWords; ++i) {
                    WriteInt(out, f.offset + 4 * i, words[i]);
                }
                break;
            }
            case FieldKind::kReadOnlyText:
            case FieldKind::kReadOnlyInt:
                break;
        }
    }
    if (layout.page == SettingsPage::kTime) {
        // A clock value of 0 tells both libraries to leave the device's clock alone; sending
        // back the clock read earlier would set it back by the time the page was open.
        WriteInt(out, 0, 0);
    }
    return {};
}

// Works from the device's record alone: no form is read and Check is not run, so unsaved edits on
// the page do not go along.
std::vector<unsigned char> RecordForm::TimeSyncRecord(const PageLayout& layout,
                                                      const std::vector<unsigned char>& current,
                                                      int64_t now_utc, int32_t offset_west) {
    std::vector<unsigned char> out = current;
    out.resize(static_cast<size_t>(layout.set_bytes), 0);
    WriteInt(&out, 0, static_cast<int32_t>(now_utc));
    if (const FieldLayout* tz = SettingsPageTables::Find(layout, "tz")) {
        // The offset is stored as given, not looked up in the zone list, so it need not be one of
        // the listed zones.
        WriteInt(&out, tz->offset, offset_west);
    }
    return out;
}

// kNone has no text and gives -1, so test the error before using the result as an entry.
int RecordForm::TextEntry(FormError::Kind kind) {
    switch (kind) {
        case FormError::Kind::kAddress:
            return kTextSettingsBadAddress;
        case FormError::Kind::kPort:
            return kTextSettingsBadPort;
        case FormError::Kind::kTooLong:
            return kTextSettingsTooLong;
        case FormError::Kind::kRange:
            return kTextSettingsRange;
        case FormError::Kind::kAlias:
            return kTextSettingsBadAlias;
        case FormError::Kind::kAccount:
            return kTextSettingsBadAccount;
        case FormError::Kind::kFtpInterval:
            return kTextSettingsFtpInterval;
        case FormError::Kind::kNone:
            break;
    }
    return -1;
}

}  // namespace vantor::client
