// The client against cameras that misbehave: faults, bad XML, huge or endless bodies, a server
// that stalls or trickles. Every call ends with a clear status within its time-out.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include "onvif/OnvifClient.h"

namespace vantor::onvif {
namespace {

// Accepts on 127.0.0.1 (any free port) and runs `behave` on each connection.
class HostileServer {
  public:
    // One server at a time: alive() tells the behaviour that the test is ending it.
    explicit HostileServer(std::function<void(int)> behave) : behave_(std::move(behave)) {
        // The flag is static and the previous server's destructor left it false, so it is set
        // again here, before the thread starts; otherwise the accept loop would end at once.
        running_ = true;
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        EXPECT_EQ(::listen(fd_, 8), 0);
        socklen_t len = sizeof a;
        // The bind above asked for port 0, so the kernel chose one. This reads it back, and the
        // test hands it to the client through port().
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
        // Started last, when fd_ and port_ are set. The thread serves one connection at a time; a
        // further connection waits in the listen backlog until the current behaviour returns.
        thread_ = std::thread([this] {
            while (running_) {
                // A bare accept() would block with no client and hang the destructor's join.
                // Waking every 50 ms lets the loop notice that running_ has gone false.
                pollfd p{fd_, POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) {
                    continue;
                }
                int c = ::accept(fd_, nullptr, nullptr);
                if (c < 0) {
                    continue;
                }
                // The request is taken in before the behaviour runs. Closing a socket with unread
                // input can make TCP send a reset, and the client would then see that instead of
                // the prepared answer.
                readRequest(c);
                behave_(c);
                ::close(c);
            }
        });
    }
    ~HostileServer() {
        // The order matters: clear the flag, wait for the thread, then close the listening socket
        // the thread polls. The join also waits for a behaviour still running, so the long loops
        // test alive().
        running_ = false;
        thread_.join();
        ::close(fd_);
    }
    int port() const { return port_; }
    static bool alive() { return running_; }
    static std::atomic<bool> running_;

  private:
    // Collects input until the closing envelope tag appears, without reading any HTTP header. The
    // text accumulates in req, so a tag split over two reads is still found. The search is for the
    // literal prefix "s:".
    static void readRequest(int c) {
        std::string req;
        char buf[4096];
        while (req.find("</s:Envelope>") == std::string::npos) {
            pollfd p{c, POLLIN, 0};
            // The 2000 ms limit applies to each wait for more data, not to the whole request. On a
            // time-out, a closed peer or an error the function just returns and the behaviour runs
            // anyway.
            if (::poll(&p, 1, 2000) <= 0) {
                return;
            }
            ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) {
                return;
            }
            req.append(buf, static_cast<size_t>(n));
        }
    }

    // Runs on the server's thread with the connected socket. The accept loop closes that socket
    // afterwards, so a behaviour must not close it itself.
    std::function<void(int)> behave_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};
std::atomic<bool> HostileServer::running_{true};

// MSG_NOSIGNAL matters here: a client that has given up closes its end, and writing to it would
// otherwise raise SIGPIPE and end the whole test program.
void send(int c, const std::string& s) {
    ::send(c, s.data(), s.size(), MSG_NOSIGNAL);
}

std::string answer(int status, const std::string& body) {
    return "HTTP/1.1 " + std::to_string(status) +
           " X\r\nContent-Type: application/soap+xml\r\n"
           "Content-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(OnvifHostile, EveryMisbehaviourEndsInTimeWithAClearStatus) {
    // The reason text "Camera busy" is looked for in the client's message at the end of the loop,
    // so the two must stay the same.
    const std::string fault =
        "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body><s:Fault><s:Code>"
        "<s:Value>s:Receiver</s:Value></s:Code><s:Reason><s:Text>Camera busy</s:Text></s:Reason>"
        "</s:Fault></s:Body></s:Envelope>";
    struct Case {
        const char* what;
        std::function<void(int)> behave;
        OnvifStatus status;
    } cases[] = {
        {"fault", [&](int c) { send(c, answer(500, fault)); }, OnvifStatus::kFault},
        {"bad XML", [](int c) { send(c, answer(200, "<s:Envelope><s:Body><a></b>")); },
         OnvifStatus::kBadAnswer},
        {"not SOAP", [](int c) { send(c, answer(200, "<html>hi</html>")); },
         OnvifStatus::kBadAnswer},
        {"HTML error page", [](int c) { send(c, answer(404, "<html>nope</html>")); },
         OnvifStatus::kHttpError},
        {"huge Content-Length",
         [](int c) { send(c, "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n<s:"); },
         OnvifStatus::kTooLarge},
        {"endless chunked body",
         [](int c) {
             send(c, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n");
             // The size line is hexadecimal: 4000 is 16384 bytes, the same as 0x4000. 200 chunks
             // make 3,276,800 bytes of body, and no closing zero chunk follows.
             const std::string chunk = "4000\r\n" + std::string(0x4000, 'x') + "\r\n";
             for (int i = 0; i < 200 && HostileServer::alive(); ++i) {
                 if (::send(c, chunk.data(), chunk.size(), MSG_NOSIGNAL) <= 0) {
                     return;
                 }
             }
         },
         OnvifStatus::kTooLarge},
        {"endless body until close",
         [](int c) {
             // With neither a length nor chunking, the body runs until the connection closes. Up
             // to 100 blocks of 65536 bytes, 6,553,600 in all, are offered unless the client hangs
             // up first.
             send(c, "HTTP/1.1 200 OK\r\n\r\n");
             const std::string junk(65536, '<');
             for (int i = 0; i < 100 && HostileServer::alive(); ++i) {
                 if (::send(c, junk.data(), junk.size(), MSG_NOSIGNAL) <= 0) {
                     return;
                 }
             }
         },
         OnvifStatus::kTooLarge},
        {"stall", [](int) { std::this_thread::sleep_for(std::chrono::milliseconds(1500)); },
         OnvifStatus::kTimedOut},
        {"trickle",
         [&](int c) {
             // One byte every 20 ms means some data keeps arriving, so a limit on each single read
             // would not fire. In 800 ms about 40 bytes get through, less than the header, so a
             // deadline over the whole exchange has to end it.
             const std::string s = answer(200, fault);
             for (size_t i = 0; i < s.size() && HostileServer::alive(); ++i) {
                 if (::send(c, s.data() + i, 1, MSG_NOSIGNAL) <= 0) {
                     return;
                 }
                 std::this_thread::sleep_for(std::chrono::milliseconds(20));
             }
         },
         OnvifStatus::kTimedOut},
        {"closes at once", [](int) {}, OnvifStatus::kBadAnswer},
        // Servers that keep the connection open after a complete answer: the answer's own
        // framing ends the read, not the time-out.
        {"keep-alive, body after the header",
         [&](int c) {
             const std::string s = answer(500, fault);
             // The 4 skips the blank line's "\r\n\r\n", so the first part ends exactly where the
             // body begins.
             const size_t head = s.find("\r\n\r\n") + 4;
             send(c, s.substr(0, head));
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             send(c, s.substr(head));
             // Holding the connection for 1500 ms outlasts the client's 800 ms limit, so waiting
             // for the close would show up as a time-out.
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
         },
         OnvifStatus::kFault},
        {"keep-alive, chunked",
         [&](int c) {
             send(c, "HTTP/1.1 500 X\r\nTransfer-Encoding: chunked\r\n\r\n");
             char size[16];
             // Chunk sizes are written in hex: the 206-byte fault gives "ce". The closing zero
             // chunk comes 50 ms later, on its own.
             std::snprintf(size, sizeof size, "%zx\r\n", fault.size());
             send(c, size + fault + "\r\n");
             std::this_thread::sleep_for(std::chrono::milliseconds(50));
             send(c, "0\r\n\r\n");
             std::this_thread::sleep_for(std::chrono::milliseconds(1500));
         },
         OnvifStatus::kFault},
        {"401 without digest",
         [](int c) {
             send(c,
                  "HTTP/1.1 401 X\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: "
                  "0\r\n\r\n");
         },
         OnvifStatus::kAuthRefused},
    };
    for (const Case& k : cases) {
        HostileServer server(k.behave);
        OnvifClient::Options o;
        o.host = "127.0.0.1";
        o.port = server.port();
        o.user = "admin";
        o.password = "pw";
        o.timeout_ms = 800;
        OnvifClient c(o);
        const auto start = std::chrono::steady_clock::now();
        OnvifResult r = c.connect();
        const auto took = std::chrono::steady_clock::now() - start;
        // 700 ms lies below the 800 ms time-out, so a fault reported within it cannot have come
        // from a read that ran out of time.
        if (k.status == OnvifStatus::kFault) {
            EXPECT_LT(took, std::chrono::milliseconds(700)) << k.what << ": ended by its framing";
        }
        EXPECT_EQ(r.status, k.status) << k.what << ": " << r.message;
        EXPECT_FALSE(r.message.empty()) << k.what;
        // connect() sends up to three requests, each bounded by the time-out.
        EXPECT_LT(took, std::chrono::milliseconds(3 * 800 + 500)) << k.what;
        if (k.status == OnvifStatus::kFault) {
            EXPECT_NE(r.message.find("Camera busy"), std::string::npos) << r.message;
        }
    }
}

TEST(OnvifHostile, NothingListeningIsAConnectFailure) {
    // Binding without listen() lets the kernel pick a port that was free a moment ago, so the
    // connection attempt below should be refused.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);
    ::close(fd);  // bound, then released: nobody listens there
    OnvifClient::Options o;
    o.host = "127.0.0.1";
    o.port = port;
    o.timeout_ms = 800;
    OnvifClient c(o);
    EXPECT_EQ(c.connect().status, OnvifStatus::kConnectFailed);
}

}  // namespace
}  // namespace vantor::onvif
