// The playback dialog on recordings of a simulated recorder: a recording of a channel plays to
// its end (the recorder's end frame, every byte), a recording on another partition plays, and
// a seek restarts the transfer at the slider's offset, all through the recorder library.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QSlider>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "DevsimControl.h"
#include "DevsimProcess.h"
#include "EventWait.h"
#include "TestFolder.h"
#include "XCapture.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/devices/CCDevInfo.h"
#include "client/playback/CCDevRePlayDlg.h"
#include "morsk.h"
#include "tarsil.h"

namespace vantor::client {
namespace {

using std::chrono::seconds;
using test::WaitFor;

// kId points into the buffer of kIdText, so the string has to be declared first and must not
// change afterwards. The same ID goes to the simulator's command line and into the dialog's device
// record.
const std::string kIdText = test::ProcessDeviceId(5);
const char* const kId = kIdText.c_str();

// Both libraries are initialised once for the whole suite and closed in reverse order. Each test
// gets its own data folder and AppContext, while the language files are read from beside the test
// executable.
class RecorderPlaybackDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        x_player_initPlayLib();
        nas_net_work_init(nullptr);
    }
    static void TearDownTestSuite() {
        nas_net_work_deInit();
        x_player_uninitPlayLib();
    }
    void SetUp() override {
        app_.data_folder = dir_.path();
        app_.program_folder = DataPaths::ExecutableFolder();
        ASSERT_TRUE(app_.lang.Load(DataPaths::Join(app_.program_folder, "skin/language"), 1));
    }
    // Looks a control up by its numeric object name and by type. ASSERT_ macros need a void
    // function, so a missing control is reported with EXPECT_ and null still reaches the caller.
    template <typename T = QAbstractButton>
    static T* Control(QWidget& dlg, const char* id) {
        T* w = dlg.findChild<T*>(id);
        EXPECT_NE(w, nullptr) << id;
        return w;
    }
    static QString Text(QWidget& dlg, const char* id) { return Control<QLabel>(dlg, id)->text(); }

    test::TestFolder dir_;
    AppContext app_;
};

TEST_F(RecorderPlaybackDialog, ChannelRecordingsPlayToTheirEndPerPartitionAndSeek) {
    const std::string control = dir_.File("devsim.sock");
    test::Devsim sim(std::vector<std::string>{
        "--device",
        std::string("id=") + kId +
            ",kind=wvr,httpPort=-1,user=admin,password=pw,width=160,height=120,fps=25,"
            "recordings=0",
        "--control", control});
    ASSERT_TRUE(sim.Ready(seconds(20)));
    // Creates one recording through the control socket and returns its size in bytes. The answer
    // has the form "ok 12345": the parse starts behind the three characters "ok ", and an answer
    // without a number there gives 0, which the size checks below catch.
    const auto add = [&](const std::string& name, int frames, int channel, int partition) {
        const std::string a = test::DevsimCommand(
            control, "recording " + std::string(kId) + " " + name + " " + std::to_string(frames) +
                         " " + std::to_string(channel) + " " + std::to_string(partition));
        EXPECT_EQ(a.rfind("ok ", 0), 0u) << a;
        return static_cast<uint32_t>(std::strtoul(a.c_str() + 3, nullptr, 10));
    };
    const uint32_t short_clip = add("/hd0/ch2/short.rec", 20, 2, 0);
    const uint32_t other_disk = add("/hd1/ch1/other.rec", 60, 1, 1);
    const uint32_t clip = add("/hd0/ch3/clip.rec", 200, 3, 0);
    ASSERT_GT(short_clip, 0u);
    ASSERT_GT(other_disk, short_clip);
    ASSERT_GT(clip, 20000u);
    // Channel and partition the recorder does not have are refused.
    EXPECT_EQ(test::DevsimCommand(control, "recording " + std::string(kId) + " /x.rec 5 4 0")
                  .rfind("error", 0),
              0u);

    // Declared outside the loop so that the one device record outlives every dialog prepared with
    // it.
    CCDevInfo dev(kKindRecorder);
    std::strcpy(dev.identity.device_id, kId);
    std::strcpy(dev.identity.user, "admin");
    std::strcpy(dev.identity.password, "pw");
    dev.identity.connection_mode = kConnectP2p;

    struct Case {
        const char* name;
        uint32_t size;
        int partition;
    };
    // A new dialog for each recording keeps the progress of the first from counting towards the
    // second.
    for (const Case& c :
         {Case{"/hd0/ch2/short.rec", short_clip, 0}, Case{"/hd1/ch1/other.rec", other_disk, 1}}) {
        CCDevRePlayDlg dlg(app_, nullptr);
        ASSERT_TRUE(dlg.PrepareRecorder(dev, c.partition, c.name, c.size, 0));
        EXPECT_TRUE(dlg.recorder());
        dlg.show();
        Control(dlg, "1008")->click();  // waits for the instance to come online
        // Either state ends the wait: 20 frames at 25 fps last only 0.8 s, so a short clip may
        // already be over when the condition is next checked.
        ASSERT_TRUE(WaitFor([&] { return dlg.playing() || dlg.progress().ended(); }, seconds(20)))
            << c.name << ": " << Text(dlg, "1237").toStdString();
        ASSERT_TRUE(WaitFor([&] { return !dlg.playing(); }, seconds(30))) << c.name;
        EXPECT_TRUE(dlg.progress().ended()) << c.name;
        EXPECT_EQ(dlg.progress().received(), c.size) << c.name;
        EXPECT_TRUE(Control(dlg, "1008")->isVisible());
        EXPECT_TRUE(Text(dlg, "1237").isEmpty());
    }

    // A file the recorder does not have: only the end frame comes, and the playback ends.
    {
        CCDevRePlayDlg dlg(app_, nullptr);
        ASSERT_TRUE(dlg.PrepareRecorder(dev, 0, "/hd0/ch0/missing.rec", 50000, 0));
        dlg.show();
        Control(dlg, "1008")->click();
        // Both conditions are needed, since the end of the transfer and the end of the playback
        // are separate states of the dialog.
        ASSERT_TRUE(WaitFor([&] { return dlg.progress().ended() && !dlg.playing(); }, seconds(20)));
        // Stays 0 although a size of 50000 was announced: the count follows the bytes that arrive,
        // not the size given to PrepareRecorder.
        EXPECT_EQ(dlg.progress().received(), 0u);
    }

    // Seeking restarts the transfer at the slider's offset; the paced playback runs on to the
    // end from there.
    CCDevRePlayDlg dlg(app_, nullptr);
    ASSERT_TRUE(dlg.PrepareRecorder(dev, 0, "/hd0/ch3/clip.rec", clip, 0));
    dlg.resize(700, 480);
    dlg.show();
    Control(dlg, "1008")->click();
    ASSERT_TRUE(
        WaitFor([&] { return dlg.playing() && dlg.progress().received() > 0; }, seconds(20)));
    QWidget* video = dlg.findChild<QWidget*>("1200");
    ASSERT_NE(video, nullptr);
    // Polls until more than a quarter of the video window's pixels are not black, for example over
    // 30000 of 120000. An empty capture cannot pass, because 0 > 0 is false.
    EXPECT_TRUE(WaitFor(
        [&] {
            const test::WindowShot shot = test::CaptureWindow(video->winId());
            size_t lit = 0;
            for (uint32_t px : shot.pixels) {
                lit += px != 0 ? 1 : 0;
            }
            return shot.ok && lit > shot.pixels.size() / 4;
        },
        seconds(10)));
    EXPECT_TRUE(test::SaveScreen(std::string(VANTOR_SHOT_DIR) + "/vantor-playback-recorder.png"));
    auto* slider = Control<QSlider>(dlg, "1201");
    // Three quarters of the file in whole bytes, so 40000 would give 30000. The product is taken
    // in 32 bits, which is ample for a clip of 200 frames.
    const uint32_t offset = clip * 3 / 4;
    slider->setValue(static_cast<int>(offset));
    // setValue alone does not report a released handle, so the signal is emitted by hand in place
    // of the mouse.
    emit slider->sliderReleased();
    // Read before the event loop runs again: the count restarts at the offset, not at 0.
    EXPECT_EQ(dlg.progress().received(), offset);
    ASSERT_TRUE(WaitFor([&] { return !dlg.playing(); }, seconds(30)));
    EXPECT_TRUE(dlg.progress().ended());
    // After a seek only the bounds are checked, unlike the exact byte count expected of an
    // undisturbed playback.
    EXPECT_GE(dlg.progress().received(), offset);
    EXPECT_LE(dlg.progress().received(), clip);
}

}  // namespace
}  // namespace vantor::client
