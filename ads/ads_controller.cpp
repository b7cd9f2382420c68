#include "ads/ads_controller.h"

#include "engine/world.h"

IC_REGISTER(AdsController, t) {
    t.Instance(&AdsController::Instance);
    t.Field("_LoadingScreen", &AdsController::_LoadingScreen);
    t.Op("HideBannerNative", &AdsController::HideBannerNative);
    t.Op("ShowBanner", &AdsController::ShowBanner);
    t.Op("HideBanner", &AdsController::HideBanner);
    t.Op("ShowBannerNative", &AdsController::ShowBannerNative);
    t.Op("ShowInterstitial1", &AdsController::ShowInterstitial1);
    t.Op("ShowInterstitial2", &AdsController::ShowInterstitial2);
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

// Until the ad network is wired in there is nothing to load or show.
bool AdsController::IsInternetAvailable() const {
    return engine::World::Current().platform().Reachability() !=
           engine::NetworkReachability::NotReachable;
}
void AdsController::ShowBanner() {}
void AdsController::HideBanner() {}
void AdsController::ShowBannerNative() {}
void AdsController::HideBannerNative() {}
void AdsController::ShowInterstitial1() {}
void AdsController::ShowInterstitial2() {}
void AdsController::WatchVideoFunc(const engine::EventHook&) {}
void AdsController::ActiveUnActiveLoadingScreen(bool active) {
    if (_LoadingScreen) _LoadingScreen->SetActive(active);
}
