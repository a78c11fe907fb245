/*
 * Exposes the device list to Qt's accessibility layer through a factory: Create makes the list and
 * row interfaces, and child asks Qt for a row widget's interface, which leads back to that
 * factory. Child numbers equal list row numbers and are looked up afresh on each call, so inserted
 * or removed rows need no bookkeeping.
 */
#include "DeviceGridAccessible.h"

#include "CDeviceGrid.h"
#include "CDeviceRow.h"
#include "DeviceRowAccessible.h"

namespace vantor::client {

DeviceGridAccessible::DeviceGridAccessible(CDeviceGrid* grid)
    : QAccessibleWidget(grid, QAccessible::List) {}

// The cast holds because the constructor accepts only a CDeviceGrid; the result is null once the
// widget is gone.
CDeviceGrid* DeviceGridAccessible::grid() const {
    return static_cast<CDeviceGrid*>(widget());
}

int DeviceGridAccessible::childCount() const {
    return grid() != nullptr ? grid()->count() : 0;
}

QAccessibleInterface* DeviceGridAccessible::child(int index) const {
    CDeviceGrid* g = grid();
    if (g == nullptr || index < 0 || index >= g->count()) {
        return nullptr;
    }
    QWidget* row = g->itemWidget(g->item(index));
    // An item without a row widget yields null, which childAt has to skip.
    return row != nullptr ? QAccessible::queryAccessibleInterface(row) : nullptr;
}

int DeviceGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    CDeviceGrid* g = grid();
    if (g == nullptr || child == nullptr) {
        return -1;
    }
    for (int i = 0; i < g->count(); ++i) {
        if (g->itemWidget(g->item(i)) == child->object()) {
            return i;
        }
    }
    return -1;
}

QAccessibleInterface* DeviceGridAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* c = child(i);
        if (c != nullptr && c->rect().contains(x, y)) {
            return c;
        }
    }
    return nullptr;
}

QAccessible::State DeviceGridAccessible::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    // Selection is reported by the rows, not by the list itself.
    s.selectable = false;
    return s;
}

void DeviceGridAccessible::Install() {
    // The initialiser of a local static runs once, so later calls skip the registration.
    static const bool installed = [] {
        QAccessible::installFactory(&DeviceGridAccessible::Create);
        return true;
    }();
    (void)installed;
}

QAccessibleInterface* DeviceGridAccessible::Create(const QString& /*class_name*/, QObject* object) {
    // Asked for every object's class chain; only the device list and its rows get these.
    if (object == nullptr || !object->isWidgetType()) {
        return nullptr;
    }
    if (auto* grid = dynamic_cast<CDeviceGrid*>(object)) {
        return new DeviceGridAccessible(grid);
    }
    if (auto* row = dynamic_cast<CDeviceRow*>(object)) {
        return new DeviceRowAccessible(row);
    }
    // Null lets Qt try its other factories for this object.
    return nullptr;
}

}  // namespace vantor::client
