// A QObject that collects posted client messages.
#pragma once

#include <QCoreApplication>
#include <QObject>
#include <vector>

#include "client/core/PostMessage.h"

namespace vantor::client::test {

// Records the PostedMessage events that reach a test object, and Drain hands them over in order of
// arrival, leaving the sink empty for the next check.
struct Posted {
    unsigned msg;
    uintptr_t wparam;
    intptr_t lparam;
    const void* source = nullptr;
};

class MessageSink : public QObject {
  public:
    std::vector<Posted> Drain() {
        // Delivers what is still queued for this object, so a test needs no running event loop.
        QCoreApplication::sendPostedEvents(this);
        std::vector<Posted> out;
        out.swap(got_);
        return out;
    }

  protected:
    bool event(QEvent* e) override {
        if (e->type() == PostedMessage::EventType()) {
            auto* m = static_cast<PostedMessage*>(e);
            got_.push_back({m->msg(), m->wparam(), m->lparam(), m->source()});
            return true;
        }
        return QObject::event(e);
    }

  private:
    std::vector<Posted> got_;
};

}  // namespace vantor::client::test
