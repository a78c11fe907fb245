// The purposes of a device's outstanding snapshot requests, oldest first.
//
// The camera answers every snapshot request with the same parameter (9998) and no word of
// who asked, so an alarm's picture and a device-list thumbnail can only be told apart by the
// order of the answers: the device answers its command channel in order. A request that is
// never answered (refused by the library, lost with the connection) would shift every later
// answer onto the wrong purpose, so entries expire after kAnswerWindowMs and the queue is
// cleared at each connect.
//
// Thread: any; one internal lock. Push runs on the thread that asks (user interface for
// thumbnails, camera library for alarms), Pop on the camera library's answer thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include "platform/sync/CriticalLock.h"

namespace vantor::client {

class SnapshotRequests {
  public:
    static constexpr int kThumbnail = 0;  // purpose code of a thumbnail request
    // Added to an alarm's purpose when its picture is asked for a second time (the first
    // answer was not a picture): a second bad answer is not asked again.
    static constexpr int kAskedAgain = 1 << 20;
    static constexpr size_t kMaxOutstanding = 16;
    static constexpr int64_t kAnswerWindowMs = 20000;

    // Records a request for purpose (an alarm code, or kThumbnail) made at now_ms. When the
    // queue is full the oldest request is given up.
    void Push(int purpose, int64_t now_ms);
    // Takes back the newest request (the library refused to send it).
    void DropNewest();
    // The purpose of the answer arriving at now_ms: the oldest request still within the
    // answer window. An answer nobody is waiting for counts as a thumbnail.
    int Pop(int64_t now_ms);
    void Clear();
    size_t size() const;

  private:
    struct Entry {
        int purpose;
        int64_t requested_ms;
    };
    mutable vantor::CriticalLock mu_;
    std::deque<Entry> entries_;  // guarded by mu_
};

}  // namespace vantor::client
