#include "LockCover.h"

#include <QApplication>
#include <QDialog>

namespace vantor::client {

void LockCover::Hide(QWidget* main, const std::vector<QWidget*>& extra) {
    std::vector<QWidget*> open;
    for (QWidget* w : extra) {
        if (w != nullptr && w->isVisible()) {
            open.push_back(w);
        }
    }
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // A dialog running its own loop would end it when hidden; the lock cannot be reached
        // while one is open (they are modal), so one is left alone.
        const auto* dialog = qobject_cast<QDialog*>(w);
        if (w == main || !w->isVisible() || (dialog != nullptr && dialog->isModal())) {
            continue;
        }
        open.push_back(w);
    }
    for (QWidget* w : open) {
        hidden_.emplace_back(w);
        w->hide();
    }
}

void LockCover::Show() {
    for (const QPointer<QWidget>& w : hidden_) {
        if (!w.isNull()) {
            w->show();
            w->raise();
        }
    }
    hidden_.clear();
}

}  // namespace vantor::client
