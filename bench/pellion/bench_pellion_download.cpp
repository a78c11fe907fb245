// How fast the download program fetches a recording: a 60 s recording of a simulated camera
// (640x360, 25 fps) downloaded by ID over loopback, a few runs. Reported as the ratio of the
// download's wall time to the recording's length (target: at most 0.1), with the bytes per
// second the link carried. The device is asked without playback pacing; with pacing the ratio
// would be about 1.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "darvel.h"
#include "platform/pellion/DownloadJob.h"
#include "tests/client/DevsimControl.h"
#include "tests/client/DevsimProcess.h"

namespace {

constexpr const char* kId = "VSIM000061SIMAA";
constexpr int kFps = 25;
constexpr int kSeconds = 60;
constexpr int kRuns = 3;

}  // namespace

int main() {
    char tmpl[] = "/tmp/pellion-bench-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr) {
        return 1;
    }
    const std::string dir = tmpl;
    const std::string control = dir + "/devsim.sock";
    ::setenv("VANTOR_BROADCAST_ADDR", "127.255.255.255", 0);
    int code = 0;
    {
        vantor::client::test::Devsim sim(std::vector<std::string>{
            "--device",
            std::string("id=") + kId +
                ",kind=camera,httpPort=-1,user=admin,password=pw,width=640,height=360,fps=25",
            "--content", "scene", "--control", control});
        if (!sim.Ready(std::chrono::seconds(30))) {
            std::fprintf(stderr, "devsim did not start\n");
            return 1;
        }
        const std::string reply = vantor::client::test::DevsimCommand(
            control,
            std::string("recording ") + kId + " minute.h264 " + std::to_string(kFps * kSeconds));
        if (reply.rfind("ok ", 0) != 0) {
            std::fprintf(stderr, "devsim: %s\n", reply.c_str());
            return 1;
        }
        const uint64_t size = std::stoull(reply.substr(3));
        device_net_work_init(nullptr);
        double best = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            vantor::client::PellionRequest req;
            req.device_id = kId;
            req.user = "admin";
            req.password = "pw";
            req.file_name = "minute.h264";
            req.size_bytes = static_cast<uint32_t>(size);
            req.record_folder = dir + "/rec";
            pellion::DownloadJob job(req, pellion::DownloadJob::Limits{});
            const auto t0 = std::chrono::steady_clock::now();
            const auto result = job.Run({});
            const double s =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            if (result != pellion::DownloadJob::Result::kDone) {
                std::fprintf(stderr, "download failed: %s\n", job.error().c_str());
                code = 1;
                break;
            }
            std::printf(
                "run %d: %.3f s for %llu bytes (%.1f MB/s), ratio to the recording's "
                "length %.4f\n",
                run + 1, s, static_cast<unsigned long long>(size), size / s / 1e6, s / kSeconds);
            best = std::min(best, s);
            std::filesystem::remove(job.path());
        }
        device_net_work_deInit();
        if (code == 0) {
            std::printf(
                "pellion download of a %d s recording: best %.3f s, ratio %.4f (target "
                "<= 0.1)\n",
                kSeconds, best, best / kSeconds);
        }
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return code;
}
