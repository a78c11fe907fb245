#include "RecordAssembler.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/tarsil/AviWriter.h"
#include "platform/tarsil/MediaFrame.h"

namespace pellion {

namespace {

constexpr size_t kHeadBytes = tarsil::kMediaHeadBytes;
constexpr uint32_t kMediaMagic = 0xA815AA55u;

// Reads byte by byte in little-endian order, so the pointer needs no alignment: 55 AA 15 A8 gives
// 0xA815AA55.
uint32_t U32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

}  // namespace

RecordAssembler::RecordAssembler(std::string final_path, uint64_t size_bytes, uint8_t end_kind)
    : final_path_(std::move(final_path)), size_bytes_(size_bytes), end_kind_(end_kind) {}

RecordAssembler::~RecordAssembler() {
    // A finished file is not touched here, because Finish has already reset writer_.
    if (writer_ && writer_->isOpen()) {
        Abandon();
    }
}

void RecordAssembler::BeginResume() {
    // Without an earlier frame there is nothing to compare with, so the first frame of the new
    // attempt is taken as new.
    resuming_ = have_last_;
    ended_ = false;  // the next attempt's stream has its own end
    repeated_at_last_time_ = 0;
}

RecordAssembler::Take RecordAssembler::Add(const uint8_t* frame, size_t length) {
    if (failed_) {
        return Take::kFailed;
    }
    if (ended_) {
        return Take::kEnd;
    }
    if (frame == nullptr || length < kHeadBytes || U32(frame) != kMediaMagic) {
        return Take::kSkipped;
    }
    const uint32_t data_bytes = U32(frame + 16);
    if (data_bytes > length - kHeadBytes) {
        return Take::kSkipped;
    }
    if (frame[4] == end_kind_) {
        ended_ = true;
        return Take::kEnd;
    }
    const int64_t time_ms =
        static_cast<int64_t>(U32(frame + 8)) * 1000 + (frame[6] | frame[7] << 8) % 1000;
    if (resuming_) {
        if (time_ms < last_time_ms_) {
            return Take::kRepeated;
        }
        if (time_ms == last_time_ms_ && repeated_at_last_time_ < written_at_last_time_) {
            ++repeated_at_last_time_;
            return Take::kRepeated;
        }
        resuming_ = false;
    }
    // From here the frame is new: it counts as received whether or not it goes into the file.
    received_ += kHeadBytes + data_bytes;
    if (have_last_ && time_ms == last_time_ms_) {
        ++written_at_last_time_;
    } else {
        have_last_ = true;
        last_time_ms_ = time_ms;
        written_at_last_time_ = 1;
    }

    tarsil::MediaFrame f;
    if (tarsil::MediaFrame::parse(frame, kHeadBytes + data_bytes, f) != tarsil::ParseResult::Ok) {
        return Take::kSkipped;
    }
    if (!writer_) {
        if (!f.isVideo() || !f.key) {
            return Take::kSkipped;  // a file starts with a picture a player can decode
        }
        writer_ = std::make_unique<tarsil::AviWriter>();
        const int fps = f.rateOrChannels > 0 ? f.rateOrChannels : kDefaultFps;
        if (!writer_->open(partial_path(), f.codec, f.widthOrRate, f.heightOrBits, fps)) {
            failed_ = true;
            error_ = "cannot write " + partial_path();
            writer_.reset();
            return Take::kFailed;
        }
    }
    const bool ok = f.isVideo() ? writer_->writeVideo(f) : writer_->writeAudio(f);
    if (!ok) {
        if (!f.isVideo()) {
            return Take::kSkipped;  // audio of another format than the file's
        }
        failed_ = true;
        error_ = "cannot write " + partial_path() + " (disk full?)";
        return Take::kFailed;
    }
    if (f.isVideo()) {
        ++video_frames_;
    }
    return Take::kWritten;
}

bool RecordAssembler::Finish() {
    if (failed_) {
        Abandon();
        return false;
    }
    if (!writer_ || video_frames_ == 0) {
        error_ = "the recording held no picture";
        Abandon();
        return false;
    }
    writer_->close();
    writer_.reset();
    if (std::rename(partial_path().c_str(), final_path_.c_str()) != 0) {
        // The message is built before remove, which could change errno.
        error_ =
            "cannot rename " + partial_path() + " to " + final_path_ + ": " + std::strerror(errno);
        std::remove(partial_path().c_str());
        return false;
    }
    return true;
}

void RecordAssembler::Abandon() {
    if (writer_) {
        writer_->close();
        writer_.reset();
    }
    std::remove(partial_path().c_str());
}

}  // namespace pellion
