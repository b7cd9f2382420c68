#pragma once
// On the level-won panel: locks the panel's buttons, and after a pause shows the second
// interstitial behind the ad controller's loading cover when the network is up; then unlocks the
// buttons and runs `nativeadsload`. Waits are in real time, so the sequence runs at any time scale.
#include <vector>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class InterstitalAdsLevelWin : public engine::Behaviour {
    IC_BEHAVIOUR(InterstitalAdsLevelWin)
public:
    float waittime = 3;                             // seconds of real time before the ad
    std::vector<engine::Ref<engine::Button>> btns;  // empty entries are skipped
    engine::EventHook nativeadsload;                // when the sequence ends
    engine::EventHook disableEvent;                 // when the panel is switched off

    // Starts the level-won sequence again (a second copy may run beside the first).
    void CompletAdsWin();
    void ButtonsIntreactableFalseorTrue(bool interactable);

    void OnEnable() override;
    void OnDisable() override;

private:
    engine::Task LevelWon();
};
