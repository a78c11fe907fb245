// The RTSP reader against an independent RTSP source (rtsp_test_source, a gst-rtsp-server
// program of its own) and devsim's RTSP face: the audio track of each codec arrives as the
// player's A-law frames carrying the tone, a source without audio stays silent, video arrives
// over UDP, and a source that refuses UDP is read over TCP with a note saying so.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "client/devices/RtspReader.h"
#include "client/devices/RtspReaderAudio.h"
#include "platform/tarsil/G711.h"
#include "protocol/MediaFrameHead.h"
#include "tests/onvif/RtspTestSource.h"

namespace vantor::client {
namespace {

MediaFrameHead HeadOf(const std::string& f) {
    MediaFrameHead h{};
    std::memcpy(&h, f.data(), sizeof h);
    return h;
}

// The independent source, started from the path the build gives.
class Source : public vantor::test::RtspTestSource {
  public:
    Source(const char* video, const char* audio, const char* mode = nullptr)
        : RtspTestSource(RTSP_TEST_SOURCE_PATH, video, audio, mode) {}
};

struct Heard {
    std::mutex mu;
    std::condition_variable cv;
    std::vector<std::string> audio;
    size_t video = 0;
    std::vector<std::string> notes;
    std::string why;
    bool ended = false;

    RtspReader::Options Options(const std::string& url, bool tcp) {
        RtspReader::Options o;
        o.url = url;
        o.tcp = tcp;
        o.note = [this](const std::string& n) {
            std::lock_guard l(mu);
            notes.push_back(n);
        };
        return o;
    }
    RtspReader::FrameSink Frames() {
        return [this](const char* f, int n) {
            std::lock_guard l(mu);
            const MediaFrameHead h = HeadOf(std::string(f, static_cast<size_t>(n)));
            if (h.kind == kFrameCameraAudio) {
                if (audio.size() < 400) {
                    audio.emplace_back(f, static_cast<size_t>(n));
                }
            } else {
                ++video;
            }
            cv.notify_all();
        };
    }
    RtspReader::EndSink End() {
        return [this](const std::string& w) {
            std::lock_guard l(mu);
            why = w;
            ended = true;
            cv.notify_all();
        };
    }
    bool Wait(const std::function<bool()>& done, int ms) {
        std::unique_lock l(mu);
        return cv.wait_for(l, std::chrono::milliseconds(ms), done);
    }
};

// Root mean square of the decoded samples of the frames, and the tone's frequency from its
// zero crossings.
void Measure(const std::vector<std::string>& frames, double* rms, double* hz) {
    double sum = 0;
    size_t n = 0, crossings = 0;
    int16_t last = 0;
    for (const std::string& f : frames) {
        const MediaFrameHead h = HeadOf(f);
        std::vector<int16_t> pcm(h.dataLen);
        tarsil::G711::decode(reinterpret_cast<const uint8_t*>(f.data()) + kMediaFrameHeadBytes,
                             h.dataLen, pcm.data());
        for (int16_t s : pcm) {
            sum += static_cast<double>(s) * s;
            crossings += (last < 0) != (s < 0) ? 1 : 0;
            last = s;
        }
        n += pcm.size();
    }
    *rms = n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0;
    *hz = n > 0 ? crossings / 2.0 / (static_cast<double>(n) / RtspReaderAudio::kRate) : 0;
}

TEST(RtspAudio, EachCodecArrivesAsTheTonesALawFramesAndNoTrackStaysSilent) {
    struct Case {
        const char* audio;
        bool sound;
    };
    for (const Case& c :
         {Case{"pcmu", true}, Case{"pcma", true}, Case{"aac", true}, Case{"none", false}}) {
        SCOPED_TRACE(c.audio);
        Source source("h264", c.audio);
        if (source.port() == 0) {
            FAIL() << "the RTSP source cannot serve this: " << source.line();
        }
        Heard heard;
        RtspReader reader(heard.Options(source.url(), true), heard.Frames(), heard.End());
        reader.start();
        // Two seconds of sound is 50 blocks; without a track, as much video.
        const bool got = heard.Wait(
            [&] { return heard.ended || (c.sound ? heard.audio.size() >= 50 : heard.video >= 20); },
            20000);
        reader.stop();
        std::lock_guard l(heard.mu);
        ASSERT_TRUE(got && !heard.ended) << heard.why;
        EXPECT_GE(heard.video, 1u);
        if (!c.sound) {
            EXPECT_TRUE(heard.audio.empty());
            EXPECT_EQ(reader.audioFrames(), 0u);
            continue;
        }
        for (size_t i = 0; i < heard.audio.size(); ++i) {
            const MediaFrameHead h = HeadOf(heard.audio[i]);
            ASSERT_EQ(h.codec, kCodecG711A);
            ASSERT_EQ(h.widthOrSampleRate, RtspReaderAudio::kRate);
            ASSERT_EQ(h.rateOrChannels, 1);
            ASSERT_EQ(h.dataLen, RtspReaderAudio::kBlockSamples);
            ASSERT_EQ(h.sequence, i);
        }
        // The tone at 0.4 of full scale is about 9000 RMS; silence or noise would not be 440 Hz.
        double rms = 0, hz = 0;
        const std::vector<std::string> tail(heard.audio.begin() + 10, heard.audio.end());
        Measure(tail, &rms, &hz);
        EXPECT_GT(rms, 4000) << "hz " << hz;
        EXPECT_NEAR(hz, 440, 40) << "rms " << rms;
    }
}

TEST(RtspAudio, ALawCodesMatchTheDecoderRoundTrip) {
    for (int s : {0, 1, -1, 7, -8, 100, -100, 1000, -1000, 12345, -12345, 32767, -32768}) {
        SCOPED_TRACE(s);
        const int16_t back = tarsil::G711::decode(RtspReaderAudio::ALaw(static_cast<int16_t>(s)));
        // A-law keeps about 1/32 of the magnitude (at least its 16-step floor near zero).
        EXPECT_LE(std::abs(back - s), std::max(16, std::abs(s) / 16));
        EXPECT_EQ(RtspReaderAudio::ALaw(static_cast<int16_t>(s)),
                  tarsil::G711::encode(static_cast<int16_t>(s)));
    }
}

TEST(RtspTransport, VideoArrivesOverUdpAndARefusedUdpFallsBackToTcp) {
    struct Case {
        const char* mode;  // the source's transports
        bool fallback;
    };
    for (const Case& c : {Case{nullptr, false}, Case{"tcp-only", true}}) {
        SCOPED_TRACE(c.mode != nullptr ? c.mode : "udp and tcp");
        Source source("h264", "pcmu", c.mode);
        if (source.port() == 0) {
            FAIL() << "the RTSP source cannot serve this: " << source.line();
        }
        Heard heard;
        RtspReader reader(heard.Options(source.url(), false), heard.Frames(), heard.End());
        reader.start();
        const bool got = heard.Wait([&] { return heard.ended || heard.video >= 20; }, 20000);
        reader.stop();
        std::lock_guard l(heard.mu);
        ASSERT_TRUE(got && !heard.ended) << heard.why;
        EXPECT_EQ(reader.fellBackToTcp(), c.fallback);
        ASSERT_EQ(heard.notes.size(), c.fallback ? 1u : 0u);
        if (c.fallback) {
            EXPECT_NE(heard.notes[0].find("UDP"), std::string::npos) << heard.notes[0];
            EXPECT_NE(heard.notes[0].find("TCP"), std::string::npos) << heard.notes[0];
        }
        EXPECT_GE(heard.audio.size(), 1u);
    }
}

}  // namespace
}  // namespace vantor::client
