#include "ads/ads_controller.h"

#include "engine/world.h"

IC_REGISTER(AdsController, t) {
    t.Instance(&AdsController::Instance);
    t.Op("HideBannerNative", &AdsController::HideBannerNative);
    t.Op("ShowBanner", &AdsController::ShowBanner);
}

AdsController& AdsController::Get() {
    if (!Instance) {
        engine::World& world = engine::World::Current();
        engine::SceneObject* o = world.CreateObject("AdsController");
        o->AddBehaviour<AdsController>();
        world.DontDestroyOnLoad(o);
    }
    return *Instance;
}

void AdsController::Awake() {
    if (!Instance) Instance = this;
}

// The banner calls do nothing until the ad network is wired in.
void AdsController::HideBannerNative() {}

void AdsController::ShowBanner() {}
