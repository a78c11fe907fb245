// Client of the NAT lab (nat_lab.sh): connects to a device ID through the brokers of an
// initialisation string, prints the result code and the session's byte 81, and sends BYTES
// through the device's echo, checking every byte. Exit 0 when the connect result is the one
// expected (a number, or "ok" for a session) and the echo came back intact.
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PPPP_API.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: pppp_lab_client ID INIT BYTES EXPECT(ok|CODE)\n");
        return 2;
    }
    const size_t bytes = std::strtoul(argv[3], nullptr, 10);
    const std::string expect = argv[4];
    PPPP_Initialize("");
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
    std::printf("result=ok mode=%u connect_ms=%lld\n", info.mode, static_cast<long long>(ms));
    std::string out(bytes, '\0'), in(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        out[i] = static_cast<char>((i * 131 + 7) ^ (i >> 13));
    size_t written = 0, got = 0;
    auto t0 = std::chrono::steady_clock::now();
    auto deadline = t0 + std::chrono::seconds(60);
    while (got < bytes && std::chrono::steady_clock::now() < deadline) {
        if (written < bytes && written - got < 1024 * 1024) {
            int n = static_cast<int>(std::min<size_t>(64 * 1024, bytes - written));
            if (PPPP_Write(s, 0, out.data() + written, n) != n)
                break;
            written += static_cast<size_t>(n);
            continue;
        }
        int size = static_cast<int>(std::min<size_t>(64 * 1024, written - got));
        int r = PPPP_Read(s, 0, in.data() + got, &size, 200);
        if (r != 0 && r != ERROR_PPPP_TIME_OUT)
            break;
        got += static_cast<size_t>(size);
    }
    auto echo_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                       std::chrono::steady_clock::now() - t0)
                       .count();
    bool intact = got == bytes && in == out;
    std::printf("echo=%s bytes=%zu echo_ms=%lld\n", intact ? "intact" : "BROKEN", got,
                static_cast<long long>(echo_ms));
    PPPP_Close(s);
    return expect == "ok" && intact ? 0 : 1;
}
