// The audio track of an RTSP source, turned into what the player's listen path and the local
// recorder take: G.711 A-law, 8000 Hz, mono, in blocks of 40 ms. G.711 (mu-law or A-law) and AAC
// tracks are decoded with libavcodec and resampled with libswresample; anything else is left
// unplayed (the video goes on).
//
// Thread: one owner thread (the reader's). Ownership: owns its codec and resampler contexts;
// the block handed to the sink is valid during the call only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVCodecParameters;
struct AVFrame;
struct AVPacket;
struct SwrContext;

namespace vantor::client {

class RtspReaderAudio {
  public:
    static constexpr int kRate = 8000;
    static constexpr size_t kBlockSamples = kRate * 40 / 1000;  // 320
    // A packet's decoded samples past this many are not a camera's audio: dropped.
    static constexpr int kMaxPacketSamples = 48000 * 2;

    using BlockSink = std::function<void(const uint8_t* alaw, size_t count)>;

    RtspReaderAudio() = default;
    ~RtspReaderAudio();
    RtspReaderAudio(const RtspReaderAudio&) = delete;
    RtspReaderAudio& operator=(const RtspReaderAudio&) = delete;

    // True when the track's codec is one we play and its decoder opened; why says otherwise.
    bool open(const AVCodecParameters* par, std::string* why);
    bool isOpen() const { return decoder_ != nullptr; }
    // One packet of the track; every whole 40 ms block it completes goes to sink. A packet
    // the decoder refuses is dropped (the next one may decode): false then.
    bool decode(const AVPacket* packet, const BlockSink& sink);
    // Blocks handed on.
    uint64_t blocks() const { return blocks_; }

    static uint8_t ALaw(int16_t sample);

  private:
    void handOn(const BlockSink& sink);
    void close();

    AVCodecContext* decoder_ = nullptr;
    SwrContext* swr_ = nullptr;
    AVFrame* frame_ = nullptr;
    int in_rate_ = 0;
    std::vector<int16_t> pcm_;  // resampled, not yet a whole block
    std::vector<int16_t> out_;
    std::vector<uint8_t> block_;
    uint64_t blocks_ = 0;
};

}  // namespace vantor::client
