#include "CCDevTreeList.h"

#include <QListWidget>
#include <QPixmap>

#include "client/core/AppContext.h"
#include "client/core/TextField.h"
#include "client/devices/CCDevInfo.h"
#include "client/devices/DeviceRegistry.h"
#include "client/devices/DeviceRowRules.h"

namespace vantor::client {

namespace {
constexpr int kIconSize = 24;
}

CCDevTreeList::CCDevTreeList(AppContext& app, DeviceRegistry& registry, QWidget* parent)
    : QWidget(parent), app_(app), registry_(registry) {
    setObjectName("147");
    list_ = new QListWidget(this);
    list_->setObjectName("1061");
    list_->setAccessibleName(app.Text(LangTag::DevManageContent, 1));
    list_->setIconSize(QSize(kIconSize, kIconSize));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setStyleSheet(
        "QListWidget { background: white; outline: 0; font-size: 13px; color: #343E4A; }"
        "QListWidget::item { padding: 6px 4px; border-bottom: 1px solid #EEF1F4; }"
        "QListWidget::item:selected { background: #E8F0FC; color: #1F2A37; }");
    connect(list_, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { OnDeviceActivated(DeviceOf(item)); });
    connect(list_, &QListWidget::currentRowChanged, this,
            [this](int row) { OnIndexSelected(row); });
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, [this] { Refresh(); });
    refresh_.start();
}

void CCDevTreeList::resizeEvent(QResizeEvent*) {
    list_->setGeometry(rect());
}

void CCDevTreeList::Fill() {
    // Clearing first makes a repeated Fill rebuild the list instead of doubling its rows.
    list_->clear();
    for (size_t i = 0; i < registry_.size(); ++i) {
        AddDevice(registry_.at(i));
    }
}

void CCDevTreeList::Describe(QListWidgetItem* item, CCDevInfo* device) const {
    const QString name = QString::fromUtf8(FieldText(device->identity.name).c_str());
    const std::string_view state = DeviceRowRules::StateText(*device, app_.lang);
    const QString state_text =
        QString::fromUtf8(state.data(), static_cast<qsizetype>(state.size()));
    const CCDevInfo* source = DeviceRowRules::StateSource(*device);
    const bool online = source != nullptr && source->IsOnline();
    if (item->text() != name) {
        item->setText(name);
    }
    const QString spoken = state_text.isEmpty() ? name : name + ", " + state_text;
    if (item->data(Qt::AccessibleTextRole).toString() != spoken) {
        item->setData(Qt::AccessibleTextRole, spoken);
        const std::string why = DeviceRowRules::WhyText(*device, app_.lang);
        const QString why_text = QString::fromUtf8(why.data(), static_cast<qsizetype>(why.size()));
        item->setData(Qt::AccessibleDescriptionRole, why_text);
        item->setToolTip(why_text.isEmpty() ? spoken : spoken + "\n" + why_text);
    }
    if (item->data(Qt::UserRole + 1).toInt() != (online ? 1 : 2)) {
        item->setData(Qt::UserRole + 1, online ? 1 : 2);
        item->setIcon(
            QPixmap(app_.SkinFolder() + (online ? "/icon_ipc.bmp" : "/icon_ipc_off.bmp")));
    }
}

void CCDevTreeList::AddDevice(CCDevInfo* device) {
    if (device == nullptr) {
        return;
    }
    auto* item = new QListWidgetItem(list_);
    item->setData(Qt::UserRole, QVariant::fromValue(reinterpret_cast<quintptr>(device)));
    Describe(item, device);
}

void CCDevTreeList::RemoveDevice(CCDevInfo* device) {
    for (int i = 0; i < list_->count(); ++i) {
        // Compares the stored number directly without asking the registry, so the row can be
        // removed even after the device has left it.
        if (list_->item(i)->data(Qt::UserRole).value<quintptr>() ==
            reinterpret_cast<quintptr>(device)) {
            // takeItem hands the item over to the caller, so it has to be deleted here.
            delete list_->takeItem(i);
            return;
        }
    }
}

// Compares addresses as numbers and returns the registry's own pointer, so a row left behind by a
// removed device gives nullptr without its memory being touched.
CCDevInfo* CCDevTreeList::DeviceOf(const QListWidgetItem* item) const {
    if (item == nullptr) {
        return nullptr;
    }
    const quintptr address = item->data(Qt::UserRole).value<quintptr>();
    for (size_t i = 0; i < registry_.size(); ++i) {
        if (reinterpret_cast<quintptr>(registry_.at(i)) == address) {
            return registry_.at(i);
        }
    }
    return nullptr;
}

// Updates existing rows without adding or removing them; a row whose device is gone keeps its last
// text.
void CCDevTreeList::Refresh() {
    for (int i = 0; i < list_->count(); ++i) {
        if (CCDevInfo* device = DeviceOf(list_->item(i))) {
            Describe(list_->item(i), device);
        }
    }
}

CCDevInfo* CCDevTreeList::Selected() const {
    return DeviceOf(list_->currentItem());
}

int CCDevTreeList::row_count() const {
    return list_->count();
}

// A null device means that the activated row no longer matches the registry, and the event ends
// here.
void CCDevTreeList::OnDeviceActivated(CCDevInfo* device) {
    if (device != nullptr && owner_ != nullptr) {
        owner_->OnDeviceActivated(device);
    }
}

// Qt reports row -1 when no row is current, for example after clearing the list, and that value is
// passed on to the owner.
void CCDevTreeList::OnIndexSelected(int row) {
    if (owner_ != nullptr) {
        owner_->OnIndexSelected(row);
    }
}

}  // namespace vantor::client
