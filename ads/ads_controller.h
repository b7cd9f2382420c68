#pragma once
// The game's one contact with the ad network. This is the surface that menus and level code
// call; loading and showing ads come with the ad network itself.
#include "engine/event_hook.h"
#include "engine/registry.h"

class AdsController : public engine::Behaviour {
    IC_BEHAVIOUR(AdsController)
public:
    static inline engine::Ref<AdsController> Instance;

    // Full-screen cover that callers show around full-screen ads; its child 0 may carry a text.
    engine::Ref<engine::SceneObject> _LoadingScreen;

    // The controller of this run, created on first use on its own object that survives scene
    // loads.
    static AdsController& Get();

    bool IsInternetAvailable() const;
    void ShowBanner();
    void HideBanner();
    void ShowBannerNative();
    void HideBannerNative();
    void ShowInterstitial1();
    void ShowInterstitial2();
    // Starts the rewarded flow; `hook` runs once the player has earned the reward.
    void WatchVideoFunc(const engine::EventHook& hook);
    void ActiveUnActiveLoadingScreen(bool active);

    void Awake() override;
};
