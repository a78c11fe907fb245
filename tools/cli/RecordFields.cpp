#include "RecordFields.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>

#include "darvel.h"
#include "record_fields.h"

namespace vantor::cli {
namespace {

const char* const kDays[] = {"sun", "mon", "tue", "wed", "thu", "fri", "sat"};

// Generated field names live as long as the tables.
const char* Name(const std::string& s) {
    static std::deque<std::string> pool;
    pool.push_back(s);
    return pool.back().c_str();
}

void AddField(std::vector<FieldDef>& out, const records::FieldDesc& f, size_t base,
              const std::string& prefix) {
    using records::FieldType;
    if (f.type == FieldType::kSchedule) {
        for (int d = 0; d < 7; ++d) {
            for (int p = 0; p < 3; ++p) {
                out.push_back({Name(prefix + f.name + "_" + kDays[d] + "_" + std::to_string(p)),
                               base + f.offset + 4 * size_t(d * 3 + p), 4, false});
            }
        }
        return;
    }
    const bool text = f.type == FieldType::kText;
    if (f.count == 1) {
        out.push_back(
            {prefix.empty() ? f.name : Name(prefix + f.name), base + f.offset, f.width, text});
        return;
    }
    for (int i = 0; i < f.count; ++i) {
        out.push_back({Name(prefix + f.name + std::to_string(i) + f.suffix),
                       base + f.offset + f.width * size_t(i), f.width, text});
    }
}

}  // namespace

std::vector<RecordDef> RecordsOf(std::span<const records::RecordDesc> table) {
    std::vector<RecordDef> out;
    for (const records::RecordDesc& r : table) {
        RecordDef d{r.name, r.get_type, r.set_type, r.size, {}};
        for (int i = 0; i < r.repeat; ++i) {
            const std::string prefix =
                r.repeat > 1 ? std::string(r.prefix) + std::to_string(i) + "_" : std::string();
            for (const records::FieldDesc& f : r.fields) {
                if (f.listed) {
                    AddField(d.fields, f, r.stride * size_t(i), prefix);
                }
            }
        }
        out.push_back(std::move(d));
    }
    return out;
}

const std::vector<RecordDef>& Records() {
    static const std::vector<RecordDef> kRecords = RecordsOf(records::kDarvelRecords);
    return kRecords;
}

// Accepts the text only if all of it is one number within min and max, both included. On failure
// *out keeps its former value, so callers may preset a default.
bool ParseInt(const std::string& text, long long min, long long max, long long* out) {
    if (text.empty()) {
        return false;
    }
    // strtoll sets errno on overflow but does not clear it on success. A value left by an earlier
    // call would make a good number look like an overflow.
    errno = 0;
    char* end = nullptr;
    // Base 0 lets the prefix choose the base, so "0x2701" and "9985" give the same type.
    long long v = strtoll(text.c_str(), &end, 0);
    // The tests catch, in order, overflow of long long, text without digits, trailing characters
    // as in "12x", and values outside the range.
    if (errno != 0 || end == text.c_str() || *end != '\0' || v < min || v > max) {
        return false;
    }
    *out = v;
    return true;
}

// A number is compared with the set type as well as the get type, so either one finds the record.
// Text that does not parse as a number is compared by name alone.
const RecordDef* FindRecord(const std::string& nameOrType) {
    long long type = 0;
    bool numeric = ParseInt(nameOrType, 0, 0xFFFF, &type);
    for (const RecordDef& d : Records()) {
        if (nameOrType == d.name || (numeric && (d.getType == type || d.setType == type))) {
            return &d;
        }
    }
    return nullptr;
}

// Compares get types alone, unlike FindRecord: a set type does not find its record here.
const RecordDef* RecordOfType(int type) {
    for (const RecordDef& d : Records()) {
        if (d.getType == type) {
            return &d;
        }
    }
    return nullptr;
}

// Produces one line per field in table order, each ended by a newline. An empty result means the
// record was too short or has no fields.
std::string FormatRecord(const RecordDef& def, const void* record, size_t size) {
    std::string out;
    // The offsets reach up to def.size, so a shorter buffer would be read past its end. A longer
    // one is accepted and its extra bytes are not printed.
    if (size < def.size) {
        return out;
    }
    const char* base = static_cast<const char*>(record);
    for (const FieldDef& f : def.fields) {
        out += f.name;
        out += " = ";
        if (f.text) {
            // A text may fill its field completely and then has no terminating zero, so the length
            // search stops at the field width.
            out.append(base + f.offset, strnlen(base + f.offset, f.size));
        } else {
            // Copied instead of read through a cast pointer, because the buffer need not be
            // aligned for an integer. The bytes are taken in the host's order and as signed, so
            // four 0xFF bytes print as -1.
            int32_t v;
            memcpy(&v, base + f.offset, sizeof(v));
            out += std::to_string(v);
        }
        out += '\n';
    }
    return out;
}

// The record must hold at least def.size bytes; no size is passed in, so the caller has to check
// that first. Any error returns before the first write, leaving the record unchanged.
std::string ApplyAssignment(const RecordDef& def, void* record, const std::string& assignment) {
    // The first '=' splits the text, so a value may contain more of them: "pwd=a=b" sets pwd to
    // "a=b". A missing name, as in "=5", is refused.
    size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
        return "expected FIELD=VALUE, got \"" + assignment + "\"";
    }
    std::string name = assignment.substr(0, eq);
    std::string value = assignment.substr(eq + 1);
    char* base = static_cast<char*>(record);
    for (const FieldDef& f : def.fields) {
        if (name != f.name) {
            continue;
        }
        if (f.text) {
            // The comparison keeps one byte free for the terminating zero: a 64-byte field takes
            // at most 63 bytes.
            if (value.size() >= f.size) {
                return "value of " + name + " is longer than " + std::to_string(f.size - 1) +
                       " bytes";
            }
            // The whole field is cleared before the copy, which supplies the terminator and
            // removes the rest of a longer old text. An empty value therefore clears the field.
            memset(base + f.offset, 0, f.size);
            memcpy(base + f.offset, value.data(), value.size());
            return "";
        }
        long long v = 0;
        // An empty value is refused for integers. Values above 2147483647 are refused too, so a
        // word with all bits set has to be written as -1.
        if (!ParseInt(value, INT32_MIN, INT32_MAX, &v)) {
            return "value of " + name + " is not a 32-bit integer: \"" + value + "\"";
        }
        // The range check above guarantees that this cast keeps the value.
        int32_t w = static_cast<int32_t>(v);
        memcpy(base + f.offset, &w, sizeof(w));
        return "";
    }
    return "record " + std::string(def.name) + " has no field \"" + name + "\"";
}

}  // namespace vantor::cli
