#include "AviWriter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "RecordFolder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tarsil {

// The allocation can fail; open() tests packet_ before anything else, so the write methods can
// rely on it once a file is open.
AviWriter::AviWriter() : packet_(av_packet_alloc()) {}

AviWriter::~AviWriter() {
    close();
    av_packet_free(&packet_);
}

namespace {

// The errno behind a failed libavformat call: its own code when it carries one, else what the
// output's last write met.
int errnoOf(int rc, const AVIOContext* pb) {
    if (pb && pb->error < 0) {
        return AVUNERROR(pb->error);
    }
    return rc < 0 && rc > -4096 ? AVUNERROR(rc) : EIO;
}

}  // namespace

bool AviWriter::open(const std::string& path, Codec codec, int width, int height, int fps) {
    close();
    error_ = 0;
    if (!packet_) {
        return false;
    }
    if (avformat_alloc_output_context2(&context_, nullptr, "avi", path.c_str()) < 0) {
        context_ = nullptr;
        return false;
    }
    AVStream* video = avformat_new_stream(context_, nullptr);
    AVStream* audio = video ? avformat_new_stream(context_, nullptr) : nullptr;
    if (!audio) {
        close();
        return false;
    }
    video->time_base = AVRational{1, fps};
    video->avg_frame_rate = AVRational{fps, 1};
    video->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    video->codecpar->codec_id = codec == Codec::H265    ? AV_CODEC_ID_HEVC
                                : codec == Codec::Mjpeg ? AV_CODEC_ID_MJPEG
                                                        : AV_CODEC_ID_H264;
    video->codecpar->width = width;
    video->codecpar->height = height;
    audio->time_base = AVRational{1, kAudioRate};
    audio->codecpar->codec_type = AVMEDIA_TYPE_AUDIO;
    audio->codecpar->codec_id = AV_CODEC_ID_PCM_ALAW;
    audio->codecpar->sample_rate = kAudioRate;
    av_channel_layout_default(&audio->codecpar->ch_layout, 1);
    audio->codecpar->bits_per_coded_sample = 8;
    audio->codecpar->block_align = 1;
    audio->codecpar->bit_rate = kAudioRate * 8;
    // avio_open creates files world-readable; the recording is made private first.
    RecordFolder::setBeingWritten(path, true);
    int rc = 0;
    if (!RecordFolder::createPrivateFile(path) ||
        (rc = avio_open(&context_->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
        error_ = rc < 0 ? AVUNERROR(rc) : (errno != 0 ? errno : EIO);
        avformat_free_context(context_);
        context_ = nullptr;
        RecordFolder::setBeingWritten(path, false);
        return false;
    }
    if ((rc = avformat_write_header(context_, nullptr)) < 0) {
        error_ = errnoOf(rc, context_->pb);
        avio_closep(&context_->pb);
        avformat_free_context(context_);
        context_ = nullptr;
        RecordFolder::setBeingWritten(path, false);
        return false;
    }
    path_ = path;
    lockFd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd_ >= 0) {
        ::flock(lockFd_, LOCK_EX | LOCK_NB);  // a name just made free: nobody else holds it
    }
    videoFrames_ = 0;
    audioSamples_ = 0;
    fps_ = fps > 0 ? fps : 1;
    unflushedFrames_ = 0;
    avio_flush(context_->pb);  // the header is on disk before the first frame
    if (context_->pb->error < 0) {
        error_ = errnoOf(0, context_->pb);
        close();
        return false;
    }
    return true;
}

bool AviWriter::writeVideo(const MediaFrame& frame) {
    if (!context_) {
        return false;
    }
    // Everything before a key frame (a whole group of pictures) goes to the file first; a
    // long group is pushed out once a second as well.
    if (unflushedFrames_ > 0 && (frame.key || unflushedFrames_ >= fps_)) {
        avio_flush(context_->pb);
        unflushedFrames_ = 0;
    }
    if (context_->pb->error < 0) {
        error_ = errnoOf(0, context_->pb);  // an earlier write failed: nothing more goes in
        return false;
    }
    packet_->data = const_cast<uint8_t*>(frame.bytes());
    packet_->size = static_cast<int>(frame.payload);
    packet_->stream_index = 0;
    packet_->pts = packet_->dts = videoFrames_;
    packet_->duration = 1;
    packet_->flags = frame.key ? AV_PKT_FLAG_KEY : 0;
    // Arrival order is already interleaved; the plain write keeps memory flat.
    int rc = av_write_frame(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (rc < 0 || context_->pb->error < 0) {
        error_ = errnoOf(rc, context_->pb);
        return false;
    }
    ++videoFrames_;
    ++unflushedFrames_;
    return true;
}

bool AviWriter::writeAudio(const MediaFrame& frame) {
    // Returns false for skipped audio just as for a failed write, so the caller cannot tell the
    // two apart from the result.
    if (!context_ || frame.widthOrRate != kAudioRate || frame.rateOrChannels != 1) {
        return false;
    }
    packet_->data = const_cast<uint8_t*>(frame.bytes());
    packet_->size = static_cast<int>(frame.payload);
    packet_->stream_index = 1;
    packet_->pts = packet_->dts = audioSamples_;
    packet_->duration = static_cast<int64_t>(frame.payload);
    packet_->flags = AV_PKT_FLAG_KEY;
    int rc = av_write_frame(context_, packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    if (rc < 0) {
        return false;
    }
    // Advances by samples: a 160-byte payload moves the audio clock by 20 ms.
    audioSamples_ += static_cast<int64_t>(frame.payload);
    return true;
}

uint64_t AviWriter::bytesWritten() const {
    if (!context_ || !context_->pb) {
        return 0;
    }
    // This is the logical position, which includes bytes still in the I/O buffer. It lacks the
    // index that close() adds, and is 0 once closed.
    int64_t at = avio_tell(context_->pb);
    return at > 0 ? static_cast<uint64_t>(at) : 0;
}

void AviWriter::close() {
    if (!context_) {
        return;
    }
    av_write_trailer(context_);
    avio_closep(&context_->pb);
    avformat_free_context(context_);
    context_ = nullptr;
    if (lockFd_ >= 0) {
        ::close(lockFd_);  // drops the flock
        lockFd_ = -1;
    }
    RecordFolder::setBeingWritten(path_, false);
}

}  // namespace tarsil
