#include "CDevManage.h"

#include <cstring>

#include <QCoreApplication>
#include <QDateTime>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

#include "CCDevModifyDlg.h"
#include "CCDevTreeList.h"
#include "DeviceEditFlow.h"
#include "DeviceForm.h"
#include "DeviceListRows.h"
#include "LanSearchRelay.h"
#include "ManageLook.h"
#include "OnvifSearch.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/DeviceWords.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"

namespace vantor::client {

namespace {
constexpr int kWidth = 860;
constexpr int kHeight = 520;
constexpr int kTreeWidth = 250;
constexpr int kColumns = 6;
constexpr int kColumnWidths[kColumns] = {120, 90, 50, 140, 110, 70};
constexpr int kColumnCaptions[5] = {0, 1, 2, 7, 10};  // DevList entries; then "in your list"

QString Utf8(std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

// The found device is one of the user's: the same device ID, or for a device reached by
// address the same address and port.
bool Listed(const DeviceRegistry& registry, const SearchResults::Row& row) {
    for (size_t i = 0; i < registry.size(); ++i) {
        const DeviceIdentity& id = registry.at(i)->identity;
        if (!row.device_id.empty()
                ? FieldText(id.device_id) == row.device_id
                : FieldText(id.host) == row.address && std::to_string(id.port) == row.port) {
            return true;
        }
    }
    return false;
}
}  // namespace

CDevManage::CDevManage(AppContext& app, DeviceRegistry& registry, DeviceListRows* layout,
                       QObject* main_window, QWidget* parent)
    : QDialog(parent), app_(app), registry_(registry), layout_(layout), main_window_(main_window) {
    setObjectName("146");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet() + ManageLook::Sheet());
    const QString title_text = app.Text(LangTag::DevManageContent, 11);
    setWindowTitle(title_text);
    setAccessibleName(title_text);

    auto* title = ManageLook::TitleBar(app, 1051, title_text, this);
    title->setGeometry(0, 0, kWidth, ManageLook::kTitleHeight);
    auto* close = ManageLook::CloseButton(app, 1007, this);
    close->move(kWidth - 34, (ManageLook::kTitleHeight - close->height()) / 2);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    tree_ = new CCDevTreeList(app, registry, this);
    tree_->setGeometry(1, ManageLook::kTitleHeight - 2 + 40, kTreeWidth,
                       kHeight - ManageLook::kTitleHeight - 40 - 1);
    tree_->SetOwner(this);
    auto* tree_title = new QLabel(app.Text(LangTag::DevManageContent, 1), this);
    tree_title->setObjectName("1058");
    tree_title->setStyleSheet("font-size: 14px; font-weight: 600; color: #1F2A37;");
    tree_title->setGeometry(12, ManageLook::kTitleHeight + 8, 140, 24);
    tree_title->setBuddy(tree_->list());

    auto header_button = [&](int id, const char* stem, int caption_entry, int x) {
        auto* b = new CSkinButton(id, this);
        b->LoadSkin(app.SkinFolder(), stem, SkinFamily::LayoutHeader);
        b->setGeometry(x, ManageLook::kTitleHeight + 6, 28, 28);
        const QString caption = app.Text(LangTag::DevMenu, caption_entry);
        b->setAccessibleName(caption);
        b->setToolTip(caption);
        return b;
    };
    auto* refresh = header_button(1055, "bottom_frensh", 8, kTreeWidth - 96);
    auto* add = header_button(1008, "bottom_adddev", 9, kTreeWidth - 64);
    auto* remove = header_button(1056, "bottom_deldev", 10, kTreeWidth - 32);
    connect(refresh, &QAbstractButton::clicked, this, [this] { tree_->Refresh(); });
    connect(add, &QAbstractButton::clicked, this, [this] { AddManually(); });
    connect(remove, &QAbstractButton::clicked, this, [this] { DeleteSelected(); });

    const int right_x = kTreeWidth + 16;
    auto* found_title = new QLabel(app.Text(LangTag::DevManageContent, 0), this);
    found_title->setObjectName("1059");
    found_title->setStyleSheet("font-size: 14px; font-weight: 600; color: #1F2A37;");
    found_title->setGeometry(right_x, ManageLook::kTitleHeight + 8, 300, 24);
    found_ = new QTreeWidget(this);
    found_->setObjectName("4098");
    found_->setAccessibleName(found_title->text());
    found_title->setBuddy(found_);
    found_->setRootIsDecorated(false);
    found_->setAllColumnsShowFocus(true);
    found_->setSelectionMode(QAbstractItemView::SingleSelection);
    found_->setColumnCount(kColumns);
    QStringList captions;
    for (int c = 0; c < 5; ++c) {
        captions << app.Text(LangTag::DevList, kColumnCaptions[c]);
    }
    captions << app.Text(LangTag::DevNewUserText, kTextFoundInList);
    found_->setHeaderLabels(captions);
    for (int c = 0; c < kColumns; ++c) {
        found_->setColumnWidth(c, kColumnWidths[c]);
    }
    found_->setGeometry(right_x, ManageLook::kTitleHeight + 40, kWidth - right_x - 12,
                        kHeight - ManageLook::kTitleHeight - 40 - 60);
    // Double-click or Enter on a found row: add it.
    connect(found_, &QTreeWidget::itemActivated, this,
            [this](QTreeWidgetItem* item) { OnRowIndex(found_->indexOfTopLevelItem(item)); });

    count_ = new QLabel(this);
    count_->setObjectName("1054");
    count_->setStyleSheet("color: #8A94A0; font-size: 12px;");
    count_->setGeometry(right_x, kHeight - 48, 300, 34);
    auto* search = ManageLook::TextButton(app, 1060, app.Text(LangTag::DevManageContent, 12), this);
    search->setGeometry(kWidth - 122, kHeight - 50, 110, 34);
    connect(search, &QAbstractButton::clicked, this, [this] { Search(); });
    add_all_ =
        ManageLook::TextButton(app, 1061, app.Text(LangTag::DevNewUserText, kTextAddAllNew), this);
    add_all_->setGeometry(kWidth - 122 - 150, kHeight - 50, 140, 34);
    add_all_->setEnabled(false);
    connect(add_all_, &QAbstractButton::clicked, this, [this] { AddAllNew(); });

    ManageLook::TabOrder({tree_->list(), refresh, add, remove, found_, add_all_, search, close});
    tree_->Fill();
    relay_ = std::make_unique<LanSearchRelay>(this);
    onvif_search_ = std::make_unique<OnvifSearch>(this);
    UpdateCount();
    search->setFocus();
}

CDevManage::~CDevManage() {
    // Answers still travelling are dropped; the library's search thread ends here.
    relay_.reset();
    onvif_search_.reset();
}

void CDevManage::UpdateCount() {
    QString text =
        ManageLook::Fill(app_.Text(LangTag::DevManageContent, 5), QString::number(results_.size()));
    if (!note_.isEmpty()) {
        text += "  " + note_;
    }
    count_->setText(text);
    add_all_->setEnabled(!results_.NewRows().empty());
}

void CDevManage::ShowRow(size_t i) {
    const SearchResults::Row& r = results_.at(i);
    QTreeWidgetItem* item = found_->topLevelItem(static_cast<int>(i));
    if (item == nullptr) {
        return;
    }
    // A device reached by its ID answers with port 0: the column says how it is reached.
    const QString port = r.port == "0" ? app_.Text(LangTag::DevNewUserText, kTextPortP2p)
                                       : QString::fromStdString(r.port);
    const QString kind = Utf8(DeviceWords::KindName(r.kind, app_.lang));
    const QString texts[kColumns] = {
        QString::fromUtf8(r.name.c_str()),
        QString::fromUtf8(r.address.c_str()),
        port,
        QString::fromUtf8(r.device_id.c_str()),
        kind,
        app_.Text(LangTag::DevNewUserText, r.known ? kTextFoundAdded : kTextFoundNew)};
    for (int c = 0; c < kColumns; ++c) {
        item->setText(c, texts[c]);
    }
}

void CDevManage::RefreshKnown() {
    for (size_t i = 0; i < results_.size(); ++i) {
        results_.MarkKnown(i, Listed(registry_, results_.at(i)));
        ShowRow(i);
    }
    UpdateCount();
}

void CDevManage::AddAllNew() {
    const std::vector<size_t> rows = results_.NewRows();
    if (rows.empty()) {
        note_ = app_.Text(LangTag::DevNewUserText, kTextNothingNew);
        UpdateCount();
        return;
    }
    QInputDialog ask(this);
    ask.setWindowTitle(app_.Text(LangTag::DevNewUserText, kTextAddAllNew));
    ask.setAccessibleName(ask.windowTitle());
    ask.setLabelText(ManageLook::Fill(app_.Text(LangTag::DevNewUserText, kTextAddAllPassword),
                                      QString::number(rows.size())));
    ask.setTextEchoMode(QLineEdit::Password);
    if (ask.exec() != QDialog::Accepted) {
        return;
    }
    const std::string password = ask.textValue().toStdString();
    int added = 0;
    const uint32_t stamp = static_cast<uint32_t>(QDateTime::currentMSecsSinceEpoch());
    for (size_t i : rows) {
        DeviceForm form = DeviceForm::FromSearchRow(results_.at(i));
        form.password = password;
        // A device that answers with an address and a port but no ID is reached directly.
        form.p2p = !form.device_id.empty();
        if (form.Validate() != DeviceForm::Problem::kNone) {
            continue;
        }
        if (AddIdentity(DeviceForm::KindFromText(form.kind_text),
                        form.ToIdentity(stamp + static_cast<uint32_t>(added)))) {
            ++added;
        }
    }
    note_ = ManageLook::Fill(app_.Text(LangTag::DevNewUserText, kTextAddedCount),
                             QString::number(added));
    RefreshKnown();
}

void CDevManage::Search() {
    found_->clear();
    results_.Clear();
    note_.clear();
    UpdateCount();
    relay_->Search();
    onvif_search_->Search();
}

void CDevManage::AddFound(const SearchAnswer& answer) {
    if (!results_.Add(answer)) {
        return;
    }
    const size_t i = results_.size() - 1;
    results_.MarkKnown(i, Listed(registry_, results_.at(i)));
    new QTreeWidgetItem(found_);
    ShowRow(i);
    UpdateCount();
}

// Search answers reach the dialog as custom events, so the table is changed from the event loop of
// the dialog's own thread. Other events must go on to QDialog, or the window would stop working
// normally.
bool CDevManage::event(QEvent* e) {
    if (e->type() == SearchAnswerEvent::EventType()) {
        AddFound(static_cast<SearchAnswerEvent*>(e)->answer());
        return true;
    }
    return QDialog::event(e);
}

// Takes a found device as loose texts instead of a row number, and joins the same path by packing
// them into a search row first.
void CDevManage::OnRowTexts(const QString& name, const QString& address, const QString& port,
                            const QString& id, const QString& kind) {
    SearchResults::Row row{name.toStdString(), address.toStdString(), port.toStdString(),
                           id.toStdString(), kind.toStdString()};
    RunAdd(DeviceForm::FromSearchRow(row));
}

void CDevManage::OnRowIndex(int row) {
    // indexOfTopLevelItem gives -1 for an item it does not know; that and rows past the results
    // are ignored. The sign is tested first, because a negative number cast to size_t would become
    // huge.
    if (row < 0 || static_cast<size_t>(row) >= results_.size()) {
        return;
    }
    RunAdd(DeviceForm::FromSearchRow(results_.at(static_cast<size_t>(row))));
}

void CDevManage::AddManually() {
    RunAdd(DeviceForm::ForAdd());
}

void CDevManage::RunAdd(const DeviceForm& form) {
    CCDevModifyDlg dialog(app_, form, false, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    if (AddIdentity(dialog.kind(), dialog.identity())) {
        // A device added anew notifies unless the user said otherwise here (a switch left
        // off for an earlier device at that ID does not carry over). Looked up in the list:
        // the main window may have refused it.
        for (size_t i = 0; i < registry_.size(); ++i) {
            CCDevInfo* d = registry_.at(i);
            if (d != nullptr && d->identity.key == dialog.identity().key &&
                std::memcmp(d->identity.device_id, dialog.identity().device_id,
                            sizeof d->identity.device_id) == 0) {
                DeviceEditFlow::SetNotificationsOn(*d, dialog.notifications());
                break;
            }
        }
    }
    RefreshKnown();
}

bool CDevManage::AddIdentity(int32_t kind, const DeviceIdentity& identity) {
    std::unique_ptr<CCDevInfo> device = DeviceEditFlow::MakeConnected(kind, identity, main_window_);
    if (!device) {
        return false;
    }
    CCDevInfo* raw = device.release();
    // The layout lists it and hands it to the main window, which appends it to the registry
    // and writes "camera.xml" before this dialog's loop runs again.
    QObject* list_owner = layout_ != nullptr ? layout_->RowsReceiver() : main_window_;
    if (!PostMessage(list_owner, kMsgDeviceAdded, reinterpret_cast<uintptr_t>(raw), 0)) {
        delete raw;
        return false;
    }
    QCoreApplication::sendPostedEvents(list_owner, PostedMessage::EventType());
    QCoreApplication::sendPostedEvents(main_window_, PostedMessage::EventType());
    tree_->AddDevice(raw);
    return true;
}

void CDevManage::OnDeviceActivated(CCDevInfo* device) {
    // The tree is redrawn at once when the edit reports success, without waiting for its timer.
    if (DeviceEditFlow::Edit(app_, registry_, device, this)) {
        tree_->Refresh();
    }
}

void CDevManage::DeleteSelected() {
    CCDevInfo* device = tree_->Selected();
    if (device == nullptr) {
        return;
    }
    tree_->RemoveDevice(device);
    // The layout drops its row; the main window takes the device out of the registry (which
    // stops its video and clears its pane) and writes "camera.xml".
    if (layout_ != nullptr) {
        layout_->RemoveRow(device);
    }
    PostMessage(main_window_, kMsgDeviceRemoved, reinterpret_cast<uintptr_t>(device), 0);
    QCoreApplication::sendPostedEvents(main_window_, PostedMessage::EventType());
    RefreshKnown();
}

void CDevManage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // Enter presses the focused button. With the focus elsewhere the key goes on to QDialog,
        // as does Escape, which closes the dialog.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            button->click();
            return;
        }
    } else if (event->key() == Qt::Key_Delete && focusWidget() == tree_->list()) {
        // Delete works only while the device list has the focus, so pressing it in the results
        // table removes no device.
        DeleteSelected();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDevManage::paintEvent(QPaintEvent*) {
    ManageLook::PaintFrame(this);
}

void CDevManage::mousePressEvent(QMouseEvent* event) {
    ManageLook::StartDrag(this, event);
}

}  // namespace vantor::client
