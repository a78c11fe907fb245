/*
 * Builds the settings dialog by hand at fixed positions and moves its values between the widgets,
 * the settings in memory and sysconfig.xml. The constructor turns the settings into a
 * SystemSetForm and fills the widgets from it. Read makes the same kind of form from the widgets,
 * and TrySave validates that form, applies it to a copy of the settings, writes the copy and only
 * then replaces the ones in use. The alarm switches take a separate path, straight from and to the
 * AlarmCenter, and are left alone until the file has been written.
 */
#include "CDevSystemSet.h"

#include <sys/stat.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>

#include "FreeSpace.h"
#include "ManageLook.h"
#include "client/alarms/AlarmCenter.h"
#include "client/alarms/AlarmTexts.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/DataPaths.h"
#include "client/devices/MediaSettings.h"

namespace vantor::client {

namespace {

constexpr int kWidth = 640;
// The groups stack downwards from the title bar and the storage text ends at top + 596, while the
// buttons are placed from the bottom edge, at 690 - 48 = 642. A taller group needs a greater
// height here, or the text runs into the buttons.
constexpr int kHeight = 690;

// Text entries of the settings dialog (DevSystemSetContent).
enum Entry {
    // The values are positions in the DevSystemSetContent text table, so they can be renumbered
    // only together with that table.
    kPicLabel = 0,
    kRecLabel = 1,
    kVideoModeLabel = 2,
    kOsdLabel = 3,
    kFileLenLabel = 4,
    kTimeLenLabel = 5,
    kReserveLabel = 6,
    kRecOverLabel = 7,
    kPanesLabel = 8,
    kAutoVideoLabel = 9,
    kAutoRecordLabel = 10,
    kLanguageLabel = 11,
    kBrowse = 12,
    kOpen = 13,
    kFileLenHint = 14,
    kTimeLenHint = 15,
    kReserveHint = 16,
    kFoldersGroup = 17,
    kVideoGroup = 18,
    kRecordGroup = 19,
    kStartGroup = 20,
    kTitle = 21,
    kMainStream = 22,
    kSubStream = 23,
    kWriteFailed = 24,
    kNotNumber = 25,
    kChooserTitle = 26,
};

}  // namespace

// Tries every language index in ascending order and keeps those whose file exists in the folder.
// Of several indices with the same file the lowest stays. A folder that does not exist gives an
// empty list.
std::vector<int> CDevSystemSet::OfferedLanguages(const std::string& folder) {
    std::vector<int> offered;
    for (int i = 0; i < LanguageTables::kLanguageIndexCount; ++i) {
        const std::string_view file = LanguageTables::FileName(i);
        struct stat st {};
        const std::string path = DataPaths::Join(folder, file);
        // Two indices share one file: list it once.
        bool listed = false;
        for (int j : offered) {
            listed |= LanguageTables::FileName(j) == file;
        }
        // stat also succeeds for a directory, so an index without a file name is ruled out by its
        // own test and not left to the path check.
        if (!file.empty() && !listed && ::stat(path.c_str(), &st) == 0) {
            offered.push_back(i);
        }
    }
    return offered;
}

// The table is in language index order and needs a name for each index: C++ would fill a shorter
// list with null pointers without an error. An index outside the range gives a null string.
QString CDevSystemSet::LanguageName(int index) {
    // Each language by its own name, so a user can find theirs whatever is shown now.
    static const char* const kNames[LanguageTables::kLanguageIndexCount] = {
        "中文",     "English", "한국어",  "繁體中文", "Deutsch",
        "Français", "Čeština", "Español", "Italiano", "Español"};
    return (index >= 0 && index < LanguageTables::kLanguageIndexCount)
               ? QString::fromUtf8(kNames[index])
               : QString();
}

CDevSystemSet::CDevSystemSet(AppContext& app, QWidget* parent) : QDialog(parent), app_(app) {
    setObjectName("152");
    // Without a system frame the dialog has to supply its own title bar, close button, border
    // (paintEvent) and dragging (mousePressEvent).
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(DialogStyle::Sheet() + ManageLook::Sheet());
    auto text = [&app](int entry) { return app.Text(LangTag::DevSystemSetContent, entry); };
    auto alarm_text = [&app](int entry) { return app.Text(LangTag::DevAlarmText, entry); };
    setWindowTitle(text(kTitle));
    setAccessibleName(text(kTitle));
    auto* title = ManageLook::TitleBar(app, 1091, text(kTitle), this);
    title->setGeometry(0, 0, kWidth, ManageLook::kTitleHeight);
    auto* close = ManageLook::CloseButton(app, 1093, this);
    close->move(kWidth - 34, (ManageLook::kTitleHeight - close->height()) / 2);
    connect(close, &QAbstractButton::clicked, this, &QDialog::reject);

    // A missing picture folder gets its default at once, inside the data folder.
    if (app.settings.pic_path.empty()) {
        // This changes the settings in memory even if the user then cancels; nothing is written to
        // disk at this point. Paths are held with doubled backslashes, which is why open_folder
        // halves them before use.
        app.settings.pic_path =
            SystemSetForm::DoubleBackslashes(DataPaths::Join(app.data_folder, "pic"));
    }
    // The list has to be ready before the form is made, because FromSettings takes it as well. The
    // language box below is filled from the same list.
    offered_ = OfferedLanguages(DataPaths::Join(app.program_folder, "skin/language"));
    const SystemSetForm form = SystemSetForm::FromSettings(app.settings, offered_);

    // The box is a sibling of the controls it surrounds, not their parent, so all positions are
    // dialog coordinates. Each group is created before its controls because later siblings are
    // stacked above earlier ones.
    auto group = [&](int id, int entry, int x, int y, int w, int h) {
        auto* g = new QGroupBox(text(entry), this);
        g->setObjectName(QString::number(id));
        g->setGeometry(x, y, w, h);
        return g;
    };
    // The buddy link lets a shortcut in the label's text move the focus to the field, and the
    // field takes the label's text as its accessible name. Hints pass nullptr, as they only follow
    // a field. A label is 28 high and starts 2 below its 32-high field, so both share a centre
    // line: 26 + 14 = 24 + 16.
    auto label = [&](int id, int entry, int x, int y, int w, QWidget* buddy) {
        auto* l = new QLabel(text(entry), this);
        l->setObjectName(QString::number(id));
        l->setGeometry(x, y, w, 28);
        if (buddy != nullptr) {
            l->setBuddy(buddy);
            buddy->setAccessibleName(l->text());
        }
        return l;
    };
    auto edit = [&](int id, const std::string& value) {
        auto* e = new QLineEdit(QString::fromUtf8(value.c_str()), this);
        e->setObjectName(QString::number(id));
        return e;
    };
    auto check = [&](int id, int entry, bool on) {
        auto* c = new QCheckBox(text(entry), this);
        c->setObjectName(QString::number(id));
        c->setChecked(on);
        c->setAccessibleName(text(entry));
        return c;
    };
    // Both folder rows have a Browse and an Open button with the same captions. Adding the row's
    // label to the accessible name lets a screen reader tell them apart.
    auto small_button = [&](int id, int entry, const QString& what) {
        auto* b = ManageLook::TextButton(app, id, text(entry), this);
        b->setAccessibleName(text(entry) + ": " + what);
        return b;
    };

    const int top = ManageLook::kTitleHeight + 10;
    group(1096, kFoldersGroup, 14, top, kWidth - 28, 120);
    pic_ = edit(1117, form.pic_folder);
    label(1100, kPicLabel, 30, top + 26, 130, pic_);
    pic_->setGeometry(160, top + 24, 270, 32);
    auto* pic_browse = small_button(1007, kBrowse, text(kPicLabel));
    pic_browse->setGeometry(440, top + 24, 80, 32);
    auto* pic_open = small_button(1009, kOpen, text(kPicLabel));
    pic_open->setGeometry(528, top + 24, 80, 32);
    rec_ = edit(1118, form.rec_folder);
    label(1101, kRecLabel, 30, top + 70, 130, rec_);
    rec_->setGeometry(160, top + 68, 270, 32);
    auto* rec_browse = small_button(1010, kBrowse, text(kRecLabel));
    rec_browse->setGeometry(440, top + 68, 80, 32);
    auto* rec_open = small_button(1011, kOpen, text(kRecLabel));
    rec_open->setGeometry(528, top + 68, 80, 32);
    connect(pic_browse, &QAbstractButton::clicked, this, [this] { Browse(pic_); });
    connect(rec_browse, &QAbstractButton::clicked, this, [this] { Browse(rec_); });
    // Open shows the stored folder, not what is being typed.
    auto open_folder = [this](bool pictures) {
        // The stored form is undone first and the path then mapped against the data folder, so
        // that the desktop receives an ordinary local path. The settings are read at the time of
        // the click.
        const std::string stored = SystemSetForm::HalveBackslashes(
            pictures ? app_.settings.pic_path : app_.settings.rec_path);
        const std::string path = DataPaths::MapDriveDefault(stored, app_.data_folder);
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromUtf8(path.c_str())));
    };
    // The connection keeps its own copy of open_folder, since the local one ends with the
    // constructor. The copy holds the dialog pointer, and passing the dialog as context ends the
    // connection when the dialog is destroyed.
    connect(pic_open, &QAbstractButton::clicked, this, [open_folder] { open_folder(true); });
    connect(rec_open, &QAbstractButton::clicked, this, [open_folder] { open_folder(false); });

    const int vtop = top + 130;
    group(1097, kVideoGroup, 14, vtop, kWidth - 28, 70);
    video_mode_ = new QComboBox(this);
    video_mode_->setObjectName("1122");
    video_mode_->addItem(text(kMainStream));
    video_mode_->addItem(text(kSubStream));
    // A stored mode other than 0 or 1 has no row here. A value of 5, for instance, selects row 0,
    // and Read then returns 0.
    video_mode_->setCurrentIndex(form.video_mode >= 0 && form.video_mode < 2 ? form.video_mode : 0);
    label(1102, kVideoModeLabel, 30, vtop + 26, 130, video_mode_);
    video_mode_->setGeometry(160, vtop + 24, 160, 32);
    osd_ = check(1043, kOsdLabel, form.osd_at_video_start);
    osd_->setGeometry(340, vtop + 24, 270, 32);

    const int rtop = vtop + 80;
    group(1098, kRecordGroup, 14, rtop, kWidth - 28, 150);
    file_len_ = edit(1119, form.file_len);
    label(1103, kFileLenLabel, 30, rtop + 26, 200, file_len_);
    file_len_->setGeometry(240, rtop + 24, 100, 32);
    label(1104, kFileLenHint, 350, rtop + 26, 150, nullptr);
    time_len_ = edit(1120, form.time_len);
    label(1105, kTimeLenLabel, 30, rtop + 66, 200, time_len_);
    time_len_->setGeometry(240, rtop + 64, 100, 32);
    label(1106, kTimeLenHint, 350, rtop + 66, 150, nullptr);
    reserve_ = edit(1121, form.reserve);
    label(1107, kReserveLabel, 30, rtop + 106, 200, reserve_);
    reserve_->setGeometry(240, rtop + 104, 100, 32);
    label(1108, kReserveHint, 350, rtop + 106, 130, nullptr);
    rec_over_ = check(1044, kRecOverLabel, form.rec_over);
    rec_over_->setGeometry(470, rtop + 104, 150, 32);

    const int stop = rtop + 160;
    group(1099, kStartGroup, 14, stop, kWidth - 28, 110);
    panes_ = new QComboBox(this);
    panes_->setObjectName("1123");
    // Rows follow the order of kPaneCounts, so the row number is the form's pane_index and needs
    // no conversion in either direction.
    for (int n : SystemSetForm::kPaneCounts) {
        panes_->addItem(QString::number(n));
    }
    panes_->setCurrentIndex(form.pane_index);
    label(1109, kPanesLabel, 30, stop + 26, 130, panes_);
    panes_->setGeometry(160, stop + 24, 90, 32);
    language_ = new QComboBox(this);
    language_->setObjectName("1124");
    for (int index : offered_) {
        // The language index travels as item data because rows and indices differ once a language
        // is left out: with indices 1 and 4 offered, row 1 stands for language 4.
        language_->addItem(LanguageName(index), index);
    }
    // findData gives -1 for a language that is not in the list. The box then shows no selection,
    // and Read reports -1 unless the user picks one.
    language_->setCurrentIndex(language_->findData(form.language));
    label(1110, kLanguageLabel, 300, stop + 26, 100, language_);
    language_->setGeometry(400, stop + 24, 200, 32);
    auto_video_ = check(1045, kAutoVideoLabel, form.auto_start_video);
    auto_video_->setGeometry(30, stop + 66, 280, 32);
    auto_record_ = check(1046, kAutoRecordLabel, form.auto_start_record);
    auto_record_->setGeometry(320, stop + 66, 290, 32);

    // The alarm switches are the tray menu's (alarms.ini); like the rest they change on OK.
    const int atop = stop + 120;
    auto* alarm_group = new QGroupBox(alarm_text(kAlarmTextGroup), this);
    alarm_group->setObjectName("alarm_group");
    alarm_group->setGeometry(14, atop, kWidth - 28, 60);
    notify_ = new QCheckBox(alarm_text(kAlarmTextNotifyAlarms), this);
    notify_->setObjectName("alarm_notifications");
    notify_->setAccessibleName(notify_->text());
    notify_->setGeometry(30, atop + 22, 330, 32);
    sounds_ = new QCheckBox(alarm_text(kAlarmTextSounds), this);
    sounds_->setObjectName("alarm_sounds");
    sounds_->setAccessibleName(sounds_->text());
    sounds_->setGeometry(370, atop + 22, 240, 32);
    // With no alarm center there is nothing to read or change, so both switches stay unchecked and
    // disabled.
    if (AlarmCenter* alarms = AlarmCenter::Instance()) {
        notify_->setChecked(alarms->NotificationsOn());
        sounds_->setChecked(alarms->SoundsOn());
    } else {
        notify_->setEnabled(false);
        sounds_->setEnabled(false);
    }

    // Where the passwords are: the user chooses a desktop with a keyring, or knows the files.
    auto* secrets =
        new QLabel(app.Text(LangTag::SecretStorage, app.secrets != nullptr ? 0 : 1), this);
    secrets->setObjectName("secret_storage");
    secrets->setWordWrap(true);
    secrets->setGeometry(20, atop + 66, kWidth - 40, 40);  // two lines for longer languages

    auto* ok = ManageLook::TextButton(app, 1094, app.Text(LangTag::DevOther, 3), this);
    ok->setGeometry(kWidth - 250, kHeight - 48, 110, 34);
    // OK is not connected to accept, because TrySave closes the dialog itself and only after a
    // successful write.
    connect(ok, &QAbstractButton::clicked, this, [this] { TrySave(); });
    auto* cancel = ManageLook::TextButton(app, 1095, app.Text(LangTag::DevOther, 4), this);
    cancel->setGeometry(kWidth - 130, kHeight - 48, 110, 34);
    connect(cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Labels 1111-1116 of the older layout carry no text of their own here.
    ManageLook::TabOrder({pic_,        pic_browse, pic_open,    rec_,         rec_browse, rec_open,
                          video_mode_, osd_,       file_len_,   time_len_,    reserve_,   rec_over_,
                          panes_,      language_,  auto_video_, auto_record_, notify_,    sounds_,
                          ok,          cancel,     close});
    pic_->setFocus();
}

// The chooser starts in the folder now in the field. Cancelling it returns an empty string, which
// must not erase what was there. The choice goes into the field only; TrySave stores it.
void CDevSystemSet::Browse(QLineEdit* edit) {
    const QString chosen = QFileDialog::getExistingDirectory(
        this, app_.Text(LangTag::DevSystemSetContent, kChooserTitle), edit->text(),
        QFileDialog::ShowDirsOnly);
    if (!chosen.isEmpty()) {
        edit->setText(chosen);
    }
}

// Takes the widgets as they are, without judging them. Folder names lose surrounding blanks, while
// the three numbers remain text so that Validate can tell a malformed entry from one out of range.
SystemSetForm CDevSystemSet::Read() const {
    SystemSetForm f;
    f.pic_folder = pic_->text().trimmed().toStdString();
    f.rec_folder = rec_->text().trimmed().toStdString();
    f.video_mode = video_mode_->currentIndex();
    f.osd_at_video_start = osd_->isChecked();
    f.file_len = file_len_->text().toStdString();
    f.time_len = time_len_->text().toStdString();
    f.reserve = reserve_->text().toStdString();
    f.rec_over = rec_over_->isChecked();
    f.pane_index = panes_->currentIndex();
    f.auto_start_video = auto_video_->isChecked();
    f.auto_start_record = auto_record_->isChecked();
    f.language = language_->currentIndex() >= 0 ? language_->currentData().toInt() : -1;
    return f;
}

// Any field other than the file length and the time length gets the reserve label, so a new
// checked field needs a case here and a place in TrySave's array.
QString CDevSystemSet::FieldLabel(int field) const {
    const int entry = field == SystemSetForm::kFileLen   ? kFileLenLabel
                      : field == SystemSetForm::kTimeLen ? kTimeLenLabel
                                                         : kReserveLabel;
    return app_.Text(LangTag::DevSystemSetContent, entry);
}

bool CDevSystemSet::TrySave() {
    const SystemSetForm f = Read();
    const std::string data_folder = app_.data_folder;
    // Validate receives the free-space lookup as a function and calls it with a folder; the data
    // folder is supplied here because the form does not know it.
    const SystemSetForm::Check check = f.Validate(
        [&data_folder](const std::string& folder) { return FreeSpace::MiB(folder, data_folder); });
    // check.field is used directly as an index, so the order must match the field numbers of
    // SystemSetForm.
    QLineEdit* const fields[3] = {file_len_, time_len_, reserve_};
    switch (check.problem) {
        case SystemSetForm::Check::Problem::kNotNumber:
            CCMessageBox::Show(this,
                               ManageLook::Fill(app_.Text(LangTag::DevSystemSetContent, kNotNumber),
                                                FieldLabel(check.field)));
            fields[check.field]->setFocus();
            return false;
        case SystemSetForm::Check::Problem::kOutOfRange:
            CCMessageBox::Show(this,
                               app_.Text(LangTag::DevNotify, 13) + "\n" + FieldLabel(check.field));
            fields[check.field]->setFocus();
            return false;
        case SystemSetForm::Check::Problem::kNoSpace:
            CCMessageBox::Show(this, app_.Text(LangTag::DevNotify, 18));
            rec_->setFocus();
            return false;
        case SystemSetForm::Check::Problem::kNone:
            break;
    }
    // Starting from a copy carries over settings that the form does not touch, and leaves the ones
    // in use unchanged if the write fails.
    SystemSettings updated = app_.settings;
    f.ApplyTo(&updated);
    const std::string path = app_.File("sysconfig.xml");
    if (!SystemSettingsFile::Save(path, updated)) {
        // Nothing is taken over: what is in memory still matches the file on disk.
        CCMessageBox::Show(this,
                           ManageLook::Fill(app_.Text(LangTag::DevSystemSetContent, kWriteFailed),
                                            QString::fromUtf8(path.c_str())));
        return false;
    }
    // The new settings are taken over before MediaSettings is derived from them; the other way
    // round it would be built from the old values.
    app_.settings = updated;
    MediaSettings::Set(MediaSettings::FromSystem(app_.settings, app_.data_folder));
    if (AlarmCenter* alarms = AlarmCenter::Instance()) {
        alarms->SetNotificationsOn(notify_->isChecked());
        alarms->SetSoundsOn(sounds_->isChecked());
    }
    accept();
    return true;
}

// Enter presses the focused button, so on Cancel it cancels. A check box is a button too, but is
// excluded: there, as in the text fields, Enter saves. Other keys go to QDialog, which handles
// Escape.
void CDevSystemSet::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QAbstractButton*>(focusWidget());
            button != nullptr && qobject_cast<QCheckBox*>(button) == nullptr) {
            button->click();
        } else {
            TrySave();
        }
        return;
    }
    QDialog::keyPressEvent(event);
}

void CDevSystemSet::paintEvent(QPaintEvent*) {
    ManageLook::PaintFrame(this);
}

void CDevSystemSet::mousePressEvent(QMouseEvent* event) {
    ManageLook::StartDrag(this, event);
}

}  // namespace vantor::client
