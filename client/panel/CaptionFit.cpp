#include "CaptionFit.h"

#include <QFontMetrics>
#include <QStringList>

namespace vantor::client {

namespace {

bool Fits(const QFont& font, const QString& text, QSize room) {
    const QFontMetrics fm(font);
    const QStringList lines = text.split('\n');
    int widest = 0;
    for (const QString& l : lines) {
        widest = std::max(widest, fm.horizontalAdvance(l));
    }
    return widest <= room.width() && fm.lineSpacing() * lines.size() <= room.height() + 2;
}

// The break at a space that makes the wider of the two lines narrowest.
QString TwoLines(const QFont& font, const QString& text) {
    const QFontMetrics fm(font);
    QString best;
    int best_width = 0;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] != ' ') {
            continue;
        }
        const QString a = text.left(i);
        const QString b = text.mid(i + 1);
        const int w = std::max(fm.horizontalAdvance(a), fm.horizontalAdvance(b));
        if (best.isEmpty() || w < best_width) {
            best = a + '\n' + b;
            best_width = w;
        }
    }
    return best;
}

}  // namespace

FittedCaption CaptionFit::Fit(const QFont& base, const QString& text, QSize room) {
    FittedCaption out{base, text, true};
    if (Fits(base, text, room)) {
        return out;
    }
    for (int px = kSmallPx; px >= kFloorPx; --px) {
        QFont f = base;
        f.setPixelSize(px);
        if (Fits(f, text, room)) {
            return {f, text, true};
        }
        const QString two = TwoLines(f, text);
        if (!two.isEmpty() && Fits(f, two, room)) {
            return {f, two, true};
        }
    }
    QFont f = base;
    f.setPixelSize(kFloorPx);
    const QString two = TwoLines(f, text);
    return {f, two.isEmpty() ? text : two, false};
}

}  // namespace vantor::client
