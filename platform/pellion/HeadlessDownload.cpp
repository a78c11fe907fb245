#include "HeadlessDownload.h"

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "ClipExport.h"
#include "DownloadJob.h"
#include "darvel.h"
#include "morsk.h"

extern "C" {
#include <libavutil/log.h>
}

namespace pellion {

namespace {

constexpr size_t kMaxPasswordLine = 256;

bool ReadPassword(std::FILE* in, std::string* password) {
    // A variable that is set but empty still counts, and the stream is then not read.
    if (const char* env = std::getenv("VANTOR_PASSWORD")) {
        *password = env;
        return true;
    }
    char line[kMaxPasswordLine];
    if (in == nullptr || std::fgets(line, sizeof line, in) == nullptr) {
        return false;
    }
    // Cuts at the first CR or LF. Without either, the terminator is overwritten with itself, so a
    // last line with no newline works too.
    line[std::strcspn(line, "\r\n")] = '\0';
    *password = line;
    return true;
}

}  // namespace

int RunHeadlessClip(const PellionOptions& options, std::FILE* out, std::FILE* err) {
    // The media library's notes ("moving the moov atom...") are not for a script's stderr.
    av_log_set_level(AV_LOG_ERROR);
    ClipExportRequest r;
    r.device = options.request;
    r.local_path = options.local_path;
    r.device.record_folder.clear();
    r.out_dir = options.request.record_folder;
    r.from = options.from;
    r.to = options.to;
    r.format = options.format;

    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    sigaddset(&stop_signals, SIGUSR1);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    ClipExport e(std::move(r));
    std::thread watcher([&e, stop_signals] {
        int sig = 0;
        sigwait(&stop_signals, &sig);
        if (sig != SIGUSR1) {
            e.Cancel();
        }
    });
    const ClipExport::Result result = e.Run({});
    pthread_kill(watcher.native_handle(), SIGUSR1);
    watcher.join();
    if (result == ClipExport::Result::kDone) {
        std::fprintf(out, "%s\n", e.path().c_str());
        std::fflush(out);
        return kExitOk;
    }
    std::fprintf(err, "pellion: %s: %s\n", e.Label().c_str(),
                 result == ClipExport::Result::kCancelled ? "cancelled" : e.error().c_str());
    return kExitFailed;
}

int RunHeadlessDownload(PellionOptions options, std::FILE* in, std::FILE* out, std::FILE* err) {
    const bool local = options.clip && !options.local_path.empty();
    if (local) {
        return RunHeadlessClip(options, out, err);
    }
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

    if (options.clip) {
        device_net_work_init(nullptr);
        nas_net_work_init(nullptr);
        device_net_work_NetworkDetect();
        const int rc = RunHeadlessClip(options, out, err);
        nas_net_work_deInit();
        device_net_work_deInit();
        return rc;
    }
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
