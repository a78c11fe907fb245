#include "OnvifMotionWatcher.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace vantor::onvif {

OnvifMotionWatcher::OnvifMotionWatcher(OnvifClient::Options options, std::string profileToken,
                                       Callback callback)
    : options_(std::move(options)),
      profile_(std::move(profileToken)),
      callback_(std::move(callback)) {}

OnvifMotionWatcher::~OnvifMotionWatcher() {
    stop();
}

void OnvifMotionWatcher::start() {
    if (thread_.joinable()) {
        return;
    }
    {
        std::lock_guard<std::mutex> g(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void OnvifMotionWatcher::stop() {
    {
        std::lock_guard<std::mutex> g(mutex_);
        stopping_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

OnvifResult OnvifMotionWatcher::lastResult() const {
    std::lock_guard<std::mutex> g(mutex_);
    return last_;
}

bool OnvifMotionWatcher::subscribed() const {
    std::lock_guard<std::mutex> g(mutex_);
    return subscribed_;
}

void OnvifMotionWatcher::setResult(const OnvifResult& r, bool subscribed) {
    std::lock_guard<std::mutex> g(mutex_);
    last_ = r;
    subscribed_ = subscribed;
}

bool OnvifMotionWatcher::waitOrStop(int ms) {
    std::unique_lock<std::mutex> g(mutex_);
    return !cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

void OnvifMotionWatcher::run() {
    using Clock = std::chrono::steady_clock;
    int backoff = 1000;
    for (;;) {
        {
            std::lock_guard<std::mutex> g(mutex_);
            if (stopping_) {
                break;
            }
        }
        OnvifClient client(options_);
        OnvifResult r = client.connect();
        if (r.ok()) {
            r = client.createPullPoint(kTermination_s);
        }
        if (!r.ok()) {
            setResult(r, false);
            if (!waitOrStop(backoff)) {
                break;
            }
            backoff = std::min(backoff * 2, kMaxBackoff_ms);
            continue;
        }
        setResult(OnvifResult::Ok(), true);
        backoff = 1000;
        auto renewAt = Clock::now() + std::chrono::seconds(kTermination_s / 2);
        bool stopped = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> g(mutex_);
                stopped = stopping_;
            }
            if (stopped) {
                break;
            }
            std::vector<OnvifEvent> events;
            r = client.pullMessages(kPullWait_s, 50, &events);
            if (!r.ok()) {
                break;
            }
            for (const OnvifEvent& e : events) {
                if (!e.motionState()) {
                    continue;
                }
                Motion m;
                m.event = e;
                m.snapshot = client.fetchSnapshot(profile_, &m.jpeg);
                callback_(m);
            }
            if (Clock::now() >= renewAt) {
                r = client.renew(kTermination_s);
                if (!r.ok()) {
                    break;
                }
                renewAt = Clock::now() + std::chrono::seconds(kTermination_s / 2);
            }
        }
        if (stopped) {
            client.unsubscribe();
            break;
        }
        // The subscription failed: say why, then subscribe again after the back-off.
        setResult(r, false);
        if (!waitOrStop(backoff)) {
            break;
        }
        backoff = std::min(backoff * 2, kMaxBackoff_ms);
    }
    std::lock_guard<std::mutex> g(mutex_);
    subscribed_ = false;
}

}  // namespace vantor::onvif
