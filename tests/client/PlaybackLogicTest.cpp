// The playback dialog's end rule and the main window's hand-over to the download program.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "client/ipc/PellionRequest.h"
#include "client/playback/PellionLauncher.h"
#include "client/playback/PlaybackClock.h"
#include "client/playback/PlaybackProgress.h"

namespace vantor::client {
namespace {

TEST(PlaybackProgress, EndsOnTheEndFrameOrTheLastByteNeverBefore) {
    struct Case {
        const char* what;
        uint32_t size;
        std::vector<uint32_t> frames;  // frame bytes; 0 stands for the end notice
        size_t ends_after;             // index of the frame that ends it; frames.size(): none
    };
    const std::vector<Case> cases = {
        // 20 000 bytes: half of it is half of the recording, not its end.
        {"half of 20000", 20000, {5000, 5000, 5000, 5000}, 3},
        {"under 10000 bytes", 6000, {3000, 3000}, 1},
        {"tiny, ends on the notice", 0, {900, 0}, 1},
        {"size unknown, no notice", 0, {5000, 5000}, 2},
        {"notice before the listed size", 50000, {5000, 0}, 1},
    };
    for (const Case& c : cases) {
        PlaybackProgress p;
        p.Start(c.size, 0);
        size_t ended_at = c.frames.size();
        for (size_t i = 0; i < c.frames.size(); ++i) {
            const bool end = c.frames[i] == 0 ? p.OnFrame(PlaybackProgress::kEndOfRecordingKind, 32)
                                              : p.OnFrame(0, c.frames[i]);
            if (end) {
                ended_at = i;
                break;
            }
        }
        EXPECT_EQ(ended_at, c.ends_after) << c.what;
    }
    // A seek restarts the count at the offset; counts saturate instead of wrapping around.
    PlaybackProgress p;
    p.Start(UINT32_MAX, 4000000000u);
    EXPECT_EQ(p.received(), 4000000000u);
    EXPECT_FALSE(p.OnFrame(1, 100000));
    EXPECT_TRUE(p.OnFrame(1, 400000000u));
    EXPECT_EQ(p.received(), UINT32_MAX);
    EXPECT_FALSE(p.OnFrame(1, 10)) << "an ended playback ends once";
}

class FakePort : public PellionLauncher::Port {
  public:
    bool ToolRunning() override { return running; }
    bool StartTool(uint64_t client) override {
        starts.push_back(client);
        if (start_ok) {
            running = true;
        }
        return start_ok;
    }
    bool Exists(uint64_t tool) override { return alive.count(tool) != 0 && alive[tool]; }
    bool PostRequest(uint64_t tool, uint64_t client, std::span<const uint8_t> block) override {
        if (!Exists(tool)) {
            return false;
        }
        PellionRequest r;
        EXPECT_EQ(DecodePellionRequest(block, &r), PellionRequestError::kOk);
        EXPECT_EQ(client, 77u);
        delivered.push_back({tool, r.file_name});
        return true;
    }

    bool running = false;
    bool start_ok = true;
    std::map<uint64_t, bool> alive;
    std::vector<uint64_t> starts;
    std::vector<std::pair<uint64_t, std::string>> delivered;
};

std::vector<uint8_t> Block(const std::string& file) {
    PellionRequest r;
    r.device_id = "VSIM000001SIMAA";
    r.user = "admin";
    r.password = "pw";
    r.file_name = file;
    r.record_folder = "/tmp/rec";
    return EncodePellionRequest(r);
}

TEST(PellionLauncher, RequestsBeforeTheHelloAreQueuedAndLaterOnesForwarded) {
    FakePort port;
    PellionLauncher l(port, 77);
    EXPECT_EQ(l.Submit(Block("a.h264")), PellionLauncher::Outcome::kQueued);
    EXPECT_EQ(l.Submit(Block("b.h264")), PellionLauncher::Outcome::kQueued);
    EXPECT_EQ(port.starts, std::vector<uint64_t>{77}) << "one program, started once";
    EXPECT_TRUE(l.starting());
    EXPECT_TRUE(port.delivered.empty());

    port.alive[900] = true;
    l.OnToolHello(900);
    ASSERT_EQ(port.delivered.size(), 2u);
    EXPECT_EQ(port.delivered[0].second, "a.h264");
    EXPECT_EQ(port.delivered[1].second, "b.h264");
    EXPECT_FALSE(l.starting());

    // The program runs: a second request reaches it and starts nothing.
    EXPECT_EQ(l.Submit(Block("c.h264")), PellionLauncher::Outcome::kForwarded);
    EXPECT_EQ(port.delivered.back(), (std::pair<uint64_t, std::string>{900, "c.h264"}));
    EXPECT_EQ(port.starts.size(), 1u);

    // It ended (closed by its user): the next request starts it again.
    port.alive[900] = false;
    port.running = false;
    EXPECT_EQ(l.Submit(Block("d.h264")), PellionLauncher::Outcome::kQueued);
    EXPECT_EQ(port.starts.size(), 2u);
    port.alive[901] = true;
    l.OnToolHello(901);
    EXPECT_EQ(port.delivered.back(), (std::pair<uint64_t, std::string>{901, "d.h264"}));
}

TEST(PellionLauncher, FailuresAreReportedAndNothingWaitsForever) {
    {
        FakePort port;
        port.start_ok = false;
        PellionLauncher l(port, 77);
        EXPECT_EQ(l.Submit(Block("a.h264")), PellionLauncher::Outcome::kStartFailed);
        EXPECT_EQ(l.queued(), 0u);
        EXPECT_EQ(l.Submit({1, 2, 3}), PellionLauncher::Outcome::kRefused);
    }
    {
        // A program that holds the lock but has not registered is starting: no second start.
        FakePort port;
        port.running = true;
        PellionLauncher l(port, 77);
        EXPECT_EQ(l.Submit(Block("a.h264")), PellionLauncher::Outcome::kQueued);
        EXPECT_TRUE(port.starts.empty());
        // It never says hello: the queue is given up and reported.
        EXPECT_EQ(l.OnStartTimeout(), 1u);
        EXPECT_EQ(l.queued(), 0u);
        EXPECT_EQ(l.OnStartTimeout(), 0u);
    }
    {
        // Started here and slow to register: while it holds its lock the requests are kept,
        // and its late hello delivers them.
        FakePort port;
        PellionLauncher l(port, 77);
        EXPECT_EQ(l.Submit(Block("a.h264")), PellionLauncher::Outcome::kQueued);
        for (int i = 1; i < PellionLauncher::kMaxStartWaits; ++i) {
            EXPECT_EQ(l.OnStartTimeout(), 0u) << "period " << i;
            EXPECT_TRUE(l.starting());
        }
        port.alive[900] = true;
        l.OnToolHello(900);
        ASSERT_EQ(port.delivered.size(), 1u);
        EXPECT_EQ(port.delivered[0].second, "a.h264");
    }
    {
        // ... but not for ever: a program that never registers fails the queue in the end.
        FakePort port;
        PellionLauncher l(port, 77);
        EXPECT_EQ(l.Submit(Block("a.h264")), PellionLauncher::Outcome::kQueued);
        size_t dropped = 0;
        int periods = 0;
        while (dropped == 0 && periods < 100) {
            dropped = l.OnStartTimeout();
            ++periods;
        }
        EXPECT_EQ(dropped, 1u);
        EXPECT_EQ(periods, PellionLauncher::kMaxStartWaits);
        EXPECT_FALSE(l.starting());
    }
    {
        // Started here but gone before it registered (its lock is free): no more waiting.
        FakePort port;
        PellionLauncher l(port, 77);
        EXPECT_EQ(l.Submit(Block("a.h264")), PellionLauncher::Outcome::kQueued);
        port.running = false;
        EXPECT_EQ(l.OnStartTimeout(), 1u);
    }
    {
        FakePort port;
        PellionLauncher l(port, 77);
        for (size_t i = 0; i < PellionLauncher::kMaxQueued; ++i) {
            ASSERT_EQ(l.Submit(Block("f" + std::to_string(i))), PellionLauncher::Outcome::kQueued);
        }
        EXPECT_EQ(l.Submit(Block("one.too.many")), PellionLauncher::Outcome::kQueueFull);
    }
}

TEST(PlaybackClock, TimeFromTheFramesStampsLengthFromTheShareOfTheBytes) {
    PlaybackClock c;
    c.Reset(100000);
    EXPECT_EQ(c.ElapsedMs(), -1);
    EXPECT_EQ(c.LengthMs(), -1);
    c.OnFrame(0, 500);  // no stamp: nothing learnt
    EXPECT_EQ(c.ElapsedMs(), -1);
    const uint64_t t0 = 1798000000000;  // stamps are wall-clock times of the recording
    c.OnFrame(t0, 1000);
    c.OnFrame(t0 + 400, 5000);
    EXPECT_EQ(c.ElapsedMs(), 400);
    EXPECT_EQ(c.LengthMs(), -1) << "too little played to tell";
    c.OnFrame(t0 + 10000, 25000);
    EXPECT_EQ(c.ElapsedMs(), 10000);
    EXPECT_EQ(c.AtMs(25000), 10000);
    EXPECT_EQ(c.LengthMs(), 40000);
    // A seek further on: the same rate, from the same first picture.
    c.OnFrame(t0 + 30000, 75000);
    EXPECT_EQ(c.AtMs(75000), 30000);
    EXPECT_EQ(c.LengthMs(), 40000);
    c.Reset(0);  // a size the list did not give: no length
    c.OnFrame(t0, 1000);
    c.OnFrame(t0 + 5000, 9000);
    EXPECT_EQ(c.LengthMs(), -1);
}

}  // namespace
}  // namespace vantor::client
