// skingen: draws every skin bitmap of the client into a folder, at build time.
//
// One flat style: a slate title band, white panels, a blue accent; button families get their
// state images from one glyph drawn on state-tinted plates. Usage: skingen OUTPUT_FOLDER.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>
#include <string>
#include <tuple>

#include "SkinPalette.h"

namespace {

using Glyph = std::function<void(QPainter&, const QRectF&, const QColor&)>;

// Reports a failure and returns false without stopping the run; main adds up the results. The
// format is named explicitly, so it does not depend on the file's ending.
bool Save(const QString& folder, const QString& name, const QImage& image) {
    const QString path = folder + "/" + name;
    if (!image.save(path, "BMP")) {
        std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

// An opaque image without an alpha channel: the fill is what the antialiased edges of later shapes
// blend into, so it should match the ground the bitmap is shown on.
QImage Canvas(int w, int h, const QColor& fill) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// Round ends and corners let strokes that meet at a point join without notches.
QPen Stroke(const QColor& c, qreal width) {
    QPen p(c, width);
    p.setCapStyle(Qt::RoundCap);
    p.setJoinStyle(Qt::RoundJoin);
    return p;
}

// ---- glyphs: each fills the given box with a simple line icon ----

void GlyphSplit(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    // Four cells with a gap of 4: in a box of 22 each is 9 wide, the second column starts at 13
    // and ends exactly at 22. i % 2 picks the column, i / 2 the row.
    const qreal w = r.width() / 2 - 2, h = r.height() / 2 - 2;
    for (int i = 0; i < 4; ++i) {
        p.drawRoundedRect(QRectF(r.left() + (i % 2) * (w + 4), r.top() + (i / 2) * (h + 4), w, h),
                          2, 2);
    }
}

void GlyphCamera(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    // The body takes 72 % of the width and the middle half of the height; the rest of the width is
    // left for the lens.
    QRectF body(r.left(), r.top() + r.height() * 0.25, r.width() * 0.72, r.height() * 0.5);
    p.drawRoundedRect(body, 3, 3);
    QPolygonF lens;
    // The lens widens from 4 pixels at the body to the body's full height at the right edge of the
    // box.
    lens << QPointF(body.right(), body.center().y() - 2) << QPointF(r.right(), body.top())
         << QPointF(r.right(), body.bottom()) << QPointF(body.right(), body.center().y() + 2);
    p.drawPolygon(lens);
}

void GlyphMessage(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    // Cut by 15 % above and below to get a wide envelope: a box of 22 leaves 15.4 in height. The
    // two lines below meet in its centre as the flap.
    QRectF env = r.adjusted(0, r.height() * 0.15, 0, -r.height() * 0.15);
    p.drawRoundedRect(env, 2, 2);
    p.drawLine(env.topLeft(), env.center());
    p.drawLine(env.center(), env.topRight());
}

void GlyphScene(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath house;
    // The roof is an open path; the top side of the rectangle drawn next closes it at mid height.
    house.moveTo(r.left(), r.center().y());
    house.lineTo(r.center().x(), r.top());
    house.lineTo(r.right(), r.center().y());
    p.drawPath(house);
    // The walls stand in 15 % from each end of the roof and reach the bottom of the box.
    p.drawRect(
        QRectF(r.left() + r.width() * 0.15, r.center().y(), r.width() * 0.7, r.height() / 2));
}

void GlyphLock(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    // Starts 2 above the centre and is 2 higher than half the box, so it ends exactly at the
    // bottom.
    QRectF body(r.left() + r.width() * 0.1, r.center().y() - 2, r.width() * 0.8,
                r.height() / 2 + 2);
    p.drawRoundedRect(body, 3, 3);
    QRectF shackle(r.left() + r.width() * 0.25, r.top(), r.width() * 0.5, r.height() * 0.7);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock: this is
    // the upper half of the ellipse.
    p.drawArc(shackle, 0, 180 * 16);
    // The legs bridge the space from the ends of the half ellipse to the body. In a box of 22 the
    // arc ends at 7.7 and the body begins at 9.
    p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
    p.drawLine(QPointF(shackle.right(), shackle.center().y()),
               QPointF(shackle.right(), body.top()));
}

void GlyphInfo(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    p.drawLine(QPointF(r.center().x(), r.center().y() - 1),
               QPointF(r.center().x(), r.bottom() - r.height() * 0.25));
    // The brush is set only after the ring is drawn, so the ring stays hollow and the dot is
    // filled.
    p.setBrush(c);
    p.drawEllipse(QPointF(r.center().x(), r.top() + r.height() * 0.28), 1.2, 1.2);
}

void GlyphUsers(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    const qreal hr = r.width() * 0.18;
    p.drawEllipse(QPointF(r.center().x(), r.top() + hr + 1), hr, hr);
    // The ellipse reaches half a box below the glyph, but only its upper half is drawn. That arc
    // runs from the centre line down to the bottom edge and forms the shoulders.
    p.drawArc(QRectF(r.left() + 2, r.center().y(), r.width() - 4, r.height()), 0, 180 * 16);
}

void GlyphGear(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF m = r.center();
    // In a box of 22 the outer radius is 10: the teeth run from 7 to 10, the rim has radius 7.2
    // and crosses their inner ends, and the hub has 4.5.
    const qreal ro = r.width() / 2 - 1, ri = ro * 0.45;
    for (int i = 0; i < 8; ++i) {
        // Saved and restored for each tooth, so the rotation starts from the upright position and
        // does not add up.
        p.save();
        p.translate(m);
        p.rotate(i * 45.0);
        p.drawLine(QPointF(0, -ro * 0.7), QPointF(0, -ro));
        p.restore();
    }
    p.drawEllipse(m, ro * 0.72, ro * 0.72);
    p.drawEllipse(m, ri, ri);
}

void GlyphRefresh(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    QRectF a = r.adjusted(2, 2, -2, -2);
    // Begins at 40 degrees and runs 280 anticlockwise to 320, which leaves a gap of 80 degrees on
    // the right.
    p.drawArc(a, 40 * 16, 280 * 16);
    // The factors are the cosine and sine of 40 degrees, so the tip sits where the arc starts. The
    // vertical part is subtracted because y grows downwards. If the start angle changes, these
    // have to change with it.
    const QPointF tip(a.center().x() + a.width() / 2 * 0.77,
                      a.center().y() - a.height() / 2 * 0.64);
    p.drawLine(tip, tip + QPointF(0, -5));
    p.drawLine(tip, tip + QPointF(-5, 0));
}

void GlyphPlus(QPainter& p, const QRectF& r, const QColor& c) {
    // Slightly heavier than the 2 of the outlined glyphs; only lines are drawn, so no brush is
    // needed.
    p.setPen(Stroke(c, 2.5));
    p.drawLine(QPointF(r.center().x(), r.top() + 2), QPointF(r.center().x(), r.bottom() - 2));
    p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
}

void GlyphMinus(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2.5));
    p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
}

void GlyphPlay(QPainter& p, const QRectF& r, const QColor& c) {
    // Filled without an outline, so the shape ends exactly at its three points.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    const QPointF pts[3] = {QPointF(r.left() + r.width() * 0.25, r.top() + 2),
                            QPointF(r.left() + r.width() * 0.25, r.bottom() - 2),
                            QPointF(r.right() - 2, r.center().y())};
    p.drawPolygon(pts, 3);
}

void GlyphPause(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Two bars of 25 % with margins of 15 % leave a gap of 20 %: in a box of 18 that is 4.5, 2.7
    // and 3.6.
    const qreal bar = r.width() * 0.25;
    p.drawRect(QRectF(r.left() + r.width() * 0.15, r.top() + 2, bar, r.height() - 4));
    p.drawRect(QRectF(r.right() - r.width() * 0.15 - bar, r.top() + 2, bar, r.height() - 4));
}

void GlyphFullScreen(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    const QRectF b = r.adjusted(2, 2, -2, -2);
    const qreal k = b.width() * 0.3;
    for (const QPointF& corner : {b.topLeft(), b.topRight(), b.bottomLeft(), b.bottomRight()}) {
        // The arms must point inwards: to the right from a left corner, otherwise to the left, and
        // likewise down or up. The exact comparison works because the corners on that side carry
        // the rectangle's own edge value.
        const qreal dx = corner.x() == b.left() ? k : -k;
        const qreal dy = corner.y() == b.top() ? k : -k;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
}

void GlyphClose(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    // Uses the middle 40 % of the box, 18.4 of 46, because callers pass the whole button as the
    // box. GlyphMax and GlyphMin keep the same side margins, so the three title buttons match in
    // width.
    const QRectF b =
        r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.drawLine(b.topLeft(), b.bottomRight());
    p.drawLine(b.topRight(), b.bottomLeft());
}

void GlyphMax(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3));
}

void GlyphMin(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    // Set 3 below the centre, so the bar sits low in the button.
    p.drawLine(QPointF(r.left() + r.width() * 0.3, r.center().y() + 3),
               QPointF(r.right() - r.width() * 0.3, r.center().y() + 3));
}

void GlyphRecorder(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    QRectF box(r.left(), r.top() + r.height() * 0.3, r.width(), r.height() * 0.45);
    p.drawRoundedRect(box, 3, 3);
    // Switched to a filled brush only after the case is drawn, so the case stays an outline around
    // the small light.
    p.setBrush(c);
    p.drawEllipse(QPointF(box.right() - 6, box.center().y()), 1.5, 1.5);
    p.drawLine(QPointF(box.left() + 5, box.center().y()),
               QPointF(box.center().x(), box.center().y()));
}

void GlyphArea(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath shield;
    shield.moveTo(r.center().x(), r.top());
    shield.lineTo(r.right(), r.top() + r.height() * 0.2);
    // Each side is one curve from a shoulder, 20 % down, to the point at the bottom centre. Its
    // control point lies on the box edge 20 % above the bottom, which keeps the side steep before
    // it turns in.
    shield.quadTo(r.right(), r.bottom() - r.height() * 0.2, r.center().x(), r.bottom());
    shield.quadTo(r.left(), r.bottom() - r.height() * 0.2, r.left(), r.top() + r.height() * 0.2);
    shield.closeSubpath();
    p.drawPath(shield);
}

// The settings sheet's page icons that no other glyph draws.
void GlyphClock(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(r.adjusted(1, 1, -1, -1));
    const QPointF m = r.center();
    // The hands stand at three o'clock: one goes straight up to a quarter of the height, the other
    // right to 72 % of the width, so it is the slightly shorter one.
    p.drawLine(m, QPointF(m.x(), r.top() + r.height() * 0.25));
    p.drawLine(m, QPointF(r.left() + r.width() * 0.72, m.y()));
}

void GlyphGlobe(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    const QRectF o = r.adjusted(1, 1, -1, -1);
    p.drawEllipse(o);
    // An ellipse of half the width and the full height inside the circle reads as a meridian; the
    // line below it is the equator.
    p.drawEllipse(QRectF(o.center().x() - o.width() / 4, o.top(), o.width() / 2, o.height()));
    p.drawLine(QPointF(o.left(), o.center().y()), QPointF(o.right(), o.center().y()));
}

void GlyphDisk(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    const QRectF body(r.left() + 1, r.top() + r.height() * 0.2, r.width() - 2, r.height() * 0.6);
    p.drawRoundedRect(body, 3, 3);
    // The filled brush is for the small light only; the case above was drawn hollow.
    p.setBrush(c);
    p.drawEllipse(QPointF(body.right() - 4, body.center().y()), 1.5, 1.5);
}

void GlyphUpload(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    const qreal x = r.center().x();
    // The shaft ends 5 above the bottom and the base line lies 1 above it, which keeps the two
    // apart.
    p.drawLine(QPointF(x, r.top() + 1), QPointF(x, r.bottom() - 5));
    p.drawLine(QPointF(x, r.top() + 1), QPointF(x - r.width() * 0.28, r.top() + r.height() * 0.3));
    p.drawLine(QPointF(x, r.top() + 1), QPointF(x + r.width() * 0.28, r.top() + r.height() * 0.3));
    p.drawLine(QPointF(r.left() + 2, r.bottom() - 1), QPointF(r.right() - 2, r.bottom() - 1));
}

void GlyphBell(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    QPainterPath bell;
    // One closed outline: along the rim to the right, up the right side, over the dome and down
    // the left side to the start.
    bell.moveTo(r.left() + 2, r.bottom() - 4);
    bell.lineTo(r.right() - 2, r.bottom() - 4);
    bell.quadTo(r.right() - 5, r.bottom() - 7, r.right() - 5, r.center().y());
    // The sweep runs anticlockwise from the right end over the top to the left. arcTo first joins
    // the current point to the start of the arc with a straight line, in a box of 18 from height 9
    // up to 7.4.
    bell.arcTo(QRectF(r.left() + 5, r.top() + 2, r.width() - 10, r.height() * 0.6), 0, 180);
    bell.quadTo(r.left() + 5, r.bottom() - 7, r.left() + 2, r.bottom() - 4);
    p.drawPath(bell);
    p.drawLine(QPointF(r.center().x() - 2, r.bottom() - 1),
               QPointF(r.center().x() + 2, r.bottom() - 1));
}

void GlyphWifi(QPainter& p, const QRectF& r, const QColor& c) {
    p.setPen(Stroke(c, 2));
    p.setBrush(Qt::NoBrush);
    const QPointF base(r.center().x(), r.bottom() - 2);
    for (int k = 1; k <= 3; ++k) {
        // The three arcs share one centre and have radii of 16, 32 and 48 % of the width. Each
        // covers the quarter from 45 to 135 degrees, opening upwards.
        const qreal rad = r.width() * 0.16 * k;
        p.drawArc(QRectF(base.x() - rad, base.y() - rad, 2 * rad, 2 * rad), 45 * 16, 90 * 16);
    }
    p.setBrush(c);
    p.drawEllipse(base, 1.5, 1.5);
}

// ---- images ----

// A square state plate with a glyph; plate and glyph colours follow the state.
QImage Plate(int w, int h, const Glyph& glyph, const QColor& plate, const QColor& ink,
             qreal glyph_box, int glyph_top, const QColor& ground = skin::kPanel) {
    // The ground shows outside the rounded corners and in the one-pixel margin, so it has to be
    // the colour of the surface the button lies on.
    QImage img = Canvas(w, h, ground);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(plate);
    p.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 6, 6);
    // Centred across, but the top is given by the caller: a box of 22 on a 52 x 52 plate starts 15
    // from the left, and with top 6 it ends at 28, leaving the lower 24 rows free.
    const QRectF box((w - glyph_box) / 2, glyph_top, glyph_box, glyph_box);
    glyph(p, box, ink);
    return img;
}

// The two colours that tell one state of a button from another: the ground and the glyph drawn on
// it.
struct StateColours {
    QColor plate;
    QColor ink;
};

}  // namespace

int main(int argc, char** argv) {
    // Set before the application object exists, because Qt chooses its platform plug-in there. The
    // offscreen plug-in lets the tool run on a build machine without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: skingen OUTPUT_FOLDER\n");
        return 2;
    }
    const QString out = QString::fromLocal8Bit(argv[1]);
    // Creates missing parent folders too and succeeds when the folder already exists.
    if (!QDir().mkpath(out)) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    // Collected with &=, which always evaluates its right side. One failed file therefore does not
    // keep the others from being written, but the exit status still reports it.
    bool ok = true;
    // _s1 normal, _s2 highlighted, _s3 pressed or disabled-looking; which suffix serves which
    // state is the button family's business.
    const StateColours states[3] = {
        {skin::kPanel, skin::kInk},
        {skin::kHover, skin::kAccent},
        {skin::kPressed, skin::kAccentDark},
    };
    // Goes in step with the states array: the same index picks colours and file suffix.
    const char* suffix[3] = {"_s1", "_s2", "_s3"};

    // A file name stem and its glyph; the loops below make three images from each.
    struct Button {
        const char* stem;
        Glyph glyph;
    };
    const Button layout[] = {
        {"bottom_split", GlyphSplit},      {"bottom_device", GlyphCamera},
        {"bottom_mymsg", GlyphMessage},    {"bottom_sightmode", GlyphScene},
        {"bottom_lock", GlyphLock},        {"bottom_sysmsg", GlyphInfo},
        {"bottom_usermanage", GlyphUsers}, {"bottom_sysset", GlyphGear},
    };
    for (const Button& b : layout) {
        for (int s = 0; s < 3; ++s) {
            // The first entry yields bottom_split_s1.bmp to bottom_split_s3.bmp.
            ok &= Save(out, QString(b.stem) + suffix[s] + ".bmp",
                       Plate(skin::kLayoutButtonW, skin::kLayoutButtonH, b.glyph, states[s].plate,
                             states[s].ink, 22, 6, skin::kBackground));
        }
    }
    const Button header[] = {
        {"bottom_frensh", GlyphRefresh},
        {"bottom_adddev", GlyphPlus},
        {"bottom_deldev", GlyphMinus},
    };
    for (const Button& b : header) {
        for (int s = 0; s < 3; ++s) {
            // At rest the plate has the header's own colour, so just the white glyph shows. The
            // other two states use the shared colours. With 14 in 28, the offset of 7 centres the
            // glyph both ways.
            QImage img = Plate(skin::kHeaderButton, skin::kHeaderButton, b.glyph,
                               s == 0 ? skin::kHeader : states[s].plate,
                               s == 0 ? QColor(Qt::white) : states[s].ink, 14, 7, skin::kHeader);
            ok &= Save(out, QString(b.stem) + suffix[s] + ".bmp", img);
        }
    }
    // Title-bar buttons: _s3 is the resting look on the dark band.
    const Button title[] = {
        {"dlg_close_", GlyphClose}, {"dlg_max_", GlyphMax}, {"dlg_min_", GlyphMin}};
    for (const Button& b : title) {
        // Only the close button turns red in _s2; the other two get a darker shade of the hover
        // colour. The stem already ends in an underscore, so the names have two:
        // dlg_close__s1.bmp.
        const StateColours t[3] = {
            {skin::kTitleHover, Qt::white},
            {std::string(b.stem) == "dlg_close_" ? skin::kDanger : skin::kTitleHover.darker(120),
             Qt::white},
            {skin::kTitle, skin::kTitleInk},
        };
        for (int s = 0; s < 3; ++s) {
            // Filled to the edges without a rounded plate, so Plate is not used here.
            QImage img = Canvas(skin::kTitleButton, skin::kTitleBand, t[s].plate);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            // The square box of 46 is centred in the band of 50, 2 from the top.
            b.glyph(p,
                    QRectF(0, (skin::kTitleBand - skin::kTitleButton) / 2.0, skin::kTitleButton,
                           skin::kTitleButton),
                    t[s].ink);
            ok &= Save(out, QString(b.stem) + suffix[s] + ".bmp", img);
        }
    }
    for (int s = 0; s < 3; ++s) {
        // This family has its own order of colours, with red on _s1, so the shared states do not
        // fit. Its names also carry the double underscore.
        const StateColours t[3] = {
            {skin::kDanger, Qt::white}, {skin::kHover, skin::kInk}, {skin::kPanel, skin::kMuted}};
        QImage img = Canvas(24, 24, t[s].plate);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        GlyphClose(p, QRectF(0, 0, 24, 24), t[s].ink);
        ok &= Save(out, QString("dev_manage_close_") + suffix[s] + ".bmp", img);
    }
    // Device-row buttons and icons: _default, _mo, _click.
    const char* row_state[3] = {"_default", "_mo", "_click"};
    const QColor row_plate[3] = {skin::kPanel, skin::kHover, skin::kPressed};
    for (int s = 0; s < 3; ++s) {
        // The glyph is muted in _default and takes the accent in the other two states, along with
        // the tinted plate.
        ok &=
            Save(out, QString("leftbar_seting_") + row_state[s] + ".bmp",
                 Plate(40, 40, GlyphGear, row_plate[s], s ? skin::kAccent : skin::kMuted, 20, 10));
        ok &=
            Save(out, QString("leftbar_area_") + row_state[s] + ".bmp",
                 Plate(40, 40, GlyphArea, row_plate[s], s ? skin::kAccent : skin::kMuted, 20, 10));
        // Here the ink belongs to the icon and not to the state: green or grey sets the plain icon
        // apart from its _off twin, and only the plate follows the mouse.
        const struct {
            const char* stem;
            Glyph glyph;
            QColor ink;
        } icons[] = {
            {"ipc_icon", GlyphCamera, skin::kOnline},
            {"ipc_icon_off", GlyphCamera, skin::kMuted},
            {"icon_wvr", GlyphRecorder, skin::kOnline},
            {"icon_wvr_off", GlyphRecorder, skin::kMuted},
        };
        for (const auto& icon : icons) {
            ok &= Save(out, QString(icon.stem) + row_state[s] + ".bmp",
                       Plate(32, 32, icon.glyph, row_plate[s], icon.ink, 22, 5));
        }
    }
    // Backgrounds and title band.
    ok &= Save(out, "dlg_top.bmp", Canvas(8, skin::kTitleBand, skin::kTitle));
    // A single flat colour, so 8 columns hold all there is to show.
    ok &= Save(out, "dlg_left_top.bmp", Canvas(8, skin::kTitleBand, skin::kTitle));
    ok &= Save(out, "dlg_right_top.bmp", Canvas(8, skin::kTitleBand, skin::kTitle));
    {
        QImage img = Canvas(250, 36, skin::kHeader);
        ok &= Save(out, "leftbar_top_bg.bmp", img);
    }
    {
        QImage img = Canvas(240, 125, skin::kBackground);
        QPainter p(&img);
        p.setPen(skin::kRule);
        // Drawn without antialiasing to get a sharp rule one pixel high; 239 is the last column of
        // the 240.
        p.drawLine(0, 0, 239, 0);
        ok &= Save(out, "bottom_bg.bmp", img);
    }
    // Logo: a blue rounded square holding a lens.
    for (const auto& [name, size] : {std::pair{"logo.bmp", 29}, std::pair{"logoicon.bmp", 64}}) {
        QImage img = Canvas(size, size, skin::kTitle);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(skin::kAccent);
        // All measures are fractions of the size, so both logos have the same proportions. At 64
        // the corner radius is 12.8, the white disc has radius 19.2 and the pupil 9.6.
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.3, size * 0.3);
        p.setBrush(skin::kAccentDark);
        p.drawEllipse(QPointF(size / 2.0, size / 2.0), size * 0.15, size * 0.15);
        ok &= Save(out, name, img);
    }
    // Split chooser buttons: a white plate at rest, the highlight under the mouse.
    for (const auto& [suffix_name, plate, rule] :
         {std::tuple{"_s2", skin::kPanel, skin::kRule},
          std::tuple{"_s3", skin::kPressed, skin::kAccent}}) {
        QImage img = Canvas(96, 30, skin::kBackground);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Stroke(rule, 1));
        p.setBrush(plate);
        // The half-pixel offset puts the centre of the one-pixel pen on the middle of a pixel row.
        // The frame stays sharp and just fits the 96 x 30 image.
        p.drawRoundedRect(QRectF(0.5, 0.5, 95, 29), 5, 5);
        ok &= Save(out, QString("devmessage_condition") + suffix_name + ".bmp", img);
    }
    // Login and lock.
    ok &= Save(out, "login_btn_s2.bmp", Canvas(220, 36, skin::kAccent));
    ok &= Save(out, "login_btn_s3.bmp", Canvas(220, 36, skin::kAccentDark));
    ok &= Save(out, "Lock_s1.bmp", Canvas(140, 36, skin::kAccent));
    ok &= Save(out, "Lock_s2.bmp", Canvas(140, 36, skin::kAccentDark));
    ok &=
        Save(out, "login_user_s.bmp", Plate(24, 24, GlyphUsers, skin::kPanel, skin::kMuted, 16, 4));
    ok &= Save(out, "login_pwd_s.bmp", Plate(24, 24, GlyphLock, skin::kPanel, skin::kMuted, 16, 4));
    // Device management and system dialogs: title bands, the search/OK button family
    // ("DevSearch_": _s1 normal, _s2 over, _s3 pressed), the device list icons, separators.
    ok &= Save(out, "devmanage_title_bar.bmp", Canvas(8, 40, skin::kTitle));
    ok &= Save(out, "dev_title_bar.bmp", Canvas(8, 40, skin::kHeader));
    // The underscore of the stem and that of the suffix are both kept in these names. The plates
    // are plain colour without a glyph or text.
    ok &= Save(out, "DevSearch__s1.bmp", Canvas(110, 34, skin::kAccent));
    ok &= Save(out, "DevSearch__s2.bmp", Canvas(110, 34, skin::kTitleHover));
    ok &= Save(out, "DevSearch__s3.bmp", Canvas(110, 34, skin::kAccentDark));
    ok &= Save(out, "split.bmp", Canvas(2, 8, skin::kRule));
    ok &= Save(out, "dev_top_icon.bmp", Plate(24, 24, GlyphCamera, skin::kTitle, Qt::white, 18, 3));
    ok &= Save(out, "icon_ipc.bmp", Plate(24, 24, GlyphCamera, skin::kPanel, skin::kOnline, 18, 3));
    ok &= Save(out, "icon_ipc_off.bmp",
               Plate(24, 24, GlyphCamera, skin::kPanel, skin::kMuted, 18, 3));
    // Playback dialog: play, pause, full screen (and its pressed look), the title icon.
    ok &= Save(out, "play.bmp", Plate(32, 32, GlyphPlay, skin::kAccent, Qt::white, 18, 7));
    ok &= Save(out, "pause.bmp", Plate(32, 32, GlyphPause, skin::kAccent, Qt::white, 18, 7));
    ok &=
        Save(out, "full_scree.bmp", Plate(32, 32, GlyphFullScreen, skin::kTitle, Qt::white, 18, 7));
    // Same glyph and box as the image before it, so only the plate changes when the two are
    // swapped.
    ok &= Save(out, "full_scree_click.bmp",
               Plate(32, 32, GlyphFullScreen, skin::kAccentDark, Qt::white, 18, 7));
    ok &= Save(out, "replay_icon.bmp", Plate(24, 24, GlyphPlay, skin::kTitle, Qt::white, 14, 5));
    // The settings sheet's page list: a0-a11 (information, time, network, storage, users,
    // mail, FTP, dynamic DNS, pan/tilt, alarm, Wi-Fi, accessories), 28 x 28.
    const Glyph pages[] = {GlyphInfo,   GlyphClock,   GlyphGlobe,  GlyphDisk,
                           GlyphUsers,  GlyphMessage, GlyphUpload, GlyphRefresh,
                           GlyphCamera, GlyphBell,    GlyphWifi,   GlyphArea};
    // The position in pages decides the file name: index 3 writes a3.bmp with the disk. The count
    // of 12 has to follow the array when an entry is added or removed.
    for (int i = 0; i < 12; ++i) {
        ok &= Save(out, QString("a%1.bmp").arg(i),
                   Plate(28, 28, pages[i], skin::kPanel, skin::kAccent, 18, 5));
    }
    // A build step sees a failure when any one file could not be written, although the rest are in
    // place.
    return ok ? 0 : 1;
}
