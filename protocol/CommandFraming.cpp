/*
 * Turns requests into packets for the writer thread and takes them off the queue again.
 * BuildRequestPayload pads and enciphers a request as cmdType asks, and AddCommandToBuf sets a
 * head before the result and queues both behind a CmdQueueEntry. AddTcpCommandToBuf queues the
 * bare request behind its entry instead. DequeuePacket finds the end of a packet from the entry's
 * packetLen alone, so both writers must count there exactly the bytes they put after the entry.
 */
#include "CommandFraming.h"

#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <thread>

#include "DebugOut.h"
#include "platform/sync/LockGuard.h"

namespace vantor {

// AddCommandToBuf allocates exactly this many bytes and takes any other result of
// BuildRequestPayload as a failure, so the two functions must agree on the form of each cmdType.
size_t RequestPayloadBytes(int cmdType, size_t len) {
    if (cmdType == 0) {
        return kHandshakeMarkerBytes + PaddedRequestBytes(len);
    }
    if (cmdType == kStartCodeCiphered) {
        return PaddedRequestBytes(len);
    }
    return len;
}

size_t BuildRequestPayload(int cmdType, const uint8_t key[kSessionKeyBytes],
                           CriticalLock* cipherLock, const void* request, size_t len, uint8_t* out,
                           size_t outBytes) {
    size_t payload = RequestPayloadBytes(cmdType, len);
    if (payload > outBytes) {
        return 0;
    }
    if (cmdType != 0 && cmdType != kStartCodeCiphered) {
        if (len > 0) {
            std::memcpy(out, request, len);
        }
        return len;
    }
    size_t markerBytes = cmdType == 0 ? kHandshakeMarkerBytes : 0;
    std::memcpy(out, kHandshakeMarker, markerBytes);
    // The marker stays unciphered: block starts behind it, and only the padded part goes through
    // encrypt, in place.
    uint8_t* block = out + markerBytes;
    size_t padded = PaddedRequestBytes(len);
    if (len > 0) {
        std::memcpy(block, request, len);
    }
    // At least one zero byte is always added: 100 bytes become 128 with 28 zeros, and 128 become
    // 192 with 64.
    std::memset(block + len, 0, padded - len);
    long done;
    if (cipherLock != nullptr) {
        LockGuard guard(*cipherLock);
        done = encrypt(key, block, padded, block);
    } else {
        done = encrypt(key, block, padded, block);
    }
    // Any count other than the full padded length is a failure, so a partly enciphered block never
    // reaches the queue.
    return done == static_cast<long>(padded) ? payload : 0;
}

int AddCommandToBuf(CommandQueue& queue, int cmdType, const uint8_t key[kSessionKeyBytes],
                    CriticalLock* cipherLock, int cmd, const void* request, size_t len,
                    int cipheredPause_ms) {
    if (len > kMaxCommandLen) {
        DebugOut("command large than MAX_COMMAND_LEN\n");
        return 0;
    }
    DebugOut("=================AddCommandToBuf start=========================\n");

    const bool plain = cmdType != 0 && cmdType != kStartCodeCiphered;
    const size_t payloadLen = RequestPayloadBytes(cmdType, len);
    std::unique_ptr<uint8_t[]> ciphered;
    const void* payload = request;
    // A plain request is queued straight from the caller's memory. The other forms need a buffer
    // that outlives this block, because writeParts reads it further down.
    if (!plain) {
        ciphered.reset(new (std::nothrow) uint8_t[payloadLen]);
        if (ciphered == nullptr || BuildRequestPayload(cmdType, key, cipherLock, request, len,
                                                       ciphered.get(), payloadLen) != payloadLen) {
            return 0;
        }
        payload = ciphered.get();
        // BuildRequestPayload has released the cipher lock by now, so the pause delays this caller
        // only; the packet is not queued until it ends.
        if (cmdType == kStartCodeCiphered && cipheredPause_ms > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(cipheredPause_ms));
        }
    }
    DebugOut("cmdType:%x len:%d\n", cmdType, static_cast<int>(payloadLen));

    // The head's len is 16 bits; a payload that does not fit it cannot fit the queue either
    // (kMaxCommandLen keeps every accepted plain request below 65 536).
    if (payloadLen > 0xFFFF) {
        return 0;
    }
    // packetLen counts head and payload but not the entry. A 100-byte request under 0x0A02 gives a
    // payload of 128, a packetLen of 136 and a return value of 156.
    CmdQueueEntry entry{0, static_cast<uint32_t>(cmd),
                        static_cast<uint32_t>(payloadLen + sizeof(CmdHead)), 0, 0};
    // The start code is the plain one even when the payload is enciphered.
    CmdHead head{kStartCodePlain, static_cast<uint16_t>(cmd), static_cast<uint16_t>(payloadLen), 0};
    const CommandQueue::Part parts[] = {
        {&entry, sizeof entry}, {&head, sizeof head}, {payload, payloadLen}};
    if (queue.writeParts(parts, 3) == 0) {
        return 0;
    }
    DebugOut("=================AddCommandToBuf end=========================\n");
    return static_cast<int>(payloadLen + kQueuedOverheadBytes);
}

int AddTcpCommandToBuf(CommandQueue& queue, int cmd, const void* request, size_t len) {
    if (len >= kTcpMaxCommandLen) {
        DebugOut("command large than MAX_COMMAND_LEN");
        return 0;
    }
    CmdQueueEntry entry{0, static_cast<uint32_t>(cmd), static_cast<uint32_t>(len), 0, 0};
    const CommandQueue::Part parts[] = {{&entry, sizeof entry}, {request, len}};
    if (queue.writeParts(parts, 2) == 0) {
        return 0;
    }
    return static_cast<int>(len + sizeof entry);
}

DequeueResult DequeuePacket(CommandQueue& queue, CmdQueueEntry* entry, uint8_t* buffer,
                            size_t bufferBytes) {
    if (queue.read(entry, sizeof *entry) != sizeof *entry) {
        return DequeueResult::kEmpty;
    }
    size_t n = entry->packetLen;
    // An empty TCP request is queued as an entry alone; it still counts as a packet, and buffer
    // stays untouched.
    if (n == 0) {
        return DequeueResult::kPacket;
    }
    if (queue.used() < n) {
        // Entry and packet are always written together; a mismatch means the ring is no
        // longer framed, and nothing after this point can be trusted.
        queue.clear();
        return DequeueResult::kCleared;
    }
    if (n <= bufferBytes) {
        queue.read(buffer, n);
        return DequeueResult::kPacket;
    }
    // Larger than the writer's buffer: drop this packet whole so the next entry is in step.
    DebugOut("queued packet of %zu bytes exceeds the %zu-byte writer buffer, dropped\n", n,
             bufferBytes);
    // The packet leaves in pieces the stack can hold: 10000 bytes go as 4096, 4096 and 1808.
    uint8_t scratch[4096];
    while (n > 0) {
        size_t piece = n < sizeof scratch ? n : sizeof scratch;
        if (queue.read(scratch, piece) != piece) {
            queue.clear();
            return DequeueResult::kCleared;
        }
        n -= piece;
    }
    return DequeueResult::kDropped;
}

}  // namespace vantor
