/*
 * Draws the rows of bars and marks and turns mouse and keyboard input into moves of the model or a
 * choice of item. A change of range ends in ViewChanged, which has the cache fetch the days, then
 * Collect copies the items in range into visible_, and a repaint follows. Painting, hit tests,
 * names and accessibility all use indexes into visible_, which hold only until the next Collect.
 * The chosen item, the chosen row and the cursor are separate state: choosing an item moves the
 * other two, but they stay when the choice is dropped.
 */
#include "TimelineView.h"

#include <QAccessible>
#include <QDateTime>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QWheelEvent>
#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

#include "TimelineAccessible.h"

namespace vantor::client {

namespace {

QString TimeText(int64_t ms, bool with_date) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms);
    return t.toString(with_date ? QStringLiteral("yyyy-MM-dd HH:mm:ss") : QStringLiteral("HH:mm"));
}

// 3,725,900 ms gives 1:02:05. Hours aren't wrapped into days, so 25 hours read 25:00:00.
QString LengthText(int64_t ms) {
    const int64_t s = ms / 1000;
    return QString::asprintf("%lld:%02lld:%02lld", static_cast<long long>(s / 3600),
                             static_cast<long long>(s / 60 % 60), static_cast<long long>(s % 60));
}

// The mark's picture, kept per colour.
QPixmap MarkPicture(const QColor& colour) {
    static QHash<QRgb, QPixmap> cache;
    auto it = cache.find(colour.rgb());
    if (it != cache.end()) {
        return *it;
    }
    QPixmap pm(11, 11);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const QPoint tri[3] = {{5, 0}, {10, 10}, {0, 10}};
    p.drawPolygon(tri, 3);
    // Painting is ended before the picture goes into the cache, so the stored copy is the finished
    // triangle.
    p.end();
    cache.insert(colour.rgb(), pm);
    return pm;
}

}  // namespace

TimelineView::TimelineView(RangeCache& cache, Texts texts, QWidget* parent)
    : QWidget(parent), cache_(cache), texts_(std::move(texts)) {
    // Done here so the factory is in place before Qt can ask for this view's interface.
    TimelineAccessible::Install();
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setMinimumSize(400, kRulerHeight + kRowHeight);
    const int64_t now = QDateTime::currentMSecsSinceEpoch();
    // Starts with 24 hours centred on the present. Nothing is requested yet; that begins with the
    // first SetRows or resize.
    model_.SetView(now - 12LL * 3600 * 1000, 24LL * 3600 * 1000);
    cursor_ms_ = now;
}

void TimelineView::SetCursor(int64_t ms) {
    cursor_ms_ = ms;
    update();
    // Choosing an item comes through here as well, so the listener hears of a new cursor from
    // clicks, keys and accessibility alike.
    if (on_cursor) {
        on_cursor(ms);
    }
}

void TimelineView::SetRows(std::vector<QString> names) {
    rows_ = std::move(names);
    cache_.SetRows(static_cast<int>(rows_.size()));
    // The old row numbers may now stand for other devices. Dropping the choice before ViewChanged
    // keeps Collect from matching the old item against a new row.
    current_row_ = 0;
    current_ = -1;
    updateGeometry();
    ViewChanged();
}

QSize TimelineView::sizeHint() const {
    // An empty list still asks for the height of one row.
    return {900, RowTop(static_cast<int>(std::max<size_t>(rows_.size(), 1))) + 8};
}

void TimelineView::ViewChanged() {
    // Requested before collecting, because a source may answer at once and its items are then
    // picked up by the same call.
    cache_.Ensure(model_.start_ms(), model_.end_ms());
    DataChanged();
    if (on_view_changed) {
        on_view_changed();
    }
}

// For new items in an unchanged range: it requests nothing from the cache, so an arriving answer
// doesn't set off another request.
void TimelineView::DataChanged() {
    Collect();
    update();
}

void TimelineView::Collect() {
    // Keep the chosen item chosen when it is still in view.
    const bool had = current_ >= 0 && static_cast<size_t>(current_) < visible_.size();
    // A copy, since the list it comes from is cleared on the next line.
    const Visible was = had ? visible_[static_cast<size_t>(current_)] : Visible{};
    visible_.clear();
    for (size_t r = 0; r < rows_.size(); ++r) {
        for (const TimelineItem* i :
             cache_.ItemsIn(static_cast<int>(r), model_.start_ms(), model_.end_ms())) {
            // The item is copied too, so visible_ doesn't depend on the cache's pointers after
            // this loop.
            visible_.push_back({static_cast<int>(r), *i});
        }
    }
    current_ = -1;
    if (had) {
        for (size_t k = 0; k < visible_.size(); ++k) {
            // Indexes shift as items come and go, so the item is recognised by row, start and
            // kind. If it has left the range, nothing is chosen, while current_row_ stays.
            if (visible_[k].row == was.row && visible_[k].item.start_ms == was.item.start_ms &&
                visible_[k].item.kind == was.item.kind) {
                current_ = static_cast<int>(k);
                break;
            }
        }
    }
    TimelineAccessible::NotifyChildrenChanged(this);
}

QString TimelineView::ItemName(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= visible_.size()) {
        return {};
    }
    const Visible& v = visible_[static_cast<size_t>(index)];
    const QString device = static_cast<size_t>(v.row) < rows_.size() ? rows_[v.row] : QString();
    QString name = texts_.item_name;
    if (v.item.kind == TimelineKind::kRecording) {
        // The three values are filled in by one call, so a percent sign and digit inside a device
        // name isn't taken for a placeholder, as it could be with chained calls.
        return name.arg(device, TimeText(v.item.start_ms, true), LengthText(v.item.length_ms));
    }
    return name.arg(device, texts_.kinds[static_cast<int>(v.item.kind)],
                    TimeText(v.item.start_ms, true));
}

QRect TimelineView::ItemRect(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= visible_.size()) {
        return {};
    }
    const Visible& v = visible_[static_cast<size_t>(index)];
    const int area = width() - kLabelWidth;
    // Keeps the ends of long recordings within two pixels of the drawing area: one that began
    // hours before the view starts at -2, just out of sight, and the conversion to int stays in
    // range.
    auto clampx = [&](double x) { return static_cast<int>(std::clamp(x, -2.0, area + 2.0)); };
    const int top = RowTop(v.row);
    if (v.item.kind == TimelineKind::kRecording) {
        const int x0 = clampx(model_.XOf(v.item.start_ms));
        // Keeps short recordings visible and clickable: with 24 hours on 800 pixels a minute is
        // about half a pixel, yet it gets three.
        const int x1 = std::max(x0 + 3, clampx(model_.XOf(v.item.end_ms())));
        return {kLabelWidth + x0, top + 6, x1 - x0, kRowHeight - 16};
    }
    const int x = clampx(model_.XOf(v.item.start_ms));
    // Marks sit in the row's lower strip so they stay visible over a bar.
    return {kLabelWidth + x - 5, top + kRowHeight - 14, 11, 11};
}

// Takes -1 to drop the choice, which leaves row and cursor alone; other indexes outside the list
// are ignored.
void TimelineView::SetCurrent(int index) {
    if (index < -1 || index >= static_cast<int>(visible_.size())) {
        return;
    }
    // Set before the announcements below, so listeners that read the view back already find the
    // new choice.
    current_ = index;
    if (index >= 0) {
        current_row_ = visible_[static_cast<size_t>(index)].row;
        TimelineAccessible::NotifyFocus(this, index);
        SetCursor(visible_[static_cast<size_t>(index)].item.start_ms);
    }
    update();
}

void TimelineView::Activate(int index) {
    if (index < 0 || static_cast<size_t>(index) >= visible_.size()) {
        return;
    }
    // Chosen before the handler runs, so highlight and cursor are already on the item if the
    // handler opens a window.
    SetCurrent(index);
    const Visible v = visible_[static_cast<size_t>(index)];  // the handler may change the view
    if (on_activate) {
        on_activate(v.row, v.item);
    }
}

void TimelineView::ZoomIn() {
    // Buttons and keys have no pointer position, so the middle of the view is the moment that
    // stays in place.
    model_.ZoomAt(TimelineModel::kZoomStep, model_.width() / 2.0);
    ViewChanged();
}

void TimelineView::ZoomOut() {
    model_.ZoomAt(1.0 / TimelineModel::kZoomStep, model_.width() / 2.0);
    ViewChanged();
}

void TimelineView::GoToNow() {
    model_.CenterOn(QDateTime::currentMSecsSinceEpoch());
    ViewChanged();
}

bool TimelineView::PreviousEvent() {
    // Searches from the middle of the view, and the event found becomes the new middle, so the
    // next call goes on from there. With no event the view doesn't move.
    const auto t = cache_.PreviousEvent(model_.TimeAt(model_.width() / 2.0));
    if (!t) {
        return false;
    }
    model_.CenterOn(*t);
    ViewChanged();
    return true;
}

bool TimelineView::NextEvent() {
    const auto t = cache_.NextEvent(model_.TimeAt(model_.width() / 2.0));
    if (!t) {
        return false;
    }
    model_.CenterOn(*t);
    ViewChanged();
    return true;
}

void TimelineView::StepItem(int direction) {
    // The nearest item of the chosen row after (or before) the chosen one or the view's middle.
    const int64_t from = current_ >= 0 ? visible_[static_cast<size_t>(current_)].item.start_ms
                                       : model_.TimeAt(model_.width() / 2.0);
    // Scans the whole list and keeps the closest start, so it doesn't rely on the order of the
    // items. From 10:00 with items at 9:00, 10:30 and 12:00, a step forward takes 10:30.
    int best = -1;
    for (size_t k = 0; k < visible_.size(); ++k) {
        const Visible& v = visible_[k];
        if (v.row != current_row_ || static_cast<int>(k) == current_) {
            continue;
        }
        const bool after = direction > 0 ? v.item.start_ms >= from : v.item.start_ms <= from;
        if (!after) {
            continue;
        }
        if (best < 0 ||
            (direction > 0 ? v.item.start_ms < visible_[static_cast<size_t>(best)].item.start_ms
                           : v.item.start_ms > visible_[static_cast<size_t>(best)].item.start_ms)) {
            best = static_cast<int>(k);
        }
    }
    if (best >= 0) {
        SetCurrent(best);
    }
}

void TimelineView::resizeEvent(QResizeEvent*) {
    // The model knows only the area right of the names: its x 0 is kLabelWidth in the widget,
    // which is why positions are shifted by it on the way in and out.
    model_.SetWidth(width() - kLabelWidth);
    ViewChanged();
}

void TimelineView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QPalette& pal = palette();
    p.fillRect(rect(), pal.base());
    const int area = width() - kLabelWidth;

    // Ruler: ticks at round steps, the date where a day starts or on the first label.
    p.setPen(pal.text().color());
    const int64_t step = model_.TickStepMs(90);
    const int64_t offset = QDateTime::currentDateTime().offsetFromUtc() * 1000LL;
    // Rounds down in local time and then goes back to UTC. At UTC+2 with a three-hour step, a view
    // starting at 13:20 local gets its tick at 12:00 local; without the offset it would fall on
    // 11:00.
    int64_t t = (model_.start_ms() + offset) / step * step - offset;
    bool first = true;
    for (; t <= model_.end_ms(); t += step) {
        const double x = model_.XOf(t);
        // The rounded tick can lie left of the view. It is skipped without using up the first
        // label, so the date goes to a tick that is seen.
        if (x < 0) {
            continue;
        }
        const int px = kLabelWidth + static_cast<int>(x);
        p.setPen(pal.mid().color());
        p.drawLine(px, kRulerHeight - 6, px, height());
        p.setPen(pal.text().color());
        const bool midnight = QDateTime::fromMSecsSinceEpoch(t).time() == QTime(0, 0);
        const QString label = (first || midnight)
                                  ? QDateTime::fromMSecsSinceEpoch(t).toString("MM-dd HH:mm")
                                  : TimeText(t, false);
        p.drawText(px + 3, 4, 120, kRulerHeight - 8, Qt::AlignLeft | Qt::AlignVCenter, label);
        first = false;
    }

    // Rows: name, background, then bars and marks.
    for (size_t r = 0; r < rows_.size(); ++r) {
        const int top = RowTop(static_cast<int>(r));
        const QRect row(0, top, width(), kRowHeight);
        p.fillRect(
            row.adjusted(kLabelWidth, 1, 0, -1),
            static_cast<int>(r) == current_row_ && hasFocus() ? pal.alternateBase() : pal.window());
        p.setPen(pal.text().color());
        p.drawText(QRect(6, top, kLabelWidth - 10, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(rows_[r], Qt::ElideRight, kLabelWidth - 10));
    }
    // Bars may reach two pixels out of the area and marks are centred on their moment, so without
    // the clip they would paint over the names.
    p.setClipRect(kLabelWidth, kRulerHeight, area, height() - kRulerHeight);
    const QColor bar(58, 130, 200);
    const QColor alarm(214, 60, 50);
    const QColor photo(236, 170, 30);
    p.setRenderHint(QPainter::Antialiasing, false);
    std::vector<std::pair<QRect, TimelineKind>> marks;  // drawn over the bars
    // Bars of a row that meet at this zoom are filled as one, and a mark is drawn once per
    // pixel column and kind: a week of busy devices costs a few rectangles a row, not one per
    // recording.
    QRect run;
    int run_row = -1;
    int last_mark_x[2] = {INT32_MIN, INT32_MIN};
    int mark_row = -1;
    p.setPen(Qt::NoPen);
    for (size_t k = 0; k < visible_.size(); ++k) {
        const QRect box = ItemRect(static_cast<int>(k));
        const TimelineKind kind = visible_[k].item.kind;
        const int row = visible_[k].row;
        if (kind == TimelineKind::kRecording) {
            // Compares with the previous bar only, which works because Collect adds the items row
            // by row. A run covering pixels 100 to 109 takes in a bar starting at 110; one
            // starting at 111 begins a new run.
            if (row == run_row && box.left() <= run.right() + 1) {
                run.setRight(std::max(run.right(), box.right()));
                continue;
            }
            if (run_row >= 0) {
                p.fillRect(run, bar);
            }
            run = box;
            run_row = row;
            continue;
        }
        // The remembered columns belong to one row and must be reset, or the first mark of the
        // next row could be skipped for sharing a column with the row above.
        if (row != mark_row) {
            last_mark_x[0] = last_mark_x[1] = INT32_MIN;
            mark_row = row;
        }
        // Alarms and photos are remembered apart, so a photo isn't dropped for an alarm in the
        // same column.
        int& last = last_mark_x[kind == TimelineKind::kAlarm ? 0 : 1];
        if (box.left() == last) {
            continue;
        }
        last = box.left();
        marks.push_back({box, kind});
    }
    // A run is filled when the next one begins, so the last one is still open here.
    if (run_row >= 0) {
        p.fillRect(run, bar);
    }
    // A mark is a small triangle, drawn once into a picture and copied: a week of marks on
    // sixteen rows is thousands of them.
    const QPixmap alarm_mark = MarkPicture(alarm);
    const QPixmap photo_mark = MarkPicture(photo);
    for (const auto& [box, kind] : marks) {
        p.drawPixmap(box.topLeft(), kind == TimelineKind::kAlarm ? alarm_mark : photo_mark);
    }
    // Now.
    const double now_x = model_.XOf(QDateTime::currentMSecsSinceEpoch());
    if (now_x >= 0 && now_x <= area) {
        p.setPen(QPen(alarm, 1));
        p.drawLine(kLabelWidth + static_cast<int>(now_x), kRulerHeight,
                   kLabelWidth + static_cast<int>(now_x), height());
    }
    // The cursor: where playing together starts.
    const double cursor_x = model_.XOf(cursor_ms_);
    if (cursor_x >= 0 && cursor_x <= area) {
        p.setPen(QPen(pal.highlight().color(), 2));
        p.drawLine(kLabelWidth + static_cast<int>(cursor_x), kRulerHeight - 8,
                   kLabelWidth + static_cast<int>(cursor_x), height());
    }
    // The chosen item, and focus, drawn so they show on any colour.
    if (current_ >= 0) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(pal.highlight().color(), 2));
        p.drawRect(ItemRect(current_).adjusted(-2, -2, 2, 2));
    }
    // The focus frame goes round the whole widget, names and ruler included, so the clip has to go
    // first.
    p.setClipping(false);
    if (hasFocus()) {
        p.setPen(QPen(pal.highlight().color(), 2, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(rect().adjusted(1, 1, -1, -1));
    }
}

void TimelineView::keyPressEvent(QKeyEvent* event) {
    // With Ctrl the arrow keys step from item to item; without it they move the view.
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            if (ctrl) {
                StepItem(-1);
            } else {
                model_.PanMs(-model_.KeyStepMs());
                ViewChanged();
            }
            return;
        case Qt::Key_Right:
            if (ctrl) {
                StepItem(1);
            } else {
                model_.PanMs(model_.KeyStepMs());
                ViewChanged();
            }
            return;
        case Qt::Key_Up:
            current_row_ = std::max(0, current_row_ - 1);
            // With the choice dropped, the next Ctrl step starts from the middle of the view, in
            // the new row.
            current_ = -1;
            update();
            return;
        case Qt::Key_Down:
            current_row_ = std::min(static_cast<int>(rows_.size()) - 1, current_row_ + 1);
            // With no rows the line above gives -1; this brings it back to 0.
            current_row_ = std::max(current_row_, 0);
            current_ = -1;
            update();
            return;
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            ZoomIn();
            return;
        case Qt::Key_Minus:
            ZoomOut();
            return;
        case Qt::Key_Home:
            GoToNow();
            return;
        case Qt::Key_PageUp:
            PreviousEvent();
            return;
        case Qt::Key_PageDown:
            NextEvent();
            return;
        case Qt::Key_Space:
            SetCursor(model_.TimeAt(model_.width() / 2.0));
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (current_ >= 0) {
                Activate(current_);
                return;
            }
            // With nothing chosen the key goes on to the base class, like keys not handled here.
            break;
        default:
            break;
    }
    QWidget::keyPressEvent(event);
}

void TimelineView::wheelEvent(QWheelEvent* event) {
    const int notches = event->angleDelta().y() / 120;
    if (notches == 0) {
        return;
    }
    const double x = event->position().x() - kLabelWidth;
    // Notches multiply: three up give 1.5 cubed, or 3.375, and one down gives about 0.67. The
    // limit of ten keeps the factor below 58. Over the names x is negative, and the moment held
    // then lies before the view's start.
    model_.ZoomAt(std::pow(TimelineModel::kZoomStep, std::clamp(notches, -10, 10)), x);
    ViewChanged();
    event->accept();
}

int TimelineView::HitTest(QPoint p) const {
    // Marks first: they sit over bars.
    for (int pass = 0; pass < 2; ++pass) {
        for (size_t k = 0; k < visible_.size(); ++k) {
            const bool mark = visible_[k].item.kind != TimelineKind::kRecording;
            // Pass 0 accepts marks and pass 1 recordings. The two extra pixels on each side make
            // small items easier to hit; within a pass the lowest index wins.
            if (mark == (pass == 0) &&
                ItemRect(static_cast<int>(k)).adjusted(-2, -2, 2, 2).contains(p)) {
                return static_cast<int>(k);
            }
        }
    }
    return -1;
}

void TimelineView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        return;
    }
    // A press may become a click or a drag, so nothing is chosen until the release.
    dragging_ = true;
    dragged_ = false;
    drag_x_ = static_cast<int>(event->position().x());
}

void TimelineView::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_) {
        return;
    }
    const int x = static_cast<int>(event->position().x());
    // Movement under three pixels still counts as a click. drag_x_ stays at the press until then,
    // so nothing is lost: from 100 to 102 the view rests, and at 104 it moves by the full 4. After
    // that each move counts.
    if (std::abs(x - drag_x_) >= 3 || dragged_) {
        dragged_ = true;
        model_.PanPixels(x - drag_x_);
        drag_x_ = x;
        ViewChanged();
    }
}

void TimelineView::mouseReleaseEvent(QMouseEvent* event) {
    if (dragging_ && !dragged_) {
        const int hit = HitTest(event->position().toPoint());
        if (hit >= 0) {
            SetCurrent(hit);
        } else {
            const int row = (static_cast<int>(event->position().y()) - kRulerHeight) / kRowHeight;
            // A click on free space in a row picks the row and puts the cursor there; one on the
            // names or below the last row changes nothing.
            if (row >= 0 && row < static_cast<int>(rows_.size()) &&
                event->position().x() >= kLabelWidth) {
                current_row_ = row;
                current_ = -1;
                SetCursor(model_.TimeAt(event->position().x() - kLabelWidth));
            }
        }
    }
    dragging_ = false;
}

// Qt delivers the second press here instead of to mousePressEvent, so dragging_ stays false and
// the release that follows makes no further choice.
void TimelineView::mouseDoubleClickEvent(QMouseEvent* event) {
    const int hit = HitTest(event->position().toPoint());
    if (hit >= 0) {
        Activate(hit);
    }
}

}  // namespace vantor::client
