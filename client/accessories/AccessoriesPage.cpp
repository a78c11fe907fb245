#include "AccessoriesPage.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "AccessoryEdits.h"
#include "CMultiDeviceSetting.h"
#include "FoundCodes.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/QtText.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/LanguageTables.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "morsk_records.h"

namespace vantor::client {

namespace {

// Sensor tabs: the kind's entry in the sensor texts; the remote tab has its own section.
struct Kind {
    int zone;
    int title;   // WvrTabTitle
    int prefix;  // WvrAddSensor (sensors) / WvrAddRemote (remote)
};
// The order sets both the order of the tabs and the index in tab_, which the constructor fills in
// step with this table.
constexpr Kind kKinds[] = {
    {AccessoryTable::kRemote, 1, 4}, {AccessoryTable::kDoor, 2, 1}, {AccessoryTable::kPir, 3, 8},
    {AccessoryTable::kSmoke, 4, 9},  {AccessoryTable::kGas, 5, 10},
};

}  // namespace

unsigned AccessoriesPage::FoundCodesMessage() {
    return kMsgNasParamFirst + 2;
}

unsigned AccessoriesPage::TableMessage() {
    return kMsgNasParamFirst + 3;
}

// The two CMultiDeviceSetting messages are claimed as well, because OnRecord passes them on to the
// channels tab.
bool AccessoriesPage::Handles(unsigned msg) {
    return msg == FoundCodesMessage() || msg == TableMessage() ||
           msg == CMultiDeviceSetting::FoundMessage() ||
           msg == CMultiDeviceSetting::ChannelsMessage();
}

AccessoriesPage::AccessoriesPage(const AppContext& app, CCDevInfo* device, QWidget* parent)
    : QWidget(parent),
      app_(app),
      device_(device),
      wait_(this, [this](SetResultWait::Outcome outcome, int) { OnWriteDone(outcome); }) {
    const QString title = app_.Text(LangTag::DevParamTitle, 12);
    setAccessibleName(title);
    auto* outer = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet("font-weight: 600; font-size: 14px;");
    outer->addWidget(heading);
    tabs_ = new QTabWidget(this);
    outer->addWidget(tabs_, 1);
    channels_ = new CMultiDeviceSetting(app_, device_, tabs_);
    const QString channels_title = app_.Text(LangTag::WvrTabTitle, 0);
    channels_->setAccessibleName(channels_title);
    tabs_->addTab(channels_, channels_title);
    // Sized once, before any tab is made: MakeTab works out a tab's index from its address in this
    // vector, and the slots look the tab up by that index later.
    tab_.resize(std::size(kKinds));
    for (size_t i = 0; i < std::size(kKinds); ++i) {
        Tab& t = tab_[i];
        t.zone = kKinds[i].zone;
        t.prefix = t.zone == AccessoryTable::kRemote
                       ? app_.Text(LangTag::WvrAddRemote, kKinds[i].prefix)
                       : app_.Text(LangTag::WvrAddSensor, kKinds[i].prefix);
        QWidget* w = MakeTab(t);
        const QString name = app_.Text(LangTag::WvrTabTitle, kKinds[i].title);
        w->setAccessibleName(name);
        tabs_->addTab(w, name);
    }
    status_ = new QLabel(this);
    status_->setWordWrap(true);
    outer->addWidget(status_);
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, [this] { OnTick(); });
    // Connected after the tabs are added, because adding the first one already changes the current
    // index and would refresh the channels during construction.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (tabs_->widget(index) == channels_) {
            channels_->Refresh();
        }
    });
    // Has to come last, since it writes to widgets of every tab. Until a table is loaded it leaves
    // the refresh buttons disabled.
    ShowTable();
}

// Builds one tab and keeps in t the widgets that later methods read or change. Sensor and remote
// texts stand in separate language sections with different numbering, so sensor_text takes an
// entry for each and picks by zone.
QWidget* AccessoriesPage::MakeTab(Tab& t) {
    const bool remote = t.zone == AccessoryTable::kRemote;
    const auto sensor_text = [this, remote](int sensor_entry, int remote_entry) {
        return remote ? app_.Text(LangTag::WvrAddRemote, remote_entry)
                      : app_.Text(LangTag::WvrAddSensor, sensor_entry);
    };
    auto* w = new QWidget;
    auto* v = new QVBoxLayout(w);
    auto* grid = new QGridLayout;
    int row = 0;
    if (remote) {
        t.remote = new QComboBox(w);
        for (int r = 0; r < AccessoryTable::kRemotes; ++r) {
            t.remote->addItem(QString("%1 %2").arg(t.prefix).arg(r + 1));
        }
        t.remote->setAccessibleName(app_.Text(LangTag::DevClientText, kTextAccessoryRemote));
        t.remote_name = new QLineEdit(w);
        t.remote_name->setAccessibleName(app_.Text(LangTag::WvrAddRemote, 8));
        auto* rename = new QPushButton(sensor_text(4, 7), w);
        rename->setAccessibleName(
            QString("%1: %2").arg(rename->text(), app_.Text(LangTag::WvrAddRemote, 8)));
        grid->addWidget(t.remote, row, 0);
        grid->addWidget(t.remote_name, row, 1);
        grid->addWidget(rename, row, 2);
        ++row;
        // Connected after the items are added: the first item changes the current index, and
        // ShowTable would then run while name fields and other tabs do not exist yet.
        connect(t.remote, &QComboBox::currentIndexChanged, this, [this] { ShowTable(); });
        const int index = static_cast<int>(&t - tab_.data());
        // A remote is renamed as a whole, so Rename ignores the position here and -1 stands for
        // none.
        connect(rename, &QPushButton::clicked, this, [this, index] { Rename(tab_[index], -1); });
    }
    t.positions = new QButtonGroup(w);
    const int index = static_cast<int>(&t - tab_.data());
    for (int p = 0; p < AccessoryTable::kSensorPositions; ++p) {
        const QString label = remote ? app_.Text(LangTag::WvrAddRemote, p)
                                     : QString("%1 %2").arg(t.prefix).arg(p + 1);
        auto* radio = new QRadioButton(label, w);
        radio->setAccessibleName(label);
        // The button's id is its position, which lets Position() use checkedId() directly.
        t.positions->addButton(radio, p);
        t.names[static_cast<size_t>(p)] = new QLineEdit(w);
        t.names[static_cast<size_t>(p)]->setAccessibleName(
            app_.Text(LangTag::DevClientText, kTextAccessoryNameOf).arg(label));
        grid->addWidget(radio, row, 0);
        grid->addWidget(t.names[static_cast<size_t>(p)], row, 1);
        if (remote) {
            t.names[static_cast<size_t>(p)]->setReadOnly(true);  // a remote is named as a whole
        } else {
            auto* rename = new QPushButton(sensor_text(4, 7), w);
            rename->setAccessibleName(QString("%1: %2").arg(rename->text(), label));
            grid->addWidget(rename, row, 2);
            connect(rename, &QPushButton::clicked, this,
                    [this, index, p] { Rename(tab_[index], p); });
        }
        ++row;
    }
    // The group is exclusive, so once a button is checked the user can change the choice but not
    // empty it.
    t.positions->button(0)->setChecked(true);
    v->addLayout(grid);

    t.found = new QListWidget(w);
    t.found->setAccessibleName(sensor_text(2, 5));
    v->addWidget(new QLabel(sensor_text(2, 5), w));
    v->addWidget(t.found, 1);
    connect(t.found, &QListWidget::itemActivated, this, [this, index](QListWidgetItem* item) {
        Pair(tab_[index], tab_[index].found->row(item));
    });

    auto* wait_row = new QHBoxLayout;
    t.wait = new QLabel(app_.Text(LangTag::WvrAddSensor, 0), w);
    t.seconds = new QLabel(w);
    t.seconds->setAccessibleName(app_.Text(LangTag::DevClientText, kTextAccessorySecondsLeft));
    t.wait->hide();
    t.seconds->hide();
    wait_row->addWidget(t.wait);
    wait_row->addWidget(t.seconds);
    wait_row->addStretch(1);
    v->addLayout(wait_row);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    t.search = new QPushButton(sensor_text(3, 6), w);
    auto* clear = new QPushButton(sensor_text(6, 10), w);
    t.refresh = new QPushButton(sensor_text(7, 11), w);
    for (QPushButton* b : {t.search, clear, t.refresh}) {
        b->setAccessibleName(b->text());
        // In a dialog, Enter pressed in a name field could otherwise trigger one of these buttons.
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    v->addLayout(buttons);
    connect(t.search, &QPushButton::clicked, this, [this] { Search(); });
    connect(clear, &QPushButton::clicked, this, [this, index] { Clear(tab_[index]); });
    connect(t.refresh, &QPushButton::clicked, this, [this] { Refresh(); });
    return w;
}

void AccessoriesPage::OnRecord(unsigned msg, const unsigned char* record, size_t length) {
    if (msg == CMultiDeviceSetting::FoundMessage() ||
        msg == CMultiDeviceSetting::ChannelsMessage()) {
        channels_->OnRecord(msg, record, length);
    } else if (msg == FoundCodesMessage()) {
        // Each record replaces the whole list, so the rows must be redrawn at once to match the
        // codes again.
        codes_ = FoundCodes::Parse(record, length);
        ShowFound();
    } else if (msg == TableMessage()) {
        table_.Load(record, length);
        ShowTable();
    }
}

// Writes the table's names over all name fields, including text typed but not yet sent. It also
// enables the refresh buttons that Refresh() disabled, once a table is loaded.
void AccessoriesPage::ShowTable() {
    const QString empty_sensor = app_.Text(LangTag::WvrAddSensor, 5);
    const QString empty_button = app_.Text(LangTag::WvrAddRemote, 9);
    for (Tab& t : tab_) {
        t.refresh->setEnabled(table_.loaded() && device_ != nullptr);
        const bool remote = t.zone == AccessoryTable::kRemote;
        QString remote_name;
        for (int p = 0; p < AccessoryTable::kSensorPositions; ++p) {
            // A remote takes up one table position for each of its buttons, so the selected remote
            // and the button p together give the position.
            const int pos =
                remote ? AccessoryTable::RemotePosition(t.remote->currentIndex(), p) : p;
            const AccessoryEntry e = table_.Entry(t.zone, pos);
            t.names[static_cast<size_t>(p)]->setText(
                e.in_use ? Utf8(e.name) : (remote ? empty_button : empty_sensor));
            if (e.in_use) {
                remote_name = Utf8(e.name);  // the highest-numbered button in use
            }
        }
        if (remote) {
            t.remote_name->setText(remote_name.isEmpty() ? empty_button : remote_name);
        }
    }
}

// Each tab lists all the found codes under its own prefix, as the tab the user picks a code in
// decides the zone it is paired to. Row i must stand for codes_[i], because Pair() uses the row as
// the index.
void AccessoriesPage::ShowFound() {
    for (Tab& t : tab_) {
        t.found->clear();
        for (size_t i = 0; i < codes_.size(); ++i) {
            auto* item = new QListWidgetItem(QString("%1 %2").arg(t.prefix).arg(i + 1), t.found);
            item->setTextAlignment(Qt::AlignCenter);
        }
    }
}

void AccessoriesPage::Search() {
    // If the countdown does not start, the codes already found stay listed and no request is sent.
    if (device_ == nullptr || !countdown_.Start()) {
        return;
    }
    // Emptied before the request, so that a row left from an earlier search cannot be paired while
    // the new one begins.
    codes_.clear();
    ShowFound();
    device_->RequestParam(NAS_SEARCH_ALARM_DEVICE);
    ShowCountdown();
    tick_.start();
}

void AccessoriesPage::OnTick() {
    // The list is requested once, when the countdown ends. Without the stop, the timer would keep
    // firing every second.
    if (countdown_.Tick()) {
        tick_.stop();
        if (device_ != nullptr) {
            device_->RequestParam(NAS_GET_ALARM_LIST);
        }
    }
    // Also needed after the last tick, to hide the countdown and enable the search buttons again.
    ShowCountdown();
}

// Updates every tab, because there is one countdown for all: a search begun in one tab disables
// the search button in the others too.
void AccessoriesPage::ShowCountdown() {
    const bool on = countdown_.running();
    for (Tab& t : tab_) {
        t.wait->setVisible(on);
        t.seconds->setVisible(on);
        t.seconds->setText(QString::number(countdown_.remaining()));
        t.search->setEnabled(!on);
    }
}

// The table position chosen in the tab. For a sensor this is the checked button's id, or -1 when
// none is checked, which Clear() tests for.
int AccessoriesPage::Position(const Tab& t) const {
    const int checked = t.positions->checkedId();
    if (t.zone == AccessoryTable::kRemote) {
        return AccessoryTable::RemotePosition(t.remote->currentIndex(), checked);
    }
    return checked;
}

void AccessoriesPage::Pair(const Tab& t, int row) {
    if (device_ == nullptr || row < 0 || static_cast<size_t>(row) >= codes_.size()) {
        return;
    }
    // The row's text, the prefix and a number from 1, is passed on as the accessory's name: the
    // third row gives the prefix followed by 3.
    const QString name = t.found->item(row)->text();
    const PairingPlan plan = AccessoryEdits::Pair(table_, t.zone, Position(t),
                                                  codes_[static_cast<size_t>(row)], Std(name));
    if (!plan.valid) {
        return;
    }
    // The question names the accessory that would be replaced, and a refusal returns before
    // anything is sent.
    if (plan.confirm) {
        const QString ask =
            app_.Text(LangTag::DevClientText, kTextAccessoryReplaceAsk)
                .arg(t.positions->checkedButton()->text(), Utf8(plan.replaced.name));
        if (!CCMessageBox::Show(this, ask, true)) {
            return;
        }
    }
    Run({plan.record});
}

// A remote's name is kept in the entries of its buttons, where ShowTable() reads it, so renaming
// one can take several records. A sensor's position comes from the row whose button was pressed,
// not from the checked one.
void AccessoriesPage::Rename(const Tab& t, int position) {
    if (t.zone == AccessoryTable::kRemote) {
        Run(AccessoryEdits::RenameRemote(table_, t.remote->currentIndex(),
                                         Std(t.remote_name->text())));
    } else {
        Run(AccessoryEdits::RenameSensor(table_, t.zone, position,
                                         Std(t.names[static_cast<size_t>(position)]->text())));
    }
}

void AccessoriesPage::Clear(const Tab& t) {
    if (t.zone == AccessoryTable::kRemote) {
        Run(AccessoryEdits::ClearRemote(table_, t.remote->currentIndex()));
    } else {
        // There is one clear button for the whole tab, so the checked position decides which
        // sensor is cleared.
        const int p = Position(t);
        if (p >= 0) {
            Run(AccessoryEdits::ClearSensor(table_, t.zone, p,
                                            Std(t.names[static_cast<size_t>(p)]->text())));
        }
    }
}

// Starts a batch unless one is running. An edit made in the meantime is dropped, not queued, so
// the user has to repeat it.
void AccessoriesPage::Run(std::vector<NasAlarmValue> records) {
    // A position not in use has nothing to rename or clear: nothing is sent, nothing shown.
    if (device_ == nullptr || batch_.state() == WriteBatch::State::kRunning || records.empty()) {
        return;
    }
    // Removes the result of the previous batch, so that a text shown later belongs to this one.
    status_->clear();
    batch_.Start(std::move(records));
    SendNext();
}

// Sends one record and leaves the next to OnWriteDone(), so wait_ has a single write to follow at
// a time. Run() has already checked that device_ is not null.
void AccessoriesPage::SendNext() {
    const NasAlarmValue* r = batch_.Next();
    if (r == nullptr) {
        return;
    }
    const int result = device_->WriteParam(NAS_SET_ALARM_VALUE, r);
    wait_.Begin(device_, NAS_SET_ALARM_VALUE, result);
}

void AccessoriesPage::OnWriteDone(SetResultWait::Outcome outcome) {
    // The outcome is stored in the batch as a plain number, which is turned back into an outcome
    // below when the batch has failed.
    batch_.Done(outcome == SetResultWait::Outcome::kSucceeded, static_cast<int>(outcome));
    if (batch_.state() == WriteBatch::State::kRunning) {
        SendNext();
        return;
    }
    // A failed batch shows the text for the outcome that stopped it, so the user sees the cause
    // and not just that something failed.
    const auto shown = batch_.state() == WriteBatch::State::kSucceeded
                           ? SetResultWait::Outcome::kSucceeded
                           : static_cast<SetResultWait::Outcome>(batch_.failure());
    status_->setText(app_.Text(LangTag::DevClientText, SetResultWait::TextEntry(shown)));
    // The table is read back after a failure too, as part of the batch may have been written: if
    // the second of three records fails, the first has already changed the device.
    Refresh();
}

bool AccessoriesPage::FeedResult(const PostedMessage& m) {
    // This page's own wait comes first; the channels tab is offered only results that wait_ does
    // not take.
    return wait_.Feed(m) || channels_->FeedResult(m);
}

void AccessoriesPage::Refresh() {
    if (device_ == nullptr) {
        return;
    }
    for (Tab& t : tab_) {
        t.refresh->setEnabled(false);  // until the table arrives
    }
    device_->RequestParam(NAS_GET_ACCESSORIES);
}

void AccessoriesPage::Opened() {
    Refresh();
    // The channels tab is otherwise refreshed when it becomes current. If it already is when the
    // page opens, no such signal comes, so it is refreshed here.
    if (tabs_->currentWidget() == channels_) {
        channels_->Refresh();
    }
}

QString AccessoriesPage::StatusText() const {
    return status_->text();
}

}  // namespace vantor::client
