#include "PellionLauncher.h"

#include <utility>

#include "client/ipc/PellionRequest.h"

namespace vantor::client {

PellionLauncher::PellionLauncher(Port& port, uint64_t client) : port_(port), client_(client) {}

PellionLauncher::Outcome PellionLauncher::Submit(std::vector<uint8_t> block) {
    if (DecodePellionRequest(block, nullptr) != PellionRequestError::kOk) {
        return Outcome::kRefused;
    }
    if (tool_ != 0 && queue_.empty()) {
        if (port_.Exists(tool_) && port_.PostRequest(tool_, client_, block)) {
            return Outcome::kForwarded;
        }
        tool_ = 0;  // it ended: start another
    }
    if (queue_.size() >= kMaxQueued) {
        return Outcome::kQueueFull;
    }
    queue_.push_back(std::move(block));
    if (starting_) {
        return Outcome::kQueued;
    }
    // A running program that has not registered yet is starting: its hello will come.
    const bool running = port_.ToolRunning();
    if (!running && !port_.StartTool(client_)) {
        queue_.clear();
        return Outcome::kStartFailed;
    }
    starting_ = true;
    started_here_ = !running;
    start_waits_ = 0;
    return Outcome::kQueued;
}

void PellionLauncher::OnToolHello(uint64_t tool) {
    if (tool == 0) {
        return;
    }
    tool_ = tool;
    starting_ = false;
    Flush();
}

void PellionLauncher::Flush() {
    while (!queue_.empty()) {
        if (!port_.PostRequest(tool_, client_, queue_.front())) {
            // Kept for the next hello (a restarted program).
            tool_ = 0;
            return;
        }
        queue_.pop_front();
    }
}

size_t PellionLauncher::OnStartTimeout() {
    if (!starting_) {
        return 0;
    }
    // Loading its libraries can take long on a busy machine; the program started here that
    // holds its lock will register, and dropping the requests now would lose the user's
    // downloads. One that ran already (started for another window) gets no more time.
    if (started_here_ && ++start_waits_ < kMaxStartWaits && port_.ToolRunning()) {
        return 0;
    }
    starting_ = false;
    const size_t dropped = queue_.size();
    queue_.clear();
    return dropped;
}

}  // namespace vantor::client
