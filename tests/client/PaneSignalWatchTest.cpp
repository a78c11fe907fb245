// When a pane's picture counts as stale, when its stream is restarted, and when it is live.
#include <gtest/gtest.h>

#include "client/live/PaneSignalWatch.h"

namespace vantor::client {
namespace {

TEST(PaneSignalWatchRules, StaleAfterSilenceRestartsBoundedAndLiveAgainOnFrames) {
    using V = PaneSignalWatch::Verdict;
    PaneSignalWatch w;
    EXPECT_EQ(w.Check(0, false, 0), V::Idle);
    w.Bind(1000);
    struct Step {
        int64_t now;
        int64_t last_frame;
        V want;
    };
    const Step steps[] = {
        {2000, 0, V::Live},                                       // waiting for the first frame
        {4100, 0, V::Stale},                                      // never delivered
        {4500, 4400, V::Live},                                    // a frame: live again
        {7400, 4400, V::Live},                                    // 3.0 s of silence is still live
        {7500, 4400, V::Stale},                                   // past it
        {10900, 4400, V::Stale}, {11000, 4400, V::StaleRestart},  // ten seconds after the binding
        {15000, 4400, V::Stale}, {21000, 4400, V::StaleRestart},  // once per ten seconds, no more
        {21500, 4400, V::Stale},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(w.Check(s.now, true, s.last_frame), s.want) << "at " << s.now;
    }
    EXPECT_EQ(w.last_frame_ms(), 4400);
    // The restart binds the same stream again: still stale, its last picture remembered.
    w.Bind(21600, true);
    EXPECT_EQ(w.Check(21700, true, 4400), V::Stale);
    EXPECT_EQ(w.last_frame_ms(), 4400);
    EXPECT_EQ(w.Check(22000, true, 21900), V::Live);
    // Frames of an earlier stream do not make a new binding look live.
    w.Bind(30000);
    EXPECT_EQ(w.Check(33500, true, 29000), V::Stale);
    EXPECT_EQ(w.last_frame_ms(), 0);
    EXPECT_EQ(w.Check(33600, false, 29000), V::Idle);
    EXPECT_FALSE(w.stale());
}

}  // namespace
}  // namespace vantor::client
