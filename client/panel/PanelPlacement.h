// Where the control panel opens for a pane: beside the pane, on a side where it covers no
// other pane and stays inside the window. The sides are tried in the order right, left, below,
// above, then over the pane itself (its top right corner); each place is first slid along
// the pane's edge to lie inside the window. The first place that covers no pane wins; when
// every one covers some, the one that covers the least, the pane's own area counting twice
// (so the panel goes over the pane itself only when no side is better).
//
// Thread: plain function. All rectangles in one coordinate system (the window's).
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <span>

namespace vantor::client {

class PanelPlacement {
  public:
    // pane: the clicked pane; others: the window's other panes (pane itself may be among
    // them); room: the window's area the panel must stay in.
    static QPoint Place(const QRect& pane, std::span<const QRect> others, QSize panel,
                        const QRect& room);
};

}  // namespace vantor::client
