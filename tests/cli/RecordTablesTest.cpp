// The records' descriptor tables, as the command line reads them: every field inside its
// record and clear of the others, and the printed lines exactly as they were before the tables
// were shared (scripts parse them).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "record_fields.h"
#include "tools/cli/NasRecordFields.h"
#include "tools/cli/RecordFields.h"

using namespace vantor;
using namespace vantor::cli;

namespace {

// Every byte of a record belongs to at most one field; every field fits its record.
void CheckLayout(std::span<const records::RecordDesc> table) {
    for (const records::RecordDesc& r : table) {
        std::vector<const char*> owner(r.size, nullptr);
        for (int rep = 0; rep < r.repeat; ++rep) {
            for (const records::FieldDesc& f : r.fields) {
                const size_t want = f.type == records::FieldType::kInt        ? 4
                                    : f.type == records::FieldType::kSchedule ? 84
                                                                              : f.width;
                EXPECT_EQ(f.width, want) << r.name << "." << f.name;
                EXPECT_GE(f.width, 1u) << r.name << "." << f.name;
                const size_t begin = r.stride * size_t(rep) + f.offset;
                const size_t end = begin + f.width * size_t(f.count);
                ASSERT_LE(end, r.size) << r.name << "." << f.name << " runs past the record";
                for (size_t b = begin; b < end; ++b) {
                    EXPECT_EQ(owner[b], nullptr) << r.name << "." << f.name << " overlaps "
                                                 << (owner[b] ? owner[b] : "") << " at " << b;
                    owner[b] = f.name;
                }
            }
        }
    }
}

// The dump the golden file holds: each record printed from a patterned block (texts cut by
// NULs every 13 bytes), then each field's name, offset, width and text flag.
std::string Dump(const std::vector<RecordDef>& records) {
    std::string out;
    char line[256];
    for (const RecordDef& d : records) {
        std::vector<unsigned char> buf(d.size + 16);
        for (size_t i = 0; i < buf.size(); ++i) {
            buf[i] = static_cast<unsigned char>('A' + (i * 7) % 26);
        }
        for (size_t i = 0; i < buf.size(); i += 13) {
            buf[i] = 0;
        }
        std::snprintf(line, sizeof(line), "[%s %d %d %zu %zu]\n", d.name, d.getType, d.setType,
                      d.size, d.fields.size());
        out += line;
        out += FormatRecord(d, buf.data(), buf.size());
        for (const FieldDef& f : d.fields) {
            std::snprintf(line, sizeof(line), "  %s %zu %zu %d\n", f.name, f.offset, f.size,
                          f.text);
            out += line;
        }
    }
    return out;
}

}  // namespace

TEST(RecordTables, FieldsStayInsideTheirRecordAndApart) {
    CheckLayout(records::kDarvelRecords);
    CheckLayout(records::kNasRecords);
}

TEST(RecordTables, PrintedRecordsMatchTheKeptPrintout) {
    std::ifstream golden(VANTOR_RECORD_PRINTOUT);
    ASSERT_TRUE(golden) << VANTOR_RECORD_PRINTOUT;
    std::stringstream want;
    want << golden.rdbuf();
    EXPECT_EQ(Dump(Records()) + Dump(NasRecords()), want.str());
}
