// The table of session instances behind a network library's C interface: a fixed number of
// slots indexed by the instance number, with the library-initialised flag. Both device
// libraries keep one per process.
//
// Locks: Init and DeInit serialise on initLock_; creation, destruction and the clearing of
// the table on slotsLock_ (lock order: initLock_ before slotsLock_). Find takes no lock: the
// caller must not destroy an instance while another thread still calls into it, which the
// libraries' contracts state.
//
// Session needs ClearCallbacks() (every callback, before de-init deletes it) and
// ClearEventCallbacks() (the event and P2P-mode callbacks, before destroy deletes it: the
// stop inside the destructor would otherwise report to a caller who has let go).
//
// Thread: any.
#pragma once

#include <atomic>
#include <new>

#include "platform/sync/CriticalLock.h"
#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadAnnotations.h"

namespace vantor {

// The libraries' public result codes for the table's operations (values fixed by both C
// interfaces, which static_assert them against their own names).
enum class InstanceTableResult : int {
    kDestroyed = 1,
    kEmptySlot = 0,
    kNotInitialised = -1,
    kFull = -2,
    kBadId = -3,
    kBadKind = -4,
    kNoMemory = -5,
};

template <class Session, int kSlots>
class InstanceTable {
  public:
    // The library's one table (each instantiation, hence each library, has its own).
    static InstanceTable& Instance() {
        static InstanceTable table;
        return table;
    }

    InstanceTable() {
        for (auto& s : slots_) {
            s.store(nullptr);
        }
    }
    InstanceTable(const InstanceTable&) = delete;
    InstanceTable& operator=(const InstanceTable&) = delete;

    // 1 always; startTransport runs once, on the first call after construction or de-init.
    template <class StartFn>
    int Init(StartFn startTransport) EXCLUDES(initLock_, slotsLock_) {
        LockGuard g(initLock_);
        if (initialised_.load()) {
            return 1;
        }
        {
            LockGuard r(slotsLock_);
            for (auto& s : slots_) {
                s.store(nullptr);
            }
        }
        startTransport();
        initialised_.store(true);
        return 1;
    }

    // Deletes (stopping) every session, then stopTransport. 1 always.
    template <class StopFn>
    int DeInit(StopFn stopTransport) EXCLUDES(initLock_, slotsLock_) {
        LockGuard g(initLock_);
        if (!initialised_.load()) {
            return 1;
        }
        {
            LockGuard r(slotsLock_);
            for (auto& s : slots_) {
                Session* session = s.exchange(nullptr);
                if (session != nullptr) {
                    session->ClearCallbacks();
                    delete session;
                }
            }
        }
        stopTransport();
        initialised_.store(false);
        return 1;
    }

    bool initialised() const { return initialised_.load(); }

    // The slot, or kNotInitialised, kBadKind (kindKnown false), kFull, kNoMemory (make gave
    // null). An argument error is reported before the table's state.
    template <class MakeFn>
    int Create(bool kindKnown, MakeFn make) EXCLUDES(slotsLock_) {
        if (!initialised_.load()) {
            return static_cast<int>(InstanceTableResult::kNotInitialised);
        }
        if (!kindKnown) {
            return static_cast<int>(InstanceTableResult::kBadKind);
        }
        LockGuard r(slotsLock_);
        int slot = -1;
        for (int i = 0; i < kSlots; ++i) {
            if (slots_[i].load() == nullptr) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            return static_cast<int>(InstanceTableResult::kFull);
        }
        Session* session = make();
        if (session == nullptr) {
            return static_cast<int>(InstanceTableResult::kNoMemory);
        }
        slots_[slot].store(session);
        return slot;
    }

    // kDestroyed, kEmptySlot, or kBadId for a number outside the table.
    int Destroy(int instance) EXCLUDES(slotsLock_) {
        if (static_cast<unsigned>(instance) >= static_cast<unsigned>(kSlots)) {
            return static_cast<int>(InstanceTableResult::kBadId);
        }
        LockGuard r(slotsLock_);
        Session* session = slots_[instance].load();
        if (session == nullptr) {
            return static_cast<int>(InstanceTableResult::kEmptySlot);
        }
        session->ClearEventCallbacks();
        delete session;
        slots_[instance].store(nullptr);
        return static_cast<int>(InstanceTableResult::kDestroyed);
    }

    // The session, or nullptr for a number outside the table or an empty slot.
    Session* Find(int instance) const {
        if (static_cast<unsigned>(instance) >= static_cast<unsigned>(kSlots)) {
            return nullptr;
        }
        return slots_[instance].load();
    }

  private:
    // Written under slotsLock_; read without it by Find (atomic).
    std::atomic<Session*> slots_[kSlots];
    std::atomic<bool> initialised_{false};
    CriticalLock initLock_ ACQUIRED_BEFORE(slotsLock_);
    CriticalLock slotsLock_;
};

}  // namespace vantor
