/*
 * Describes one device row to assistive technology by working out its place, state and buttons
 * from the live widgets on each query. The grid is found through the parent widgets, the row
 * number by searching that grid, and both state and doAction build on these two, so a row outside
 * its grid reports no selection and ignores the focus action.
 */
#include "DeviceRowAccessible.h"

#include <QAbstractButton>
#include <algorithm>

#include "CDeviceGrid.h"
#include "CDeviceRow.h"

namespace vantor::client {

DeviceRowAccessible::DeviceRowAccessible(CDeviceRow* row)
    : QAccessibleWidget(row, QAccessible::ListItem) {}

CDeviceGrid* DeviceRowAccessible::grid() const {
    // A row lives on its list's viewport.
    QWidget* w = widget();
    QWidget* viewport = w != nullptr ? w->parentWidget() : nullptr;
    return viewport != nullptr ? dynamic_cast<CDeviceGrid*>(viewport->parentWidget()) : nullptr;
}

// Searched each time because the number shifts when rows above are added or removed.
int DeviceRowAccessible::rowIndex() const {
    CDeviceGrid* g = grid();
    if (g == nullptr) {
        return -1;
    }
    for (int i = 0; i < g->count(); ++i) {
        if (g->itemWidget(g->item(i)) == widget()) {
            return i;
        }
    }
    return -1;
}

// Skips the viewport between row and list, so that the parent named here is the one whose child
// list contains this row.
QAccessibleInterface* DeviceRowAccessible::parent() const {
    CDeviceGrid* g = grid();
    return g != nullptr ? QAccessible::queryAccessibleInterface(g) : QAccessibleWidget::parent();
}

QList<QWidget*> DeviceRowAccessible::buttons() const {
    QList<QWidget*> out;
    if (widget() == nullptr) {
        return out;
    }
    for (QAbstractButton* b :
         widget()->findChildren<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly)) {
        // The thumbnail is a picture, not a control: it takes no focus and does nothing.
        if (!b->isHidden() && b->focusPolicy() != Qt::NoFocus) {
            out.push_back(b);
        }
    }
    // The search order need not match the layout; sorting by x makes child 0 the leftmost button.
    std::sort(out.begin(), out.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    return out;
}

int DeviceRowAccessible::childCount() const {
    return static_cast<int>(buttons().size());
}

QAccessibleInterface* DeviceRowAccessible::child(int index) const {
    const QList<QWidget*> b = buttons();
    return index >= 0 && index < b.size() ? QAccessible::queryAccessibleInterface(b[index])
                                          : nullptr;
}

int DeviceRowAccessible::indexOfChild(const QAccessibleInterface* child) const {
    return child != nullptr ? static_cast<int>(buttons().indexOf(child->object())) : -1;
}

QAccessible::State DeviceRowAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    CDeviceGrid* g = grid();
    const int index = rowIndex();
    s.selectable = true;
    s.focusable = true;
    s.selected = g != nullptr && index >= 0 && g->currentRow() == index;
    // selected implies a non-null g, so the call needs no check of its own. A row is not focused
    // while one of its buttons holds the focus.
    s.focused = s.selected && g->hasFocus();
    return s;
}

QStringList DeviceRowAccessible::actionNames() const {
    return QStringList() << QAccessibleActionInterface::setFocusAction();
}

void DeviceRowAccessible::doAction(const QString& action_name) {
    CDeviceGrid* g = grid();
    const int index = rowIndex();
    if (action_name == QAccessibleActionInterface::setFocusAction() && g != nullptr && index >= 0) {
        g->setCurrentRow(index);
        g->setFocus(Qt::OtherFocusReason);
    }
}

}  // namespace vantor::client
