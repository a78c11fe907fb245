#include "DeviceRowMenu.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>

#include "CCDevInfo.h"
#include "ClientMessages.h"
#include "ClientTexts.h"
#include "DeviceRowRules.h"
#include "LanguageTables.h"
#include "PostMessage.h"

namespace vantor::client {

namespace {

QString Utf8(std::string_view t) {
    return QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
}

class RowKeys : public QObject {
  public:
    RowKeys(QListWidget* list, QObject* layout, const LanguageTables& lang)
        : QObject(list), list_(list), layout_(layout), lang_(lang) {
        list->setContextMenuPolicy(Qt::DefaultContextMenu);
        list->installEventFilter(this);
        list->viewport()->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::KeyPress && watched == list_) {
            const auto* k = static_cast<QKeyEvent*>(e);
            const auto mods = k->modifiers() & ~Qt::KeypadModifier;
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
            QListWidgetItem* item =
                watched == list_->viewport() ? list_->itemAt(c->pos()) : list_->currentItem();
            if (item != nullptr) {
                list_->setCurrentItem(item);
                ShowMenu(item, c->globalPos());
            }
            return true;
        }
        return QObject::eventFilter(watched, e);
    }

  private:
    static intptr_t Identity(const QListWidgetItem* item) {
        return item != nullptr ? static_cast<intptr_t>(item->data(Qt::UserRole).value<quintptr>())
                               : 0;
    }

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
        QAction* areas = nullptr;
        if (DeviceRowRules::HasAreaButton(*device)) {
            areas = menu.addAction(Utf8(lang_.Text(LangTag::DevClientText, kTextAreas)));
        }
        QAction* edit = menu.addAction(Utf8(lang_.Text(LangTag::DevList, 9)));
        edit->setShortcut(QKeySequence(Qt::Key_Return));
        menu.setActiveAction(settings);
        QPointer<QListWidget> list(list_);
        QAction* chosen = menu.exec(at);
        if (!list || chosen == nullptr) {
            return;
        }
        // The row may have gone while the menu ran: look it up again.
        QListWidgetItem* again = nullptr;
        for (int i = 0; i < list_->count(); ++i) {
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
    QPointer<QObject> layout_;
    const LanguageTables& lang_;
};

}  // namespace

void DeviceRowMenu::Install(QListWidget* list, QObject* layout, const LanguageTables& lang) {
    if (list != nullptr) {
        new RowKeys(list, layout, lang);
    }
}

}  // namespace vantor::client
