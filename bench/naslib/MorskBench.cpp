// Costs of the recorder codec, each next to a reference run in the same process:
// - cutting TCP stream frames against a plain copy of the same bytes (the framer should stay
//   within a small factor of memcpy: frames are handed on without a copy);
// - decoding the largest answers against one strstr pass per key over the same text (the
//   decoder's floor: each field is one key lookup);
// - building a request against one snprintf of the same text.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "morsk_records.h"
#include "naslib/CAPNasPacket.h"
#include "naslib/RecordDecoder.h"
#include "protocol/MediaFrameHead.h"
#include "protocol/MediaStreamFramer.h"

using namespace vantor;
using namespace vantor::morsk;

namespace {

// Builds a run of whole frames back to back, each a header followed by dataBytes filler bytes. The
// header is copied from memory as it is laid out, so the stream uses the byte order and layout of
// this machine. Fields not set here are zero, and sequence counts from 0.
std::string Stream(size_t frames, size_t dataBytes) {
    std::string s;
    for (size_t i = 0; i < frames; ++i) {
        MediaFrameHead h{};
        h.magic = kMediaFrameMagic;
        h.sequence = static_cast<uint32_t>(i);
        h.dataLen = static_cast<uint32_t>(dataBytes);
        s.append(reinterpret_cast<const char*>(&h), sizeof h);
        s.append(dataBytes, 'v');
    }
    return s;
}

// Feeds the stream as a socket would, in chunks cut without regard to frame edges, so a frame may
// arrive over two Commit calls. The data of 64 frames alone is 1,024,000 bytes, so one pass takes
// at least 16 chunks. One framer serves all passes; that works because the stream ends on a frame
// edge and leaves no partial frame for the next pass.
void BM_FramerCut(benchmark::State& state) {
    std::string bytes = Stream(64, 16000);
    BufferedStreamFramer f;
    f.Ensure();
    const size_t chunk = 65536;
    size_t frames = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            size_t n = std::min(chunk, bytes.size() - at);
            std::memcpy(f.space(), bytes.data() + at, n);
            f.Commit(n, [&](const char*, int) { ++frames; });
        }
    }
    // The count is the callback's only effect; using it here keeps the compiler from dropping that
    // work.
    benchmark::DoNotOptimize(frames);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_FramerCut);

// Same stream and chunk size as BM_FramerCut, so the gap between the two rates is the cost of
// cutting. Change them together.
void BM_ReferenceCopy(benchmark::State& state) {
    std::string bytes = Stream(64, 16000);
    // Must hold at least one chunk of 65536 bytes, as every copy starts at its beginning.
    std::vector<char> buffer(BufferedStreamFramer::kStreamBufferBytes);
    const size_t chunk = 65536;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += chunk) {
            size_t n = std::min(chunk, bytes.size() - at);
            std::memcpy(buffer.data(), bytes.data() + at, n);
            // Nothing reads the buffer and the next chunk overwrites it, so without this barrier
            // the copies could be removed as dead writes.
            benchmark::ClobberMemory();
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_ReferenceCopy);

// Gives 8 x 16 groups of six fields, then 8 audio fields and one status: 777 fields in all. The
// longest group is 124 characters, well inside entry.
std::string AccessoryAnswer() {
    std::string t;
    char entry[512];
    for (int z = 0; z < 8; ++z) {
        for (int s = 0; s < 16; ++s) {
            std::snprintf(entry, sizeof entry,
                          "alarmcam[%d][%d]=1;alarmkey[%d][%d]=2;alarmptz[%d][%d]=3;"
                          "alarmalias[%d][%d]=\"sensor\";alarmlinkchnl[%d][%d]=0;"
                          "alarmbound[%d][%d]=1;",
                          z, s, z, s, z, s, z, s, z, s, z, s);
            t += entry;
        }
    }
    for (int z = 0; z < 8; ++z) {
        std::snprintf(entry, sizeof entry, "alarmaudio[%d]=1;", z);
        t += entry;
    }
    return t + "zonestatus=1;";
}

void BM_DecodeAccessories(benchmark::State& state) {
    std::string text = AccessoryAnswer();
    CAPPacket p;
    NasAccessories rec;
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordDecoder::Decode(p, 0x211A, text.c_str(), &rec, sizeof rec));
    }
}
BENCHMARK(BM_DecodeAccessories);

// Searches for the 768 indexed keys of the answer, leaving out the audio and status fields. Index
// ranges and names must match AccessoryAnswer, or strstr runs to the end of the text for keys that
// are absent. The keys are built before the timed loop.
void BM_ReferenceKeyScan(benchmark::State& state) {
    std::string text = AccessoryAnswer();
    std::vector<std::string> keys;
    for (int z = 0; z < 8; ++z) {
        for (int s = 0; s < 16; ++s) {
            for (const char* n : {"alarmcam", "alarmkey", "alarmptz", "alarmalias", "alarmlinkchnl",
                                  "alarmbound"}) {
                char k[64];
                std::snprintf(k, sizeof k, "%s[%d][%d]=", n, z, s);
                keys.emplace_back(k);
            }
        }
    }
    for (auto _ : state) {
        size_t found = 0;
        for (const auto& k : keys) {
            // Each search starts at the beginning of the text, so later keys cost more:
            // alarmcam[0][0]= matches at once, alarmbound[7][15]= only after nearly the whole
            // text.
            found += std::strstr(text.c_str(), k.c_str()) != nullptr;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_ReferenceKeyScan);

void BM_BuildWifiRequest(benchmark::State& state) {
    CAPNasPacket p;
    p.SetUser("admin", "123");
    // Zeroed so that the numeric settings agree with the literal zeros in BM_ReferenceSnprintf;
    // the strings and the login must agree with it too.
    NasWifi wifi{};
    std::strcpy(wifi.ssid, "home");
    std::strcpy(wifi.psk, "secret");
    std::vector<char> out(kRequestTextBytes);
    int len = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            p.BuildCommand(0x2005, &wifi, sizeof wifi, out.data(), out.size(), &len));
    }
}
BENCHMARK(BM_BuildWifiRequest);

void BM_ReferenceSnprintf(benchmark::State& state) {
    char out[512];
    for (auto _ : state) {
        benchmark::DoNotOptimize(std::snprintf(
            out, sizeof out,
            "GET set_wifi.cgi?enable=%d&ssid=%s&mode=%d&encrypt=%d&wpa_psk=%s&channel=%d&user=%s"
            "&pwd=%s& ",
            0, "home", 0, 0, "secret", 0, "admin", "123"));
    }
}
BENCHMARK(BM_ReferenceSnprintf);

}  // namespace

// Benchmarks run in the order they are registered above, so each one is followed directly by its
// reference.
BENCHMARK_MAIN();
