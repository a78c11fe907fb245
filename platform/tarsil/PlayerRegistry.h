// Handles of play and talk instances. Handles count up from 1 and are never reused while the
// library is initialised, so a stale handle finds nothing. Lookups hand out shared ownership:
// an instance destroyed while another thread is inside a call on it lives until that call
// returns.
// Thread: any; one lock guards the tables (never held while an instance works).
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "PlayInstance.h"
#include "TalkInstance.h"
#include "platform/sync/CriticalLock.h"

namespace tarsil {

class PlayerRegistry {
  public:
    static constexpr size_t kMaxInstances = 256;  // play and talk each

    static PlayerRegistry& instance();
    // Waits for a repair still running: a program that ends by exit() without uninit (the
    // display went away under it) must not abort on a thread left joinable.
    ~PlayerRegistry();

    bool init();
    void uninit();  // destroys every instance
    uint32_t createPlay();
    uint32_t createTalk();
    std::shared_ptr<PlayInstance> play(uint32_t handle);
    std::shared_ptr<TalkInstance> talk(uint32_t handle);
    bool destroyPlay(uint32_t handle);
    bool destroyTalk(uint32_t handle);
    // Repairs the unfinished recordings under folder on a thread of its own (RecordRepair);
    // uninit stops it between frames and waits for it. false when not initialised or a
    // repair is already running.
    bool startRepair(const std::string& folder);

  private:
    vantor::CriticalLock lock_;
    bool initialised_ = false;                                 // guarded by lock_
    uint32_t nextHandle_ = 1;                                  // guarded by lock_
    std::map<uint32_t, std::shared_ptr<PlayInstance>> plays_;  // guarded by lock_
    std::map<uint32_t, std::shared_ptr<TalkInstance>> talks_;  // guarded by lock_
    std::thread repair_;                                       // guarded by lock_
    std::atomic<bool> repairStop_{false};
    std::atomic<bool> repairRunning_{false};
};

}  // namespace tarsil
