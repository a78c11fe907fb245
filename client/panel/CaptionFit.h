// A caption that must show whole on a button of fixed size: the button's own type when the
// text fits on one line, else a smaller type, else two lines (broken at a space), else an
// ever smaller type down to a floor. Nothing is cut off; the tooltip and the accessible name
// carry the text anyway.
//
// Thread: user-interface thread (font metrics).
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

namespace vantor::client {

struct FittedCaption {
    QFont font;
    QString text;  // the caption, with a line break where it was broken
    bool fits = false;
};

class CaptionFit {
  public:
    static constexpr int kSmallPx = 10;
    static constexpr int kFloorPx = 7;

    // room: the area inside the button's padding.
    static FittedCaption Fit(const QFont& base, const QString& text, QSize room);
};

}  // namespace vantor::client
