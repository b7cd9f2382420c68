#include "ads/native_banner.h"

#include "ads/ads_controller.h"

IC_REGISTER(NativeBanner, t) {
    t.Field("bottomright", &NativeBanner::bottomright);
}

void NativeBanner::OnEnable() {
    AdsController* ads = AdsController::Instance.get();
    if (!ads) return;
    // Used when the view is made and by the backdrop; a view that exists is not moved.
    ads->_NativeBannerPostions =
        bottomright ? engine::AdPosition::BottomRight : engine::AdPosition::BottomLeft;
    ads->ShowBannerNative();
}

void NativeBanner::OnDisable() {
    if (AdsController* ads = AdsController::Instance.get()) ads->HideBannerNative();
}
