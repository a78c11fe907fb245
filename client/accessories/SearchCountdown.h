// The five seconds the recorder listens for accessories after a search request. The page ticks
// it once a second from its own timer and fetches the heard codes when it runs out, so a page
// closed during the wait simply stops ticking.
//
// Thread: any (plain value); the page uses it on the user-interface thread.
#pragma once

namespace vantor::client {

class SearchCountdown {
  public:
    static constexpr int kSeconds = 5;

    // Starts a wait; false (and nothing changes) while one is already running.
    bool Start();
    // One second passed. true exactly once per wait: when it has run out and the codes are due.
    bool Tick();
    void Stop();
    bool running() const { return remaining_ > 0; }
    // Seconds left to show; 0 when no wait is running.
    int remaining() const { return remaining_; }

  private:
    int remaining_ = 0;
};

}  // namespace vantor::client
