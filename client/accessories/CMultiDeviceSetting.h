// The recorder's camera-channel page, the first tab of the accessories page: which LAN camera
// records on each of the four channels. Search asks the recorder to look for cameras on its
// own network and lists them; double-clicking a camera (or Enter on its row) puts it on the
// first channel without a camera; each channel has a delete button. A channel change counts
// only when the recorder has answered it: a refused write is reported, naming the channel,
// and the page keeps showing what the recorder holds.
//
// Thread: user-interface thread. Ownership: a Qt child of the accessories page; it keeps a
// pointer to the sheet's device (the registry owns it; the sheet replaces the page when the
// device changes). Its timers are its children.
#pragma once

#include <QTimer>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

#include "ChannelCameras.h"
#include "client/devices/SetResultWait.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace vantor::client {

struct AppContext;
class CCDevInfo;
class PostedMessage;

class CMultiDeviceSetting : public QWidget {
  public:
    CMultiDeviceSetting(const AppContext& app, CCDevInfo* device, QWidget* parent);

    // The messages that carry the found cameras and the four channels.
    static unsigned FoundMessage();
    static unsigned ChannelsMessage();
    // A search the recorder never answers gives the button back after this long.
    static constexpr int kSearchPatienceMs = 20000;

    void OnRecord(unsigned msg, const unsigned char* record, size_t length);
    bool FeedResult(const PostedMessage& m);
    // Asks the recorder for its channels again.
    void Refresh();

  private:
    void Search();
    void ShowFound();
    void ShowChannels();
    void Assign(int row);
    void Delete(int channel);
    void Write(const ChannelChange& change);
    void OnWriteDone(SetResultWait::Outcome outcome);

    const AppContext& app_;
    CCDevInfo* device_;
    QTreeWidget* found_list_ = nullptr;
    QPushButton* search_ = nullptr;
    std::array<QLineEdit*, ChannelCameras::kChannels> edits_{};
    QLabel* status_ = nullptr;
    ChannelCameras channels_;
    std::vector<FoundCamera> found_;
    std::optional<ChannelChange> pending_;
    QTimer search_patience_;
    SetResultWait wait_;
};

}  // namespace vantor::client
