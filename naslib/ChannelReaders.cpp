/*
 * Runs the receive loops of the recorder's channels over an injected read function. Both loops
 * read a fixed head, check its length field, read that many bytes into a reused buffer and hand
 * the result to a callback. Their End value tells the caller why the loop ended.
 * NasAlarmFromPayload is separate from the loops and turns one alarm payload into a client code.
 */
#include "ChannelReaders.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "RecordDecoder.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"

namespace vantor::morsk {
namespace {
constexpr int kDiscardChunkBytes = 32768;
}  // namespace

NasMediaReader::NasMediaReader(size_t maxData)
    : maxData_(maxData), buffer_(kMediaFrameHeadBytes + maxData) {}

// The running flag is tested between frames, so a stop takes effect after the current reads
// return. If such a read fails, the result is kReadError and not kStopped.
NasMediaReader::End NasMediaReader::Run(const ChannelReadFn& read, int channel,
                                        const std::atomic<bool>& running, const Deliver& deliver) {
    if (!buffer_.Reserve(kMediaFrameHeadBytes)) {
        return End::kNoMemory;
    }
    while (running) {
        if (PPPP_IndeedRead(read, channel, buffer_.data(), kMediaFrameHeadBytes) != 0) {
            return End::kReadError;
        }
        MediaFrameHead head;
        std::memcpy(&head, buffer_.data(), sizeof head);
        // Checked before the length is used for the allocation and the cast to int.
        if (head.dataLen > maxData_) {
            DebugOut("channel %d: frame of %u bytes exceeds %zu, reader ends", channel,
                     head.dataLen, maxData_);
            return End::kOversize;
        }
        // The second argument covers the head already in the buffer, which is delivered together
        // with the data.
        if (!buffer_.Reserve(kMediaFrameHeadBytes + head.dataLen, kMediaFrameHeadBytes)) {
            return End::kNoMemory;
        }
        if (head.dataLen > 0 &&
            PPPP_IndeedRead(read, channel, buffer_.data() + kMediaFrameHeadBytes,
                            static_cast<int>(head.dataLen)) != 0) {
            return End::kReadError;
        }
        if (deliver) {
            deliver(buffer_.data(), static_cast<int>(kMediaFrameHeadBytes + head.dataLen));
        }
    }
    return End::kStopped;
}

NasHeadReader::NasHeadReader() : buffer_(kNasAnswerMaxBytes + 1) {}

NasHeadReader::End NasHeadReader::Run(const ChannelReadFn& read, int channel,
                                      const std::atomic<bool>& running, const Deliver& deliver) {
    if (!buffer_.Reserve(1)) {
        return End::kNoMemory;
    }
    while (running) {
        NasCmdHead head;
        if (PPPP_IndeedRead(read, channel, reinterpret_cast<char*>(&head), sizeof head) != 0) {
            return End::kReadError;
        }
        if (head.startcode != kNasStartCode) {
            DebugOut("channel %d: bad start code 0x%04x, reader ends", channel, head.startcode);
            return End::kBadStart;
        }
        // There is no payload to read, so the next bytes are already the next head.
        if (head.len == 0) {
            continue;
        }
        if (head.len > kNasAnswerMaxBytes) {
            DebugOut("channel %d: answer 0x%04x of %u bytes dropped", channel, head.cmd, head.len);
            uint32_t left = head.len;
            while (left > 0) {
                // A piece is limited by the memory held so far, so dropping an answer needs no
                // allocation. With 32768 bytes held, 70000 left are read as 32768, 32768 and 4464.
                const uint32_t chunk =
                    static_cast<uint32_t>(std::min<size_t>(kDiscardChunkBytes, buffer_.capacity()));
                const int n = static_cast<int>(std::min(left, chunk));
                if (PPPP_IndeedRead(read, channel, buffer_.data(), n) != 0) {
                    return End::kReadError;
                }
                left -= static_cast<uint32_t>(n);
            }
            continue;
        }
        // One byte more than the payload, for the terminating zero.
        if (!buffer_.Reserve(head.len + 1u)) {
            return End::kNoMemory;
        }
        if (PPPP_IndeedRead(read, channel, buffer_.data(), static_cast<int>(head.len)) != 0) {
            return End::kReadError;
        }
        buffer_.data()[head.len] = 0;
        if (deliver) {
            deliver(head, buffer_.data(), static_cast<int>(head.len));
        }
    }
    return End::kStopped;
}

bool NasAlarmFromPayload(const char* payload, int length, int* code) {
    if (payload == nullptr || length < 4) {
        return false;
    }
    int32_t type = 0;
    // Copied because the payload pointer need not be aligned for an int32_t.
    std::memcpy(&type, payload, sizeof type);
    DebugOut("alarm type=%d", type);
    int mapped = RecordDecoder::MapAlarmType(type);
    if (mapped < 0) {
        return false;
    }
    // A null code is allowed when the caller only wants to know whether the type is reported.
    if (code != nullptr) {
        *code = mapped;
    }
    return true;
}

}  // namespace vantor::morsk
