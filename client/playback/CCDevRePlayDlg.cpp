/*
 * Plays one recording in a frameless dialog, either streamed from a device or recorder into a
 * player instance or read from a local file by that player. A caller first runs one of the Prepare
 * methods or SetLocalFile, which create the instances; the buttons and the slider then lead to
 * Play, Stop and Seek, which branch on device_mode_ and, within device mode, on recorder_.
 * Callbacks from the libraries feed the player or post a message, and event() hands the messages
 * to the handlers on the dialog's own thread. playing_ ties this together: it is cleared first on
 * a stop, so frames still queued are ignored.
 */
#include "CCDevRePlayDlg.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <cstdio>
#include <cstring>
#include <tuple>

#include "ClipTexts.h"
#include "PlaybackClock.h"
#include "RecordDownload.h"
#include "RecorderPlayback.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/DebugLog.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/ipc/PellionRequest.h"
#include "client/live/CPlayerFullScreenContainer.h"
#include "client/live/WaylandVideoSurface.h"
#include "darvel.h"
#include "protocol/DebugOut.h"
#include "protocol/MediaFrameHead.h"
#include "tarsil.h"

namespace vantor::client {

namespace {

constexpr int kVideoWidth = 640;
constexpr int kVideoHeight = 360;

// Formats milliseconds as hh:mm:ss, dropping the fraction: 3725999 ms is 3725 s and gives
// 01:02:05. The hours are not wrapped, so 100 hours or more simply take a third digit.
QString Clock(int64_t ms) {
    const int64_t s = ms / 1000;
    return QString::asprintf("%02d:%02d:%02d", static_cast<int>(s / 3600),
                             static_cast<int>(s / 60 % 60), static_cast<int>(s % 60));
}

// Copies text into a fixed array and terminates it even when the text is cut: with N = 4, "abcdef"
// becomes "abc". from_bytes bounds the read, so a source field filled to its last byte without a
// terminator is not overrun.
template <size_t N>
void CopyText(char (&to)[N], const char* from, size_t from_bytes) {
    size_t n = 0;
    while (n < from_bytes && n + 1 < N && from[n] != '\0') {
        ++n;
    }
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

// The zoom callback tests play_ because the mouse and keys can reach zoom_ before a Prepare method
// or SetLocalFile has created the player, and also after creating it failed.
CCDevRePlayDlg::CCDevRePlayDlg(AppContext& app, QWidget* parent)
    : QDialog(parent), app_(app), zoom_([this](const lumeno::ZoomView::Rect& r) {
          if (play_ != 0) {
              x_player_setZoom(play_, r.x, r.y, r.w, r.h);
          }
      }) {
    setObjectName("173");
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setModal(true);
    BuildControls();
    // Single shot, because one wait ends in at most one timeout; Play starts the timer again for
    // the next wait. The position timer repeats until it is stopped.
    connect_timer_.setSingleShot(true);
    connect_timer_.setInterval(kConnectTimeout_ms);
    connect(&connect_timer_, &QTimer::timeout, this, [this] { OnConnectTimeout(); });
    position_timer_.setInterval(kPositionTimer_ms);
    connect(&position_timer_, &QTimer::timeout, this, [this] { OnPositionTimer(); });
}

// Tears down in the order of the data flow. The library instance goes before the player, because
// OnData hands frames to play_ for as long as the instance can call it. This also cleans up after
// a Prepare method that returned false with just one of the two created.
CCDevRePlayDlg::~CCDevRePlayDlg() {
    connect_timer_.stop();
    position_timer_.stop();
    CPlayerFullScreenContainer::LeaveFullScreen(video_);
    // handle_ belongs to one of two libraries, and recorder_ tells which. Setting it to -1 here
    // keeps the block below from passing a recorder handle to the camera library.
    if (handle_ >= 0 && recorder_) {
        RecorderPlayback::Close(handle_);
        handle_ = -1;
    }
    if (handle_ >= 0) {
        device_record_data_callback(handle_, nullptr, nullptr);
        device_net_work_set_event_callback(handle_, nullptr, nullptr);
        device_net_work_stop(handle_);
        device_net_work_stopAudio(handle_);
        device_net_work_destroyInstance(handle_);
        handle_ = -1;
    }
    if (play_ != 0) {
        x_player_destroyPlayInstance(play_);
        play_ = 0;
    }
}

// Creates the widgets once, from the constructor. They are children of the dialog or of video_, so
// Qt deletes them and the destructor does not have to.
void CCDevRePlayDlg::BuildControls() {
    const QString skin = app_.SkinFolder() + "/";
    const auto text = [this](int entry) { return app_.Text(LangTag::DevClientText, entry); };

    title_ = new QLabel(this);
    title_->setObjectName("1198");
    title_->setStyleSheet("color: rgb(220, 220, 220); padding-left: 8px;");
    title_->setFixedHeight(40);
    auto* icon = new QLabel(this);
    icon->setObjectName("1199");
    icon->setPixmap(QPixmap(skin + "replay_icon.bmp"));
    close_ = new CSkinButton(1007, this);
    close_->LoadSkin(skin, "dev_manage_close_", SkinFamily::DialogClose);
    close_->setAccessibleName(text(kTextClose));
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);

    // The player draws into this window with its own X connection (on Wayland into a
    // sub-surface above it).
    video_ = new QWidget(this);
    video_->setObjectName("1200");
    // With these attributes Qt neither erases nor fills the widget, which would otherwise paint
    // over the picture the player draws into the same window.
    video_->setAttribute(Qt::WA_NoSystemBackground);
    video_->setAttribute(Qt::WA_OpaquePaintEvent);
    video_->setAutoFillBackground(false);
    video_->setMinimumSize(kVideoWidth, kVideoHeight);
    video_->setAccessibleName(text(kTextPlaybackVideo));
    // Sends the video area's events through eventFilter first, where the zoom can take them before
    // they travel on to the dialog.
    video_->installEventFilter(this);
    if (WaylandVideoSurface::Active()) {
        video_surface_ = new WaylandVideoSurface(video_);
        // Qt paints the widget below the picture: black until the first picture comes.
        video_->setAttribute(Qt::WA_NoSystemBackground, false);
        video_->setAttribute(Qt::WA_OpaquePaintEvent, false);
        QPalette black = video_->palette();
        black.setColor(QPalette::Window, Qt::black);
        video_->setPalette(black);
        video_->setAutoFillBackground(true);
    } else {
        // Gives the widget an X window of its own instead of sharing the dialog's; VideoWindow
        // passes its ID to the player.
        video_->setAttribute(Qt::WA_NativeWindow);
    }
    // Before Play the video area says what it is for; the player's own window would be black.
    placeholder_ = new QLabel(video_);
    placeholder_->setObjectName("placeholder");
    if (!WaylandVideoSurface::Active()) {
        placeholder_->setAttribute(Qt::WA_NativeWindow);  // above the X11 video window
    }
    placeholder_->setAlignment(Qt::AlignCenter);
    placeholder_->setWordWrap(true);
    placeholder_->setStyleSheet(
        "QLabel { background-color: rgb(28, 32, 38); color: rgb(215, 222, 230); font-size: 15px; "
        "}");
    placeholder_->setGeometry(0, 0, kVideoWidth, kVideoHeight);

    // Uses one picture for the button's states apart from the pressed one. If the pressed picture
    // cannot be loaded, the normal one stands in, so the button does not go blank while held down.
    const auto one_image = [&skin](CSkinButton* b, const char* file, const char* pressed) {
        const QPixmap p(skin + file);
        const QPixmap q(skin + pressed);
        b->SetImages(p, p, q.isNull() ? p : q, p);
    };
    play_button_ = new CSkinButton(1008, this);
    one_image(play_button_, "play.bmp", "play.bmp");
    play_button_->setAccessibleName(text(kTextPlaybackPlay));
    pause_button_ = new CSkinButton(1013, this);
    one_image(pause_button_, "pause.bmp", "pause.bmp");
    pause_button_->setAccessibleName(text(kTextPlaybackPause));
    // Play and pause take turns in the same spot of the row; ShowPlaying keeps exactly one of them
    // visible.
    pause_button_->hide();
    full_button_ = new CSkinButton(1012, this);
    one_image(full_button_, "full_scree.bmp", "full_scree_click.bmp");
    full_button_->setAccessibleName(text(kTextPlaybackFullScreen));
    connect(play_button_, &QAbstractButton::clicked, this, [this] { Play(); });
    connect(pause_button_, &QAbstractButton::clicked, this, [this] { Stop(); });
    connect(full_button_, &QAbstractButton::clicked, this, [this] { FullScreen(); });
    const auto clip_text = [this](int entry) { return app_.Text(LangTag::ClipExport, entry); };
    mark_in_ = new QPushButton(clip_text(kClipMarkIn), this);
    mark_out_ = new QPushButton(clip_text(kClipMarkOut), this);
    export_ = new QPushButton(clip_text(kClipExport), this);
    for (auto [b, entry, id] :
         {std::tuple{mark_in_, kClipMarkIn, "1240"}, std::tuple{mark_out_, kClipMarkOut, "1241"},
          std::tuple{export_, kClipExport, "1242"}}) {
        b->setObjectName(id);
        b->setAccessibleName(clip_text(entry));
        // Push buttons in a QDialog are auto-default, so Enter could set a mark or start an export
        // by accident. This turns that off.
        b->setAutoDefault(false);
    }
    connect(mark_in_, &QAbstractButton::clicked, this, [this] { Mark(true); });
    connect(mark_out_, &QAbstractButton::clicked, this, [this] { Mark(false); });
    connect(export_, &QAbstractButton::clicked, this, [this] { ExportClip(); });
    marks_text_ = new QLabel(this);
    marks_text_->setObjectName("1243");
    marks_text_->setStyleSheet("color: rgb(220, 220, 220);");

    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setObjectName("1201");
    slider_->setAccessibleName(text(kTextPlaybackPosition));
    // Stays disabled until StartTransfer or PlayLocal sets its range, as its values mean nothing
    // before that.
    slider_->setEnabled(false);
    // A seek restarts the transfer: once when the user lets go, not for every pixel dragged.
    connect(slider_, &QSlider::sliderReleased, this, [this] { Seek(); });
    connect(slider_, &QAbstractSlider::actionTriggered, this, [this](int action) {
        // A drag reports SliderMove and is left to sliderReleased above. Calls to setValue from
        // the code do not emit this signal, so the steady position updates during playback do not
        // cause seeks.
        if (action != QAbstractSlider::SliderMove && !slider_->isSliderDown()) {
            // Keys and page clicks: the value is applied after this signal.
            QMetaObject::invokeMethod(
                this, [this] { Seek(); }, Qt::QueuedConnection);
        }
    });
    position_text_ = new QLabel(this);
    position_text_->setObjectName("1237");
    length_text_ = new QLabel(this);
    length_text_->setObjectName("1238");
    auto* separator = new QLabel("/", this);
    for (QLabel* l : {position_text_, length_text_, separator}) {
        l->setStyleSheet("color: rgb(220, 220, 220);");
    }

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 0, 8, 0);
    top->addWidget(icon);
    top->addWidget(title_, 1);
    top->addWidget(close_);
    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 4, 8, 8);
    bottom->addWidget(play_button_);
    bottom->addWidget(pause_button_);
    bottom->addWidget(full_button_);
    bottom->addWidget(slider_, 1);
    bottom->addWidget(position_text_);
    bottom->addWidget(separator);
    bottom->addWidget(length_text_);
    auto* clip_row = new QHBoxLayout;
    clip_row->setContentsMargins(8, 0, 8, 8);
    clip_row->addWidget(mark_in_);
    clip_row->addWidget(mark_out_);
    clip_row->addWidget(export_);
    clip_row->addWidget(marks_text_, 1);
    auto* all = new QVBoxLayout(this);
    all->setContentsMargins(0, 0, 0, 0);
    all->setSpacing(0);
    all->addLayout(top);
    all->addWidget(video_, 1);
    all->addLayout(bottom);
    all->addLayout(clip_row);
    setTabOrder(play_button_, pause_button_);
    setTabOrder(pause_button_, full_button_);
    setTabOrder(full_button_, slider_);
    setTabOrder(slider_, mark_in_);
    setTabOrder(mark_in_, mark_out_);
    setTabOrder(mark_out_, export_);
    setTabOrder(export_, close_);
}

// The plain fill comes first and covers the whole dialog, so a skin without the title bar picture
// still gives a usable background. The picture is stretched to the dialog's width and the title
// label's height.
void CCDevRePlayDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPixmap bar(app_.SkinFolder() + "/devmanage_title_bar.bmp");
    p.fillRect(rect(), QColor(40, 40, 40));
    if (!bar.isNull()) {
        p.drawPixmap(QRect(0, 0, width(), title_->height()), bar);
    }
}

// Returning true consumes an event, false lets it go on to video_ and from there, since a plain
// widget ignores mouse events, to the dialog. The return value therefore decides whether a drag
// pans the picture or moves the dialog.
bool CCDevRePlayDlg::eventFilter(QObject* watched, QEvent* e) {
    if (watched != video_) {
        return QDialog::eventFilter(watched, e);
    }
    switch (e->type()) {
        case QEvent::Wheel: {
            auto* w = static_cast<QWheelEvent*>(e);
            return zoom_.Wheel(w->angleDelta().y(), w->position().x(), w->position().y(),
                               video_->width(), video_->height());
        }
        case QEvent::MouseButtonPress: {
            auto* m = static_cast<QMouseEvent*>(e);
            if (m->button() == Qt::LeftButton) {
                zoom_.Press(m->position().x(), m->position().y());
            }
            return false;  // the dialog still learns where a drag of itself would start
        }
        case QEvent::MouseMove: {
            auto* m = static_cast<QMouseEvent*>(e);
            // When the zoom takes the move, the dialog does not see it and stays in place.
            // Otherwise mouseMoveEvent drags the dialog, using the start point its press handler
            // stored.
            return (m->buttons() & Qt::LeftButton) &&
                   zoom_.Move(m->position().x(), m->position().y(), video_->width(),
                              video_->height());
        }
        case QEvent::MouseButtonRelease:
            zoom_.Release();
            return false;
        default:
            return false;
    }
}

void CCDevRePlayDlg::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    // Equal counts as plus because the two share a key on many keyboards, and Shift and the keypad
    // are let through for the same reason. Combinations with Ctrl, Alt or Meta go on to QDialog,
    // as do keys the zoom does not take.
    if ((key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus || key == Qt::Key_0) &&
        (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) == Qt::NoModifier &&
        zoom_.Key(key, video_->width(), video_->height())) {
        e->accept();
        return;
    }
    QDialog::keyPressEvent(e);
}

// The whole client area drags the dialog.
void CCDevRePlayDlg::mousePressEvent(QMouseEvent* e) {
    // Stores the pointer's distance from the frame's corner, not its position. Pressed at (500,
    // 300) with the frame at (400, 250) this is (100, 50); a move to (520, 310) then puts the
    // frame at (420, 260).
    drag_from_ = e->globalPosition().toPoint() - frameGeometry().topLeft();
}

void CCDevRePlayDlg::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) {
        move(e->globalPosition().toPoint() - drag_from_);
    }
}

// Returns whole seconds, rounded down, or -1 while the time is unknown. Device mode asks clock_,
// local mode asks the player.
int64_t CCDevRePlayDlg::PlayedSeconds() const {
    if (device_mode_) {
        const int64_t ms = clock_.ElapsedMs();
        // The sign is tested before dividing, because integer division would turn -1 / 1000 into
        // 0, which is a valid time.
        return ms < 0 ? -1 : ms / 1000;
    }
    int64_t position_ms = 0, duration_ms = 0;
    if (play_ == 0 || x_player_getFileTime(play_, &position_ms, &duration_ms) == 0) {
        return -1;
    }
    return position_ms / 1000;
}

// A time not known yet is stored as 0, so a press leaves a real mark and -1 remains the sign of a
// mark that was not set.
void CCDevRePlayDlg::Mark(bool in) {
    const int64_t s = PlayedSeconds();
    (in ? mark_in_s_ : mark_out_s_) = s < 0 ? 0 : s;
    ShowMarks();
}

// Rewrites the label and its accessible name together, so a screen reader hears what is shown. An
// unset mark appears as dashes, 75 s as 00:01:15.
void CCDevRePlayDlg::ShowMarks() {
    const auto hms = [](int64_t s) {
        return s < 0 ? QStringLiteral("--:--:--")
                     : QStringLiteral("%1:%2:%3")
                           .arg(s / 3600, 2, 10, QLatin1Char('0'))
                           .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
                           .arg(s % 60, 2, 10, QLatin1Char('0'));
    };
    const QString text =
        app_.Text(LangTag::ClipExport, kClipMarks).arg(hms(mark_in_s_), hms(mark_out_s_));
    marks_text_->setText(text);
    marks_text_->setAccessibleName(text);
}

void CCDevRePlayDlg::ExportClip() {
    // The second test also catches a missing end mark: with the start at 0 and the end still -1,
    // -1 <= 0 holds. Equal marks are refused too, since they enclose nothing.
    if (mark_in_s_ < 0 || mark_out_s_ <= mark_in_s_) {
        CCMessageBox::Show(this, app_.Text(LangTag::ClipExport, kClipMarksFirst));
        return;
    }
    if (!device_mode_) {
        // The path is made absolute so that the request does not depend on this process's working
        // directory.
        const QString path = QFileInfo(local_path_).absoluteFilePath();
        RequestLocalClipExport(path.toStdString(), mark_in_s_, mark_out_s_);
        return;
    }
    if (device_ == nullptr) {
        CCMessageBox::Show(this, app_.Text(LangTag::ClipExport, kClipDeviceOnly));
        return;
    }
    // The download program tells the user what became of it, in its own window.
    RequestClipExport(*device_, recorder_ ? kPellionLibraryRecorder : kPellionLibraryCamera,
                      recorder_ ? device_->ChannelIndex() : 0, recorder_ ? partition_ : 0,
                      file_name_, size_bytes_, time_s_, mark_in_s_, mark_out_s_);
}

void CCDevRePlayDlg::Tell(int entry) {
    CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, entry));
}

// Hides the placeholder on the first start; stopping does not bring it back, only Name does. The
// focus goes to the button that has just become visible, because the one pressed is now hidden and
// keyboard users would otherwise land on some other control.
void CCDevRePlayDlg::ShowPlaying(bool playing) {
    if (playing) {
        placeholder_->hide();
    }
    play_button_->setVisible(!playing);
    pause_button_->setVisible(playing);
    (playing ? pause_button_ : play_button_)->setFocus();
}

void CCDevRePlayDlg::ClearPosition() {
    slider_->setValue(0);
    position_text_->clear();
    length_text_->clear();
}

// Creates the player and a library instance for the recording and starts connecting; nothing is
// transferred until Play. On false, whatever was created stays in handle_ or play_ for the
// destructor to release.
bool CCDevRePlayDlg::PrepareDevice(const CCDevInfo& device, const std::string& file_name,
                                   uint32_t size_bytes, uint32_t time_s) {
    device_mode_ = true;
    file_name_ = file_name;
    size_bytes_ = size_bytes;
    // The address is kept, not a copy, and ExportClip reads through it later, so the device object
    // has to outlive the dialog's use of it.
    device_ = &device;
    time_s_ = time_s;  // the recording's start, not its length
    clock_.Reset(size_bytes);
    title_->setText(QString::fromStdString(file_name));
    Name(title_->text());
    const DeviceIdentity& id = device.identity;
    play_ = x_player_createPlayInstance(id.video_mode == 3 ? 1 : 0);
    DeviceConnectInfo info{};
    CopyText(info.user, id.user, sizeof id.user);
    CopyText(info.password, id.password, sizeof id.password);
    CopyText(info.host, id.host, sizeof id.host);
    // The device's own connection record has the ID as the library wants it.
    CopyText(info.deviceId,
             device.connect_info.deviceId[0] != '\0' ? device.connect_info.deviceId : id.device_id,
             sizeof info.deviceId);
    info.port = id.port;
    const bool direct = id.connection_mode == kConnectDirect;
    handle_ = device_net_work_createInstance(info, direct ? DARVEL_KIND_TCP : DARVEL_KIND_P2P);
    if (handle_ < 0 || play_ == 0) {
        DebugOut("playback: no instance (%d) or player (%u)\n", handle_, play_);
        return false;
    }
    // Registered before the start so that no early event is missed. OnEvent only posts, so an
    // online event is handled after this method has returned and is not overwritten by the
    // assignment to online_ below.
    device_net_work_set_event_callback(handle_, &CCDevRePlayDlg::OnEvent, this);
    device_net_work_start(handle_);
    // A direct device has no session to wait for: each playback opens its own connection.
    online_ = direct;
    return true;
}

bool CCDevRePlayDlg::PrepareRecorder(const CCDevInfo& device, int partition,
                                     const std::string& file_name, uint32_t size_bytes,
                                     uint32_t time_s) {
    device_mode_ = true;
    // From here on handle_ is a RecorderPlayback handle and must not reach the device_ functions.
    // Each later use of it checks recorder_, the destructor included, so the flag is set before
    // the handle exists.
    recorder_ = true;
    partition_ = partition;
    file_name_ = file_name;
    size_bytes_ = size_bytes;
    device_ = &device;
    time_s_ = time_s;
    title_->setText(QString::fromStdString(file_name));
    play_ = x_player_createPlayInstance(device.identity.video_mode == 3 ? 1 : 0);
    bool direct = false;
    handle_ = RecorderPlayback::Open(device, &CCDevRePlayDlg::OnEvent, this, &direct);
    if (handle_ < 0 || play_ == 0) {
        DebugOut("playback: no recorder instance (%d) or player (%u)\n", handle_, play_);
        return false;
    }
    online_ = direct;
    return true;
}

// Takes the last part of the path as the title, so /a/b/clip.avi shows as clip.avi. The file
// itself is opened by the first Play, which is also where a bad file is reported.
void CCDevRePlayDlg::SetLocalFile(const QString& path) {
    device_mode_ = false;
    local_path_ = path;
    title_->setText(path.section('/', -1));
    Name(title_->text());
    DebugLog::Write(app_.data_folder, "CCDevRePlayDlg", path.toStdString());
    play_ = x_player_createPlayInstance(0);
}

// Runs on the library's thread, so it touches no widget and no playback state besides play_, which
// was set before the callback was installed. The player gets the frame directly; the dialog gets
// just the size, kind and time by message.
void CCDevRePlayDlg::OnData(const char* frame, int length, void* user) {
    auto* self = static_cast<CCDevRePlayDlg*>(user);
    // The reads below take fields out of the frame's head, so anything shorter than a head is
    // dropped. memcpy is used because the buffer need not be aligned for these types.
    if (length < DARVEL_MEDIA_HEAD_SIZE) {
        return;
    }
    x_player_inputNetFrame(self->play_, frame, length);
    // The frame's media time goes along with its kind: the dialog tells the time from it.
    uint32_t seconds = 0;
    uint16_t millis = 0;
    std::memcpy(&seconds, frame + offsetof(MediaFrameHead, seconds), sizeof seconds);
    std::memcpy(&millis, frame + offsetof(MediaFrameHead, millis), sizeof millis);
    const uint64_t media_ms = uint64_t{seconds} * 1000 + millis;
    // Packs the kind into the low 8 bits and the media time above it. For 2 s and 500 ms with kind
    // 1 this is (2500 << 8) | 1 = 640001, and event() gets back 1 and 2500. The time can take 42
    // bits, so the packing relies on a 64-bit intptr_t.
    PostMessage(self, kMsgReplayData, static_cast<uintptr_t>(length),
                static_cast<intptr_t>((media_ms << 8) | static_cast<uint8_t>(frame[4])));
}

void CCDevRePlayDlg::OnEvent(int event, void* user) {
    PostMessage(static_cast<CCDevRePlayDlg*>(user), kMsgReplayEvent, static_cast<uintptr_t>(event),
                0);
}

void CCDevRePlayDlg::OnFileEnd(uint32_t, void* user) {
    PostMessage(static_cast<CCDevRePlayDlg*>(user), kMsgReplayFileEnd, 0, 0);
}

// Turns posted messages back into calls on the user-interface thread, where the handlers may use
// widgets and flags without locks. A posted message counts as handled even when its number is
// unknown.
bool CCDevRePlayDlg::event(QEvent* e) {
    if (e->type() != PostedMessage::EventType()) {
        return QDialog::event(e);
    }
    const auto* m = static_cast<PostedMessage*>(e);
    switch (m->msg()) {
        case kMsgReplayData:
            OnDeviceFrame(static_cast<uint8_t>(m->lparam() & 0xFF),
                          static_cast<uint32_t>(m->wparam()),
                          static_cast<uint64_t>(m->lparam()) >> 8);
            break;
        case kMsgReplayEvent:
            OnDeviceEvent(static_cast<int>(m->wparam()));
            break;
        case kMsgReplayFileEnd:
            EndLocalPlayback();
            break;
        default:
            break;
    }
    return true;
}

void CCDevRePlayDlg::Play() {
    if (!device_mode_) {
        PlayLocal();
        return;
    }
    // A second click while playing or waiting is ignored; it would otherwise restart the transfer
    // or extend the running wait.
    if (handle_ < 0 || playing_ || waiting_to_play_) {
        return;
    }
    if (!online_) {
        // Nothing is sent yet. The wait ends in one of three ways: OnDeviceEvent sees the instance
        // online and starts the transfer, OnConnectTimeout gives up, or Stop cancels it.
        waiting_to_play_ = true;
        position_text_->setText(app_.Text(LangTag::DevClientText, kTextPlaybackConnecting));
        connect_timer_.start();
        return;
    }
    StartTransfer(0);
}

// Keeps online_ current and starts a playback that was waiting for it. An offline event neither
// ends a running playback nor cancels a wait: a later online event may still start it, and the
// timer bounds the time.
void CCDevRePlayDlg::OnDeviceEvent(int event) {
    if (event == DARVEL_EVENT_ONLINE) {
        online_ = true;
        if (waiting_to_play_) {
            waiting_to_play_ = false;
            connect_timer_.stop();
            StartTransfer(0);
        }
    } else if (recorder_
                   ? RecorderPlayback::IsOffline(event)
                   : (event == DARVEL_EVENT_LOST || event == DARVEL_EVENT_NOT_ONLINE ||
                      event == DARVEL_EVENT_ACCOUNT_REFUSED || event == DARVEL_EVENT_INVALID_ID)) {
        online_ = false;
    }
}

void CCDevRePlayDlg::OnConnectTimeout() {
    if (!waiting_to_play_) {
        return;
    }
    // The wait is over before the user is told, so an online event handled while the message is up
    // does not start playback behind it.
    waiting_to_play_ = false;
    position_text_->clear();
    Tell(kTextPlaybackNoDevice);
}

// Sends play or stop to whichever library owns the handle. Only a refused play ends the playback
// and tells the user. EndDevicePlayback comes back here with a stop, and as a failed stop is
// ignored, the two do not call each other endlessly.
void CCDevRePlayDlg::SendControl(uint32_t offset, int stream_id) {
    if (recorder_) {
        const bool play = stream_id == DARVEL_PLAYBACK_PLAY;
        // The call stands first in the condition so that it is made for a stop as well; the test
        // of play decides merely whether a failure matters.
        if (!RecorderPlayback::Control(handle_, partition_, file_name_, size_bytes_, offset,
                                       play) &&
            play) {
            EndDevicePlayback();
            Tell(kTextPlaybackRefused);
        }
        return;
    }
    DarvelPlaybackRecord r{};
    std::snprintf(r.fileName, sizeof r.fileName, "%s", file_name_.c_str());
    // The record's offset is a signed 32-bit field, so a larger offset is held at INT32_MAX
    // instead of turning negative.
    r.offset = static_cast<int32_t>(offset > INT32_MAX ? INT32_MAX : offset);
    r.streamId = stream_id;
    if (device_record_playback_control(handle_, &r, sizeof r) != 1 &&
        stream_id == DARVEL_PLAYBACK_PLAY) {
        EndDevicePlayback();
        Tell(kTextPlaybackRefused);
    }
}

// Serves both the first start and a seek. Offsets are bytes into the recording, and so are the
// slider's values in device mode. During a seek the player and the data callback stay as they are;
// only the progress, the display and the play request are renewed.
void CCDevRePlayDlg::StartTransfer(uint32_t offset) {
    slider_->setEnabled(true);
    slider_->setRange(0, static_cast<int>(size_bytes_ > INT32_MAX ? INT32_MAX : size_bytes_));
    // Counting restarts at the offset before new data is requested. The frame kind that marks the
    // end differs between the two libraries.
    progress_.Start(size_bytes_, offset,
                    recorder_ ? RecorderPlayback::kEndKind : PlaybackProgress::kEndOfRecordingKind);
    if (!playing_) {
        x_player_setPlayWnd(play_, VideoWindow());
        x_player_startPlay(play_);
        x_player_openSound(play_);
        if (recorder_) {
            RecorderPlayback::SetData(handle_, &CCDevRePlayDlg::OnData, this);
        } else {
            device_record_data_callback(handle_, &CCDevRePlayDlg::OnData, this);
        }
        // Must be set before SendControl: if the play request is refused, EndDevicePlayback
        // returns at once unless playing_ is true, and the player and callback would stay active.
        // The data callback is likewise in place before the request, so the first frames are not
        // lost.
        playing_ = true;
        ShowPlaying(true);
    }
    slider_->setValue(static_cast<int>(offset));
    ShowDevicePosition(offset);
    SendControl(offset, DARVEL_PLAYBACK_PLAY);
}

void CCDevRePlayDlg::OnDeviceFrame(uint8_t kind, uint32_t bytes, uint64_t media_ms) {
    if (!playing_ || !device_mode_) {
        return;  // frames still on their way after a stop
    }
    // True means the recording is complete, by its end frame or by its byte count, so this
    // playback is shut down without touching the position again.
    if (progress_.OnFrame(kind, bytes)) {
        EndDevicePlayback();
        return;
    }
    // While the user holds the handle it is left alone, or the next frame would pull it away and
    // the release would seek to the wrong place.
    if (!slider_->isSliderDown()) {
        slider_->setValue(
            static_cast<int>(progress_.received() > INT32_MAX ? INT32_MAX : progress_.received()));
    }
    // Only the stamps of video frames feed the clock, each paired with the byte count reached so
    // far; that pairing lets ShowDevicePosition turn bytes into time.
    if (kind == kFrameVideoKey || kind == kFrameVideoInter) {
        clock_.OnFrame(media_ms, progress_.received());
    }
    ShowDevicePosition(progress_.received());
}

void CCDevRePlayDlg::ShowDevicePosition(uint32_t bytes) {
    // In time once the frames' stamps tell it; before that (or from a device whose frames
    // carry none) the bytes are the only measure.
    const int64_t ms = clock_.AtMs(bytes);
    const int64_t length = clock_.LengthMs();
    // Both labels change over together. If either value is unknown, both show bytes, so a time is
    // never set against a byte count.
    if (ms < 0 || length < 0) {
        position_text_->setText(QString::number(bytes));
        length_text_->setText(QString::number(size_bytes_));
        return;
    }
    position_text_->setText(Clock(ms));
    length_text_->setText(Clock(length));
}

void CCDevRePlayDlg::Name(const QString& recording) {
    setWindowTitle(recording);
    setAccessibleName(app_.Text(LangTag::DevClientText, kTextPlaybackVideo) + ": " + recording);
    placeholder_->setText(
        app_.Text(LangTag::DevNewUserText, kTextPlaybackPressPlay).arg(recording));
    placeholder_->setAccessibleName(placeholder_->text());
    placeholder_->show();
}

// Ends a device playback that finished by itself or was refused. Clearing playing_ first makes a
// nested call return at once and makes OnDeviceFrame drop frames already posted. The callback is
// removed before the player is stopped, so no new frames are fed to a stopped player.
void CCDevRePlayDlg::EndDevicePlayback() {
    if (!playing_) {
        return;
    }
    playing_ = false;
    ClearDataCallback();
    SendControl(0, DARVEL_PLAYBACK_STOP);
    x_player_stopPlay(play_);
    x_player_closeSound(play_);
    ClearPosition();
    ShowPlaying(false);
}

void CCDevRePlayDlg::ClearDataCallback() {
    if (recorder_) {
        RecorderPlayback::SetData(handle_, nullptr, nullptr);
    } else {
        device_record_data_callback(handle_, nullptr, nullptr);
    }
}

// Means pause for a local file but a real stop for a device, where the next Play starts again at
// offset 0. The local file stays open and its position timer keeps running, so the time stays on
// display.
void CCDevRePlayDlg::Stop() {
    if (!device_mode_) {
        if (file_open_ && playing_) {
            x_player_pauseFile(play_);
            paused_ = true;
            playing_ = false;
            ShowPlaying(false);
        }
        return;
    }
    // Done before the test of playing_, because a wait has not set that flag yet. This is what
    // cancels the wait when the dialog is closed while still connecting.
    waiting_to_play_ = false;
    connect_timer_.stop();
    if (!playing_) {
        return;
    }
    playing_ = false;
    ClearDataCallback();
    SendControl(0, DARVEL_PLAYBACK_STOP);
    if (!recorder_) {
        device_net_work_stopAudio(handle_);
    }
    x_player_stopPlay(play_);
    x_player_closeSound(play_);
    x_player_setPlayWnd(play_, 0);
    ClearPosition();
    ShowPlaying(false);
}

// Reads the slider after the user has moved it. In device mode its value is already a byte offset;
// in local mode it is a share of the length in thousandths.
void CCDevRePlayDlg::Seek() {
    if (!playing_) {
        return;  // a stopped playback starts from the beginning; nothing to move
    }
    if (device_mode_) {
        StartTransfer(static_cast<uint32_t>(slider_->value()));
    } else if (duration_ms_ > 0) {
        // With a length of 90000 ms, value 500 gives 45000 ms and seeks to 45 s, while 333 gives
        // 29970 ms and seeks to 29 s, as the player is given whole seconds. duration_ms_ is 0
        // until the position timer has read a length, and until then a seek is ignored.
        const int64_t target_ms = duration_ms_ * slider_->value() / kLocalSliderRange;
        x_player_seekFile(play_, static_cast<int>(target_ms / 1000));
    }
}

void CCDevRePlayDlg::FullScreen() {
    CPlayerFullScreenContainer::EnterFullScreen(video_);
}

// Covers the first start, resuming after a pause and replaying after the end. The file is opened
// once and kept open; a failed open leaves file_open_ false, so the next click tries again.
void CCDevRePlayDlg::PlayLocal() {
    if (play_ == 0 || playing_) {
        return;
    }
    if (!file_open_) {
        if (x_player_openFile(play_, local_path_.toUtf8().constData()) != 1) {
            DebugLog::Write(app_.data_folder, "CCDevRePlayDlg", "openFile failed");
            Tell(kTextPlaybackBadFile);
            return;
        }
        file_open_ = true;
        x_player_setFileEndCallback(play_, &CCDevRePlayDlg::OnFileEnd, this);
    }
    // Only a file that has played out is moved back to the start. After a pause file_ended_ is
    // false, so the position is kept.
    if (file_ended_) {
        x_player_seekFile(play_, 0);
        file_ended_ = false;
    }
    x_player_setPlayWnd(play_, VideoWindow());
    x_player_playFile(play_);
    playing_ = true;
    paused_ = false;
    slider_->setEnabled(true);
    slider_->setRange(0, kLocalSliderRange);
    // Ten of the 1000 steps, so a page key or a click beside the handle moves by one percent of
    // the length.
    slider_->setPageStep(10);
    ShowPlaying(true);
    // After a pause the timer is still running; after the end of the file it has been stopped.
    if (!position_timer_.isActive()) {
        position_timer_.start();
    }
}

void CCDevRePlayDlg::OnPositionTimer() {
    int64_t position_ms = 0;
    int64_t duration_ms = 0;
    if (x_player_getFileTime(play_, &position_ms, &duration_ms) != 1) {
        return;
    }
    // Kept for Seek, which has no other source for the length.
    duration_ms_ = duration_ms;
    // A file without a known length shows its position only; nothing divides by it.
    if (duration_ms > 0 && !slider_->isSliderDown()) {
        // At 30000 ms of 120000 ms this gives 30000 * 1000 / 120000 = 250, a quarter of the
        // slider. Multiplying first matters, as dividing first would give 0 until the very end.
        slider_->setValue(static_cast<int>(position_ms * kLocalSliderRange / duration_ms));
    }
    position_text_->setText(Clock(position_ms));
    length_text_->setText(duration_ms > 0 ? Clock(duration_ms) : QString());
}

void CCDevRePlayDlg::EndLocalPlayback() {
    // The end notice is a posted message and may be handled after closeEvent has closed the file;
    // it is ignored then.
    if (!file_open_) {
        return;
    }
    // The file is paused and not closed, so that Play can rewind it and start over without opening
    // it again. The position timer has to stop too, or its next tick would refill the texts
    // cleared below.
    x_player_pauseFile(play_);
    file_ended_ = true;
    playing_ = false;
    paused_ = false;
    position_timer_.stop();
    slider_->setEnabled(false);
    ClearPosition();
    ShowPlaying(false);
}

// Ends the playback but keeps the library and player instances, which live until the destructor. A
// local file is closed here, and clearing file_open_ makes a later Play open it again.
void CCDevRePlayDlg::closeEvent(QCloseEvent* e) {
    if (device_mode_) {
        Stop();
    } else {
        if (file_open_) {
            x_player_closeFile(play_);
            file_open_ = false;
        }
        position_timer_.stop();
        playing_ = false;
    }
    e->accept();
}

// Asked for at each start and not stored, because Qt may give a widget a new native window while
// the program runs.
unsigned long CCDevRePlayDlg::VideoWindow() {
    if (video_surface_ != nullptr) {
        return video_surface_->Handle();
    }
    return static_cast<unsigned long>(video_->winId());
}

}  // namespace vantor::client
