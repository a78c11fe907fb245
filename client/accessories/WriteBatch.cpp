/*
 * Hands out records in strict turns: Next() marks one as out, and only Done() clears that mark and
 * decides whether the batch goes on, fails or succeeds.
 */
#include "WriteBatch.h"

#include <utility>

namespace vantor::client {

void WriteBatch::Start(std::vector<NasAlarmValue> records) {
    records_ = std::move(records);
    next_ = 0;
    out_ = false;
    failure_ = 0;
    state_ = records_.empty() ? State::kIdle : State::kRunning;
}

const NasAlarmValue* WriteBatch::Next() {
    if (state_ != State::kRunning || out_ || next_ >= records_.size()) {
        return nullptr;
    }
    out_ = true;
    // The pointer leads into records_, so it is good only until the next Start() replaces the
    // list.
    return &records_[next_++];
}

void WriteBatch::Done(bool ok, int failure) {
    if (state_ != State::kRunning || !out_) {
        return;  // an answer nobody waits for
    }
    out_ = false;
    if (!ok) {
        state_ = State::kFailed;
        failure_ = failure;
    } else if (next_ >= records_.size()) {
        state_ = State::kSucceeded;
    }
}

}  // namespace vantor::client
