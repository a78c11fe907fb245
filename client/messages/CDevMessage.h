// The message view: pick a device in the tree, a scope and a period, and browse its alarm
// photos, snapshots, local recordings and the recordings stored on the device, twelve to a
// page. Opening a row shows a picture with the system's viewer or hands a recording to the
// playback dialog (MessageHandoff); a device recording can be handed to the download program.
//
// Thread: user-interface thread. Modal, created for one run. The device's recording list is
// gathered by a RecordSearchCollector on library threads and taken over only when a search
// completes (message kMsgRecordSearchDone) or its wait runs out; the collector is closed
// when the view goes, so late answers never reach it.
// Ownership: devices belong to the registry and outlive the view.
#pragma once

#include <functional>

#include <QDialog>
#include <QTimer>
#include <array>
#include <memory>
#include <vector>

#include "MessagePaging.h"
#include "MessageResult.h"
#include "client/core/CCDefineEvent.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace vantor::client {

class CCDevInfo;
class CCDevTreeList;
class CDevMsgCondition;
class DeviceRegistry;
class RecordSearchCollector;
struct AppContext;

class CDevMessage : public QDialog, public CCDefineEvent {
  public:
    // WM_USER + 215: a device search is complete.
    static constexpr unsigned kMsgRecordSearchDone = 1024 + 215;
    // How long a device search may keep the search button disabled.
    static constexpr int kDeviceSearchWaitMs = 5000;

    CDevMessage(AppContext& app, DeviceRegistry& registry, QWidget* parent);
    ~CDevMessage() override;

    // The timeline, opened from the view's title bar with the chosen device first. The
    // application fills it in once at start (the timeline is built on this view's record
    // search, so the view cannot know it); without one the view has no timeline button.
    // User-interface thread.
    struct TimelineOpener {
        QString title;
        std::function<void(QWidget* parent, CCDevInfo* first)> open;
    };
    static void SetTimelineOpener(TimelineOpener opener);

    // Makes a device current (as a selection in the tree does) and updates the header.
    void SelectDevice(CCDevInfo* device);
    // Button 1206.
    void Search();
    // Opens row k of the page shown (double-click, Enter, the row's button or Play).
    void OpenRow(int k);
    // The selected row of the page shown when it is a recording (Play opens it); -1 otherwise.
    int SelectedRecordingRow() const;

    const MessagePaging& paging() const { return paging_; }

    void OnIndexSelected(int row) override;
    void OnDeviceActivated(CCDevInfo* device) override;

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void done(int result) override;

  private:
    void TakeDeviceList();
    void ShowPage();
    void UpdateHeader();
    void EndDeviceWait();
    QTreeWidget* CurrentGrid() const;
    void SetListMode(int mode);
    void Download(const DeviceRecording& recording);
    void UpdatePlayButton();

    AppContext& app_;
    DeviceRegistry& registry_;
    CCDevTreeList* tree_ = nullptr;
    CDevMsgCondition* condition_ = nullptr;
    std::array<QTreeWidget*, 2> grids_{};
    int list_mode_ = 0;  // which grid shows (buttons 1014 / 1008)
    QLabel* header_ = nullptr;
    QPushButton* first_ = nullptr;
    QPushButton* previous_ = nullptr;
    std::array<QPushButton*, MessagePaging::kPageButtons> page_buttons_{};
    QPushButton* next_ = nullptr;
    QPushButton* last_ = nullptr;
    std::array<QPushButton*, 2> mode_buttons_{};
    QPushButton* play_ = nullptr;  // plays the selected recording; disabled otherwise
    QPushButton* timeline_ = nullptr;

    CCDevInfo* current_ = nullptr;
    std::vector<LocalResult> locals_;          // display order: newest found first
    std::vector<DeviceRecording> recordings_;  // oldest first
    MessagePaging paging_;
    std::shared_ptr<RecordSearchCollector> collector_;
    QTimer device_wait_;
    bool open_ = true;
};

}  // namespace vantor::client
