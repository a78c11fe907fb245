// Local recording: AVI files that ffprobe reads with the right duration, split by time and by
// size, in the agreed folders; free-space reserve and record-over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

#include "TestMedia.h"
#include "platform/tarsil/LocalRecorder.h"
#include "tarsil.h"
#include "tests/display/WaitFor.h"

namespace fs = std::filesystem;
using vantor_test::AccessUnit;
using vantor_test::TestMedia;
using vantor_test::waitFor;

namespace {

// Drives the recorder in two ways and judges it by the files left on disk. The fixture's tests go
// through the library's C interface: start a recording, feed encoded frames with made-up
// timestamps, stop, then list the .avi files and probe their length. The space test builds a
// LocalRecorder directly, so that free space, wall clock and steady clock can be replaced by
// lambdas. Frame time comes from the timestamps and not from waiting, so minutes of stream pass as
// fast as they can be fed. Files are probed after the stop, except where a paused recording must
// already be readable.
LocalRecordParams params(const std::string& folder, const char* device, int file_mb, int time_min,
                         int reserve_mb, int over) {
    LocalRecordParams p{};
    std::snprintf(p.folder, sizeof p.folder, "%s", folder.c_str());
    std::snprintf(p.deviceId, sizeof p.deviceId, "%s", device);
    p.fileLength_mb = file_mb;
    p.timeLength_min = time_min;
    p.reserveSpace_mb = reserve_mb;
    p.recordOver = over;
    return p;
}

// Errors go into ec instead of being thrown, so a folder that does not exist gives an empty list,
// and an error on the way ends the walk with what was found so far. The result is in path order,
// which need not be the order of writing.
std::vector<std::string> aviFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() == ".avi") {
            out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

class TarsilRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!TestMedia::toolsAvailable()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        ASSERT_EQ(1, x_player_initPlayLib());
        play_ = x_player_createPlayInstance(0);
        ASSERT_NE(0u, play_);
    }
    // GoogleTest calls this even when SetUp skipped or failed, so play_ can still be 0 here.
    void TearDown() override {
        if (play_) {
            x_player_destroyPlayInstance(play_);
        }
        x_player_uninitPlayLib();
    }
    // Frame i is stamped 1000000 + from_ms + i * 1000 / fps: at 10 fps, frame 15 of a first call
    // gets 1001500. A later call for the same recording must pass the length already fed as
    // from_ms, or time would jump back. The frame index restarts at 0 with each call. A failed
    // ASSERT leaves only this helper, not the test that called it.
    void feed(const std::vector<AccessUnit>& units, int fps, int w, int h, int64_t from_ms = 0) {
        for (size_t i = 0; i < units.size(); ++i) {
            auto f = TestMedia::frame(units[i].key ? 0 : 1, 1, static_cast<uint8_t>(fps), w, h,
                                      1000000 + from_ms + static_cast<int64_t>(i) * 1000 / fps,
                                      static_cast<uint32_t>(i), units[i].bytes.data(),
                                      units[i].bytes.size());
            ASSERT_EQ(1, x_player_inputNetFrame(play_, reinterpret_cast<const char*>(f.data()),
                                                static_cast<int>(f.size())));
        }
    }
    TestMedia media_;
    uint32_t play_ = 0;
};

TEST_F(TarsilRecord, SplitsAtTheTimeLimitWithRightDurations) {
    // 150 s at 10 fps with a key frame every second; the limit is one minute.
    auto units = media_.makeH264(64, 48, 10, 1500, 10);
    ASSERT_EQ(1500u, units.size());
    const std::string folder = media_.dir() + "/rec";
    // 200 MB is far more than this tiny picture needs, so the one-minute limit is what splits the
    // files.
    ASSERT_EQ(1, x_player_startlocalrecord(play_, params(folder, "CAM123", 200, 1, 1, 0)));
    EXPECT_EQ(1, x_player_getrecordstatus(play_));
    EXPECT_EQ(0, x_player_startlocalrecord(play_, params(folder, "CAM123", 200, 1, 1, 0)))
        << "already recording";
    feed(units, 10, 64, 48);
    ASSERT_EQ(1, x_player_stoplocalrecord(play_));
    EXPECT_EQ(0, x_player_getrecordstatus(play_));

    auto files = aviFiles(folder);
    ASSERT_EQ(3u, files.size());
    // The frames are fed much faster than real time, so several files may begin within one second
    // of the wall clock; the optional last group accepts a number added to keep their names apart.
    const std::regex name(".*/RecordFiles/([0-9]{8})/CAM123/([0-9]{8})_[0-9]{6}(_[0-9]+)?\\.avi");
    for (const auto& f : files) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(f, m, name)) << f;
        EXPECT_EQ(m[1], m[2]);
        // Recordings of someone's home: only their owner reads them, whatever the umask.
        struct stat st {};
        ASSERT_EQ(0, ::stat(f.c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777) << f;
        // Climbs from the file's own folder and stops before the recording folder itself: CAM123,
        // the date, then RecordFiles are checked. The mask 07777 drops the file type but keeps the
        // set-ID and sticky bits, so those must be clear too.
        for (std::string dir = f.substr(0, f.rfind('/')); dir.size() > folder.size();
             dir = dir.substr(0, dir.rfind('/'))) {
            ASSERT_EQ(0, ::stat(dir.c_str(), &st));
            EXPECT_EQ(0700u, st.st_mode & 07777) << dir;
        }
    }
    // The files in the order written: two full minutes and the 30 s rest.
    std::vector<double> durations;
    for (const auto& f : files) {
        durations.push_back(TestMedia::probeDuration(f));
    }
    // Sorted by length, the checks do not depend on how the names sort: the 30 s rest comes first.
    std::sort(durations.begin(), durations.end());
    EXPECT_NEAR(30.0, durations[0], 0.2);
    EXPECT_NEAR(60.0, durations[1], 0.2);
    EXPECT_NEAR(60.0, durations[2], 0.2);
}

TEST_F(TarsilRecord, AnotherPictureSizeStartsAFileOfItsOwn) {
    // The camera's stream changes (a pane on automatic stream choice was maximised): 3 s of
    // the small stream, then 2 s of a larger one, time running on.
    auto small = media_.makeH264(64, 48, 10, 30, 10);
    auto large = media_.makeH264(128, 96, 10, 20, 10);
    const std::string folder = media_.dir() + "/rec";
    // Five seconds of tiny pictures reach neither 200 MB nor five minutes, so only the change of
    // size can start the second file.
    ASSERT_EQ(1, x_player_startlocalrecord(play_, params(folder, "CAM9", 200, 5, 1, 0)));
    feed(small, 10, 64, 48);
    // The small stream's 30 frames end at 2900 ms, so 3000 continues it without a gap.
    feed(large, 10, 128, 96, 3000);
    ASSERT_EQ(1, x_player_stoplocalrecord(play_));
    auto files = aviFiles(folder);
    ASSERT_EQ(2u, files.size());
    std::vector<std::pair<std::string, double>> got;
    for (const auto& f : files) {
        got.emplace_back(TestMedia::probeSize(f), TestMedia::probeDuration(f));
    }
    // The sizes sort as text: "128x96" comes before "64x48" because '1' is less than '6', so the
    // stream recorded last is got[0].
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got[0].first, "128x96");
    EXPECT_NEAR(got[0].second, 2.0, 0.2);
    EXPECT_EQ(got[1].first, "64x48");
    EXPECT_NEAR(got[1].second, 3.0, 0.2);
}

TEST_F(TarsilRecord, SplitsAtTheFileLengthAndRefusesBadSettings) {
    // Lossless noise is large: 1 MB is passed every few key frames.
    auto units = media_.makeH264(160, 120, 25, 100, 5, "-qp 0", ",noise=alls=100:allf=t");
    ASSERT_EQ(100u, units.size());
    size_t total = 0;
    for (const auto& u : units) {
        total += u.bytes.size();
    }
    // 5 << 19 is 2.5 MiB. With 20 equal groups of pictures a file ends at about 1 MiB plus one
    // group, here 1.125 MiB, so two files hold at most 2.25 MiB and a third is needed.
    ASSERT_GT(total, 5u << 19) << "the stream must span several megabytes";
    const std::string folder = media_.dir() + "/rec";
    ASSERT_EQ(1, x_player_startlocalrecord(play_, params(folder, "DOOR-1", 1, 0, 1, 0)));
    feed(units, 25, 160, 120);
    ASSERT_EQ(1, x_player_stoplocalrecord(play_));
    auto files = aviFiles(folder);
    ASSERT_GE(files.size(), 3u);
    double seconds = 0;
    // In the size bound, total / 20 is the average group, as 100 frames with a key frame every 5
    // make 20 groups. The 65536 bytes leave room for the container's own data and for groups above
    // the average.
    for (const auto& f : files) {
        // Each file closes at the first key frame past 1 MB: at most one group of pictures more.
        EXPECT_LT(fs::file_size(f), (1u << 20) + total / 20 + 65536) << f;
        seconds += TestMedia::probeDuration(f);
    }
    EXPECT_NEAR(4.0, seconds, 0.1) << "no frame lost across the splits";

    struct Case {
        const char* what;
        LocalRecordParams p;
    };
    LocalRecordParams unterminated = params(folder, "X", 1, 1, 1, 0);
    // Fills the whole array so that no terminating zero is left. params() cannot produce this,
    // since snprintf always terminates what it writes.
    std::fill(std::begin(unterminated.deviceId), std::end(unterminated.deviceId), 'A');
    const Case cases[] = {
        {"empty device ID", params(folder, "", 1, 1, 1, 0)},
        {"device ID with separator", params(folder, "../../etc", 1, 1, 1, 0)},
        {"device ID ..", params(folder, "..", 1, 1, 1, 0)},
        {"unterminated device ID", unterminated},
        {"empty folder", params("", "CAM", 1, 1, 1, 0)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(0, x_player_startlocalrecord(play_, c.p)) << c.what;
        EXPECT_EQ(0, x_player_getrecordstatus(play_)) << c.what;
    }
    // Storage that fails does not refuse the recording: it waits, and says why.
    struct Paused {
        const char* what;
        LocalRecordParams p;
        int problem;
    };
    // Neither case depends on the machine: directories cannot be made under /proc, even by root,
    // and a reserve of 0x7FFFFFFF MB is about 2 PiB.
    const Paused paused[] = {
        {"folder that cannot be made", params("/proc/no/such", "CAM", 1, 1, 1, 0),
         TARSIL_RECORD_NOT_WRITABLE},
        {"reserve beyond any disk", params(folder, "CAM", 1, 1, 0x7FFFFFFF, 0),
         TARSIL_RECORD_DISK_FULL},
    };
    for (const Paused& c : paused) {
        EXPECT_EQ(1, x_player_startlocalrecord(play_, c.p)) << c.what;
        EXPECT_EQ(1, x_player_getrecordstatus(play_)) << c.what;
        EXPECT_EQ(c.problem, x_player_getRecordProblem(play_)) << c.what;
        // The stop is needed before the next case, because a start is refused while a recording
        // runs, and a paused one counts as running. It also clears the problem.
        EXPECT_EQ(1, x_player_stoplocalrecord(play_));
        EXPECT_EQ(TARSIL_RECORD_OK, x_player_getRecordProblem(play_)) << c.what;
    }
}

TEST(TarsilRecordSpace, RecordOverDeletesOldestAndNoSpacePausesUntilSpaceReturns) {
    TestMedia media;
    if (!TestMedia::toolsAvailable()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    auto units = media.makeH264(64, 48, 10, 200, 10);
    ASSERT_EQ(200u, units.size());
    const std::string folder = media.dir() + "/rec";
    const std::string root = folder + "/RecordFiles";
    // Three old recordings of two devices; the oldest by name goes first.
    for (const char* old : {"20200101/CAM/20200101_080000.avi", "20200102/CAM/20200102_090000.avi",
                            "20190505/DOOR/20190505_100000.avi"}) {
        fs::create_directories(fs::path(root + "/" + old).parent_path());
        // Only the path and the extension matter here; the content is never read as video.
        std::ofstream(root + "/" + old) << "old";
    }
    // Free space is reported as (old files left) megabytes: each deletion frees one.
    auto freeSpace = [&](const std::string&) -> int64_t {
        // Three or more .avi files mean 0 free and fewer mean 10, against the reserve of 5 used
        // below. One deletion is therefore enough, and a second old recording should survive the
        // start.
        return static_cast<int64_t>(aviFiles(folder).size()) >= 3 ? 0 : 10;
    };
    std::tm fixed{};
    // tm_year counts from 1900 and tm_mon from 0, so this is 2026-12-11 07:00:00, the
    // 20261211_070000 expected in the file name.
    fixed.tm_year = 2026 - 1900;
    fixed.tm_mon = 11;
    fixed.tm_mday = 11;
    fixed.tm_hour = 7;
    auto clock = [&] { return fixed; };
    {
        tarsil::LocalRecorder recorder(freeSpace, clock);
        // Without record-over the recording waits for space from its start, and says why.
        ASSERT_TRUE(recorder.start(params(folder, "CAM", 100, 5, 5, 0)));
        EXPECT_TRUE(recorder.recording());
        EXPECT_EQ(TARSIL_RECORD_DISK_FULL, recorder.problem());
        EXPECT_TRUE(fs::exists(root + "/20190505/DOOR/20190505_100000.avi")) << "nothing deleted";
        recorder.stop();
        // With record-over set, start() itself makes the room, before any frame arrives. The file
        // deleted belongs to DOOR although CAM is being recorded: age decides, not the device.
        // What survives is checked before feeding, since a new .avi brings the count back to three
        // and the free space back to 0.
        ASSERT_TRUE(recorder.start(params(folder, "CAM", 100, 5, 5, 1)));
        EXPECT_EQ(TARSIL_RECORD_OK, recorder.problem());
        EXPECT_FALSE(fs::exists(root + "/20190505/DOOR")) << "oldest deleted, folders too";
        EXPECT_TRUE(fs::exists(root + "/20200101/CAM/20200101_080000.avi"));
        for (size_t i = 0; i < units.size(); ++i) {
            tarsil::MediaFrame f;
            auto bytes =
                TestMedia::frame(units[i].key ? 0 : 1, 1, 10, 64, 48, static_cast<int64_t>(i) * 100,
                                 0, units[i].bytes.data(), units[i].bytes.size());
            ASSERT_EQ(tarsil::ParseResult::Ok,
                      tarsil::MediaFrame::parse(bytes.data(), bytes.size(), f));
            recorder.feed(f);
        }
        recorder.stop();
        auto files = recorder.files();
        ASSERT_EQ(1u, files.size());
        EXPECT_EQ(root + "/20261211/CAM/20261211_070000.avi", files[0]);
        EXPECT_NEAR(20.0, TestMedia::probeDuration(files[0]), 0.2);
    }
    {
        // Space runs out during the recording and nothing may be deleted: it pauses, keeps
        // what it wrote, and goes on in a new file once space is back.
        std::atomic<int> calls{0};
        // Atomics, so that the lambdas may be called from a thread other than the test's.
        std::atomic<bool> spaceBack{false};
        std::atomic<int64_t> steady{1000000};
        auto shrinking = [&](const std::string&) -> int64_t {
            // The first three queries find 100 MB and the fourth finds none, so space runs out
            // after the recording has begun. Once spaceBack is set the count no longer matters.
            return spaceBack || ++calls <= 3 ? 100 : 0;
        };
        tarsil::LocalRecorder recorder(shrinking, clock, [&] { return steady.load(); });
        ASSERT_TRUE(recorder.start(params(folder, "CAM", 100, 5, 5, 0)));
        auto feedAll = [&](int64_t from_ms) {
            for (size_t i = 0; i < units.size(); ++i) {
                tarsil::MediaFrame f;
                auto bytes = TestMedia::frame(units[i].key ? 0 : 1, 1, 10, 64, 48,
                                              from_ms + static_cast<int64_t>(i) * 100, 0,
                                              units[i].bytes.data(), units[i].bytes.size());
                ASSERT_EQ(tarsil::ParseResult::Ok,
                          tarsil::MediaFrame::parse(bytes.data(), bytes.size(), f));
                recorder.feed(f);
            }
        };
        feedAll(0);
        EXPECT_TRUE(waitFor([&] { return recorder.problem() == TARSIL_RECORD_DISK_FULL; }));
        EXPECT_TRUE(recorder.recording()) << "paused, not ended";
        // The wall clock stands still, so both files of this block would get the same base name;
        // the order in files() tells them apart.
        auto files = recorder.files();
        ASSERT_EQ(1u, files.size());
        EXPECT_GT(TestMedia::probeDuration(files[0]), 0.5) << "what was written stays readable";
        EXPECT_LT(TestMedia::probeDuration(files[0]), 5.0);
        // Space is back, and the retry time has come: the next key frame begins a new file.
        spaceBack = true;
        // Moves the injected steady clock on instead of sleeping. spaceBack is set first, so a
        // retry set off by this step already finds space.
        steady += tarsil::LocalRecorder::kRetry_ms;
        // Starts well after the first pass, whose last frame is at 19900 ms. Its first frame is a
        // key frame, so the new file can take all 200 frames, which gives the 20 s checked below.
        feedAll(100000);
        EXPECT_TRUE(waitFor([&] { return recorder.problem() == TARSIL_RECORD_OK; }));
        recorder.stop();
        files = recorder.files();
        ASSERT_EQ(2u, files.size());
        EXPECT_NEAR(20.0, TestMedia::probeDuration(files[1]), 0.2);
    }
}

}  // namespace
