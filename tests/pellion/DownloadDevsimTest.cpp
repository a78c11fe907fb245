// The download program against simulated cameras and recorders: headless downloads by ID and
// direct, failures that leave nothing behind, and a transfer cut by "drop" that resumes.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "PellionTestSupport.h"
#include "darvel.h"
#include "morsk.h"
#include "platform/pellion/DownloadJob.h"
#include "tests/client/DevsimControl.h"
#include "tests/client/DevsimProcess.h"
#include "tests/client/TestFolder.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;
using vantor::client::test::Devsim;
using vantor::client::test::DevsimCommand;
using vantor::client::test::TestFolder;

// Runs the download code against a simulated device that the tests steer through a control socket:
// they put recordings on it, fetch them, and count the frames of the resulting files. Some tests
// start the real program through the shell and judge its exit code, output and messages; the
// resume tests run a DownloadJob in this process so that they can watch its progress and cut the
// connection midway. One fixture simulates a camera, the other a recorder with channels and
// partitions. Each test gets its own simulator and temporary folder, and checks that no .part file
// is left.
const std::string kIdText = vantor::client::test::ProcessDeviceId(1);
// Points into kIdText, which therefore has to be defined first and stay unchanged.
const char* const kId = kIdText.c_str();

struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs pellion through the shell with the given environment prefix and arguments.
RunResult RunPellion(const std::string& env, const std::string& args, const TestFolder& tmp,
                     const std::string& stdin_text = "") {
    // The names are fixed, so a second run in the same folder overwrites these files; the error
    // text is therefore read into the result before returning.
    const std::string err_file = tmp.File("pellion.err");
    const std::string in_file = tmp.File("pellion.in");
    // Written even when the text is empty, so that a program asking for a password meets end of
    // file instead of waiting on the terminal.
    tmp.Write("pellion.in", stdin_text);
    // env stands unquoted at the front, so it can be an assignment (VANTOR_PASSWORD=pw) or a
    // command that removes one (env -u VANTOR_PASSWORD). Errors go to a file, because popen's pipe
    // carries standard output only.
    const std::string cmd = env + " '" + std::string(PELLION_PATH) + "' " + args + " <'" + in_file +
                            "' 2>'" + err_file + "'";
    RunResult r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buf[512];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) {
        r.out.append(buf, n);
    }
    const int status = ::pclose(p);
    // pclose returns a wait status, not an exit code. Anything but a normal exit becomes -1, which
    // no test expects, just like a popen that failed.
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = TestFolder::ReadPath(err_file);
    // Without its final newline the output can be used directly as the path of the file.
    while (!r.out.empty() && r.out.back() == '\n') {
        r.out.pop_back();
    }
    return r;
}

// Files below dir (recursively) whose name ends with suffix.
int CountFiles(const std::string& dir, const std::string& suffix) {
    int n = 0;
    // With an error code the constructor does not throw for a folder that does not exist but
    // yields the end iterator, so the count is 0 when nothing was ever written.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // The length check comes first because the subtraction would wrap for names shorter than
        // the suffix. For clip.avi and .avi the comparison starts at 8 - 4 = 4.
        if (it->is_regular_file() && name.size() >= suffix.size() &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            ++n;
        }
    }
    return n;
}

// ffprobe's own count of the decodable video frames.
int64_t FfprobeFrames(const std::string& path) {
    const std::string cmd =
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=nb_read_frames -of csv=p=0 '" +
        path + "' 2>/dev/null";
    FILE* p = ::popen(cmd.c_str(), "r");
    if (p == nullptr) {
        return -1;
    }
    char buf[64] = {};
    // One byte less than the buffer is read, so the zeroed last byte always ends the text for
    // strtoll. No output at all gives -1, which cannot pass for an empty video.
    const size_t n = std::fread(buf, 1, sizeof buf - 1, p);
    ::pclose(p);
    return n > 0 ? std::strtoll(buf, nullptr, 10) : -1;
}

// Starts one simulated camera per test and waits until it is ready. Tests talk to it through Ctl;
// its HTTP port is not fixed here but read back with HttpAddress.
class DownloadDevsim : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = tmp_.File("devsim.sock");
        sim_ = std::make_unique<Devsim>(std::vector<std::string>{
            "--device",
            std::string("id=") + kId +
                ",kind=camera,httpPort=0,user=admin,password=pw,width=320,height=240,fps=25",
            "--control", control_});
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // simulator that did not come up.
        ASSERT_TRUE(sim_->Ready(std::chrono::seconds(20)));
        out_ = tmp_.File("rec");
    }
    std::string Ctl(const std::string& cmd) {
        const std::string answer = DevsimCommand(control_, cmd);
        // rfind with position 0 is a prefix test. A refused command marks the test as failed but
        // still returns the answer, so callers that cannot go on add an ASSERT of their own.
        if (answer.rfind("ok", 0) != 0) {
            ADD_FAILURE() << cmd << ": " << answer;
        }
        return answer;
    }
    // host:port of the camera's HTTP front from "list".
    std::string HttpAddress() {
        const std::string l = Ctl("list");
        const size_t at = l.find("http=");
        if (at == std::string::npos) {
            return {};
        }
        return l.substr(at + 5, l.find_first_of(" \n", at + 5) - at - 5);
    }

    TestFolder tmp_;
    std::string control_;
    std::string out_;
    // Declared last and so destroyed first, before the folder that holds its control socket.
    std::unique_ptr<Devsim> sim_;
};

TEST_F(DownloadDevsim, HeadlessDownloadsByIdAndDirectlyGivePlayableFiles) {
    ASSERT_EQ(Ctl(std::string("recording ") + kId + " clip.h264 150").rfind("ok", 0), 0u);
    const std::string common = "--user admin --file clip.h264 --out '" + out_ + "'";

    const RunResult p2p =
        RunPellion("VANTOR_PASSWORD=pw", std::string("--id ") + kId + " " + common, tmp_);
    ASSERT_EQ(p2p.exit_code, 0) << p2p.err;
    // The program prints the finished file's path. It has the form out_/<folder>/<device
    // ID>/clip.avi; the name of the middle folder is not checked.
    EXPECT_EQ(fs::path(p2p.out).filename(), "clip.avi");
    EXPECT_EQ(fs::path(p2p.out).parent_path().filename(), kId);
    EXPECT_EQ(fs::path(p2p.out).parent_path().parent_path().parent_path(), fs::path(out_));
    EXPECT_EQ(test::CountVideoPackets(p2p.out), 150);
    EXPECT_EQ(FfprobeFrames(p2p.out), 150);

    // A direct camera, the password on standard input; the earlier file is kept.
    const std::string addr = HttpAddress();
    ASSERT_NE(addr.find(':'), std::string::npos) << Ctl("list");
    const std::string host = addr.substr(0, addr.find(':'));
    const std::string port = addr.substr(addr.find(':') + 1);
    // The variable is removed, not just left out, since the test's own environment might carry it
    // and the password would then not have to come from standard input.
    const RunResult direct = RunPellion(
        "env -u VANTOR_PASSWORD",
        std::string("--id ") + kId + " --host " + host + " --port " + port + " " + common, tmp_,
        "pw\n");
    ASSERT_EQ(direct.exit_code, 0) << direct.err;
    // The name clip.avi is taken by the first download, so the second one gets a number. Counting
    // both files again shows that neither replaced nor damaged the other.
    EXPECT_EQ(fs::path(direct.out).filename(), "clip_1.avi");
    EXPECT_EQ(test::CountVideoPackets(direct.out), 150);
    EXPECT_EQ(test::CountVideoPackets(p2p.out), 150);
    EXPECT_EQ(CountFiles(out_, ".part"), 0);
}

TEST_F(DownloadDevsim, FailuresSayWhyAndLeaveNoFile) {
    // The recording exists, so the rows that ask for clip.h264 can fail only for the reason they
    // name.
    ASSERT_EQ(Ctl(std::string("recording ") + kId + " clip.h264 50").rfind("ok", 0), 0u);
    const std::string base = std::string("--id ") + kId + " --user admin --out '" + out_ + "'";
    struct Case {
        const char* what;
        std::string env;
        std::string args;
        int exit_code;
        const char* message;
    };
    // Exit code 1 stands for a download that was tried and failed, 2 for a start that was refused
    // because of its options or a missing password.
    const Case cases[] = {
        {"wrong password", "VANTOR_PASSWORD=nope", base + " --file clip.h264", 1, "did not accept"},
        {"no such recording", "VANTOR_PASSWORD=pw", base + " --file gone.h264", 1, "no picture"},
        {"no password", "env -u VANTOR_PASSWORD", base + " --file clip.h264", 2, "no password"},
        {"password on the command line", "VANTOR_PASSWORD=pw", base + " --password pw", 2,
         "--password is not taken"},
        {"escaping name", "VANTOR_PASSWORD=pw", base + " --file ../x", 2, "file name"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunPellion(c.env, c.args, tmp_);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // Standard output is reserved for the path of a finished file, so a failed run must print
        // nothing there.
        EXPECT_TRUE(r.out.empty()) << c.what;
    }
    EXPECT_EQ(CountFiles(out_, ".avi"), 0);
    EXPECT_EQ(CountFiles(out_, ".part"), 0);
}

TEST_F(DownloadDevsim, TransferCutByDropResumesWithEveryFrame) {
    constexpr int kFrames = 1500;  // one minute at 25 fps
    const std::string listed =
        Ctl(std::string("recording ") + kId + " minute.h264 " + std::to_string(kFrames));
    ASSERT_EQ(listed.rfind("ok ", 0), 0u);
    // The answer is "ok " followed by the recording's size in bytes, so the number starts at index
    // 3.
    const uint64_t size = std::stoull(listed.substr(3));
    // The job runs inside the test process, so the test itself has to start the camera library
    // before the job and shut it down after it.
    device_net_work_init(nullptr);
    vantor::client::PellionRequest req;
    req.device_id = kId;
    req.user = "admin";
    req.password = "pw";
    req.file_name = "minute.h264";
    // The request holds the size in 32 bits; one minute of 320 by 240 video is far below that
    // limit.
    req.size_bytes = static_cast<uint32_t>(size);
    req.record_folder = out_;
    DownloadJob::Limits limits;
    limits.stall_timeout_ms = 1500;
    {
        // The device stops sending halfway; the connection is then dropped.
        ASSERT_EQ(Ctl(std::string("hold ") + kId + " " + std::to_string(size / 2)).rfind("ok", 0),
                  0u);
        DownloadJob job(req, limits);
        // Written by the runner thread and read only after join, so it needs no lock.
        DownloadJob::Result result = DownloadJob::Result::kFailed;
        std::thread runner([&] { result = job.Run({}); });
        // The wait ends after 20 seconds even if the transfer never gets halfway; the check of
        // at_drop then reports it instead of the test hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (job.progress().received_bytes < size / 2 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a counter
        }
        const uint64_t at_drop = job.progress().received_bytes;
        // From here to join only EXPECT is used. A failing ASSERT would return with the thread
        // still joinable, and destroying it would end the whole process.
        EXPECT_GE(at_drop, size / 2);
        EXPECT_LT(at_drop, size);
        EXPECT_EQ(Ctl(std::string("drop ") + kId).rfind("ok", 0), 0u);
        EXPECT_EQ(Ctl(std::string("stall ") + kId + " 4 0").rfind("ok", 0), 0u);
        runner.join();
        ASSERT_EQ(result, DownloadJob::Result::kDone) << job.error();
        // At least one resume shows that the drop really hit the transfer. The byte count equal to
        // the size shows that nothing was missed or counted twice across the cut.
        EXPECT_GE(job.progress().resumes, 1);
        EXPECT_EQ(job.progress().received_bytes, size);
        EXPECT_EQ(test::CountVideoPackets(job.path()), kFrames);
    }
    // Called after the inner block, so the job is already destroyed when the library shuts down.
    device_net_work_deInit();
    EXPECT_EQ(CountFiles(out_, ".part"), 0);
}

// A simulated recorder whose channels carry recordings put there by the test.
class DownloadRecorderDevsim : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = tmp_.File("devsim.sock");
        sim_ = std::make_unique<Devsim>(std::vector<std::string>{
            "--device",
            std::string("id=") + kRecorderId +
                ",kind=wvr,httpPort=-1,user=admin,password=pw,width=320,height=240,fps=25,"
                "recordings=0",
            "--control", control_});
        ASSERT_TRUE(sim_->Ready(std::chrono::seconds(20)));
        out_ = tmp_.File("rec");
    }
    // The recording's size in bytes.
    uint64_t Put(const std::string& name, int frames, int channel, int partition) {
        const std::string a = DevsimCommand(
            control_, "recording " + kRecorderIdText + " " + name + " " + std::to_string(frames) +
                          " " + std::to_string(channel) + " " + std::to_string(partition));
        // The failure is not fatal because a function with a return value cannot use ASSERT. It
        // yields 0 instead, which callers can check, and stoull is not let loose on an error text,
        // where it would throw.
        EXPECT_EQ(a.rfind("ok ", 0), 0u) << a;
        return a.rfind("ok ", 0) == 0 ? std::stoull(a.substr(3)) : 0;
    }
    std::string Ctl(const std::string& cmd) {
        const std::string answer = DevsimCommand(control_, cmd);
        if (answer.rfind("ok", 0) != 0) {
            ADD_FAILURE() << cmd << ": " << answer;
        }
        return answer;
    }

    static inline const std::string kRecorderIdText = vantor::client::test::ProcessDeviceId(2);
    // Points into the string above, so the two must stay in this order.
    static inline const char* const kRecorderId = kRecorderIdText.c_str();
    TestFolder tmp_;
    std::string control_;
    std::string out_;
    std::unique_ptr<Devsim> sim_;
};

TEST_F(DownloadRecorderDevsim, HeadlessNasDownloadTakesTheChannelsFileOfItsPartition) {
    // The same name on two partitions of different channels: the partition decides.
    const uint64_t size0 = Put("/hd/ch/clip.rec", 40, 0, 0);
    const uint64_t size = Put("/hd/ch/clip.rec", 75, 2, 1);
    ASSERT_GT(size, 0u);
    // A folder of its own, so that the second download is still named clip.avi and the count of
    // .avi files in out_ at the end covers that one alone.
    const std::string out0 = tmp_.File("rec0");
    const RunResult r0 = RunPellion("VANTOR_PASSWORD=pw",
                                    std::string("--nas --channel 0 --part 0 --id ") + kRecorderId +
                                        " --user admin --file /hd/ch/clip.rec --size " +
                                        std::to_string(size0) + " --out '" + out0 + "'",
                                    tmp_);
    ASSERT_EQ(r0.exit_code, 0) << r0.err;
    EXPECT_EQ(FfprobeFrames(r0.out), 40) << "the recording of the other partition";
    const RunResult r = RunPellion("VANTOR_PASSWORD=pw",
                                   std::string("--nas --channel 2 --part 1 --id ") + kRecorderId +
                                       " --user admin --file /hd/ch/clip.rec --size " +
                                       std::to_string(size) + " --out '" + out_ + "'",
                                   tmp_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fs::path(r.out).filename(), "clip.avi");
    EXPECT_EQ(fs::path(r.out).parent_path().filename(), kRecorderId);
    EXPECT_EQ(test::CountVideoPackets(r.out), 75);
    EXPECT_EQ(FfprobeFrames(r.out), 75);
    EXPECT_EQ(CountFiles(out_, ".part"), 0);

    // A file the recorder does not have ends at once, with nothing written.
    const RunResult gone =
        RunPellion("VANTOR_PASSWORD=pw",
                   std::string("--nas --channel 1 --id ") + kRecorderId +
                       " --user admin --file /hd0/ch1/gone.rec --out '" + out_ + "'",
                   tmp_);
    EXPECT_EQ(gone.exit_code, 1) << gone.err;
    EXPECT_NE(gone.err.find("no picture"), std::string::npos) << gone.err;
    // The one file is the 75 frame download from above; the failed run added nothing.
    EXPECT_EQ(CountFiles(out_, ".avi"), 1);
}

TEST_F(DownloadRecorderDevsim, NasTransferCutByDropResumesWithEveryFrame) {
    constexpr int kFrames = 150;  // six seconds at the recorder's pace
    const uint64_t size = Put("/hd0/ch3/cut.rec", kFrames, 3, 0);
    ASSERT_GT(size, 0u);
    // The recorder test starts both libraries, the camera one first, and shuts them down in
    // reverse order at the end.
    device_net_work_init(nullptr);
    nas_net_work_init(nullptr);
    vantor::client::PellionRequest req;
    req.device_id = kRecorderId;
    req.user = "admin";
    req.password = "pw";
    req.file_name = "/hd0/ch3/cut.rec";
    req.size_bytes = static_cast<uint32_t>(size);
    req.record_folder = out_;
    req.library = vantor::client::kPellionLibraryRecorder;
    // Has to match the channel given to Put. The partition is not set here; the recording lies on
    // partition 0.
    req.channel = 3;
    DownloadJob::Limits limits;
    limits.stall_timeout_ms = 1500;
    {
        // Stops the recorder at half the bytes, so the drop below is sure to meet an unfinished
        // transfer.
        ASSERT_EQ(Ctl("hold " + kRecorderIdText + " " + std::to_string(size / 2)).rfind("ok", 0),
                  0u);
        DownloadJob job(req, limits);
        DownloadJob::Result result = DownloadJob::Result::kFailed;
        std::thread runner([&] { result = job.Run({}); });
        // Half of the recording takes about three seconds at the recorder's pace, so 30 seconds
        // leave ample room on a slow machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (job.progress().received_bytes < size / 2 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));  // polling a counter
        }
        const uint64_t at_drop = job.progress().received_bytes;
        // No ASSERT may come before join, or a failure would destroy a thread that is still
        // joinable.
        EXPECT_GE(at_drop, size / 2);
        EXPECT_LT(at_drop, size);
        EXPECT_EQ(Ctl("drop " + kRecorderIdText).rfind("ok", 0), 0u);
        EXPECT_EQ(Ctl("stall " + kRecorderIdText + " 4 0").rfind("ok", 0), 0u);
        runner.join();
        ASSERT_EQ(result, DownloadJob::Result::kDone) << job.error();
        EXPECT_GE(job.progress().resumes, 1);
        EXPECT_EQ(job.progress().received_bytes, size);
        EXPECT_EQ(test::CountVideoPackets(job.path()), kFrames);
        // Counts decoded frames as well as packets, so a join at the cut that kept every packet
        // but broke the picture data would also show.
        EXPECT_EQ(FfprobeFrames(job.path()), kFrames);
    }
    nas_net_work_deInit();
    device_net_work_deInit();
    EXPECT_EQ(CountFiles(out_, ".part"), 0);
}

}  // namespace
}  // namespace pellion
