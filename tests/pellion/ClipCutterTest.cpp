// The cut itself, on recordings made by ffmpeg with a key frame every second: where a clip
// begins and ends, that MP4s have their index first, what happens to audio MP4 cannot carry,
// that a cancelled or failed cut leaves nothing, and the manifest's hash and quoting.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "ClipTestSupport.h"
#include "platform/pellion/ClipCutter.h"
#include "platform/pellion/ClipManifest.h"
#include "platform/pellion/DownloadQueue.h"
#include "tests/client/TestFolder.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;
using vantor::client::test::TestFolder;

constexpr int kFps = 25;
constexpr int kGop = 25;  // one key frame a second
constexpr int kSeconds = 20;

// The three recordings are static and made once for the suite, since encoding is slow; the tests
// only read them. gtest builds a new fixture object for each test, so out_ starts empty every time
// and a test can count what it left there.
class ClipCutterFiles : public ::testing::Test {
  protected:
    // The exit status of ffmpeg is not looked at here. A recording that could not be made shows up
    // in the tests instead, as a missing file or a wrong frame count.
    static void SetUpTestSuite() {
        folder_ = new TestFolder();
        // H.264 with G.711 audio in AVI, as the download program writes recordings.
        const std::string common =
            "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=" + std::to_string(kFps) +
            ":duration=" + std::to_string(kSeconds) +
            " -f lavfi -i sine=frequency=440:sample_rate=8000:duration=" + std::to_string(kSeconds);
        h264_ = folder_->File("rec.avi");
        // -g and -keyint_min both at 25 with scene cuts off pin the key frames to exactly 0 s, 1
        // s, 2 s and so on. The exact frame counts below depend on this: one extra or missing key
        // frame would move where a clip begins.
        std::system((common + " -c:v libx264 -preset ultrafast -g " + std::to_string(kGop) +
                     " -keyint_min " + std::to_string(kGop) +
                     " -sc_threshold 0 -bf 0 -c:a pcm_alaw -ac 1 '" + h264_ + "'")
                        .c_str());
        // B-frames, as some cameras send: decode times run ahead of presentation times.
        bframes_ = folder_->File("recb.mp4");
        std::system((common + " -c:v libx264 -preset ultrafast -g " + std::to_string(kGop) +
                     " -keyint_min " + std::to_string(kGop) + " -sc_threshold 0 -bf 2 -an '" +
                     bframes_ + "'")
                        .c_str());
        // x265 takes its group settings through its own parameter string. Closed groups
        // (open-gop=0) let every key frame start a clip without reference to frames before it.
        hevc_ = folder_->File("rec265.mkv");
        std::system((common + " -c:v libx265 -preset ultrafast -x265-params keyint=" +
                     std::to_string(kGop) + ":min-keyint=" + std::to_string(kGop) +
                     ":scenecut=0:open-gop=0:bframes=0:log-level=error -c:a aac '" + hevc_ +
                     "' 2>/dev/null")
                        .c_str());
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
    }
    // Looks at dir itself only: folders are not counted and files inside them are not seen.
    static int Files(const std::string& dir) {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir)) {
            n += e.is_regular_file() ? 1 : 0;
        }
        return n;
    }

    static TestFolder* folder_;
    static std::string h264_;
    static std::string hevc_;
    static std::string bframes_;
    TestFolder out_;
};

TestFolder* ClipCutterFiles::folder_ = nullptr;
std::string ClipCutterFiles::h264_;
std::string ClipCutterFiles::hevc_;
std::string ClipCutterFiles::bframes_;

TEST_F(ClipCutterFiles, CutsFromTheKeyFrameBeforeTheInPointToTheOutPoint) {
    // 20 s at 25 frames make 500. The test stops here if ffmpeg is missing, as every later check
    // would fail for that same reason.
    ASSERT_EQ(test::FfprobeVideoFrames(h264_), kSeconds * kFps) << "ffmpeg made no recording";
    std::string error;
    EXPECT_NEAR(ClipCutter::LengthMs(h264_, &error), kSeconds * 1000, 100) << error;

    struct Case {
        const char* what;
        std::string input;
        int64_t in_s, out_s;
        ClipFormat format;
        const char* codec;
        const char* audio;  // the audio codec the clip keeps, "" none
    };
    const Case cases[] = {
        {"H.264 to MP4, G.711 left out", h264_, 5, 15, ClipFormat::kMp4, "h264", ""},
        {"H.264 to AVI keeps G.711", h264_, 5, 15, ClipFormat::kAvi, "h264", "pcm_alaw"},
        {"from the start", h264_, 0, 3, ClipFormat::kMp4, "h264", ""},
        {"to the end", h264_, 17, 20, ClipFormat::kMp4, "h264", ""},
        {"H.265 to MP4 with AAC", hevc_, 5, 15, ClipFormat::kMp4, "hevc", "aac"},
        {"H.264 with B-frames", bframes_, 5, 15, ClipFormat::kMp4, "h264", ""},
    };
    // A missing recording fails its own case and the loop goes on, while an ASSERT further down
    // ends the whole test, because the checks after it need a finished clip.
    for (const Case& c : cases) {
        if (!fs::exists(c.input)) {
            ADD_FAILURE() << c.what << ": ffmpeg made no recording";
            continue;
        }
        // The name comes from in point, codec and format, so the first and the last case share
        // one: the B-frame clip is written to a path that already holds a clip.
        const std::string out = out_.File(std::string("clip") + std::to_string(c.in_s) + c.codec +
                                          ClipFormatExtension(c.format));
        // Starts below any real progress so that a first report of 0 does not count as a fall. If
        // the callback never ran, the value would still be -1 and the check for 1.0 would fail.
        double last_progress = -1;
        bool progress_fell = false;
        const ClipCutter::Result r =
            ClipCutter::Cut(c.input, c.in_s, c.out_s, c.format, out, nullptr, [&](double f) {
                // Sticky: one step back anywhere in the cut is remembered. Repeating the same
                // value is allowed.
                progress_fell |= f < last_progress;
                last_progress = f;
            });
        ASSERT_TRUE(r.ok) << c.what << ": " << r.error;
        EXPECT_FALSE(fs::exists(out + ".part")) << c.what;
        EXPECT_FALSE(progress_fell) << c.what;
        EXPECT_DOUBLE_EQ(last_progress, 1.0) << c.what;

        // Key frames every second, whole seconds asked: the clip is exact here.
        const int64_t frames = (c.out_s - c.in_s) * kFps;
        // The out point is exclusive: from 5 s to 15 s gives 10 * 25 = 250 frames, and the frame
        // shown at 15 s itself is not among them. The cutter's own count and ffprobe's must both
        // agree.
        EXPECT_EQ(r.video_frames, static_cast<uint64_t>(frames)) << c.what;
        EXPECT_EQ(test::FfprobeVideoFrames(out), frames) << c.what;
        // Counted on the recording's timeline, not the clip's: 5000 for an in point of 5 s.
        EXPECT_EQ(r.first_frame_ms, c.in_s * 1000) << c.what;
        // The slack is just under four frames of 40 ms, for containers that round or count the
        // last frame differently.
        EXPECT_NEAR(test::FfprobeDuration(out), static_cast<double>(c.out_s - c.in_s), 0.15)
            << c.what;
        const auto flags = test::FfprobeVideoPacketFlags(out);
        // Must be fatal, since front() on an empty list is undefined.
        ASSERT_FALSE(flags.empty()) << c.what;
        EXPECT_EQ(flags.front()[0], 'K') << c.what << ": a clip must begin with a key frame";
        EXPECT_EQ(test::Shell("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=codec_name -of csv=p=0 '" +
                              out + "'"),
                  c.codec)
            << c.what;
        // ffprobe prints nothing when there is no audio stream, so an empty expectation proves
        // that the G.711 track was dropped and not carried over under another codec.
        EXPECT_EQ(test::Shell("ffprobe -v error -select_streams a:0 -show_entries "
                              "stream=codec_name -of csv=p=0 '" +
                              out + "'"),
                  c.audio)
            << c.what;
        // These boxes exist only in MP4; the AVI case has no such order to check.
        if (c.format == ClipFormat::kMp4) {
            const auto boxes = test::TopLevelBoxes(out);
            const int moov = test::BoxIndex(boxes, "moov");
            const int mdat = test::BoxIndex(boxes, "mdat");
            // Both must be found before they are compared: a negative index for a missing moov
            // would otherwise pass as smaller than mdat.
            ASSERT_GE(moov, 0) << c.what;
            ASSERT_GE(mdat, 0) << c.what;
            EXPECT_LT(moov, mdat) << c.what << ": the index must come first";
        }
    }
}

TEST_F(ClipCutterFiles, AnInPointInsideAGroupStartsAtItsKeyFrame) {
    // A file with a key frame every 4 s: in at 6 s begins at the key frame of 4 s.
    const std::string sparse = out_.File("sparse.avi");
    std::system(("ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=16 "
                 "-c:v libx264 -preset ultrafast -g 100 -keyint_min 100 -sc_threshold 0 -bf 0 '" +
                 sparse + "'")
                    .c_str());
    const std::string out = out_.File("inside.mp4");
    const ClipCutter::Result r = ClipCutter::Cut(sparse, 6, 10, ClipFormat::kMp4, out, nullptr, {});
    ASSERT_TRUE(r.ok) << r.error;
    // 100 frames a group at 25 fps puts key frames at 0, 4, 8 and 12 s. The last one not after 6 s
    // is at 4 s.
    EXPECT_EQ(r.first_frame_ms, 4000);
    // Counted from the key frame, not from the in point: 4 s to 10 s is 6 s, so 150 frames, where
    // the request alone would give 100.
    EXPECT_EQ(r.video_frames, 6u * 25);
    EXPECT_EQ(test::FfprobeVideoFrames(out), 6 * 25);
}

TEST_F(ClipCutterFiles, CancelledAndFailedCutsLeaveNothing) {
    // Set before the cut starts, so the outcome does not depend on how fast the cut runs.
    std::atomic<bool> cancel{true};
    const ClipCutter::Result cancelled =
        ClipCutter::Cut(h264_, 2, 12, ClipFormat::kMp4, out_.File("c.mp4"), &cancel, {});
    EXPECT_FALSE(cancelled.ok);
    // A cancelled cut is told apart from a failed one by this flag; ok is false for both.
    EXPECT_TRUE(cancelled.cancelled);

    out_.Write("garbage.avi", std::string(4096, 'x'));
    // A playlist naming a network address (a listener of the test's own on loopback): the
    // cutter must not follow it.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t addr_len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The kernel completes connections for a listening socket by itself, so a contact during the
    // cuts would wait in the queue until accept looks for it at the end.
    ASSERT_EQ(::listen(listener, 4), 0);
    // The address was bound with port 0, which lets the kernel pick a free port. This reads the
    // chosen one back for the playlist.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &addr_len), 0);
    out_.Write("list.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:" +
                                std::to_string(ntohs(addr.sin_port)) + "/a.ts\n#EXT-X-ENDLIST\n");
    struct Case {
        const char* what;
        std::string input;
        int64_t in_s, out_s;
        const char* message;
    };
    // Each message is a part of the expected error. The concat: name is one that ffmpeg would take
    // as a protocol joining two files that do exist; "cannot open" shows it was treated as a plain
    // file name. The recording is 20 s long, so an in point of 30 s has nothing to cut.
    const Case cases[] = {
        {"not a recording", out_.File("garbage.avi"), 0, 5, "garbage.avi"},
        {"no such file", out_.File("missing.avi"), 0, 5, "cannot open"},
        {"playlist to elsewhere", out_.File("list.m3u8"), 0, 2, "list.m3u8"},
        {"a URL for a name", "concat:" + h264_ + "|" + h264_, 0, 2, "cannot open"},
        {"out before in", h264_, 8, 4, "after the in point"},
        {"in beyond the end", h264_, 30, 40, "ends before the in point"},
    };
    for (const Case& c : cases) {
        const ClipCutter::Result r = ClipCutter::Cut(c.input, c.in_s, c.out_s, ClipFormat::kMp4,
                                                     out_.File("f.mp4"), nullptr, {});
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.message), std::string::npos) << c.what << ": " << r.error;
    }
    std::string error;
    EXPECT_EQ(ClipCutter::LengthMs(out_.File("garbage.avi"), &error), -1);
    EXPECT_FALSE(error.empty());
    // Counts over the whole test, so it also covers c.mp4 of the cancelled cut, f.mp4 of the
    // failed ones and any partial file beside them.
    EXPECT_EQ(Files(out_.path()), 2) << "only garbage.avi and list.m3u8 may be left";
    // The socket is non-blocking, so with no connection waiting accept returns -1 at once instead
    // of hanging the test.
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "the playlist's address was contacted";
    ::close(listener);
}

TEST_F(ClipCutterFiles, TheQueueCutsALocalFile) {
    vantor::client::PellionRequest r;
    r.local_path = h264_;
    r.file_name = "rec.avi";
    r.record_folder = out_.path();
    r.clip = true;
    r.clip_from = 2;
    r.clip_to = 7;
    DownloadQueue queue;
    ASSERT_NE(queue.Add(r), 0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    DownloadQueue::Row row;
    // Ends on success, failure or after 30 s. On a timeout the row is still in another state, and
    // the ASSERT below reports it.
    do {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        queue.Poll();
        row = queue.Rows()[0];
    } while (row.state != DownloadQueue::State::kDone &&
             row.state != DownloadQueue::State::kFailed &&
             std::chrono::steady_clock::now() < until);
    ASSERT_EQ(row.state, DownloadQueue::State::kDone) << row.error;
    EXPECT_EQ(row.label, h264_ + " [00:00:02-00:00:07]");
    // With no device to name the folder after, clips of local files go into one called "local".
    EXPECT_EQ(fs::path(row.path).parent_path().filename(), "local");
    EXPECT_EQ(test::FfprobeVideoFrames(row.path), 5 * kFps);
    const std::string json = test::ReadFile(ClipManifest::PathFor(row.path));
    EXPECT_EQ(test::JsonField(json, "sha256"), test::Sha256Sum(row.path));
}

TEST_F(ClipCutterFiles, ManifestHashMatchesTheFileAndQuotesNames) {
    const std::string clip = out_.File("m.mp4");
    ASSERT_TRUE(ClipCutter::Cut(h264_, 1, 4, ClipFormat::kMp4, clip, nullptr, {}).ok);
    ClipManifestFields f;
    f.device = "CAM-1";
    // Holds each kind of character that JSON strings must escape: a quote, a backslash, a newline
    // and a control character.
    f.name = "odd \"name\"\\\n\x01.h264";
    f.clip_path = clip;
    // 0 means that the start of the recording is not known: "start" then comes out as null, while
    // the offsets are still written.
    f.recording_start_s = 0;
    f.in_s = 1;
    f.out_s = 4;
    f.frames = 75;
    const std::string manifest = ClipManifest::PathFor(clip);
    EXPECT_EQ(manifest, out_.File("m.json"));
    std::string error;
    ASSERT_TRUE(ClipManifest::Write(manifest, f, &error)) << error;
    const std::string json = test::ReadFile(manifest);
    EXPECT_EQ(test::JsonField(json, "sha256"), test::Sha256Sum(clip));
    // Guards the line above: two empty strings would also be equal, but a SHA-256 in hex has 64
    // digits.
    EXPECT_EQ(test::JsonField(json, "sha256").size(), 64u);
    EXPECT_EQ(test::JsonField(json, "frames"), "75");
    EXPECT_EQ(test::JsonField(json, "start"), "null");
    EXPECT_EQ(test::JsonField(json, "start_offset"), "00:00:01");
    EXPECT_EQ(test::JsonField(json, "file"), "m.mp4");
    EXPECT_NE(json.find(R"("name": "odd \"name\"\\\u000a\u0001.h264")"), std::string::npos) << json;
    // Python's parser is the judge of whether it is JSON at all.
    EXPECT_EQ(test::Shell("python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))"
                          "[\"device\"])' '" +
                          manifest + "'"),
              "CAM-1");

    // The hash needs the clip's bytes, so a clip that does not exist must make Write fail and
    // leave neither the manifest nor its partial file.
    ClipManifestFields missing;
    missing.clip_path = out_.File("none.mp4");
    EXPECT_FALSE(ClipManifest::Write(out_.File("x.json"), missing, &error));
    EXPECT_FALSE(fs::exists(out_.File("x.json")));
    EXPECT_FALSE(fs::exists(out_.File("x.json.part")));
}

}  // namespace
}  // namespace pellion
