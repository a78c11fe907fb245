#include "CCLayoutCtrVecDlg.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QTimer>
#include <algorithm>
#include <set>

#include "CCVantorMainDlg.h"
#include "CDeviceGrid.h"
#include "CDeviceRow.h"
#include "DeviceRowMenu.h"
#include "client/alarms/AlarmCenter.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/CDeviceView.h"
#include "client/controls/CSkinButton.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/MainGeometry.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/live/CPlayerContainer.h"
#include "client/live/CSetSplitViewDlg.h"
#include "client/manage/CDevManage.h"
#include "client/manage/CDevScene.h"
#include "client/manage/CDevSystemInfo.h"
#include "client/manage/CDevSystemSet.h"
#include "client/manage/DeviceEditFlow.h"
#include "client/messages/CDevMessage.h"
#include "darvel_records.h"
#include "morsk_records.h"
#include "protocol/DebugOut.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {

struct CommandButton {
    int id;
    const char* stem;
    int menu_entry;
    bool header;
    bool available;  // views that arrive later keep their button disabled
};

constexpr CommandButton kButtons[] = {
    {1016, "bottom_split", 0, false, true},      {1017, "bottom_device", 1, false, true},
    {1010, "bottom_mymsg", 2, false, true},      {1018, "bottom_sightmode", 3, false, true},
    {1002, "bottom_lock", 4, false, true},       {1020, "bottom_sysmsg", 5, false, true},
    {1014, "bottom_usermanage", 6, false, true}, {1019, "bottom_sysset", 7, false, true},
    {1009, "bottom_frensh", 8, true, true},      {1007, "bottom_adddev", 9, true, true},
    {1011, "bottom_deldev", 10, true, true},
};

CSkinButton* MakeButton(QWidget* parent, const CommandButton& b) {
    auto* button = new CSkinButton(b.id, parent);
    button->setEnabled(b.available);
    button->SetCaptionBelow(!b.header);
    return button;
}

constexpr int kHeaderHeight = 36;
constexpr int kUpperRow[4] = {1016, 1017, 1010, 1018};
constexpr int kLowerRow[4] = {1002, 1020, 1014, 1019};
// Types the area button asks a recorder channel for: its scene list, then its accessories.
constexpr int kNasSceneList = NAS_GET_CHANNEL_SCENE;  // 8479
constexpr int kNasAccessories = NAS_GET_ACCESSORIES;  // 8474
constexpr int kAreaPreset = 0;

}  // namespace

CCLayoutCtrVecDlg::CCLayoutCtrVecDlg(AppContext& app, DeviceRegistry& registry,
                                     QWidget* main_window, QWidget* parent)
    : QWidget(parent), app_(app), registry_(registry), main_window_(main_window) {
    setObjectName("130");
    title_ = new QLabel(this);
    title_->setObjectName("1023");
    title_->setStyleSheet("color: white; font-size: 14px; font-weight: 600; padding-left: 12px;");
    // Created in keyboard order (Tab follows creation): the header buttons, the list, then the
    // two button rows.
    for (const CommandButton& b : kButtons) {
        if (b.header) {
            buttons_[b.id] = MakeButton(this, b);
        }
    }
    grid_ = new CDeviceGrid(this);
    grid_->setFrameShape(QFrame::NoFrame);
    grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    grid_->setStyleSheet(
        "QListWidget { background: white; outline: 0; }"
        "QListWidget::item { border-bottom: 1px solid #EEF1F4; }"
        "QListWidget::item:selected { background: #E8F0FC; }"
        "QListWidget::item:hover { background: #F5F8FD; }");
    connect(grid_, &QListWidget::currentRowChanged, this, [this](int row) {
        // Choosing a device's row is looking at it: its unread alarms are read.
        if (AlarmCenter* alarms = AlarmCenter::Instance(); alarms != nullptr && row >= 0) {
            alarms->MarkSeen(grid_->DeviceAt(row));
        }
        RefreshRows();
    });
    // Space opens a row's settings; the menu key its actions (the row buttons' keyboard way).
    DeviceRowMenu::Install(grid_, this, app_.lang);
    // Enter on a row (or a double-click) is the row's activation: notification slot 2, which
    // opens the device's edit dialog. Only listed devices are passed on.
    connect(grid_, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) {
        const auto id = static_cast<intptr_t>(item->data(Qt::UserRole).value<quintptr>());
        if (CCDevInfo* device = FindDevice(id)) {
            OnDeviceActivated(device);
        }
    });
    for (const CommandButton& b : kButtons) {
        if (!b.header) {
            buttons_[b.id] = MakeButton(this, b);
        }
    }
    split_ = new CSetSplitViewDlg(this, this);
    split_->hide();
    connect(buttons_[1016], &QAbstractButton::clicked, this, [this] { ShowSplitChooser(); });
    connect(buttons_[1009], &QAbstractButton::clicked, this, [this] { registry_.ReconnectAll(); });
    connect(buttons_[1011], &QAbstractButton::clicked, this, [this] { DeleteSelected(); });
    for (int id : {1017, 1007}) {
        connect(buttons_[id], &QAbstractButton::clicked, this, [this] { RunDeviceManage(); });
    }
    connect(buttons_[1010], &QAbstractButton::clicked, this, [this] {
        CDevMessage dialog(app_, registry_, main_window_);
        dialog.exec();
    });
    connect(buttons_[1018], &QAbstractButton::clicked, this, [this] {
        CDevScene dialog(app_, registry_, main_window_);
        dialog.exec();
    });
    connect(buttons_[1020], &QAbstractButton::clicked, this, [this] {
        CDevSystemInfo dialog(app_, main_window_);
        dialog.exec();
    });
    connect(buttons_[1019], &QAbstractButton::clicked, this, [this] { RunSystemSettings(); });
    connect(buttons_[1002], &QAbstractButton::clicked, this,
            [this] { PostMessage(main_window_, kMsgLockRequest, 0, 0); });
    connect(buttons_[1014], &QAbstractButton::clicked, this, [this] {
        if (app_.accounts.current_right != 1) {
            ShowNotify(10);
            return;
        }
        PostMessage(main_window_, kMsgUserManageRequest, 0, 0);
    });
    grid_->setFocusPolicy(Qt::StrongFocus);
    row_refresh_.setInterval(kRowRefreshMs);
    connect(&row_refresh_, &QTimer::timeout, this, [this] { RefreshRows(); });
    startup_slices_.setInterval(0);
    connect(&startup_slices_, &QTimer::timeout, this, [this] { StartupSlice(); });
    row_refresh_soon_.setSingleShot(true);
    row_refresh_soon_.setInterval(kRowRefreshSoonMs);
    connect(&row_refresh_soon_, &QTimer::timeout, this, [this] { RefreshRows(); });
}

void CCLayoutCtrVecDlg::RefreshRowsSoon() {
    if (!row_refresh_soon_.isActive()) {
        row_refresh_soon_.start();
    }
}

void CCLayoutCtrVecDlg::SetSettingsSheet(CDeviceView* sheet) {
    sheet_ = sheet;
    sheet_receiver_ = sheet ? sheet->MessageReceiver() : nullptr;
}

void CCLayoutCtrVecDlg::SetRegionDialog(CDeviceView* dialog) {
    region_ = dialog;
    region_receiver_ = dialog ? dialog->MessageReceiver() : nullptr;
}

void CCLayoutCtrVecDlg::UpdateAccessibleNames() {
    for (const CommandButton& b : kButtons) {
        buttons_[b.id]->setAccessibleName(app_.Text(LangTag::DevMenu, b.menu_entry));
    }
    grid_->setAccessibleName(app_.Text(LangTag::DevClientText, kTextDeviceList));
    title_->setAccessibleName(title_->text());
}

void CCLayoutCtrVecDlg::LoadSkin(int startup_delay_ms) {
    const QString skin = app_.SkinFolder();
    for (const CommandButton& b : kButtons) {
        CSkinButton* button = buttons_[b.id];
        button->LoadSkin(skin, b.stem,
                         b.header ? SkinFamily::LayoutHeader : SkinFamily::LayoutMain);
        button->setAccessibleName(app_.Text(LangTag::DevMenu, b.menu_entry));
        if (b.header) {
            button->setToolTip(app_.Text(LangTag::DevMenu, b.menu_entry));
        } else {
            button->setText(app_.Text(LangTag::DevMenu, b.menu_entry));
        }
    }
    bottom_bg_ = QPixmap(skin + "/bottom_bg.bmp");
    split_->LoadTexts(app_.lang);
    split_->LoadSkin(skin);
    title_->setText(app_.Text(LangTag::DevManageContent, 11));
    UpdateAccessibleNames();
    resizeEvent(nullptr);
    row_refresh_.start();
    // The start-up step waits so the window is on screen before devices are contacted. A
    // precise timer: Qt makes a wait of two seconds or more coarse, which may end it 5% early.
    QTimer::singleShot(startup_delay_ms, Qt::PreciseTimer, this,
                       [this] { PostMessage(this, kMsgStartup, 0, 0); });
}

void CCLayoutCtrVecDlg::resizeEvent(QResizeEvent*) {
    const QSize size = this->size();
    const int b = skin::kLayoutButtonW, h = skin::kLayoutButtonH;
    for (int c = 0; c < 4; ++c) {
        buttons_[kUpperRow[c]]->setGeometry(
            QRect(MainGeometry::LayoutButton(size, b, h, 0, c), QSize(b, h)));
        buttons_[kLowerRow[c]]->setGeometry(
            QRect(MainGeometry::LayoutButton(size, b, h, 1, c), QSize(b, h)));
    }
    title_->setGeometry(0, 0, width(), kHeaderHeight);
    const int hb = skin::kHeaderButton;
    buttons_[1011]->setGeometry(width() - hb - 4, 4, hb, hb);
    buttons_[1007]->setGeometry(width() - 2 * hb - 6, 4, hb, hb);
    buttons_[1009]->setGeometry(width() - 3 * hb - 8, 4, hb, hb);
    grid_->setGeometry(0, kHeaderHeight, width() - 7 + 7,
                       MainGeometry::GridBottom(size, h) - kHeaderHeight);
}

void CCLayoutCtrVecDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kBackground);
    p.fillRect(QRect(0, 0, width(), kHeaderHeight), skin::kHeader);
    if (!bottom_bg_.isNull()) {
        p.drawPixmap(5, height() - 130, bottom_bg_);
    }
    p.setPen(skin::kRule);
    p.drawLine(0, 0, 0, height());
}

int CCLayoutCtrVecDlg::row_count() const {
    return grid_->count();
}

bool CCLayoutCtrVecDlg::HasRow(const CCDevInfo* device) const {
    for (int i = 0; i < grid_->count(); ++i) {
        if (grid_->item(i)->data(Qt::UserRole).value<quintptr>() ==
            reinterpret_cast<quintptr>(device)) {
            return true;
        }
    }
    return false;
}

bool CCLayoutCtrVecDlg::AddRow(CCDevInfo* device) {
    for (int i = 0; i < grid_->count(); ++i) {
        if (grid_->item(i)->data(Qt::UserRole).value<quintptr>() ==
            reinterpret_cast<quintptr>(device)) {
            return false;  // listed already (added by the user before start-up ran)
        }
    }
    auto* item = new QListWidgetItem(grid_);
    auto* row = new CDeviceRow(app_, device, this, grid_);
    item->setSizeHint(QSize(0, CDeviceRow::kHeight));
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(device)));
    item->setData(Qt::AccessibleTextRole, row->AccessibleText());
    item->setData(Qt::AccessibleDescriptionRole, row->toolTip());
    grid_->setItemWidget(item, row);
    return true;
}

void CCLayoutCtrVecDlg::RemoveRow(CCDevInfo* device) {
    for (int i = 0; i < grid_->count(); ++i) {
        if (grid_->item(i)->data(Qt::UserRole).value<quintptr>() ==
            reinterpret_cast<quintptr>(device)) {
            delete grid_->takeItem(i);
            return;
        }
    }
}

namespace {

// What a screen reader says for a list entry: the device and its state, and why it is not
// online (also the entry's tooltip). Set only when they changed: every set tells the list's
// model, and rows are refreshed on every device message.
void PublishRowText(QListWidgetItem* item, const CDeviceRow& row) {
    const QString text = row.AccessibleText();
    if (item->data(Qt::AccessibleTextRole).toString() != text) {
        item->setData(Qt::AccessibleTextRole, text);
    }
    if (item->data(Qt::AccessibleDescriptionRole).toString() != row.toolTip()) {
        item->setData(Qt::AccessibleDescriptionRole, row.toolTip());
    }
}

}  // namespace

void CCLayoutCtrVecDlg::RefreshRowOf(const void* address) {
    const CCDevInfo* device = registry_.FindByBase(address);
    if (device == nullptr) {
        RefreshRows();
        return;
    }
    for (int i = 0; i < grid_->count(); ++i) {
        QListWidgetItem* item = grid_->item(i);
        if (item->data(Qt::UserRole).value<quintptr>() != reinterpret_cast<quintptr>(device)) {
            continue;
        }
        if (auto* row = static_cast<CDeviceRow*>(grid_->itemWidget(item))) {
            // A new thumbnail waits for the next pass over the rows: messages come in bursts
            // and are handled back to back, each with a picture to decode.
            if (!row->Refresh(i == grid_->currentRow() ? 2 : 0, false)) {
                RefreshRowsSoon();
            }
            PublishRowText(item, *row);
        }
        return;
    }
}

void CCLayoutCtrVecDlg::RefreshRows() {
    // Thumbnails are decoded here, on this thread: a fleet that came online has one new for
    // every row, so past a slice's time the rest wait for the next pass.
    QElapsedTimer slice;
    slice.start();
    bool deferred = false;
    for (int i = 0; i < grid_->count(); ++i) {
        if (auto* row = static_cast<CDeviceRow*>(grid_->itemWidget(grid_->item(i)))) {
            deferred |=
                !row->Refresh(i == grid_->currentRow() ? 2 : 0, slice.elapsed() < kStartupSliceMs);
            PublishRowText(grid_->item(i), *row);
        }
    }
    if (deferred) {
        RefreshRowsSoon();
    }
}

CCDevInfo* CCLayoutCtrVecDlg::Selected() const {
    QListWidgetItem* item = grid_->currentItem();
    return item ? reinterpret_cast<CCDevInfo*>(item->data(Qt::UserRole).value<quintptr>())
                : nullptr;
}

CCDevInfo* CCLayoutCtrVecDlg::FindDevice(intptr_t identity) const {
    for (size_t i = 0; i < registry_.size(); ++i) {
        if (reinterpret_cast<intptr_t>(registry_.at(i)) == identity) {
            return registry_.at(i);
        }
    }
    return nullptr;
}

void CCLayoutCtrVecDlg::ShowNotify(int entry) {
    CCMessageBox::Show(main_window_, app_.Text(LangTag::DevNotify, entry));
}

bool CCLayoutCtrVecDlg::event(QEvent* e) {
    if (e->type() != PostedMessage::EventType()) {
        return QWidget::event(e);
    }
    const auto* m = static_cast<PostedMessage*>(e);
    const unsigned msg = m->msg();
    if (msg == kMsgSetResult || IsParamRecordMessage(msg)) {
        for (CDeviceView* view : {Sheet(), Region()}) {
            if (view != nullptr) {
                ForwardMessage(view->MessageReceiver(), *m);
            }
        }
        return true;
    }
    switch (msg) {
        case kMsgStartup:
            Startup();
            break;
        case kMsgSettingsButton:
            OnSettingsButton(FindDevice(m->lparam()));
            break;
        case kMsgAreaButton:
            OnAreaButton(FindDevice(m->lparam()));
            break;
        case kMsgDeviceAdded:
            if (auto* dev = reinterpret_cast<CCDevInfo*>(m->wparam())) {
                dev->owner = main_window_;
                AddRow(dev);
                PostMessage(main_window_, kMsgDeviceAdded, m->wparam(), m->lparam());
            }
            break;
        case kMsgDeviceRemoved:
            OnDeviceRemoved(FindDevice(static_cast<intptr_t>(m->wparam())), *m);
            break;
        case kMsgSetSplit:
            PostMessage(main_window_, kMsgSetSplit, m->wparam(), m->lparam());
            break;
        case kMsgShowControlPanel:
        case kMsgHideControlPanel:
        case kMsgShortRecord12:
        case kMsgShortRecord24:
            break;  // the main view's business; the layout has no part in them
        default:
            DebugOut("layout: message %u not routed\n", msg);
            break;
    }
    return true;
}

void CCLayoutCtrVecDlg::OnDeviceRemoved(CCDevInfo* device, const PostedMessage& m) {
    if (device == nullptr) {
        return;  // not (or no longer) listed: nothing to remove, nothing to forward
    }
    RemoveRow(device);
    grid_->setCurrentRow(-1);
    PostMessage(main_window_, kMsgDeviceRemoved, m.wparam(), m.lparam());
}

void CCLayoutCtrVecDlg::Startup() {
    // The first panes go to the saved list; a device the user added in the first seconds is
    // listed and connected already, and does not take one of them.
    std::vector<CCDevInfo*> listed;
    for (size_t i = 0; i < registry_.size(); ++i) {
        registry_.at(i)->owner = main_window_;
        if (!HasRow(registry_.at(i))) {
            listed.push_back(registry_.at(i));
        }
    }
    AutoStartVideo(listed);
    // The rows, and the connections of the devices not started above, follow in slices of
    // the event loop: a row and a connection cost about 2 ms each, and a fleet of 200 held
    // the window for a second in one go. Disconnecting and connecting all of them again, as
    // the refresh button does, cut the sessions just started (in the middle of their account
    // check) and held the interface 100 ms a device.
    startup_next_ = 0;
    startup_slices_.start();
}

void CCLayoutCtrVecDlg::StartupSlice() {
    QElapsedTimer slice;
    slice.start();
    grid_->setUpdatesEnabled(false);
    while (startup_next_ < registry_.size() && slice.elapsed() < kStartupSliceMs) {
        CCDevInfo* dev = registry_.at(startup_next_++);
        AddRow(dev);
        dev->ConnectIfIdle();
    }
    if (startup_next_ >= registry_.size()) {
        startup_slices_.stop();
        // A device removed meanwhile moved the others up by one: the one it passed over is
        // listed and connected here (both are nothing for the rest).
        std::set<quintptr> rows;
        for (int i = 0; i < grid_->count(); ++i) {
            rows.insert(grid_->item(i)->data(Qt::UserRole).value<quintptr>());
        }
        for (size_t i = 0; i < registry_.size(); ++i) {
            if (rows.count(reinterpret_cast<quintptr>(registry_.at(i))) == 0) {
                AddRow(registry_.at(i));
            }
        }
        registry_.ConnectIdle();
        RefreshRows();
    }
    grid_->setUpdatesEnabled(true);
}

void CCLayoutCtrVecDlg::AutoStartVideo(const std::vector<CCDevInfo*>& devices) {
    if (app_.settings.auto_start_video == 0) {
        return;
    }
    const size_t n = std::min<size_t>(
        static_cast<size_t>(std::max(0, app_.settings.init_split_screen)), devices.size());
    const int panes = main_view_ ? main_view_->pane_count() : 0;
    // Panes handed out here, so a recorder channel never takes a pane that a camera earlier in
    // the list was given but whose video has not started yet (nothing is online this early).
    std::set<CVideoPane*> given;
    for (size_t i = 0; i < n && static_cast<int>(i) < panes; ++i) {
        CCDevInfo* dev = devices[i];
        if (dev->kind() != kKindRecorder && !dev->video_running) {
            given.insert(main_view_->PaneAt(static_cast<int>(i)));
        }
    }
    auto next_free = [&]() -> CVideoPane* {
        for (int k = 0; k < panes; ++k) {
            CVideoPane* p = main_view_->PaneAt(k);
            const CCDevInfo* bound = p ? p->BoundDevice() : nullptr;
            if (p != nullptr && given.count(p) == 0 &&
                (bound == nullptr || !bound->video_running)) {
                return p;
            }
        }
        return nullptr;
    };
    for (size_t i = 0; i < n; ++i) {
        CCDevInfo* dev = devices[i];
        if (auto* wvr = dynamic_cast<CWvrInfo*>(dev)) {
            wvr->owner = main_window_;
            wvr->ConnectChannels();
            for (int k = 0; k < CNasInfo::kChannelCount; ++k) {
                CNasInfo* channel = wvr->Channel(k);
                CVideoPane* pane = next_free();
                if (channel == nullptr || pane == nullptr) {
                    continue;
                }
                given.insert(pane);
                if (channel->IsOnline()) {
                    wvr->StartChannelVideo(k, pane);
                } else {
                    // Not online yet: the channel keeps the pane and starts there when it is.
                    channel->AssignPane(pane);
                }
            }
        } else if (!dev->video_running) {
            // It connects in the first start-up slices (the list's first devices come first)
            // and starts its video on the pane when it is online.
            dev->AssignPane(static_cast<int>(i) < panes ? main_view_->PaneAt(static_cast<int>(i))
                                                        : nullptr);
        }
    }
}

void CCLayoutCtrVecDlg::OnDeviceDropped(CCDevInfo* device, QPoint screen_point) {
    // Only devices of the list: the drag carries an address that may be stale.
    CCDevInfo* found = FindDevice(reinterpret_cast<intptr_t>(device));
    if (found == nullptr || found->video_running || main_view_ == nullptr) {
        DebugOut("drop ignored: %s\n", found == nullptr       ? "not a listed device"
                                       : found->video_running ? "its video runs"
                                                              : "no main view");
        return;
    }
    device = found;
    main_view_->DropDeviceOnPane(device, screen_point);
}

void CCLayoutCtrVecDlg::RunDeviceManage() {
    CDevManage dialog(app_, registry_, this, main_window_, main_window_);
    dialog.exec();
    ShowEditedNames();
    RefreshRows();
}

void CCLayoutCtrVecDlg::ShowEditedNames() {
    // A row reads the name when it is made; an edit may have changed it since.
    for (int i = 0; i < grid_->count(); ++i) {
        auto* row = static_cast<CDeviceRow*>(grid_->itemWidget(grid_->item(i)));
        QLabel* name = row ? row->findChild<QLabel*>("name") : nullptr;
        if (name != nullptr) {
            name->setText(QString::fromUtf8(FieldText(row->device()->identity.name).c_str()));
        }
    }
}

void CCLayoutCtrVecDlg::RunSystemSettings() {
    CDevSystemSet dialog(app_, main_window_);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    // The grid takes the saved display mode and lays out the current split again.
    if (main_view_ != nullptr && main_view_->grid() != nullptr) {
        main_view_->grid()->SetVideoMode(app_.settings.video_mode);
        PostMessage(main_window_, kMsgSetSplit, static_cast<uintptr_t>(main_view_->pane_count()),
                    0);
    }
}

void CCLayoutCtrVecDlg::OnDeviceActivated(CCDevInfo* device) {
    // Only devices of the list: the row carries an address that may be stale.
    DeviceEditFlow::Edit(app_, registry_, FindDevice(reinterpret_cast<intptr_t>(device)),
                         main_window_);
    ShowEditedNames();
    RefreshRows();
}

void CCLayoutCtrVecDlg::ShowSplitChooser() {
    // Above the split button, right-aligned with the layout so it stays on screen.
    split_->adjustSize();
    const QPoint corner = buttons_[1016]->mapToGlobal(QPoint(0, 0));
    const int right = mapToGlobal(QPoint(width(), 0)).x();
    split_->move(std::min(corner.x(), right - split_->width() - 4),
                 corner.y() - split_->height() - 6);
    split_->show();
    split_->raise();
    split_->activateWindow();
}

void CCLayoutCtrVecDlg::OnSettingsButton(CCDevInfo* device) {
    if (device == nullptr) {
        return;
    }
    const CCDevInfo* target = device;
    if (device->kind() == kKindRecorder) {
        const auto* wvr = dynamic_cast<const CWvrInfo*>(device);
        target = wvr ? wvr->Channel(0) : nullptr;
    } else if (device->kind() != kKindCamera) {
        return;
    }
    if (target == nullptr || !target->IsOnline()) {
        ShowNotify(8);
        return;
    }
    if (app_.accounts.current_right != 1) {
        ShowNotify(10);
        return;
    }
    if (CDeviceView* sheet = Sheet()) {
        sheet->SetDevice(const_cast<CCDevInfo*>(target));
        sheet->ShowView();
    }
}

void CCLayoutCtrVecDlg::OnAreaButton(CCDevInfo* device) {
    if (device == nullptr || device->kind() != kKindRecorder) {
        return;
    }
    auto* wvr = dynamic_cast<CWvrInfo*>(device);
    CDeviceView* region = Region();
    CNasInfo* channel =
        wvr ? wvr->Channel(region != nullptr ? region->SelectedChannel() : 0) : nullptr;
    if (channel == nullptr || !channel->IsOnline()) {
        ShowNotify(8);
        return;
    }
    if (app_.accounts.current_right != 1) {
        ShowNotify(10);
        return;
    }
    if (region == nullptr) {
        return;  // the protection-region dialog is not plugged in
    }
    region->SetDevice(channel);
    channel->RequestParam(kNasSceneList);
    // The recorder answers the scene list before it takes the next request. A timer of this
    // view: the device is looked up again, so a recorder deleted meanwhile is not touched.
    const intptr_t identity = reinterpret_cast<intptr_t>(device);
    const int index = channel->ChannelIndex();
    QTimer::singleShot(kAreaRequestPauseMs, this, [this, identity, index] {
        auto* again = dynamic_cast<CWvrInfo*>(FindDevice(identity));
        CNasInfo* ch = again ? again->Channel(index) : nullptr;
        CDeviceView* view = Region();
        if (ch == nullptr || view == nullptr || !ch->IsOnline()) {
            return;
        }
        ch->RequestParam(kNasAccessories);
        view->ShowView();
        ch->PtzPreset(kAreaPreset, true);
    });
}

void CCLayoutCtrVecDlg::DeleteSelected() {
    CCDevInfo* dev = Selected();
    if (dev != nullptr && pending_delete_ == nullptr) {
        // Settle before the row goes (a click's own events still refer to it); a timer of
        // this view, and the device is looked up again when it fires.
        pending_delete_ = dev;
        QTimer::singleShot(kDeleteSettleMs, this, [this] {
            CCDevInfo* target = FindDevice(reinterpret_cast<intptr_t>(pending_delete_));
            pending_delete_ = nullptr;
            if (target != nullptr) {
                PostMessage(this, kMsgDeviceRemoved, reinterpret_cast<uintptr_t>(target), 0);
            }
        });
    }
    registry_.SaveDeviceList(app_.File("camera.xml"));
}

}  // namespace vantor::client
