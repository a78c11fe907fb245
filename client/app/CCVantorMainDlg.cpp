/*
 * Hosts the pane grid and turns messages, keys and drops into actions on its panes. Posted
 * messages reach event(), which refreshes the pane names and then forwards device records to the
 * control panel or handles splits and panel requests. Keys and focus changes come through
 * eventFilter, which UpdateAccessibleNames installs on the panes. A dropped device row goes to the
 * drop sink, while the chooser of an empty pane calls DropDeviceOnPane directly. Registry,
 * language and sink start as null and are set after construction.
 */
#include "CCVantorMainDlg.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QTimer>

#include "CDeviceGrid.h"
#include "PaneNotices.h"
#include "client/controls/CDeviceView.h"
#include "client/core/CCDefineEvent.h"
#include "client/core/ClientTexts.h"
#include "client/core/LanguageTables.h"
#include "client/core/NewUserTexts.h"
#include "client/core/PostMessage.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/MediaSettings.h"
#include "client/live/CPlayerBase.h"
#include "client/live/CPlayerContainer.h"
#include "client/live/DropDeviceOnPane.h"
#include "protocol/DebugOut.h"
#include "tools/skingen/SkinPalette.h"

namespace vantor::client {

namespace {
QString Utf8(std::string_view text) {
    // The length is passed on because a string_view need not end in a null character.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
}  // namespace

CCVantorMainDlg::CCVantorMainDlg(QWidget* parent) : QWidget(parent) {
    setObjectName("129");
    setAcceptDrops(true);
}

void CCVantorMainDlg::EnsureGrid(int panes) {
    if (grid_ != nullptr) {
        return;
    }
    grid_ = new CPlayerContainer(this);
    // Set before the first SetPaneCount. The handler reads registry_ when it runs, so SetRegistry
    // may be called after the grid is created.
    grid_->SetPanesDroppedHandler([this](const std::vector<CVideoPane*>& panes) {
        if (registry_ != nullptr) {
            registry_->ReleasePanes(panes);
        }
    });
    grid_->SetVideoMode(MediaSettings::VideoMode());
    grid_->setGeometry(rect());
    grid_->show();
    grid_->SetPaneCount(panes, true);
    // Needs the panes to exist, so it follows SetPaneCount; this call also gives them their focus
    // policy and event filter.
    UpdateAccessibleNames();
    // The notices follow states that change without a message to this view (a recording
    // that starts, a stream that begins to deliver).
    auto* notices = new QTimer(this);
    // A child of the view, so it ends with the view. The early return above means the timer is
    // created only once, together with the grid.
    notices->setInterval(1000);
    connect(notices, &QTimer::timeout, this, [this] {
        if (grid_ != nullptr && lang_ != nullptr) {
            PaneNotices::Update(*grid_, registry_, *lang_);
        }
    });
    notices->start();
}

// Safe to repeat: it runs after splits and drops and for each posted message, so panes added by a
// larger split are picked up here. Without a grid or language it does nothing.
void CCVantorMainDlg::UpdateAccessibleNames() {
    if (grid_ == nullptr || lang_ == nullptr) {
        return;
    }
    grid_->setAccessibleName(Utf8(lang_->Text(LangTag::DevClientText, kTextVideoPanes)));
    const QString empty = Utf8(lang_->Text(LangTag::DevClientText, kTextEmptyPane));
    for (int k = 0; k < grid_->pane_count(); ++k) {
        CPlayerBase* pane = grid_->Pane(k);
        if (pane == nullptr) {
            continue;
        }
        const CCDevInfo* device = pane->BoundDevice();
        // The text for an empty pane has a place for its number: index 0 gives 1, index 3 gives 4.
        const QString name = device != nullptr
                                 ? QString::fromStdString(FieldText(device->identity.name))
                                 : empty.arg(k + 1);
        if (pane->accessibleName() != name) {
            pane->setAccessibleName(name);
        }
        // The focus policy doubles as the mark that a pane has been set up. Giving panes
        // StrongFocus elsewhere would leave them without the filter, and so without the keys
        // below.
        if (pane->focusPolicy() != Qt::StrongFocus) {
            pane->setFocusPolicy(Qt::StrongFocus);
            pane->installEventFilter(this);
        }
    }
    // Updates the notices at once instead of leaving them up to a second behind, until the timer's
    // next tick.
    PaneNotices::Update(*grid_, registry_, *lang_);
}

// True means that the menu was opened, not that a device was chosen; the choice arrives later
// through the menu's signal.
bool CCVantorMainDlg::ChooseDeviceFor(CPlayerBase* pane) {
    if (registry_ == nullptr || lang_ == nullptr || registry_->size() == 0) {
        return false;
    }
    // Not modal: the view and its devices go on while the menu shows.
    auto* menu = new QMenu(window());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setObjectName(QStringLiteral("paneChooser"));
    const QString title = Utf8(lang_->Text(LangTag::DevNewUserText, kTextPaneChoose));
    menu->setTitle(title);
    menu->setWindowTitle(title);
    menu->setAccessibleName(title);
    for (size_t i = 0; i < registry_->size(); ++i) {
        CCDevInfo* dev = registry_->at(i);
        QAction* a = menu->addAction(QString::fromStdString(FieldText(dev->identity.name)));
        // The address is kept as a plain number. It is only compared in the registry when chosen,
        // so a device deleted meanwhile is not dereferenced.
        a->setData(QVariant::fromValue(reinterpret_cast<quintptr>(dev)));
    }
    const QPoint centre = pane->mapToGlobal(pane->rect().center());
    QPointer<CPlayerBase> target(pane);
    connect(menu, &QMenu::triggered, this, [this, target, centre](QAction* chosen) {
        // Still listed, and the pane still there: the menu ran while the view went on.
        CCDevInfo* dev =
            registry_ != nullptr
                ? registry_->Find(reinterpret_cast<const void*>(chosen->data().value<quintptr>()))
                : nullptr;
        if (dev != nullptr && target) {
            // Goes by the screen point taken when the menu opened, the same route as a drop with
            // the mouse.
            DropDeviceOnPane(dev, centre);
        }
    });
    menu->popup(centre);
    // The list is not empty, as checked at the top, so the first device is ready for Enter or the
    // arrow keys.
    menu->setActiveAction(menu->actions().value(0));
    return true;
}

// A count of 4 creates a grid of four panes or re-splits the existing one. With 0 and no grid yet,
// nothing happens.
void CCVantorMainDlg::SetSplit(int panes) {
    if (panes != 0) {
        if (grid_ == nullptr) {
            EnsureGrid(panes);
        } else {
            grid_->SetPaneCount(panes, false);
        }
        UpdateAccessibleNames();
    } else if (grid_ != nullptr) {
        grid_->ShowSelectedFullScreen();
    }
}

int CCVantorMainDlg::pane_count() const {
    return grid_ ? grid_->pane_count() : 0;
}

CVideoPane* CCVantorMainDlg::PaneAt(int index) const {
    CPlayerBase* pane = grid_ ? grid_->Pane(index) : nullptr;
    // isHidden() tells of the pane's own state, unlike isVisible(), which is also false while a
    // parent is hidden. Panes can therefore still be handed out while the whole view is covered.
    return pane != nullptr && !pane->isHidden() ? pane : nullptr;
}

bool CCVantorMainDlg::DropDeviceOnPane(CCDevInfo* device, QPoint screen_point) {
    if (grid_ == nullptr || device == nullptr) {
        return false;
    }
    // The qualified name is needed: inside the class, the member of the same name hides the free
    // function.
    const bool started = vantor::client::DropDeviceOnPane(*grid_, *device, screen_point, window());
    if (!started) {
        DebugOut("drop at %d,%d started no video\n", screen_point.x(), screen_point.y());
    }
    UpdateAccessibleNames();
    return started;
}

void CCVantorMainDlg::SetControlPanel(CDeviceView* panel) {
    panel_.Set(panel);
}

QPoint CCVantorMainDlg::PanelPosition(QPoint anchor, QSize panel) {
    return ControlPanelHost::Position(anchor, panel);
}

bool CCVantorMainDlg::event(QEvent* e) {
    if (e->type() != PostedMessage::EventType()) {
        return QWidget::event(e);
    }
    // The cast is valid only because events of other types were passed to QWidget above.
    const auto* m = static_cast<PostedMessage*>(e);
    const unsigned msg = m->msg();
    // Device messages are what changes a pane's device: the names follow them.
    UpdateAccessibleNames();
    // These records go to the panel whichever device it shows, and return before the switch, so a
    // case for one of them below would never run.
    if (msg == kMsgSetResult || IsParamRecordMessage(msg) || msg == kMsgShortRecord12 ||
        msg == kMsgShortRecord24) {
        panel_.Forward(*m);
        return true;
    }
    switch (msg) {
        case kMsgSetSplit:
            SetSplit(static_cast<int>(m->wparam()));
            break;
        case kMsgShowControlPanel: {
            // lParam names the device; only a device still listed is shown.
            CCDevInfo* device =
                registry_ ? registry_->Find(reinterpret_cast<const void*>(m->lparam())) : nullptr;
            if (device != nullptr) {
                panel_.Show(*m, *device);
            }
            break;
        }
        case kMsgHideControlPanel:
            panel_.Hide(*m);
            break;
        // An unknown message is logged and still counts as handled, since the function returns
        // true after the switch.
        default:
            DebugOut("main view: message %u not routed\n", msg);
            break;
    }
    return true;
}

// The key tests are ordered: Enter on a pane without a device comes before Enter as maximise. The
// focus part does not return, so the pane still gets its own focus event.
bool CCVantorMainDlg::eventFilter(QObject* watched, QEvent* e) {
    if (e->type() == QEvent::FocusIn && grid_ != nullptr &&
        static_cast<QFocusEvent*>(e)->reason() != Qt::MouseFocusReason) {
        // The selection frame follows the keyboard focus, so the focused pane is the one
        // that shows it (and the one the keys act on). A click's focus is left to the click
        // itself: Qt gives it just before the press, and a pane selected here would take its
        // first click for a second one and open the control panel.
        if (auto* pane = dynamic_cast<CPlayerBase*>(watched);
            pane != nullptr && CPlayerBase::Selected() != pane) {
            CPlayerBase::SetSelected(pane);
            grid_->update();
        }
    }
    if (e->type() == QEvent::KeyPress && grid_ != nullptr) {
        auto* pane = dynamic_cast<CPlayerBase*>(watched);
        const int key = static_cast<QKeyEvent*>(e)->key();
        // ChooseDeviceFor comes last in the test because it opens the menu. If it has no device to
        // offer it returns false, and Enter falls through to maximising the pane.
        if (pane != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter) &&
            PaneNotices::DeviceFor(*pane, registry_) == nullptr && ChooseDeviceFor(pane)) {
            // An empty pane: Enter chooses what it shows.
            pane->setFocus();
            return true;
        }
        if (pane != nullptr && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            CPlayerBase::SetSelected(pane);
            grid_->TogglePaneMaximize(pane->Index());
            pane->setFocus();
            return true;
        }
        // The keypad flag is masked out so it cannot spoil the exact comparison. Shift+F10
        // matches, Ctrl+Shift+F10 does not.
        const auto mods = static_cast<QKeyEvent*>(e)->modifiers() & ~Qt::KeypadModifier;
        if (pane != nullptr &&
            (key == Qt::Key_Menu || (key == Qt::Key_F10 && mods == Qt::ShiftModifier))) {
            // The menu key and Shift+F10 open the pane's menu on the pane.
            QContextMenuEvent menu_event(QContextMenuEvent::Keyboard, pane->rect().center(),
                                         pane->mapToGlobal(pane->rect().center()));
            // sendEvent delivers before it returns, so an event on the stack is enough; postEvent
            // would need one on the heap.
            QCoreApplication::sendEvent(pane, &menu_event);
            return true;
        }
        // Auto-repeat is left out, so holding Space does not open the panel again and again.
        if (pane != nullptr && key == Qt::Key_Space && pane->BoundDevice() != nullptr &&
            !static_cast<QKeyEvent*>(e)->isAutoRepeat()) {
            pane->OpenControlPanel();
            return true;
        }
        // Escape is taken only while a pane is maximised; otherwise it goes on to the pane. The
        // toggle uses the maximised index, which need not be the focused pane's.
        if (pane != nullptr && key == Qt::Key_Escape && grid_->maximised_index() >= 0) {
            grid_->TogglePaneMaximize(grid_->maximised_index());
            pane->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

void CCVantorMainDlg::resizeEvent(QResizeEvent*) {
    // The grid is in no layout and must be resized by hand. One created later takes its size in
    // EnsureGrid.
    if (grid_ != nullptr) {
        grid_->setGeometry(rect());
    }
}

void CCVantorMainDlg::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), skin::kTitle);
}

void CCVantorMainDlg::dragEnterEvent(QDragEnterEvent* event) {
    // 0 stands for data that is not a device row. Without acceptance here, Qt would send this view
    // neither the moves nor the drop.
    if (CDeviceGrid::DeviceFromMime(event->mimeData()) != 0) {
        event->acceptProposedAction();
    }
}

void CCVantorMainDlg::dragMoveEvent(QDragMoveEvent* event) {
    if (CDeviceGrid::DeviceFromMime(event->mimeData()) != 0) {
        event->acceptProposedAction();
    }
}

void CCVantorMainDlg::dropEvent(QDropEvent* event) {
    const quintptr device = CDeviceGrid::DeviceFromMime(event->mimeData());
    DebugOut("drop of %s\n", device != 0 ? "a device row" : "something else");
    if (device == 0 || drop_sink_ == nullptr) {
        return;
    }
    event->acceptProposedAction();
    // The address comes from the drag data and is passed on without being dereferenced. The
    // position is local to this view and is mapped, because the sink expects a screen point.
    drop_sink_->OnDeviceDropped(reinterpret_cast<CCDevInfo*>(device),
                                mapToGlobal(event->position().toPoint()));
}

}  // namespace vantor::client
