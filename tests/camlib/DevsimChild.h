// A devsim process with one device, driven by lines on its standard input, for the camera
// library's session tests. Stopped (SIGTERM, reaped) when destroyed.
// Thread: the test's thread.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vantor::test {

class DevsimChild {
  public:
    DevsimChild() = default;
    DevsimChild(const DevsimChild&) = delete;
    DevsimChild& operator=(const DevsimChild&) = delete;
    ~DevsimChild() {
        if (in_ >= 0) {
            close(in_);
        }
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ != nullptr) {
            fclose(out_);
        }
    }

    // device: the --device value. true once devsim has said "ready".
    bool Start(const std::string& device) {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0) {
            return false;
        }
        pid_ = fork();
        if (pid_ < 0) {
            return false;
        }
        if (pid_ == 0) {
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]);
            close(in[1]);
            close(out[0]);
            close(out[1]);
            execl(DEVSIM_PATH, "devsim", "--device", device.c_str(), "--lan-search-port", "0",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        in_ = in[1];
        out_ = fdopen(out[0], "r");
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
            const char* kHttp = "http=127.0.0.1:";
            const size_t at = line.find(kHttp);
            if (at != std::string::npos) {
                http_port_ = std::atoi(line.c_str() + at + std::strlen(kHttp));
            }
            if (line.rfind("ready", 0) == 0) {
                return true;
            }
        }
        return false;
    }

    // One control line and its one-line answer; "error write" or "error eof" when devsim is gone.
    std::string Command(const std::string& command) {
        const std::string l = command + "\n";
        if (write(in_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) {
            return "error write";
        }
        const std::string answer = ReadLine();
        return answer.empty() ? "error eof" : answer;
    }

    // The HTTP front's port when the device has one ("httpPort=0" picks a free one).
    int http_port() const { return http_port_; }

  private:
    std::string ReadLine() {
        std::string line;
        char part[512];
        while (out_ != nullptr && std::fgets(part, sizeof part, out_) != nullptr) {
            line += part;
            if (!line.empty() && line.back() == '\n') {
                break;
            }
        }
        return line;
    }

    int in_ = -1;
    FILE* out_ = nullptr;
    pid_t pid_ = -1;
    int http_port_ = 0;
};

}  // namespace vantor::test
