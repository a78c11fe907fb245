// The HTTP port of a simulated camera's ONVIF face: accepts on a loopback address, reads one
// bounded request per connection (16 KiB of header, 1 MiB of body, 5 s), hands it to the
// OnvifService and closes.
//
// Thread: start/stop on the owner's thread; an accept thread and one thread per connection
// (at most kMaxConnections, more are closed at once). Ownership: does not own the service,
// which must outlive stop().
#pragma once

#include <atomic>
#include <list>
#include <mutex>
#include <string>
#include <thread>

namespace devsim {

class OnvifService;

class OnvifHttpServer {
  public:
    static constexpr int kMaxConnections = 16;

    ~OnvifHttpServer();
    // port 0: any free port. False with errno-style text in *error.
    bool start(const std::string& host, int port, OnvifService* service, std::string* error);
    void stop();
    int port() const { return port_; }

  private:
    void acceptLoop();
    void serve(int fd);

    OnvifService* service_ = nullptr;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> running_{false};
    std::atomic<int> active_{0};
    std::thread acceptor_;
    std::mutex mutex_;
    std::list<std::thread> workers_;  // guarded by mutex_
};

}  // namespace devsim
