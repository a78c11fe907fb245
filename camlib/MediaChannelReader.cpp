/*
 * Two loops cut a channel's byte stream into messages: one hands media frames to a consumer, the
 * other reports alarm codes. Both read a fixed-size head first and take from it the length of the
 * payload to read next, so a wrong length would put every later head out of step. The running flag
 * is looked at only between messages, and a failed read ends the loop with a result that tells the
 * caller why.
 */
#include "MediaChannelReader.h"

#include <cstring>
#include <new>
#include <vector>

#include "darvel.h"
#include "protocol/CmdHead.h"
#include "protocol/MediaFrameHead.h"

namespace vantor::darvel {

MediaChannelReader::MediaChannelReader(size_t maxData)
    : maxData_(maxData), buffer_(kMediaFrameHeadBytes + maxData) {}

MediaChannelReader::End MediaChannelReader::Run(const ChannelReadFn& read, int channel,
                                                const std::atomic<bool>& running,
                                                const Deliver& deliver) {
    if (!buffer_.Reserve(kMediaFrameHeadBytes)) {
        return End::kNoMemory;
    }
    while (running.load()) {
        int r = PPPP_IndeedRead(read, channel, buffer_.data(), kMediaFrameHeadBytes);
        if (r < 0) {
            return End::kHeadReadError;
        }
        MediaFrameHead head;
        memcpy(&head, buffer_.data(), sizeof(head));
        lastLength_ = head.dataLen;
        // Checked before the buffer grows, so a length sent by the device cannot demand more
        // memory than the head plus maxData_.
        if (head.dataLen > maxData_) {
            return End::kOversize;
        }
        if (!buffer_.Reserve(kMediaFrameHeadBytes + head.dataLen, kMediaFrameHeadBytes)) {
            return End::kNoMemory;
        }
        if (head.dataLen > 0) {
            // data() is asked for again here, because the buffer may have moved when it grew.
            r = PPPP_IndeedRead(read, channel, buffer_.data() + kMediaFrameHeadBytes,
                                static_cast<int>(head.dataLen));
            if (r < 0) {
                return End::kDataReadError;
            }
        }
        deliver(buffer_.data(), static_cast<int>(kMediaFrameHeadBytes + head.dataLen));
    }
    return End::kStopped;
}

int AlarmChannelReader::MapAlarmKind(uint32_t kind) {
    static const int kCodes[14] = {25, 33, 32, 36, 36, 33, 37, 38, 39, 40, 41, 42, 43, 44};
    // Kind 2 becomes 32, while kind 20 stays 20. Kinds 1 and 5 share code 33, and kinds 3 and 4
    // share 36, so a code cannot be turned back into its kind.
    if (kind < 14) {
        return kCodes[kind];
    }
    return static_cast<int>(kind);
}

AlarmChannelReader::End AlarmChannelReader::Run(const ChannelReadFn& read, int channel,
                                                const std::atomic<bool>& running,
                                                const std::function<void(int code)>& onAlarm,
                                                const std::function<void()>& onClosed) {
    // len is 16 bits: one buffer of the largest payload serves every message.
    std::vector<char> payload(0x10000 + 1);
    while (running.load()) {
        CmdHead head;
        if (PPPP_IndeedRead(read, channel, reinterpret_cast<char*>(&head), sizeof(head)) < 0) {
            return End::kReadError;
        }
        if (head.startcode != kStartCodePlain && head.startcode != kStartCodeCiphered) {
            return End::kBadStart;
        }
        if (head.len == 0) {
            continue;
        }
        if (PPPP_IndeedRead(read, channel, payload.data(), head.len) < 0) {
            return End::kReadError;
        }
        // len is at most 65535, so the terminator stays inside the 65537-byte buffer.
        payload[head.len] = '\0';
        if (head.cmd == kAnswerAlarmClosed) {
            onClosed();
            onAlarm(DARVEL_ALARM_CHANNEL_CLOSED);
            continue;
        }
        if (head.len < kAlarmPayloadMin) {
            continue;
        }
        uint32_t kind = 0;
        memcpy(&kind, payload.data(), sizeof(kind));
        onAlarm(MapAlarmKind(kind));
    }
    return End::kStopped;
}

}  // namespace vantor::darvel
