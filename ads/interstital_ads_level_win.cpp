#include "ads/interstital_ads_level_win.h"

#include "ads/ads_controller.h"
#include "engine/scene/scene_object.h"

IC_REGISTER(InterstitalAdsLevelWin, t) {
    t.Field("waittime", &InterstitalAdsLevelWin::waittime);
    t.Field("btns", &InterstitalAdsLevelWin::btns);
    t.Field("nativeadsload", &InterstitalAdsLevelWin::nativeadsload);
    t.Field("disableEvent", &InterstitalAdsLevelWin::disableEvent);
    t.Op("CompletAdsWin", &InterstitalAdsLevelWin::CompletAdsWin);
    t.Op("ButtonsIntreactableFalseorTrue", &InterstitalAdsLevelWin::ButtonsIntreactableFalseorTrue);
}

void InterstitalAdsLevelWin::OnEnable() {
    StartSequence(LevelWon());
}

void InterstitalAdsLevelWin::OnDisable() {
    disableEvent.Invoke();
}

void InterstitalAdsLevelWin::CompletAdsWin() {
    StartSequence(LevelWon());
}

void InterstitalAdsLevelWin::ButtonsIntreactableFalseorTrue(bool interactable) {
    for (const auto& b : btns)
        if (b) b->interactable = interactable;
}

engine::Task InterstitalAdsLevelWin::LevelWon() {
    // The panel's buttons are locked while the ad moment lasts.
    ButtonsIntreactableFalseorTrue(false);
    co_await engine::WaitRealSeconds(waittime);
    // With the network up, the second interstitial behind the controller's cover, 2 s of cover on
    // each side of it. The controller raises and lowers the cover, so that leaving the scene
    // meanwhile (this panel goes with it) cannot leave the cover up over the next one.
    const bool online = AdsController::Instance && AdsController::Instance->IsInternetAvailable();
    if (online) {
        AdsController::Instance->ShowInterstitialBehindCover(2);
        co_await engine::WaitRealSeconds(2);
        co_await engine::WaitRealSeconds(2);
    }
    // Then the buttons answer again and the panel's native banner is asked for.
    ButtonsIntreactableFalseorTrue(true);
    nativeadsload.Invoke();
}
