/*
 * Compares a new message with the last one under the lock, then either counts it into the current
 * run, folds it, or opens a new run under a new token. The event itself is queued after the lock
 * is released, and its handled hook lowers the count so that a later repeat can be queued again.
 */
#include "PostCoalescer.h"

#include <QCoreApplication>

#include "client/core/PostMessage.h"
#include "platform/sync/LockGuard.h"

namespace vantor::client {

struct PostCoalescer::Run {
    vantor::CriticalLock mu;
    int waiting = 0;     // copies of the last message queued and not handled yet
    uint64_t token = 0;  // the current run of identical messages
    unsigned msg = 0;
    uintptr_t wparam = 0;
    intptr_t lparam = 0;
    uint64_t folded = 0;
};

PostCoalescer::PostCoalescer() : run_(std::make_shared<Run>()) {}

bool PostCoalescer::Post(QObject* target, unsigned msg, uintptr_t wparam, intptr_t lparam,
                         const void* source) {
    if (target == nullptr) {
        return false;
    }
    uint64_t token;
    {
        vantor::LockGuard lock(run_->mu);
        if (run_->waiting > 0 && run_->msg == msg && run_->wparam == wparam &&
            run_->lparam == lparam) {
            if (run_->waiting >= kRepeatsQueued) {
                ++run_->folded;
                return true;
            }
            ++run_->waiting;
        } else {
            ++run_->token;
            run_->waiting = 1;
            run_->msg = msg;
            run_->wparam = wparam;
            run_->lparam = lparam;
        }
        token = run_->token;
    }
    auto* event = new PostedMessage(msg, wparam, lparam, source);
    // After posting A, then B, the run is B's with token 2; A's hook still carries token 1 and
    // must not lower B's count. The hook holds the shared state, not the coalescer.
    event->SetHandledHook([run = run_, token] {
        vantor::LockGuard lock(run->mu);
        if (run->token == token && run->waiting > 0) {
            --run->waiting;
        }
    });
    QCoreApplication::postEvent(target, event);
    return true;
}

uint64_t PostCoalescer::folded() const {
    vantor::LockGuard lock(run_->mu);
    return run_->folded;
}

}  // namespace vantor::client
