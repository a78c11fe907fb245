// The device management and system dialogs with a display: search answers crossing threads,
// edits written at once, and a settings file that cannot be written.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <atomic>
#include <cstring>
#include <thread>

#include "EventWait.h"
#include "MemorySecretStore.h"
#include "TestFolder.h"
#include "client/core/AppContext.h"
#include "client/core/DeviceListFile.h"
#include "client/core/TextField.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaSettings.h"
#include "client/manage/CDevSystemSet.h"
#include "client/manage/DeviceEditFlow.h"
#include "client/manage/LanSearchRelay.h"

namespace vantor::client {
namespace {

using namespace std::chrono_literals;

// A search library whose "search thread" keeps answering from one reused buffer until closed.
struct FakeSearch {
    // The library is a set of plain functions without an object, so its state has to be static.
    // Each Search needs a Close before the next one, since assigning to a std::thread that is
    // still joinable ends the program.
    static inline std::thread thread;
    static inline std::atomic<bool> stop{false};
    static inline std::atomic<int> sent{0};

    static int Open() { return 1; }
    static int Search(void (*cb)(const char*, void*), void* user) {
        // Cleared before the thread starts; a flag left set by an earlier Close would end the new
        // loop at once.
        stop = false;
        thread = std::thread([cb, user] {
            char buffer[1401];
            for (int i = 0; i < 200000 && !stop; ++i) {
                std::memset(buffer, 0, sizeof buffer);
                const std::string address = "10.0." + std::to_string(i % 250) + ".1";
                std::memcpy(buffer, address.data(), address.size());
                // Offset 120 is where the name field begins; port and ID stay zero.
                std::memcpy(buffer + 120, "cam", 3);
                cb(buffer, user);
                // The library reuses its buffer: what was handed over must have been copied.
                std::memset(buffer, 'X', sizeof buffer);
                ++sent;
            }
        });
        // An arbitrary result that the test expects to get back unchanged from the relay's Search.
        return 4;
    }
    static int Close() {
        // The flag must be set before the join, or the join would wait for the whole loop. The
        // joinable check lets a Close without a running search pass.
        stop = true;
        if (thread.joinable()) {
            thread.join();
        }
        return 1;
    }
};

// Collects the answers that reach it as Qt events. It keeps copies, because a posted event is
// deleted once it has been delivered; other events go on to QObject.
class AnswerSink : public QObject {
  public:
    std::vector<SearchAnswer> answers;
    bool event(QEvent* e) override {
        if (e->type() == SearchAnswerEvent::EventType()) {
            answers.push_back(static_cast<SearchAnswerEvent*>(e)->answer());
            return true;
        }
        return QObject::event(e);
    }
};

TEST(LanSearchRelayTest, AnswersArriveAsCopiesAndTheDialogCanCloseMidSearch) {
    // Created before the relay, so that an early return from a failed assertion destroys the relay
    // first, while its target still exists.
    auto sink = std::make_unique<AnswerSink>();
    auto relay = std::make_unique<LanSearchRelay>(
        sink.get(),
        LanSearchRelay::Library{&FakeSearch::Open, &FakeSearch::Search, &FakeSearch::Close});
    ASSERT_TRUE(relay->opened());
    EXPECT_EQ(relay->Search(), 4);
    ASSERT_TRUE(test::WaitFor([&] { return sink->answers.size() >= 50; }, 10s));
    // Closing while answers still flow: the user-interface thread joins the search thread, which
    // must not be waiting for it.
    relay.reset();
    // A joined thread is no longer joinable, so this shows that destroying the relay closed the
    // library and waited for the thread.
    EXPECT_FALSE(FakeSearch::thread.joinable());
    // Answers still queued may arrive during processEvents, so the count can only stay or grow.
    const size_t delivered_before = sink->answers.size();
    QCoreApplication::processEvents();
    for (const SearchAnswer& a : sink->answers) {
        // rfind with position 0 tests for a prefix. Had the relay kept a pointer into the buffer,
        // the text would be X characters or a later answer.
        ASSERT_EQ(a.address.rfind("10.0.", 0), 0u) << a.address;
        ASSERT_EQ(a.name, "cam");
    }
    EXPECT_GE(sink->answers.size(), delivered_before);
    // Answers queued for a target that goes away are dropped with it.
    sink.reset();
    QCoreApplication::processEvents();
}

// Closes every message box as soon as it shows, remembering its text.
class BoxCloser {
  public:
    // A message box blocks its caller in a nested event loop, in which this timer still fires.
    // Without it the first warning would hang the test.
    BoxCloser() {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            // The cast gives null when no modal widget is active or it is some other dialog, so
            // only message boxes are closed.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                box->accept();
            }
        });
        timer_.start();
    }
    QStringList texts;

  private:
    QTimer timer_;
};

// The length and reserve texts are valid numbers, so a test needs to spoil only the field it is
// about. A separate rec_folder keeps the recording path usable when the data folder is not.
AppContext MakeApp(const std::string& data_folder, const std::string& rec_folder = "") {
    AppContext app;
    app.lang.Load(VANTOR_LANGUAGE_DIR, 1);  // English
    app.data_folder = data_folder;
    app.program_folder = "/nonexistent";
    app.settings.rec_file_len = "200";
    app.settings.rec_time_len = "5";
    app.settings.rec_reserve_space = "200";
    app.settings.rec_path = (rec_folder.empty() ? data_folder : rec_folder) + "/rec";
    app.settings.init_split_screen = 4;
    return app;
}

void SetField(QDialog& d, const char* id, const QString& text) {
    // Input fields are found by their object name, a number written as text. A failed assertion
    // leaves only this helper, not the test that called it.
    auto* e = d.findChild<QLineEdit*>(id);
    ASSERT_NE(e, nullptr) << id;
    e->setText(text);
}

TEST(CDevSystemSetTest, SavesOrStaysOpenWithTheSettingsUnchanged) {
    test::TestFolder dir;
    BoxCloser boxes;
    {
        AppContext app = MakeApp(dir.path());
        CDevSystemSet dialog(app, nullptr);
        SetField(dialog, "1120", "60");
        SetField(dialog, "1121", "12x");  // not a number: refused, never read as 0
        EXPECT_FALSE(dialog.TrySave());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.texts.size(), 1);
        EXPECT_EQ(boxes.texts[0], "Reserve space (MB): enter a whole number.");
        SetField(dialog, "1121", "300");
        EXPECT_TRUE(dialog.TrySave());
        EXPECT_EQ(app.settings.rec_time_len, "60");
        EXPECT_EQ(app.settings.rec_reserve_space, "300");
        // A successful save also reaches the shared media settings, besides the context and the
        // file read back below.
        EXPECT_EQ(MediaSettings::Get().rec_time_len, "60");
        SystemSettings read_back;
        ASSERT_TRUE(SystemSettingsFile::Load(dir.File("sysconfig.xml"), dir.path(), &read_back));
        EXPECT_EQ(read_back.rec_time_len, "60");
    }
    {
        // Even root cannot create files here: the write fails.
        AppContext app = MakeApp("/proc/vantor-no-such-folder", dir.path());
        const SystemSettings before = app.settings;
        CDevSystemSet dialog(app, nullptr);
        SetField(dialog, "1120", "30");
        // The closer is shared by both blocks and already holds the first block's warning, so the
        // new box is counted relative to this.
        const int shown = boxes.texts.size();
        EXPECT_FALSE(dialog.TrySave());
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        ASSERT_EQ(boxes.texts.size(), shown + 1);
        EXPECT_TRUE(boxes.texts.back().contains("could not be written"))
            << boxes.texts.back().toStdString();
        // The 30 typed above must not stay in memory when it could not be stored.
        EXPECT_EQ(app.settings.rec_time_len, before.rec_time_len);
    }
}

TEST(CDevSystemSetTest, AnEmptyPictureFolderGetsItsDefaultEvenWhenCancelled) {
    test::TestFolder dir;
    AppContext app = MakeApp(dir.path());
    app.settings.pic_path.clear();
    {
        CDevSystemSet dialog(app, nullptr);
        // The default is already in the field once the dialog is constructed, before any save.
        EXPECT_EQ(dialog.findChild<QLineEdit*>("1117")->text().toStdString(), dir.path() + "/pic");
        dialog.reject();
    }
    EXPECT_EQ(app.settings.pic_path, dir.path() + "/pic");
}

TEST(CDevSystemSetTest, SaysWhereThePasswordsAreKept) {
    test::TestFolder dir;
    test::MemorySecretStore keyring;
    for (SecretStore* store :
         {static_cast<SecretStore*>(nullptr), static_cast<SecretStore*>(&keyring)}) {
        AppContext app = MakeApp(dir.path());
        app.secrets = store;
        CDevSystemSet dialog(app, nullptr);
        auto* note = dialog.findChild<QLabel*>("secret_storage");
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->text(),
                  store == nullptr
                      ? "No keyring (Secret Service) is running: passwords stay in "
                        "camera.xml, readable by you only."
                      : "Passwords are kept in the desktop's keyring (Secret Service).");
        if (const char* shot = std::getenv("VANTOR_SECRET_NOTE_SHOT")) {
            dialog.grab().save(QString(shot) + (store == nullptr ? "-none.png" : "-keyring.png"));
        }
    }
}

TEST(DeviceEditFlowTest, EditsAreWrittenAtOnceAlsoWhileARecorderPlays) {
    test::TestFolder dir;
    AppContext app = MakeApp(dir.path());
    DeviceRegistry registry;  // libraries not initialised: connecting creates no instance
    auto wvr = std::make_unique<CWvrInfo>();
    CopyTextField(wvr->identity.name, "Recorder");
    CWvrInfo* recorder = wvr.get();
    registry.Append(std::move(wvr));

    // A new name alone: taken at once, the channel's video goes on in its pane.
    auto* pane = reinterpret_cast<CVideoPane*>(&app);  // only compared, never used
    recorder->Channel(2)->video_running = 1;
    recorder->Channel(2)->AssignPane(pane);
    EXPECT_TRUE(DeviceEditFlow::VideoRunning(*recorder));
    DeviceIdentity renamed = recorder->identity;
    CopyTextField(renamed.name, "Shed");
    ASSERT_TRUE(DeviceEditFlow::ConnectionSame(recorder->identity, renamed));
    EXPECT_TRUE(DeviceEditFlow::ApplyEdit(app, registry, recorder, renamed));
    EXPECT_EQ(recorder->Channel(2)->video_running, 1);
    EXPECT_EQ(FieldText(recorder->Channel(2)->identity.name), "Shed");

    // A new address: reconnected, and the channel that played keeps its pane for the
    // restart once the recorder is back.
    DeviceIdentity edited = renamed;
    CopyTextField(edited.host, "127.0.0.9");
    EXPECT_FALSE(DeviceEditFlow::ConnectionSame(renamed, edited));
    // The RTSP transport is the session's too: a change of it alone reconnects.
    DeviceIdentity over_udp = renamed;
    over_udp.rtsp_udp = true;
    EXPECT_FALSE(DeviceEditFlow::ConnectionSame(renamed, over_udp));
    // Another pinned fingerprint (or none any more) must reach the library: a reconnect too.
    DeviceIdentity repinned = renamed;
    CopyTextField(repinned.fingerprint, std::string(64, 'b'));
    EXPECT_FALSE(DeviceEditFlow::ConnectionSame(renamed, repinned));
    EXPECT_TRUE(DeviceEditFlow::ApplyEdit(app, registry, recorder, edited));
    EXPECT_EQ(recorder->Channel(2)->pane, pane);
    EXPECT_EQ(recorder->kind(), kKindRecorder);
    for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
        EXPECT_EQ(FieldText(recorder->Channel(k)->identity.host), "127.0.0.9") << k;
    }
    std::vector<DeviceListEntry> stored;
    ASSERT_TRUE(DeviceListFile::Load(dir.File("camera.xml"), &stored));
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(FieldText(stored[0].identity.name), "Shed");
    EXPECT_EQ(FieldText(stored[0].identity.host), "127.0.0.9");
    EXPECT_EQ(stored[0].kind, kKindRecorder);
    recorder->Channel(2)->AssignPane(nullptr);

    // A device that is not listed is never touched.
    CCDevInfo stray;
    EXPECT_FALSE(DeviceEditFlow::ApplyEdit(app, registry, &stray, edited));
}

}  // namespace
}  // namespace vantor::client
