// The timeline widget: one row per device with its recordings as bars and its alarms and
// photos as marks, under a ruler of times. A thin painter over TimelineModel (what is visible)
// and RangeCache (what is known); it asks the cache for the visible days whenever the view
// moves.
//
// Keyboard: Left/Right pan a tenth of the view, +/- zoom, Home goes to now, PageUp/PageDown to
// the previous/next event, Up/Down choose the row, Ctrl+Right/Ctrl+Left the next/previous
// visible item of the row (its start becomes the chosen moment, the cursor), Space puts the
// cursor in the middle of the view, Enter opens the chosen item; Tab leaves the view as
// anywhere else. A click on a row puts the cursor there. Mouse: wheel zooms at the pointer, drag
// pans, a click chooses an item and a double-click opens it. Each visible bar and mark is an
// accessible child (TimelineAccessible) named "device, start, length" or "device, kind, time".
//
// Thread: user-interface thread. Ownership: the cache belongs to the caller and outlives the
// view.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "RangeCache.h"
#include "TimelineItem.h"
#include "TimelineModel.h"

namespace vantor::client {

class TimelineView : public QWidget {
  public:
    static constexpr int kLabelWidth = 150;
    static constexpr int kRulerHeight = 26;
    static constexpr int kRowHeight = 34;
    // Accessible children at most: a week of busy devices has more bars than a reader reads.
    static constexpr size_t kMaxAccessibleItems = 2000;

    struct Texts {
        QString kinds[3];   // TimelineKind order
        QString item_name;  // "%1, %2, %3"
    };

    TimelineView(RangeCache& cache, Texts texts, QWidget* parent);

    // The rows' device names; the cache has as many rows.
    void SetRows(std::vector<QString> names);
    TimelineModel& model() { return model_; }
    const TimelineModel& model() const { return model_; }

    // After the model changed: asks the cache for the visible days and repaints.
    void ViewChanged();
    // The cache got an answer: repaints.
    void DataChanged();

    void ZoomIn();
    void ZoomOut();
    void GoToNow();
    // Centres on the previous / next event of any row; false when none is known.
    bool PreviousEvent();
    bool NextEvent();

    // Visible items, row by row, by start: what is drawn and what assistive tools read.
    struct Visible {
        int row = 0;
        TimelineItem item;
    };
    const std::vector<Visible>& visible() const { return visible_; }
    int current() const { return current_; }  // index into visible(), -1 for none
    void SetCurrent(int index);
    void Activate(int index);
    QString ItemName(int index) const;
    QRect ItemRect(int index) const;

    // A bar or mark was opened (row, item).
    std::function<void(int, const TimelineItem&)> on_activate;
    // The view moved (for labels beside it).
    std::function<void()> on_view_changed;
    // The chosen moment moved (a click on a row, a chosen item's start, Home).
    std::function<void(int64_t)> on_cursor;

    // The chosen moment: where synchronised playback starts or seeks to.
    int64_t cursor_ms() const { return cursor_ms_; }
    void SetCursor(int64_t ms);
    // The row of the chosen item or of the last click.
    int current_row() const { return current_row_; }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    void Collect();
    int HitTest(QPoint p) const;
    void StepItem(int direction);
    int RowTop(int row) const { return kRulerHeight + row * kRowHeight; }

    RangeCache& cache_;
    Texts texts_;
    TimelineModel model_;
    std::vector<QString> rows_;
    std::vector<Visible> visible_;
    int current_ = -1;
    int current_row_ = 0;
    int64_t cursor_ms_ = 0;
    bool dragging_ = false;
    bool dragged_ = false;
    int drag_x_ = 0;
};

}  // namespace vantor::client
