/*
 * Lists the devices and starts the drag that carries one of them to another widget. The device's
 * address travels as hexadecimal text under the grid's own MIME type: startDrag writes it and
 * DeviceFromMime reads it back as a plain number, without touching the device.
 */
#include "CDeviceGrid.h"

#include <QDrag>
#include <QMimeData>
#include <QPainter>

#include "CDeviceRow.h"
#include "DeviceGridAccessible.h"
#include "client/devices/CCDevInfo.h"
#include "protocol/DebugOut.h"

namespace vantor::client {

CDeviceGrid::CDeviceGrid(QWidget* parent) : QListWidget(parent) {
    DeviceGridAccessible::Install();
    setObjectName("4097");
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
}

// A row outside the list, such as the -1 of a grid without a current row, has no item and gives
// nullptr.
CCDevInfo* CDeviceGrid::DeviceAt(int row) const {
    QListWidgetItem* it = item(row);
    return it ? reinterpret_cast<CCDevInfo*>(it->data(Qt::UserRole).value<quintptr>()) : nullptr;
}

quintptr CDeviceGrid::DeviceFromMime(const QMimeData* data) {
    if (data == nullptr || !data->hasFormat(kMimeType)) {
        return 0;
    }
    bool ok = false;
    // Base 16 must match the base used in startDrag. Text that does not parse gives 0, the same
    // answer as foreign data.
    const quintptr value = data->data(kMimeType).toULongLong(&ok, 16);
    return ok ? value : 0;
}

void CDeviceGrid::startDrag(Qt::DropActions) {
    const CCDevInfo* device = DeviceAt(currentRow());
    if (device == nullptr) {
        DebugOut("drag without a current row\n");
        return;
    }
    auto* data = new QMimeData;
    data->setData(kMimeType, QByteArray::number(
                                 static_cast<qulonglong>(reinterpret_cast<quintptr>(device)), 16));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    // The row itself, faded, follows the pointer so the user sees what is being placed.
    if (QWidget* row = itemWidget(currentItem())) {
        QPixmap shot = row->grab();
        QPixmap faded(shot.size());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(0.75);
        p.drawPixmap(0, 0, shot);
        // The painter has to let go of the pixmap before it is handed to the drag.
        p.end();
        drag->setPixmap(faded);
        drag->setHotSpot(QPoint(20, shot.height() / 2));
    }
    drag->exec(Qt::CopyAction);
}

}  // namespace vantor::client
