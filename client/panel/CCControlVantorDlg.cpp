#include "CCControlVantorDlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QSignalBlocker>
#include <QToolButton>
#include <algorithm>
#include <cstring>

#include "CCDevBrightParamDlg.h"
#include "CCDevDefaultParam.h"
#include "CCDevPresetDlg.h"
#include "CCDevResolutionDlg.h"
#include "CDevFillLightCtlDlg.h"
#include "CaptionFit.h"
#include "PanelButtons.h"
#include "SnapshotNotice.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaRules.h"
#include "client/devices/MediaSettings.h"
#include "client/devices/ParamStore.h"
#include "client/live/WaylandVideoSurface.h"
#include "client/live/WaylandWidgetCopy.h"
#include "client/messages/CDevMessage.h"
#include "darvel_records.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {

// Control identifiers of the panel's template.
enum : int {
    kIdFillLight = 1007,
    kIdCruiseH = 1008,
    kIdLeft = 1009,
    kIdUp = 1010,
    kIdCruiseV = 1011,
    kIdFlip = 1012,
    kIdMirror = 1013,
    kIdImage = 1014,
    kIdPresets = 1015,
    kIdSound = 1016,
    kIdStream = 1017,
    kIdRecord = 1018,
    kIdSnapshot = 1019,
    kIdTalk = 1020,
    kIdInfrared = 1021,
    kIdDefaults = 1022,
    kIdAlarms = 1023,
    kIdCentre = 1024,
    kIdRight = 1025,
    kIdDown = 1026,
    kIdHint = 1027,
    kIdLeftUp = 1028,
    kIdRightUp = 1029,
    kIdRightDown = 1030,
    kIdLeftDown = 1031,
    kIdStopVideo = 1032,
    kIdOsd = 1033,         // this client's: the device's on-screen display
    kIdFullScreen = 1034,  // this client's: the pane full screen
    kIdModuleA = 1286,
    kIdModuleB = 1287,
    kIdLight = 1288,
    kIdSocket = 1289,
    kIdLock = 1290,
};

// DevCtrolName entries.
enum : int {
    kNameCruiseV = 0,
    kNameCruiseH = 1,
    kNameFlip = 2,
    kNameMirror = 3,
    kNameImage = 4,
    kNamePresets = 5,
    kNameSound = 6,
    kNameStream = 7,
    kNameDefaults = 8,
    kNameRecord = 9,
    kNameSnapshot = 10,
    kNameTalk = 11,
    kNameInfrared = 12,
    kNameAlarms = 13,
    kNameLeft = 14,
    kNameRight = 15,
    kNameUp = 16,
    kNameDown = 17,
    kNameSnapshotTaken = 18,
    kNameStopVideo = 19,
    kNameCentre = 20,
    kNameLeftUp = 21,
    kNameRightUp = 22,
    kNameRightDown = 23,
    kNameLeftDown = 24,
};

constexpr int kControlInfrared = 14;
constexpr int kFillLightText = 17;  // DevParamFillLight: the panel's fill-light button
constexpr int kHintHeight = 22;
constexpr int kCornerPx = 13;

// Walks up the parent chain from w, and root itself counts as inside. A null w, which focusChanged
// gives when no widget has the focus, is outside.
bool Inside(const QWidget* w, const QWidget* root) {
    for (; w != nullptr; w = w->parentWidget()) {
        if (w == root) {
            return true;
        }
    }
    return false;
}

}  // namespace

CCControlVantorDlg::CCControlVantorDlg(AppContext& app, DeviceRegistry& registry, QWidget* parent)
    : QWidget(parent),
      app_(app),
      registry_(registry),
      hold_([&registry](const CCDevInfo* d) { return registry.Find(d) != nullptr; }) {
    setObjectName(QStringLiteral("132"));
    if (WaylandVideoSurface::Active()) {
        // Video panes are sub-surfaces above the window there: a copy of the panel goes above
        // them (a native child window would not show at all).
        new WaylandWidgetCopy(this);
    } else {
        setAttribute(Qt::WA_NativeWindow);  // stays above the panes' X windows
    }
    setAccessibleName(app.Text(LangTag::DevClientText, kTextControlPanel));
    setFixedSize(kWidth, kHeight);
    setFocusPolicy(Qt::StrongFocus);
    QPainterPath round;
    round.addRoundedRect(QRectF(0, 0, kWidth, kHeight), kCornerPx, kCornerPx);
    setMask(QRegion(round.toFillPolygon().toPolygon()));
    Build();
    const auto device = [this] { return Device(); };
    bright_ = new CCDevBrightParamDlg(app_, device, this);
    defaults_ = new CCDevDefaultParam(app_, device, this);
    presets_ = new CCDevPresetDlg(app_, device, this);
    streams_ = new CCDevResolutionDlg(app_, registry_, device, this);
    fill_ = new CDevFillLightCtlDlg(app_, device, this);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (Inside(old, this)) {
            FocusLeft(now);
        }
    });
    hide();
}

CCControlVantorDlg::~CCControlVantorDlg() {
    // Ends a hold while the registry can still be asked about the device; hold_ checks it through
    // the reference captured in the constructor.
    hold_.Abandon();
}

QToolButton* CCControlVantorDlg::AddButton(int id, const QString& name, QRect where,
                                           bool checkable) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::number(id));
    b->setAccessibleName(name);
    b->setToolTip(name);
    b->setText(name);
    b->setCheckable(checkable);
    b->setGeometry(where);
    // Long captions (translations) get a smaller type or two lines, never an ellipsis.
    constexpr int kPaddingPx = 10;
    constexpr int kVerticalPaddingPx = 4;
    const FittedCaption fitted = CaptionFit::Fit(
        b->font(), name, QSize(where.width() - kPaddingPx, where.height() - kVerticalPaddingPx));
    b->setFont(fitted.font);
    b->setText(fitted.text);
    b->setFocusPolicy(Qt::StrongFocus);
    b->installEventFilter(this);
    buttons_[id] = b;
    return b;
}

void CCControlVantorDlg::Build() {
    const auto ctrl = [this](int entry) { return app_.Text(LangTag::DevCtrolName, entry); };
    const auto own = [this](int entry) { return app_.Text(LangTag::DevClientText, entry); };
    hint_ = new QLabel(this);
    hint_->setObjectName(QString::number(kIdHint));
    hint_->setGeometry(12, 4, kWidth - 24, kHintHeight);
    hint_->setStyleSheet(QStringLiteral("color: white;"));

    // The arrows: held, not clicked.
    struct ArrowButton {
        int id;
        int name;
        PanArrow arrow;
        Qt::ArrowType look;
        QRect where;
    };
    const ArrowButton arrows[] = {
        {kIdUp, kNameUp, PanArrow::Up, Qt::UpArrow, {124, 32, 40, 34}},
        {kIdLeft, kNameLeft, PanArrow::Left, Qt::LeftArrow, {82, 70, 40, 34}},
        {kIdRight, kNameRight, PanArrow::Right, Qt::RightArrow, {166, 70, 40, 34}},
        {kIdDown, kNameDown, PanArrow::Down, Qt::DownArrow, {124, 108, 40, 34}},
    };
    for (const ArrowButton& a : arrows) {
        QToolButton* b = AddButton(a.id, ctrl(a.name), a.where, false);
        b->setArrowType(a.look);
        const PanArrow arrow = a.arrow;
        connect(b, &QAbstractButton::pressed, this, [this, arrow] { PressArrow(arrow); });
        connect(b, &QAbstractButton::released, this, [this, arrow] { ReleaseArrow(arrow); });
    }
    // The diagonals move one step per click (the device has no stop for them).
    const struct {
        int id;
        int name;
        int command;
        const char* look;
        QRect where;
    } diagonals[] = {
        {kIdLeftUp, kNameLeftUp, PanelRoute::kPtzLeftUp, "↖", {82, 32, 40, 34}},
        {kIdRightUp, kNameRightUp, PanelRoute::kPtzRightUp, "↗", {166, 32, 40, 34}},
        {kIdRightDown, kNameRightDown, PanelRoute::kPtzRightDown, "↘", {166, 108, 40, 34}},
        {kIdLeftDown, kNameLeftDown, PanelRoute::kPtzLeftDown, "↙", {82, 108, 40, 34}},
    };
    for (const auto& d : diagonals) {
        QToolButton* b = AddButton(d.id, ctrl(d.name), d.where, false);
        b->setText(QString::fromUtf8(d.look));
        const int command = d.command;
        connect(b, &QAbstractButton::clicked, this, [this, command] {
            if (CCDevInfo* dev = Device()) {
                PanelRoute::SendDirection(*dev, command);
            }
        });
    }
    QToolButton* centre = AddButton(kIdCentre, ctrl(kNameCentre), {124, 70, 40, 34}, false);
    centre->setText(QStringLiteral("●"));
    connect(centre, &QAbstractButton::clicked, this, [this] {
        if (CCDevInfo* dev = Device()) {
            PanelRoute::SendDirection(*dev, PanelRoute::kPtzCentre);
        }
    });

    const int cols[] = {8, 100, 192};
    const auto cell = [&cols](int row, int col) {
        return QRect(cols[col], 154 + row * 32, 88, 28);
    };
    const QRect corner[] = {
        {8, 32, 70, 30}, {8, 108, 70, 30}, {210, 32, 70, 30}, {210, 108, 70, 30}};

    // Media of the pane.
    connect(AddButton(kIdRecord, ctrl(kNameRecord), corner[0], true), &QAbstractButton::toggled,
            this, [this] {
                if (CCDevInfo* dev = Device()) {
                    const MediaSettings s = MediaSettings::Get();
                    dev->ToggleLocalRecord(s.rec_path, MediaRules::TextToInt(s.rec_file_len),
                                           MediaRules::TextToInt(s.rec_time_len),
                                           MediaRules::TextToInt(s.rec_reserve_space), s.rec_over);
                }
                RefreshToggles();
            });
    connect(AddButton(kIdSnapshot, ctrl(kNameSnapshot), corner[1], false),
            &QAbstractButton::pressed, this,
            [this] { Hint(app_.Text(LangTag::DevCtrolName, kNameSnapshotTaken)); });
    connect(buttons_[kIdSnapshot], &QAbstractButton::clicked, this, [this] {
        if (CCDevInfo* dev = Device()) {
            const std::string file = dev->TakeSnapshot(MediaSettings::Get().pic_path);
            // Where it went, over the main window (the panel may go away first).
            SnapshotNotice::Show(app_, parentWidget() ? parentWidget()->window() : window(),
                                 QString::fromStdString(file));
        }
    });
    connect(AddButton(kIdFullScreen, own(kTextFullScreen), corner[2], false),
            &QAbstractButton::clicked, this, [this] {
                HideView();
                PostMessage(window(), kMsgSetSplit, 0, 0);
            });
    connect(AddButton(kIdStopVideo, ctrl(kNameStopVideo), corner[3], false),
            &QAbstractButton::clicked, this, [this] {
                if (CCDevInfo* dev = Device()) {
                    dev->StopAllMedia();
                }
                HideView();
            });

    // Toggles: each shows what the device holds after the call. They act on "toggled", which
    // a click, the keyboard and an assistive tool's toggle action all give; RefreshToggles
    // sets the shown state without it.
    const auto toggle = [this](int id, const QString& name, QRect where, auto action) {
        connect(AddButton(id, name, where, true), &QAbstractButton::toggled, this, [this, action] {
            if (CCDevInfo* dev = Device()) {
                action(*dev);
            }
            RefreshToggles();
        });
    };
    toggle(kIdCruiseV, ctrl(kNameCruiseV), cell(0, 0),
           [](CCDevInfo& d) { d.ToggleVerticalCruise(); });
    toggle(kIdCruiseH, ctrl(kNameCruiseH), cell(0, 1),
           [](CCDevInfo& d) { d.ToggleHorizontalCruise(); });
    toggle(kIdInfrared, ctrl(kNameInfrared), cell(0, 2), [this](CCDevInfo&) { ToggleInfrared(); });
    toggle(kIdFlip, ctrl(kNameFlip), cell(1, 0), [](CCDevInfo& d) { d.ToggleFlip(); });
    toggle(kIdMirror, ctrl(kNameMirror), cell(1, 1), [](CCDevInfo& d) { d.ToggleMirror(); });
    toggle(kIdOsd, own(kTextDeviceOsd), cell(1, 2),
           [](CCDevInfo& d) { d.ApplyStartOsd(d.device_osd ? 0 : 1); });
    toggle(kIdSound, ctrl(kNameSound), cell(3, 1), [](CCDevInfo& d) { d.ToggleSound(); });
    toggle(kIdTalk, ctrl(kNameTalk), cell(3, 2), [](CCDevInfo& d) { d.ToggleTalk(); });

    // Popups.
    connect(AddButton(kIdImage, ctrl(kNameImage), cell(2, 0), false), &QAbstractButton::clicked,
            this, [this] {
                if (CCDevInfo* dev = Device()) {
                    bright_->ShowSliders(PanelRoute::PictureSliders(*dev));
                    dev->RequestParam(DARVEL_GET_CAMERA_PARAMS);
                }
                bright_->Open();
            });
    connect(AddButton(kIdPresets, ctrl(kNamePresets), cell(2, 1), false), &QAbstractButton::clicked,
            this, [this] { presets_->Open(); });
    connect(AddButton(kIdStream, ctrl(kNameStream), cell(2, 2), false), &QAbstractButton::clicked,
            this, [this] {
                streams_->ShowChoice();
                streams_->Open();
            });
    connect(AddButton(kIdDefaults, ctrl(kNameDefaults), cell(3, 0), false),
            &QAbstractButton::clicked, this, [this] { defaults_->Open(); });

    // The fill light of cameras that have one: what the device last reported, then asked
    // again.
    connect(
        AddButton(kIdFillLight, app_.Text(LangTag::DevParamFillLight, kFillLightText), cell(5, 0),
                  false),
        &QAbstractButton::clicked, this, [this] {
            if (CCDevInfo* dev = Device()) {
                if (const ParamSlotInfo* slot = ParamStore::CameraSlot(DARVEL_GET_SMART_LIGHT)) {
                    fill_->ShowRecord(dev->store.Slot(*slot), slot->bytes);
                }
                dev->RequestParam(DARVEL_GET_SMART_LIGHT);
            }
            fill_->Open();
        });

    // The device's alarm messages: the message view with this device chosen.
    connect(AddButton(kIdAlarms, ctrl(kNameAlarms), cell(5, 1), false), &QAbstractButton::clicked,
            this, [this] {
                CCDevInfo* dev = Device();
                if (dev == nullptr) {
                    return;
                }
                HideView();
                // Opened after the click has returned: a modal loop inside the click would keep
                // an assistive tool's press waiting for its answer.
                QWidget* owner = window();
                QMetaObject::invokeMethod(
                    this,
                    [this, dev, owner] {
                        CDevMessage view(app_, registry_, owner);
                        view.SelectDevice(registry_.Find(dev));
                        view.exec();
                    },
                    Qt::QueuedConnection);
            });

    // Wi-Fi modules of smart devices.
    const struct {
        int id;
        int name;
        PanelRoute::Module module;
    } modules[] = {{kIdLight, kTextModuleLight, PanelRoute::Module::Light},
                   {kIdSocket, kTextModuleSocket, PanelRoute::Module::Socket},
                   {kIdLock, kTextModuleLock, PanelRoute::Module::Lock}};
    for (int k = 0; k < 3; ++k) {
        const PanelRoute::Module module = modules[k].module;
        connect(AddButton(modules[k].id, own(modules[k].name), cell(4, k), true),
                &QAbstractButton::toggled, this, [this, module] { SwitchModule(module); });
    }
    // The two further modules take a single command each; they report no state. The first
    // shares its cell with the fill light, which a device with modules does not have.
    const struct {
        int id;
        int name;
        int command;
        QRect where;
    } pulses[] = {{kIdModuleA, kTextModuleA, PanelRoute::kWifiModuleA, cell(5, 0)},
                  {kIdModuleB, kTextModuleB, PanelRoute::kWifiModuleB, cell(5, 2)}};
    for (const auto& pulse : pulses) {
        const int command = pulse.command;
        connect(AddButton(pulse.id, own(pulse.name), pulse.where, false), &QAbstractButton::clicked,
                this, [this, command] {
                    if (CCDevInfo* dev = Device()) {
                        PanelRoute::SendWifiModule(*dev, command, 1);
                    }
                });
    }
}

// device_ may point to a device that has been deleted, so it is only handed to the registry for
// comparison and must not be dereferenced directly.
CCDevInfo* CCControlVantorDlg::Device() const {
    return device_ != nullptr ? registry_.Find(device_) : nullptr;
}

// Setting the same device again keeps its popups, hold and module states. A different one, or
// nullptr, ends the hold, closes the popups and clears the module states, so the new device does
// not show the old one's switches.
void CCControlVantorDlg::SetDevice(CCDevInfo* device) {
    if (device != device_) {
        hold_.Abandon();  // the camera that was turning is stopped before the panel moves on
        for (QWidget* popup :
             std::initializer_list<QWidget*>{bright_, defaults_, presets_, streams_, fill_}) {
            popup->hide();
        }
        std::memset(modules_, 0, sizeof modules_);
    }
    device_ = device;
}

void CCControlVantorDlg::ShowView() {
    CCDevInfo* dev = Device();
    PanelButtons offered = dev != nullptr ? PanelButtons::For(dev->kind()) : PanelButtons{};
    if (dev != nullptr) {
        offered.pan = offered.pan && PanelRoute::OffersPan(*dev);
    }
    const bool modules = offered.modules && dev != nullptr && PanelRoute::HasWifiModules(*dev);
    for (int id : {kIdLight, kIdSocket, kIdLock, kIdModuleA, kIdModuleB}) {
        buttons_[id]->setVisible(modules);
    }
    for (int id : {kIdUp, kIdDown, kIdLeft, kIdRight, kIdCentre, kIdLeftUp, kIdRightUp,
                   kIdRightDown, kIdLeftDown}) {
        buttons_[id]->setVisible(offered.pan);
    }
    buttons_[kIdCruiseV]->setVisible(offered.pan && offered.cruise);
    for (int id :
         {kIdCruiseH, kIdInfrared, kIdFlip, kIdMirror, kIdOsd, kIdDefaults, kIdSound, kIdTalk}) {
        buttons_[id]->setVisible(dev == nullptr || offered.native);
    }
    buttons_[kIdImage]->setVisible(dev == nullptr || offered.native ||
                                   PanelRoute::OffersPicture(*dev));
    // Presets are a camera's that turns; the native kinds keep the button as they always had.
    buttons_[kIdPresets]->setVisible(dev == nullptr || offered.native || offered.pan);
    buttons_[kIdFillLight]->setVisible(offered.fill_light && dev != nullptr &&
                                       PanelRoute::HasFillLight(*dev));
    if (dev != nullptr && modules) {
        dev->RequestParam(DARVEL_GET_SWITCH_MODULE);
    }
    title_ = dev != nullptr ? QString::fromUtf8(dev->identity.name,
                                                static_cast<qsizetype>(strnlen(
                                                    dev->identity.name, sizeof dev->identity.name)))
                            : QString();
    Hint(title_);
    RefreshToggles();
    if (QWidget* host = parentWidget()) {
        // Beside the pane, but whole: a panel cut off by the window edge hides its controls.
        const QRect room = host->rect();
        move(std::clamp(x(), room.left(), std::max(room.left(), room.right() - width())),
             std::clamp(y(), room.top(), std::max(room.top(), room.bottom() - height())));
    }
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void CCControlVantorDlg::HideView() {
    hold_.Abandon();
    const bool had_keyboard = Inside(QApplication::focusWidget(), this);
    hide();
    if (!had_keyboard) {
        return;
    }
    // Qt would pass the keyboard on to whatever follows the panel in the window's chain; the
    // user was on the device's pane when the panel opened, and goes back there.
    const CCDevInfo* dev = Device();
    auto* pane = dev != nullptr ? dynamic_cast<QWidget*>(dev->pane) : nullptr;
    if (pane != nullptr && pane->isVisible() && pane->window() == window()) {
        pane->setFocus(Qt::OtherFocusReason);
    }
}

void CCControlVantorDlg::RefreshToggles() {
    const CCDevInfo* dev = Device();
    const auto set = [this](int id, int on) {
        // Without the blocker setChecked would emit toggled, and merely showing a state would run
        // the button's action and send a command to the device.
        const QSignalBlocker quiet(buttons_[id]);
        buttons_[id]->setChecked(on != 0);
    };
    set(kIdInfrared, dev ? dev->infrared.load() : 0);
    set(kIdRecord, dev ? dev->local_recording.load() : 0);
    set(kIdCruiseH, dev ? dev->horizontal_cruise : 0);
    set(kIdCruiseV, dev ? dev->vertical_cruise : 0);
    set(kIdTalk, dev ? dev->talk_on : 0);
    set(kIdSound, dev ? dev->sound_on : 0);
    set(kIdMirror, dev ? dev->mirror : 0);
    set(kIdFlip, dev ? dev->flip : 0);
    set(kIdOsd, dev ? dev->device_osd : 0);
    set(kIdLock, modules_[0]);
    set(kIdLight, modules_[1]);
    set(kIdSocket, modules_[2]);
    update();
}

void CCControlVantorDlg::ToggleInfrared() {
    CCDevInfo* dev = Device();
    if (dev == nullptr || dev->handle < 0) {
        return;
    }
    // The new state is stored before it is sent, so the RefreshToggles that follows in the
    // button's handler shows it at once. With no device or no open handle nothing changes and the
    // button springs back.
    const int on = dev->infrared ? 0 : 1;
    dev->infrared = on;
    dev->SendCameraControl(kControlInfrared, on);
}

void CCControlVantorDlg::SwitchModule(PanelRoute::Module module) {
    CCDevInfo* dev = Device();
    if (dev == nullptr) {
        return;
    }
    // The index follows the order of the device's record: lock, light, socket. The module's last
    // reported state is what ModuleSwitch bases its command on.
    const int index = module == PanelRoute::Module::Lock    ? 0
                      : module == PanelRoute::Module::Light ? 1
                                                            : 2;
    const PanelRoute::ModuleCommand c = PanelRoute::ModuleSwitch(module, modules_[index] != 0);
    if (PanelRoute::SendWifiModule(*dev, c.command, c.value) != 0) {
        dev->RequestParam(DARVEL_GET_SWITCH_MODULE);  // the device says what it did
    }
    // modules_ has not changed yet, so the button goes back to the last reported state until the
    // device's answer arrives.
    RefreshToggles();
}

// Copies three ints, 12 bytes, from record without checking its size; OnMessage has compared the
// length before calling. A record holding 1, 0, 1 shows lock and socket on and light off.
void CCControlVantorDlg::RefreshModules(const unsigned char* record) {
    std::memcpy(modules_, record, sizeof modules_);
    RefreshToggles();
}

bool CCControlVantorDlg::event(QEvent* e) {
    // The type check is what makes the cast valid; other events go on to QWidget.
    if (e->type() == PostedMessage::EventType()) {
        OnMessage(*static_cast<PostedMessage*>(e));
        return true;
    }
    return QWidget::event(e);
}

void CCControlVantorDlg::OnMessage(const PostedMessage& m) {
    // Handled before the device lookup, so the panel can be told to hide even when its device is
    // gone.
    if (m.msg() == kMsgHideControlPanel) {
        HideView();
        return;
    }
    CCDevInfo* dev = Device();
    // Records of other devices reach every view; only this device's own slots are read.
    if (dev == nullptr || m.source() != dev ||
        !dev->OwnsSlot(reinterpret_cast<void*>(m.wparam()))) {
        return;
    }
    const auto* record = reinterpret_cast<const unsigned char*>(m.wparam());
    // A negative length becomes 0 instead of wrapping to a huge size_t that would pass the checks
    // below.
    const auto length = static_cast<size_t>(m.lparam() > 0 ? m.lparam() : 0);
    // Read runs only for this message, and only a record it accepts gets further. The orientation
    // goes into the device first, because RefreshToggles takes flip and mirror from there.
    if (m.msg() == kMsgParamLast && image_.Read(record, length)) {
        image_.ApplyOrientation(*dev);
        bright_->ShowImage(image_);
        defaults_->ShowImage(image_);
        RefreshToggles();
    } else if (m.msg() == kMsgShortRecord12 && length >= sizeof modules_) {
        RefreshModules(record);
    } else if (m.msg() == kMsgShortRecord24) {
        fill_->ShowRecord(record, length);
    }
}

// Writes *arrow only when it returns true; callers pass an uninitialised variable and must test
// the result before using it.
bool CCControlVantorDlg::ArrowKey(int key, PanArrow* arrow) const {
    switch (key) {
        case Qt::Key_Up:
            *arrow = PanArrow::Up;
            return true;
        case Qt::Key_Down:
            *arrow = PanArrow::Down;
            return true;
        case Qt::Key_Left:
            *arrow = PanArrow::Left;
            return true;
        case Qt::Key_Right:
            *arrow = PanArrow::Right;
            return true;
        default:
            return false;
    }
}

void CCControlVantorDlg::PressArrow(PanArrow arrow) {
    hold_.Press(Device(), arrow);
    // While the camera turns the title names it, not the button under the pointer.
    hint_->setText(title_);
}

void CCControlVantorDlg::ReleaseArrow(PanArrow arrow) {
    hold_.Release(arrow);
}

// An open popup stops the arrow keys from starting a hold, but not from ending one.
bool CCControlVantorDlg::AnyPopupOpen() const {
    return bright_->isVisible() || defaults_->isVisible() || presets_->isVisible() ||
           streams_->isVisible() || fill_->isVisible();
}

std::vector<QWidget*> CCControlVantorDlg::OpenPopups() const {
    std::vector<QWidget*> open;
    for (QWidget* popup :
         std::initializer_list<QWidget*>{bright_, defaults_, presets_, streams_, fill_}) {
        if (popup->isVisible()) {
            open.push_back(popup);
        }
    }
    return open;
}

bool CCControlVantorDlg::eventFilter(QObject* watched, QEvent* e) {
    auto* button = qobject_cast<QAbstractButton*>(watched);
    if (button != nullptr) {
        // Only the hint is set here; the event still reaches the button, which needs it for its
        // own hover and focus drawing.
        if (e->type() == QEvent::Enter || e->type() == QEvent::FocusIn) {
            Hint(button->accessibleName());
        } else if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
            auto* k = static_cast<QKeyEvent*>(e);
            PanArrow arrow;
            // A focused button would use the arrow keys to move the focus to a neighbour. They go
            // to the panel's own handlers instead, and returning true keeps them from the button
            // even when an open popup means nothing is steered.
            if (ArrowKey(k->key(), &arrow)) {
                if (e->type() == QEvent::KeyPress) {
                    keyPressEvent(k);
                } else {
                    keyReleaseEvent(k);
                }
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CCControlVantorDlg::keyPressEvent(QKeyEvent* e) {
    PanArrow arrow;
    if (ArrowKey(e->key(), &arrow) && !AnyPopupOpen()) {
        // A key held down repeats its press events; only the first one starts the hold, and the
        // repeats are accepted and dropped.
        if (!e->isAutoRepeat()) {
            PressArrow(arrow);
        }
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        HideView();
        return;
    }
    QWidget::keyPressEvent(e);
}

void CCControlVantorDlg::keyReleaseEvent(QKeyEvent* e) {
    PanArrow arrow;
    if (ArrowKey(e->key(), &arrow)) {
        // Some platforms send a release with each repeat. Acting on those would stop the camera
        // while the key is still down, so only the real release counts.
        if (!e->isAutoRepeat()) {
            ReleaseArrow(arrow);
        }
        e->accept();
        return;
    }
    QWidget::keyReleaseEvent(e);
}

void CCControlVantorDlg::FocusLeft(QWidget* now) {
    // Tabbing from one button to another stays inside and keeps the hold; moving to another window
    // or to no widget ends it.
    if (!Inside(now, this)) {
        hold_.Abandon();  // the key release would go elsewhere
    }
}

// Also runs when the panel disappears without HideView, for example because its parent is hidden.
// After HideView the hold is abandoned a second time, so Abandon has to accept having nothing to
// stop.
void CCControlVantorDlg::hideEvent(QHideEvent* e) {
    hold_.Abandon();
    for (QWidget* popup :
         std::initializer_list<QWidget*>{bright_, defaults_, presets_, streams_, fill_}) {
        popup->hide();
    }
    QWidget::hideEvent(e);
}

void CCControlVantorDlg::changeEvent(QEvent* e) {
    // The same event comes when the window becomes active, so the state is tested and only losing
    // activation ends the hold.
    if (e->type() == QEvent::ActivationChange && !isActiveWindow()) {
        hold_.Abandon();
    }
    QWidget::changeEvent(e);
}

void CCControlVantorDlg::Hint(const QString& text) {
    if (hold_.holding()) {
        return;  // an arrow is held: the title keeps the device's name
    }
    hint_->setText(text);
}

void CCControlVantorDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kBackground);
    // The title band is 28 pixels high and covers the hint label, which spans y 4 to 26. The line
    // at 148 lies between the arrows, which end at 142, and the first row of cells at 154.
    p.fillRect(QRect(0, 0, width(), kHintHeight + 6), skin::kTitle);
    p.setPen(skin::kRule);
    p.drawLine(8, 148, width() - 8, 148);
}

// The background drags the panel; the press stays here (the main window would move itself).
void CCControlVantorDlg::mousePressEvent(QMouseEvent* e) {
    dragging_ = e->button() == Qt::LeftButton;
    // Stores the offset between the cursor and the panel's position in its parent. A press at
    // (500, 400) with the panel at (100, 80) gives (400, 320); moving to (510, 400) then puts the
    // panel at (110, 80).
    drag_from_ = e->globalPosition().toPoint() - pos();
    e->accept();
}

void CCControlVantorDlg::mouseMoveEvent(QMouseEvent* e) {
    // There is no release handler: a move without the left button ends the drag, and the next
    // press sets the flag anew.
    if (dragging_ && (e->buttons() & Qt::LeftButton)) {
        move(e->globalPosition().toPoint() - drag_from_);
    } else {
        dragging_ = false;
    }
    e->accept();
}

}  // namespace vantor::client
