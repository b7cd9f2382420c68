/*
 * Awake calls AdsController::Get for its side effect and drops the result.
 */
#include "ads/initialize_ads.h"

#include "ads/ads_controller.h"

IC_REGISTER(InitializeAds, ) {}

void InitializeAds::Awake() {
    AdsController::Get(world());
}
