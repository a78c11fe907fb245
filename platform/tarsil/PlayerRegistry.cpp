#include "PlayerRegistry.h"

#include <vector>

#include "RecordRepair.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

namespace tarsil {

PlayerRegistry& PlayerRegistry::instance() {
    static PlayerRegistry registry;
    return registry;
}

bool PlayerRegistry::init() {
    vantor::LockGuard guard(lock_);
    initialised_ = true;
    return true;
}

void PlayerRegistry::uninit() {
    std::map<uint32_t, std::shared_ptr<PlayInstance>> plays;
    std::map<uint32_t, std::shared_ptr<TalkInstance>> talks;
    std::thread repair;
    {
        vantor::LockGuard guard(lock_);
        initialised_ = false;
        plays.swap(plays_);
        talks.swap(talks_);
        repair.swap(repair_);
    }
    if (repair.joinable()) {
        repairStop_ = true;  // the file in hand keeps its original
        repair.join();
    }
    // Stopped outside the lock: their threads may still look handles up.
    for (auto& entry : plays) {
        entry.second->shutdown();
    }
    for (auto& entry : talks) {
        entry.second->stop();
    }
}

bool PlayerRegistry::startRepair(const std::string& folder) {
    vantor::LockGuard guard(lock_);
    if (!initialised_ || repairRunning_) {
        return false;
    }
    if (repair_.joinable()) {
        repair_.join();  // the last one has ended
    }
    repairStop_ = false;
    repairRunning_ = true;
    repair_ = std::thread([this, folder] {
        vantor::NameThisThread("tarsil-repair");
        RecordRepair::repairAll(folder, &repairStop_);
        repairRunning_ = false;
    });
    return true;
}

uint32_t PlayerRegistry::createPlay() {
    vantor::LockGuard guard(lock_);
    if (!initialised_ || plays_.size() >= kMaxInstances) {
        return 0;
    }
    const uint32_t handle = nextHandle_++;
    if (nextHandle_ == 0) {
        nextHandle_ = 1;
    }
    plays_[handle] = std::make_shared<PlayInstance>(handle);
    return handle;
}

uint32_t PlayerRegistry::createTalk() {
    vantor::LockGuard guard(lock_);
    if (!initialised_ || talks_.size() >= kMaxInstances) {
        return 0;
    }
    const uint32_t handle = nextHandle_++;
    if (nextHandle_ == 0) {
        nextHandle_ = 1;
    }
    talks_[handle] = std::make_shared<TalkInstance>();
    return handle;
}

std::shared_ptr<PlayInstance> PlayerRegistry::play(uint32_t handle) {
    vantor::LockGuard guard(lock_);
    auto it = plays_.find(handle);
    return it == plays_.end() ? nullptr : it->second;
}

std::shared_ptr<TalkInstance> PlayerRegistry::talk(uint32_t handle) {
    vantor::LockGuard guard(lock_);
    auto it = talks_.find(handle);
    return it == talks_.end() ? nullptr : it->second;
}

bool PlayerRegistry::destroyPlay(uint32_t handle) {
    std::shared_ptr<PlayInstance> doomed;
    {
        vantor::LockGuard guard(lock_);
        auto it = plays_.find(handle);
        if (it == plays_.end()) {
            return false;
        }
        doomed = std::move(it->second);
        plays_.erase(it);
    }
    doomed->shutdown();  // its threads end here; the memory goes with the last user
    return true;
}

bool PlayerRegistry::destroyTalk(uint32_t handle) {
    std::shared_ptr<TalkInstance> doomed;
    {
        vantor::LockGuard guard(lock_);
        auto it = talks_.find(handle);
        if (it == talks_.end()) {
            return false;
        }
        doomed = std::move(it->second);
        talks_.erase(it);
    }
    doomed->stop();
    return true;
}

}  // namespace tarsil
