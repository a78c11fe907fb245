// icongen: draws the application icon at build time, as PNGs for the hicolor sizes and as an
// SVG, from one description so that every size shows the same picture.
//
// Usage: icongen OUTPUT_FOLDER. Writes OUTPUT_FOLDER/<N>x<N>/vantor.png for every size and
// OUTPUT_FOLDER/scalable/vantor.svg.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <string>
#include <vector>

#include "SkinPalette.h"

namespace {

// Edge lengths in pixels. Each one gives its own NxN folder, so an entry added here adds one more
// PNG to the output.
constexpr int kSizes[] = {16, 24, 32, 48, 64, 128, 256, 512};
constexpr double kUnit = 256.0;  // the description's coordinate box

// One filled shape in a 256 x 256 box.
struct Shape {
    // The kind fixes how many numbers v must hold: five for a rectangle, three for a circle, pairs
    // for a polygon. Draw and Svg index v directly, so a shape has to be complete.
    enum Kind { kRoundRect, kCircle, kPolygon } kind;
    QColor fill;
    std::vector<double> v;  // rect: x y w h radius; circle: cx cy r; polygon: x0 y0 x1 y1 ...
};

// A camera head on a slate tile, its lens in the skin's accent colour, an online dot.
std::vector<Shape> Picture() {
    // List order is paint order, and later shapes cover earlier ones. The camera body ends at x =
    // 44 + 132 = 176 while the polygon starts at 170, so the two white shapes overlap and show no
    // seam.
    return {
        {Shape::kRoundRect, skin::kTitle, {8, 8, 240, 240, 48}},
        {Shape::kRoundRect, skin::kPanel, {44, 82, 132, 92, 18}},
        {Shape::kPolygon, skin::kPanel, {170, 112, 216, 88, 216, 168, 170, 144}},
        {Shape::kCircle, skin::kAccent, {110, 128, 32}},
        {Shape::kCircle, skin::kTitle, {110, 128, 14}},
        {Shape::kCircle, skin::kOnline, {66, 104, 9}},
    };
}

// Works in the 256-unit box. The caller must already have scaled the painter to the size of the
// image.
void Draw(QPainter& p, const Shape& s) {
    p.setPen(Qt::NoPen);
    p.setBrush(s.fill);
    switch (s.kind) {
        case Shape::kRoundRect:
            p.drawRoundedRect(QRectF(s.v[0], s.v[1], s.v[2], s.v[3]), s.v[4], s.v[4]);
            break;
        case Shape::kCircle:
            p.drawEllipse(QPointF(s.v[0], s.v[1]), s.v[2], s.v[2]);
            break;
        case Shape::kPolygon: {
            QPolygonF poly;
            // Testing i + 1 rather than subtracting from the unsigned size keeps an empty list
            // from wrapping round.
            for (size_t i = 0; i + 1 < s.v.size(); i += 2) {
                poly << QPointF(s.v[i], s.v[i + 1]);
            }
            p.drawPolygon(poly);
            break;
        }
    }
}

// SVG also paints in document order, so walking the list from front to back gives the same
// layering as Draw. The viewBox repeats kUnit as literal text, so the two must change together.
std::string Svg(const std::vector<Shape>& shapes) {
    std::string out =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"256\" height=\"256\" "
        "viewBox=\"0 0 256 256\">\n";
    char buf[256];
    for (const Shape& s : shapes) {
        // name() gives #rrggbb, which has no alpha part. The palette colours are opaque, so
        // nothing is lost.
        const std::string fill = s.fill.name().toStdString();
        switch (s.kind) {
            case Shape::kRoundRect:
                std::snprintf(buf, sizeof buf,
                              "  <rect x=\"%g\" y=\"%g\" width=\"%g\" height=\"%g\" rx=\"%g\" "
                              "fill=\"%s\"/>\n",
                              s.v[0], s.v[1], s.v[2], s.v[3], s.v[4], fill.c_str());
                out += buf;
                break;
            case Shape::kCircle:
                std::snprintf(buf, sizeof buf,
                              "  <circle cx=\"%g\" cy=\"%g\" r=\"%g\" fill=\"%s\"/>\n", s.v[0],
                              s.v[1], s.v[2], fill.c_str());
                out += buf;
                break;
            case Shape::kPolygon: {
                out += "  <polygon points=\"";
                for (size_t i = 0; i + 1 < s.v.size(); i += 2) {
                    // The space goes before each point except the first, giving "170,112 216,88
                    // 216,168 170,144". buf holds one point at a time, so the length of a polygon
                    // is not bound by its size.
                    std::snprintf(buf, sizeof buf, "%s%g,%g", i ? " " : "", s.v[i], s.v[i + 1]);
                    out += buf;
                }
                out += "\" fill=\"" + fill + "\"/>\n";
                break;
            }
        }
    }
    return out + "</svg>\n";
}

bool WriteFile(const QString& path, const std::string& text) {
    FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose comes first so that the file is closed even after a short write. It also reports
    // errors that appear only when buffered data is flushed.
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen OUTPUT_FOLDER\n");
        return 2;
    }
    // Must be set before QGuiApplication is built, because the platform plugin is chosen there.
    // With "offscreen" no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    const std::vector<Shape> shapes = Picture();
    for (int size : kSizes) {
        const QString folder = QString("%1/%2x%2").arg(root).arg(size);
        QImage img(size, size, QImage::Format_ARGB32);
        // A new QImage has undefined pixels. Clearing it also leaves the area outside the tile's
        // rounded corners transparent.
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // At size 16 the factor is 16 / 256 = 0.0625, so the 240-unit tile comes out 15 pixels
        // wide.
        p.scale(size / kUnit, size / kUnit);
        for (const Shape& s : shapes) {
            Draw(p, s);
        }
        p.end();
        // mkpath also succeeds when the folder already exists. The first failure ends the run, and
        // files written before it stay in place.
        if (!QDir().mkpath(folder) || !img.save(folder + "/vantor.png", "PNG")) {
            std::fprintf(stderr, "icongen: cannot write %s/vantor.png\n", qPrintable(folder));
            return 1;
        }
    }
    const QString scalable = root + "/scalable";
    if (!QDir().mkpath(scalable) || !WriteFile(scalable + "/vantor.svg", Svg(shapes))) {
        std::fprintf(stderr, "icongen: cannot write %s/vantor.svg\n", qPrintable(scalable));
        return 1;
    }
    return 0;
}
