// The playback dialog against a simulated camera (device mode) and on a local AVI file, driven
// through its controls on a private X display.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QSlider>
#include <QTimer>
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
#include "darvel.h"
#include "tarsil.h"

namespace vantor::client {
namespace {

using std::chrono::seconds;
using test::WaitFor;

const std::string kIdText = test::ProcessDeviceId(4);
const char* const kId = kIdText.c_str();

class PlaybackDialog : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        x_player_initPlayLib();
        device_net_work_init(nullptr);
    }
    static void TearDownTestSuite() {
        device_net_work_deInit();
        x_player_uninitPlayLib();
    }
    void SetUp() override {
        app_.data_folder = dir_.path();
        app_.program_folder = DataPaths::ExecutableFolder();
        ASSERT_TRUE(app_.lang.Load(DataPaths::Join(app_.program_folder, "skin/language"), 1));
    }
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

TEST_F(PlaybackDialog, DeviceRecordingsPlayToTheirEndAndSeekRestartsAtTheOffset) {
    const std::string control = dir_.File("devsim.sock");
    test::Devsim sim(std::vector<std::string>{
        "--device",
        std::string("id=") + kId +
            ",kind=camera,httpPort=-1,user=admin,password=pw,width=160,height=120,fps=25",
        "--control", control});
    ASSERT_TRUE(sim.Ready(seconds(20)));
    const auto add = [&](const char* name, int frames) {
        const std::string a = test::DevsimCommand(
            control, std::string("recording ") + kId + " " + name + " " + std::to_string(frames));
        EXPECT_EQ(a.rfind("ok ", 0), 0u) << a;
        return static_cast<uint32_t>(std::strtoul(a.c_str() + 3, nullptr, 10));
    };
    const uint32_t tiny = add("tiny.h264", 1);
    const uint32_t clip = add("clip.h264", 150);
    ASSERT_GT(tiny, 0u);
    ASSERT_LT(tiny, 10000u) << "the short case needs a recording under 10 000 bytes";
    ASSERT_GT(clip, 20000u);

    CCDevInfo dev(kKindCamera);
    std::strcpy(dev.identity.device_id, kId);
    std::strcpy(dev.identity.user, "admin");
    std::strcpy(dev.identity.password, "pw");
    dev.identity.connection_mode = kConnectP2p;

    for (const auto& [name, size] : {std::pair{"tiny.h264", tiny}, std::pair{"clip.h264", clip}}) {
        CCDevRePlayDlg dlg(app_, nullptr);
        ASSERT_TRUE(dlg.PrepareDevice(dev, name, size, 0));
        dlg.show();
        // Play at once: the playback instance is not online yet, so play waits for it.
        Control(dlg, "1008")->click();
        // A one-frame recording can start and end within one turn of the event loop, so
        // having ended counts as having played.
        ASSERT_TRUE(WaitFor([&] { return dlg.playing() || dlg.progress().ended(); }, seconds(20)))
            << name << ": " << Text(dlg, "1237").toStdString();
        if (dlg.playing()) {
            EXPECT_TRUE(Control(dlg, "1013")->isVisible());
        }
        // Every byte arrives before the end: nothing of the last 10 KB is cut off, and a
        // recording under 10 000 bytes ends too.
        ASSERT_TRUE(WaitFor([&] { return !dlg.playing(); }, seconds(20))) << name;
        EXPECT_TRUE(dlg.progress().ended()) << name;
        EXPECT_EQ(dlg.progress().received(), size) << name;
        EXPECT_TRUE(Control(dlg, "1008")->isVisible());
        EXPECT_TRUE(Text(dlg, "1237").isEmpty());
    }

    // Seeking while playing restarts the transfer at the slider's offset; seeking while
    // stopped does nothing.
    CCDevRePlayDlg dlg(app_, nullptr);
    ASSERT_TRUE(dlg.PrepareDevice(dev, "clip.h264", clip, 0));
    dlg.show();
    auto* slider = Control<QSlider>(dlg, "1201");
    slider->setValue(1000);
    emit slider->sliderReleased();
    EXPECT_FALSE(dlg.playing());
    // A hold keeps the transfer running until the seek has been made.
    ASSERT_EQ(test::DevsimCommand(control, std::string("hold ") + kId + " 4000").rfind("ok", 0),
              0u);
    Control(dlg, "1008")->click();
    ASSERT_TRUE(
        WaitFor([&] { return dlg.playing() && dlg.progress().received() > 0; }, seconds(20)));
    // The held picture reaches the video area (the player draws with its own connection).
    QWidget* video = dlg.findChild<QWidget*>("1200");
    ASSERT_NE(video, nullptr);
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
    EXPECT_TRUE(test::SaveScreen(std::string(VANTOR_SHOT_DIR) + "/vantor-playback-device.png"));
    const uint32_t offset = clip * 2 / 3;
    slider->setValue(static_cast<int>(offset));
    emit slider->sliderReleased();
    EXPECT_EQ(Text(dlg, "1237"), QString::number(offset));
    EXPECT_EQ(dlg.progress().received(), offset);
    ASSERT_EQ(test::DevsimCommand(control, std::string("stall ") + kId + " 4 0").rfind("ok", 0),
              0u);
    ASSERT_TRUE(WaitFor([&] { return !dlg.playing(); }, seconds(20)));
    EXPECT_TRUE(dlg.progress().ended());
    EXPECT_GE(dlg.progress().received(), offset);
}

TEST_F(PlaybackDialog, LocalFilePlaysPausesSeeksAndEnds) {
    const std::string avi = dir_.File("clip.avi");
    const std::string cmd =
        "ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -t 3 "
        "-c:v libx264 -g 25 -pix_fmt yuv420p '" +
        avi + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;

    CCDevRePlayDlg dlg(app_, nullptr);
    dlg.SetLocalFile(QString::fromStdString(avi));
    dlg.resize(700, 480);
    dlg.show();
    auto* slider = Control<QSlider>(dlg, "1201");
    Control(dlg, "1008")->click();
    ASSERT_TRUE(dlg.playing());
    ASSERT_TRUE(WaitFor([&] { return Text(dlg, "1238") == "00:00:03"; }, seconds(10)));
    ASSERT_TRUE(WaitFor([&] { return slider->value() > 0; }, seconds(10)));
    EXPECT_TRUE(test::SaveScreen(std::string(VANTOR_SHOT_DIR) + "/vantor-playback-local.png"));

    // Pause holds the position; play goes on from there.
    Control(dlg, "1013")->click();
    EXPECT_FALSE(dlg.playing());
    EXPECT_TRUE(Control(dlg, "1008")->isVisible());
    const QString held = Text(dlg, "1237");
    Control(dlg, "1008")->click();
    EXPECT_TRUE(dlg.playing());
    EXPECT_GE(Text(dlg, "1237"), held);

    // Back to the start by the slider, then the end comes from the player's end notice.
    slider->setValue(0);
    emit slider->sliderReleased();
    ASSERT_TRUE(WaitFor([&] { return !dlg.playing(); }, seconds(15)));
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_EQ(slider->value(), 0);
    EXPECT_TRUE(Text(dlg, "1237").isEmpty());
    EXPECT_TRUE(Control(dlg, "1008")->isVisible());

    // Played again after the end, it starts over.
    Control(dlg, "1008")->click();
    EXPECT_TRUE(dlg.playing());
    ASSERT_TRUE(WaitFor([&] { return !Text(dlg, "1237").isEmpty(); }, seconds(5)));
    EXPECT_LT(Text(dlg, "1237"), QString("00:00:02"));
    dlg.close();

    // A file the player cannot read is reported, not played (the message box is answered).
    dir_.Write("broken.avi", "not a video");
    CCDevRePlayDlg bad(app_, nullptr);
    bad.SetLocalFile(QString::fromStdString(dir_.File("broken.avi")));
    bad.show();
    QMetaObject::invokeMethod(
        &bad,
        [] {
            if (QWidget* box = QApplication::activeModalWidget()) {
                box->close();
            }
        },
        Qt::QueuedConnection);
    QTimer::singleShot(500, [] {
        if (QWidget* box = QApplication::activeModalWidget()) {
            box->close();
        }
    });
    Control(bad, "1008")->click();
    EXPECT_FALSE(bad.playing());
}

}  // namespace
}  // namespace vantor::client
