// The device list as assistive technology and GUI tests see it: a list whose items are the
// row widgets themselves (name "device, state", the state's reason as description), each with
// its row buttons (settings, protection regions) as children that can be pressed. Qt's own
// list interface shows items from the model only, and the buttons inside a row never reached
// the bus.
//
// Thread: user-interface thread (Qt creates and queries accessible interfaces there).
// Ownership: Qt's accessibility cache owns each interface and drops it with its widget.
#pragma once

#include <QAccessibleWidget>

namespace vantor::client {

class CDeviceGrid;

class DeviceGridAccessible : public QAccessibleWidget {
  public:
    explicit DeviceGridAccessible(CDeviceGrid* grid);

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessible::State state() const override;

    // Registers the factory (grid and rows) once; later calls do nothing.
    static void Install();

  private:
    CDeviceGrid* grid() const;
    static QAccessibleInterface* Create(const QString& class_name, QObject* object);
};

}  // namespace vantor::client
