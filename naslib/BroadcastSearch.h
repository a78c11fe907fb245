// LAN search for recorders: a 4-byte UDP request (protocol/LanSearchWire.h) to the search port
// of the broadcast address, and a receive thread that hands the payload of every reply
// (behind its magic and reply code) to the search callback. The destination is
// 255.255.255.255 unless VANTOR_BROADCAST_ADDR names another IPv4 address.
//
// Thread: the owner serialises Open/Search/Close (the library's search lock); the callback runs on
// the receive thread. Close joins the receive thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "protocol/LanSearchWire.h"

#include "morsk.h"

namespace vantor::morsk {

inline constexpr int kNasSearchWait_ms = 100;
inline constexpr int kNasSearchRecvBufferBytes = 32768;

class BroadcastSearch {
  public:
    explicit BroadcastSearch(int port = MORSK_SEARCH_PORT);
    ~BroadcastSearch();
    BroadcastSearch(const BroadcastSearch&) = delete;
    BroadcastSearch& operator=(const BroadcastSearch&) = delete;

    // 1 when the socket is ready (bound to a random port from 1000, receive thread running).
    int Open();
    // The bytes sent (4) or -1.
    int Search(MorskSearchCallback cb, void* user);
    void Close();

    // The reply payload of a datagram, or nullptr when its head is not a search reply.
    static const char* ReplyPayload(const char* datagram, size_t length);
    int localPort() const { return localPort_; }

  private:
    void ReceiveLoop();

    int port_;
    int socket_ = -1;
    int localPort_ = 0;
    uint32_t destination_ = 0;  // network order
    std::atomic<bool> stop_{true};
    std::atomic<MorskSearchCallback> cb_{nullptr};
    std::atomic<void*> user_{nullptr};
    std::thread receiver_;
};

}  // namespace vantor::morsk
