// A device often answers and then ends the session: a reboot follows the answer to a restart,
// an upgrade confirmation or a network change. The writer thread may notice the end first, and
// its close drops whatever the command reader has not taken yet, so the caller never got the
// answer. Before that close the writer waits, a bounded time, for the reader to take what came.
// Thread: the writer's; the reader keeps running meanwhile.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

namespace vantor {

inline constexpr int kReaderDrainWait_ms = 500;
inline constexpr int kReaderDrainStep_ms = 5;

// unread() returns the bytes received on the command channel and not yet read (0 when the
// session is gone). Returns once that is 0 or kReaderDrainWait_ms has passed.
template <typename UnreadFn>
void AwaitReaderDrained(UnreadFn unread) {
    for (int waited = 0; waited < kReaderDrainWait_ms; waited += kReaderDrainStep_ms) {
        if (unread() == 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kReaderDrainStep_ms));
    }
}

}  // namespace vantor
