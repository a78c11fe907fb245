// Headless clip export from simulated devices, as a script runs it: a 30 s clip of a camera's
// minute-long recording (duration, index first, manifest hash), wall-clock points, a recorder
// channel, and times that are refused with a reason and leave nothing behind.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "ClipTestSupport.h"
#include "darvel.h"
#include "platform/pellion/ClipExport.h"
#include "platform/pellion/DownloadQueue.h"
#include "tests/client/DevsimControl.h"
#include "tests/client/DevsimProcess.h"
#include "tests/client/TestFolder.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;
using vantor::client::test::Devsim;
using vantor::client::test::DevsimCommand;
using vantor::client::test::TestFolder;

// Cuts start at a key frame, so a clip here may be up to this much longer than was asked.
constexpr double kGopSeconds = 2.0;  // the simulator's key frame interval

// exit_code stays -1 if the program could not be started or did not exit normally, which no
// expected code matches.
struct RunResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program through the shell, with env placed before the command as variable settings.
// Input comes from /dev/null, so a prompt would meet the end of the file instead of blocking, and
// errors go to a file because popen's pipe carries standard output alone. Arguments must arrive
// already quoted.
RunResult RunPellion(const std::string& env, const std::string& args, const TestFolder& tmp) {
    const std::string err_file = tmp.File("pellion.err");
    const std::string cmd =
        env + " '" + std::string(PELLION_PATH) + "' " + args + " </dev/null 2>'" + err_file + "'";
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
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = TestFolder::ReadPath(err_file);
    // The program prints the clip's path as a line; without the line end, out can be used as a
    // path directly.
    while (!r.out.empty() && r.out.back() == '\n') {
        r.out.pop_back();
    }
    return r;
}

// Every file below dir, relative names.
std::vector<std::string> AllFiles(const std::string& dir) {
    // Folders are listed too, so a clip in its day and device folders counts as four names. A dir
    // that does not exist sets ec and gives an empty list, not an exception, so callers need not
    // check whether an export got far enough to make it.
    std::vector<std::string> names;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); ++it) {
        names.push_back(fs::relative(it->path(), dir).string());
    }
    return names;
}

// Checks a clip and its manifest; returns the manifest's text.
std::string CheckClip(const std::string& clip, double seconds, const char* what) {
    EXPECT_EQ(fs::path(clip).extension(), ".mp4") << what;
    const double d = test::FfprobeDuration(clip);
    // For 30 s this accepts 29.9 to 32.1 s: never shorter than asked, and longer by at most one
    // key frame interval, with 0.1 s for rounding.
    EXPECT_GE(d, seconds - 0.1) << what;
    EXPECT_LE(d, seconds + kGopSeconds + 0.1) << what;
    const auto boxes = test::TopLevelBoxes(clip);
    EXPECT_GE(test::BoxIndex(boxes, "moov"), 0) << what;
    EXPECT_LT(test::BoxIndex(boxes, "moov"), test::BoxIndex(boxes, "mdat"))
        << what << ": not faststart";
    // Swaps the four characters of ".mp4" for ".json"; the extension check above is what makes the
    // fixed length right.
    const std::string manifest = clip.substr(0, clip.size() - 4) + ".json";
    const std::string json = test::ReadFile(manifest);
    EXPECT_EQ(test::JsonField(json, "sha256"), test::Sha256Sum(clip)) << what << ": " << json;
    // Compares with the frames really in the file, including those between the key frame and the
    // in point.
    EXPECT_EQ(test::JsonField(json, "frames"), std::to_string(test::FfprobeVideoFrames(clip)))
        << what;
    EXPECT_EQ(test::JsonField(json, "file"), fs::path(clip).filename().string()) << what;
    return json;
}

// Each test gets its own simulator process with one camera and one recorder, steered by text
// commands over a control socket in tmp_. Clips go to out_, which does not exist until an export
// or a test makes it. The order of the members matters: the ids come before the strings built from
// them, and sim_ comes last so that it is destroyed first, while the folder with its socket is
// still there.
class ClipDevsim : public ::testing::Test {
  protected:
    void SetUp() override {
        control_ = tmp_.File("devsim.sock");
        sim_ = std::make_unique<Devsim>(std::vector<std::string>{
            "--device",
            kCamera + ",kind=camera,httpPort=0,user=admin,password=pw,width=320,height=240,fps=25",
            "--device",
            kRecorder + ",kind=wvr,httpPort=-1,user=admin,password=pw,width=320,height=240,fps=25,"
                        "recordings=0",
            "--control", control_});
        // Commands and exports need a running simulator, so a test does not go on without one.
        ASSERT_TRUE(sim_->Ready(std::chrono::seconds(20)));
        out_ = tmp_.File("clips");
    }
    // For commands that must succeed. A refusal is recorded as a failure but does not stop the
    // test; the answer is returned because some carry a number after "ok ".
    std::string Ctl(const std::string& cmd) {
        const std::string answer = DevsimCommand(control_, cmd);
        EXPECT_EQ(answer.rfind("ok", 0), 0u) << cmd << ": " << answer;
        return answer;
    }

    const std::string kCameraId = vantor::client::test::ProcessDeviceId(1);
    const std::string kRecorderId = vantor::client::test::ProcessDeviceId(2);
    const std::string kCamera = "id=" + kCameraId;
    const std::string kRecorder = "id=" + kRecorderId;
    TestFolder tmp_;
    std::string control_;
    std::string out_;
    std::unique_ptr<Devsim> sim_;
};

TEST_F(ClipDevsim, ThirtySecondsOfAMinuteAsFaststartMp4WithManifest) {
    Ctl("recording " + kCameraId + " minute.h264 1500");  // 60 s at 25 fps
    // What an export killed during its download left: goes with this export's own.
    fs::create_directories(out_ + "/.clip-killed");
    fs::permissions(out_, fs::perms::owner_all);
    // Takes the form of a real export's owner file, a process number and a line end, but no
    // process has it locked.
    tmp_.Write("clips/.clip-killed/owner", "4242\n");
    tmp_.Write("clips/.clip-killed/minute.h264", "part of a download");
    // The password goes in through the environment, not as an argument.
    const RunResult r = RunPellion("VANTOR_PASSWORD=pw",
                                   "--id " + kCameraId +
                                       " --user admin --file minute.h264 --from 00:00:11 --to "
                                       "00:00:41 --format mp4 --out '" +
                                       out_ + "'",
                                   tmp_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // The file name writes the times with dots where the option has colons.
    EXPECT_EQ(fs::path(r.out).filename(), "minute_00.00.11-00.00.41.mp4");
    EXPECT_EQ(fs::path(r.out).parent_path().filename(), kCameraId);
    const std::string json = CheckClip(r.out, 30, "camera");
    EXPECT_EQ(test::JsonField(json, "device"), kCameraId);
    EXPECT_EQ(test::JsonField(json, "name"), "minute.h264");
    // The manifest keeps the points as asked, while first_frame_ms tells where the clip really
    // begins: asked for 11 s, with key frames every 2 s, it starts at 10 s and so runs for about
    // 31 s.
    EXPECT_EQ(test::JsonField(json, "start_offset"), "00:00:11");
    EXPECT_EQ(test::JsonField(json, "end_offset"), "00:00:41");
    EXPECT_EQ(test::JsonField(json, "first_frame_ms"), "10000") << "the key frame before 11 s";
    // The clip and its manifest, nothing else: the whole download was removed, and the
    // killed export's with it.
    EXPECT_EQ(AllFiles(out_).size(), 4u);  // day folder, device folder, clip, manifest
}

TEST_F(ClipDevsim, WallClockPointsAndARecorderChannel) {
    const std::string started = "1799056800";           // 2027-01-04T10:00:00 UTC
    Ctl("recording " + kCameraId + " clock.h264 500");  // 20 s
    // TZ=UTC fixes how the clock times are read and which day folder is used, whatever the
    // machine's own zone. With the start at 10:00:00, the points 10:00:04 and 10:00:14 become
    // offsets of 4 s and 14 s.
    const RunResult camera =
        RunPellion("TZ=UTC VANTOR_PASSWORD=pw",
                   "--id " + kCameraId + " --user admin --file clock.h264 --time " + started +
                       " --from 2027-01-04T10:00:04 --to 2027-01-04T10:00:14 --out '" + out_ + "'",
                   tmp_);
    ASSERT_EQ(camera.exit_code, 0) << camera.err;
    // Two levels up from the clip, past the device folder, is the day folder.
    EXPECT_EQ(fs::path(camera.out).parent_path().parent_path().filename(), "20270104");
    const std::string json = CheckClip(camera.out, 10, "wall clock");
    EXPECT_EQ(test::JsonField(json, "start"), "2027-01-04T10:00:04+0000");
    EXPECT_EQ(test::JsonField(json, "end"), "2027-01-04T10:00:14+0000");

    // A recorder plays at its own pace: a short recording keeps the test short.
    const std::string put =
        DevsimCommand(control_, "recording " + kRecorderId + " /hd0/ch1/r.rec 200 1 0");
    // Fatal, unlike the check in Ctl: without a number after "ok ", stoull in the next line would
    // throw.
    ASSERT_EQ(put.rfind("ok ", 0), 0u) << put;
    // stoull stops at the first character that is not a digit, so only the size is passed on,
    // whatever follows it in the answer.
    const std::string size = std::to_string(std::stoull(put.substr(3)));
    const RunResult nas = RunPellion("VANTOR_PASSWORD=pw",
                                     "--nas --channel 1 --id " + kRecorderId +
                                         " --user admin --file /hd0/ch1/r.rec --size " + size +
                                         " --from 0:0:2 --to 0:0:6 --out '" + out_ + "'",
                                     tmp_);
    ASSERT_EQ(nas.exit_code, 0) << nas.err;
    // Times given as 0:0:2 are padded to two digits in the name.
    EXPECT_EQ(fs::path(nas.out).filename(), "r_00.00.02-00.00.06.mp4");
    CheckClip(nas.out, 4, "recorder");
}

TEST_F(ClipDevsim, BadTimesAreRefusedWithAReasonAndLeaveNothing) {
    Ctl("recording " + kCameraId + " short.h264 250");  // 10 s
    const std::string base =
        "--id " + kCameraId + " --user admin --file short.h264 --out '" + out_ + "'";
    struct Case {
        const char* what;
        std::string args;
        int exit_code;
        const char* message;
    };
    // Exit code 2 is for a command line that is wrong by itself, before any recording matters.
    // Code 1 is for one that reads well but cannot be met: clock times with no known start, or
    // points past the 10 s that this recording lasts.
    const Case cases[] = {
        {"out before in", base + " --from 00:00:08 --to 00:00:02", 2, "--to must come after"},
        {"garbage", base + " --from 10s --to 00:00:05", 2, "is not a time"},
        {"no such day", base + " --from 2027-02-30T00:00:00 --to 00:00:05", 2, "not a real date"},
        {"only one point", base + " --from 00:00:02", 2, "both --from and --to"},
        {"unknown format", base + " --from 0:0:1 --to 0:0:2 --format mkv", 2, "mp4 or avi"},
        {"wall clock without start", base + " --from 2027-01-04T10:00:00 --to 2027-01-04T10:00:05",
         1, "needs the recording"},
        {"beyond the end", base + " --from 00:00:05 --to 00:00:30", 1, "beyond the end"},
        {"in beyond the end", base + " --from 00:00:20 --to 00:00:30", 1, "beyond the end"},
    };
    for (const Case& c : cases) {
        const RunResult r = RunPellion("VANTOR_PASSWORD=pw", c.args, tmp_);
        EXPECT_EQ(r.exit_code, c.exit_code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.what << ": " << r.err;
        // A script takes standard output as the clip's path, so a refusal must print nothing
        // there.
        EXPECT_TRUE(r.out.empty()) << c.what;
    }
    // Empty day or device folders may remain, as their names have no dot. Clips, manifests,
    // downloads and .clip- folders all have one.
    for (const std::string& f : AllFiles(out_)) {
        EXPECT_EQ(f.find('.'), std::string::npos) << "left behind: " << f;
    }
}

TEST_F(ClipDevsim, QueuedClipCancelsRetriesAndCompletes) {
    const std::string put = Ctl("recording " + kCameraId + " queued.h264 500");  // 20 s
    const uint32_t size = static_cast<uint32_t>(std::stoull(put.substr(3)));
    // The device stops halfway until released, so the clip can be cancelled while it runs.
    Ctl("hold " + kCameraId + " " + std::to_string(size / 2));
    // Here the queue runs inside the test's own process, so the device library has to be started
    // by the test. The block below makes sure the queue is destroyed before the library is shut
    // down.
    device_net_work_init(nullptr);
    {
        vantor::client::PellionRequest r;
        r.device_id = kCameraId;
        r.user = "admin";
        r.password = "pw";
        r.file_name = "queued.h264";
        r.size_bytes = size;
        r.record_folder = out_;
        r.clip = true;
        r.clip_from = 3;
        r.clip_to = 13;
        DownloadQueue queue;
        const int id = queue.Add(r);
        ASSERT_NE(id, 0);
        EXPECT_EQ(queue.Rows()[0].label, kCameraId + "/queued.h264 [00:00:03-00:00:13]");
        // Polls before it reads, so that each look at the row is a fresh one.
        auto row = [&] {
            queue.Poll();
            return queue.Rows()[0];
        };
        // A timeout is recorded as a failure and returns; the caller goes on and its next check
        // shows the state that was reached.
        auto wait = [&](const char* what, auto done) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(40);
            while (!done(row())) {
                if (std::chrono::steady_clock::now() > until) {
                    ADD_FAILURE() << "timed out waiting for " << what;
                    return;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        };
        // Both conditions are needed: the bytes show that data has arrived in the queue, and
        // holds=1 that the simulator has reached its stopping point. From then on the transfer
        // cannot finish by itself, so the cancel surely meets a running one.
        wait("the transfer held halfway", [&](const DownloadQueue::Row& w) {
            return w.state == DownloadQueue::State::kReceiving && w.received_bytes > size / 4 &&
                   DevsimCommand(control_, "stats " + kCameraId).find("holds=1") !=
                       std::string::npos;
        });
        EXPECT_LT(row().received_bytes, size);
        ASSERT_TRUE(queue.Cancel(id));
        wait("the row cancelled", [](const DownloadQueue::Row& w) {
            return w.state == DownloadQueue::State::kCancelled;
        });
        for (const std::string& f : AllFiles(out_)) {
            EXPECT_EQ(f.find('.'), std::string::npos) << "left behind: " << f;
        }

        // Without this the retry would stop at the same halfway point again.
        Ctl("hold " + kCameraId + " off");
        Ctl("stall " + kCameraId + " 4 0");
        // Retry takes the same id, so the cancelled row itself is started again and no second one
        // is added.
        ASSERT_TRUE(queue.Retry(id));
        // Waits for failure as well, so that a failed retry is reported at once with its error and
        // not after 40 s.
        wait("the row done", [](const DownloadQueue::Row& w) {
            return w.state == DownloadQueue::State::kDone ||
                   w.state == DownloadQueue::State::kFailed;
        });
        const DownloadQueue::Row done = row();
        ASSERT_EQ(done.state, DownloadQueue::State::kDone) << done.error;
        EXPECT_EQ(fs::path(done.path).filename(), "queued_00.00.03-00.00.13.mp4");
        CheckClip(done.path, 10, "queued");
        // The whole recording is fetched before it is cut: the count is the full size although the
        // clip covers only 10 of its 20 s. It also shows that bytes of the cancelled attempt are
        // not added on top.
        EXPECT_EQ(done.received_bytes, size);
    }
    device_net_work_deInit();
}

TEST_F(ClipDevsim, TheEntryPointForOtherViewsExportsOrSaysWhy) {
    Ctl("recording " + kCameraId + " entry.h264 250");  // 10 s
    device_net_work_init(nullptr);
    vantor::client::PellionRequest device;
    device.device_id = kCameraId;
    device.user = "admin";
    device.password = "pw";
    std::string error;
    // Returns the clip's path, or an empty string with the reason in error. From 2 s to 6 s is a 4
    // s clip, and 2 s is itself a key frame.
    const std::string path =
        ExportClip(device, "entry.h264", ClipTime{ClipTime::Kind::kOffset, 2},
                   ClipTime{ClipTime::Kind::kOffset, 6}, ClipFormat::kMp4, out_, &error);
    ASSERT_FALSE(path.empty()) << error;
    CheckClip(path, 4, "entry point");
    const std::string none =
        ExportClip(device, "entry.h264", ClipTime{ClipTime::Kind::kOffset, 6},
                   ClipTime{ClipTime::Kind::kOffset, 2}, ClipFormat::kMp4, out_, &error);
    EXPECT_TRUE(none.empty());
    EXPECT_NE(error.find("must come after"), std::string::npos) << error;
    // Only the password changes, with times that worked before, so the refusal can come from the
    // login alone.
    device.password = "wrong";
    EXPECT_TRUE(ExportClip(device, "entry.h264", ClipTime{ClipTime::Kind::kOffset, 2},
                           ClipTime{ClipTime::Kind::kOffset, 6}, ClipFormat::kMp4, out_, &error)
                    .empty());
    EXPECT_NE(error.find("did not accept"), std::string::npos) << error;
    device_net_work_deInit();
}

TEST_F(ClipDevsim, LocalFileNeedsNoDevice) {
    const std::string rec = tmp_.File("local.avi");
    test::Shell(
        "ffmpeg -v error -y -f lavfi -i testsrc=size=160x120:rate=25:duration=12 -c:v "
        "libx264 -preset ultrafast -g 25 -bf 0 '" +
        rec + "'");
    // env -u removes the variable even if the machine running the test has it set, which proves
    // that a local file needs no password.
    const RunResult r = RunPellion(
        "env -u VANTOR_PASSWORD",
        "--local '" + rec + "' --from 00:00:03 --to 00:00:09 --out '" + out_ + "'", tmp_);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(fs::path(r.out).parent_path().filename(), "local");
    CheckClip(r.out, 6, "local");
    const RunResult mixed = RunPellion(
        "", "--local '" + rec + "' --id X --from 00:00:03 --to 00:00:09 --out '" + out_ + "'",
        tmp_);
    // A local file and a device id exclude each other. That is an error of the command line, hence
    // 2, although the file and times are the ones that just worked.
    EXPECT_EQ(mixed.exit_code, 2);
    EXPECT_NE(mixed.err.find("--local takes a file"), std::string::npos) << mixed.err;
}

}  // namespace
}  // namespace pellion
