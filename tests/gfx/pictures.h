#pragma once
// Pictures from the screenshot mode, read as a person looks at them: colours at places, bands
// of rows, how flat a picture is, and where a widget's rectangle lands on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/window/front_end.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace pictures {

struct Rgb {
    int r, g, b;
};

inline Rgb Pixel(const front::Shot& s, int x, int yFromTop) {
    const uint8_t* p = &(*s.rgba)[(static_cast<std::size_t>(yFromTop) * s.width + x) * 4];
    return {p[0], p[1], p[2]};
}

// Mean colour of a band of rows.
inline Rgb Band(const front::Shot& s, int top, int bottom) {
    long r = 0, g = 0, b = 0, n = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < s.width; x += 3) {
            const Rgb p = Pixel(s, x, y);
            r += p.r, g += p.g, b += p.b, ++n;
        }
    return {static_cast<int>(r / n), static_cast<int>(g / n), static_cast<int>(b / n)};
}

// Standard deviation of the brightness: near 0 for a picture of one flat colour.
inline double Spread(const front::Shot& s) {
    double sum = 0, sq = 0;
    long n = 0;
    for (int y = 0; y < s.height; y += 4)
        for (int x = 0; x < s.width; x += 4) {
            const Rgb p = Pixel(s, x, y);
            const double l = 0.3 * p.r + 0.59 * p.g + 0.11 * p.b;
            sum += l, sq += l * l, ++n;
        }
    const double mean = sum / n;
    return std::sqrt(sq / n - mean * mean);
}

inline int Distance(Rgb a, Rgb b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

// A scene colour (0..1) as the picture's bytes.
inline Rgb Bytes(const glm::vec4& c) {
    const auto byte = [](float v) {
        return static_cast<int>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255));
    };
    return {byte(c.r), byte(c.g), byte(c.b)};
}

// Picture pixels, top row 0, right and bottom edges excluded.
struct Area {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool Contains(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
    int Pixels() const { return std::max(0, x1 - x0) * std::max(0, y1 - y0); }
    Area Grown(int by) const { return {x0 - by, y0 - by, x1 + by, y1 + by}; }
    Area Clipped(const front::Shot& s) const {
        return {std::max(x0, 0), std::max(y0, 0), std::min(x1, s.width), std::min(y1, s.height)};
    }
};

inline std::ostream& operator<<(std::ostream& o, const Area& a) {
    return o << "(" << a.x0 << ", " << a.y0 << ")-(" << a.x1 << ", " << a.y1 << ")";
}

// Where a widget's rectangle lies on the picture, laid out by the canvas's own code (canvas
// units to screen pixels, then the screen to the picture's size and row order).
inline Area WidgetArea(engine::World& world, const engine::SceneObject& widget,
                       const front::Shot& s) {
    const auto* rect = widget.Get<engine::RectTransform>();
    const engine::Canvas* canvas = rect ? rect->GetCanvas() : nullptr;
    if (!canvas) {
        ADD_FAILURE() << widget.Path() << " is not a widget on a canvas";
        return {};
    }
    const engine::UIRect r = rect->CanvasRect();
    const glm::vec2 lo = canvas->CanvasToScreen(r.min), hi = canvas->CanvasToScreen(r.max);
    const float sx = static_cast<float>(s.width) / world.platform().ScreenWidth();
    const float sy = static_cast<float>(s.height) / world.platform().ScreenHeight();
    return {static_cast<int>(std::lround(lo.x * sx)),
            s.height - static_cast<int>(std::lround(hi.y * sy)),
            static_cast<int>(std::lround(hi.x * sx)),
            s.height - static_cast<int>(std::lround(lo.y * sy))};
}

// Pixels of `area` (clipped to the picture) for which `is` holds, skipping those in `skip`.
inline int Count(const front::Shot& s, const Area& area, const std::function<bool(Rgb)>& is,
                 const std::vector<Area>& skip = {}) {
    const Area a = area.Clipped(s);
    int n = 0;
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x) {
            if (std::any_of(skip.begin(), skip.end(),
                            [&](const Area& k) { return k.Contains(x, y); }))
                continue;
            n += is(Pixel(s, x, y));
        }
    return n;
}

// The smallest area holding every pixel of `area` for which `is` holds; empty when none does.
inline Area Bounds(const front::Shot& s, const Area& area, const std::function<bool(Rgb)>& is) {
    const Area a = area.Clipped(s);
    Area b{a.x1, a.y1, a.x0, a.y0};
    for (int y = a.y0; y < a.y1; ++y)
        for (int x = a.x0; x < a.x1; ++x)
            if (is(Pixel(s, x, y)))
                b = {std::min(b.x0, x), std::min(b.y0, y), std::max(b.x1, x + 1),
                     std::max(b.y1, y + 1)};
    return b;
}

// Text is drawn white: every channel bright.
inline bool BrightText(Rgb p) {
    return std::min({p.r, p.g, p.b}) >= 200;
}

// A run of the screenshot mode, every picture kept with a copy of its pixels.
struct Run {
    std::vector<front::Shot> shots;
    std::vector<std::vector<uint8_t>> pixels;
    int code = -1;
    std::string errors;
};

// Runs `o` and takes pictures at `marks`; `look` sees the world as each one was drawn.
inline Run TakePictures(const sim::Options& o, const std::vector<front::ShotMark>& marks,
                        const std::function<void(engine::World&, const front::Shot&)>& look = {}) {
    Run out;
    front::ScreenshotClient client(marks, {});
    client.onShot = [&](engine::World& world, const front::Shot& s) {
        out.pixels.push_back(*s.rgba);
        out.shots.push_back(s);
        if (look) look(world, s);
    };
    std::ostringstream sink, err;
    out.code = sim::Run(o, sink, err, {}, &client);
    out.errors = err.str();
    for (std::size_t i = 0; i < out.shots.size(); ++i) out.shots[i].rgba = &out.pixels[i];
    return out;
}

// The same at game seconds.
inline Run TakePictures(const sim::Options& o, const std::vector<double>& times,
                        const std::function<void(engine::World&, const front::Shot&)>& look = {}) {
    std::vector<front::ShotMark> marks;
    for (double t : times) marks.push_back(front::ShotMark::Game(t));
    return TakePictures(o, marks, look);
}

}  // namespace pictures
