// Motion alarms of one ONVIF camera: keeps a PullPoint subscription on a thread of its own
// (connect, subscribe, pull, renew; after a failure it connects again, waiting 1 s, then up to
// 30 s between attempts), and for every motion start (tns1:VideoSource/MotionAlarm or
// tns1:RuleEngine/CellMotionDetector/Motion with a true state) fetches the profile's snapshot
// and hands both to the callback.
//
// Thread: start/stop/lastResult from any one owner thread; the callback runs on the watcher's
// thread and must not call stop(). Blocking: stop() waits for the request under way, at most
// kPullWait_s plus the options' time-out. Ownership: owns its client and thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "OnvifClient.h"

namespace vantor::onvif {

class OnvifMotionWatcher {
  public:
    static constexpr int kPullWait_s = 2;
    static constexpr int kTermination_s = 60;
    static constexpr int kMaxBackoff_ms = 30000;

    struct Motion {
        OnvifEvent event;
        std::string jpeg;      // empty when the snapshot failed
        OnvifResult snapshot;  // why it failed
    };
    using Callback = std::function<void(const Motion&)>;

    OnvifMotionWatcher(OnvifClient::Options options, std::string profileToken, Callback callback);
    ~OnvifMotionWatcher();
    OnvifMotionWatcher(const OnvifMotionWatcher&) = delete;
    OnvifMotionWatcher& operator=(const OnvifMotionWatcher&) = delete;

    void start();
    void stop();
    // The last failure (kOk while subscribed): for the device list's state.
    OnvifResult lastResult() const;
    bool subscribed() const;

  private:
    void run();
    bool waitOrStop(int ms);  // false when stopped
    void setResult(const OnvifResult& r, bool subscribed);

    OnvifClient::Options options_;
    std::string profile_;
    Callback callback_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool stopping_ = false;    // guarded by mutex_
    OnvifResult last_;         // guarded by mutex_
    bool subscribed_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace vantor::onvif
