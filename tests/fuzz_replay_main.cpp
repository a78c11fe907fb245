// Replay driver for fuzz targets in builds without libFuzzer: runs every file named on the
// command line (folders are walked), then a bounded number of deterministic pseudo-random
// inputs derived from them, so each target is exercised by every ordinary test run.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

// Defined by the fuzz target that is linked with this driver.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kMaxInputBytes = 1 << 20;
constexpr int kRandomInputs = 20000;
constexpr size_t kMaxRandomBytes = 4096;

std::vector<uint8_t> readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    // A longer file is cut to its first 1 MiB, not skipped.
    if (data.size() > kMaxInputBytes) {
        data.resize(kMaxInputBytes);
    }
    return data;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path p(argv[i]);
        std::error_code ec;
        // The error_code form makes a missing path count as "not a folder" instead of throwing. A
        // name that is neither a folder nor a regular file adds no seed.
        if (std::filesystem::is_directory(p, ec)) {
            for (auto& e : std::filesystem::recursive_directory_iterator(p, ec)) {
                if (e.is_regular_file()) {
                    seeds.push_back(readFile(e.path()));
                }
            }
        } else if (std::filesystem::is_regular_file(p, ec)) {
            seeds.push_back(readFile(p));
        }
    }
    // The seeds run unchanged first, so a stored input is tried exactly as it was saved.
    for (auto& s : seeds) {
        LLVMFuzzerTestOneInput(s.data(), s.size());
    }
    // Without files the generated inputs grow from one empty seed; rng() % seeds.size() would
    // otherwise divide by zero.
    if (seeds.empty()) {
        seeds.emplace_back();
    }

    // The fixed start value makes a run repeatable for the same program and the same seeds in the
    // same order.
    std::mt19937 rng(12345);
    std::vector<uint8_t> buf;
    for (int i = 0; i < kRandomInputs; ++i) {
        // A fresh copy each time, so changes do not pile up from one input to the next. Each copy
        // then gets 1 to 8 of them.
        buf = seeds[rng() % seeds.size()];
        int mutations = 1 + static_cast<int>(rng() % 8);
        for (int m = 0; m < mutations; ++m) {
            switch (rng() % 4) {
                case 0:  // flip a byte
                    if (!buf.empty()) {
                        buf[rng() % buf.size()] = static_cast<uint8_t>(rng());
                    }
                    break;
                case 1:  // insert a byte
                    // The limit stops growth but does not shorten a seed that is already above it.
                    if (buf.size() < kMaxRandomBytes) {
                        // The position may equal the size, which inserts at the end.
                        buf.insert(buf.begin() + (buf.empty() ? 0 : rng() % (buf.size() + 1)),
                                   static_cast<uint8_t>(rng()));
                    }
                    break;
                case 2:  // truncate
                    if (!buf.empty()) {
                        // The new size is 0 to size - 1, so at least one byte goes and the buffer
                        // may become empty, which is why the other cases test for that.
                        buf.resize(rng() % buf.size());
                    }
                    break;
                default:  // append random bytes
                    for (int k = rng() % 16; k > 0 && buf.size() < kMaxRandomBytes; --k) {
                        buf.push_back(static_cast<uint8_t>(rng()));
                    }
                    break;
            }
        }
        LLVMFuzzerTestOneInput(buf.data(), buf.size());
    }
    std::printf("replayed %zu seed(s) and %d generated input(s)\n", seeds.size(), kRandomInputs);
    return 0;
}
