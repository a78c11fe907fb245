// Carries LAN search answers from the camera library's search thread to a view.
//
// The search thread never touches widgets and never waits for the user-interface thread: each
// answer is decoded into a copy on the search thread and posted (non-blocking) to the target as
// a SearchAnswerEvent. Detach drops every answer that arrives afterwards, so a dialog can
// close while a search is still answering; the destructor then releases the library's search
// facility, which joins the search thread.
//
// Thread: construct, Search, Detach and destroy on the target's thread; OnAnswer runs on the
// search thread. Lock: mu_ guards target_; it is held while an answer is posted, so after
// Detach returns no answer reaches the target.
#pragma once

#include <QEvent>
#include <QObject>

#include "SearchAnswer.h"
#include "platform/sync/CriticalLock.h"

namespace vantor::client {

class SearchAnswerEvent : public QEvent {
  public:
    static QEvent::Type EventType();
    explicit SearchAnswerEvent(SearchAnswer answer)
        : QEvent(EventType()), answer_(std::move(answer)) {}
    const SearchAnswer& answer() const { return answer_; }

  private:
    SearchAnswer answer_;
};

class LanSearchRelay {
  public:
    // The library's search exports (the camera library's by default; tests give fakes).
    struct Library {
        int (*open)();
        int (*search)(void (*callback)(const char* payload, void* user), void* user);
        int (*close)();
    };
    static Library CameraLibrary();

    // Opens the library's search facility; answers go to target.
    LanSearchRelay(QObject* target, Library library = CameraLibrary());
    ~LanSearchRelay();
    LanSearchRelay(const LanSearchRelay&) = delete;
    LanSearchRelay& operator=(const LanSearchRelay&) = delete;

    bool opened() const { return opened_; }
    // Sends one search request: the library's result (4 sent, -1 send error, 0 not open).
    int Search();
    // No answer reaches the target after this returns.
    void Detach();

    // The library's callback (search thread). user is the relay.
    static void OnAnswer(const char* payload, void* user);

  private:
    Library library_;
    bool opened_ = false;
    vantor::CriticalLock mu_;
    QObject* target_;  // guarded by mu_; nullptr once detached
};

}  // namespace vantor::client
