// Sound and talk through SDL (its dummy driver stands in for a sound card), and local AVI
// playback with pause, seek and the end-of-file notice.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "TestMedia.h"
#include "tarsil.h"
#include "tests/display/WaitFor.h"
#include "tests/display/XvfbSession.h"

using vantor_test::TestMedia;
using vantor_test::waitFor;
using vantor_test::XvfbSession;

namespace {

// Exercises the player's sound, talk and local-file paths without real hardware, using SDL's
// driver choice from the environment and a private X server. Talk blocks arrive through a callback
// into TalkSink, whose mutex lets the test poll while blocks are still being added. File tests
// share a fixture that encodes a short clip, opens the library and watches progress through the
// picture count, file position and end callback. The driver variable belongs to the whole process,
// so each test or fixture sets it before initialising the library.
struct TalkSink {
    std::mutex lock;
    std::vector<int> lengths;
    std::vector<uint8_t> firstBlock;
    // Static so that it fits the C callback type; the object comes back through the user pointer.
    static int receive(const char* data, int length, void* user) {
        auto* self = static_cast<TalkSink*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        // Only the first block's bytes are kept, for the silence check; later blocks add just
        // their length.
        if (self->lengths.empty()) {
            self->firstBlock.assign(data, data + length);
        }
        self->lengths.push_back(length);
        return 1;
    }
    size_t count() {
        std::lock_guard<std::mutex> guard(lock);
        return lengths.size();
    }
};

TEST(TarsilAudio, TalkDeliversALawBlocksAndSoundPlays) {
    // SDL reads this variable when audio starts, so it must be set before any sound or talk call.
    // The last argument overwrites a value left by another test.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    ASSERT_EQ(1, x_player_initPlayLib());
    uint32_t talk = x_player_createDualtalkInstance();
    ASSERT_NE(0u, talk);
    TalkSink sink;
    ASSERT_EQ(1, x_player_StartDualTalk(talk, &TalkSink::receive, &sink));
    EXPECT_EQ(0, x_player_StartDualTalk(talk, &TalkSink::receive, &sink)) << "already running";
    ASSERT_TRUE(waitFor([&] { return sink.count() >= 3; }));
    ASSERT_EQ(1, x_player_StopDualTalk(talk));
    // Taken once stop has returned, and compared again after the checks below: a rise would mean a
    // callback still running while sink could go out of scope.
    const size_t after = sink.count();
    {
        std::lock_guard<std::mutex> guard(sink.lock);
        for (int len : sink.lengths) {
            EXPECT_EQ(TARSIL_TALK_BLOCK_BYTES, len);
        }
        // The dummy microphone is silent: A-law silence is 0xD5.
        for (uint8_t b : sink.firstBlock) {
            // 0xD5 and 0x55 are the codes next to zero on the positive and negative side, so
            // either one counts as silence.
            EXPECT_TRUE(b == 0xD5 || b == 0x55) << int(b);
        }
    }
    EXPECT_EQ(after, sink.count()) << "no callback after stop returned";

    uint32_t play = x_player_createPlayInstance(0);
    ASSERT_EQ(1, x_player_startPlay(play));
    ASSERT_EQ(1, x_player_openSound(play));
    // 320 A-law bytes are 320 samples, or 40 ms at 8000 Hz, which matches the i * 40 time stamps
    // below. Ten blocks make 400 ms, all of it silence despite the name.
    std::vector<uint8_t> tone(320, 0xD5);
    for (int i = 0; i < 10; ++i) {
        auto f = TestMedia::frame(6, 16, 1, 8000, 16, i * 40, i, tone.data(), tone.size());
        EXPECT_EQ(1, x_player_inputNetFrame(play, reinterpret_cast<const char*>(f.data()),
                                            static_cast<int>(f.size())));
    }
    ASSERT_EQ(1, x_player_closeSound(play));
    EXPECT_EQ(1, x_player_destroyDualtalkInstance(talk));
    EXPECT_EQ(1, x_player_destroyPlayInstance(play));
    x_player_uninitPlayLib();
}

TEST(TarsilAudio, NoSoundDeviceFailsCleanly) {
    // An unknown driver name makes SDL's audio start fail, which stands for a machine without a
    // sound card.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    ASSERT_EQ(1, x_player_initPlayLib());
    uint32_t talk = x_player_createDualtalkInstance();
    TalkSink sink;
    EXPECT_EQ(0, x_player_StartDualTalk(talk, &TalkSink::receive, &sink));
    uint32_t play = x_player_createPlayInstance(0);
    EXPECT_EQ(0, x_player_openSound(play));
    // Closing sound that never opened still returns 1, so callers need not remember whether the
    // open worked.
    EXPECT_EQ(1, x_player_closeSound(play));
    x_player_uninitPlayLib();  // destroys both instances
    // The talk handle was not destroyed by the test, so a 0 here shows that uninit retired it.
    EXPECT_EQ(0, x_player_StopDualTalk(talk));
}

class TarsilFile : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!XvfbSession::available()) {
            GTEST_SKIP() << "Xvfb is not installed";
        }
        if (!TestMedia::toolsAvailable()) {
            GTEST_SKIP() << "ffmpeg is not installed";
        }
        // Needed even though this is a common setting: the test without a sound device leaves its
        // bad driver name in the environment.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        ASSERT_TRUE(x_.start());
        // 4 s, a key frame every second, A-law sound: the kind of file local recording makes.
        path_ = media_.dir() + "/clip.avi";
        bool ok = false;
        // At 25 pictures a second, -g 25 puts a key frame at every full second, which the seek to
        // 2 s relies on; -t 4 gives about 100 pictures. With -bf 0 there are no B-frames, so
        // pictures are stored in the order they are shown.
        TestMedia::run(
            "ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=160x120:rate=25"
            " -f lavfi -i sine=frequency=440:sample_rate=8000 -t 4 -c:v libx264"
            " -preset ultrafast -g 25 -bf 0 -pix_fmt yuv420p -c:a pcm_alaw -ac 1 '" +
                path_ + "'",
            &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(1, x_player_initPlayLib());
        play_ = x_player_createPlayInstance(0);
    }
    // GoogleTest calls this after a skipped or failed SetUp as well, so play_ may still be 0 and
    // the library may never have been initialised.
    void TearDown() override {
        if (play_) {
            x_player_destroyPlayInstance(play_);
        }
        x_player_uninitPlayLib();
    }
    uint64_t shown() {
        TarsilStats s{};
        x_player_getStatistics(play_, &s);
        return s.picturesShown;
    }
    int64_t position() {
        // Starts at -1 so that a call that writes nothing cannot pass for position 0.
        int64_t pos = -1;
        x_player_getFileTime(play_, &pos, nullptr);
        return pos;
    }
    XvfbSession x_;
    TestMedia media_;
    std::string path_;
    uint32_t play_ = 0;
};

// Stores the handle rather than a flag, so the test also learns which instance ended. Valid
// handles are not 0, which leaves 0 to mean "not yet".
void onEnd(uint32_t play, void* user) {
    static_cast<std::atomic<uint32_t>*>(user)->store(play);
}

TEST_F(TarsilFile, PlaysPausesSeeksAndEnds) {
    Window w = x_.createWindow(160, 120);
    ASSERT_EQ(1, x_player_setPlayWnd(play_, w));
    EXPECT_EQ(0, x_player_openFile(play_, "/nonexistent.avi"));
    // States seen in this test are 0 for no file, 1 playing, 2 paused and 3 ended. A failed open
    // must leave 0.
    EXPECT_EQ(0, x_player_getFileState(play_));
    ASSERT_EQ(1, x_player_openFile(play_, path_.c_str()));
    std::atomic<uint32_t> ended{0};
    ASSERT_EQ(1, x_player_setFileEndCallback(play_, &onEnd, &ended));
    int64_t duration = 0;
    ASSERT_EQ(1, x_player_getFileTime(play_, nullptr, &duration));
    // The container's duration may be off by a frame or some sound padding, hence the 100 ms of
    // slack.
    EXPECT_NEAR(4000, duration, 100);
    EXPECT_EQ(2, x_player_getFileState(play_)) << "paused after open";
    EXPECT_EQ(1, x_player_openSound(play_));

    ASSERT_EQ(1, x_player_playFile(play_));
    EXPECT_EQ(1, x_player_getFileState(play_));
    ASSERT_TRUE(waitFor([&] { return shown() >= 5; }));
    EXPECT_TRUE(waitFor([&] { return x_.pixel(w, 80, 60) != 0; }))
        << "the picture reaches the window";

    ASSERT_EQ(1, x_player_pauseFile(play_));
    EXPECT_EQ(2, x_player_getFileState(play_));
    const uint64_t pausedShown = shown();
    const int64_t pausedAt = position();
    // Seek while paused to the key frame at 2 s: the position moves, nothing plays on.
    ASSERT_EQ(1, x_player_seekFile(play_, 2));
    // Seeking takes seconds while the position is in milliseconds, so 2 becomes 2000. The wait is
    // for an exact value, possible because a key frame sits there.
    ASSERT_TRUE(waitFor([&] { return position() == 2000; }));
    EXPECT_GE(pausedAt, 0);
    EXPECT_LE(shown(), pausedShown + 2) << "at most what was queued before the pause";

    ASSERT_EQ(1, x_player_playFile(play_));
    // About 2 s of clip remain and play in real time, so the wait gets 8 s.
    ASSERT_TRUE(waitFor([&] { return ended.load() == play_; }, 8000));
    EXPECT_EQ(3, x_player_getFileState(play_));
    // From 2 s to the end is 50 pictures (and a few queued before the pause).
    EXPECT_GE(shown(), pausedShown + 45);
    EXPECT_LE(shown(), pausedShown + 55);
    EXPECT_EQ(1, x_player_closeFile(play_));
    EXPECT_EQ(0, x_player_getFileState(play_));
}

TEST_F(TarsilFile, RecordingPlaysBack) {
    // A recording made by the player plays back through the same player.
    auto units = media_.makeH264(160, 120, 25, 50, 25);
    ASSERT_EQ(50u, units.size());
    LocalRecordParams p{};
    std::snprintf(p.folder, sizeof p.folder, "%s", media_.dir().c_str());
    std::snprintf(p.deviceId, sizeof p.deviceId, "%s", "CAM9");
    // Both limits lie far above a 2-second clip (50 pictures, 40 ms apart), so the recording
    // should stay in one file.
    p.fileLength_mb = 100;
    p.timeLength_min = 5;
    ASSERT_EQ(1, x_player_startlocalrecord(play_, p));
    for (size_t i = 0; i < units.size(); ++i) {
        auto f =
            TestMedia::frame(units[i].key ? 0 : 1, 1, 25, 160, 120, static_cast<int64_t>(i) * 40, 0,
                             units[i].bytes.data(), units[i].bytes.size());
        // Frames are accepted here without startPlay, because recording alone is enough to take
        // input.
        ASSERT_EQ(1, x_player_inputNetFrame(play_, reinterpret_cast<const char*>(f.data()),
                                            static_cast<int>(f.size())));
    }
    ASSERT_EQ(1, x_player_stoplocalrecord(play_));
    std::string found = TestMedia::run("find '" + media_.dir() + "/RecordFiles' -name '*.avi'");
    ASSERT_FALSE(found.empty());
    // Keeps the first path that find printed. The check for an empty result comes first, since
    // erase with npos would throw.
    found.erase(found.find('\n'));
    std::atomic<uint32_t> ended{0};
    ASSERT_EQ(1, x_player_openFile(play_, found.c_str()));
    x_player_setFileEndCallback(play_, &onEnd, &ended);
    ASSERT_EQ(1, x_player_playFile(play_));
    ASSERT_TRUE(waitFor([&] { return ended.load() == play_; }, 8000));
    // Exactly 50 also shows that the frames fed while recording were not counted as shown. The
    // count is polled because the end notice may arrive before it is complete.
    ASSERT_TRUE(waitFor([&] { return shown() == 50; }));
}

}  // namespace
