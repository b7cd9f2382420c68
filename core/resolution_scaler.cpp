#include "core/resolution_scaler.h"

#include <cstdio>
#include <string>

#include "engine/bounds.h"
#include "engine/log.h"
#include "engine/world.h"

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

// A size times a scale, cut to whole pixels and held to the range above; a size that had to be
// held is said in one warning line naming `operation`.
int Pixels(float size, float scale, const char* operation) {
    const float scaled = size * scale;
    const int px = engine::TruncateInRange<int>(scaled, kMinPixels, kMaxPixels);
    if (!(scaled >= kMinPixels && scaled < kMaxPixels + 1))
        engine::Log::Warn(std::string(operation) + ": " + Shown(size) + " x scale " + Shown(scale) +
                          " is no rendering size; held at " + std::to_string(px) + " pixels");
    return px;
}

}  // namespace

void ResolutionScaler::Awake() {
    engine::World& w = engine::World::Current();
    if (!instance) {
        engine::Platform& p = w.platform();
        defaultResolutionWidth = static_cast<float>(p.ScreenWidth());
        defaultResolutionHeight = static_cast<float>(p.ScreenHeight());
        instance = this;
        p.SetResolution(Pixels(defaultResolutionWidth, resolutionScale, "ResolutionScaler"),
                        Pixels(defaultResolutionHeight, resolutionScale, "ResolutionScaler"), true);
        p.SetTargetFrameRate(targetFramRate);
    }
    w.DontDestroyOnLoad(&object());
}

void ResolutionScaler::SetResolutionCustom(float scale) {
    // The recorded default lives on the first instance; a later one has none of its own.
    const ResolutionScaler* source = instance ? instance.get() : this;
    const char* op = "ResolutionScaler.SetResolutionCustom";
    const int width = Pixels(source->defaultResolutionWidth, scale, op);
    const int height = Pixels(source->defaultResolutionHeight, scale, op);
    currentResolutionWidth = static_cast<float>(width);
    currentResolutionHeight = static_cast<float>(height);
    engine::World::Current().platform().SetResolution(width, height, true);
}
