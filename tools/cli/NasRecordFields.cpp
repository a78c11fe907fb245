/*
 * Builds the recorder record table from records::kNasRecords on first use, then searches it in
 * order by exact name or by number. Results point into that lasting table, or are null.
 */
#include "NasRecordFields.h"

#include "record_fields.h"

namespace vantor::cli {

const std::vector<RecordDef>& NasRecords() {
    static const std::vector<RecordDef> kRecords = RecordsOf(records::kNasRecords);
    return kRecords;
}

const RecordDef* FindNasRecord(const std::string& nameOrType) {
    long long type = 0;
    bool numeric = ParseInt(nameOrType, 0, 0xFFFF, &type);
    for (const RecordDef& d : NasRecords()) {
        if (nameOrType == d.name || (numeric && (d.getType == type || d.setType == type))) {
            return &d;
        }
    }
    return nullptr;
}

}  // namespace vantor::cli
