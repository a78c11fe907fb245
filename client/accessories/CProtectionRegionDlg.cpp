#include "CProtectionRegionDlg.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>

#include "SceneWrites.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/QtText.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/LanguageTables.h"
#include "client/core/PostMessage.h"
#include "client/devices/CNasInfo.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"
#include "client/panel/CCControlVantorDlg.h"

namespace vantor::client {

namespace {

constexpr int kVideoWidth = 480;
constexpr int kVideoHeight = 360;
constexpr unsigned kAccessoriesMessage = kMsgNasParamFirst + 3;  // record 0x211A
constexpr unsigned kScenesMessage = kMsgNasParamFirst + 4;       // record 0x211F

}  // namespace

CProtectionRegionDlg::CProtectionRegionDlg(AppContext& app, DeviceRegistry& registry,
                                           QWidget* parent)
    : QDialog(parent),
      app_(app),
      registry_(registry),
      wait_(this, [this](SetResultWait::Outcome outcome, int) { OnWriteDone(outcome); }) {
    setObjectName("187");
    const auto text = [this](int entry) { return app_.Text(LangTag::WvrSetArea, entry); };
    setWindowTitle(text(4));
    setAccessibleName(text(4));
    auto* outer = new QHBoxLayout(this);

    auto* left = new QGridLayout;
    // Puts the caption in the given row and its widget in the row below: name_ is asked for at row
    // 2, so it lands in row 3, beside the rename button.
    const auto labelled = [&](int entry, QWidget* w, int row, int col) {
        auto* label = new QLabel(text(entry), this);
        label->setBuddy(w);
        w->setAccessibleName(text(entry));
        left->addWidget(label, row, col);
        left->addWidget(w, row + 1, col);
    };
    channel_list_ = new QListWidget(this);
    for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
        channel_list_->addItem(QString::number(k + 1));
    }
    channel_list_->setCurrentRow(0);
    scene_list_ = new QListWidget(this);
    accessory_list_ = new QListWidget(this);
    labelled(0, channel_list_, 0, 0);
    labelled(1, scene_list_, 0, 1);
    labelled(3, accessory_list_, 0, 2);

    name_ = new QLineEdit(this);
    auto* rename = new QPushButton(text(8), this);
    labelled(2, name_, 2, 1);
    left->addWidget(rename, 3, 2);
    auto* set = new QPushButton(text(5), this);
    auto* clear = new QPushButton(text(6), this);
    auto* refresh = new QPushButton(text(7), this);
    auto* close = new QPushButton(app_.Text(LangTag::DevClientText, kTextClose), this);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {rename, set, clear, refresh, close}) {
        b->setAccessibleName(b->text());
        // In a QDialog push buttons are auto-default, so without this Enter in the name field
        // would press one of them.
        b->setAutoDefault(false);
        if (b != rename) {
            buttons->addWidget(b);
        }
    }
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    auto* left_box = new QVBoxLayout;
    left_box->addLayout(left, 1);
    left_box->addLayout(buttons);
    left_box->addWidget(status_);
    outer->addLayout(left_box, 1);

    video_ = new CPlayerContainer(this);
    video_->setFixedSize(kVideoWidth, kVideoHeight);
    video_->SetPaneCount(1, false);
    if (CPlayerBase* pane = video_->Pane(0)) {
        pane->setAccessibleName(app_.Text(LangTag::DevClientText, kTextRegionVideo));
        pane->SetPanelWindow(this);  // the pane's clicks open the window's own panel
    }
    outer->addWidget(video_);

    connect(channel_list_, &QListWidget::currentRowChanged, this,
            [this](int row) { ChooseChannel(row); });
    connect(scene_list_, &QListWidget::currentRowChanged, this,
            [this](int row) { ChooseScene(row); });
    connect(name_, &QLineEdit::textChanged, this, [this] {
        if (!showing_name_) {
            name_edited_ = true;  // typed, pasted or set through the accessibility interface
        }
    });
    connect(rename, &QPushButton::clicked, this, [this] { Rename(); });
    connect(set, &QPushButton::clicked, this, [this] { Bind(); });
    connect(clear, &QPushButton::clicked, this, [this] { ClearScene(); });
    connect(refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* panel = new CCControlVantorDlg(app, registry, this);
    panel->hide();
    panel_.Set(panel);

    pause_.setSingleShot(true);
    pause_.setInterval(kRequestPauseMs);
    // The channel is looked up again when the timer fires, since the recorder may have left the
    // registry or the window may have closed during the pause.
    connect(&pause_, &QTimer::timeout, this, [this] {
        if (CNasInfo* ch = Channel(); ch != nullptr && open_) {
            ch->RequestParam(NAS_GET_ACCESSORIES);
        }
    });
}

CWvrInfo* CProtectionRegionDlg::Wvr() const {
    return wvr_ ? dynamic_cast<CWvrInfo*>(registry_.Find(wvr_)) : nullptr;
}

// Null once the recorder is no longer in the registry, or before SetDevice has chosen one; callers
// test the result on each use instead of keeping it.
CNasInfo* CProtectionRegionDlg::Channel() const {
    CWvrInfo* wvr = Wvr();
    return wvr ? wvr->Channel(channel_) : nullptr;
}

// Finds the recorder by asking each one in the registry for the channel at this index and
// comparing addresses. A device that no recorder holds leaves the window as it was.
void CProtectionRegionDlg::SetDevice(CCDevInfo* device) {
    auto* channel = dynamic_cast<CNasInfo*>(device);
    const CWvrInfo* owner = nullptr;
    for (size_t i = 0; channel != nullptr && i < registry_.size(); ++i) {
        auto* wvr = dynamic_cast<CWvrInfo*>(registry_.at(i));
        if (wvr != nullptr && wvr->Channel(channel->ChannelIndex()) == channel) {
            owner = wvr;
        }
    }
    if (owner == nullptr) {
        return;
    }
    // The window may still be open on another channel. Its media must be ended while wvr_ and
    // channel_ name that channel, or the wrong one would be stopped.
    if (open_) {
        EndMedia();
    }
    panel_.Dismiss();
    wait_.Cancel();
    pause_.stop();
    wvr_ = owner;
    channel_ = channel->ChannelIndex();
    scene_ = 0;
    scenes_in_ = accessories_in_ = false;
    open_ = true;
    status_->clear();
    const QSignalBlocker block(channel_list_);
    channel_list_->setCurrentRow(channel_);
}

void CProtectionRegionDlg::ShowView() {
    if (!open_) {
        return;
    }
    show();
    raise();
    activateWindow();
    StartMedia();
    channel_list_->setFocus();
}

// Every way of closing the dialog ends here, as QDialog::reject calls done. Media is ended first
// because resetting channel_ to 0 would make EndMedia act on channel 0.
void CProtectionRegionDlg::done(int result) {
    if (open_) {
        EndMedia();
    }
    panel_.Dismiss();
    open_ = false;
    pause_.stop();
    wait_.Cancel();
    {
        const QSignalBlocker block(channel_list_);
        channel_list_->setCurrentRow(0);
    }
    channel_ = 0;
    QDialog::done(result);
}

bool CProtectionRegionDlg::event(QEvent* e) {
    if (e->type() == PostedMessage::EventType()) {
        OnMessage(*static_cast<PostedMessage*>(e));
        return true;
    }
    return QDialog::event(e);
}

// Write results and panel requests are handled first, since their parameters are not table
// records. What remains is taken as a record address in wparam and its length in lparam.
void CProtectionRegionDlg::OnMessage(const PostedMessage& m) {
    if (!open_) {
        return;  // closed: late answers are not ours any more
    }
    if (m.msg() == kMsgSetResult) {
        wait_.Feed(m);
        return;
    }
    if (m.msg() == kMsgShowControlPanel) {
        ShowPanel(m);
        return;
    }
    if (m.msg() == kMsgHideControlPanel) {
        panel_.Hide(m);
        return;
    }
    const auto* record = reinterpret_cast<const unsigned char*>(m.wparam());
    CNasInfo* ch = Channel();
    // The address must belong to the channel on show, so a table that arrives late for the channel
    // shown before is dropped and not loaded over the current one.
    if (ch == nullptr || record == nullptr || !ch->OwnsSlot(record)) {
        return;
    }
    // A negative length becomes 0; converted directly to size_t it would turn into a huge one.
    const auto length = static_cast<size_t>(std::max<intptr_t>(m.lparam(), 0));
    if (m.msg() == kScenesMessage) {
        scenes_.Load(record, length);
        scenes_in_ = true;
        panel_.Forward(m);
    } else if (m.msg() == kAccessoriesMessage) {
        accessories_.Load(record, length);
        accessories_in_ = true;
    } else {
        return;
    }
    // Either table may come first. Lowering both flags here means the next Refill again waits for
    // a complete pair.
    if (scenes_in_ && accessories_in_) {
        scenes_in_ = accessories_in_ = false;
        Refill();
    }
}

void CProtectionRegionDlg::ShowPanel(const PostedMessage& m) {
    // Only for the channel on show: a request from before a channel change names another.
    CCDevInfo* device = registry_.Find(reinterpret_cast<const void*>(m.lparam()));
    if (device != nullptr && device == Channel()) {
        panel_.Show(m, *device);
    }
}

// The list also reports row -1 when it has no current row, hence the range test. Media ends under
// the old channel number and starts under the new one, so the assignment must stay between the two
// calls.
void CProtectionRegionDlg::ChooseChannel(int channel) {
    if (!open_ || channel < 0 || channel >= CNasInfo::kChannelCount || channel == channel_) {
        return;
    }
    EndMedia();
    panel_.Dismiss();  // it steered the channel that was on show
    channel_ = channel;
    scene_ = 0;
    name_edited_ = false;
    StartMedia();
    if (CNasInfo* ch = Channel()) {
        ch->PtzPreset(0, true);
    }
    Refresh();
}

// Works from the table already loaded and asks the recorder for nothing but the preset move.
// Passing false to ShowScene drops a name typed for the scene left behind.
void CProtectionRegionDlg::ChooseScene(int scene) {
    if (!open_ || scene < 0 || scene >= SceneTable::kScenes) {
        return;
    }
    scene_ = scene;
    if (CNasInfo* ch = Channel()) {
        ch->PtzPreset(scene_, true);
    }
    ShowScene(false);
}

void CProtectionRegionDlg::Refresh() {
    CNasInfo* ch = Channel();
    if (ch == nullptr) {
        return;
    }
    // Both flags go down so that Refill waits for two new tables.
    scenes_in_ = accessories_in_ = false;
    ch->RequestParam(NAS_GET_CHANNEL_SCENE);
    // Starting a running timer restarts it: a second Refresh 300 ms after the first moves the
    // accessory request to 800 ms after the first, so it still follows the latest scene request by
    // the full pause.
    pause_.start();
}

void CProtectionRegionDlg::Refill() {
    std::string marker(1, ' ');
    marker += Std(app_.Text(LangTag::WvrSetArea, 9));
    {
        const QSignalBlocker block(scene_list_);
        scene_list_->clear();
        for (int n = 0; n < SceneTable::kScenes; ++n) {
            scene_list_->addItem(Utf8(SceneTable::RowText(scenes_.Scene(n), n, marker)));
        }
        scene_list_->setCurrentRow(scene_);
    }
    choices_ =
        AccessoryChoices::Build(accessories_, marker, Std(app_.Text(LangTag::WvrSetArea, 11)));
    {
        const QSignalBlocker block(accessory_list_);
        accessory_list_->clear();
        for (const AccessoryChoice& c : choices_) {
            accessory_list_->addItem(Utf8(c.name));
        }
    }
    ShowScene(true);
}

void CProtectionRegionDlg::ShowScene(bool keep_edit) {
    const SceneEntry scene = scenes_.Scene(scene_);
    // The typed text survives only when the caller asks for it and the user has really edited the
    // field. setText emits textChanged at once, so showing_name_ must be up around it or the
    // window's own text would count as an edit.
    if (!keep_edit || !name_edited_) {
        showing_name_ = true;
        name_->setText(scene.name.empty() ? app_.Text(LangTag::WvrSetArea, 12) : Utf8(scene.name));
        showing_name_ = false;
        name_edited_ = false;
    }
    const QSignalBlocker block(accessory_list_);
    const int pick = AccessoryChoices::SelectionFor(choices_, scene);
    accessory_list_->setCurrentRow(pick);
    if (pick < 0) {
        accessory_list_->clearSelection();
    }
}

// Does nothing for an offline channel. The pane and channel number are noted before StopVideo, as
// EndMedia needs both to give the picture back, and the stop comes first because StartVideo is
// reached only when video_running is 0.
void CProtectionRegionDlg::StartMedia() {
    CNasInfo* ch = Channel();
    CPlayerBase* pane = video_->Pane(0);
    if (ch == nullptr || pane == nullptr || !ch->IsOnline()) {
        return;
    }
    if (ch->video_running != 0 && ch->pane != nullptr && ch->pane != pane) {
        // Playing in the main grid: remembered, and given back when the window lets go.
        grid_pane_ = dynamic_cast<CPlayerBase*>(ch->pane);
        grid_channel_ = channel_;
        ch->StopVideo(channel_);
    }
    if (ch->video_running == 0) {
        ch->StartVideo(pane, ch->identity.video_mode, channel_);
    }
}

void CProtectionRegionDlg::EndMedia() {
    CNasInfo* ch = Channel();
    // With the recorder gone there is nothing to stop or restart, and the remembered pane is
    // dropped so that it cannot be matched to a later channel.
    if (ch == nullptr) {
        grid_pane_.clear();
        grid_channel_ = -1;
        return;
    }
    ch->StopAllMedia();
    // The picture goes back only if the grid pane still exists, was taken from this same channel
    // and has no device bound. If the user has meanwhile put another device in that pane, it is
    // left alone. The QPointer turns null when the pane is destroyed.
    if (grid_pane_ && grid_channel_ == channel_ && grid_pane_->BoundDevice() == nullptr &&
        ch->IsOnline()) {
        ch->StartVideo(grid_pane_.data(), ch->identity.video_mode, channel_);
    }
    grid_pane_.clear();
    grid_channel_ = -1;
}

void CProtectionRegionDlg::Rename() {
    Write(SceneWrites::Rename(scenes_.Scene(scene_), scene_, channel_, Std(name_->text())));
}

void CProtectionRegionDlg::ClearScene() {
    Write(SceneWrites::Clear(scenes_.Scene(scene_), scene_, channel_, Std(name_->text())));
}

void CProtectionRegionDlg::Bind() {
    // The plan is made before the question is asked, so the record sent is the one that matched
    // the lists and the name field when the button was pressed.
    const SceneBindPlan plan =
        SceneWrites::Bind(choices_, accessory_list_->currentRow(), scenes_.Scene(scene_), scene_,
                          channel_, Std(name_->text()));
    if (!plan.send) {
        return;  // no accessory chosen: nothing to bind
    }
    if (plan.confirm && !CCMessageBox::Show(this, app_.Text(LangTag::WvrSetArea, 10), true)) {
        return;
    }
    if (open_) {  // the question may have outlasted the window
        Write(plan.record);
    }
}

// One write at a time: while an answer is awaited a further request is dropped without a message,
// so the outcome shown belongs to the write that was sent.
void CProtectionRegionDlg::Write(const NasSceneSet& record) {
    CNasInfo* ch = Channel();
    if (!open_ || ch == nullptr || ch->kind() != kKindRecorder || wait_.pending()) {
        return;
    }
    // The record is passed on by address, so it is kept in a member that outlives this call, and
    // the pending test above keeps it unchanged during the wait.
    write_ = record;
    status_->clear();
    const int result = ch->WriteParam(NAS_SET_CHANNEL_SCENE, &write_);
    wait_.Begin(ch, NAS_SET_CHANNEL_SCENE, result);
}

// The tables are read again after a failure too, so the lists show what the recorder holds. After
// a refused rename the typed name stays, because name_edited_ is still set when Refill calls
// ShowScene(true).
void CProtectionRegionDlg::OnWriteDone(SetResultWait::Outcome outcome) {
    status_->setText(app_.Text(LangTag::DevClientText, SetResultWait::TextEntry(outcome)));
    if (outcome == SetResultWait::Outcome::kSucceeded) {
        name_edited_ = false;  // the device has the name now; a refused one stays to be retried
    }
    Refresh();
}

}  // namespace vantor::client
