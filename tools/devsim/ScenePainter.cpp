#include "ScenePainter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace devsim {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unsigned arithmetic is needed here: the products are meant to wrap, which would be undefined for
// int. The same point and seed give the same value, so neighbouring lattice cells agree on their
// shared corners.
uint32_t Hash(int x, int y, uint32_t seed) {
    uint32_t h =
        seed ^ (static_cast<uint32_t>(x) * 0x8da6b343u) ^ (static_cast<uint32_t>(y) * 0xd8163841u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    h *= 0x297a2d39u;
    h ^= h >> 15;
    return h;
}

// Smooth noise in 0..255: random values on a lattice of `cell` pixels, blended bilinearly.
// x mod m in 0..m-1, also left of and above the centre view, where coordinates are negative.
int Mod(int x, int m) {
    int r = x % m;
    return r < 0 ? r + m : r;
}

int FloorDiv(int x, int m) {
    return (x - Mod(x, m)) / m;
}

int ValueNoise(int x, int y, int cell, uint32_t seed) {
    int ix = FloorDiv(x, cell), iy = FloorDiv(y, cell);
    int fx = Mod(x, cell), fy = Mod(y, cell);
    int a = static_cast<int>(Hash(ix, iy, seed) & 255);
    int b = static_cast<int>(Hash(ix + 1, iy, seed) & 255);
    int c = static_cast<int>(Hash(ix, iy + 1, seed) & 255);
    int d = static_cast<int>(Hash(ix + 1, iy + 1, seed) & 255);
    int top = a * (cell - fx) + b * fx;
    int bottom = c * (cell - fx) + d * fx;
    return (top * (cell - fy) + bottom * fy) / (cell * cell);
}

// Texture in -128..127 from three octaves: coarse shading, medium patches, fine grain.
int Texture(int x, int y, int coarse, uint32_t seed) {
    // The lower bounds keep each cell at 1 or more for small pictures, and mid above fine: coarse
    // 2 gives fine 1 and mid 2.
    int fine = std::max(1, coarse / 8);
    int mid = std::max(fine + 1, coarse / 3);
    int n = ValueNoise(x, y, coarse, seed) * 4 + ValueNoise(x, y, mid, seed + 1) * 3 +
            ValueNoise(x, y, fine, seed + 2) * 3;
    // The octave weights 4 + 3 + 3 make 10, hence the division; subtracting 128 centres the result
    // around zero.
    return n / 10 - 128;
}

// Keeps luma within 16..235, the nominal range of limited-range video.
uint8_t Clip(int v) {
    return static_cast<uint8_t>(std::clamp(v, 16, 235));
}

struct Colour {
    int y, u, v;
};

void Fill(const YuvPicture& pic, int x0, int y0, int w, int h, Colour c) {
    // The far edges are taken from the unclamped origin, before x0 and y0 are raised to 0. A box
    // at x -10 that is 30 wide therefore shows its last 20 pixels instead of sliding into view at
    // full width.
    int x1 = std::min(pic.width, x0 + w), y1 = std::min(pic.height, y0 + h);
    x0 = std::max(0, x0);
    y0 = std::max(0, y0);
    if (x1 <= x0 || y1 <= y0) {
        return;
    }
    for (int yy = y0; yy < y1; ++yy) {
        std::memset(pic.y + yy * pic.yStride + x0, c.y, static_cast<size_t>(x1 - x0));
    }
    // Chroma has half the resolution, so the area is rounded outwards: luma columns 3..5 colour
    // chroma columns 1 and 2. Even a one-row box gets its colour this way.
    for (int yy = y0 / 2; yy < (y1 + 1) / 2; ++yy) {
        for (int xx = x0 / 2; xx < (x1 + 1) / 2; ++xx) {
            pic.u[yy * pic.uvStride + xx] = static_cast<uint8_t>(c.u);
            pic.v[yy * pic.uvStride + xx] = static_cast<uint8_t>(c.v);
        }
    }
}

void FillEllipse(const YuvPicture& pic, int cx, int cy, int rx, int ry, Colour c) {
    rx = std::max(1, rx);
    ry = std::max(1, ry);
    for (int dy = -ry; dy <= ry; ++dy) {
        double t = 1.0 - static_cast<double>(dy * dy) / (ry * ry);
        // Each row is as wide as the ellipse at that height: with rx and ry 10, dy 5 gives half 8,
        // a row of 17 pixels; at the top and bottom one pixel remains.
        int half = static_cast<int>(rx * std::sqrt(std::max(0.0, t)));
        Fill(pic, cx - half, cy + dy, 2 * half + 1, 1, c);
    }
}

// The still parts of the yard at (x, y) of a width x height centre view; x and y run beyond
// the view (negative, or past its size) into the rest of the yard.
Colour Background(int x, int y, int width, int height) {
    double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
    int grain = std::max(2, height / 90);
    // Left of the view: a street lamp. Right of it: a wooden fence with posts.
    if (fx >= -0.21 && fx < -0.19 && fy >= 0.22 && fy < 0.66) {
        return {52, 126, 132};
    }
    if (fx >= -0.235 && fx < -0.165 && fy >= 0.20 && fy < 0.24) {
        return {205, 112, 150};
    }
    if (fx >= 1.06 && fx < 1.34 && fy >= 0.46 && fy < 0.62) {
        int post = std::max(6, width / 40);
        bool isPost = Mod(x, post * 3) < post / 2;
        bool rail = (fy >= 0.49 && fy < 0.51) || (fy >= 0.57 && fy < 0.59);
        return {isPost || rail ? 70 : 112 + Texture(x, y, grain * 2, 41) / 7, 112, 150};
    }
    // Building with a grid of windows and a door.
    if (fx >= 0.06 && fx < 0.46 && fy >= 0.12 && fy < 0.62) {
        if (fx >= 0.22 && fx < 0.30 && fy >= 0.45) {
            return {62 + Texture(x, y, grain * 4, 11) / 10, 118, 142};
        }
        double wx = (fx - 0.08) / 0.09, wy = (fy - 0.16) / 0.1;
        if (wx >= 0 && wy >= 0 && wy < 3 && (wx - std::floor(wx)) < 0.62 &&
            (wy - std::floor(wy)) < 0.6 && !(fy >= 0.42 && fx >= 0.2 && fx < 0.32)) {
            // Glass: dark, with a reflection that brightens towards the top.
            return {48 + static_cast<int>(30 * (1.0 - (wy - std::floor(wy)) / 0.6)), 136, 124};
        }
        int course = std::max(3, height / 70);
        bool mortar = Mod(y, course) == 0;
        return {mortar ? 150 : 118 + Texture(x, y, grain * 2, 7) / 6, 122, 138};
    }
    // Tree trunk.
    if (fx >= 0.76 && fx < 0.79 && fy >= 0.34 && fy < 0.66) {
        return {58 + Texture(x, y, grain, 5) / 8, 118, 140};
    }
    if (fy < 0.40) {
        return {170 + static_cast<int>(40 * fy / 0.40) + Texture(x, y, height / 6 + 1, 3) / 8, 146,
                116};
    }
    if (fy >= 0.62 && fy < 0.72) {
        // Pavement slabs.
        int slab = std::max(8, width / 20);
        bool joint = Mod(x, slab) < 2 || Mod(y, std::max(6, slab / 3)) < 1;
        return {joint ? 105 : 142 + Texture(x, y, grain * 2, 13) / 9, 126, 130};
    }
    if (fy >= 0.72 && fy < 0.86) {
        // Road with a dashed centre line.
        int line = std::max(2, height / 180);
        int centre = static_cast<int>(0.79 * height);
        int dash = std::max(8, width / 16);
        if (y >= centre && y < centre + line && Mod(FloorDiv(x, dash), 2) == 0) {
            return {200, 128, 128};
        }
        return {78 + Texture(x, y, grain, 17) / 9, 127, 129};
    }
    // Grass.
    return {96 + Texture(x, y, grain * 3, 23) / 4, 104, 114};
}

}  // namespace

int ScenePainter::StepX(int width) {
    return std::max(2, (width * 4 / 100) & ~1);
}

int ScenePainter::StepY(int height) {
    return std::max(2, (height * 5 / 100) & ~1);
}

ScenePainter::ScenePainter(int width, int height)
    : width_(std::max(2, width & ~1)), height_(std::max(2, height & ~1)) {
    marginX_ = StepX(width_) * PanTilt::kPanSteps;
    marginY_ = StepY(height_) * PanTilt::kTiltSteps;
    worldW_ = width_ + 2 * marginX_;
    worldH_ = height_ + 2 * marginY_;
    y_.resize(static_cast<size_t>(worldW_) * worldH_);
    u_.resize(static_cast<size_t>(worldW_ / 2) * (worldH_ / 2));
    v_.resize(u_.size());
    for (int y = 0; y < worldH_; ++y) {
        for (int x = 0; x < worldW_; ++x) {
            y_[static_cast<size_t>(y) * worldW_ + x] =
                Clip(Background(x - marginX_, y - marginY_, width_, height_).y);
        }
    }
    for (int y = 0; y < worldH_ / 2; ++y) {
        for (int x = 0; x < worldW_ / 2; ++x) {
            Colour c = Background(2 * x - marginX_, 2 * y - marginY_, width_, height_);
            u_[static_cast<size_t>(y) * (worldW_ / 2) + x] = static_cast<uint8_t>(c.u);
            v_[static_cast<size_t>(y) * (worldW_ / 2) + x] = static_cast<uint8_t>(c.v);
        }
    }
    // The crown: leaves wider than the crown, so a sideways shift still finds texture.
    crownR_ = std::max(4, height_ * 14 / 100);
    crownX_ = width_ * 775 / 1000;
    crownY_ = height_ * 30 / 100;
    int leavesW = 2 * crownR_ + 16;
    leaves_.resize(static_cast<size_t>(leavesW) * 2 * crownR_);
    int leaf = std::max(2, height_ / 120);
    for (int y = 0; y < 2 * crownR_; ++y) {
        for (int x = 0; x < leavesW; ++x) {
            leaves_[static_cast<size_t>(y) * leavesW + x] = Clip(
                82 + Texture(x, y, leaf * 4, 31) / 3 + (ValueNoise(x, y, leaf, 37) > 170 ? 30 : 0));
        }
    }
    for (int y = 0; y < worldH_ / 2; ++y) {
        for (int x = 0; x < worldW_ / 2; ++x) {
            int dx = 2 * x - marginX_ - crownX_, dy = 2 * y - marginY_ - crownY_;
            if (dx * dx + dy * dy < crownR_ * crownR_) {
                u_[static_cast<size_t>(y) * (worldW_ / 2) + x] = 100;
                v_[static_cast<size_t>(y) * (worldW_ / 2) + x] = 108;
            }
        }
    }
}

void ScenePainter::Paint(const YuvPicture& pic, int frameIndex, int loopFrames,
                         const std::string& line1, const std::string& line2,
                         const std::string& line3, ViewPosition view) const {
    int w = std::min(pic.width, width_), h = std::min(pic.height, height_);
    // The window's shift from the centre view; the moving things are drawn shifted back.
    const int sx = std::clamp(view.pan, -PanTilt::kPanSteps, PanTilt::kPanSteps) * StepX(width_);
    const int sy =
        std::clamp(view.tilt, -PanTilt::kTiltSteps, PanTilt::kTiltSteps) * StepY(height_);
    const int ox = marginX_ + sx, oy = marginY_ + sy;  // even: whole chroma samples
    for (int y = 0; y < h; ++y) {
        std::memcpy(pic.y + y * pic.yStride, &y_[static_cast<size_t>(y + oy) * worldW_ + ox],
                    static_cast<size_t>(w));
    }
    for (int y = 0; y < h / 2; ++y) {
        const size_t from = static_cast<size_t>(y + oy / 2) * (worldW_ / 2) + ox / 2;
        std::memcpy(pic.u + y * pic.uvStride, &u_[from], static_cast<size_t>(w / 2));
        std::memcpy(pic.v + y * pic.uvStride, &v_[from], static_cast<size_t>(w / 2));
    }
    loopFrames = std::max(1, loopFrames);
    double phase = static_cast<double>(frameIndex % loopFrames) / loopFrames;

    // Leaves sway: the top of the crown moves most, one full swing per loop.
    int leavesW = 2 * crownR_ + 16;
    double swing = std::sin(2 * kPi * phase) * std::min(7, std::max(1, crownR_ / 10));
    for (int dy = -crownR_; dy < crownR_; ++dy) {
        int y = crownY_ + dy - sy;
        if (y < 0 || y >= h) {
            continue;
        }
        int shift = static_cast<int>(std::lround(swing * (crownR_ - dy) / (2.0 * crownR_)));
        int half = static_cast<int>(std::sqrt(static_cast<double>(crownR_ * crownR_ - dy * dy)));
        const uint8_t* row = &leaves_[static_cast<size_t>(dy + crownR_) * leavesW];
        for (int dx = -half; dx < half; ++dx) {
            int x = crownX_ + dx - sx;
            if (x >= 0 && x < w) {
                pic.y[y * pic.yStride + x] =
                    row[std::clamp(dx + crownR_ + 8 - shift, 0, leavesW - 1)];
            }
        }
    }

    // A car crosses the road from right to left once per loop.
    int carW = w * 16 / 100, carH = h * 7 / 100;
    int carX = w - static_cast<int>(phase * (w + carW)) - sx;
    int carY = h * 73 / 100 - sy;
    Fill(pic, carX, carY + carH / 3, carW, carH * 2 / 3, {96, 104, 186});
    Fill(pic, carX + carW / 5, carY, carW * 3 / 5, carH / 3 + 1, {86, 110, 176});
    Fill(pic, carX + carW / 4, carY + carH / 12, carW / 4, carH / 4, {40, 132, 124});
    Fill(pic, carX + carW / 2 + 2, carY + carH / 12, carW / 4, carH / 4, {40, 132, 124});
    FillEllipse(pic, carX + carW / 5, carY + carH, carH / 4, carH / 4, {24, 128, 128});
    FillEllipse(pic, carX + carW * 4 / 5, carY + carH, carH / 4, carH / 4, {24, 128, 128});

    // A person walks along the pavement, legs swinging.
    int bodyH = h * 20 / 100;
    int px = w * 40 / 100 + static_cast<int>(phase * w * 22 / 100) - sx;
    int feet = h * 70 / 100 - sy;
    int torsoW = std::max(2, bodyH / 4);
    int legH = bodyH * 45 / 100;
    int stride = static_cast<int>(std::sin(2 * kPi * phase * 4) * torsoW / 2);
    Fill(pic, px - torsoW / 3 + stride, feet - legH, torsoW / 3, legH, {42, 140, 122});
    Fill(pic, px + torsoW / 6 - stride, feet - legH, torsoW / 3, legH, {42, 140, 122});
    Fill(pic, px - torsoW / 2, feet - legH - bodyH * 38 / 100, torsoW, bodyH * 38 / 100,
         {70, 160, 104});
    FillEllipse(pic, px, feet - bodyH + bodyH / 10, bodyH / 10, bodyH / 9, {150, 112, 150});

    // Sensor noise: small, different on every frame, on the whole picture.
    uint32_t state = 0x9e3779b9u ^ static_cast<uint32_t>(frameIndex * 0x85ebca6bu);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = pic.y + y * pic.yStride;
        for (int x = 0; x < w; x += 8) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            uint32_t r = state;
            for (int k = 0; k < 8 && x + k < w; ++k) {
                int n = static_cast<int>(r & 7) - 3;
                r = (r >> 4) | (r << 28);
                row[x + k] = Clip(row[x + k] + n);
            }
        }
    }

    // The on-screen text of a camera: name, format and clock on a dark band.
    int scale = std::max(1, h / 240);
    int band = 10 * scale;
    size_t longest = std::max({line1.size(), line2.size(), line3.size()});
    Fill(pic, 0, 0, static_cast<int>(longest + 1) * 6 * scale, band * 3 + scale * 2,
         {16, 128, 128});
    PatternPainter::DrawText(pic, scale * 2, scale * 2, scale, line1);
    PatternPainter::DrawText(pic, scale * 2, scale * 2 + band, scale, line2);
    PatternPainter::DrawText(pic, scale * 2, scale * 2 + band * 2, scale, line3);
}

}  // namespace devsim
