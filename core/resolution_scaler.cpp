#include "core/resolution_scaler.h"

#include "engine/world.h"

IC_REGISTER(ResolutionScaler, t) {
    t.Field("targetFramRate", &ResolutionScaler::targetFramRate);
    t.Op("SetResolutionCustom", &ResolutionScaler::SetResolutionCustom);
}

void ResolutionScaler::Awake() {
    engine::World& w = engine::World::Current();
    if (!instance) {
        engine::Platform& p = w.platform();
        defaultResolutionWidth = static_cast<float>(p.ScreenWidth());
        defaultResolutionHeight = static_cast<float>(p.ScreenHeight());
        instance = this;
        p.SetResolution(static_cast<int>(defaultResolutionWidth * resolutionScale),
                        static_cast<int>(defaultResolutionHeight * resolutionScale), true);
        p.SetTargetFrameRate(targetFramRate);
    }
    w.DontDestroyOnLoad(&object());
}

void ResolutionScaler::SetResolutionCustom(float scale) {
    // The recorded default lives on the first instance; a later one has none of its own.
    const ResolutionScaler* source = instance ? instance.get() : this;
    currentResolutionWidth =
        static_cast<float>(static_cast<int>(source->defaultResolutionWidth * scale));
    currentResolutionHeight =
        static_cast<float>(static_cast<int>(source->defaultResolutionHeight * scale));
    engine::World::Current().platform().SetResolution(
        static_cast<int>(currentResolutionWidth), static_cast<int>(currentResolutionHeight), true);
}
