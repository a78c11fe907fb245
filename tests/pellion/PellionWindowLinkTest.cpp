// The download program in window mode, driven as the client drives it: the hello, requests
// over the window endpoint, one download per device at a time, the client's question before
// closing, its close request, and a second program that steps aside.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <string>

#include "PellionTestSupport.h"
#include "client/ipc/IpcFrame.h"
#include "client/ipc/PellionRequest.h"
#include "client/ipc/WindowEndpoint.h"
#include "tests/client/DevsimControl.h"
#include "tests/client/DevsimProcess.h"
#include "tests/client/PellionLinkSupport.h"

namespace pellion {
namespace {

namespace fs = std::filesystem;
using namespace vantor::client;
namespace ct = vantor::client::test;
using ct::LinkMessage;
using ct::LinkSink;
using ct::RunUntil;

const std::string kIdText = ct::ProcessDeviceId(3);
const char* const kId = kIdText.c_str();

std::vector<std::string> Files(const std::string& dir, const std::string& suffix) {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); ++it) {
        const std::string p = it->path().string();
        if (p.size() > suffix.size() &&
            p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) {
            out.push_back(p);
        }
    }
    return out;
}

class PellionWindowLink : public ct::RuntimeDirTest {};

TEST_F(PellionWindowLink, ClientRequestsAreQueuedPerDeviceAndTheClientIsAskedBeforeClosing) {
    const std::string control = dir_ + "/devsim.sock";
    ct::Devsim sim(std::vector<std::string>{
        "--device",
        std::string("id=") + kId +
            ",kind=camera,httpPort=-1,user=admin,password=pw,width=160,height=120,fps=25",
        "--control", control});
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(20)));
    auto ctl = [&](const std::string& c) { return ct::DevsimCommand(control, c); };
    const std::string long_reply = ctl(std::string("recording ") + kId + " long.h264 500");
    ASSERT_EQ(long_reply.rfind("ok ", 0), 0u);
    const uint32_t long_size = static_cast<uint32_t>(std::stoul(long_reply.substr(3)));
    ASSERT_EQ(ctl(std::string("recording ") + kId + " short.h264 60").rfind("ok ", 0), 0u);

    LinkSink client_sink;
    WindowEndpoint client(&client_sink, {kIpcMsgToolHello, kIpcMsgToolClose});
    ASSERT_TRUE(client.Open());
    auto last = [&](unsigned msg) -> const LinkMessage* {
        for (auto it = client_sink.got.rbegin(); it != client_sink.got.rend(); ++it) {
            if (it->msg == msg) {
                return &*it;
            }
        }
        return nullptr;
    };

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(dir_));
    const QStringList args = {"--client", QString::number(client.handle()), "--language", "1"};
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tool.start(PELLION_PATH, args);
    ASSERT_TRUE(tool.waitForStarted(5000));
    ASSERT_TRUE(RunUntil([&] { return last(kIpcMsgToolHello) != nullptr; }, 10000));
    const uint64_t tool_handle = last(kIpcMsgToolHello)->wparam;
    EXPECT_TRUE(WindowEndpoint::Exists(tool_handle));

    // A second program finds the first one running and steps aside.
    QProcess second;
    second.setProcessEnvironment(env);
    second.start(PELLION_PATH, args);
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitCode(), 3);

    // The long recording stops halfway on the device; the short one, on the same device,
    // waits behind it.
    ASSERT_EQ(ctl(std::string("hold ") + kId + " " + std::to_string(long_size / 2)).rfind("ok", 0),
              0u);
    const std::string out = dir_ + "/rec";
    for (const char* name : {"long.h264", "short.h264"}) {
        PellionRequest r;
        r.device_id = kId;
        r.user = "admin";
        r.password = "pw";
        r.file_name = name;
        r.size_bytes = std::string(name) == "long.h264" ? long_size : 0;
        r.record_folder = out;
        const std::vector<uint8_t> block = EncodePellionRequest(r);
        ASSERT_TRUE(WindowEndpoint::PostToEndpoint(tool_handle, kIpcMsgCopyData, client.handle(), 0,
                                                   block));
    }
    // Downloads run: the program says so when the client asks before closing.
    ASSERT_TRUE(RunUntil([&] { return !Files(out, ".part").empty(); }, 10000));
    client_sink.got.clear();
    ASSERT_TRUE(WindowEndpoint::PostToEndpoint(tool_handle, kIpcMsgToolClose, 0, 0));
    ASSERT_TRUE(RunUntil([&] { return last(kIpcMsgToolClose) != nullptr; }, 5000));
    EXPECT_EQ(last(kIpcMsgToolClose)->wparam, 1u);
    EXPECT_EQ(Files(out, ".part").size(), 1u) << "one download per device at a time";
    EXPECT_TRUE(Files(out, ".avi").empty());

    // Once the device holds the transfer, the connection is dropped and the hold released:
    // both complete.
    ASSERT_TRUE(RunUntil(
        [&] { return ctl(std::string("stats ") + kId).find(" holds=1") != std::string::npos; },
        10000));
    ASSERT_EQ(ctl(std::string("drop ") + kId).rfind("ok", 0), 0u);
    ASSERT_EQ(ctl(std::string("stall ") + kId + " 4 0").rfind("ok", 0), 0u);
    ASSERT_TRUE(RunUntil([&] { return Files(out, ".avi").size() == 2; }, 30000))
        << Files(out, ".avi").size() << " files, " << Files(out, ".part").size() << " partial";
    for (const std::string& f : Files(out, ".avi")) {
        EXPECT_EQ(test::CountVideoPackets(f), f.find("long") != std::string::npos ? 500 : 60) << f;
    }
    EXPECT_TRUE(Files(out, ".part").empty());
    // Idle now: the answer lets the client close at once; the close request ends the program.
    client_sink.got.clear();
    // (The files may be complete a moment before the window has collected their jobs: the
    // question is asked again after each answer "still running".)
    ASSERT_TRUE(WindowEndpoint::PostToEndpoint(tool_handle, kIpcMsgToolClose, 0, 0));
    ASSERT_TRUE(RunUntil(
        [&] {
            const LinkMessage* answer = last(kIpcMsgToolClose);
            if (answer != nullptr && answer->wparam != 0) {
                client_sink.got.clear();
                WindowEndpoint::PostToEndpoint(tool_handle, kIpcMsgToolClose, 0, 0);
                return false;
            }
            return answer != nullptr;
        },
        5000));
    ASSERT_TRUE(WindowEndpoint::PostToEndpoint(tool_handle, kIpcMsgClose, 0, 0));
    ASSERT_TRUE(tool.waitForFinished(10000));
    EXPECT_EQ(tool.exitStatus(), QProcess::NormalExit);
    EXPECT_FALSE(WindowEndpoint::Exists(tool_handle));
}

}  // namespace
}  // namespace pellion
