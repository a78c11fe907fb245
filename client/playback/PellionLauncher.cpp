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
    if (!port_.ToolRunning() && !port_.StartTool(client_)) {
        queue_.clear();
        return Outcome::kStartFailed;
    }
    starting_ = true;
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
    starting_ = false;
    const size_t dropped = queue_.size();
    queue_.clear();
    return dropped;
}

}  // namespace vantor::client
