/*
 * Turns the time stamps of successive frames into a wait in milliseconds, after the unpaced flag
 * and the stream's end rule are checked.
 */
#include "PlaybackPacer.h"

#include "MediaFrameHead.h"

namespace vantor {

int PlaybackPacer::Next(uint8_t kind, uint32_t seconds, uint16_t milliseconds, uint32_t sequence) {
    if (unpaced_) {
        return 0;
    }
    if (rule_ == KindRule::kCamera) {
        if (kind == kFrameCameraAudio || kind == kFramePlaybackEnd) {
            return 0;
        }
    } else {
        if (kind == kFrameRecorderPlaybackEnd) {
            ended_ = true;
            return kEndPause_ms;
        }
        if (ended_) {
            return -1;
        }
    }
    int64_t pause = kDefaultPause_ms;
    if (havePrevious_ && sequence == lastSequence_ + 1) {
        // From 10 s 900 ms to 11 s 100 ms this gives 100 - 900 = -800, and the added second makes
        // it 200 ms.
        pause = static_cast<int64_t>(milliseconds) - lastMilliseconds_;
        if (seconds != lastSeconds_) {
            pause += 1000;
        }
    }
    havePrevious_ = true;
    lastSeconds_ = seconds;
    lastMilliseconds_ = milliseconds;
    lastSequence_ = sequence;
    if (pause < 0) {
        return 0;
    }
    return pause > kMaxPause_ms ? kMaxPause_ms : static_cast<int>(pause);
}

}  // namespace vantor
