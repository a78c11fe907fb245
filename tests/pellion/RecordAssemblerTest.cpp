// From playback frames to an AVI file: resume without gaps or doubles, the partial name until
// the end, nothing left behind on failure.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PellionTestSupport.h"
#include "platform/pellion/DownloadTarget.h"
#include "platform/pellion/RecordAssembler.h"

namespace pellion {
namespace {

using test::CountVideoPackets;
using test::Frame;

bool Exists(const std::string& p) {
    struct stat st;
    return ::stat(p.c_str(), &st) == 0;
}

class RecordAssemblerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/pellion-asm-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        // A recording of 60 frames at 25 fps, a key frame every 10, then the end notice.
        for (uint32_t i = 0; i < 60; ++i) {
            frames_.push_back(Frame(i % 10 == 0 ? 0 : 1, 1000000 + i * 40, i, 300 + i));
        }
        for (const auto& f : frames_) {
            size_ += f.size();
        }
    }
    void TearDown() override {
        const std::string cmd = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    std::string dir_;
    std::vector<std::vector<uint8_t>> frames_;
    uint64_t size_ = 0;
};

TEST_F(RecordAssemblerTest, ResumeFromAnEarlierKeyFrameWritesEveryFrameOnce) {
    const std::string path = dir_ + "/rec.avi";
    RecordAssembler a(path, 0);
    uint64_t offset_of[61] = {};
    for (size_t i = 0; i < frames_.size(); ++i) {
        offset_of[i + 1] = offset_of[i] + frames_[i].size();
    }
    // The connection drops after frame 23.
    for (size_t i = 0; i <= 23; ++i) {
        ASSERT_EQ(a.Add(frames_[i].data(), frames_[i].size()), RecordAssembler::Take::kWritten);
    }
    EXPECT_EQ(a.resume_offset(), offset_of[24]);
    EXPECT_FALSE(Exists(path)) << "an unfinished download must not look complete";
    EXPECT_TRUE(Exists(path + ".part"));
    // The device restarts at the key frame before the offset (frame 20), with new sequence
    // numbers: 20-23 are repeats, 24 on are new.
    a.BeginResume();
    for (size_t i = 20; i < frames_.size(); ++i) {
        std::vector<uint8_t> f = frames_[i];
        f[12] = static_cast<uint8_t>(i - 20);  // sequence restarts
        const auto t = a.Add(f.data(), f.size());
        EXPECT_EQ(t, i < 24 ? RecordAssembler::Take::kRepeated : RecordAssembler::Take::kWritten)
            << i;
    }
    const auto end = Frame(16, 0, 99, 0);
    EXPECT_EQ(a.Add(end.data(), end.size()), RecordAssembler::Take::kEnd);
    EXPECT_TRUE(a.complete());
    EXPECT_EQ(a.received_bytes(), size_);
    EXPECT_EQ(a.video_frames(), 60u);
    ASSERT_TRUE(a.Finish()) << a.error();
    EXPECT_FALSE(Exists(path + ".part"));
    EXPECT_EQ(CountVideoPackets(path), 60);
}

TEST_F(RecordAssemblerTest, EndsOnTheListedSizeOrTheNoticeAndFailsCleanly) {
    {
        // All listed bytes arrived: complete without the notice (short and long recordings
        // alike; nothing of the end is cut off).
        RecordAssembler a(dir_ + "/size.avi", size_);
        for (size_t i = 0; i < frames_.size(); ++i) {
            EXPECT_EQ(a.complete(), false) << i;
            a.Add(frames_[i].data(), frames_[i].size());
        }
        EXPECT_TRUE(a.complete());
        ASSERT_TRUE(a.Finish());
        EXPECT_EQ(CountVideoPackets(dir_ + "/size.avi"), 60);
    }
    {
        // The end of a cut stream before the listed size is told apart, and a resumed stream
        // has its own end: the rest arrives and completes the file.
        RecordAssembler a(dir_ + "/resumed.avi", size_);
        for (size_t i = 0; i < 30; ++i) {
            a.Add(frames_[i].data(), frames_[i].size());
        }
        const auto end = Frame(16, 0, 99, 0);
        EXPECT_EQ(a.Add(end.data(), end.size()), RecordAssembler::Take::kEnd);
        EXPECT_TRUE(a.ended_short());
        a.BeginResume();
        EXPECT_FALSE(a.ended_short());
        for (size_t i = 30; i < frames_.size(); ++i) {
            EXPECT_EQ(a.Add(frames_[i].data(), frames_[i].size()), RecordAssembler::Take::kWritten)
                << i;
        }
        EXPECT_TRUE(a.complete());
        EXPECT_FALSE(a.ended_short());
        ASSERT_TRUE(a.Finish());
        EXPECT_EQ(CountVideoPackets(dir_ + "/resumed.avi"), 60);
    }
    {
        // A tiny recording of one frame ends on its notice.
        RecordAssembler a(dir_ + "/tiny.avi", 0);
        a.Add(frames_[0].data(), frames_[0].size());
        const auto end = Frame(16, 0, 1, 0);
        EXPECT_EQ(a.Add(end.data(), end.size()), RecordAssembler::Take::kEnd);
        ASSERT_TRUE(a.Finish());
        EXPECT_EQ(CountVideoPackets(dir_ + "/tiny.avi"), 1);
    }
    {
        // No key frame: nothing playable, nothing left under either name.
        RecordAssembler a(dir_ + "/none.avi", 0);
        EXPECT_EQ(a.Add(frames_[1].data(), frames_[1].size()), RecordAssembler::Take::kSkipped);
        EXPECT_FALSE(a.Finish());
        EXPECT_FALSE(Exists(dir_ + "/none.avi"));
        EXPECT_FALSE(Exists(dir_ + "/none.avi.part"));
    }
    {
        // Cancelled halfway: the partial file goes, the final name was never used.
        RecordAssembler a(dir_ + "/cut.avi", 0);
        for (size_t i = 0; i < 30; ++i) {
            a.Add(frames_[i].data(), frames_[i].size());
        }
        a.Abandon();
        EXPECT_FALSE(Exists(dir_ + "/cut.avi"));
        EXPECT_FALSE(Exists(dir_ + "/cut.avi.part"));
    }
    {
        // Garbage and frames whose head claims more data than given are not written.
        RecordAssembler a(dir_ + "/bad.avi", 0);
        std::vector<uint8_t> bad = frames_[0];
        bad[16] = 0xFF;
        bad[17] = 0xFF;
        EXPECT_EQ(a.Add(bad.data(), bad.size()), RecordAssembler::Take::kSkipped);
        const uint8_t junk[40] = {1, 2, 3};
        EXPECT_EQ(a.Add(junk, sizeof junk), RecordAssembler::Take::kSkipped);
        EXPECT_EQ(a.Add(nullptr, 0), RecordAssembler::Take::kSkipped);
        EXPECT_EQ(a.received_bytes(), 0u);
    }
}

TEST_F(RecordAssemblerTest, TargetNamesNeverOverwriteAndStayInsideTheFolder) {
    EXPECT_EQ(DownloadTarget::FileStem("/mnt/sd/2026/20260101_0.h264"), "20260101_0");
    EXPECT_EQ(DownloadTarget::FileStem("..\\..\\evil name.avi"), "evil_name");
    EXPECT_EQ(DownloadTarget::FileStem(".."), "_");
    EXPECT_EQ(DownloadTarget::DeviceFolderName("", "127.0.0.1", 8080), "127.0.0.1_8080");
    EXPECT_EQ(DownloadTarget::DeviceFolderName("../x", "", 0), "_._x");
    const std::string first = DownloadTarget::ReservePath(dir_, "clip");
    EXPECT_EQ(first, dir_ + "/clip.avi");
    EXPECT_TRUE(Exists(first + ".part")) << "the name is held by its partial file";
    EXPECT_EQ(DownloadTarget::ReservePath(dir_, "clip"), dir_ + "/clip_1.avi");
    ::rename((first + ".part").c_str(), first.c_str());  // the first download completed
    EXPECT_EQ(DownloadTarget::ReservePath(dir_, "clip"), dir_ + "/clip_2.avi");
}

}  // namespace
}  // namespace pellion
