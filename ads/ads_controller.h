#pragma once
// The game's one contact with the ad network. For now it only stands in for the calls that level
// and menu code already make; loading and showing ads come with the ad network itself.
#include "engine/registry.h"

class AdsController : public engine::Behaviour {
    IC_BEHAVIOUR(AdsController)
public:
    static inline engine::Ref<AdsController> Instance;

    // The controller of this run, created on first use on its own object that survives scene
    // loads.
    static AdsController& Get();

    // Hides the medium-rectangle banner. No ad network yet: nothing to hide.
    void HideBannerNative();
    // Shows the banner. No ad network yet: nothing to show.
    void ShowBanner();

    void Awake() override;
};
