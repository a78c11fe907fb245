// Downloads asked for the way the message view asks: RequestRecordDownload on a device. The
// main window's service starts the real download program, keeps the requests made before it
// said hello, then forwards later ones to the running program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "DevsimControl.h"
#include "DevsimProcess.h"
#include "EventWait.h"
#include "PellionLinkSupport.h"
#include "client/core/AppContext.h"
#include "client/devices/CCDevInfo.h"
#include "client/ipc/IpcFrame.h"
#include "client/ipc/WindowEndpoint.h"
#include "client/playback/PellionService.h"
#include "client/playback/RecordDownload.h"

namespace vantor::client {
namespace {

namespace fs = std::filesystem;
using std::chrono::seconds;
using test::WaitFor;

const std::string kIdText = test::ProcessDeviceId(2);
const char* const kId = kIdText.c_str();

size_t CountAvi(const std::string& root) {
    size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec);
         it != fs::recursive_directory_iterator(); ++it) {
        n += it->path().extension() == ".avi" ? 1 : 0;
    }
    return n;
}

bool LockHeld(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

class PellionService_ : public test::RuntimeDirTest {};

TEST_F(PellionService_, RequestsBeforeTheHelloAreKeptAndLaterOnesReachTheRunningProgram) {
    const std::string control = dir_ + "/devsim.sock";
    test::Devsim sim(std::vector<std::string>{
        "--device",
        std::string("id=") + kId +
            ",kind=camera,httpPort=-1,user=admin,password=pw,width=160,height=120,fps=25",
        "--control", control});
    ASSERT_TRUE(sim.Ready(seconds(20)));
    for (const char* name : {"a.h264", "b.h264", "c.h264"}) {
        ASSERT_EQ(test::DevsimCommand(control, std::string("recording ") + kId + " " + name + " 30")
                      .rfind("ok ", 0),
                  0u);
    }

    AppContext app;
    app.data_folder = dir_;
    app.settings.rec_path = dir_ + "/media";
    // The main window's endpoint: the program's hello reaches the service through it.
    test::LinkSink main_sink;
    PellionService* service_ptr = nullptr;
    uint64_t tool = 0;
    main_sink.on_message = [&](const test::LinkMessage& m) {
        if (m.msg == kIpcMsgToolHello) {
            tool = m.wparam;
            service_ptr->OnToolHello(m.wparam);
        }
    };
    WindowEndpoint main_window(&main_sink, {kIpcMsgToolHello, kIpcMsgToolClose});
    ASSERT_TRUE(main_window.Open());
    PellionService service(app, main_window.handle(), nullptr);
    service_ptr = &service;
    ASSERT_EQ(PellionService::Instance(), &service);
    ASSERT_TRUE(fs::exists(PellionService::ProgramPath())) << PellionService::ProgramPath();

    CCDevInfo dev(kKindCamera);
    std::strcpy(dev.identity.device_id, kId);
    std::strcpy(dev.identity.user, "admin");
    std::strcpy(dev.identity.password, "pw");
    dev.identity.connection_mode = kConnectP2p;

    // Two requests at once: the program is started for the first; both wait for its hello.
    ASSERT_TRUE(RequestRecordDownload(dev, "a.h264", 0, 0));
    ASSERT_TRUE(RequestRecordDownload(dev, "b.h264", 0, 0));
    EXPECT_EQ(tool, 0u);
    const std::string records = service.RecordFolder();
    EXPECT_EQ(records, dir_ + "/media/RecordFiles");
    ASSERT_TRUE(WaitFor([&] { return CountAvi(records) == 2; }, seconds(40)));
    ASSERT_NE(tool, 0u);
    // The program runs: the next request goes to it (its single-instance lock is held).
    ASSERT_TRUE(RequestRecordDownload(dev, "c.h264", 0, 0));
    ASSERT_TRUE(WaitFor([&] { return CountAvi(records) == 3; }, seconds(40)));
    EXPECT_TRUE(LockHeld(dir_ + "/_Pellion____"));

    // The program was started detached: close it as the main window does at its end.
    ASSERT_TRUE(WindowEndpoint::PostToEndpoint(tool, kIpcMsgClose, 0, 0));
    // Its single-instance lock goes with the process.
    EXPECT_TRUE(WaitFor([&] { return !LockHeld(dir_ + "/_Pellion____"); }, seconds(15)));
}

}  // namespace
}  // namespace vantor::client
