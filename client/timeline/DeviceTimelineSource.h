// The timeline's items from where the client already finds them: the device's recordings
// through the record search (cameras through the camera library, recorder channels through the
// recorder library), and the client's own files of the device for the day (local recordings as
// bars, alarm photos and snapshots as marks) through the folder walk.
//
// One search per device at a time (a device answers one search's callbacks, so a second
// would take over the first's); further days of that device wait in a queue. A search that
// has not completed after kSearchWaitMs is taken with what arrived. Answers reach the cache on
// the user-interface thread: the collector's completion only posts to the context object.
//
// Thread: user-interface thread. Ownership: devices belong to the registry and outlive the
// source; the context object (the dialog) owns the source, so posted completions die with it;
// the cache is not owned. Collectors are closed when the source goes, so late answers are
// dropped.
#pragma once

#include <QObject>
#include <QTimer>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TimelineSource.h"

namespace vantor::client {

class CCDevInfo;
class RangeCache;
class RecordSearchCollector;
struct AppContext;

class DeviceTimelineSource : public TimelineSource {
  public:
    static constexpr int kSearchWaitMs = 5000;

    DeviceTimelineSource(AppContext& app, QObject* context);
    ~DeviceTimelineSource() override;

    // Row r is devices[r]; forgets searches under way.
    void SetDevices(std::vector<CCDevInfo*> devices, RangeCache* cache);
    CCDevInfo* device(int row) const;

    void Ask(int row, int64_t day_start_ms) override;

    // An answer was handed to the cache.
    std::function<void()> on_data;
    // Days asked while their device was offline were forgotten now that it is online: the
    // view should ask the cache again (RangeCache::Ensure).
    std::function<void()> on_stale;
    static constexpr int kOnlineCheckMs = 3000;

  private:
    struct Search {
        int64_t day = 0;
        bool offline = false;
        std::shared_ptr<RecordSearchCollector> collector;
        std::unique_ptr<QTimer> wait;
        uint64_t serial = 0;
    };
    void Pump(int row);
    void Finish(int row, uint64_t serial);
    void LocalItems(int row, int64_t day, std::vector<struct TimelineItem>* out) const;
    void CloseAll();

    AppContext& app_;
    QObject* context_;
    RangeCache* cache_ = nullptr;
    std::vector<CCDevInfo*> devices_;
    std::map<int, std::deque<int64_t>> queued_;
    std::map<int, Search> running_;
    // Days answered with the local files only, the device being offline: asked again once it
    // is online.
    std::vector<std::pair<int, int64_t>> offline_days_;
    QTimer online_check_;
    void CheckOnline();
    uint64_t serial_ = 0;
};

}  // namespace vantor::client
