// Posted window messages between threads: a custom QEvent carrying (msg, wParam, lParam).
//
// Thread: PostMessage may be called from any thread (it only queues an event); the event is
// delivered on the thread of the target object, through QObject::event / customEvent.
// Ownership: Qt owns the queued event. A message without a target is dropped (false), as a
// posted message without a window reaches nobody.
#pragma once

#include <QEvent>
#include <QObject>
#include <atomic>
#include <cstdint>
#include <functional>

namespace vantor::client {

class PostedMessage : public QEvent {
  public:
    static QEvent::Type EventType();

    PostedMessage(unsigned msg, uintptr_t wparam, intptr_t lparam, const void* source = nullptr)
        : QEvent(EventType()), msg_(msg), wparam_(wparam), lparam_(lparam), source_(source) {
        live_.fetch_add(1, std::memory_order_relaxed);
    }
    ~PostedMessage() override;
    PostedMessage(const PostedMessage&) = delete;
    PostedMessage& operator=(const PostedMessage&) = delete;

    // Messages queued (posted and not yet handled and destroyed) in the whole process: the
    // depth of the user-interface thread's message backlog, for benchmarks and tests.
    static int64_t Queued() { return live_.load(std::memory_order_relaxed); }
    // Runs once when the event is destroyed, that is after it was handled (or dropped with
    // its receiver). Set before posting.
    void SetHandledHook(std::function<void()> hook) { handled_ = std::move(hook); }

    unsigned msg() const { return msg_; }
    uintptr_t wparam() const { return wparam_; }
    intptr_t lparam() const { return lparam_; }
    // The device object that posted the message, when the poster says so (nullptr otherwise).
    // An identity to compare with, never to dereference without a registry check: the device
    // may be gone by the time the message is handled.
    const void* source() const { return source_; }

  private:
    unsigned msg_;
    uintptr_t wparam_;
    intptr_t lparam_;
    const void* source_;
    std::function<void()> handled_;
    static inline std::atomic<int64_t> live_{0};
};

bool PostMessage(QObject* target, unsigned msg, uintptr_t wparam, intptr_t lparam,
                 const void* source = nullptr);
// Delivers a copy of a message to a receiver at once (user-interface thread, both sides):
// how a view forwards what it was posted to its child views. false without a receiver.
bool ForwardMessage(QObject* target, const PostedMessage& message);

}  // namespace vantor::client
