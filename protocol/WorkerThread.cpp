/*
 * Keeps one std::thread behind a lock, so that starting, stopping and asking about it can come
 * from different threads.
 */
#include "WorkerThread.h"

#include <system_error>

#include "platform/sync/LockGuard.h"
#include "platform/sync/ThreadName.h"

namespace vantor {

int WorkerThread::start(Entry entry, void* arg, const char* name) {
    LockGuard guard(lock_);
    // joinable() stays true after the entry function has returned, so a new thread is created only
    // once stop() has run.
    if (thread_.joinable()) {
        return 1;
    }
    entry_ = entry;
    arg_ = arg;
    try {
        thread_ = std::thread([entry, arg, name] {
            if (name != nullptr) {
                NameThisThread(name);
            }
            entry(arg);
        });
    } catch (const std::system_error&) {
        return -1;
    }
    return 1;
}

void WorkerThread::stop() {
    std::thread t;
    {
        LockGuard guard(lock_);
        if (!thread_.joinable()) {
            return;
        }
        // The handle is moved out so that the join happens without the lock; otherwise the ending
        // thread would deadlock on calling running() or isCurrentThread().
        t = std::move(thread_);
    }
    if (t.get_id() == std::this_thread::get_id()) {
        t.detach();
    } else {
        t.join();
    }
}

bool WorkerThread::running() {
    LockGuard guard(lock_);
    return thread_.joinable();
}

bool WorkerThread::isCurrentThread() {
    LockGuard guard(lock_);
    return thread_.joinable() && thread_.get_id() == std::this_thread::get_id();
}

}  // namespace vantor
