// The media session with the real camera library and the real player against a simulated
// camera on loopback: frames reach the player, a local recording and a snapshot are written.
// The pane has no window (0): the player decodes without drawing.
#include <gtest/gtest.h>

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "DevsimProcess.h"
#include "EventWait.h"
#include "MediaSessionFakes.h"
#include "MessageSink.h"
#include "TestFolder.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaSettings.h"
#include "client/devices/SnapshotCopy.h"
#include "tarsil.h"

namespace vantor::client {
namespace {

namespace fs = std::filesystem;

using test::WaitFor;

// Takes one device through a whole session: the simulator starts under kCamera's id, the device
// connects with matching credentials, and video starts into a windowless pane. The stages build on
// each other, so the test waits with a deadline for the device to be online, then for a picture to
// be shown, and only then records and takes a snapshot. Recording and snapshot are both looked for
// below a folder named by the local day and the device id.
const std::string kCamera = test::ProcessDeviceId(2);

std::string Today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // Eight digits such as 20261201 and the terminator fit in 16 bytes.
    char day[16];
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    return day;
}

// The largest .avi in folder (0 when none).
uintmax_t LargestAvi(const fs::path& folder) {
    std::error_code ec;
    uintmax_t best = 0;
    // With an error code the iterator of a folder that does not exist yet is simply the end, so
    // asking before the recorder has created it gives 0 instead of an exception.
    for (const auto& e : fs::directory_iterator(folder, ec)) {
        if (e.path().extension() == ".avi") {
            best = std::max(best, e.file_size(ec));
        }
    }
    return best;
}

TEST(MediaSessionDevsim, LiveVideoReachesThePlayerAndIsRecordedAndSnapped) {
    test::Devsim sim("id=" + kCamera + ",kind=camera,httpPort=-1,user=admin,password=pw");
    ASSERT_TRUE(sim.Ready(std::chrono::seconds(20)));
    test::TestFolder media;
    const std::string rec_root = media.File("rec");
    const std::string pic_root = media.File("pic");
    CCDevInfo::SetAlarmRoot(media.File("alarm"));
    MediaSettings settings;
    settings.rec_path = rec_root;
    settings.pic_path = pic_root;
    MediaSettings::Set(settings);

    test::MessageSink sink;
    test::Journal journal;
    test::FakePane pane(&journal, 0);
    DeviceRegistry reg;
    reg.InitLibraries(true);
    auto dev = DeviceRegistry::MakeDevice(kKindCamera);
    CCDevInfo* cam = dev.get();
    std::strcpy(cam->identity.device_id, kCamera.c_str());
    std::strcpy(cam->identity.user, "admin");
    std::strcpy(cam->identity.password, "pw");
    cam->identity.connection_mode = kConnectP2p;
    cam->owner = &sink;
    reg.Append(std::move(dev));

    ASSERT_EQ(cam->Connect(), 1);
    ASSERT_TRUE(WaitFor([&] { return cam->IsOnline(); }, std::chrono::seconds(30)));
    ASSERT_NE(cam->StartVideo(&pane, 0, 0), 0);
    ASSERT_EQ(pane.BoundDevice(), cam);
    const uint32_t play = cam->player;
    TarsilStats stats{};
    ASSERT_TRUE(WaitFor(
        [&] {
            x_player_getStatistics(play, &stats);
            return stats.picturesShown > 0;
        },
        std::chrono::seconds(20)))
        << "frames accepted " << stats.framesAccepted;

    cam->ToggleLocalRecord(rec_root, 200, 5, 1, 0);
    EXPECT_NE(cam->local_recording, 0);
    EXPECT_EQ(pane.indicator(), cam->local_recording.load());
    const fs::path rec_folder = fs::path(rec_root) / "RecordFiles" / Today() / kCamera;
    // Recording begins at the next key frame, which the simulator sends once per loop.
    EXPECT_TRUE(WaitFor([&] { return LargestAvi(rec_folder) > 0; }, std::chrono::seconds(20)))
        << rec_folder;

    const std::string shot = cam->TakeSnapshot(pic_root);
    ASSERT_FALSE(shot.empty());
    EXPECT_EQ(fs::path(shot).parent_path(), fs::path(pic_root) / Today() / kCamera);
    std::ifstream bmp(shot, std::ios::binary);
    char magic[2] = {};
    bmp.read(magic, 2);
    EXPECT_EQ(std::string(magic, 2), "BM");
    // The compact copy beside it: a JPEG of the same picture, a fraction of the size.
    const std::string copy = SnapshotCopy::CopyPath(shot);
    EXPECT_EQ(fs::path(copy).replace_extension(".bmp"), fs::path(shot));
    QImageReader jpeg(QString::fromStdString(copy));
    EXPECT_EQ(jpeg.format(), "jpeg");
    const QImage small = jpeg.read();
    const QImage full(QString::fromStdString(shot), "bmp");
    ASSERT_FALSE(small.isNull()) << copy;
    EXPECT_EQ(small.size(), full.size());
    EXPECT_LT(fs::file_size(copy) * 4, fs::file_size(shot));
    // Same picture: the middle pixel within the coding error.
    const QColor a = small.pixelColor(small.width() / 2, small.height() / 2);
    const QColor b = full.pixelColor(full.width() / 2, full.height() / 2);
    EXPECT_LT(std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) +
                  std::abs(a.blue() - b.blue()),
              40);

    cam->StopAllMedia();
    EXPECT_EQ(cam->local_recording, 0);
    EXPECT_EQ(cam->video_running, 0);
    EXPECT_EQ(pane.BoundDevice(), nullptr);
    EXPECT_GT(LargestAvi(rec_folder), 0u);

    test::TestFolder list;
    reg.Shutdown(list.File("camera.xml"));
}

}  // namespace
}  // namespace vantor::client
