// A signalling broker of the test's own on loopback: mosquitto started with a config, password
// file and ACL written into a private folder, on a port of its own, and stopped (by its pid)
// when the object goes. Also a watcher that records every message on p2p/v1/# as a broker
// superuser sees it, and the 0600 credentials files the transport reads.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <mosquitto.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// Runs mosquitto and coturn as child processes for tests and records the broker's traffic through
// an MQTT client. Both server classes write a config, pick a free port, spawn the program and
// probe it with a TCP connect, trying again on another port if it does not come up. Their
// constructors report no error, so callers look at running() before using the port. The Watcher is
// given the broker's port; its callbacks run on the library's thread and fill a list under a
// mutex, while the test thread waits on a condition variable.
extern char** environ;

namespace pppptest {

// Takes the folder part of the running program's path, so /build/tests/a gives /build/tests/ plus
// name. If the link cannot be read, rfind returns npos, npos + 1 wraps to 0 and the bare name is
// returned.
inline std::string binaryBeside(const char* name) {
    char self[PATH_MAX] = {};
    // readlink adds no terminating zero, so the string is built from the returned length.
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, n > 0 ? static_cast<size_t>(n) : 0);
    return path.substr(0, path.rfind('/') + 1) + name;
}

// Returns the child's pid, or -1 if it could not be started. The caller has to wait for the child.
inline pid_t spawn(const std::vector<std::string>& args, const char* stdoutFile = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : args) {
        // The pointers refer to the caller's strings, which outlive the spawn call. posix_spawnp
        // takes non-const pointers, hence the cast.
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (stdoutFile != nullptr) {
        posix_spawn_file_actions_addopen(&fa, STDOUT_FILENO, stdoutFile, O_WRONLY | O_CREAT, 0600);
        // Must follow the open: stderr then shares the log file. The other way round it would get
        // the inherited stdout.
        posix_spawn_file_actions_adddup2(&fa, STDOUT_FILENO, STDERR_FILENO);
    }
    pid_t pid = -1;
    // Searches PATH, so a bare name such as "rm" works. Failure comes back as the return value,
    // and pid is then unspecified, so it is reset.
    if (posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ) != 0) {
        pid = -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    return pid;
}

// Waits for the program and returns its exit code. -1 covers a failed start, a failed wait and
// death by a signal, so 0 means a normal, successful exit.
inline int runProgram(const std::vector<std::string>& args) {
    pid_t pid = spawn(args);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid) {
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline bool programExists(const char* path) {
    return access(path, X_OK) == 0;
}

// Polls a TCP connect to 127.0.0.1:port until it succeeds or the deadline passes.
inline bool waitListening(uint16_t port, int timeout_ms) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket for each try, because the state of a socket after a failed connect is
        // unspecified.
        int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bool ok = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        close(s);
        if (ok) {
            return true;
        }
        struct pollfd none = {-1, 0, 0};
        poll(&none, 0, 20);  // a bounded retry gap, not a synchronisation
    }
    return false;
}

// A loopback port that was free a moment ago.
inline uint16_t freePort() {
    // Binding to port 0 lets the kernel choose, and getsockname reads the choice back. The socket
    // is closed before returning, so another process may take the port first; that is why the
    // servers below try up to five times.
    int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    close(s);
    return ntohs(a.sin_port);
}

inline void writeFile(const std::string& path, const std::string& text, mode_t mode = 0600) {
    // Removing the old file first gives a new one, without the mode or owner of the old.
    unlink(path.c_str());
    {
        // The stream lives in its own block so that the text is flushed and closed before the mode
        // is set and a program reads the file.
        std::ofstream f(path);
        f << text;
    }
    chmod(path.c_str(), mode);
}

class Broker {
  public:
    static constexpr const char* kProgram = "/usr/sbin/mosquitto";
    static constexpr const char* kPasswd = "/usr/bin/mosquitto_passwd";

    struct Account {
        std::string user;
        std::string password;
        std::vector<std::string> boundDevices;  // upper-case IDs the client may reach
    };

    static bool available() { return programExists(kProgram) && programExists(kPasswd); }
    // The client-ID guard every lab broker loads (built beside the tests).
    static std::string guardPlugin() { return binaryBeside("vantor_mqtt_guard.so"); }

    // accounts: devices sign in as their upper-case ID (no binding needed: the patterns cover
    // them); a superuser "watcher" / "watcher" reads everything; "turnsvc" / "turnsvc-pw" is
    // the relay credential service's account (CredentialService below).
    // The same broker also listens over TLS (tlsEndpoint()) under a self-signed certificate
    // for 127.0.0.1 (certificate()), which no system CA store holds.
    explicit Broker(const std::vector<Account>& accounts) {
        char tmpl[] = "/tmp/vantor-broker-XXXXXX";
        if (mkdtemp(tmpl) == nullptr) {
            return;
        }
        dir_ = tmpl;
        std::string passwd = dir_ + "/passwd", acl = dir_ + "/acl", conf = dir_ + "/mosquitto.conf";
        writeFile(passwd, "");
        // A device may answer only the accounts bound to it.
        std::string aclText =
            "pattern read p2p/v1/dev/%u/in\n"
            "pattern write p2p/v1/dev/%u/state\n"
            "pattern read p2p/v1/cli/%u/#\n"
            "pattern write p2p/v1/svc/turn/%u\n"
            "\nuser watcher\ntopic read p2p/v1/#\n"
            "\nuser turnsvc\ntopic read p2p/v1/svc/turn/+\ntopic write p2p/v1/cli/#\n";
        std::vector<Account> all = accounts;
        all.push_back({"watcher", "watcher", {}});
        all.push_back({"turnsvc", "turnsvc-pw", {}});
        std::map<std::string, std::vector<std::string>> answerers;  // device -> bound accounts
        for (const Account& a : all) {
            if (runProgram({kPasswd, "-b", passwd, a.user, a.password}) != 0) {
                return;
            }
            if (a.boundDevices.empty()) {
                continue;
            }
            aclText += "\nuser " + a.user + "\n";
            for (const std::string& id : a.boundDevices) {
                aclText += "topic write p2p/v1/dev/" + id + "/in\ntopic read p2p/v1/dev/" + id +
                           "/state\n";
                answerers[id].push_back(a.user);
            }
        }
        for (const auto& [device, users] : answerers) {
            aclText += "\nuser " + device + "\n";
            for (const std::string& u : users) {
                aclText += "topic write p2p/v1/cli/" + u + "/+\n";
            }
        }
        writeFile(acl, aclText);
        const std::string key = dir_ + "/broker-key.pem";
        cert_ = dir_ + "/broker-cert.pem";
        if (runProgram({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                        "ec_paramgen_curve:P-256", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                        "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert_}) !=
            0) {
            return;
        }
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = freePort();
            tlsPort_ = freePort();
            writeFile(conf,
                      "per_listener_settings false\nuser root\npersistence false\n"
                      "allow_anonymous false\npassword_file " +
                          passwd + "\nacl_file " + acl + "\nplugin " + guardPlugin() +
                          "\nplugin_opt_service_accounts watcher,turnsvc\nlistener " +
                          std::to_string(port_) + " 127.0.0.1\nlistener " +
                          std::to_string(tlsPort_) + " 127.0.0.1\ncertfile " + cert_ +
                          "\nkeyfile " + key + "\nlog_type all\n");
            std::string log = dir_ + "/log";
            pid_ = spawn({kProgram, "-c", conf}, log.c_str());
            if (pid_ > 0 && (!waitListening(port_, 5000) || !waitListening(tlsPort_, 5000))) {
                stop();
            }
        }
    }
    ~Broker() {
        stop();
        if (!dir_.empty()) {
            runProgram({"rm", "-rf", dir_});
        }
    }
    bool running() const { return pid_ > 0; }
    uint16_t port() const { return port_; }
    std::string endpoint() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string tlsEndpoint() const { return "127.0.0.1:" + std::to_string(tlsPort_); }
    const std::string& certificate() const { return cert_; }
    const std::string& dir() const { return dir_; }

    // May be called more than once. Waiting for the child reaps it, so the process is gone on
    // return, and resetting pid_ keeps a later call from signalling a number the system may have
    // reused.
    void stop() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    std::string dir_;
    std::string cert_;
    uint16_t port_ = 0;
    uint16_t tlsPort_ = 0;
    pid_t pid_ = -1;
};

// A TURN relay of the test's own (coturn) on loopback with a shared secret: time-limited
// credentials only, loopback peers allowed, no TLS, no admin interface.
class TurnServer {
  public:
    static constexpr const char* kProgram = "/usr/bin/turnserver";
    static constexpr const char* kSecret = "lab-shared-secret";

    static bool available() { return programExists(kProgram); }

    // The folder belongs to the caller: it must exist already and is not removed here.
    explicit TurnServer(const std::string& dir) : dir_(dir) {
        std::string conf = dir_ + "/turnserver.conf";
        for (int attempt = 0; attempt < 5 && pid_ <= 0; ++attempt) {
            port_ = freePort();
            // Plain TCP has to stay enabled in this config, because the readiness probe below is a
            // TCP connect.
            writeFile(conf, "listening-ip=127.0.0.1\nrelay-ip=127.0.0.1\nlistening-port=" +
                                std::to_string(port_) +
                                "\nuse-auth-secret\nstatic-auth-secret=" + kSecret +
                                "\nrealm=vantor.test\nallow-loopback-peers\nno-tls\nno-dtls\n"
                                "no-cli\nfingerprint\nno-multicast-peers\npidfile=" +
                                dir_ + "/turnserver.pid\nlog-file=" + dir_ +
                                "/turn.log\n"
                                "simple-log\n");
            std::string log = dir_ + "/turn.out";
            pid_ = spawn({kProgram, "-c", conf}, log.c_str());
            if (pid_ > 0 && !waitListening(port_, 5000)) {
                stop();
            }
        }
    }
    ~TurnServer() { stop(); }
    bool running() const { return pid_ > 0; }
    uint16_t port() const { return port_; }
    void stop() {
        if (pid_ <= 0) {
            return;
        }
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

  private:
    std::string dir_;
    uint16_t port_ = 0;
    pid_t pid_ = -1;
};

// The relay credential service (vantor_turn_credd, built beside the tests) signed in to a lab
// broker with the relay's secret; stopped by its pid when the object goes.
class CredentialService {
  public:
    CredentialService(const Broker& broker, const std::string& secret, long lifetime_s = 600) {
        std::string conf = broker.dir() + "/credd.conf", out = broker.dir() + "/credd.out";
        writeFile(conf,
                  "broker=" + broker.endpoint() +
                      "\ntls=off\nuser=turnsvc\npassword=turnsvc-pw\nsecret=" + secret +
                      "\nlifetime=" + std::to_string(lifetime_s) + "\n",
                  0600);
        unlink(out.c_str());  // a service before this one left its "ready" there
        pid_ = spawn({binaryBeside("vantor_turn_credd"), conf}, out.c_str());
        // Ready once it has subscribed (it prints "ready").
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (pid_ > 0 && !ready_ && std::chrono::steady_clock::now() < deadline) {
            std::ifstream f(out);
            std::string line;
            while (std::getline(f, line)) {
                ready_ = ready_ || line == "ready";
            }
            if (!ready_) {
                struct pollfd none = {-1, 0, 0};
                poll(&none, 0, 20);
            }
        }
    }
    ~CredentialService() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool ready() const { return ready_; }

  private:
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Subscribes to p2p/v1/# as the superuser and keeps every message it sees.
class Watcher {
  public:
    struct Seen {
        std::string topic;
        std::string payload;
        bool retained;
    };

    // Blocks until the subscription is confirmed, for at most 5 s; ready() tells which. Messages
    // published after a confirmed start are therefore not missed.
    explicit Watcher(uint16_t port) {
        mosquitto_lib_init();
        // The last argument comes back as self in the callbacks, so the object must stay at its
        // address.
        m_ = mosquitto_new(nullptr, true, this);
        mosquitto_int_option(m_, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
        mosquitto_username_pw_set(m_, "watcher", "watcher");
        mosquitto_connect_callback_set(m_, [](mosquitto* m, void*, int rc) {
            // Subscribing from the connect callback means that a reconnect by the library's thread
            // renews the subscription.
            if (rc == 0) {
                mosquitto_subscribe(m, nullptr, "p2p/v1/#", 1);
            }
        });
        mosquitto_subscribe_callback_set(m_, [](mosquitto*, void* self, int, int, const int*) {
            auto* w = static_cast<Watcher*>(self);
            std::lock_guard<std::mutex> lock(w->mutex_);
            w->subscribed_ = true;
            w->changed_.notify_all();
        });
        mosquitto_message_callback_set(m_, [](mosquitto*, void* self, const mosquitto_message* m) {
            auto* w = static_cast<Watcher*>(self);
            std::lock_guard<std::mutex> lock(w->mutex_);
            // Copied by length: the payload has no terminating zero, and the library frees the
            // message after the callback.
            w->seen_.push_back({m->topic,
                                std::string(static_cast<const char*>(m->payload),
                                            static_cast<size_t>(m->payloadlen)),
                                m->retain});
            w->changed_.notify_all();
        });
        if (mosquitto_connect(m_, "127.0.0.1", port, 30) == MOSQ_ERR_SUCCESS) {
            mosquitto_loop_start(m_);
        }
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(5), [this] { return subscribed_; });
    }
    ~Watcher() {
        // The disconnect comes first because it lets the network thread finish; loop_stop without
        // force then waits for that thread. Only after that can the client be destroyed with no
        // callback still running.
        mosquitto_disconnect(m_);
        mosquitto_loop_stop(m_, false);
        mosquitto_destroy(m_);
    }
    bool ready() {
        std::lock_guard<std::mutex> lock(mutex_);
        return subscribed_;
    }

    // Waits until a message on topic with payload (empty: any) has been seen.
    bool waitFor(const std::string& topic, const std::string& payload, int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Looks at the whole history, so a message that came before the call counts at once.
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                 [&] { return countLocked(topic, payload) > 0; });
    }
    // The last payload seen on topic ("" if none).
    std::string last(const std::string& topic) {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
            if (it->topic == topic) {
                return it->payload;
            }
        }
        // An empty result can also mean that the last message had an empty payload.
        return {};
    }
    // Waits until the last payload on topic equals payload.
    bool waitLast(const std::string& topic, const std::string& payload, int timeout_ms) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
            for (auto it = seen_.rbegin(); it != seen_.rend(); ++it) {
                if (it->topic == topic) {
                    // Only the newest message on the topic decides. After "a" then "b", waitFor on
                    // "a" returns at once, but this keeps waiting for another "a".
                    return it->payload == payload;
                }
            }
            return false;
        });
    }
    int count(const std::string& topic) {
        std::lock_guard<std::mutex> lock(mutex_);
        return countLocked(topic, "");
    }

  private:
    // The caller must hold mutex_; it is not recursive, so locking it again here would deadlock.
    // An empty payload matches any message, so empty messages cannot be counted separately.
    int countLocked(const std::string& topic, const std::string& payload) {
        int n = 0;
        for (const Seen& s : seen_) {
            if (s.topic == topic && (payload.empty() || s.payload == payload)) {
                ++n;
            }
        }
        return n;
    }

    mosquitto* m_ = nullptr;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool subscribed_ = false;  // guarded by mutex_
    std::vector<Seen> seen_;   // guarded by mutex_
};

}  // namespace pppptest
