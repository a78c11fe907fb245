/*
 * Adds keyboard control and a context menu to the device list through one event filter on the
 * list, its viewport and the row buttons that have been entered. Requests for settings and areas
 * are posted to the layout with the device's identity taken from the item, while edit is signalled
 * as activation of the item. The menu runs its own event loop, so the row is looked up again by
 * identity before the choice is carried out.
 */
#include "DeviceRowMenu.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "client/core/ClientTexts.h"
#include "client/core/LanguageTables.h"
#include "client/core/PostMessage.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/ClientMessages.h"
#include "client/devices/DeviceRowRules.h"

namespace vantor::client {

namespace {

QString Utf8(std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

class RowKeys : public QObject {
  public:
    // Being a child of the list, the filter goes away with it. lang is kept by reference and must
    // outlive the filter.
    RowKeys(QListWidget* list, QObject* layout, const LanguageTables& lang)
        : QObject(list), list_(list), layout_(layout), lang_(lang) {
        list->setContextMenuPolicy(Qt::DefaultContextMenu);
        list->installEventFilter(this);
        // Right clicks arrive at the viewport, keys at the list, so both are watched.
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        // Besides the list and viewport, only buttons passed to Enter carry this filter, which is
        // what makes the cast to QAbstractButton valid.
        if (e->type() == QEvent::KeyPress && watched != list_ && watched != list_->viewport()) {
            return ButtonKey(static_cast<QAbstractButton*>(watched), static_cast<QKeyEvent*>(e));
        }
        if (e->type() == QEvent::KeyPress && watched == list_) {
            const auto* k = static_cast<QKeyEvent*>(e);
            // Arrow keys on the keypad carry KeypadModifier; without the mask they would not count
            // as unmodified.
            const auto mods = k->modifiers() & ~Qt::KeypadModifier;
            if (k->key() == Qt::Key_Right && mods == Qt::NoModifier) {
                const QList<QAbstractButton*> row = RowButtons(list_->currentItem());
                if (!row.isEmpty()) {
                    Enter(row.front());
                }
                // Consumed even when the row has no buttons, so the list does not act on the key
                // itself.
                return true;
            }
            // Holding Space posts one request; the repeats go on to the list's own handling.
            if (k->key() == Qt::Key_Space && mods == Qt::NoModifier && !k->isAutoRepeat()) {
                return Post(kMsgSettingsButton, list_->currentItem());
            }
            if (k->key() == Qt::Key_Menu ||
                (k->key() == Qt::Key_F10 && mods == Qt::ShiftModifier)) {
                QListWidgetItem* item = list_->currentItem();
                if (item != nullptr) {
                    const QRect r = list_->visualItemRect(item);
                    ShowMenu(item, list_->viewport()->mapToGlobal(r.center()));
                }
                return true;
            }
        } else if (e->type() == QEvent::ContextMenu) {
            auto* c = static_cast<QContextMenuEvent*>(e);
            // The position is in viewport coordinates only for an event sent to the viewport; one
            // sent to the list applies to the current row.
            QListWidgetItem* item =
                watched == list_->viewport() ? list_->itemAt(c->pos()) : list_->currentItem();
            if (item != nullptr) {
                // Makes the clicked row current, so the highlighted row is the one the menu acts
                // on.
                list_->setCurrentItem(item);
                ShowMenu(item, c->globalPos());
            }
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    // The buttons of an item's row that take the focus, left to right (not the thumbnail).
    QList<QAbstractButton*> RowButtons(QListWidgetItem* item) const {
        QList<QAbstractButton*> out;
        QWidget* row = item != nullptr ? list_->itemWidget(item) : nullptr;
        if (row == nullptr) {
            return out;
        }
        for (QAbstractButton* b :
             row->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
            if (!b->isHidden() && b->isEnabled() && b->focusPolicy() != Qt::NoFocus) {
                out.push_back(b);
            }
        }
        std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        return out;
    }

    void Enter(QAbstractButton* b) {
        // Installing the same filter again does not double it, so a button may be entered any
        // number of times.
        b->installEventFilter(this);
        b->setFocus(Qt::TabFocusReason);  // a keyboard move: the button shows its focus
    }

    // Keys on a row button: Left and Right move between the row's buttons, Left from the
    // first one, Escape and Up/Down go back to the row; Space and Enter press (the button's
    // own keys). Tab leaves the list as from the row.
    bool ButtonKey(QAbstractButton* b, QKeyEvent* k) {
        QListWidgetItem* item = list_->currentItem();
        const QList<QAbstractButton*> row = RowButtons(item);
        const auto at = row.indexOf(b);
        // The button is not among the current row's usable ones, for instance after the current
        // row changed; the key is left to the button.
        if (at < 0) {
            return false;
        }
        switch (k->key()) {
            case Qt::Key_Right:
                // With two buttons, Right on index 0 enters index 1; there 2 < 2 fails and the
                // focus stays. Left on index 0 falls through and returns to the list.
                if (at + 1 < row.size()) {
                    Enter(row[at + 1]);
                }
                return true;
            case Qt::Key_Left:
                if (at > 0) {
                    Enter(row[at - 1]);
                    return true;
                }
                [[fallthrough]];
            case Qt::Key_Escape:
            case Qt::Key_Up:
            case Qt::Key_Down:
                // Up and Down only give the focus back here; the current row does not change until
                // the next key press on the list.
                list_->setFocus(Qt::TabFocusReason);
                return true;
            case Qt::Key_Tab:
            case Qt::Key_Backtab: {
                // As if pressed on the row: the window's Tab chain goes on from the list.
                list_->setFocus(Qt::TabFocusReason);
                // The original event belongs to the button, so a copy goes to the list. This
                // filter lets Tab through there, and the kept modifiers preserve the direction.
                QKeyEvent again(QEvent::KeyPress, k->key(), k->modifiers());
                QCoreApplication::sendEvent(list_, &again);
                return true;
            }
            default:
                return false;
        }
    }

    // The item's user role holds the address of its CCDevInfo, used both as the message parameter
    // and as the key for finding the row again; 0 means no device.
    static intptr_t Identity(const QListWidgetItem* item) {
        return item != nullptr ? static_cast<intptr_t>(item->data(Qt::UserRole).value<quintptr>())
                               : 0;
    }

    // Returns true even when nothing was posted, so the caller consumes the key in either case.
    bool Post(unsigned msg, QListWidgetItem* item) {
        const intptr_t id = Identity(item);
        if (id != 0 && layout_ != nullptr) {
            PostMessage(layout_, msg, 0, id);
        }
        return true;
    }

    void ShowMenu(QListWidgetItem* item, QPoint at) {
        const intptr_t id = Identity(item);
        if (id == 0) {
            return;
        }
        QMenu menu(list_->window());
        const QString name = item->data(Qt::AccessibleTextRole).toString();
        menu.setTitle(name);
        menu.setWindowTitle(name);
        menu.setAccessibleName(name);
        QAction* settings =
            menu.addAction(Utf8(lang_.Text(LangTag::DevClientText, kTextDeviceSettings)));
        settings->setShortcut(QKeySequence(Qt::Key_Space));
        // The row exists only while its device is listed: the kind is read from it.
        const auto* device = reinterpret_cast<const CCDevInfo*>(id);
        // Stays null when the device has no area button; the comparison with chosen below cannot
        // match then, as chosen is known to be non-null.
        QAction* areas = nullptr;
        if (DeviceRowRules::HasAreaButton(*device)) {
            areas = menu.addAction(Utf8(lang_.Text(LangTag::DevClientText, kTextAreas)));
        }
        QAction* edit = menu.addAction(Utf8(lang_.Text(LangTag::DevList, 9)));
        edit->setShortcut(QKeySequence(Qt::Key_Return));
        // Preselects settings, so that Enter right after opening picks it.
        menu.setActiveAction(settings);
        // The list, and this filter with it, can be destroyed while the menu runs; the guarded
        // pointer is tested before any member is used.
        QPointer<QListWidget> list(list_);
        QAction* chosen = menu.exec(at);
        if (!list || chosen == nullptr) {
            return;
        }
        // The row may have gone while the menu ran: look it up again.
        QListWidgetItem* again = nullptr;
        for (int i = 0; i < list_->count(); ++i) {
            // Compares addresses only, without reading the device, which may no longer be listed.
            if (Identity(list_->item(i)) == id) {
                again = list_->item(i);
            }
        }
        if (again == nullptr) {
            return;
        }
        if (chosen == settings) {
            Post(kMsgSettingsButton, again);
        } else if (chosen == areas) {
            Post(kMsgAreaButton, again);
        } else if (chosen == edit) {
            emit list_->itemActivated(again);
        }
    }

    QListWidget* list_;
    // Guarded, so Post sends nothing once the layout is gone.
    QPointer<QObject> layout_;
    const LanguageTables& lang_;
};

}  // namespace

void DeviceRowMenu::Install(QListWidget* list, QObject* layout, const LanguageTables& lang) {
    if (list != nullptr) {
        // Not leaked: the list owns the filter as its parent.
        new RowKeys(list, layout, lang);
    }
}

}  // namespace vantor::client
