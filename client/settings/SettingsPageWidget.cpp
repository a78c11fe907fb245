/*
 * Builds a settings form from a page layout and moves its contents to and from a map of text
 * values. The constructor makes one control per field and files it in controls_ under the field's
 * key; SetValues and Values walk the same fields and use the control's type to convert in each
 * direction. A signal that arrives outside SetValues marks the page as edited, which Touched
 * reports together with the schedule grid's own flag. The page starts as not loaded, with its
 * write buttons disabled, until SetLoaded(true).
 */
#include "SettingsPageWidget.h"

#include "FirmwareTexts.h"
#include "MailPresets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QVBoxLayout>

#include "ScheduleGrid.h"
#include "TimeZones.h"
#include "client/controls/QtText.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"

namespace vantor::client {

namespace {

constexpr const char* kValueProperty = "vantorFormValue";  // a label's value as the form has it
constexpr int kDayNamesEntry = 18;                         // DevParamSD 18-24: Sunday to Saturday
// The box built from this list shows the first name until SetValues puts another text in.
constexpr const char* kNtpServers[] = {"pool.ntp.org", "time.nist.gov", "time.google.com",
                                       "europe.pool.ntp.org"};

}  // namespace

// app and layout are kept by reference, so both must outlive the page. The steps below depend on
// order: the controls come first, then the wiring that looks them up by key, then the status label
// and buttons, and last the SetLoaded call that uses them.
SettingsPageWidget::SettingsPageWidget(const AppContext& app, const PageLayout& layout,
                                       Actions actions, QWidget* parent, int placeholder_entry)
    : QWidget(parent), app_(app), layout_(layout), actions_(std::move(actions)) {
    auto* outer = new QVBoxLayout(this);
    const QString title =
        app_.Text(LangTag::DevParamTitle, SettingsPageTables::TitleEntry(layout.page));
    setAccessibleName(title);
    auto* heading = new QLabel(title, this);
    heading->setStyleSheet("font-weight: 600; font-size: 14px;");
    outer->addWidget(heading);
    // Returning here leaves the status label and the button pointers null, which is why the
    // setters further down test them before use.
    if (layout.fields.empty()) {
        auto* text = new QLabel(app_.Text(LangTag::DevClientText, placeholder_entry), this);
        text->setWordWrap(true);
        outer->addWidget(text);
        outer->addStretch(1);
        return;
    }

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    auto* form = new QFormLayout(body);
    form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
    // The clock is no field of the layout: it is not in controls_, so Values never returns it, and
    // SetDeviceClock is what fills it.
    if (layout.page == SettingsPage::kTime) {
        clock_ = new QLabel(body);
        clock_->setAccessibleName(app_.Text(LangTag::DevParamTime, 0));
        clock_->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        clock_->setFocusPolicy(Qt::StrongFocus);
        form->addRow(app_.Text(LangTag::DevParamTime, 0), clock_);
    }
    for (const FieldLayout& f : layout.fields) {
        QWidget* control = MakeControl(f);
        control->setParent(body);
        const QString caption = Caption(f);
        control->setAccessibleName(caption);
        if (auto* box = qobject_cast<QComboBox*>(control); box != nullptr && box->isEditable()) {
            box->lineEdit()->setAccessibleName(caption);  // the box itself reads its text out
        }
        controls_[f.key] = control;
        // Every change that is not the device's own values being shown is the user's (a pick
        // from the Wi-Fi scan list included).
        const auto touched = [this] {
            // filling_ is read when the signal arrives. Signals within one thread run inside the
            // setter that raises them, so those caused by SetValues still find it true.
            if (!filling_) {
                touched_ = true;
            }
        };
        if (auto* e = qobject_cast<QLineEdit*>(control)) {
            // textChanged also fires for text set by code, so a network picked from the scan list
            // counts as an edit; textEdited would miss it. The schedule grid gets no connection
            // here, since it tracks its own changes.
            connect(e, &QLineEdit::textChanged, this, touched);
        } else if (auto* c = qobject_cast<QCheckBox*>(control)) {
            connect(c, &QCheckBox::toggled, this, touched);
        } else if (auto* c = qobject_cast<QComboBox*>(control)) {
            connect(c, &QComboBox::currentIndexChanged, this, touched);
            // Typing in an editable box need not change its index, so the text has a signal of its
            // own.
            connect(c, &QComboBox::editTextChanged, this, touched);
        }
        // A check box carries its caption itself, so the label column stays empty.
        if (f.kind == FieldKind::kCheck) {
            form->addRow(QString(), control);
        } else if (f.kind == FieldKind::kSchedule) {
            // The grid gets a whole row below its caption instead of sharing the row with it.
            form->addRow(new QLabel(caption, body));
            form->addRow(control);
        } else {
            auto* label = new QLabel(caption, body);
            label->setBuddy(control);
            form->addRow(label, control);
        }
    }
    // The wiring finds its controls by key, so it has to wait until the loop has made them.
    if (layout.page == SettingsPage::kMail) {
        WireMailPresets();
    }
    // A field that only matters while a switch is on follows the switch.
    for (const FieldLayout& f : layout.fields) {
        if (f.shown_by == nullptr) {
            continue;
        }
        // A key without a control gives null here, qobject_cast passes the null on, and the field
        // then simply stays visible.
        auto* sw = qobject_cast<QCheckBox*>(controls_[f.shown_by]);
        QWidget* control = controls_[f.key];
        if (sw == nullptr) {
            continue;
        }
        // toggled fires only on a change, so the starting state has to be applied once by hand. A
        // hidden row keeps its control and value, and Values still returns it.
        form->setRowVisible(control, sw->isChecked());
        connect(sw, &QCheckBox::toggled, this,
                [form, control](bool on) { form->setRowVisible(control, on); });
    }
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    if (layout.page == SettingsPage::kWifi) {
        scan_list_ = new QTableWidget(0, 3, this);
        scan_list_->setTabKeyNavigation(false);  // arrows choose a network; Tab goes on
        scan_list_->setHorizontalHeaderLabels({"ID", "SSID", "MAC"});
        scan_list_->setColumnWidth(0, 80);
        scan_list_->setColumnWidth(1, 200);
        scan_list_->setColumnWidth(2, 200);
        scan_list_->verticalHeader()->hide();
        scan_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        scan_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
        scan_list_->setSelectionMode(QAbstractItemView::SingleSelection);
        scan_list_->setAccessibleName(app_.Text(LangTag::DevClientText, kTextSettingsScanResults));
        scan_list_->setMaximumHeight(140);
        // Row numbers index networks_ directly, because SetScanResults fills the table and the
        // vector in the same order. With three networks, rows 0 to 2 are accepted and row 3 is
        // ignored.
        auto pick = [this](int row) {
            if (row < 0 || static_cast<size_t>(row) >= networks_.size()) {
                return;
            }
            const ScannedNetwork& n = networks_[static_cast<size_t>(row)];
            if (auto* ssid = qobject_cast<QLineEdit*>(controls_["ssid"])) {
                ssid->setText(Utf8(n.ssid));
            }
            const FieldLayout* enc = SettingsPageTables::Find(layout_, "encrypt");
            auto* box = qobject_cast<QComboBox*>(controls_["encrypt"]);
            if (enc != nullptr && box != nullptr) {
                // The box works with list positions while the scan reports a security value, so
                // the value is translated first. One without a matching choice leaves the current
                // selection alone.
                const int i = RecordForm::ChoiceIndex(*enc, n.security);
                if (i >= 0) {
                    box->setCurrentIndex(i);
                }
            }
        };
        // Activation covers the keyboard and the click covers the mouse. Where a desktop activates
        // on a single click both run, which does no harm, as the second pick sets the same values
        // again.
        connect(scan_list_, &QTableWidget::cellActivated, this,
                [pick](int row, int) { pick(row); });
        connect(scan_list_, &QTableWidget::cellClicked, this, [pick](int row, int) { pick(row); });
        outer->addWidget(scan_list_);
    }

    status_ = new QLabel(this);
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    outer->addWidget(status_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    // Buttons start disabled, and those meant to work without a record are enabled by their
    // caller. The lambda holds its own copy of act, since the parameter is gone by the time of a
    // click; the test matters because calling an empty std::function throws.
    auto add_button = [this, buttons](const QString& text, const std::function<void()>& act) {
        auto* b = new QPushButton(text, this);
        b->setAccessibleName(text);
        b->setEnabled(false);
        connect(b, &QPushButton::clicked, this, [act] {
            if (act) {
                act();
            }
        });
        buttons->addWidget(b);
        return b;
    };
    if (layout.page == SettingsPage::kTime) {
        sync_ = add_button(app_.Text(LangTag::DevParamTime, 4), actions_.sync_time);
    } else if (layout.page == SettingsPage::kStorage) {
        format_ = add_button(app_.Text(LangTag::DevParamSD, 15), actions_.format);
    } else if (layout.page == SettingsPage::kWifi) {
        scan_ = add_button(app_.Text(LangTag::DevParamWifi, 12), actions_.scan);
    } else if (layout.page == SettingsPage::kNasAlarm) {
        // The whole schedule at once, and the recorder's values again (edits dropped).
        if (schedule_ != nullptr) {
            // Position 0 puts the box left of the stretch, away from the buttons. It is not in
            // controls_, so it changes the form only through the grid.
            auto* all =
                new QCheckBox(app_.Text(LangTag::DevClientText, kTextNasAlarmSelectAll), this);
            all->setObjectName("1188");
            all->setAccessibleName(all->text());
            connect(all, &QCheckBox::toggled, this, [this](bool on) { schedule_->SetAll(on); });
            buttons->insertWidget(0, all);
        }
        QPushButton* refresh =
            add_button(app_.Text(LangTag::DevClientText, kTextNasAlarmRefresh), actions_.refresh);
        refresh->setObjectName("1126");
        // No member keeps this button, so SetLoaded cannot disable it and it works before a record
        // has arrived.
        refresh->setEnabled(true);
    } else if (layout.page == SettingsPage::kInfo && actions_.upgrade) {
        // Needs no record of the page: the upgrade reads the device's version itself.
        add_button(app_.Text(LangTag::DevClientText, kTextFwButton), actions_.upgrade)
            ->setEnabled(true);
    }
    // A page that shows only what the device reports has nothing to apply.
    if (SettingsPageTables::Writes(layout)) {
        // apply_ stays null on pages without anything to write, and SetLoaded skips it there.
        apply_ = add_button(app_.Text(LangTag::DevClientText, kTextSettingsApply), actions_.apply);
        apply_->setDefault(true);
    }
    outer->addLayout(buttons);
    // Comes last because it needs the finished buttons and the status label, where it shows the
    // loading text.
    SetLoaded(false);
}

// Links the sender address to the server, port and security fields. Both signals used on the
// sender fire only for user actions, not for setters, so SetValues can show a stored address
// without replacing the stored server settings.
void SettingsPageWidget::WireMailPresets() {
    auto* sender = qobject_cast<QComboBox*>(controls_["sender"]);
    auto* server = qobject_cast<QLineEdit*>(controls_["svr"]);
    auto* port = qobject_cast<QLineEdit*>(controls_["port"]);
    auto* security = qobject_cast<QComboBox*>(controls_["ssl"]);
    if (sender == nullptr || server == nullptr || port == nullptr || security == nullptr) {
        return;
    }
    // The offers follow the local part typed; the text and the cursor stay where they were.
    connect(sender->lineEdit(), &QLineEdit::textEdited, this, [sender](const QString& text) {
        // The cursor is saved first because clear() also empties the edit field.
        const int cursor = sender->lineEdit()->cursorPosition();
        // Rebuilding the list changes index and text several times; without the blocker each step
        // would be announced as a change of the sender.
        const QSignalBlocker block(sender);
        sender->clear();
        for (const std::string& offer : MailPresets::Offers(text.toStdString())) {
            sender->addItem(QString::fromStdString(offer));
        }
        sender->setCurrentIndex(-1);  // the first arrow press takes the first offer
        // Has to follow setCurrentIndex(-1), which empties the text of an editable box. Setting
        // the text moves the cursor to its end, so the cursor is restored after it: someone typing
        // at position 2 stays at position 2.
        sender->setEditText(text);
        sender->lineEdit()->setCursorPosition(cursor);
    });
    connect(sender, &QComboBox::activated, this, [=, this](int index) {
        const QString address = index >= 0 ? sender->itemText(index) : sender->currentText();
        sender->setEditText(address);
        // A known provider sets server, security and port together. For another address only the
        // port changes, to the plain one, and the server and security stay as they were.
        if (const MailPreset* p = MailPresets::ForAddress(address.toStdString())) {
            server->setText(QString::fromUtf8(p->server));
            security->setCurrentIndex(p->security);
            port->setText(QString::number(p->port));
        } else {
            port->setText(QString::number(MailPresets::kPlainPort));
        }
        // Set outright, because the setters above emit nothing when a field already holds the same
        // value.
        touched_ = true;
    });
}

QString SettingsPageWidget::ShownValue(const FieldLayout& f, const QString& value) const {
    // A state shows its language text; a value without one (a state the table does not
    // know) shows as the number.
    if (f.kind != FieldKind::kReadOnlyInt || f.choices.empty()) {
        return value;
    }
    bool number = false;
    const int32_t v = value.toInt(&number);
    // Text that is no number is given index -1 and so comes back unchanged, as does a number
    // without a matching choice.
    const int i = number ? RecordForm::ChoiceIndex(f, v) : -1;
    if (i < 0 || static_cast<size_t>(i) >= f.choices.size()) {
        return value;
    }
    // The type needs its full name here, because inside the class Caption means the method.
    const vantor::client::Caption& c = f.choices[static_cast<size_t>(i)];
    // A negative entry marks a fixed text that is the same in every language; otherwise tag and
    // entry select the text in the language tables.
    return c.entry < 0 ? QString::fromUtf8(c.fixed) : app_.Text(c.tag, c.entry);
}

// Gives the name used for the form label, the accessible name and the field named in a refusal, so
// all three agree.
QString SettingsPageWidget::Caption(const FieldLayout& f) const {
    const auto text = [this](const vantor::client::Caption& c) {
        return c.entry < 0 ? QString::fromUtf8(c.fixed) : app_.Text(c.tag, c.entry);
    };
    QString caption = text(f.caption);
    const std::string_view key = f.key;
    // Two account fields can share one base caption, so the start of the key tells them apart:
    // "user" takes entry 3, anything else entry 4.
    if (f.kind == FieldKind::kAccount) {
        // "Administrator: user name" / "Administrator: password"
        const int part = key.starts_with("user") ? 3 : 4;
        caption = QString("%1: %2").arg(caption, app_.Text(LangTag::DevParamUser, part));
    } else if (key.ends_with("_bits")) {
        // The language text holds a placeholder that receives the base caption.
        caption = app_.Text(LangTag::DevClientText, kTextSettingsKeyLength).arg(caption);
    }
    return caption;
}

// Returns a control without a parent; the constructor adopts it into the form body. Kinds that
// leave the switch without a control become a label when read-only and a line edit otherwise.
QWidget* SettingsPageWidget::MakeControl(const FieldLayout& f) {
    const auto text = [this](const vantor::client::Caption& c) {
        return c.entry < 0 ? QString::fromUtf8(c.fixed) : app_.Text(c.tag, c.entry);
    };
    switch (f.kind) {
        case FieldKind::kCheck: {
            auto* box = new QCheckBox(Caption(f));
            return box;
        }
        case FieldKind::kChoice: {
            auto* box = new QComboBox;
            // Items are added in choice order because the form value of such a box is its index:
            // item i must stand for ChoiceValue(f, i). A field without choice texts lists the
            // numbers themselves.
            for (int i = 0; i < RecordForm::ChoiceCount(f); ++i) {
                box->addItem(f.choices.empty() ? QString::number(RecordForm::ChoiceValue(f, i))
                                               : text(f.choices[static_cast<size_t>(i)]));
            }
            return box;
        }
        case FieldKind::kZone: {
            auto* box = new QComboBox;
            // The list keeps the order of Offsets(), so a box index is also an index into that
            // table. The offset -28800, for example, appears as UTC+08:00.
            for (int32_t offset : TimeZones::Offsets()) {
                box->addItem(QString::fromStdString(TimeZones::Caption(offset)));
            }
            return box;
        }
        case FieldKind::kSchedule: {
            QStringList days;
            // Day 0 reads entry 18, Sunday, and day 6 reads entry 24, Saturday.
            for (int d = 0; d < ScheduleWords::kDays; ++d) {
                days << app_.Text(LangTag::DevParamSD, kDayNamesEntry + d);
            }
            // Kept as a typed pointer besides its place in controls_: SetValues and Values
            // recognise the grid by comparing pointers. There is one such pointer, so a page can
            // have one schedule field.
            schedule_ = new ScheduleGrid(days, nullptr);
            return schedule_;
        }
        case FieldKind::kText:
            if (layout_.page == SettingsPage::kTime) {
                // The time server: a few public ones offered, any name may be typed.
                auto* box = new QComboBox;
                box->setEditable(true);
                for (const char* s : kNtpServers) {
                    box->addItem(QString::fromUtf8(s));
                }
                // By default an editable box adds typed text to its list on Enter; this keeps the
                // offers as they are.
                box->setInsertPolicy(QComboBox::NoInsert);
                return box;
            }
            if (layout_.page == SettingsPage::kMail && std::string(f.key) == "sender") {
                // The sender offers the providers' addresses for what was typed (MailPresets).
                auto* box = new QComboBox;
                box->setEditable(true);
                box->setInsertPolicy(QComboBox::NoInsert);
                return box;
            }
            break;
        default:
            break;
    }
    if (f.kind == FieldKind::kReadOnlyText || f.kind == FieldKind::kReadOnlyInt) {
        // Shown, never edited: a label the keyboard can still reach and copy from.
        auto* label = new QLabel;
        label->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        label->setFocusPolicy(Qt::StrongFocus);
        return label;
    }
    auto* edit = new QLineEdit;
    // An account field is either a name or a password, and the key prefix decides which one hides
    // its characters.
    if (f.kind == FieldKind::kPassword ||
        (f.kind == FieldKind::kAccount && std::string_view(f.key).starts_with("pwd"))) {
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

// Fills the controls from form values. A key missing from the map leaves its control as it was, so
// a partial map updates only part of the page.
void SettingsPageWidget::SetValues(const FormValues& values) {
    filling_ = true;
    for (const FieldLayout& f : layout_.fields) {
        const auto it = values.find(f.key);
        if (it == values.end()) {
            continue;
        }
        QWidget* c = controls_[f.key];
        const QString v = Utf8(it->second);
        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            edit->setText(v);
        } else if (auto* label = qobject_cast<QLabel*>(c)) {
            // The label may show a language text instead of the value, so the raw value is stored
            // beside it for Values to return.
            label->setProperty(kValueProperty, v);
            label->setText(ShownValue(f, v));
            label->setAccessibleDescription(label->text());
        } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
            // Only "1" means checked; other text, the empty one included, clears the box.
            check->setChecked(v == "1");
        } else if (auto* box = qobject_cast<QComboBox*>(c)) {
            if (box->isEditable()) {
                box->setEditText(v);
            } else {
                box->setCurrentIndex(v.toInt());  // -1 leaves the box unselected
            }
        } else if (c == schedule_) {
            // Starting from zeros means a short list leaves the remaining words at 0, and surplus
            // parts are ignored.
            int32_t words[ScheduleWords::kWords] = {};
            const QStringList parts = v.split(',');
            for (int i = 0; i < ScheduleWords::kWords && i < parts.size(); ++i) {
                // Parsing in 64 bits accepts a word written signed or unsigned: "4294967295" and
                // "-1" both become -1, with all 32 bits set.
                words[i] = static_cast<int32_t>(parts[i].toLongLong());
            }
            schedule_->SetSchedule(ScheduleWords::FromWords(words));
        }
    }
    // Cleared only after the last setter, so the signals raised above are not taken for the user's
    // edits.
    filling_ = false;
    touched_ = false;
}

// Resets both edit flags and leaves the contents of the controls alone.
void SettingsPageWidget::ForgetEdits() {
    touched_ = false;
    if (schedule_ != nullptr) {
        schedule_->Untouch();
    }
}

bool SettingsPageWidget::Touched() const {
    return touched_ || (schedule_ != nullptr && schedule_->touched());
}

// Reads the controls back in the form SetValues accepts, using the same type tests. It reports
// what the controls hold, hidden rows included, and checks no ranges.
FormValues SettingsPageWidget::Values() const {
    FormValues out;
    for (const FieldLayout& f : layout_.fields) {
        const auto it = controls_.find(f.key);
        if (it == controls_.end()) {
            continue;
        }
        QWidget* c = it->second;
        if (auto* edit = qobject_cast<QLineEdit*>(c)) {
            out[f.key] = Std(edit->text());
        } else if (auto* label = qobject_cast<QLabel*>(c)) {
            // Returns the stored raw value, not the visible text. A label that was never filled
            // gives an empty string.
            out[f.key] = Std(label->property(kValueProperty).toString());
        } else if (auto* check = qobject_cast<QCheckBox*>(c)) {
            out[f.key].assign(1, check->isChecked() ? '1' : '0');
        } else if (auto* box = qobject_cast<QComboBox*>(c)) {
            // An editable box stands for its text, a fixed one for its index. With nothing
            // selected that is "-1", which SetValues turns back into no selection.
            out[f.key] =
                box->isEditable() ? Std(box->currentText()) : std::to_string(box->currentIndex());
        } else if (c == schedule_) {
            int32_t words[ScheduleWords::kWords];
            // The words are joined with commas and no spaces: 5, 0 and -1 start the text as
            // "5,0,-1".
            schedule_->schedule().ToWords(words);
            std::string s;
            for (int i = 0; i < ScheduleWords::kWords; ++i) {
                if (i > 0) {
                    s += ',';
                }
                s += std::to_string(words[i]);
            }
            out[f.key] = s;
        }
    }
    return out;
}

void SettingsPageWidget::SetLoaded(bool loaded) {
    loaded_ = loaded;
    // Each of these exists only on some pages, so null entries are normal.
    for (QPushButton* b : {apply_, sync_, scan_}) {
        if (b != nullptr) {
            b->setEnabled(loaded);
        }
    }
    if (format_ != nullptr) {
        // Formatting needs both a loaded record and permission. SetFormatAllowed applies the same
        // condition, so the two may be called in either order.
        format_->setEnabled(loaded && format_allowed_);
    }
    if (status_ != nullptr) {
        const QString waiting = app_.Text(LangTag::DevClientText, kTextSettingsLoading);
        if (!loaded) {
            status_->setText(waiting);
        } else if (status_->text() == waiting) {
            status_->clear();  // a write's outcome shown meanwhile stays
        }
    }
}

void SettingsPageWidget::SetFormatAllowed(bool allowed) {
    format_allowed_ = allowed;
    if (format_ != nullptr) {
        format_->setEnabled(loaded_ && allowed);
    }
}

void SettingsPageWidget::SetDeviceClock(const QString& text) {
    if (clock_ != nullptr) {
        clock_->setText(text);
    }
}

void SettingsPageWidget::SetScanResults(const std::vector<ScannedNetwork>& networks) {
    if (scan_list_ == nullptr) {
        return;
    }
    // The copy is what a later pick reads, so it has to be replaced together with the rows.
    networks_ = networks;
    scan_list_->setRowCount(static_cast<int>(networks.size()));
    for (size_t i = 0; i < networks.size(); ++i) {
        const int row = static_cast<int>(i);
        // The first column counts from 1, so row 0 shows 1. setItem takes ownership and deletes
        // the item it replaces, so repeated scans do not pile up items.
        scan_list_->setItem(row, 0, new QTableWidgetItem(QString::number(row + 1)));
        scan_list_->setItem(row, 1, new QTableWidgetItem(Utf8(networks[i].ssid)));
        scan_list_->setItem(row, 2, new QTableWidgetItem(Utf8(networks[i].mac)));
    }
}

void SettingsPageWidget::ShowStatus(const QString& text) {
    if (status_ != nullptr) {
        status_->setText(text);
    }
}

QString SettingsPageWidget::StatusText() const {
    return status_ != nullptr ? status_->text() : QString();
}

// Turns a failed field check into a status message. An error key without a field in the layout is
// shown as the key itself.
void SettingsPageWidget::ShowRefusal(const FormError& error) {
    const FieldLayout* f = SettingsPageTables::Find(layout_, error.key);
    const QString caption = f != nullptr ? Caption(*f) : QString::fromStdString(error.key);
    // Each arg() fills the lowest-numbered placeholder left, so the caption goes first and the
    // limits follow in order. A range of 1 to 65535 puts 1 in the second placeholder and 65535 in
    // the third.
    QString text =
        app_.Text(LangTag::DevClientText, RecordForm::TextEntry(error.kind)).arg(caption);
    if (error.kind == FormError::Kind::kTooLong) {
        text = text.arg(error.low);
    } else if (error.kind == FormError::Kind::kRange) {
        text = text.arg(error.low).arg(error.high);
    }
    ShowStatus(text);
    const auto it = controls_.find(error.key);
    if (it != controls_.end()) {
        it->second->setFocus();
    }
}

}  // namespace vantor::client
