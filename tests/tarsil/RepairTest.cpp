// Recordings whose writer was killed: how much reaches the file, and the repair that gives an
// unfinished AVI its index without ever losing a frame.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "TestMedia.h"
#include "platform/tarsil/AviWriter.h"
#include "platform/tarsil/LogLimiter.h"
#include "platform/tarsil/RecordFolder.h"
#include "platform/tarsil/RecordRepair.h"
#include "tarsil.h"

namespace fs = std::filesystem;
using tarsil::RecordRepair;
using vantor_test::AccessUnit;
using vantor_test::TestMedia;

namespace {

constexpr int kFps = 10;

std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

int64_t ffprobeFrames(const std::string& path) {
    bool ok = false;
    const std::string out = TestMedia::run(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of csv=p=0 '" +
            path + "' 2>/dev/null",
        &ok);
    return ok && !out.empty() ? std::stoll(out) : -1;
}

// A child process writes units into path with the recording writer, says so, and is killed
// with SIGKILL before it can close the file.
void writeAndGetKilled(const std::string& path, const std::vector<AccessUnit>& units) {
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        tarsil::AviWriter writer;
        if (!writer.open(path, tarsil::Codec::H264, 64, 48, kFps)) {
            ::_exit(2);
        }
        for (size_t i = 0; i < units.size(); ++i) {
            auto bytes = TestMedia::frame(units[i].key ? 0 : 1, 1, kFps, 64, 48,
                                          static_cast<int64_t>(i) * 100, static_cast<uint32_t>(i),
                                          units[i].bytes.data(), units[i].bytes.size());
            tarsil::MediaFrame f;
            if (tarsil::MediaFrame::parse(bytes.data(), bytes.size(), f) !=
                    tarsil::ParseResult::Ok ||
                !writer.writeVideo(f)) {
                ::_exit(3);
            }
        }
        const char done = 1;
        [[maybe_unused]] ssize_t n = ::write(ready[1], &done, 1);
        for (;;) {
            ::pause();
        }
    }
    ::close(ready[1]);
    char done = 0;
    ASSERT_EQ(1, ::read(ready[0], &done, 1)) << "the writer child failed";
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
}

TEST(TarsilRepair, AKilledWriterLosesAtMostTwoSecondsAndTheRepairKeepsEveryFrame) {
    TestMedia media;
    if (!TestMedia::toolsAvailable()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    // 54 s of a tiny, low-bitrate picture with a key frame every 4 s: the longest time that
    // buffered frames waited for a write before.
    auto units = media.makeH264(64, 48, kFps, 540, 40);
    ASSERT_EQ(540u, units.size());
    const std::string path = media.dir() + "/20270101_120000.avi";
    writeAndGetKilled(path, units);
    ASSERT_TRUE(RecordRepair::isUnfinished(path));
    const int64_t readable = ffprobeFrames(path);
    EXPECT_GE(readable, 540 - 2 * kFps) << "more than 2 s lost";
    EXPECT_EQ(readable, RecordRepair::countVideoFrames(path));

    // The same file cut in the middle of a frame, as a write interrupted by the kill leaves it.
    const std::string cut = media.dir() + "/20270101_120001.avi";
    {
        const std::string whole = bytesOf(path);
        std::ofstream(cut, std::ios::binary)
            .write(whole.data(), static_cast<std::streamsize>(whole.size() - 7));
    }
    const int64_t cutReadable = RecordRepair::countVideoFrames(cut);
    ASSERT_GT(cutReadable, 0);

    for (const auto& [file, before] : {std::pair{path, readable}, std::pair{cut, cutReadable}}) {
        SCOPED_TRACE(file);
        ASSERT_EQ(RecordRepair::Outcome::kRepaired, RecordRepair::repair(file));
        EXPECT_FALSE(RecordRepair::isUnfinished(file));
        EXPECT_GE(ffprobeFrames(file), before) << "the repair lost frames";
        EXPECT_NEAR(static_cast<double>(before) / kFps, TestMedia::probeDuration(file), 0.2)
            << "the finished file knows its length";
        EXPECT_FALSE(fs::exists(file + ".repair"));
        EXPECT_EQ(RecordRepair::Outcome::kFinished, RecordRepair::repair(file));
    }
}

TEST(TarsilRepair, FilesItCannotReadBetterStayAsTheyAre) {
    TestMedia media;
    if (!TestMedia::toolsAvailable()) {
        GTEST_SKIP() << "ffmpeg is not installed";
    }
    auto units = media.makeH264(64, 48, kFps, 100, 10);
    const std::string root = media.dir() + "/rec/RecordFiles/20270101/CAM";
    fs::create_directories(root);
    const std::string killed = root + "/20270101_100000.avi";
    writeAndGetKilled(killed, units);
    const std::string killedBytes = bytesOf(killed);

    // Only the head of a file: no frame to save.
    const std::string headOnly = root + "/20270101_090000.avi";
    std::ofstream(headOnly, std::ios::binary).write(killedBytes.data(), 1024);
    // Not an AVI at all.
    const std::string junk = root + "/20270101_080000.avi";
    std::ofstream(junk) << "not a recording";
    for (const std::string& f : {headOnly, junk}) {
        const std::string before = bytesOf(f);
        EXPECT_NE(RecordRepair::Outcome::kRepaired, RecordRepair::repair(f)) << f;
        EXPECT_EQ(before, bytesOf(f)) << f;
    }

    // A repair stopped half-way (the library shutting down) keeps the original.
    std::atomic<bool> stop{true};
    EXPECT_EQ(RecordRepair::Outcome::kKeptOriginal, RecordRepair::repair(killed, &stop));
    EXPECT_EQ(killedBytes, bytesOf(killed));

    // A writer of another client holds the file's lock: it is being recorded, not cut off.
    {
        const int fd = ::open(killed.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(0, ::flock(fd, LOCK_EX));
        EXPECT_EQ(RecordRepair::Outcome::kBusy, RecordRepair::repair(killed));
        EXPECT_EQ(killedBytes, bytesOf(killed));
        ::close(fd);
    }

    // repairAll leaves the file a writer has open, removes a copy left by a repair that was
    // cut off, and repairs the rest.
    std::ofstream(killed + ".repair") << "half a copy";
    tarsil::RecordFolder::setBeingWritten(killed, true);
    auto summary = RecordRepair::repairAll(media.dir() + "/rec");
    EXPECT_EQ(0, summary.repaired);
    EXPECT_EQ(killedBytes, bytesOf(killed)) << "a file being written was touched";
    EXPECT_FALSE(fs::exists(killed + ".repair"));
    tarsil::RecordFolder::setBeingWritten(killed, false);
    summary = RecordRepair::repairAll(media.dir() + "/rec");
    EXPECT_EQ(1, summary.repaired);
    EXPECT_FALSE(RecordRepair::isUnfinished(killed));
    EXPECT_EQ("not a recording", bytesOf(junk));
}

}  // namespace

namespace {

TEST(TarsilLogLimiter, RepeatedLinesAreBoundedAndTheCountOfTheRestIsKept) {
    // A full disk once printed 2384 identical muxer lines in 65 s.
    tarsil::LogLimiter limiter(5, 60000);
    int written = 0;
    uint64_t reported = 0;
    for (int i = 0; i < 2384; ++i) {
        uint64_t dropped = 0;
        if (limiter.admit("non monotonically increasing dts", i * 65000 / 2384, &dropped)) {
            ++written;
            reported += dropped;
        }
    }
    EXPECT_EQ(10, written) << "five in each of the two windows";
    EXPECT_GT(reported, 2000u) << "the next written line says how many were left out";
    // Another kind of line has a budget of its own.
    uint64_t dropped = 7;
    EXPECT_TRUE(limiter.admit("another line", 65000, &dropped));
    EXPECT_EQ(0u, dropped);
}

// A program that ends by exit() without stopping the player first (a platform plugin does
// when the display goes away) ends with its own status, not aborted by the repair thread.
TEST(TarsilRepair, AnExitWithoutUninitEndsTheProgramNormally) {
    TestMedia media;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (x_player_initPlayLib() != 1 || x_player_repairRecordings(media.dir().c_str()) != 1) {
            ::_exit(2);
        }
        std::exit(3);  // the static registry is destroyed with its repair thread in hand
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
