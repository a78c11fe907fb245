// libavcodec decoder for the video codecs of the media frame head. The decoder is (re)opened
// when the codec byte changes. Pictures larger than kMaxPictureSide are refused.
// Thread: the owning player's decode thread only.
#pragma once

#include <functional>

#include "MediaFrame.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace tarsil {

class VideoDecoder {
  public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    // Decodes one frame and hands each finished picture to sink (valid during the call).
    // False when the data could not be decoded (the frame is then just dropped).
    bool decode(const MediaFrame& frame, const std::function<void(const AVFrame*)>& sink);
    void flush();
    // Leaves out the in-loop deblocking filter (H.264, H.265): about a fifth less work, for
    // pictures shown much smaller than they are, where its effect cannot be seen. The
    // pictures that follow predict from unfiltered ones, so the difference grows until the
    // next key frame; switch at key frames. Kept across a codec change.
    void setSkipLoopFilter(bool skip);
    bool skipLoopFilter() const { return skipLoopFilter_; }

  private:
    bool open(Codec codec);
    void close();

    AVCodecContext* context_ = nullptr;
    AVPacket* packet_ = nullptr;
    AVFrame* picture_ = nullptr;
    Codec codec_ = Codec::H264;
    bool skipLoopFilter_ = false;
};

}  // namespace tarsil
