// Client of the NAT lab (nat_lab.sh): connects to a device ID through the brokers of an
// initialisation string, prints the result code, the session's byte 81 and 83 and the IP version
// of its path, and sends BYTES
// through the device's echo, checking every byte. Exit 0 when the connect result is the one
// expected (a number, or "ok" for a session) and the echo came back intact. With a fifth
// argument "rtt" it also times kRttRounds 64-byte round trips; with "hold=SECONDS" it keeps the
// session that long (a 64-byte round trip every kHoldPingMs, each checked), then echoes BYTES
// once more: a session that outlives its relay credential or allocation. A seventh argument
// "reconnect" makes a held session that breaks connect again (at most kReconnects times, as
// the desktop client's reconnect does) and go on holding; it prints the code the session
// ended with and the new session's path.
// VANTOR_LAB_PIN pins the device's certificate fingerprint before the connect.
// "pppp_lab_client tcp HOST:PORT BYTES ok rtt" does the same over a plain TCP connection to an
// echo server, as the reference for the benchmark.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "PPPP_API.h"

namespace {

constexpr int kRttRounds = 500;
constexpr int kHoldPingMs = 250;
constexpr int kReconnects = 3;

// The transport's calls, or a plain TCP socket's, behind one face.
struct Stream {
    int session = -1;   // pppp
    int fd = -1;        // TCP
    int lastError = 0;  // the last failed pppp call's result
    bool write(const char* p, int n) {
        if (session >= 0) {
            int w = PPPP_Write(session, 0, p, n);
            if (w != n) {
                lastError = w;
            }
            return w == n;
        }
        while (n > 0) {
            ssize_t w = ::send(fd, p, static_cast<size_t>(n), MSG_NOSIGNAL);
            if (w <= 0) {
                return false;
            }
            p += w;
            n -= static_cast<int>(w);
        }
        return true;
    }
    // Reads up to *n bytes within timeout_ms; false on a broken stream.
    bool read(char* p, int* n, int timeout_ms) {
        if (session >= 0) {
            int r = PPPP_Read(session, 0, p, n, static_cast<uint32_t>(timeout_ms));
            if (r != 0 && r != ERROR_PPPP_TIME_OUT) {
                lastError = r;
            }
            return r == 0 || r == ERROR_PPPP_TIME_OUT;
        }
        struct pollfd pf = {fd, POLLIN, 0};
        if (::poll(&pf, 1, timeout_ms) <= 0) {
            *n = 0;
            return true;
        }
        ssize_t r = ::recv(fd, p, static_cast<size_t>(*n), 0);
        *n = r > 0 ? static_cast<int>(r) : 0;
        return r > 0;
    }
    bool readAll(char* p, int n) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (n > 0 && std::chrono::steady_clock::now() < deadline) {
            int got = n;
            if (!read(p, &got, 200)) {
                return false;
            }
            p += got;
            n -= got;
        }
        return n == 0;
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5 || argc > 7) {
        std::fprintf(stderr, "usage: pppp_lab_client ID INIT BYTES EXPECT(ok|CODE) [rtt]\n");
        return 2;
    }
    const size_t bytes = std::strtoul(argv[3], nullptr, 10);
    const std::string expect = argv[4];
    const bool rtt = argc == 6 && std::string(argv[5]) == "rtt";
    const int hold_s =
        argc >= 6 && std::string(argv[5]).rfind("hold=", 0) == 0 ? std::atoi(argv[5] + 5) : 0;
    const bool reconnect = argc == 7 && std::string(argv[6]) == "reconnect";
    Stream st;
    if (std::string(argv[1]) == "tcp") {
        std::string hp = argv[2];
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(std::atoi(hp.substr(hp.find(':') + 1).c_str())));
        inet_pton(AF_INET, hp.substr(0, hp.find(':')).c_str(), &a.sin_addr);
        st.fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(st.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(st.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            std::printf("result=tcp-connect-failed\n");
            return 1;
        }
        std::printf("result=ok mode=tcp\n");
    }
    PPPP_Initialize("");
    // The device's certificate as learnt when it was added (the lab reads it from the device's
    // identity file), so that only that device may answer.
    if (const char* pin = std::getenv("VANTOR_LAB_PIN"); pin != nullptr && *pin != '\0') {
        if (PPPP_PinDeviceFingerprint(argv[1], pin) != 0) {
            std::printf("result=bad-pin\n");
            return 2;
        }
    }
    if (st.fd >= 0) {
        goto transfer;
    }
    {
        auto start = std::chrono::steady_clock::now();
        int s = PPPP_ConnectByServer(argv[1], 1, 0, argv[2]);
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - start)
                      .count();
        if (s < 0) {
            std::printf("result=%d connect_ms=%lld\n", s, static_cast<long long>(ms));
            return expect == std::to_string(s) ? 0 : 1;
        }
        st_PPPP_Session info{};
        PPPP_Check(s, &info);
        sockaddr_in remote{};
        std::memcpy(&remote, info.remoteAddr, sizeof remote);
        std::printf("result=ok mode=%u relay=%u ip=%d connect_ms=%lld\n", info.mode,
                    info.relayTransport, remote.sin_family == AF_INET6 ? 6 : 4,
                    static_cast<long long>(ms));
        st.session = s;
    }
transfer:
    bool intact = false;
    for (int pass = 0; pass < (hold_s > 0 ? 2 : 1); ++pass) {
        if (pass == 1) {
            // Held: a round trip every kHoldPingMs, each answered, for hold_s seconds.
            char ping[64] = {}, pong[64];
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(hold_s);
            int rounds = 0, reconnects = 0;
            bool held = true;
            std::printf("holding\n");
            std::fflush(stdout);
            while (held && std::chrono::steady_clock::now() < until) {
                ping[0] = static_cast<char>(++rounds);
                held = st.write(ping, sizeof ping) && st.readAll(pong, sizeof pong) &&
                       pong[0] == ping[0];
                if (!held && reconnect && st.session >= 0 && reconnects < kReconnects) {
                    std::printf("broken=%d after rounds=%d\n", st.lastError, rounds);
                    PPPP_Close(st.session);
                    st.session = -1;
                    while (st.session < 0 && reconnects++ < kReconnects) {
                        auto t0 = std::chrono::steady_clock::now();
                        int s = PPPP_ConnectByServer(argv[1], 1, 0, argv[2]);
                        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      std::chrono::steady_clock::now() - t0)
                                      .count();
                        st_PPPP_Session info{};
                        if (s >= 0 && PPPP_Check(s, &info) == 0) {
                            std::printf("reconnected=ok mode=%u relay=%u connect_ms=%lld\n",
                                        info.mode, info.relayTransport, static_cast<long long>(ms));
                            st.session = s;
                        } else {
                            std::printf("reconnected=%d connect_ms=%lld\n", s,
                                        static_cast<long long>(ms));
                        }
                    }
                    held = st.session >= 0;
                    std::fflush(stdout);
                    continue;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(kHoldPingMs));
            }
            std::printf("held=%s seconds=%d rounds=%d\n", held ? "yes" : "BROKEN", hold_s, rounds);
            if (!held) {
                intact = false;
                break;
            }
        }
        std::string out(bytes, '\0'), in(bytes, '\0');
        for (size_t i = 0; i < bytes; ++i) {
            out[i] = static_cast<char>((i * 131 + 7) ^ (i >> 13));
        }
        size_t written = 0, got = 0;
        auto t0 = std::chrono::steady_clock::now();
        auto deadline = t0 + std::chrono::seconds(60);
        while (got < bytes && std::chrono::steady_clock::now() < deadline) {
            if (written < bytes && written - got < 1024 * 1024) {
                int n = static_cast<int>(std::min<size_t>(64 * 1024, bytes - written));
                if (!st.write(out.data() + written, n)) {
                    break;
                }
                written += static_cast<size_t>(n);
                continue;
            }
            int size = static_cast<int>(std::min<size_t>(64 * 1024, written - got));
            if (!st.read(in.data() + got, &size, 200)) {
                break;
            }
            got += static_cast<size_t>(size);
        }
        auto echo_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                           std::chrono::steady_clock::now() - t0)
                           .count();
        intact = got == bytes && in == out;
        std::printf("echo=%s bytes=%zu echo_ms=%lld\n", intact ? "intact" : "BROKEN", got,
                    static_cast<long long>(echo_ms));
        if (!intact) {
            break;
        }
    }
    if (rtt && intact) {
        char ping[64] = {}, pong[64];
        auto r0 = std::chrono::steady_clock::now();
        int rounds = 0;
        for (; rounds < kRttRounds; ++rounds) {
            ping[0] = static_cast<char>(rounds);
            if (!st.write(ping, sizeof ping) || !st.readAll(pong, sizeof pong) ||
                pong[0] != ping[0]) {
                break;
            }
        }
        auto us = std::chrono::duration_cast<std::chrono::microseconds>(
                      std::chrono::steady_clock::now() - r0)
                      .count();
        std::printf("rtt64_us=%lld rounds=%d\n",
                    rounds > 0 ? static_cast<long long>(us / rounds) : -1LL, rounds);
        intact = rounds == kRttRounds;
    }
    if (st.session >= 0) {
        PPPP_Close(st.session);
    }
    if (st.fd >= 0) {
        ::close(st.fd);
    }
    return expect == "ok" && intact ? 0 : 1;
}
