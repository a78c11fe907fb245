// Collects the trace lines written while it lives.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "protocol/DebugOut.h"

namespace vantor::client::test {

// Registers itself as the debug sink for its lifetime and stores each line under a lock, so a test
// can search the text while other threads still write.
class DebugCapture {
  public:
    DebugCapture() { vantor::SetDebugSink(&DebugCapture::Sink, this); }
    // Clears the sink rather than restoring an earlier one, so captures must not be nested.
    ~DebugCapture() { vantor::SetDebugSink(nullptr, nullptr); }

    bool Contains(const std::string& text) const {
        std::lock_guard<std::mutex> lock(mu_);
        for (const auto& l : lines_) {
            if (l.find(text) != std::string::npos) {
                return true;
            }
        }
        return false;
    }

  private:
    static void Sink(const char* line, void* user) {
        auto* self = static_cast<DebugCapture*>(user);
        std::lock_guard<std::mutex> lock(self->mu_);
        self->lines_.emplace_back(line);
    }
    mutable std::mutex mu_;
    std::vector<std::string> lines_;
};

}  // namespace vantor::client::test
