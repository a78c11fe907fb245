// The main window's side of the record download program: download requests go to the running
// program, or start it and wait for it.
//
// A request reaches the program's window (copy-data message, data identifier 0, the block of
// client/ipc/PellionRequest.h) when the program has registered with message 10024 and still
// exists. Otherwise the request is queued and, unless the program is already running or
// starting, the program is started with only this window's handle on its command line
// (passwords never go there). Its 10024 then delivers the queue in order, so requests made
// while it starts are not lost. A program that does not register within kStartTimeout_ms
// fails the queued requests (the caller tells the user), unless this launcher started it and it
// holds its single-instance lock: it is then still starting (a loaded machine), and the wait is
// extended, up to kMaxStartWaits periods in all.
//
// Thread: the main window's thread. Port calls block as WindowEndpoint's do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <string>
#include <vector>

namespace vantor::client {

class PellionLauncher {
  public:
    class Port {
      public:
        virtual ~Port() = default;
        // The program's single-instance lock is held (by a running program).
        virtual bool ToolRunning() = 0;
        // Starts the program for the client window of that handle.
        virtual bool StartTool(uint64_t client) = 0;
        virtual bool Exists(uint64_t tool) = 0;
        virtual bool PostRequest(uint64_t tool, uint64_t client,
                                 std::span<const uint8_t> block) = 0;
    };

    enum class Outcome {
        kForwarded,    // handed to the running program
        kQueued,       // waiting for the program (started now, or starting already)
        kRefused,      // not a valid request block
        kQueueFull,    // kMaxQueued requests wait already
        kStartFailed,  // the program could not be started
    };

    static constexpr size_t kMaxQueued = 64;
    static constexpr int kStartTimeout_ms = 10000;
    static constexpr int kMaxStartWaits = 6;

    PellionLauncher(Port& port, uint64_t client);

    Outcome Submit(std::vector<uint8_t> block);
    // Message 10024 (wParam: the program's window handle). Delivers the queue.
    void OnToolHello(uint64_t tool);
    // The caller's start timer ran out: queued requests are dropped; their count. A program
    // that holds its lock gets more time: 0 is returned, starting() stays true and the caller
    // runs its timer again.
    size_t OnStartTimeout();

    // The caller runs a single-shot timer of kStartTimeout_ms while this is true.
    bool starting() const { return starting_; }
    size_t queued() const { return queue_.size(); }
    uint64_t tool() const { return tool_; }

  private:
    void Flush();

    Port& port_;
    const uint64_t client_;
    uint64_t tool_ = 0;
    bool starting_ = false;
    bool started_here_ = false;  // this start ran the program (it was not running already)
    int start_waits_ = 0;        // timer periods spent waiting for this start's hello
    std::deque<std::vector<uint8_t>> queue_;
};

}  // namespace vantor::client
