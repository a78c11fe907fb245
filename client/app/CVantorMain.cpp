#include "CVantorMain.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include "CCLayoutCtrVecDlg.h"
#include "CCLockLoginDlg.h"
#include "CCLoginDlg.h"
#include "CCVantorMainDlg.h"
#include "CDevUserManage.h"
#include "client/accessories/CProtectionRegionDlg.h"
#include "client/alarms/AlarmCenter.h"
#include "client/alarms/AlarmChime.h"
#include "client/alarms/AlarmSound.h"
#include "client/alarms/AlarmTexts.h"
#include "client/alarms/AlarmTray.h"
#include "client/alarms/DoorBellCall.h"
#include "client/alarms/EventFeedView.h"
#include "client/controls/CCMessageBox.h"
#include "client/controls/CSkinButton.h"
#include "client/controls/DialogStyle.h"
#include "client/core/AppContext.h"
#include "client/core/ClientTexts.h"
#include "client/core/MainGeometry.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/CVideoPane.h"
#include "client/devices/CWvrInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaSettings.h"
#include "client/devices/StorageAlerts.h"
#include "client/ipc/IpcFrame.h"
#include "client/ipc/WindowEndpoint.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"
#include "client/messages/CDevMessage.h"
#include "client/messages/MessageHandoff.h"
#include "client/panel/CCControlVantorDlg.h"
#include "client/playback/PellionService.h"
#include "client/playback/RecordDownload.h"
#include "client/playback/RecordPlayback.h"
#include "client/settings/CCDevParamSetDlg.h"
#include "client/timeline/TimelineDialog.h"
#include "client/timeline/TimelineTexts.h"
#include "protocol/DebugOut.h"
#include "tarsil.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

CVantorMain::CVantorMain(AppContext& app, bool with_player, QWidget* parent)
    : QWidget(parent), app_(app), registry_(std::make_unique<DeviceRegistry>()) {
    setObjectName("102");
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(app.Text(LangTag::VantorTitle, 0));
    title_font_.setPixelSize(22);
    title_font_.setWeight(QFont::Light);

    main_view_ = new CCVantorMainDlg(this);
    layout_ = new CCLayoutCtrVecDlg(app, *registry_, this, this);
    layout_->SetMainView(main_view_);
    layout_->SetSettingsSheet(new CCDevParamSetDlg(app, this));
    layout_->SetRegionDialog(new CProtectionRegionDlg(app, *registry_, this));
    main_view_->SetRegistry(registry_.get());
    main_view_->SetLanguage(&app.lang);
    main_view_->SetDropSink(layout_);
    panel_ = new CCControlVantorDlg(app, *registry_, this);
    main_view_->SetControlPanel(panel_);
    CPlayerBase::SetMainWindow(this);
    lock_ = new CCLockLoginDlg(app, this, [this] { Unlock(); });
    lock_->hide();

    close_ = new CSkinButton(1000, this);
    max_ = new CSkinButton(1004, this);
    min_ = new CSkinButton(1003, this);
    connect(close_, &QAbstractButton::clicked, this, &QWidget::close);
    connect(max_, &QAbstractButton::clicked, this, [this] { SetMaximised(!maximised_); });
    connect(min_, &QAbstractButton::clicked, this, &QWidget::showMinimized);

    endpoint_ = std::make_unique<WindowEndpoint>(
        this, std::vector<uint32_t>{kIpcMsgToolHello, kIpcMsgToolClose});
    if (!endpoint_->Open()) {
        DebugOut("main window endpoint could not be opened.\n");
    }
    pellion_ = std::make_unique<PellionService>(app, endpoint_->handle(), this);
    ConnectMessageHandoff();
    tool_answer_timer_.setSingleShot(true);
    tool_answer_timer_.setInterval(ShutdownHandshake::kToolAnswerTimeoutMs);
    connect(&tool_answer_timer_, &QTimer::timeout, this,
            [this] { HandleToolAction(handshake_.OnAnswerTimeout()); });

    registry_->InitLibraries(with_player);
    registry_->SetSecretStore(app.secrets, app.data_folder);
    registry_->LoadDeviceList(app.File("camera.xml"));
    ConnectAlarms();

    storage_listener_ = StorageAlerts::Instance().Subscribe([this](const StorageAlerts::Event& e) {
        if (e.cause != StorageAlerts::Cause::kNone && e.previous == StorageAlerts::Cause::kNone) {
            RecordStoragePause(e);  // into the event feed, once per pause
        }
        if (e.tell) {
            TellStorageProblem(static_cast<int>(e.cause));
        } else if (e.cause == StorageAlerts::Cause::kNone &&
                   StorageAlerts::Instance().PausedCount() == 0 && storage_notice_ != nullptr) {
            storage_notice_->hide();  // every recording goes on again
        }
    });
    storage_notice_timer_.setSingleShot(true);
    storage_notice_timer_.setInterval(kStorageNoticeMs);
    connect(&storage_notice_timer_, &QTimer::timeout, this, [this] {
        if (storage_notice_ != nullptr) {
            storage_notice_->hide();
        }
    });
}

void CVantorMain::RecordStoragePause(const StorageAlerts::Event& e) {
    for (CCDevInfo* device : registry_->AllDevices()) {
        if (StorageAlerts::KeyOf(FieldText(device->identity.device_id), device->ChannelIndex()) ==
            e.device_id) {
            if (e.cause == StorageAlerts::Cause::kDiskFull) {
                alarms_->OnDiskFull(device);
            } else {
                alarms_->OnRecordingStart(device, false);
            }
            return;
        }
    }
}

void CVantorMain::TellStorageProblem(int cause) {
    const int entry =
        cause == TARSIL_RECORD_DISK_FULL ? kStorageTextDiskFull : kStorageTextNotWritable;
    const std::string folder = MediaSettings::Get().rec_path;
    DebugOut("recording paused (%s), the user is told: %s\n",
             cause == TARSIL_RECORD_DISK_FULL ? "disk full" : "folder not writable",
             folder.c_str());
    // A notice across the top of the panes rather than a dialog: it blocks nothing while the
    // live view goes on, and, a native child window like the panes' own notices, it stays above
    // the pictures the player draws. The pane marks keep saying it while the pause lasts.
    if (storage_notice_ == nullptr) {
        storage_notice_ = new QLabel(this);
        storage_notice_->setObjectName(QStringLiteral("storageNotice"));
        storage_notice_->setAttribute(Qt::WA_NativeWindow);
        storage_notice_->setWordWrap(true);
        storage_notice_->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgb(150, 30, 30); color: white; "
                           "padding: 6px 10px; font-size: 13px; }"));
    }
    const QString text =
        app_.Text(LangTag::RecordStorage, entry) + "\n" + QString::fromStdString(folder);
    storage_notice_->setText(text);
    storage_notice_->setAccessibleName(app_.Text(LangTag::RecordStorage, entry));
    storage_notice_->setAccessibleDescription(QString::fromStdString(folder));
    PlaceStorageNotice();
    storage_notice_->show();
    storage_notice_->raise();
    storage_notice_timer_.start();
}

void CVantorMain::PlaceStorageNotice() {
    if (storage_notice_ == nullptr) {
        return;
    }
    const QRect panes = MainGeometry::MainViewRect(size());
    const int w = std::max(1, panes.width() - 8);
    storage_notice_->ensurePolished();  // the style sheet's padding counts in the height
    storage_notice_->setGeometry(panes.x() + 4, panes.y() + 4, w,
                                 std::max(1, storage_notice_->heightForWidth(w)));
}

void CVantorMain::ConnectAlarms() {
    alarms_ = new AlarmCenter(app_, *registry_, this);
    auto* chimes = new AlarmSound(alarms_);
    alarms_->sound = [chimes](CCDevInfo*, const QString&, uint32_t index) {
        chimes->Play(static_cast<int>(index));
    };
    DoorBellCall::SetRingTone([this, chimes] {
        if (alarms_->SoundsOn() && !alarms_->Muted()) {
            chimes->Play(AlarmChime::kBell);
        }
    });
    alarms_->show_device = [this](CCDevInfo* device) { ShowDeviceFullSize(device); };
    alarms_->user_looking_at = [this](const CCDevInfo* device) { return UserLookingAt(device); };
    events_ = new QPushButton(this);
    events_->setObjectName(QStringLiteral("eventsButton"));
    events_->setFocusPolicy(Qt::StrongFocus);
    events_->setStyleSheet(QStringLiteral(
        "QPushButton { color: white; background: transparent; border: 1px solid #8FA3BF; "
        "border-radius: 4px; padding: 2px 10px; font-size: 13px; } "
        "QPushButton:focus { border: 2px solid white; } "
        "QPushButton:hover { background: rgba(255, 255, 255, 40); }"));
    connect(events_, &QPushButton::clicked, this, [this] { ShowEventFeed(); });
    // The timeline of every device's recordings and events, beside the feed.
    timeline_ = new QPushButton(app_.Text(LangTag::TimelineText, kTimelineTitle), this);
    timeline_->setObjectName(QStringLiteral("timelineButton"));
    timeline_->setAccessibleName(timeline_->text());
    timeline_->setFocusPolicy(Qt::StrongFocus);
    timeline_->setStyleSheet(events_->styleSheet());
    timeline_->adjustSize();
    connect(timeline_, &QPushButton::clicked, this, [this] {
        TimelineDialog dialog(app_, *registry_, this);
        dialog.exec();
    });
    // The message view opens the same timeline with its chosen device first.
    CDevMessage::SetTimelineOpener({timeline_->text(), [this](QWidget* parent, CCDevInfo* first) {
                                        TimelineDialog dialog(app_, *registry_, parent, first);
                                        dialog.exec();
                                    }});
    UpdateEventsButton();
    alarms_->changed = [this] {
        UpdateEventsButton();
        layout_->RefreshRows();
        if (tray_ != nullptr) {
            tray_->Update();
        }
        if (feed_view_ != nullptr && feed_view_->isVisible()) {
            feed_view_->Refresh();
        }
    };
    tray_ = AlarmTray::Create(app_, *alarms_, this);
    if (tray_ != nullptr) {
        tray_->show_window = [this] { ShowWindowFromTray(); };
        tray_->show_events = [this] { ShowEventFeed(); };
        tray_->quit = [this] {
            quitting_ = true;
            close();
        };
    } else {
        DebugOut("no system tray: closing the window quits\n");
    }
    alarms_->ring = [this](CCDevInfo* device) {
        DoorBellCall* call =
            DoorBellCall::Ring(app_, device, this, [this](CCDevInfo* d) { ShowDeviceFullSize(d); });
        if (call != nullptr) {
            call->raise();  // above the main window that showing the door-bell raised
        }
    };
}

void CVantorMain::UpdateEventsButton() {
    QString text = app_.Text(LangTag::DevAlarmText, kAlarmTextFeedTitle);
    const int unread = alarms_->UnreadTotal();
    if (unread > 0) {
        text +=
            QStringLiteral(" (%1)").arg(QString::fromStdString(UnreadBadges::BadgeText(unread)));
    }
    events_->setText(text);
    events_->setAccessibleName(text);
    events_->adjustSize();
    events_->move(MainGeometry::MinX(width(), skin::kTitleButton) - events_->width() - 12,
                  (skin::kTitleBand - events_->height()) / 2);
    if (timeline_ != nullptr) {
        timeline_->move(events_->x() - timeline_->width() - 8,
                        (skin::kTitleBand - timeline_->height()) / 2);
    }
}

void CVantorMain::ShowWindowFromTray() {
    if (isMinimized() || !isVisible()) {
        showNormal();
    }
    raise();
    activateWindow();
}

void CVantorMain::ShowEventFeed() {
    if (feed_view_ == nullptr) {
        feed_view_ = new EventFeedView(app_, *alarms_, this);
    }
    feed_view_->RefreshNow();
    feed_view_->show();
    feed_view_->raise();
    feed_view_->activateWindow();
    feed_view_->list()->setFocus();
}

bool CVantorMain::UserLookingAt(const CCDevInfo* device) const {
    if (device == nullptr || !isActiveWindow() || isMinimized() || !isVisible() ||
        lock_->isVisible()) {
        return false;
    }
    for (int i = 0; i < main_view_->pane_count(); ++i) {
        CVideoPane* pane = main_view_->PaneAt(i);
        if (pane != nullptr && pane == device->pane && pane->BoundDevice() == device) {
            return true;
        }
    }
    return false;
}

void CVantorMain::ShowDeviceFullSize(CCDevInfo* device) {
    if (isMinimized() || !isVisible()) {
        showNormal();
    }
    raise();
    activateWindow();
    if (device == nullptr || main_view_->grid() == nullptr) {
        return;
    }
    for (int i = 0; i < main_view_->pane_count(); ++i) {
        if (main_view_->PaneAt(i) != nullptr && main_view_->PaneAt(i) == device->pane) {
            main_view_->grid()->MaximizePane(i);
            return;
        }
    }
    // Not on a pane: the first free one takes it, full size. With every pane taken the split
    // grows (nothing the user watches is stopped for it).
    CPlayerBase* free_pane = main_view_->grid()->FirstFreePane();
    if (free_pane == nullptr) {
        for (int panes : {4, 9, 16, 25, 36, 64}) {
            if (panes > main_view_->pane_count()) {
                main_view_->SetSplit(panes);
                free_pane = main_view_->grid()->FirstFreePane();
                break;
            }
        }
    }
    if (free_pane != nullptr) {
        device->AssignPane(free_pane);
        if (device->IsOnline()) {
            device->StartVideo(free_pane, device->identity.video_mode, device->ChannelIndex());
        }
        for (int i = 0; i < main_view_->pane_count(); ++i) {
            if (main_view_->PaneAt(i) == free_pane) {
                main_view_->grid()->MaximizePane(i);
                break;
            }
        }
        main_view_->UpdateAccessibleNames();
    }
}

CVantorMain::~CVantorMain() {
    StorageAlerts::Instance().Unsubscribe(storage_listener_);
    if (!shut_down_) {
        ShutDownNow();
    }
    // The handlers capture this window.
    MessageHandoff::SetPlayHandler(nullptr);
    CDevMessage::SetTimelineOpener({});
    MessageHandoff::SetDownloadHandler(nullptr);
}

void CVantorMain::ConnectMessageHandoff() {
    using Result = MessageHandoff::Result;
    // Playback and download of device recordings: a camera's through the camera library, a
    // recorder's through the recorder library, for the recording's channel and partition.
    MessageHandoff::SetPlayHandler([this](const MessageHandoff::PlayRequest& request) {
        QWidget* parent = request.parent != nullptr ? request.parent : this;
        if (!request.local_path.empty()) {
            OpenRecordPlayback(app_, parent, QString::fromStdString(request.local_path));
            return Result::kStarted;
        }
        if (request.device == nullptr || request.recording.name.empty()) {
            return Result::kFailed;
        }
        if (request.device->kind() == kKindRecorder) {
            const auto* wvr = dynamic_cast<const CWvrInfo*>(request.device);
            const CNasInfo* channel =
                wvr != nullptr ? wvr->Channel(request.recording.channel) : nullptr;
            const CCDevInfo& source =
                channel != nullptr ? static_cast<const CCDevInfo&>(*channel) : *request.device;
            OpenRecorderPlayback(app_, parent, source, request.recording.partition,
                                 request.recording.name,
                                 static_cast<uint32_t>(request.recording.raw_size),
                                 static_cast<uint32_t>(request.recording.raw_time));
            return Result::kStarted;
        }
        OpenRecordPlayback(app_, parent, *request.device, request.recording.name,
                           static_cast<uint32_t>(request.recording.raw_size),
                           static_cast<uint32_t>(request.recording.raw_time));
        return Result::kStarted;
    });
    MessageHandoff::SetDownloadHandler([](CCDevInfo& device, const DeviceRecording& recording) {
        if (device.kind() == kKindRecorder) {
            return RequestRecorderDownload(device, recording.channel, recording.partition,
                                           recording.name,
                                           static_cast<uint32_t>(recording.raw_size),
                                           static_cast<uint32_t>(recording.raw_time))
                       ? Result::kStarted
                       : Result::kFailed;
        }
        // RequestRecordDownload tells the user itself when the hand-over fails.
        return RequestRecordDownload(device, recording.name,
                                     static_cast<uint32_t>(recording.raw_size),
                                     static_cast<uint32_t>(recording.raw_time))
                   ? Result::kStarted
                   : Result::kFailed;
    });
}

uint64_t CVantorMain::endpoint_handle() const {
    return endpoint_ ? endpoint_->handle() : 0;
}

void CVantorMain::ShutDownNow() {
    shut_down_ = true;
    handshake_.OnDestroy();
    registry_->Shutdown(app_.File("camera.xml"));
}

void CVantorMain::HandleToolAction(ShutdownHandshake::Action action) {
    switch (action) {
        case ShutdownHandshake::Action::kAskUser: {
            const bool ok =
                CCMessageBox::Show(this, app_.Text(LangTag::DevManageContent, 17), true);
            HandleToolAction(handshake_.OnUserAnswer(ok));
            break;
        }
        case ShutdownHandshake::Action::kCloseSelf:
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            break;
        default:
            break;
    }
}

bool CVantorMain::LoginAndShow(int startup_delay_ms, bool auto_login, bool just_created) {
    CCLoginDlg login(app_, this);
    // Auto login only with both the name and the password remembered: the user chose to keep
    // them, so the dialog would only ask for a click.
    const bool remembered =
        app_.accounts.remember_name == 1 && app_.accounts.remember_password == 1;
    // A remembered password that could not be read leaves the dialog to the user, unblamed.
    const bool logged_in =
        just_created || (auto_login && remembered && login.WouldLogIn() && login.TryLogin());
    if (!logged_in && login.exec() != QDialog::Accepted) {
        return false;
    }
    const QString skin = app_.SkinFolder();
    close_->LoadSkin(skin, "dlg_close_", SkinFamily::TitleBar);
    max_->LoadSkin(skin, "dlg_max_", SkinFamily::TitleBar);
    min_->LoadSkin(skin, "dlg_min_", SkinFamily::TitleBar);
    const auto text = [this](int entry) { return app_.Text(LangTag::DevClientText, entry); };
    close_->setAccessibleName(text(kTextClose));
    max_->setAccessibleName(text(kTextMaximise));
    min_->setAccessibleName(text(kTextMinimise));
    setAccessibleName(windowTitle());
    title_left_ = QPixmap(skin + "/dlg_left_top.bmp");
    title_right_ = QPixmap(skin + "/dlg_right_top.bmp");
    title_mid_ = QPixmap(skin + "/dlg_top.bmp");
    logo_ = QPixmap(skin + "/logo.bmp");
    if (logo_.isNull()) {
        DebugOut("Load Logo bmp failed.\n");
    }
    ApplyGeometry();
    show();
    layout_->LoadSkin(startup_delay_ms);
    return true;
}

void CVantorMain::ApplyGeometry() {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    setGeometry(MainGeometry::WindowRect(avail, maximised_));
}

void CVantorMain::SetMaximised(bool maximised) {
    maximised_ = maximised;
    ApplyGeometry();
}

void CVantorMain::resizeEvent(QResizeEvent*) {
    const QSize client = size();
    const int b = skin::kTitleButton;
    close_->setGeometry(MainGeometry::CloseX(width(), b), 0, b, skin::kTitleBand);
    max_->setGeometry(MainGeometry::MaxX(width(), b), 0, b, skin::kTitleBand);
    min_->setGeometry(MainGeometry::MinX(width(), b), 0, b, skin::kTitleBand);
    if (events_ != nullptr) {
        UpdateEventsButton();
    }
    layout_->setGeometry(MainGeometry::LayoutRect(client));
    main_view_->setGeometry(MainGeometry::MainViewRect(client));
    lock_->setGeometry(MainGeometry::LockRect(client));
    PlaceStorageNotice();
    if (!lock_->isVisible()) {
        CPlayerBase::SetSignalTexts(app_.Text(LangTag::DevClientText, kTextNoSignal),
                                    app_.Text(LangTag::DevClientText, kTextNoSignalSince));
        CPlayerBase::SetVideoSizeText(app_.Text(LangTag::DevClientText, kTextPaneVideoSize));
        CPlayerBase::SetRecordMarkTexts(app_.Text(LangTag::RecordStorage, kStorageMarkNotWritable),
                                        app_.Text(LangTag::RecordStorage, kStorageMarkDiskFull));
        const auto text = [this](int id) { return app_.Text(LangTag::DevClientText, id); };
        CPlayerBase::SetHealthTexts(
            {text(kTextHealthLine1), text(kTextHealthLine2), text(kTextHealthLan),
             text(kTextHealthDirect), text(kTextHealthRelayed)},
            text(kTextHealthEntry));
        CPlayerBase::SetZoomText(app_.Text(LangTag::PaneZoom, 0));
        CPlayerBase::SetMenuTexts(text(kTextControlPanel), text(kTextFullScreen),
                                  app_.Text(LangTag::DevNewUserText, kTextPaneStopVideo));
        main_view_->EnsureGrid(MainGeometry::InitialPaneCount(app_.settings.init_split_screen));
    }
}

void CVantorMain::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(223, 223, 223));
    p.setPen(QColor(201, 201, 201));
    p.drawLine(0, 0, 0, height() - 1);
    p.drawLine(width() - 1, 0, width() - 1, height() - 1);
    p.drawLine(0, height() - 1, width() - 1, height() - 1);
    const int band = MainGeometry::kTitleBand;
    if (!title_mid_.isNull()) {
        p.drawTiledPixmap(QRect(0, 0, width(), band), title_mid_);
    } else {
        p.fillRect(QRect(0, 0, width(), band), skin::kTitle);
    }
    if (!title_left_.isNull()) {
        p.drawPixmap(0, 0, title_left_);
    }
    if (!title_right_.isNull()) {
        p.drawPixmap(width() - title_right_.width(), 0, title_right_);
    }
    if (!logo_.isNull()) {
        p.drawPixmap(QRect(15, 6 + (band - 12 - 29) / 2, 29, 29), logo_);
    }
    p.setFont(title_font_);
    p.setPen(title_mid_.isNull() ? Qt::black : QColor(Qt::white));
    p.drawText(QRect(50 + 4, 0, width() - 300, band), Qt::AlignVCenter | Qt::AlignLeft,
               windowTitle());
}

void CVantorMain::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle() && !maximised_) {
        windowHandle()->startSystemMove();
    }
    QWidget::mousePressEvent(event);
}

void CVantorMain::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->position().y() < MainGeometry::kTitleBand) {
        const bool locked = lock_->isVisible();
        SetMaximised(!maximised_);
        if (locked) {
            lock_->show();
        }
    }
}

void CVantorMain::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_E && event->modifiers() == Qt::ControlModifier) {
        ShowEventFeed();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        // Escape puts away what floats over the panes: the control panel.
        PostedMessage hide(kMsgHideControlPanel, 0, 0);
        ForwardMessage(main_view_, hide);
        return;
    }
    QWidget::keyPressEvent(event);
}

void CVantorMain::Lock() {
    // The control panel floats over the panes and its popups over it: they go first, so an
    // arrow held on the panel is let go of too.
    std::vector<QWidget*> floating = {panel_};
    if (panel_ != nullptr && panel_->isVisible()) {
        for (QWidget* w : panel_->OpenPopups()) {
            floating.push_back(w);
        }
    }
    cover_.Hide(this, floating);
    main_view_->hide();
    layout_->hide();
    lock_->show();
    lock_->raise();
    lock_->update();
}

void CVantorMain::Unlock() {
    lock_->hide();
    main_view_->show();
    layout_->show();
    cover_.Show();
}

void CVantorMain::closeEvent(QCloseEvent* event) {
    // With a tray, closing may only put the window away so alarms keep coming; asked once.
    if (!shut_down_ && !quitting_ && tray_ != nullptr) {
        int keep = alarms_->KeepInTray();
        if (keep < 0) {
            keep = CCMessageBox::Show(this, app_.Text(LangTag::DevAlarmText, kAlarmTextKeepInTray),
                                      true)
                       ? 1
                       : 0;
            alarms_->SetKeepInTray(keep == 1);
        }
        if (keep == 1) {
            hide();
            event->ignore();
            return;
        }
    }
    if (!shut_down_) {
        switch (handshake_.OnCloseRequest()) {
            case ShutdownHandshake::Action::kWaitForTool:
                tool_answer_timer_.start();
                event->ignore();
                return;
            case ShutdownHandshake::Action::kNone:
                event->ignore();
                return;
            default:
                break;
        }
        ShutDownNow();
    }
    // The alarm windows are top-levels of their own: left open they would keep the program
    // running without its devices.
    if (feed_view_ != nullptr) {
        feed_view_->close();
    }
    for (DoorBellCall* call : findChildren<DoorBellCall*>(Qt::FindDirectChildrenOnly)) {
        call->close();
    }
    event->accept();
}

bool CVantorMain::event(QEvent* e) {
    if (e->type() != PostedMessage::EventType()) {
        return QWidget::event(e);
    }
    if (shut_down_) {
        // The devices are gone (and their rows point at them): what they posted on the way
        // out names nothing. Quitting from the tray keeps the loop running long enough to
        // deliver such messages.
        return true;
    }
    const auto* m = static_cast<PostedMessage*>(e);
    const unsigned msg = m->msg();
    if (msg == kMsgSetResult || IsParamRecordMessage(msg) || msg == kMsgShortRecord12 ||
        msg == kMsgShortRecord24) {
        // 1245 (the recorder's scene list) is only for the layout's region dialog.
        if (msg != kMsgNasParamLast) {
            ForwardMessage(main_view_, *m);
        }
        ForwardMessage(layout_, *m);
        return true;
    }
    switch (msg) {
        case kMsgConnecting:
            // Only a listed device's pane is touched: the address is looked up first.
            if (const CCDevInfo* dev = registry_->Find(reinterpret_cast<void*>(m->wparam()))) {
                if (dev->pane != nullptr) {
                    dev->pane->ClearBackground();
                }
            }
            layout_->RefreshRowOf(reinterpret_cast<void*>(m->wparam()));
            break;
        case kMsgRefusedOrTimedOut:
        case kMsgOffline:
        case kMsgOnlineOrThumbnail:
            alarms_->OnState(registry_->Find(reinterpret_cast<void*>(m->wparam())));
            layout_->RefreshRowOf(reinterpret_cast<void*>(m->wparam()));
            main_view_->UpdateAccessibleNames();
            break;
        case kMsgShowControlPanel:
        case kMsgHideControlPanel:
            ForwardMessage(main_view_, *m);
            ForwardMessage(layout_, *m);
            break;
        case kMsgDeviceAdded:
            if (auto* dev = reinterpret_cast<CCDevInfo*>(m->wparam())) {
                registry_->Append(std::unique_ptr<CCDevInfo>(dev));
                registry_->SaveDeviceList(app_.File("camera.xml"));
            }
            break;
        case kMsgSetSplit:
            ForwardMessage(main_view_, *m);
            break;
        case kMsgDeviceRemoved:
            alarms_->Forget(registry_->Find(reinterpret_cast<void*>(m->wparam())));
            // A call window points at its door-bell: it goes first.
            if (DoorBellCall* call = DoorBellCall::For(
                    this, registry_->Find(reinterpret_cast<void*>(m->wparam())))) {
                call->setAttribute(Qt::WA_DeleteOnClose, false);
                delete call;
            }
            if (registry_->RemoveDevice(reinterpret_cast<CCDevInfo*>(m->wparam())) == 1) {
                registry_->SaveDeviceList(app_.File("camera.xml"));
                main_view_->UpdateAccessibleNames();
            }
            break;
        case kMsgAlarm:
            alarms_->OnAlarm(registry_->Find(reinterpret_cast<void*>(m->wparam())),
                             static_cast<int>(m->lparam()));
            break;
        case kMsgAlarmPhoto:
            alarms_->OnAlarmPhoto(registry_->Find(reinterpret_cast<void*>(m->wparam())),
                                  static_cast<int>(m->lparam()));
            break;
        case kMsgRecordingStart:
            alarms_->OnRecordingStart(registry_->Find(reinterpret_cast<void*>(m->wparam())),
                                      m->lparam() != 0);
            break;
        case kMsgDiskFull:
            alarms_->OnDiskFull(registry_->Find(reinterpret_cast<void*>(m->wparam())));
            break;
        case kMsgSnapshotFailed:
            CCMessageBox::Show(this, app_.Text(LangTag::DevClientText, kTextSnapshotFailed));
            break;
        case kIpcMsgToolHello:
            handshake_.OnToolHello(m->wparam());
            pellion_->OnToolHello(m->wparam());
            break;
        case kIpcMsgToolClose:
            tool_answer_timer_.stop();
            HandleToolAction(handshake_.OnToolAnswer(m->wparam()));
            break;
        case kMsgLockRequest:
            Lock();
            break;
        case kMsgUserManageRequest: {
            CDevUserManage dialog(app_, this);
            dialog.exec();
            break;
        }
        default:
            DebugOut("main window: message %u not routed\n", msg);
            break;
    }
    return true;
}

}  // namespace vantor::client
