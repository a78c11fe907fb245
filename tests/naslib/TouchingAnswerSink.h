// An answer sink for the recorder fuzz targets: reads every byte it is given, so a record
// shorter than its reported size is caught by the sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>

#include "naslib/AnswerDispatcher.h"

namespace vantor::morsk::test {

struct TouchingAnswerSink : NasAnswerSink {
    size_t bytes = 0;
    void OnRecord(int, const void* r, int size) override {
        const auto* p = static_cast<const uint8_t*>(r);
        for (int i = 0; i < size; ++i) {
            bytes += p[i];
        }
    }
    void OnResult(int, int) override {}
    void OnRecordFile(const NasRecordFileEntry& e) override { bytes += e.name[255]; }
    void OnAccountResult(int) override {}
    void OnFollowUp(int) override {}
};

}  // namespace vantor::morsk::test
