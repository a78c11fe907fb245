/*
 * Manages the device list on the left and network search results on the right. Search answers
 * arrive as events and fill the results table; choosing one, or adding by hand, opens the same
 * edit dialog through RunAdd. New and removed devices are announced by posted messages, which the
 * dialog delivers at once so that the registry is up to date before it continues. The tree reports
 * activated devices back here for editing. Found rows and stored results run in parallel and have
 * to be cleared together.
 */
#include "CDevManage.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>

#include "AppContext.h"
#include "CCDevInfo.h"
#include "CCDevModifyDlg.h"
#include "CCDevTreeList.h"
#include "CCLayoutCtrVecDlg.h"
#include "CSkinButton.h"
#include "ClientMessages.h"
#include "DeviceEditFlow.h"
#include "DeviceForm.h"
#include "DeviceRegistry.h"
#include "DialogStyle.h"
#include "LanSearchRelay.h"
#include "ManageLook.h"
#include "PostMessage.h"

namespace vantor::client {

namespace {
constexpr int kWidth = 860;
constexpr int kHeight = 520;
constexpr int kTreeWidth = 250;
// Widths, captions and the texts in AddFound are matched by position, so a column must be changed
// in all three.
constexpr int kColumnWidths[5] = {160, 130, 70, 150, 60};
constexpr int kColumnCaptions[5] = {0, 1, 2, 7, 10};  // DevList entries
}  // namespace

// The layout may be null, in which case messages go straight to the main window. The main window
// is used without a check and has to be given.
CDevManage::CDevManage(AppContext& app, DeviceRegistry& registry, CCLayoutCtrVecDlg* layout,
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
    // The tree starts without an owner; until this is set, its activations and selections go
    // nowhere.
    tree_->SetOwner(this);
    auto* tree_title = new QLabel(app.Text(LangTag::DevManageContent, 1), this);
    tree_title->setObjectName("1058");
    tree_title->setStyleSheet("font-size: 14px; font-weight: 600; color: #1F2A37;");
    tree_title->setGeometry(12, ManageLook::kTitleHeight + 8, 140, 24);
    tree_title->setBuddy(tree_->list());

    // Makes one of the small icon buttons above the tree. They carry no text, so the caption
    // serves as tooltip and accessible name.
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
    // Re-reads the names and states of the rows already there; it starts no network search and
    // does not rebuild the list.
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
    found_->setColumnCount(5);
    QStringList captions;
    for (int c = 0; c < 5; ++c) {
        captions << app.Text(LangTag::DevList, kColumnCaptions[c]);
    }
    found_->setHeaderLabels(captions);
    for (int c = 0; c < 5; ++c) {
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

    ManageLook::TabOrder({tree_->list(), refresh, add, remove, found_, search, close});
    tree_->Fill();
    // The relay gets this dialog as the receiver of its answers, which come in through event().
    relay_ = std::make_unique<LanSearchRelay>(this);
    UpdateCount();
    search->setFocus();
}

// The relay is ended in the destructor body, while the dialog that receives its answers is still
// whole, and not later among the members.
CDevManage::~CDevManage() {
    // Answers still travelling are dropped; the library's search thread ends here.
    relay_.reset();
}

// Counts the stored results and not the table rows, so it has to run after results_ has changed.
void CDevManage::UpdateCount() {
    count_->setText(ManageLook::Fill(app_.Text(LangTag::DevManageContent, 5),
                                     QString::number(results_.size())));
}

// Both lists are emptied before the new search starts. A table row is used as an index into
// results_, so clearing just one would make a row open the wrong device.
void CDevManage::Search() {
    found_->clear();
    results_.Clear();
    UpdateCount();
    relay_->Search();
}

void CDevManage::AddFound(const SearchAnswer& answer) {
    // An answer the results refuse adds no row, which keeps table and results the same length.
    if (!results_.Add(answer)) {
        return;
    }
    // An accepted answer is read back from the end of the results, and the new table item goes to
    // the end as well, so both share one index.
    const SearchResults::Row& r = results_.at(results_.size() - 1);
    auto* item = new QTreeWidgetItem(found_);
    const QString texts[5] = {QString::fromUtf8(r.name.c_str()),
                              QString::fromUtf8(r.address.c_str()), QString::fromStdString(r.port),
                              QString::fromUtf8(r.device_id.c_str()),
                              QString::fromStdString(r.kind_text)};
    for (int c = 0; c < 5; ++c) {
        item->setText(c, texts[c]);
    }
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

// Common end of the three ways to add a device. The form only prefills the dialog; kind and
// identity are read from it after acceptance, and cancelling changes nothing.
void CDevManage::RunAdd(const DeviceForm& form) {
    CCDevModifyDlg dialog(app_, form, false, this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    std::unique_ptr<CCDevInfo> device =
        DeviceEditFlow::MakeConnected(dialog.kind(), dialog.identity(), main_window_);
    // Without a device nothing has been announced yet, so there is nothing to undo.
    if (!device) {
        return;
    }
    // A message can carry just a number, so the unique_ptr has to let go here. The pointer belongs
    // to this method until the post succeeds, which is why the failure branch deletes it.
    CCDevInfo* raw = device.release();
    // The layout lists it and hands it to the main window, which appends it to the registry
    // and writes "camera.xml" before this dialog's loop runs again.
    QObject* list_owner = layout_ != nullptr ? static_cast<QObject*>(layout_) : main_window_;
    if (!PostMessage(list_owner, kMsgDeviceAdded, reinterpret_cast<uintptr_t>(raw), 0)) {
        delete raw;
        return;
    }
    // The order matters: the layout's handler passes the device on to the main window, whose queue
    // is therefore emptied second. Swapped, that second message would still be waiting when the
    // tree row is added. Without a layout both calls address the main window.
    QCoreApplication::sendPostedEvents(list_owner, PostedMessage::EventType());
    QCoreApplication::sendPostedEvents(main_window_, PostedMessage::EventType());
    // Added last, because tree rows are looked up in the registry and the device has to be there
    // for the row to respond.
    tree_->AddDevice(raw);
}

void CDevManage::OnDeviceActivated(CCDevInfo* device) {
    // The tree is redrawn at once when the edit reports success, without waiting for its timer.
    if (DeviceEditFlow::Edit(app_, registry_, device, this)) {
        tree_->Refresh();
    }
}

// The rows go first, while the device still exists, and the main window is told last. After its
// message has been delivered, the pointer must not be used again.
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
    // Delivers the removal now, so the registry no longer holds the device when this method
    // returns.
    QCoreApplication::sendPostedEvents(main_window_, PostedMessage::EventType());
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
