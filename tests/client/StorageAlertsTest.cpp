// Recording storage problems: told once per cause across devices and retries, every change
// reaches a subscriber, and a cause that comes back after a long quiet is told again.
#include <gtest/gtest.h>

#include <vector>

#include "client/devices/StorageAlerts.h"

namespace vantor::client {
namespace {

using Cause = StorageAlerts::Cause;

TEST(StorageAlerts, ToldOncePerCauseAndEveryChangeReachesTheFeed) {
    StorageAlerts alerts;
    std::vector<StorageAlerts::Event> feed;
    const int id = alerts.Subscribe([&](const StorageAlerts::Event& e) { feed.push_back(e); });
    const int64_t t = 1000000;
    struct Step {
        const char* device;
        Cause cause;
        int64_t at;
        bool tell;
        bool event;
    };
    const Step steps[] = {
        {"CAM1", Cause::kDiskFull, t, true, true},            // first full disk: told
        {"CAM1", Cause::kDiskFull, t + 1000, false, false},   // the same, polled again
        {"CAM2", Cause::kDiskFull, t + 1000, false, true},    // another device, same cause
        {"CAM2", Cause::kNotWritable, t + 2000, true, true},  // another cause: told
        {"CAM1", Cause::kNone, t + 3000, false, true},        // space back
        {"CAM1", Cause::kDiskFull, t + 5000, false, true},    // a disk hovering at full
        {"CAM1", Cause::kNone, t + 6000, false, true},
        {"CAM2", Cause::kNone, t + 6000, false, true},
        // Gone from every device for long enough: told again when it comes back.
        {"CAM2", Cause::kDiskFull, t + 6000 + StorageAlerts::kRetellAfterMs, true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.device) + " at " + std::to_string(s.at - t));
        const size_t before = feed.size();
        const StorageAlerts::Event e = alerts.Update(s.device, s.cause, s.at);
        EXPECT_EQ(e.tell, s.tell);
        ASSERT_EQ(feed.size(), before + (s.event ? 1 : 0));
        if (s.event) {
            EXPECT_EQ(feed.back().device_id, s.device);
            EXPECT_EQ(feed.back().cause, s.cause);
        }
        EXPECT_EQ(alerts.CauseOf(s.device), s.cause);
    }
    EXPECT_EQ(alerts.PausedCount(), 1u);
    alerts.Unsubscribe(id);
    alerts.Update("CAM2", Cause::kNone, t + 7000 + StorageAlerts::kRetellAfterMs);
    EXPECT_EQ(feed.back().cause, Cause::kDiskFull) << "no events after unsubscribing";
    // A cause the client does not know still counts as a failure.
    EXPECT_TRUE(alerts.Update("CAM3", static_cast<Cause>(7), t).cause == Cause::kNotWritable);
}

}  // namespace
}  // namespace vantor::client
