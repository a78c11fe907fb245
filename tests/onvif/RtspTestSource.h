// The independent RTSP source (tests/onvif/rtsp_test_source, a gst-rtsp-server program of its
// own) as a child process of a test: started with its video codec, audio codec and optional
// mode, ready once it printed "ready PORT", stopped with SIGTERM when the object goes.
// port() is 0 when it did not start (line() says why). Every GStreamer part it uses comes with
// the plugin packages scripts/deps.sh installs, so a test fails rather than skips on port 0.
//
// Thread: the test's thread. Ownership: owns the child and the pipe it reads.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace vantor::test {

class RtspTestSource {
  public:
    RtspTestSource(const char* program, const char* video, const char* audio,
                   const char* mode = nullptr) {
        int out[2];
        if (pipe(out) != 0) {
            return;
        }
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], 1);
            close(out[0]);
            execl(program, "rtsp_test_source", video, audio, "40", mode,
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        file_ = fdopen(out[0], "r");
        char line[128] = {};
        if (file_ != nullptr && fgets(line, sizeof line, file_) != nullptr) {
            line_ = line;
            std::sscanf(line, "ready %d", &port_);
        }
    }
    ~RtspTestSource() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
        if (file_ != nullptr) {
            fclose(file_);
        }
    }
    RtspTestSource(const RtspTestSource&) = delete;
    RtspTestSource& operator=(const RtspTestSource&) = delete;

    int port() const { return port_; }
    const std::string& line() const { return line_; }
    std::string url() const { return "rtsp://127.0.0.1:" + std::to_string(port_) + "/live"; }

  private:
    pid_t pid_ = -1;
    FILE* file_ = nullptr;
    int port_ = 0;
    std::string line_;
};

}  // namespace vantor::test
