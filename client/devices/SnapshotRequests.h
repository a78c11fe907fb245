// The purposes of a device's outstanding snapshot requests, oldest first.
//
// The camera answers every snapshot request with the same parameter (9998) and no word of
// who asked, so an alarm's picture and a device-list thumbnail cannot be told apart by the
// answer. Every answer is a picture of the moment the device took it, so an answer serves
// whichever request needs it most: an alarm's request waiting takes the next answer before
// any thumbnail does, however old the thumbnail's request. Matched strictly in order, one
// unanswered request (refused by the device, an ONVIF fetch that failed, an answer lost with
// a slow link) handed the alarm's own answer to a thumbnail, and the alarm had no photo.
// Entries expire after kAnswerWindowMs (an answer later than that is not the alarm's any
// more), and the queue is cleared at each connect.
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
    // queue is full the oldest thumbnail request is given up (the oldest alarm's when all
    // are alarms).
    void Push(int purpose, int64_t now_ms);
    // Takes back the newest request (the library refused to send it).
    void DropNewest();
    // The purpose of the answer arriving at now_ms: the oldest alarm request still within the
    // answer window, else the oldest thumbnail request within it. Expired requests are
    // dropped. An answer nobody is waiting for counts as a thumbnail.
    int Pop(int64_t now_ms);
    void Clear();
    size_t size() const;

  private:
    void ExpireLocked(int64_t now_ms);

    struct Entry {
        int purpose;
        int64_t requested_ms;
    };
    mutable vantor::CriticalLock mu_;
    std::deque<Entry> entries_;  // guarded by mu_
};

}  // namespace vantor::client
