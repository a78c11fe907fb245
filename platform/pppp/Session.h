// One transport session: a connected TCP socket (after the handshake) carrying the six
// channels as frames (pppp_wire.h). One I/O thread sends keep-alives and whatever a writer or
// a reader could not: write() puts its bytes on the (non-blocking) socket itself when no one
// else is sending, and read() sends the credit it owes the same way. Receiving works alike: a
// reader waiting for bytes reads the socket itself when no one else does (and hands on what
// belongs to other channels), so a request and its answer cost one wake-up on each side, as
// over a plain socket, and a bulk transfer needs no thread besides its writer and its reader.
// The I/O thread reads only while no caller is waiting in read().
//
// Threads: any number of callers may use the public functions at once; each channel is meant
// to have one reader. The I/O thread never calls out of the transport. Blocking: read() waits
// at most its time-out, close(true) at most kGracefulCloseMs; everything else returns at once
// (write() may spend one non-blocking writev).
// Ownership: sessions are shared (std::shared_ptr); a caller keeps its reference for the length
// of a call, so a close from another thread wakes it but never frees memory under it.
//
// Results are the API's codes: 0 alive, ERROR_PPPP_SESSION_CLOSED_REMOTE (the peer closed, the
// connection broke or the peer broke the protocol), ERROR_PPPP_SESSION_CLOSED_TIMEOUT (nothing
// heard for kDeadIntervals keep-alive intervals), ERROR_PPPP_SESSION_CLOSED_CALLED (closed here).
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <thread>
#include <vector>

#include "ByteQueue.h"
#include "FrameParser.h"
#include "PPPP_API.h"
#include "platform/sync/CriticalLock.h"
#include "platform/sync/ThreadAnnotations.h"
#include "pppp_wire.h"

namespace vantor::pppp {

class Session final : private FrameParser::Sink {
  public:
    // Bytes a channel may hold written but not yet on the wire. A write that would pass it is
    // refused whole with ERROR_PPPP_REMOTE_SITE_BUFFER_FULL; callers pace with checkBuffer().
    static constexpr size_t kSendCapBytes = PPPP_SEND_BUFFER_CAP_BYTES;
    static_assert(kSendCapBytes <= ByteQueue::kMaxSpareBlocks * ByteQueue::kBlockBytes,
                  "a full send queue must fit in the blocks a queue keeps for reuse");
    // Bytes per channel the peer may send before we have read them (our receive window).
    static constexpr uint32_t kReceiveWindowBytes = 4 * 1024 * 1024;
    // Read bytes are granted back in steps of half the window: the peer still has the other
    // half in flight while a grant travels, and each grant is a send here and a wake-up there,
    // which a bulk transfer paid every eighth of the window before.
    static constexpr uint32_t kGrantThresholdBytes = kReceiveWindowBytes / 2;
    static constexpr int kGracefulCloseMs = 1000;
    static constexpr size_t kInputBufferBytes = 256 * 1024;
    // While callers read the socket the I/O thread leaves it alone and looks again this
    // often, so it takes over without being woken when readers stop calling. A turn that
    // outlasts one look wakes it as it ends instead.
    static constexpr int kReceiveHandBackMs = 50;
    // A reader of at least kDirectReadMinBytes between frames reads this much, so small frames
    // cost one read and most of a large payload of its own channel goes straight into its
    // buffer.
    static constexpr size_t kHeadReadBytes = 4096;
    static constexpr size_t kDirectReadMinBytes = 16 * 1024;

    struct Params {
        sockaddr_in local{};
        sockaddr_in remote{};
        char deviceId[kDeviceIdFieldBytes] = {};
        int lanSearch = 0;
        uint32_t peerWindowBytes = kMinWindowBytes;  // credit the peer granted per channel
        bool relayed = false;        // the ICE path goes through a relay (session byte 81)
        uint8_t relayTransport = 0;  // how this side reaches its relay (byte 83, IceBridge)
        bool lan = false;            // found and made on the local network (session byte 82)
    };

    // Takes ownership of the connected socket fd (handshake already done).
    Session(int fd, const Params& params);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the I/O thread; false when it cannot be created (the session is then dead).
    bool start();

    // Queues all of size bytes or nothing. Returns size, ERROR_PPPP_INVALID_PARAMETER,
    // ERROR_PPPP_REMOTE_SITE_BUFFER_FULL or the session's error.
    int write(uint8_t channel, const char* data, int size);
    // See PPPP_Read.
    int read(uint8_t channel, char* data, int* size, uint32_t timeout_ms);
    // 0 while alive, else the session's error. Fills info (when not null) either way.
    int check(st_PPPP_Session* info);
    int checkBuffer(uint8_t channel, uint32_t* unsentWriteBytes, uint32_t* unreadBytes);
    // Closes the session (gracefully: queued data first, within kGracefulCloseMs). 0 the first
    // time, ERROR_PPPP_SESSION_CLOSED_CALLED after. Joins the I/O thread.
    int close(bool graceful);

    const Params& params() const { return params_; }

  private:
    using Clock = std::chrono::steady_clock;

    struct OutFrame {
        uint8_t head[kFrameHeadBytes + 4];
        uint32_t headBytes = 0;  // head plus inline control payload
        int channel = -1;        // data frames: payload is at the front of that send queue
        uint32_t dataBytes = 0;
        uint32_t sent = 0;  // of headBytes + dataBytes
    };

    struct Channel {
        ByteQueue send;                        // written, not yet on the wire
        uint32_t sendCredit = 0;               // bytes the peer lets us send
        bool frameCommitted = false;           // a data frame of this channel is in outFrames_
        ByteQueue recv;                        // received, not yet read
        uint32_t windowLeft = 0;               // bytes the peer may still send us
        uint32_t pendingGrant = 0;             // read but not yet granted back
        size_t needBytes = 0;                  // what a blocked reader still waits for (0: nobody)
        std::condition_variable_any readable;  // waited on with mutex_ held
    };

    void ioLoop() EXCLUDES(sendMutex_, mutex_);
    // What a write of size bytes on channel c is refused with (closing, the session's end, the
    // send cap), or 0.
    int writeRefusalLocked(const Channel& c, int size) const REQUIRES(mutex_);
    // write() once it holds the send lock: sends the caller's bytes itself (straight from its
    // buffer when nothing waits before them); handOver is set when the I/O thread must finish.
    int writeWithSendLock(uint8_t channel, const char* data, int size, bool* handOver)
        REQUIRES(sendMutex_) EXCLUDES(mutex_);
    // Only the I/O thread adds keep-alives (mayPing).
    void fillOutFramesLocked(Clock::time_point now, bool mayPing) REQUIRES(sendMutex_, mutex_);
    void addControlLocked(uint8_t type, uint8_t channel, const uint8_t* payload, uint32_t n)
        REQUIRES(sendMutex_, mutex_);
    // A control frame carrying n bytes of payload.
    static OutFrame controlFrame(uint8_t type, uint8_t channel, const uint8_t* payload, uint32_t n);
    // The credit frame for channel's read-but-ungranted bytes, which count as granted from now.
    OutFrame takeGrantLocked(uint8_t channel) REQUIRES(mutex_);
    bool writeOut() REQUIRES(sendMutex_) EXCLUDES(mutex_);  // false on a socket error
    // false on end of stream, socket error or protocol violation
    // Reads at most `most` bytes a turn; *gotAny (when given) is set once bytes came.
    bool readIn(size_t most, bool byIoThread, bool* gotAny) REQUIRES(recvMutex_) EXCLUDES(mutex_);
    // Parses the first n bytes of input_, just read, and wakes whoever they concern; false
    // once the stream ended or broke.
    bool absorb(size_t n, bool byIoThread) REQUIRES(recvMutex_) EXCLUDES(mutex_);
    // Waits (poll) until the socket is readable or the deadline; false on a socket error.
    bool waitReadable(Clock::time_point deadline) REQUIRES(recvMutex_);
    // Sends channel's read-but-ungranted credit once it reaches kGrantThresholdBytes.
    void grantLocked(uint8_t channel) REQUIRES(mutex_);
    // A reader with nothing to take reads the socket itself until bytes came or the deadline:
    // true when it took the receiving turn (and has given it back), false when someone else
    // has it (the caller then waits to be woken). Payload of its own channel is read straight
    // into out (at most `wanted` bytes, their count in *direct); what belongs to others is
    // queued for them. *handedOver is set when the turn brought nothing of this channel and
    // passed to a reader that bytes came for: the caller then waits to be woken. Called and
    // returns with mutex_ held.
    bool receiveInCaller(Clock::time_point deadline, uint8_t channel, uint8_t* out, size_t wanted,
                         size_t* direct, bool* handedOver) REQUIRES(mutex_);
    // FrameParser::Sink, called by absorb() with mutex_ held.
    bool dataBegins(uint8_t channel, uint32_t length) override REQUIRES(mutex_);
    void data(uint8_t channel, const uint8_t* bytes, size_t n) override REQUIRES(mutex_);
    bool credit(uint8_t channel, uint32_t bytes) override REQUIRES(mutex_);
    void failLocked(int status) REQUIRES(mutex_);
    void wakeLocked() REQUIRES(mutex_);
    void notifyReaderLocked(uint8_t channel) REQUIRES(mutex_);
    bool sendQueuesEmptyLocked() const REQUIRES(mutex_);
    // Some channel has queued bytes, credit for them and no frame on its way.
    bool sendableLocked() const REQUIRES(mutex_);
    void sendCloseBestEffort() REQUIRES(sendMutex_);

    // Immutable after construction.
    const Params params_;
    const Clock::time_point started_;
    const int keepAliveMs_;

    // Owned by the I/O thread.
    int wakeFd_;
    std::thread io_;

    // Receiving: the I/O thread or a caller's thread in read(), whoever holds recvMutex_.
    // Lock order: recvMutex_ before sendMutex_ before mutex_ (a holder of mutex_ only tries it).
    CriticalLock recvMutex_ ACQUIRED_BEFORE(sendMutex_);
    std::vector<uint8_t> input_ GUARDED_BY(recvMutex_);
    FrameParser parser_ GUARDED_BY(recvMutex_);
    bool touched_[kChannelCount] = {};  // channels that got data in this read (recvMutex_)
    unsigned turnChannels_ = 0;         // bit per channel that got data this turn (recvMutex_)
    std::atomic<Clock::rep> lastRecv_;  // steady ticks of the last bytes in

    // Sending: the I/O thread or a caller's thread in write(), whoever holds sendMutex_.
    // fd_ is changed (closed, set to -1) only by the I/O thread as it ends, under recvMutex_ and
    // sendMutex_; the I/O thread itself reads it freely.
    CriticalLock sendMutex_ ACQUIRED_BEFORE(mutex_);
    int fd_;
    std::vector<OutFrame> outFrames_ GUARDED_BY(sendMutex_);  // and mutex_ to fill
    bool socketBlocked_ GUARDED_BY(sendMutex_) = false;
    Clock::time_point lastSend_ GUARDED_BY(sendMutex_);

    // Guarded by mutex_.
    CriticalLock mutex_;
    Channel channels_[kChannelCount] GUARDED_BY(mutex_);
    int status_ GUARDED_BY(mutex_) = 0;
    bool closing_ GUARDED_BY(mutex_) = false;  // a close is under way: writes fail
    bool stopIo_ GUARDED_BY(mutex_) = false;   // the I/O thread should send CLOSE and end
    bool wakePending_ GUARDED_BY(mutex_) = false;
    bool ioRunning_ GUARDED_BY(mutex_) = false;
    bool callerReceives_ GUARDED_BY(mutex_) = false;  // a caller has the receiving turn
    uint64_t turnsTaken_ GUARDED_BY(mutex_) = 0;      // receiving turns callers took
    bool turnEndWakesIo_ GUARDED_BY(mutex_) = false;  // the turn's end wakes the I/O thread
    bool receiveEnded_ GUARDED_BY(mutex_) = false;    // the socket gave its end or an error
    bool creditCame_ GUARDED_BY(mutex_) = false;      // the I/O thread may now send more
    std::condition_variable_any drained_;             // send queues emptied or the session ended
};

}  // namespace vantor::pppp
