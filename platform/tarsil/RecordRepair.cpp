#include "RecordRepair.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "RecordFolder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace fs = std::filesystem;

namespace tarsil {

namespace {

constexpr const char* kCopySuffix = ".repair";

uint32_t le32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

bool stopped(const std::atomic<bool>* stop) {
    return stop && stop->load();
}

// The first video stream's index; -1 when there is none.
int videoStream(const AVFormatContext* in) {
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        if (in->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

AVFormatContext* openAvi(const std::string& path) {
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, path.c_str(), av_find_input_format("avi"), nullptr) < 0) {
        return nullptr;
    }
    return in;
}

bool syncFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolder(const std::string& dir) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Copies the readable frames of in into a finished AVI at out_path; the number of video frames
// copied, or -1 when the copy could not be written (or was stopped).
int64_t copyFrames(AVFormatContext* in, const std::string& out_path,
                   const std::atomic<bool>* stop) {
    AVFormatContext* out = nullptr;
    if (avformat_alloc_output_context2(&out, nullptr, "avi", out_path.c_str()) < 0) {
        return -1;
    }
    std::vector<int> map(in->nb_streams, -1);
    std::vector<int64_t> nextDts(in->nb_streams, 0);
    int mapped = 0;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        const AVCodecParameters* par = in->streams[i]->codecpar;
        if (par->codec_type != AVMEDIA_TYPE_VIDEO && par->codec_type != AVMEDIA_TYPE_AUDIO) {
            continue;
        }
        AVStream* s = avformat_new_stream(out, nullptr);
        if (!s || avcodec_parameters_copy(s->codecpar, par) < 0) {
            avformat_free_context(out);
            return -1;
        }
        s->codecpar->codec_tag = 0;
        s->time_base = in->streams[i]->time_base;
        s->avg_frame_rate = in->streams[i]->avg_frame_rate;
        map[i] = mapped++;
    }
    int64_t video = 0;
    bool ok = RecordFolder::createPrivateFile(out_path) &&
              avio_open(&out->pb, out_path.c_str(), AVIO_FLAG_WRITE) >= 0 &&
              avformat_write_header(out, nullptr) >= 0;
    AVPacket* pkt = ok ? av_packet_alloc() : nullptr;
    ok = ok && pkt;
    while (ok && !stopped(stop) && av_read_frame(in, pkt) >= 0) {
        const int si = pkt->stream_index;
        // A frame cut off by the end of the file is kept as far as it goes: a decoder still
        // shows what it holds, and nothing the original had is dropped.
        if (si >= 0 && si < static_cast<int>(map.size()) && map[si] >= 0) {
            const bool isVideo = in->streams[si]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
            // Without its index an AVI may leave a frame's time unset: frames of one stream
            // follow each other, so it is the one after the frame before.
            int64_t& next = nextDts[si];
            if (pkt->dts == AV_NOPTS_VALUE) {
                pkt->dts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : next;
            }
            if (pkt->pts == AV_NOPTS_VALUE) {
                pkt->pts = pkt->dts;
            }
            next = pkt->dts + (pkt->duration > 0 ? pkt->duration : 1);
            av_packet_rescale_ts(pkt, in->streams[si]->time_base, out->streams[map[si]]->time_base);
            pkt->stream_index = map[si];
            pkt->pos = -1;
            pkt->flags &= ~AV_PKT_FLAG_CORRUPT;
            if (av_write_frame(out, pkt) < 0) {
                ok = false;
            } else if (isVideo) {
                ++video;
            }
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    if (ok && !stopped(stop)) {
        ok = av_write_trailer(out) >= 0;
    } else {
        ok = false;
    }
    if (out->pb) {
        ok = avio_closep(&out->pb) >= 0 && ok;
    }
    avformat_free_context(out);
    return ok ? video : -1;
}

}  // namespace

bool RecordRepair::isUnfinished(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    unsigned char head[12];
    struct stat st {};
    const bool read =
        ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head) && ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!read || std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "AVI ", 4) != 0) {
        return false;  // not an AVI at all: nothing the repair could do for it
    }
    // The writer leaves the first chunk's size open (all ones) until it finishes the file; a
    // size past the file's end means the file was cut after it was finished.
    const uint32_t riff = le32(head + 4);
    return riff == 0xFFFFFFFFu || riff == 0 ||
           static_cast<uint64_t>(riff) + 8 > static_cast<uint64_t>(st.st_size);
}

int64_t RecordRepair::countVideoFrames(const std::string& path) {
    AVFormatContext* in = openAvi(path);
    if (!in) {
        return -1;
    }
    const int video = videoStream(in);
    int64_t n = 0;
    AVPacket* pkt = av_packet_alloc();
    while (pkt && av_read_frame(in, pkt) >= 0) {
        if (pkt->stream_index == video) {
            ++n;
        }
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&in);
    return n;
}

RecordRepair::Outcome RecordRepair::repair(const std::string& path, const std::atomic<bool>* stop) {
    if (!isUnfinished(path)) {
        return Outcome::kFinished;
    }
    // A writer (of this client or of another one recording into the same folder) holds the
    // file's flock while it writes: such a file is not cut off, only not finished yet.
    const int lockFd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lockFd < 0) {
        return Outcome::kUnreadable;
    }
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        ::close(lockFd);
        return Outcome::kBusy;
    }
    const Outcome outcome = repairLocked(path, stop);
    ::close(lockFd);
    return outcome;
}

RecordRepair::Outcome RecordRepair::repairLocked(const std::string& path,
                                                 const std::atomic<bool>* stop) {
    AVFormatContext* in = openAvi(path);
    if (!in) {
        return Outcome::kUnreadable;
    }
    if (videoStream(in) < 0) {
        avformat_close_input(&in);
        return Outcome::kUnreadable;
    }
    const std::string copy = path + kCopySuffix;
    const int64_t copied = copyFrames(in, copy, stop);
    avformat_close_input(&in);
    std::error_code ec;
    if (copied <= 0) {
        fs::remove(copy, ec);
        return copied == 0 ? Outcome::kUnreadable : Outcome::kKeptOriginal;
    }
    // The copy must read back at least as well as the original reads now; both are counted
    // the same way, so a copy that lost frames (a full disk, a reader that gave up early)
    // never replaces the original.
    const int64_t original = countVideoFrames(path);
    const int64_t back = countVideoFrames(copy);
    if (back < copied || back < original || isUnfinished(copy) || !syncFile(copy) ||
        ::rename(copy.c_str(), path.c_str()) != 0) {
        fs::remove(copy, ec);
        return Outcome::kKeptOriginal;
    }
    syncFolder(fs::path(path).parent_path().string());
    return Outcome::kRepaired;
}

RecordRepair::Summary RecordRepair::repairAll(const std::string& folder,
                                              const std::atomic<bool>* stop) {
    Summary summary;
    std::error_code ec;
    const fs::path root = RecordFolder::recordRoot(folder);
    std::vector<std::string> unfinished;
    std::vector<fs::path> leftovers;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (!it->is_regular_file(ec)) {
            continue;
        }
        const std::string name = p.filename().string();
        if (name.size() > 11 && name.compare(name.size() - 11, 11, ".avi.repair") == 0) {
            leftovers.push_back(p);
        } else if (p.extension() == ".avi" && !RecordFolder::isBeingWritten(p.string()) &&
                   isUnfinished(p.string())) {
            unfinished.push_back(p.string());
        }
    }
    for (const fs::path& p : leftovers) {
        // A repair cut off before its rename: the original beside it is still whole.
        if (fs::exists(p.parent_path() / p.stem(), ec)) {
            fs::remove(p, ec);
        }
    }
    for (const std::string& path : unfinished) {
        if (stopped(stop)) {
            break;
        }
        if (RecordFolder::isBeingWritten(path)) {
            continue;
        }
        const Outcome o = repair(path, stop);
        if (o == Outcome::kRepaired) {
            ++summary.repaired;
        } else if (o != Outcome::kFinished && o != Outcome::kBusy) {
            ++summary.kept;
        }
    }
    return summary;
}

}  // namespace tarsil
