// Sends one control command to a devsim started with --control PATH and returns its answer.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>

namespace vantor::client::test {

// Connects to the Unix socket, sends the command as one line and collects bytes until a newline,
// the end of the stream or the deadline. A complete answer keeps its newline; the two "error"
// texts have none. After a failed send or a silent peer the result is empty or partial.
inline std::string DevsimCommand(const std::string& socket_path, const std::string& command,
                                 std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "error socket";
    }
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The zeroed address supplies the terminator, and a longer path is cut.
    std::strncpy(addr.sun_path, socket_path.c_str(), sizeof addr.sun_path - 1);
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        const std::string line = command + "\n";
        // MSG_NOSIGNAL turns a closed peer into a failed send instead of a SIGPIPE that would end
        // the test program.
        if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(line.size())) {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (answer.find('\n') == std::string::npos &&
                   std::chrono::steady_clock::now() < deadline) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 100) > 0) {
                    char buf[512];
                    const ssize_t n = ::read(fd, buf, sizeof buf);
                    if (n <= 0) {
                        break;
                    }
                    answer.append(buf, static_cast<size_t>(n));
                }
            }
        }
    } else {
        answer = "error connect";
    }
    ::close(fd);
    return answer;
}

}  // namespace vantor::client::test
