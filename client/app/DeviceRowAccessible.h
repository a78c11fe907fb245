// One device row on the accessibility bus: a list item of the device list, selected while it
// is the current row, focused while the list has the focus on it, with the row's buttons as
// its children. Its focus action makes it the current row, as a click does.
//
// Thread: user-interface thread. Ownership: Qt's accessibility cache.
#pragma once

#include <QAccessibleWidget>

namespace vantor::client {

class CDeviceRow;
class CDeviceGrid;

class DeviceRowAccessible : public QAccessibleWidget {
  public:
    explicit DeviceRowAccessible(CDeviceRow* row);

    QAccessibleInterface* parent() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessible::State state() const override;
    QStringList actionNames() const override;
    void doAction(const QString& action_name) override;

  private:
    CDeviceGrid* grid() const;
    int rowIndex() const;  // -1 when the row is not (or no longer) in its grid
    // The children shown: the row's pressable buttons, left to right.
    QList<QWidget*> buttons() const;
};

}  // namespace vantor::client
