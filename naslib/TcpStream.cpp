/*
 * Carries one recorder connection from connect to teardown. Open readies the buffer and starts the
 * reader thread, which waits, receives straight into the framer's free space and commits the
 * bytes, so cut frames reach the handler. Open begins with Stop, so a second Open replaces the
 * earlier connection.
 */
#include "TcpStream.h"

#include <sys/socket.h>

#include "platform/sync/ThreadName.h"
#include "protocol/DebugOut.h"

namespace vantor::morsk {

TcpStream::TcpStream() = default;

TcpStream::~TcpStream() {
    Stop();
}

int TcpStream::Open(const char* ipv4, int port, Handler handler) {
    Stop();
    if (!framer_.Ensure() || socket_.Connect(ipv4, port) != 1) {
        socket_.Close();
        return 0;
    }
    framer_.Reset();  // a fresh connection starts with an empty buffer
    handler_ = std::move(handler);
    running_ = true;
    try {
        reader_ = std::thread([this] { ReaderLoop(); });
    } catch (...) {
        running_ = false;
        socket_.Close();
        return 0;
    }
    return 1;
}

int TcpStream::Send(const void* data, size_t length) {
    if (!socket_.connected()) {
        return -1;
    }
    return socket_.Send(data, length);
}

void TcpStream::Stop() {
    running_ = false;
    // Wakes a reader waiting for data at once; the descriptor stays ours until the join.
    int fd = socket_.fd();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
    // A reader that ended by itself is still joinable and must be joined here: assigning a new
    // thread over a joinable one in Open would terminate the process.
    if (reader_.joinable()) {
        reader_.join();
    }
    socket_.Close();
}

void TcpStream::ReaderLoop() {
    NameThisThread("morsk-stream");
    while (running_) {
        // The bounded wait brings the loop back to running_ even when no data comes.
        int w = socket_.WaitReadable(kNasStreamWait_ms);
        if (w == 0) {
            continue;
        }
        if (w < 0) {
            break;
        }
        int n = socket_.Recv(framer_.space(), framer_.spaceBytes());
        if (n <= 0) {
            break;
        }
        if (!framer_.Commit(static_cast<size_t>(n), handler_)) {
            DebugOut("stream: bad frame head, connection closed");
            break;
        }
    }
    socket_.Close();
}

}  // namespace vantor::morsk
