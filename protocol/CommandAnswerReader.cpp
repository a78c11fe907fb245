/*
 * Reads the answers of a command channel one after another and hands each to a callback. For each
 * answer, run reads the fixed head, lets CheckAnswerHead classify it, reads the announced payload
 * and passes it to decode, which yields either the payload itself or its deciphered text. Both
 * buffers are reused for the next answer, so the callback must copy what it wants to keep. Staying
 * in step with the stream is the main rule: the announced bytes are consumed even when an answer
 * is dropped.
 */
#include "CommandAnswerReader.h"

#include <cstring>
#include <new>

#include "DebugOut.h"
#include "platform/sync/LockGuard.h"

namespace vantor {

namespace {
// Sized for the largest accepted payload, plus one byte for the terminator that decode writes.
constexpr size_t kTextBufferBytes = CipherOutputBytes(kAnswerBufferBytes) + 1;
}

// For the three long codes lenHigh normally holds the upper 16 bits: len 0x2000 with lenHigh 1
// gives 0x12000, or 73728 bytes. The value 0x0100 would stand for 0x1000000 by that rule but means
// no extension, and kLenHighHuge expresses that amount instead.
uint32_t AnswerPayloadBytes(const CmdHead& head) {
    uint32_t n = head.len;
    if (head.cmd != kAnswerLongBlock && head.cmd != kAnswerSnapshot &&
        head.cmd != kAnswerLongList) {
        return n;
    }
    if (head.lenHigh == kLenHighPlain) {
        return n;
    }
    if (head.lenHigh == kLenHighHuge) {
        return n + kLenHighHugeAdd;
    }
    return n | (static_cast<uint32_t>(head.lenHigh) << 16);
}

// The length is 0 for a bad start code or an empty answer. For kOversize it still holds the full
// size, which run needs to skip the payload. Exactly kAnswerBufferBytes is accepted.
HeadCheck CheckAnswerHead(const CmdHead& head, uint32_t* payloadBytes) {
    *payloadBytes = 0;
    if (head.startcode != kStartCodePlain && head.startcode != kStartCodeCiphered) {
        return HeadCheck::kBadStart;
    }
    if (head.len == 0) {
        return HeadCheck::kEmpty;
    }
    *payloadBytes = AnswerPayloadBytes(head);
    return *payloadBytes > kAnswerBufferBytes ? HeadCheck::kOversize : HeadCheck::kPayload;
}

CommandAnswerReader::CommandAnswerReader()
    : payload_(new(std::nothrow) uint8_t[kAnswerBufferBytes + 1]),
      text_(new(std::nothrow) uint8_t[kTextBufferBytes]) {}

CommandAnswerReader::~CommandAnswerReader() = default;

// Returns the answer's length, or -1 to drop it. On success *answer points into the caller's
// payload or into text_, so it lasts only until that buffer is filled again.
int CommandAnswerReader::decode(uint16_t startcode, uint16_t cmd,
                                const uint8_t key[kSessionKeyBytes], CriticalLock* cipherLock,
                                const uint8_t* payload, uint32_t payloadBytes,
                                const uint8_t** answer) {
    if (payloadBytes > kAnswerBufferBytes || text_ == nullptr) {
        return -1;
    }
    // A snapshot is passed through whatever its start code says, as its bytes are an image and not
    // text.
    if (startcode != kStartCodeCiphered || cmd == kAnswerSnapshot) {
        *answer = payload;
        return static_cast<int>(payloadBytes);
    }
    if (key == nullptr) {
        return -1;
    }
    const size_t blockBytes = CipherOutputBytes(payloadBytes);
    long done;
    // The lock is optional and covers the decrypt call alone, so other users of it do not wait for
    // the scan or the callback.
    if (cipherLock != nullptr) {
        LockGuard guard(*cipherLock);
        done = decrypt(key, payload, payloadBytes, text_.get());
    } else {
        done = decrypt(key, payload, payloadBytes, text_.get());
    }
    if (done != static_cast<long>(blockBytes)) {
        DebugOut("answer 0x%x could not be deciphered, dropped\n", cmd);
        return -1;
    }
    // The text ends at its first zero byte; without one the whole deciphered block counts.
    const void* zero = std::memchr(text_.get(), 0, blockBytes);
    size_t textLen = zero ? static_cast<const uint8_t*>(zero) - text_.get() : blockBytes;
    if (textLen > kDecipheredTextBytes - 1) {
        DebugOut("answer 0x%x deciphers to %zu bytes, more than %zu, dropped\n", cmd, textLen,
                 kDecipheredTextBytes - 1);
        return -1;
    }
    // With no zero byte found, this index equals blockBytes, which is why text_ has a spare byte.
    text_[textLen] = 0;
    *answer = text_.get();
    return static_cast<int>(textLen);
}

CommandAnswerReader::EndReason CommandAnswerReader::run(const Context& ctx,
                                                        const AnswerHandler& onAnswer) {
    if (payload_ == nullptr || text_ == nullptr) {
        return EndReason::kNoMemory;
    }
    char* payload = reinterpret_cast<char*>(payload_.get());
    // The flag is tested once per answer, so a stop takes effect only after the current reads
    // return. Without a flag the loop runs until a read fails or a start code is wrong.
    while (ctx.running == nullptr || ctx.running->load()) {
        DebugOut("=================RecvCommandProcess start=========================\n");
        CmdHead head;
        if (PPPP_IndeedRead(ctx.read, ctx.channel, reinterpret_cast<char*>(&head), sizeof head) !=
            0) {
            return EndReason::kReadError;
        }
        uint32_t n = 0;
        HeadCheck check = CheckAnswerHead(head, &n);
        // Ends the loop because a wrong start code means the position in the stream is lost, and
        // no following head could be relied on.
        if (check == HeadCheck::kBadStart) {
            DebugOut("00---cmdhead.startcode == %x", head.startcode);
            return EndReason::kBadStart;
        }
        // Published before the payload is looked at, so empty and dropped answers update it too.
        if (ctx.cmdType != nullptr) {
            ctx.cmdType->store(head.startcode);
        }
        DebugOut("01 ---cmdhead.cmd === %x cmdType=%x", head.cmd, head.startcode);
        if (check == HeadCheck::kEmpty) {
            continue;
        }

        if (check == HeadCheck::kOversize) {
            // Consume what the head announced so the next head is read where it starts.
            for (uint32_t left = n; left > 0;) {
                // Reads in pieces no larger than the buffer: 300000 bytes go as 131072, 131072 and
                // 37856.
                uint32_t piece = left < kAnswerBufferBytes ? left : kAnswerBufferBytes;
                if (PPPP_IndeedRead(ctx.read, ctx.channel, payload, static_cast<int>(piece)) != 0) {
                    return EndReason::kReadError;
                }
                left -= piece;
            }
            DebugOut("answer 0x%x of %u bytes exceeds the %zu-byte answer buffer, dropped\n",
                     head.cmd, n, kAnswerBufferBytes);
            continue;
        }

        if (PPPP_IndeedRead(ctx.read, ctx.channel, payload, static_cast<int>(n)) != 0) {
            return EndReason::kReadError;
        }
        DebugOut("2----nDataLen == %d", static_cast<int>(n));
        // Answers are handed on as texts; a plain one must end inside the buffer too.
        payload_[n] = 0;
        const uint8_t* answer = nullptr;
        int answerLen =
            decode(head.startcode, head.cmd, ctx.key, ctx.cipherLock, payload_.get(), n, &answer);
        // An answer that decode rejects is skipped without ending the loop, since its payload has
        // been read completely. Length 0 still reaches the callback, for a text that deciphers to
        // an empty string.
        if (answerLen >= 0 && onAnswer) {
            onAnswer(head.cmd, answer, answerLen);
        }
        DebugOut("=================RecvCommandProcess end=========================\n");
    }
    return EndReason::kStopped;
}

}  // namespace vantor
