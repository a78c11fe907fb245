#include "CCDevParamSetDlg.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>
#include <ctime>

#include "CFirmwareUpgradeDlg.h"
#include "FirmwareTexts.h"
#include "RecordForm.h"
#include "SettingsPageWidget.h"
#include "TimeZones.h"
#include "WifiScanList.h"
#include "client/accessories/AccessoriesPage.h"
#include "client/controls/CCMessageBox.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "darvel_records.h"
#include "morsk_records.h"

namespace vantor::client {

namespace {

constexpr int kListWidth = 165;

size_t Index(SettingsPage page) {
    return static_cast<size_t>(page);
}

}  // namespace

CCDevParamSetDlg::CCDevParamSetDlg(const AppContext& app, QWidget* parent)
    : QDialog(parent),
      app_(app),
      wait_(this, [this](SetResultWait::Outcome outcome, int) { OnWriteDone(outcome); }) {
    setObjectName("142");
    setWindowTitle(app_.Text(LangTag::DevClientText, kTextDeviceSettings));
    setWindowModality(Qt::ApplicationModal);
    setMinimumSize(780, 580);
    auto* outer = new QVBoxLayout(this);
    title_ = new QLabel(this);
    title_->setObjectName("1124");
    title_->setStyleSheet("font-weight: 600; font-size: 14px;");
    outer->addWidget(title_);
    auto* row = new QHBoxLayout;
    list_ = new QListWidget(this);
    list_->setObjectName("13579");
    list_->setFixedWidth(kListWidth);
    list_->setAccessibleName(app_.Text(LangTag::DevClientText, kTextSettingsPages));
    row->addWidget(list_);
    stack_ = new QStackedWidget(this);
    row->addWidget(stack_, 1);
    outer->addLayout(row, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* close = new QPushButton(app_.Text(LangTag::DevClientText, kTextClose), this);
    close->setObjectName("1007");
    close->setAccessibleName(close->text());
    // Without this, Enter pressed in a field of a page could trigger Close, as Qt makes buttons in
    // a dialog auto-default.
    close->setAutoDefault(false);
    bottom->addWidget(close);
    outer->addLayout(bottom);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(list_, &QListWidget::currentRowChanged, this, [this](int r) { SelectRow(r); });
    retry_.setInterval(kRetryMs);
    // The timer stops itself once the sheet is hidden, the device is gone or the shown page has
    // its record; SelectRow starts it again when needed.
    connect(&retry_, &QTimer::timeout, this, [this] {
        if (!isVisible() || device_ == nullptr || state_[Index(shown_)].loaded) {
            retry_.stop();
            return;
        }
        Request(shown_);
    });
}

// Cancelling the pending write comes first, so its outcome is not reported against the new device.
// nas_ must be set before FillList, which picks the page list by it. Null is accepted and leaves a
// sheet that requests nothing.
void CCDevParamSetDlg::SetDevice(CCDevInfo* device) {
    wait_.Cancel();
    retry_.stop();
    device_ = device;
    nas_ = device != nullptr && device->kind() == kKindRecorder;
    for (PageState& s : state_) {
        s = PageState{};
    }
    // Pages differ between the libraries and must not show the last device's values.
    for (auto& [page, widget] : widgets_) {
        stack_->removeWidget(widget);
        // removeWidget only takes the page out of the stack. Deletion is deferred to the event
        // loop, so a handler of that page that is still running can finish.
        widget->deleteLater();
    }
    widgets_.clear();
    if (accessories_ != nullptr) {
        stack_->removeWidget(accessories_);
        accessories_->deleteLater();
        accessories_ = nullptr;
    }
    QString title = app_.Text(LangTag::DevClientText, kTextDeviceSettings);
    if (device != nullptr) {
        const std::string name = FieldText(device->identity.name);
        title +=
            QString(" - ") + QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    }
    title_->setText(title);
    setWindowTitle(app_.Text(LangTag::DevClientText, kTextDeviceSettings));
    FillList();
}

void CCDevParamSetDlg::FillList() {
    const QSignalBlocker block(list_);
    list_->clear();
    const QString skin = app_.SkinFolder() + "/";
    list_->setIconSize(QSize(28, 28));
    for (SettingsPage page : SettingsPageTables::ListPages(nas_)) {
        // Icons "a%d.bmp" (drawn by skingen): a page's number for a camera's pages; the
        // recorder's alarm page shares the alarm icon and its accessories have the last.
        const int entry = SettingsPageTables::TitleEntry(page);
        const int icon = page == SettingsPage::kNasAlarm      ? 9
                         : page == SettingsPage::kAccessories ? 11
                                                              : entry;
        list_->addItem(new QListWidgetItem(QIcon(skin + QString("a%1.bmp").arg(icon)),
                                           app_.Text(LangTag::DevParamTitle, entry)));
    }
}

void CCDevParamSetDlg::ShowView() {
    show();
    raise();
    activateWindow();
    // setCurrentRow emits nothing when the row is already 0, so SelectRow is then called directly;
    // otherwise the signal calls it. The sheet is shown beforehand because the retry timer stops
    // on a hidden one.
    if (list_->currentRow() == 0) {
        SelectRow(0);
    } else {
        list_->setCurrentRow(0);
    }
    list_->setFocus();
}

void CCDevParamSetDlg::SelectRow(int row) {
    const auto pages = SettingsPageTables::ListPages(nas_);
    // Qt reports row -1 when no item is current. Valid rows index the same ListPages order that
    // FillList used.
    if (row < 0 || static_cast<size_t>(row) >= pages.size()) {
        return;
    }
    const SettingsPage page = pages[static_cast<size_t>(row)];
    if (page == SettingsPage::kAccessories && nas_) {
        // The accessories page keeps its own records; it reads the table each time it is shown.
        retry_.stop();
        stack_->setCurrentWidget(Accessories());
        shown_ = page;
        accessories_->Opened();
        return;
    }
    // Widget may build a whole page here; holding back updates avoids painting the half-finished
    // switch.
    stack_->setUpdatesEnabled(false);
    stack_->setCurrentWidget(Widget(page));
    stack_->setUpdatesEnabled(true);
    shown_ = page;
    // A page read before keeps what the user typed on it; only a page still waiting asks.
    if (!state_[Index(page)].loaded) {
        // The first request goes out at once and is repeated every kRetryMs (4 seconds) until the
        // record arrives. shown_ is already set, since the timer asks for that page.
        Request(page);
        retry_.start();
    }
}

void CCDevParamSetDlg::Request(SettingsPage page) {
    const PageLayout* layout = SettingsPageTables::For(page, nas_);
    // A layout with get_type 0 has no read request, so nothing is sent for it.
    if (device_ == nullptr || layout == nullptr || layout->get_type == 0) {
        return;
    }
    device_->RequestParam(layout->get_type);
}

SettingsPageWidget* CCDevParamSetDlg::ExistingWidget(SettingsPage page) const {
    const auto it = widgets_.find(static_cast<int>(page));
    return it == widgets_.end() ? nullptr : it->second;
}

SettingsPageWidget* CCDevParamSetDlg::Widget(SettingsPage page) {
    if (SettingsPageWidget* w = ExistingWidget(page)) {
        return w;
    }
    const PageLayout* layout = SettingsPageTables::For(page, nas_);
    if (layout == nullptr) {
        return nullptr;
    }
    SettingsPageWidget::Actions actions;
    actions.apply = [this, page] { Apply(page); };
    actions.sync_time = [this] { SyncTime(); };
    actions.format = [this] { Format(); };
    actions.scan = [this] { Scan(); };
    actions.upgrade = [this] { Upgrade(); };
    actions.refresh = [this, page] {
        if (SettingsPageWidget* w = ExistingWidget(page)) {
            w->ForgetEdits();  // the user asked for the device's values
        }
        Request(page);
    };
    auto* w = new SettingsPageWidget(app_, *layout, std::move(actions), stack_);
    stack_->addWidget(w);
    widgets_[static_cast<int>(page)] = w;
    if (state_[Index(page)].loaded) {
        Fill(page);  // the answer came before the page was first shown
    }
    return w;
}

AccessoriesPage* CCDevParamSetDlg::Accessories() {
    if (accessories_ == nullptr) {
        accessories_ = new AccessoriesPage(app_, device_, stack_);
        stack_->addWidget(accessories_);
    }
    return accessories_;
}

bool CCDevParamSetDlg::event(QEvent* e) {
    if (e->type() == PostedMessage::EventType()) {
        OnMessage(*static_cast<PostedMessage*>(e));
        return true;
    }
    return QDialog::event(e);
}

void CCDevParamSetDlg::OnMessage(const PostedMessage& m) {
    if (upgrade_ != nullptr && upgrade_->Feed(m)) {
        return;
    }
    if (m.msg() == kMsgSetResult) {
        if (!wait_.Feed(m) && accessories_ != nullptr) {
            accessories_->FeedResult(m);
        }
        return;
    }
    const auto* record = reinterpret_cast<const unsigned char*>(m.wparam());
    // Every device asks for records when it comes online; only this device's own are ours.
    if (device_ == nullptr || record == nullptr || !device_->OwnsSlot(record)) {
        return;
    }
    const auto length = static_cast<size_t>(std::max<intptr_t>(m.lparam(), 0));
    if (AccessoriesPage::Handles(m.msg())) {
        if (accessories_ != nullptr && nas_) {
            accessories_->OnRecord(m.msg(), record, length);
        }
        return;
    }
    if (m.msg() == SettingsPageTables::WifiScanMessage()) {
        if (SettingsPageWidget* w = ExistingWidget(SettingsPage::kWifi)) {
            w->SetScanResults(WifiScanList::Parse(record, length, nas_));
        }
        return;
    }
    const int page_index = SettingsPageTables::PageOfMessage(m.msg(), nas_);
    if (page_index < 0) {
        return;
    }
    const auto page = static_cast<SettingsPage>(page_index);
    const PageLayout* layout = SettingsPageTables::For(page, nas_);
    PageState& st = state_[Index(page)];
    st.record.assign(static_cast<size_t>(layout->record_bytes), 0);
    std::memcpy(st.record.data(), record, std::min(length, st.record.size()));
    st.loaded = true;
    if (ExistingWidget(page) != nullptr) {
        Fill(page);
    }
    if (page == SettingsPage::kInfo && upgrade_ != nullptr) {
        const FormValues values = RecordForm::Read(*layout, st.record);
        const auto v = values.find("sys_ver");
        if (v != values.end()) {
            upgrade_->OnDeviceVersion(v->second);
        }
    }
}

void CCDevParamSetDlg::Upgrade() {
    if (device_ == nullptr) {
        return;
    }
    using Refusal = FirmwareUpgradeFlow::Refusal;
    const Refusal refusal = FirmwareUpgradeFlow::Check(
        device_->kind(), device_->identity.connection_mode == kConnectDirect);
    if (refusal != Refusal::kOk) {
        const int entry = refusal == Refusal::kRecorder  ? kTextFwRecorder
                          : refusal == Refusal::kBattery ? kTextFwBattery
                                                         : kTextFwDirect;
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, entry));
        return;
    }
    const PageLayout* info = SettingsPageTables::For(SettingsPage::kInfo, nas_);
    CFirmwareUpgradeDlg dialog(app_, *device_, info != nullptr ? info->get_type : 0, this);
    upgrade_ = &dialog;
    dialog.exec();
    upgrade_ = nullptr;
}

// The page's widget must exist and its record must be loaded; both callers check this first.
void CCDevParamSetDlg::Fill(SettingsPage page) {
    SettingsPageWidget* w = ExistingWidget(page);
    const PageState& st = state_[Index(page)];
    const PageLayout& layout = w->layout();
    // A page the user has changed keeps what they typed: one answer of a camera brings eight
    // records, so asking for one page sends the others again, and a restart after a write sends
    // them all. The record is still kept, so words the page does not show go back current.
    if (!(w->Loaded() && w->Touched())) {
        w->SetValues(RecordForm::Read(layout, st.record));
    }
    w->SetLoaded(true);
    if (page == SettingsPage::kTime) {
        // The device's clock is the first integer of the time record. It is refreshed even when
        // the user's edits are kept, and a layout without a "tz" field is shown with zone 0.
        const int32_t now = RecordForm::ReadInt(st.record, 0);
        const FieldLayout* tz = SettingsPageTables::Find(layout, "tz");
        const int32_t zone = tz ? RecordForm::ReadInt(st.record, tz->offset) : 0;
        w->SetDeviceClock(QString::fromStdString(TimeZones::DeviceClockText(now, zone)) + "  (" +
                          QString::fromStdString(TimeZones::Caption(zone)) + ")");
    } else if (page == SettingsPage::kStorage) {
        // A camera without a card has nothing to format; the recorder formats its disk.
        const FieldLayout* sd = SettingsPageTables::Find(layout, "sd_status");
        // A layout without "sd_status" allows formatting; with the field, a status of 0 disables
        // it.
        w->SetFormatAllowed(sd == nullptr || RecordForm::ReadInt(st.record, sd->offset) != 0);
    }
}

void CCDevParamSetDlg::Apply(SettingsPage page) {
    SettingsPageWidget* w = ExistingWidget(page);
    const PageState& st = state_[Index(page)];
    if (device_ == nullptr || w == nullptr || !st.loaded) {
        return;
    }
    const PageLayout& layout = w->layout();
    std::vector<unsigned char> out;
    // The write is built from the typed values together with the last record received, so fields
    // the page does not show are sent back as the device reported them.
    if (const FormError e = RecordForm::BuildWrite(layout, w->Values(), st.record, &out)) {
        w->ShowRefusal(e);  // nothing is sent; the typed values stay
        return;
    }
    Write(page, layout.set_type, out.data());
}

// Sets the device to this computer's clock. The record is based on the one last received, not on
// values typed on the page, so unapplied edits are not sent.
void CCDevParamSetDlg::SyncTime() {
    const PageState& st = state_[Index(SettingsPage::kTime)];
    const PageLayout* layout = SettingsPageTables::For(SettingsPage::kTime, nas_);
    if (device_ == nullptr || layout == nullptr || !st.loaded) {
        return;
    }
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // The zone offset is taken for the same instant as the time, so both agree across a daylight
    // saving change.
    const auto record =
        RecordForm::TimeSyncRecord(*layout, st.record, now, TimeZones::LocalOffsetWest(now));
    Write(SettingsPage::kTime, layout->set_type, record.data());
}

void CCDevParamSetDlg::Format() {
    if (device_ == nullptr || !state_[Index(SettingsPage::kStorage)].loaded) {
        return;
    }
    if (!CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextSettingsFormatAsk),
                            true)) {
        return;
    }
    // Checked again because the device may have been replaced or cleared while the question was
    // open.
    if (device_ == nullptr) {
        return;
    }
    if (nas_) {
        // The recorder formats with its own disk record; its connection record would be
        // refused by the library and never reach it.
        NasFormatDisk disk{};
        disk.initialDisk = 1;
        disk.partition = 0;
        disk.createFile = 1;
        Write(SettingsPage::kStorage, NAS_SET_FORMAT_HD, &disk);
    } else {
        // The camera's format command carries no record, hence the null pointer.
        Write(SettingsPage::kStorage, DARVEL_FORMAT_SD, nullptr);
    }
}

void CCDevParamSetDlg::Scan() {
    if (device_ != nullptr) {
        // The answer comes back as the Wi-Fi scan message, which OnMessage hands to the page.
        device_->RequestParam(SettingsPageTables::WifiScanType(nas_));
    }
}

// device_ must not be null; Apply, SyncTime and Format each check it before calling. wait_page_ is
// set before wait_ begins, so OnWriteDone knows which page to report on. The old status text is
// cleared so that it is not taken for this write's result.
void CCDevParamSetDlg::Write(SettingsPage page, int type, const void* record) {
    wait_page_ = page;
    if (SettingsPageWidget* w = ExistingWidget(page)) {
        w->ShowStatus(QString());
    }
    const int result = device_->WriteParam(type, record);
    wait_.Begin(device_, type, result);
}

void CCDevParamSetDlg::OnWriteDone(SetResultWait::Outcome outcome) {
    const SettingsPage page = wait_page_;
    if (SettingsPageWidget* w = ExistingWidget(page)) {
        w->ShowStatus(app_.Text(LangTag::DevClientText, SetResultWait::TextEntry(outcome)));
    }
    // Pages whose shown values the write changes on the device read them back.
    const bool ok = outcome == SetResultWait::Outcome::kSucceeded;
    if (SettingsPageWidget* w = ExistingWidget(page); w != nullptr && ok) {
        // Must come before the request below: Fill leaves a touched page alone, so the values read
        // back would otherwise not be shown. After a failed write the edits stay, and the user can
        // apply them again.
        w->ForgetEdits();
    }
    // The time page is read back even after a failure, other pages only after success. Users,
    // network and Wi-Fi are not read back at all.
    if (page == SettingsPage::kTime ||
        (ok && page != SettingsPage::kUsers && page != SettingsPage::kNetwork &&
         page != SettingsPage::kWifi)) {
        Request(page);
    }
}

}  // namespace vantor::client
