/*
 * Runs the pause after a won level: buttons locked, an interstitial around the loading cover if
 * online, then buttons back and nativeadsload fired. Enabling the object or calling CompletAdsWin
 * starts the same LevelWon sequence. Disabling it fires disableEvent.
 */
#include "ads/interstital_ads_level_win.h"

#include "ads/ads_controller.h"
#include "engine/scene_object.h"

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
    ButtonsIntreactableFalseorTrue(false);
    co_await engine::WaitRealSeconds(waittime);
    // Tested once, after waittime; a missing controller counts as offline. With waittime 1 the
    // buttons return after about 5 s online (1 + 2 + 2) and 1 s offline.
    const bool online = AdsController::Instance && AdsController::Instance->IsInternetAvailable();
    if (online) {
        // Raised directly, so the cover keeps the text it last had.
        AdsController::Instance->_LoadingScreen->SetActive(true);
        co_await engine::WaitRealSeconds(2);
        // The controller may have gone meanwhile; a missing one ends the sequence here.
        AdsController::Instance->ShowInterstitial2();
        co_await engine::WaitRealSeconds(2);
        AdsController::Instance->_LoadingScreen->SetActive(false);
    }
    ButtonsIntreactableFalseorTrue(true);
    nativeadsload.Invoke();
}
