// Several entry writes that make one user action (renaming or clearing the four buttons of a
// remote): they go one at a time, each after the recorder has answered the one before, and
// the action succeeds only when every write did. The first failure ends the batch and is the
// action's outcome; writes after it are not sent.
//
// Thread: any (plain value); the page drives it on the user-interface thread.
#pragma once

#include <cstddef>
#include <vector>

#include "morsk_records.h"

namespace vantor::client {

class WriteBatch {
  public:
    enum class State {
        kIdle,       // nothing to send (no record given, or none started)
        kRunning,    // a record is out, or the next is due
        kSucceeded,  // every record was answered with success
        kFailed,     // a record failed: failure() tells how
    };

    // Replaces any batch still running. An empty list leaves the batch idle: nothing is sent.
    void Start(std::vector<NasAlarmValue> records);
    // The record to send now; nullptr when none is due (not running, or one is out).
    const NasAlarmValue* Next();
    // The outcome of the record last handed out by Next(). failure: the caller's own code for
    // how it failed, kept for the first failure.
    void Done(bool ok, int failure = 0);

    State state() const { return state_; }
    int failure() const { return failure_; }
    size_t sent() const { return next_; }
    size_t size() const { return records_.size(); }

  private:
    std::vector<NasAlarmValue> records_;
    size_t next_ = 0;
    bool out_ = false;
    State state_ = State::kIdle;
    int failure_ = 0;
};

}  // namespace vantor::client
