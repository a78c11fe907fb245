#include "HeadlessDownload.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "DownloadJob.h"
#include "darvel.h"
#include "morsk.h"

namespace pellion {

namespace {

constexpr size_t kMaxPasswordLine = 256;

bool ReadPassword(std::FILE* in, std::string* password) {
    if (const char* env = std::getenv("VANTOR_PASSWORD")) {
        *password = env;
        return true;
    }
    char line[kMaxPasswordLine];
    if (in == nullptr || std::fgets(line, sizeof line, in) == nullptr) {
        return false;
    }
    line[std::strcspn(line, "\r\n")] = '\0';
    *password = line;
    return true;
}

}  // namespace

int RunHeadlessDownload(PellionOptions options, std::FILE* in, std::FILE* out, std::FILE* err) {
    if (!ReadPassword(in, &options.request.password)) {
        std::fprintf(err,
                     "pellion: no password: set VANTOR_PASSWORD or give it on standard "
                     "input\n");
        return kExitUsage;
    }
    const auto e = vantor::client::ValidatePellionRequest(options.request);
    if (e != vantor::client::PellionRequestError::kOk) {
        std::fprintf(err, "pellion: %s\n", vantor::client::PellionRequestErrorText(e));
        return kExitUsage;
    }

    // Signals are taken by one thread that cancels the download, so the partial file goes.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGUSR1);  // wakes the watcher when the download is over
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    device_net_work_init(nullptr);
    nas_net_work_init(nullptr);
    device_net_work_NetworkDetect();
    int result;
    std::string path, error;
    {
        DownloadJob job(options.request, DownloadJob::Limits{});
        std::thread watcher([&job, stop_signals] {
            int sig = 0;
            sigwait(&stop_signals, &sig);
            if (sig != SIGUSR1) {
                job.Cancel();
            }
        });
        const DownloadJob::Result r = job.Run({});
        pthread_kill(watcher.native_handle(), SIGUSR1);
        watcher.join();
        path = job.path();
        error = job.error();
        result = r == DownloadJob::Result::kDone ? kExitOk : kExitFailed;
        if (r == DownloadJob::Result::kCancelled) {
            error = "cancelled";
        }
    }
    nas_net_work_deInit();
    device_net_work_deInit();
    if (result == kExitOk) {
        std::fprintf(out, "%s\n", path.c_str());
        std::fflush(out);
    } else {
        std::fprintf(err, "pellion: %s: %s\n", options.request.Label().c_str(),
                     error.empty() ? "download failed" : error.c_str());
    }
    return result;
}

}  // namespace pellion
