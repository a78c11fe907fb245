// Helpers of the clip export tests: what outside tools (ffprobe, sha256sum) say about a file,
// the order of an MP4's top-level boxes, and a field of a manifest.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace pellion::test {

inline std::string Shell(const std::string& cmd) {
    std::string out;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return out;
    }
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        out.append(buf, n);
    }
    ::pclose(p);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
        out.pop_back();
    }
    return out;
}

// ffprobe's duration of the file in seconds; -1 when it cannot read it.
inline double FfprobeDuration(const std::string& path) {
    const std::string s = Shell("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                path + "' 2>/dev/null");
    return s.empty() ? -1 : std::strtod(s.c_str(), nullptr);
}

// ffprobe's count of decodable video frames; -1 when it cannot read the file.
inline int64_t FfprobeVideoFrames(const std::string& path) {
    const std::string s = Shell(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
        path + "' 2>/dev/null");
    return s.empty() ? -1 : std::strtoll(s.c_str(), nullptr, 10);
}

// The key flags of the video packets, as ffprobe reads them ("K_", "__", ...).
inline std::vector<std::string> FfprobeVideoPacketFlags(const std::string& path) {
    const std::string s = Shell(
        "ffprobe -v error -select_streams v:0 -show_entries packet=flags "
        "-of csv=p=0 '" +
        path + "' 2>/dev/null");
    std::vector<std::string> flags;
    size_t at = 0;
    while (at < s.size()) {
        size_t nl = s.find('\n', at);
        if (nl == std::string::npos) {
            nl = s.size();
        }
        flags.push_back(s.substr(at, nl - at));
        at = nl + 1;
    }
    return flags;
}

inline std::string Sha256Sum(const std::string& path) {
    const std::string s = Shell("sha256sum '" + path + "' 2>/dev/null");
    return s.substr(0, s.find(' '));
}

// The types of the file's top-level boxes in order ("ftyp", "moov", "mdat", ...).
inline std::vector<std::string> TopLevelBoxes(const std::string& path) {
    std::vector<std::string> boxes;
    std::ifstream f(path, std::ios::binary);
    f.seekg(0, std::ios::end);
    const uint64_t size = static_cast<uint64_t>(f.tellg());
    uint64_t at = 0;
    while (at + 8 <= size && boxes.size() < 64) {
        f.seekg(static_cast<std::streamoff>(at));
        unsigned char head[16] = {};
        f.read(reinterpret_cast<char*>(head), 8);
        uint64_t len = (uint64_t{head[0]} << 24) | (uint64_t{head[1]} << 16) |
                       (uint64_t{head[2]} << 8) | head[3];
        boxes.emplace_back(reinterpret_cast<char*>(head + 4), 4);
        if (len == 1) {
            f.read(reinterpret_cast<char*>(head + 8), 8);
            len = 0;
            for (int i = 8; i < 16; ++i) {
                len = len << 8 | head[i];
            }
        } else if (len == 0) {
            len = size - at;
        }
        if (len < 8) {
            break;
        }
        at += len;
    }
    return boxes;
}

inline int BoxIndex(const std::vector<std::string>& boxes, const std::string& type) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        if (boxes[i] == type) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The value of "key" in a flat JSON object as written by the manifest: a string's text without
// its quotes, a number's digits, "null".
inline std::string JsonField(const std::string& json, const std::string& key) {
    const size_t k = json.find("\"" + key + "\":");
    if (k == std::string::npos) {
        return {};
    }
    size_t v = json.find_first_not_of(' ', k + key.size() + 3);
    if (v == std::string::npos) {
        return {};
    }
    if (json[v] == '"') {
        const size_t end = json.find('"', v + 1);
        return json.substr(v + 1, end - v - 1);
    }
    const size_t end = json.find_first_of(",\n}", v);
    return json.substr(v, end - v);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace pellion::test
