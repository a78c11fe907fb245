/*
 * Centres a dialog on its visible parent window or on the screen, then clamps it to the screen's
 * available area.
 */
#include "DialogPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace vantor::client {

void DialogPlacement::Centre(QWidget* dialog) {
    if (dialog == nullptr) {
        return;
    }
    QWidget* parent =
        dialog->parentWidget() != nullptr ? dialog->parentWidget()->window() : nullptr;
    // A hidden parent has no useful position, so the dialog's own screen is used.
    QScreen* screen =
        parent != nullptr && parent->isVisible() ? parent->screen() : dialog->screen();
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr) {
        return;
    }
    const QRect area = screen->availableGeometry();
    const QRect around = parent != nullptr && parent->isVisible() ? parent->frameGeometry() : area;
    QRect r = dialog->frameGeometry();
    r.moveCenter(around.center());
    // Inside the screen, the title band first.
    r.moveRight(std::min(r.right(), area.right()));
    r.moveBottom(std::min(r.bottom(), area.bottom()));
    // Left and top are clamped last so that they win for an oversized dialog: 1200 wide on columns
    // 0 to 1023, the right clamp gives left -176 and this line brings it back to 0.
    r.moveLeft(std::max(r.left(), area.left()));
    r.moveTop(std::max(r.top(), area.top()));
    dialog->move(r.topLeft());
}

}  // namespace vantor::client
