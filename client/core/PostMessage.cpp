/*
 * Carries window-style messages as Qt events, either queued for the target's thread or delivered
 * at once from a stack copy. A process-wide counter follows each event from construction to
 * destruction.
 */
#include "PostMessage.h"

#include <QCoreApplication>

namespace vantor::client {

QEvent::Type PostedMessage::EventType() {
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

PostedMessage::~PostedMessage() {
    // Counted down before the hook runs, so a hook that reads Queued() no longer sees this
    // message.
    live_.fetch_sub(1, std::memory_order_relaxed);
    if (handled_) {
        handled_();
    }
}

bool PostMessage(QObject* target, unsigned msg, uintptr_t wparam, intptr_t lparam,
                 const void* source) {
    if (target == nullptr) {
        return false;
    }
    QCoreApplication::postEvent(target, new PostedMessage(msg, wparam, lparam, source));
    return true;
}

bool ForwardMessage(QObject* target, const PostedMessage& message) {
    if (target == nullptr) {
        return false;
    }
    PostedMessage copy(message.msg(), message.wparam(), message.lparam(), message.source());
    QCoreApplication::sendEvent(target, &copy);
    return true;
}

}  // namespace vantor::client
