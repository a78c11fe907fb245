#include "CMultiDeviceSetting.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "client/controls/QtText.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/LanguageTables.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "morsk_records.h"

namespace vantor::client {

namespace {

constexpr int kColumnPx = 150;

}  // namespace

unsigned CMultiDeviceSetting::FoundMessage() {
    return kMsgNasParamFirst;
}

unsigned CMultiDeviceSetting::ChannelsMessage() {
    return kMsgNasParamFirst + 1;
}

CMultiDeviceSetting::CMultiDeviceSetting(const AppContext& app, CCDevInfo* device, QWidget* parent)
    : QWidget(parent),
      app_(app),
      device_(device),
      wait_(this, [this](SetResultWait::Outcome outcome, int) { OnWriteDone(outcome); }) {
    // Entries 1 + k label the channels, while 5 and 6 belong to the search and delete buttons, so
    // a fifth channel would show the wrong text.
    const auto text = [this](int entry) { return app_.Text(LangTag::WvrAddCamera, entry); };
    auto* v = new QVBoxLayout(this);
    v->addWidget(new QLabel(text(0), this));
    auto* grid = new QGridLayout;
    for (int k = 0; k < ChannelCameras::kChannels; ++k) {
        auto* label = new QLabel(text(1 + k), this);
        auto* edit = new QLineEdit(this);
        edit->setReadOnly(true);
        edit->setAccessibleName(app_.Text(LangTag::DevClientText, kTextChannelCameraOf).arg(k + 1));
        auto* del = new QPushButton(text(6), this);
        del->setAccessibleName(app_.Text(LangTag::DevClientText, kTextChannelDelete).arg(k + 1));
        // In a dialog, an auto-default button could take the Enter key, which is meant to activate
        // the current row of the camera list.
        del->setAutoDefault(false);
        label->setBuddy(edit);
        grid->addWidget(label, k, 0);
        grid->addWidget(edit, k, 1);
        grid->addWidget(del, k, 2);
        edits_[static_cast<size_t>(k)] = edit;
        connect(del, &QPushButton::clicked, this, [this, k] { Delete(k); });
    }
    v->addLayout(grid);

    found_list_ = new QTreeWidget(this);
    found_list_->setAccessibleName(app_.Text(LangTag::DevClientText, kTextCamerasFound));
    found_list_->setRootIsDecorated(false);
    found_list_->setColumnCount(3);
    found_list_->setHeaderLabels({text(7), text(8), text(9)});
    found_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int c = 0; c < 3; ++c) {
        found_list_->setColumnWidth(c, kColumnPx);
        found_list_->headerItem()->setTextAlignment(c, Qt::AlignCenter);
    }
    v->addWidget(found_list_, 1);
    // itemActivated is a double-click and also Enter on the current row.
    connect(found_list_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item, int) { Assign(found_list_->indexOfTopLevelItem(item)); });

    auto* buttons = new QHBoxLayout;
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    buttons->addWidget(status_, 1);
    search_ = new QPushButton(text(5), this);
    search_->setAccessibleName(search_->text());
    search_->setAutoDefault(false);
    buttons->addWidget(search_);
    v->addLayout(buttons);
    connect(search_, &QPushButton::clicked, this, [this] { Search(); });

    search_patience_.setSingleShot(true);
    search_patience_.setInterval(kSearchPatienceMs);
    // Only frees the button when no answer has come in time; an answer that arrives later is still
    // listed by OnRecord.
    connect(&search_patience_, &QTimer::timeout, this, [this] { search_->setEnabled(true); });
    // Fills the fields with the empty-channel text before any table has arrived.
    ShowChannels();
}

void CMultiDeviceSetting::Refresh() {
    if (device_ != nullptr) {
        device_->RequestParam(NAS_GET_CAMERA);
    }
}

void CMultiDeviceSetting::Search() {
    if (device_ == nullptr) {
        return;
    }
    search_->setEnabled(false);
    // Dropping the old results before asking keeps a double-click from assigning a camera of the
    // previous search.
    found_.clear();
    ShowFound();
    device_->RequestParam(NAS_SEARCH_CAMERA);
    search_patience_.start();
}

void CMultiDeviceSetting::OnRecord(unsigned msg, const unsigned char* record, size_t length) {
    if (msg == FoundMessage()) {
        found_ = ChannelCameras::ParseFound(record, length);
        // The answer ends the wait early, so the timer must not fire into a search started after
        // it.
        search_patience_.stop();
        search_->setEnabled(true);
        ShowFound();
    } else if (msg == ChannelsMessage()) {
        channels_.Load(record, length);
        ShowChannels();
    }
}

void CMultiDeviceSetting::ShowFound() {
    found_list_->clear();
    for (const FoundCamera& c : found_) {
        // Rows are added in the order of found_, because Assign uses the row number as the index
        // into it.
        auto* item =
            new QTreeWidgetItem(found_list_, {Utf8(c.alias), Utf8(c.address), Utf8(c.mac)});
        for (int col = 0; col < 3; ++col) {
            item->setTextAlignment(col, Qt::AlignCenter);
        }
    }
    if (!found_.empty()) {
        found_list_->setCurrentItem(found_list_->topLevelItem(0));
    }
}

void CMultiDeviceSetting::ShowChannels() {
    const QString empty = app_.Text(LangTag::WvrAddCamera, 10);
    for (int k = 0; k < ChannelCameras::kChannels; ++k) {
        const std::string d = channels_.Describe(k);
        edits_[static_cast<size_t>(k)]->setText(d.empty() ? empty : Utf8(d));
    }
}

void CMultiDeviceSetting::Assign(int row) {
    // pending_ has room for a single change, so a second one is ignored until the first is
    // answered. The row is checked because an item not in the list gives -1.
    if (device_ == nullptr || wait_.pending() || row < 0 ||
        static_cast<size_t>(row) >= found_.size()) {
        return;
    }
    const FoundCamera& camera = found_[static_cast<size_t>(row)];
    const std::optional<ChannelChange> change = channels_.ProposeAssign(camera);
    if (!change) {
        // No proposal has three cases here: without a channel table the click is ignored silently,
        // a camera already on a channel is named with that channel (index 0 shown as 1), and
        // otherwise the text says that no channel is empty.
        if (!channels_.loaded()) {
            return;
        }
        const int on = channels_.ChannelOf(camera.device_id);
        status_->setText(on >= 0 ? app_.Text(LangTag::DevClientText, kTextCameraOnChannel)
                                       .arg(Utf8(camera.alias))
                                       .arg(on + 1)
                                 : app_.Text(LangTag::DevClientText, kTextNoEmptyChannel));
        return;
    }
    Write(*change);
}

void CMultiDeviceSetting::Delete(int channel) {
    if (device_ == nullptr || wait_.pending()) {
        return;
    }
    if (const std::optional<ChannelChange> change = channels_.ProposeDelete(channel)) {
        Write(*change);
    }
}

void CMultiDeviceSetting::Write(const ChannelChange& change) {
    // Stored before the write because WriteParam is given the address of this copy's record, and
    // OnWriteDone needs the change once the answer is in.
    pending_ = change;
    status_->clear();
    const int result = device_->WriteParam(NAS_SET_CAMERA, &pending_->record);
    wait_.Begin(device_, NAS_SET_CAMERA, result);
}

void CMultiDeviceSetting::OnWriteDone(SetResultWait::Outcome outcome) {
    if (!pending_) {
        return;
    }
    // Taken out first, since the status text needs the channel after pending_ has been reset.
    const int channel = pending_->channel;
    if (outcome == SetResultWait::Outcome::kSucceeded) {
        // The change enters the local table only once the recorder has accepted it, so a failed
        // write leaves the shown channels as they were.
        channels_.Accept(*pending_);
        ShowChannels();
    }
    pending_.reset();
    status_->setText(
        app_.Text(LangTag::DevClientText, kTextChannelOutcome)
            .arg(channel + 1)
            .arg(app_.Text(LangTag::DevClientText, SetResultWait::TextEntry(outcome))));
    // Either way the page then shows what the recorder holds.
    Refresh();
}

// Returns whether the message was the awaited answer, so the caller can tell if it has been used
// up.
bool CMultiDeviceSetting::FeedResult(const PostedMessage& m) {
    return wait_.Feed(m);
}

}  // namespace vantor::client
