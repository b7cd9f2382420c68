#include "core/resolution_scaler.h"

#include <cstdio>
#include <string>

#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/world.h"

IC_REGISTER(ResolutionScaler, t) {
    t.Field("targetFramRate", &ResolutionScaler::targetFramRate);
    t.Op("SetResolutionCustom", &ResolutionScaler::SetResolutionCustom);
}

namespace {

// The rendering sizes we ask of a device, pixels: at least one pixel, and no more than any phone
// or desktop GPU renders. A scale from scene data outside that is held to it.
constexpr int kMinPixels = 1;
constexpr int kMaxPixels = 16384;

std::string Shown(float v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

struct Size {
    int width, height;
};

// A width and height times a scale, each cut to whole pixels and held to the range above; a size
// that had to be held is said in one warning line naming `operation`.
Size Pixels(float width, float height, float scale, const char* operation) {
    const float w = width * scale, h = height * scale;
    const Size px{engine::TruncateInRange<int>(w, kMinPixels, kMaxPixels),
                  engine::TruncateInRange<int>(h, kMinPixels, kMaxPixels)};
    auto fits = [](float v) { return v >= kMinPixels && v < kMaxPixels + 1; };
    if (!fits(w) || !fits(h))
        engine::Log::Warn(std::string(operation) + ": " + Shown(width) + " x " + Shown(height) +
                          " times " + Shown(scale) + " is no rendering size; held at " +
                          std::to_string(px.width) + " x " + std::to_string(px.height));
    return px;
}

}  // namespace

void ResolutionScaler::Awake() {
    engine::World& w = world();
    if (!instance) {
        engine::Platform& p = w.platform();
        defaultResolutionWidth = static_cast<float>(p.ScreenWidth());
        defaultResolutionHeight = static_cast<float>(p.ScreenHeight());
        instance = this;
        const Size px = Pixels(defaultResolutionWidth, defaultResolutionHeight, resolutionScale,
                               "ResolutionScaler");
        p.SetResolution(px.width, px.height, true);
        p.SetTargetFrameRate(targetFramRate);
    }
    w.DontDestroyOnLoad(&object());
}

void ResolutionScaler::SetResolutionCustom(float scale) {
    // The recorded default lives on the first instance; a later one has none of its own.
    const ResolutionScaler* source = instance ? instance.get() : this;
    const Size px = Pixels(source->defaultResolutionWidth, source->defaultResolutionHeight, scale,
                           "ResolutionScaler.SetResolutionCustom");
    currentResolutionWidth = static_cast<float>(px.width);
    currentResolutionHeight = static_cast<float>(px.height);
    world().platform().SetResolution(px.width, px.height, true);
}
