/*
 * Builds the JSON text that describes a finished clip and puts it on disk. Write calls Build,
 * which first hashes the clip file and then joins the fields into one string by hand, with free
 * text passed through Quote. The clip must therefore be complete and closed to further changes
 * before Write is called. An empty string stands for failure between these steps, with the reason
 * left in *error.
 */
#include "ClipManifest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

#include "ClipTime.h"

namespace pellion {

namespace {

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

struct DigestFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// Returns a finished JSON value: the bare word null when the start is unknown, otherwise a quoted
// local time with its zone offset. Callers must not quote it again.
std::string WallClock(int64_t recording_start_s, int64_t offset_s) {
    if (recording_start_s <= 0) {
        return "null";
    }
    const std::time_t t = static_cast<std::time_t>(recording_start_s + offset_s);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[48];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S%z", &local);
    return ClipManifest::Quote(buf);
}

// The manifest names the clip without its folder, so the pair can be moved together and still
// match.
std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string ClipManifest::Sha256File(const std::string& path, std::string* error) {
    std::unique_ptr<std::FILE, FileCloser> f(std::fopen(path.c_str(), "rb"));
    if (!f) {
        *error = "cannot read " + path + ": " + std::strerror(errno);
        return {};
    }
    std::unique_ptr<EVP_MD_CTX, DigestFree> ctx(EVP_MD_CTX_new());
    if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr) != 1) {
        *error = "no SHA-256 digest available";
        return {};
    }
    // The file is hashed in pieces of 65,536 bytes, so a long clip never has to fit in memory.
    unsigned char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0) {
        if (EVP_DigestUpdate(ctx.get(), buf, n) != 1) {
            *error = "SHA-256 failed";
            return {};
        }
    }
    // fread returns 0 both at the end and on a read error. Without this check a half-read file
    // would yield a valid-looking hash of its first part.
    if (std::ferror(f.get())) {
        *error = "cannot read " + path;
        return {};
    }
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_DigestFinal_ex(ctx.get(), md, &len) != 1) {
        *error = "SHA-256 failed";
        return {};
    }
    static const char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < len; ++i) {
        // High four bits first: the byte 0xa7 becomes "a7".
        hex += kHex[md[i] >> 4];
        hex += kHex[md[i] & 15];
    }
    return hex;
}

std::string ClipManifest::Quote(const std::string& text) {
    std::string q = "\"";
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            q += '\\';
            q += static_cast<char>(c);
        } else if (c < 0x20 || c == 0x7f) {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", c);
            q += esc;
        } else {
            q += static_cast<char>(c);
        }
    }
    return q + "\"";
}

std::string ClipManifest::PathFor(const std::string& clip_path) {
    const size_t slash = clip_path.find_last_of('/');
    const size_t dot = clip_path.find_last_of('.');
    // A dot before the last slash belongs to a folder, not to an extension: "/a.b/clip" becomes
    // "/a.b/clip.json", not "/a.json".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        return clip_path + ".json";
    }
    return clip_path.substr(0, dot) + ".json";
}

std::string ClipManifest::Build(const ClipManifestFields& m, std::string* error) {
    const std::string hash = Sha256File(m.clip_path, error);
    if (hash.empty()) {
        return {};
    }
    std::string j = "{\n";
    j += "  \"format\": \"vantor-clip-manifest\",\n  \"version\": 1,\n";
    j += "  \"device\": " + Quote(m.device) + ",\n";
    j += "  \"name\": " + Quote(m.name) + ",\n";
    j += "  \"file\": " + Quote(BaseName(m.clip_path)) + ",\n";
    j += "  \"start\": " + WallClock(m.recording_start_s, m.in_s) + ",\n";
    j += "  \"end\": " + WallClock(m.recording_start_s, m.out_s) + ",\n";
    j += "  \"start_offset\": " + Quote(FormatClipOffset(m.in_s)) + ",\n";
    j += "  \"end_offset\": " + Quote(FormatClipOffset(m.out_s)) + ",\n";
    j += "  \"first_frame_ms\": " + std::to_string(m.first_frame_ms) + ",\n";
    j += "  \"duration_ms\": " + std::to_string(m.duration_ms) + ",\n";
    j += "  \"frames\": " + std::to_string(m.frames) + ",\n";
    j += "  \"sha256\": \"" + hash + "\"\n}\n";
    return j;
}

bool ClipManifest::Write(const std::string& path, const ClipManifestFields& fields,
                         std::string* error) {
    const std::string text = Build(fields, error);
    if (text.empty()) {
        return false;
    }
    const std::string partial = path + ".part";
    {
        std::unique_ptr<std::FILE, FileCloser> f(std::fopen(partial.c_str(), "wb"));
        // The flush brings out write errors, such as a full disk, that buffering would otherwise
        // hide until the close, whose result is not looked at.
        if (!f || std::fwrite(text.data(), 1, text.size(), f.get()) != text.size() ||
            std::fflush(f.get()) != 0) {
            *error = "cannot write " + partial;
            // Closes the file before it is removed; on success the end of the block closes it
            // before the rename.
            f.reset();
            std::remove(partial.c_str());
            return false;
        }
    }
    if (std::rename(partial.c_str(), path.c_str()) != 0) {
        *error = "cannot rename " + partial + " to " + path;
        std::remove(partial.c_str());
        return false;
    }
    return true;
}

}  // namespace pellion
