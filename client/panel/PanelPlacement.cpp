#include "PanelPlacement.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vantor::client {

namespace {

// The panel's top left corner pushed so that the panel lies in room (its top left corner
// wins when the panel is larger than room).
QPoint Inside(QPoint at, QSize panel, const QRect& room) {
    const int x =
        std::max(room.left(), std::min(at.x(), room.left() + room.width() - panel.width()));
    const int y =
        std::max(room.top(), std::min(at.y(), room.top() + room.height() - panel.height()));
    return {x, y};
}

int64_t Area(const QRect& r) {
    return r.isEmpty() ? 0 : static_cast<int64_t>(r.width()) * r.height();
}

// What a place hides: the other panes' area, and the steered pane's own twice over (the user
// watches what the camera does, and the pointer is on that pane: a panel under it takes the
// second click of a double-click that meant to enlarge the pane).
int64_t Covered(const QRect& place, const QRect& pane, std::span<const QRect> others) {
    int64_t area = 2 * Area(place.intersected(pane));
    for (const QRect& other : others) {
        if (other == pane) {
            continue;
        }
        const QRect common = place.intersected(other);
        if (!common.isEmpty()) {
            area += static_cast<int64_t>(common.width()) * common.height();
        }
    }
    return area;
}

}  // namespace

QPoint PanelPlacement::Place(const QRect& pane, std::span<const QRect> others, QSize panel,
                             const QRect& room) {
    const int w = panel.width();
    const int h = panel.height();
    const QPoint right(pane.left() + pane.width(), pane.top());
    const QPoint left(pane.left() - w, pane.top());
    const QPoint below(pane.left(), pane.top() + pane.height());
    const QPoint above(pane.left(), pane.top() - h);
    const QPoint over(pane.left() + pane.width() - w, pane.top());
    // A side counts only where the whole panel fits beside the pane: sliding it across the
    // pane's edge would put it over the pane it is meant to sit beside.
    const auto fits_beside = [&](QPoint at) {
        return at.x() >= room.left() && at.x() + w <= room.left() + room.width() &&
               at.y() + h > room.top() && at.y() < room.top() + room.height();
    };
    const auto fits_above_below = [&](QPoint at) {
        return at.y() >= room.top() && at.y() + h <= room.top() + room.height();
    };
    struct Candidate {
        QPoint at;
        bool usable;
    };
    const Candidate candidates[] = {
        {right, fits_beside(right)},
        {left, fits_beside(left)},
        {below, fits_above_below(below)},
        {above, fits_above_below(above)},
        {over, true},
    };
    QPoint best = Inside(over, panel, room);
    int64_t least = std::numeric_limits<int64_t>::max();
    for (const Candidate& c : candidates) {
        if (!c.usable) {
            continue;
        }
        const QPoint at = Inside(c.at, panel, room);
        const int64_t covered = Covered(QRect(at, panel), pane, others);
        if (covered == 0) {
            return at;  // beside the pane and clear of the others
        }
        if (covered < least) {
            least = covered;
            best = at;
        }
    }
    return best;
}

}  // namespace vantor::client
