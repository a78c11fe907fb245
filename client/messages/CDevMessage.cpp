/*
 * Shows the pictures and recordings found for one device and opens, plays or downloads them.
 * Search fills locals_ from folders on this computer, then asks the device; its answers gather in
 * collector_ and are taken when a posted message reaches event(), or when device_wait_ runs out.
 * paging_ holds only the two counts and turns them into rows, each a list flag and an index,
 * through which ShowPage and OpenRow reach locals_ and recordings_. A change to either list is
 * therefore followed by paging_.Reset, ShowPage and UpdateHeader, in that order.
 */
#include "CDevMessage.h"

#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <ctime>

#include "CDevMsgCondition.h"
#include "MessageFolderWalk.h"
#include "MessageHandoff.h"
#include "MessageTexts.h"
#include "RecordSearchCollector.h"
#include "RecordSearchLibrary.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/DataPaths.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaSettings.h"
#include "client/manage/CCDevTreeList.h"
#include "client/manage/ManageLook.h"

namespace vantor::client {

namespace {

constexpr int kWidth = 980;
constexpr int kHeight = 640;
constexpr int kTreeWidth = 220;
constexpr int kColumns = 5;
// The widths add up to 706, which fits the 736 pixels the constructor gives a grid (980 - 232 -
// 12).
constexpr int kColumnWidths[kColumns] = {100, 76, 180, 250, 100};
// One caption fewer than there are columns: the last column holds the row's button and its heading
// stays empty.
constexpr int kColumnCaptions[kColumns - 1] = {kMsgColumnDate, kMsgColumnTime, kMsgColumnType,
                                               kMsgColumnFile};
constexpr int kPageIds[MessagePaging::kPageButtons] = {1009, 1010, 1011, 1012};
constexpr int kGridIds[2] = {1065, 1066};
constexpr int kOpenButtonId = 100011;
constexpr int kDownloadButtonId = 11001;
constexpr int kPlayButtonId = 11002;
constexpr int kTimelineButtonId = 11003;

// One opener for all dialogs, created on first use. It has to be set before a dialog is
// constructed, because the constructor makes the timeline button only when an opener is there.
CDevMessage::TimelineOpener& TimelineOpenerSlot() {
    static CDevMessage::TimelineOpener opener;
    return opener;
}
constexpr int kBottomHeight = 44;
// Item data under this role is the row's position on the page, not its index in locals_ or
// recordings_.
constexpr int kRowRole = Qt::UserRole;

CalendarDate Today() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

QPushButton* PagerButton(int id, const QString& text, const QString& name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::number(id));
    b->setAccessibleName(name);
    // Qt lets Enter press an auto-default button while the focus is elsewhere, so Enter on a
    // result row could also turn the page.
    b->setAutoDefault(false);
    return b;
}

// A marker that the text lacks is passed over silently, and its value is then not shown.
QString Fill3(QString text, const QString& a, const QString& b, const QString& c) {
    return text.replace("%1", a).replace("%2", b).replace("%3", c);
}

// "YYYYMMDD" -> "YYYY-MM-DD", "hhmmss" -> "hh:mm:ss"
QString DateText(const std::string& d) {
    // Expects all eight digits: substr throws when the text is shorter than the offset asked for.
    return QString::fromStdString(d.substr(0, 4) + "-" + d.substr(4, 2) + "-" + d.substr(6, 2));
}
QString TimeText(const std::string& t) {
    return QString::fromStdString(t.substr(0, 2) + ":" + t.substr(2, 2) + ":" + t.substr(4, 2));
}

}  // namespace

// Builds the controls, then selects the first device and queues a search. The order matters:
// SetListMode(0) already runs ShowPage, which uses the grids, page buttons and paging, so it comes
// after all of them have been made.
CDevMessage::CDevMessage(AppContext& app, DeviceRegistry& registry, QWidget* parent)
    : QDialog(parent), app_(app), registry_(registry) {
    setObjectName("148");
    // Without a system frame the dialog has to supply its own title, close button, border and
    // dragging, which come from ManageLook.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet() + ManageLook::Sheet() +
                  "QPushButton:checked { background: #2F6FD0; color: white; }");
    const QString title_text = app.Text(LangTag::DevMessageContent, kMsgTitle);
    setWindowTitle(title_text);
    setAccessibleName(title_text);

    auto* title = ManageLook::TitleBar(app, 1061, title_text, this);
    title->setGeometry(0, 0, kWidth, ManageLook::kTitleHeight);
    auto* close = ManageLook::CloseButton(app, 1063, this);
    close->move(kWidth - 34, (ManageLook::kTitleHeight - close->height()) / 2);
    // reject() ends in the overridden done(), so this button and Escape both shut the search down
    // in the same way.
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    tree_ = new CCDevTreeList(app, registry, this);
    // Leaves one pixel free at the left and at the bottom (38 + 601 = 639 of 640) for the line
    // PaintFrame draws.
    tree_->setGeometry(1, ManageLook::kTitleHeight - 2, kTreeWidth,
                       kHeight - ManageLook::kTitleHeight + 1);
    tree_->SetOwner(this);

    const int right_x = kTreeWidth + 12;
    const int right_w = kWidth - right_x - 12;
    condition_ = new CDevMsgCondition(app, Today(), this);
    condition_->setGeometry(right_x, ManageLook::kTitleHeight + 8, right_w,
                            CDevMsgCondition::kHeight);
    condition_->SetOnSearch([this] { Search(); });

    header_ = new QLabel(this);
    header_->setObjectName("1064");
    header_->setStyleSheet("color: #5A6470; font-size: 14px;");
    const int header_y = ManageLook::kTitleHeight + 8 + CDevMsgCondition::kHeight + 4;
    header_->setGeometry(right_x, header_y, right_w, 24);

    const int grid_y = header_y + 28;
    const int grid_h = kHeight - grid_y - kBottomHeight - 8;
    for (int g = 0; g < 2; ++g) {
        auto* grid = new QTreeWidget(this);
        grid->setObjectName(QString::number(kGridIds[g]));
        grid->setAccessibleName(app.Text(LangTag::DevClientText, kTextResults));
        grid->setRootIsDecorated(false);
        grid->setAllColumnsShowFocus(true);
        grid->setSelectionMode(QAbstractItemView::SingleSelection);
        grid->setColumnCount(kColumns);
        QStringList captions;
        for (int c = 0; c < kColumns - 1; ++c) {
            captions << app.Text(LangTag::DevMessageContent, kColumnCaptions[c]);
        }
        captions << QString();
        grid->setHeaderLabels(captions);
        for (int c = 0; c < kColumns; ++c) {
            grid->setColumnWidth(c, kColumnWidths[c]);
            grid->headerItem()->setTextAlignment(c, Qt::AlignCenter);
        }
        grid->setGeometry(right_x, grid_y, right_w, grid_h);
        // ShowPage adds items in page order and the grid is not sorted, so an item's position in
        // the grid is the row number OpenRow expects.
        connect(grid, &QTreeWidget::itemActivated, this,
                [this, grid](QTreeWidgetItem* item) { OpenRow(grid->indexOfTopLevelItem(item)); });
        connect(grid, &QTreeWidget::itemSelectionChanged, this, [this] { UpdatePlayButton(); });
        grids_[g] = grid;
    }
    header_->setBuddy(grids_[0]);

    int x = right_x;
    const int y = kHeight - kBottomHeight;
    // Lays the bottom row out from left to right by moving x on. It starts at 232 and the play
    // button ends at 932; the right margin begins at 968, which leaves no room for another
    // 100-pixel button.
    auto place = [&](QPushButton* b, int w) {
        b->setGeometry(x, y, w, 30);
        x += w + 4;
    };
    first_ = PagerButton(1015, "|<", app.Text(LangTag::DevClientText, kTextFirstPage), this);
    previous_ = PagerButton(1007, "<", app.Text(LangTag::DevClientText, kTextPreviousPage), this);
    place(first_, 40);
    place(previous_, 40);
    for (int k = 0; k < MessagePaging::kPageButtons; ++k) {
        page_buttons_[k] = PagerButton(kPageIds[k], QString::number(k + 1), QString(), this);
        page_buttons_[k]->setCheckable(true);
        place(page_buttons_[k], 40);
        // Toggled covers the mouse, the keyboard and a screen reader's toggle action; the
        // page shown sets every button's state again.
        connect(page_buttons_[k], &QPushButton::toggled, this, [this, k](bool) {
            // The new checked state is ignored. Clicking the button of the page already shown
            // switches it off, and ShowPage switches it on again.
            paging_.ShowButton(k);
            ShowPage();
        });
    }
    next_ = PagerButton(1013, ">", app.Text(LangTag::DevClientText, kTextNextPage), this);
    last_ = PagerButton(1017, ">|", app.Text(LangTag::DevClientText, kTextLastPage), this);
    place(next_, 40);
    place(last_, 40);
    connect(first_, &QPushButton::clicked, this, [this] {
        paging_.First();
        ShowPage();
    });
    connect(previous_, &QPushButton::clicked, this, [this] {
        paging_.Previous();
        ShowPage();
    });
    connect(next_, &QPushButton::clicked, this, [this] {
        paging_.Next();
        ShowPage();
    });
    connect(last_, &QPushButton::clicked, this, [this] {
        paging_.Last();
        ShowPage();
    });
    x += 24;
    mode_buttons_[0] = PagerButton(1014, app.Text(LangTag::DevClientText, kTextListMode),
                                   app.Text(LangTag::DevClientText, kTextListMode), this);
    mode_buttons_[1] = PagerButton(1008, app.Text(LangTag::DevClientText, kTextSecondListMode),
                                   app.Text(LangTag::DevClientText, kTextSecondListMode), this);
    for (int m = 0; m < 2; ++m) {
        mode_buttons_[m]->setCheckable(true);
        place(mode_buttons_[m], 100);
        // Also runs when the active mode's button is clicked and goes off; SetListMode then checks
        // it again, so one of the two always stays on.
        connect(mode_buttons_[m], &QPushButton::toggled, this, [this, m](bool) { SetListMode(m); });
    }
    // Plays the selected recording: a way to the playback dialog beside double-click and
    // Enter that a screen reader (which can select a row but not double-click it) can take.
    x += 16;
    play_ = PagerButton(kPlayButtonId, app.Text(LangTag::DevClientText, kTextPlaybackPlay),
                        app.Text(LangTag::DevClientText, kTextPlaybackPlay), this);
    place(play_, 100);
    connect(play_, &QPushButton::clicked, this, [this] {
        const int row = SelectedRecordingRow();
        if (row >= 0) {
            OpenRow(row);
        }
    });
    // The timeline of every device, the chosen one first.
    if (TimelineOpenerSlot().open) {
        const QString title = TimelineOpenerSlot().title;
        // x is 980 - 134 = 846 and the button is 92 wide, so it ends at 938, eight pixels before
        // the close button at 946.
        timeline_ = PagerButton(kTimelineButtonId, title, title, this);
        // In the title bar, beside the close button: the bottom row is full.
        timeline_->setGeometry(kWidth - 34 - 100, (ManageLook::kTitleHeight - 26) / 2, 92, 26);
        connect(timeline_, &QPushButton::clicked, this,
                [this] { TimelineOpenerSlot().open(this, current_); });
    }
    SetListMode(0);

    device_wait_.setSingleShot(true);
    device_wait_.setInterval(kDeviceSearchWaitMs);
    connect(&device_wait_, &QTimer::timeout, this, [this] {
        // The device did not finish its list in time: show what arrived.
        TakeDeviceList();
        EndDeviceWait();
    });
    QObject* self = this;
    // The callback only posts a message. The lists and widgets are touched later, when event()
    // handles it, and not from inside the collector's call.
    collector_ =
        RecordSearchCollector::Create([self] { PostMessage(self, kMsgRecordSearchDone, 0, 0); });

    // TabOrder passes over null entries, which covers a dialog without a timeline button.
    ManageLook::TabOrder({tree_->list(), condition_, grids_[0], first_, previous_, page_buttons_[0],
                          page_buttons_[1], page_buttons_[2], page_buttons_[3], next_, last_,
                          mode_buttons_[0], mode_buttons_[1], play_, timeline_, close});
    tree_->Fill();
    paging_.Reset(0, 0);
    ShowPage();
    UpdateHeader();
    // Opening shows something: the first device's events of today (the condition's default
    // day), instead of an empty list until the user finds Search.
    if (tree_->list()->count() > 0) {
        tree_->list()->setCurrentRow(0);
        // If the row change has already reported this device, the call returns at once because
        // current_ is the same.
        SelectDevice(tree_->Selected());
        if (current_ != nullptr) {
            // Runs once control is back in the event loop, after construction has finished. The
            // dialog may have been closed by then, hence the check of open_.
            QTimer::singleShot(0, this, [this] {
                if (open_) {
                    Search();
                }
            });
        }
    }
}

// Repeats the closing steps of done(), because a dialog can be destroyed without ever having been
// closed through it.
CDevMessage::~CDevMessage() {
    open_ = false;
    collector_->Close();
}

void CDevMessage::SetTimelineOpener(TimelineOpener opener) {
    TimelineOpenerSlot() = std::move(opener);
}

void CDevMessage::done(int result) {
    // Closed: answers of a search still running are dropped from here on.
    open_ = false;
    collector_->Close();
    device_wait_.stop();
    QDialog::done(result);
}

// The index is not used; the tree is asked for its selected device instead.
void CDevMessage::OnIndexSelected(int) {
    SelectDevice(tree_->Selected());
}

void CDevMessage::OnDeviceActivated(CCDevInfo* device) {
    SelectDevice(device);
}

// Makes a device the current one and empties the results. Choosing the same device again changes
// nothing, so its results stay on screen.
void CDevMessage::SelectDevice(CCDevInfo* device) {
    if (device == current_) {
        return;
    }
    current_ = device;
    if (device != nullptr) {
        // A recorder's list is searched per disk partition: learn how many it has.
        RecordSearchLibrary::AskPartitions(*device);
    }
    locals_.clear();
    recordings_.clear();
    // The counts must go to zero before ShowPage runs: it indexes both lists by the rows paging
    // gives, without a bounds check, and both lists are now empty.
    paging_.Reset(0, 0);
    ShowPage();
    UpdateHeader();
}

// Reads the total from paging_, so it has to be called after Reset or it shows the previous count.
void CDevMessage::UpdateHeader() {
    if (current_ == nullptr) {
        header_->clear();
        return;
    }
    const bool online = RecordSearchLibrary::Online(*current_);
    header_->setText(Fill3(app_.Text(LangTag::DevMessageContent, kMsgHeader),
                           QString::fromUtf8(FieldText(current_->identity.name).c_str()),
                           app_.Text(LangTag::DevStatusContent, online ? 0 : 1),
                           QString::number(paging_.total())));
    header_->setAccessibleName(header_->text());
}

// Searches the local folders first, then sends the requests to the device and returns without
// waiting for them. The scope decides which folders are walked and whether the device is asked at
// all.
void CDevMessage::Search() {
    if (current_ == nullptr) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextChooseDevice));
        return;
    }
    const DateRange range = condition_->range();
    // A range whose first year is 0 starts no search and leaves the present results on screen.
    if (range.first.year == 0) {
        return;
    }
    const SearchScope scope = condition_->scope();
    const std::string id = FieldText(current_->identity.device_id);
    const std::string alarm_root =
        DataPaths::SettingFolder(app_.settings.alarm_path, app_.data_folder, kDefaultAlarmFolder);
    const std::string pic_root =
        DataPaths::SettingFolder(app_.settings.pic_path, app_.data_folder, kDefaultPictureFolder);
    const std::string rec_root = DataPaths::Join(MediaSettings::Get().rec_path, "RecordFiles");

    std::vector<LocalResult> found;
    // Appends one folder's results to found. The order of the three calls below sets the order of
    // the list, because found is copied backwards: s1 s2 r1 a1 a2 becomes a2 a1 r1 s2 s1.
    auto walk = [&](const std::string& root, ResultKind kind) {
        auto part = MessageFolderWalk::Walk(root, range, id, kind);
        found.insert(found.end(), std::make_move_iterator(part.begin()),
                     std::make_move_iterator(part.end()));
    };
    if (scope == SearchScope::kAll || scope == SearchScope::kSnapshots) {
        walk(pic_root, ResultKind::kSnapshot);
    }
    if (scope == SearchScope::kAll || scope == SearchScope::kRecordings) {
        walk(rec_root, ResultKind::kLocalRecording);
    }
    if (scope == SearchScope::kAll || scope == SearchScope::kAlarmPhotos) {
        walk(alarm_root, ResultKind::kAlarmPhoto);
    }
    // The most recently found first: alarm photos, then local recordings, then snapshots,
    // each newest first.
    locals_.assign(found.rbegin(), found.rend());
    recordings_.clear();

    const bool device_search = scope == SearchScope::kAll || scope == SearchScope::kRecordings;
    RecordSearchLibrary& lib = RecordSearchLibrary::Get();
    const std::vector<int> sources = device_search ? lib.Sources(*current_) : std::vector<int>{};
    // Comes before the first Send, since each request carries the token the collector gives for
    // its source.
    collector_->Begin(sources);
    int sent = 0;
    for (int s : sources) {
        // Counts only the requests that Send reports as sent. If none went out there is no answer
        // to wait for, and the search controls stay usable.
        sent += lib.Send(*current_, s, range, collector_->token(s)) ? 1 : 0;
    }
    if (sent > 0) {
        condition_->search_button()->setEnabled(false);
        condition_->setEnabled(false);
        // Limits the wait: if the device never finishes, the timeout shows what has arrived and
        // enables the controls again.
        device_wait_.start();
        // A device without storage has nothing to wait for: searching again is allowed at
        // once (its answer, if any, still fills the list).
        if (current_->kind() != kKindRecorder && current_->storage_flag == 0) {
            condition_->setEnabled(true);
            condition_->search_button()->setEnabled(true);
        }
    }
    // The local results show at once for pictures, and for a camera whose card is absent;
    // otherwise the end of the device's search shows them with its recordings, in one page.
    const bool pictures_only =
        scope == SearchScope::kAlarmPhotos || scope == SearchScope::kSnapshots;
    // With nothing sent, no later step would show the local results, so they must appear now. A
    // recorder's search does not hold them back either.
    const bool show_now =
        sent == 0 || pictures_only || current_->kind() == kKindRecorder || current_->sd_status == 0;
    // While results are held back the counts are 0, although locals_ is filled. With 7 local files
    // the page stays empty until TakeDeviceList resets the counts to 7 plus the device's
    // recordings.
    paging_.Reset(show_now ? static_cast<int>(locals_.size()) : 0, 0);
    ShowPage();
    UpdateHeader();
}

// Ends a search from either side, the done message or the timeout. It counts locals_ again as
// well, which brings in local results that Search held back.
void CDevMessage::TakeDeviceList() {
    recordings_ = collector_->Take();
    paging_.Reset(static_cast<int>(locals_.size()), static_cast<int>(recordings_.size()));
    ShowPage();
    UpdateHeader();
}

void CDevMessage::EndDeviceWait() {
    // When the done message comes first, the timer is still running. Left alone, it could fire
    // during the next search and end that wait too early.
    device_wait_.stop();
    condition_->setEnabled(true);
    condition_->search_button()->setEnabled(true);
}

bool CDevMessage::event(QEvent* e) {
    if (e->type() == PostedMessage::EventType()) {
        const auto* m = static_cast<PostedMessage*>(e);
        // A message that arrives after closing is consumed without effect, as is a posted message
        // with any other number.
        if (m->msg() == kMsgRecordSearchDone && open_) {
            TakeDeviceList();
            EndDeviceWait();
        }
        return true;
    }
    return QDialog::event(e);
}

QTreeWidget* CDevMessage::CurrentGrid() const {
    return grids_[list_mode_];
}

// mode must be 0 or 1, because it indexes the grids and 1 - mode picks the one to hide. Only the
// visible grid is filled by ShowPage, so the page is built again after each switch.
void CDevMessage::SetListMode(int mode) {
    list_mode_ = mode;
    grids_[mode]->show();
    grids_[1 - mode]->hide();
    for (int m = 0; m < 2; ++m) {
        // Without the blocker, setChecked would emit toggled, whose handler calls this method
        // again.
        const QSignalBlocker block(mode_buttons_[m]);
        mode_buttons_[m]->setChecked(m == mode);
    }
    ShowPage();
}

// Rebuilds the visible grid from the current page and then brings the page buttons and the play
// button into line with it. It reads the lists and never changes them.
void CDevMessage::ShowPage() {
    QTreeWidget* grid = CurrentGrid();
    grid->clear();
    const std::vector<MessagePaging::Row> rows = paging_.CurrentRows();
    for (size_t k = 0; k < rows.size(); ++k) {
        auto* item = new QTreeWidgetItem(grid);
        item->setData(0, kRowRole, static_cast<int>(k));
        QString texts[kColumns - 1];
        QPushButton* action = nullptr;
        if (rows[k].device) {
            const DeviceRecording& r = recordings_[static_cast<size_t>(rows[k].index)];
            const std::time_t t = static_cast<std::time_t>(r.time_s);
            std::tm tm{};
            // The device's time is shown in this computer's time zone, padded to two digits, as in
            // 2024-03-05 and 09:07:02.
            localtime_r(&t, &tm);
            char date[32];
            char time[32];
            std::snprintf(date, sizeof date, "%d-%02d-%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                          tm.tm_mday);
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
            texts[0] = date;
            texts[1] = time;
            texts[2] = app_.Text(LangTag::DevMessageContent,
                                 TypeTextEntry(ResultKind::kDeviceRecording, 0));
            texts[3] = QString::fromUtf8(r.name.c_str());
            action = new QPushButton(app_.Text(LangTag::DevClientText, kTextDownload));
            action->setObjectName(QString::number(kDownloadButtonId));
            // The button keeps its own copy. A reference into recordings_ would dangle once the
            // next search replaces that list.
            const DeviceRecording copy = r;
            connect(action, &QPushButton::clicked, this, [this, copy] { Download(copy); });
        } else {
            const LocalResult& r = locals_[static_cast<size_t>(rows[k].index)];
            texts[0] = DateText(r.date);
            texts[1] = TimeText(r.time);
            texts[2] = app_.Text(LangTag::DevMessageContent, TypeTextEntry(r.kind, r.alarm_code));
            texts[3] = QString::fromUtf8(r.file_name.c_str());
            // Local recordings get no button here: they are played by activating the row or with
            // the play button.
            if (r.kind != ResultKind::kLocalRecording) {
                action = new QPushButton(app_.Text(LangTag::DevClientText, kTextOpenResult));
                action->setObjectName(QString::number(kOpenButtonId));
                const int row = static_cast<int>(k);
                connect(action, &QPushButton::clicked, this, [this, row] { OpenRow(row); });
            }
        }
        for (int c = 0; c < kColumns - 1; ++c) {
            item->setText(c, texts[c]);
            item->setTextAlignment(c, Qt::AlignCenter);
        }
        if (action != nullptr) {
            // Many rows have a button with the same caption; adding the file name lets a screen
            // reader tell them apart.
            action->setAccessibleName(action->text() + " " + texts[3]);
            action->setAutoDefault(false);
            // The grid takes ownership of the button, which is why it was created without a
            // parent.
            grid->setItemWidget(item, kColumns - 1, action);
        }
    }
    const auto labels = paging_.ButtonLabels();
    const int selected = paging_.SelectedButton();
    for (int k = 0; k < MessagePaging::kPageButtons; ++k) {
        const QString number = QString::number(labels[k]);
        page_buttons_[k]->setText(number);
        page_buttons_[k]->setAccessibleName(
            ManageLook::Fill(app_.Text(LangTag::DevClientText, kTextPageNumber), number));
        // Keeps setChecked from emitting toggled, which would turn the page and come back into
        // ShowPage.
        const QSignalBlocker block(page_buttons_[k]);
        // When current() is 0 no button is checked, whatever SelectedButton returns.
        page_buttons_[k]->setChecked(k == selected && paging_.current() > 0);
    }
    UpdatePlayButton();
}

// Returns the position on the page, ready for OpenRow, or -1 when nothing is selected or the row
// is a picture.
int CDevMessage::SelectedRecordingRow() const {
    const QList<QTreeWidgetItem*> selected = CurrentGrid()->selectedItems();
    if (selected.isEmpty()) {
        return -1;
    }
    const int k = selected.front()->data(0, kRowRole).toInt();
    const std::vector<MessagePaging::Row> rows = paging_.CurrentRows();
    if (k < 0 || static_cast<size_t>(k) >= rows.size()) {
        return -1;
    }
    // Asked also while a page is rebuilt: the row may point past lists already replaced.
    const auto index = static_cast<size_t>(rows[k].index);
    if (rows[k].device) {
        return index < recordings_.size() ? k : -1;
    }
    return index < locals_.size() && locals_[index].kind == ResultKind::kLocalRecording ? k : -1;
}

void CDevMessage::UpdatePlayButton() {
    // The grids are connected to this method before play_ is created, so a call may come while
    // there is no button yet.
    if (play_ != nullptr) {
        play_->setEnabled(SelectedRecordingRow() >= 0);
    }
}

// Pictures open in the desktop's own viewer and recordings go to MessageHandoff. k is checked
// first, because looking up an unknown item in a grid gives -1.
void CDevMessage::OpenRow(int k) {
    const std::vector<MessagePaging::Row> rows = paging_.CurrentRows();
    if (k < 0 || static_cast<size_t>(k) >= rows.size()) {
        return;
    }
    MessageHandoff::PlayRequest request;
    request.parent = this;
    // The kind decides, never the text shown for it.
    if (rows[k].device) {
        request.device = current_;
        request.recording = recordings_[static_cast<size_t>(rows[k].index)];
    } else {
        const LocalResult& r = locals_[static_cast<size_t>(rows[k].index)];
        if (r.kind != ResultKind::kLocalRecording) {
            if (!QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(r.path)))) {
                CCMessageBox::Show(
                    this, ManageLook::Fill(app_.Text(LangTag::DevClientText, kTextCannotOpen),
                                           QString::fromStdString(r.file_name)));
            }
            return;
        }
        // A local file is sent with the current device as well; local_path is filled only for a
        // local file and recording only for one on the device.
        request.device = current_;
        request.local_path = r.path;
    }
    const MessageHandoff::Result result = MessageHandoff::Play(request);
    if (result == MessageHandoff::Result::kNotAvailable) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextPlayUnavailable));
    } else if (result == MessageHandoff::Result::kFailed) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextPlayFailed));
    }
}

// Only kNotAvailable leads to a message here; any other result passes without one.
void CDevMessage::Download(const DeviceRecording& recording) {
    if (current_ == nullptr) {
        return;
    }
    if (MessageHandoff::Download(*current_, recording) == MessageHandoff::Result::kNotAvailable) {
        CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextDownloadUnavailable));
    }
}

void CDevMessage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // As the pager buttons are not auto-default, they leave Enter to the dialog. The focused
        // button is clicked here, and returning keeps QDialog from acting on the same key.
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget())) {
            button->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);  // Escape closes
}

void CDevMessage::paintEvent(QPaintEvent*) {
    ManageLook::PaintFrame(this);
}

void CDevMessage::mousePressEvent(QMouseEvent* event) {
    // Presses that no child widget takes, such as those on the title label, arrive here and move
    // the window.
    ManageLook::StartDrag(this, event);
}

}  // namespace vantor::client
