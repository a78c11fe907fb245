#include "ScheduleGrid.h"

#include <QHeaderView>
#include <QScrollBar>

namespace vantor::client {

ScheduleGrid::ScheduleGrid(const QStringList& day_names, QWidget* parent)
    : QTableWidget(ScheduleWords::kDays, 24, parent) {
    setVerticalHeaderLabels(day_names);
    QStringList hours;
    for (int h = 0; h < 24; ++h) {
        hours << QString::number(h);
    }
    setHorizontalHeaderLabels(hours);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setMinimumSectionSize(18);
    horizontalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setFixedHeight(20);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(20);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Arrows move between the hours; Tab leaves the grid for the page's next control (168
    // cells would otherwise swallow every Tab, and Apply below could not be reached).
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    for (int d = 0; d < ScheduleWords::kDays; ++d) {
        for (int h = 0; h < 24; ++h) {
            auto* item = new QTableWidgetItem;
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            // The cell's name for screen readers and GUI tests: "<day> <hour>".
            item->setData(Qt::AccessibleTextRole, QString("%1 %2").arg(day_names.value(d)).arg(h));
            setItem(d, h, item);
        }
    }
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFixedHeight(verticalHeader()->defaultSectionSize() * ScheduleWords::kDays +
                   horizontalHeader()->height() + horizontalScrollBar()->sizeHint().height() +
                   2 * frameWidth() + 2);
    connect(this, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { OnItemChanged(item); });
}

void ScheduleGrid::SetSchedule(const ScheduleWords& words) {
    touched_ = false;
    words_ = words;
    Refresh();
}

void ScheduleGrid::SetAll(bool on) {
    for (int d = 0; d < ScheduleWords::kDays; ++d) {
        for (int h = 0; h < 24; ++h) {
            words_.SetHour(d, h, on);
        }
    }
    touched_ = true;
    Refresh();
}

void ScheduleGrid::Refresh() {
    loading_ = true;
    for (int d = 0; d < ScheduleWords::kDays; ++d) {
        for (int h = 0; h < 24; ++h) {
            // HourFull is asked first because a full hour also satisfies HourAny.
            const Qt::CheckState state = words_.HourFull(d, h)  ? Qt::Checked
                                         : words_.HourAny(d, h) ? Qt::PartiallyChecked
                                                                : Qt::Unchecked;
            item(d, h)->setCheckState(state);
        }
    }
    loading_ = false;
}

void ScheduleGrid::OnItemChanged(QTableWidgetItem* changed) {
    if (loading_) {
        return;
    }
    touched_ = true;
    const int d = changed->row();
    const int h = changed->column();
    // A partly set hour becomes a full one on the first toggle, as the check box shows.
    const bool on = changed->checkState() != Qt::Unchecked;
    words_.SetHour(d, h, on);
    // Setting the state can signal itemChanged again; the flag stops this method from running
    // itself.
    loading_ = true;
    changed->setCheckState(on ? Qt::Checked : Qt::Unchecked);
    loading_ = false;
}

}  // namespace vantor::client
