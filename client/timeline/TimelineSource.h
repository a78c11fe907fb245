// Where the timeline's items come from: asked for one row's (device's) items of one local
// day, it answers later (or at once) through RangeCache::Deliver, or RangeCache::Failed when
// it could not ask. The cache asks a day at most once while it is answered or pending.
//
// Thread: user-interface thread; Ask is called from RangeCache::Ensure and must not call
// back into the cache before it returns.
#pragma once

#include <cstdint>

namespace vantor::client {

class TimelineSource {
  public:
    virtual ~TimelineSource() = default;
    // day_start_ms is a local midnight; the day ends at the next one (RangeCache::NextDay).
    virtual void Ask(int row, int64_t day_start_ms) = 0;
};

}  // namespace vantor::client
