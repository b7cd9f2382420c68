#pragma once
// The game's one contact with the ad network. One controller lives for the whole run: it decides
// whether this device may show ads, starts the network, loads a banner, two interstitials, a
// rewarded ad and a native banner, and shows them when menus and level code ask. It also keeps a
// full-screen loading cover, which it raises and lowers itself around full-screen ads (it outlives
// the scenes that ask for them), and says where the backdrop behind visible banners goes.
//
// The network calls back from its own thread; every handler here only hands its work to the main
// thread through the network's executor, so logging, hooks and new requests all run at the start
// of the next frame, where the engine may be touched.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/scene/assets.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"
#include "engine/services/ad_network.h"

class AdsController : public engine::Behaviour {
    IC_BEHAVIOUR(AdsController)
public:
    // The published controller (read it through Get(), which finds or makes one).
    static inline engine::Ref<AdsController> Instance;

    // ---- Scene data (on the "AdsController" template) ----
    bool TestAD = false;  // the network's sample units instead of the five below
    std::string BannerID, NativeBannerID, Interstitial1ID, Interstitial2ID, RewardedVideoID;
    engine::AdPosition _BannerPostions = engine::AdPosition::Bottom;
    engine::AdPosition _NativeBannerPostions = engine::AdPosition::BottomLeft;
    // Shown in place of the native banner when no ad can run, hidden with it.
    engine::Ref<engine::SceneObject> _CPBannerAd, _CPNativeAd;
    // Full-screen cover that callers show around full-screen ads; its child 0 may carry a text.
    engine::Ref<engine::SceneObject> _LoadingScreen;
    // Models on which ads are off at SDK level 27.
    std::vector<std::string> ExculdeDevicesList;
    engine::AssetRef<engine::Picture> tex;  // backdrop behind visible banners
    engine::EventHook OnAdLoadedEvent, OnAdFailedToLoadEvent, OnAdOpeningEvent,
        OnAdFailedToShowEvent, OnAdClosedEvent;
    // Runs on every reward earned, after the reward the ad was shown for; the flows leave it be,
    // so that one flow's reward never pays for another's ad.
    engine::EventHook OnUserEarnedRewardEvent;
    float heightPadding = 15;  // pixels added to the backdrop's height
    float widthPadding = 30;   // pixels added to the backdrop's width

    // ---- Run-time state ----
    std::unique_ptr<engine::BannerView> bannerView, bannerViewNative;
    std::unique_ptr<engine::InterstitialAd> interstitial1, interstitial2;
    std::unique_ptr<engine::RewardedAd> rewardedAd;
    std::string _API_Level;
    std::string DeviceModel;
    bool DeviceInculdeExculde_Flag = true;  // ads may run on this device
    bool isSdkInitialized = false;
    // The one wait of the initial requests, made with the controller and reused for each.
    engine::WaitSeconds adRequestDealy{0.3};
    bool showBannerAdBG = false, showNativeAdBG = false;
    float height = 0, width = 0;                // the loaded banner, pixels
    float Native_height = 0, Native_width = 0;  // the loaded native banner, pixels

    // The live controller: the published one, else one among the loaded objects, else a new one
    // from the "AdsController" template (a bare one, with an error line, when that cannot load).
    // `world` is the one to search and build in when nothing is published.
    static AdsController& Get(engine::World& world);
    // The Android build's SDK level, from the platform of `world`.
    static int32_t getSDKInt(engine::World& world);

    // True when the network is reachable through carrier data or a local network.
    bool IsInternetAvailable() const;
    void ShowBanner();
    void HideBanner();
    void SetBannerPosition(engine::AdPosition p);
    void ShowBannerNative();
    void HideBannerNative();
    void ShowBannerCp(bool show);
    void ShowCPNative(bool show);
    void ShowInterstitial1();
    void ShowInterstitial2();
    void ShowRewaredVideo();
    // Ready to show; asks for a rewarded ad when there is none.
    bool IsRewaredVideo();
    // Ready to show; asks for nothing.
    bool isRewaredVideo() const;
    // Starts the rewarded flow; `hook` runs once the player has earned the reward of that ad.
    void WatchVideoFunc(const engine::EventHook& hook);
    // The rewarded flow: cover, 3 s, the ad with `hook` as its reward, 1 s, no cover.
    engine::Task ShowRewardsVideo(engine::EventHook hook);
    // The cover, after 2 s of real time interstitial `which` (1 or 2), 2 s later no cover. The
    // controller runs it, not the caller's scene object: a scene change meanwhile, which ends the
    // caller, cannot leave the cover up over the next scene.
    void ShowInterstitialBehindCover(int which);
    // After 3 s of real time, shows the rewarded ad when `network` names the network served here.
    void ShowWatchVideoAD(const std::string& network);
    void ActiveUnActiveLoadingScreen(bool active);

    // True when the ads of this device are off (see the device rules in Start).
    bool ExclusionRule() const;

    // Where the backdrop goes for a banner of `w` x `h` pixels at `p` on a screen of
    // `screenW` x `screenH` pixels (origin top left); nothing for Center and unknown positions.
    struct Rect {
        float x, y, w, h;
    };
    static std::optional<Rect> BackdropRect(engine::AdPosition p, float w, float h,
                                            float widthPadding, float heightPadding, int screenW,
                                            int screenH);
    // What the immediate-mode pass draws this frame: `tex` in each of these rectangles.
    std::vector<Rect> Backdrops() const;

    void Awake() override;
    void Start() override;
    // Puts this frame's backdrops on the screen's overlay.
    void LateUpdate() override;

private:
    // The reward one rewarded ad was shown for: set by the flow that shows it, cleared once it is
    // paid or the ad is closed, so that no later ad can pay it again.
    struct RewardSlot {
        std::optional<engine::EventHook> hook;
    };
    // Runs `hook` as an earned reward (see the source for coins whose announcer is gone, which
    // go to the store of `world`).
    static void PayReward(engine::World& world, engine::EventHook hook);
    engine::Task InterstitialBehindCover(int which);
    // Calls f(Rect) for every backdrop shown behind a measured banner, in screen pixels.
    template <class F>
    void ForEachBackdrop(int screenWidth, int screenHeight, F&& f) const;
    engine::AdNetwork& Network() const;
    bool Usable() const;
    void RequestBanner();
    void RequestNativeBanner();
    void RequestInterstitial(int which);
    void RequestRewarded();
    // Runs `fn` of this controller on the main thread at the next update, if it is still alive.
    void Later(void (AdsController::*fn)());
    engine::Task InitialRequests();
    engine::Task NetworkChoice(std::string network);
    template <class... Args>
    auto Relay(void (AdsController::*fn)(Args...));
    // The same for the events that carry the reward of their own rewarded ad.
    template <class... Args>
    auto Relay(std::shared_ptr<RewardSlot> slot, void (AdsController::*fn)(RewardSlot&, Args...));

    // What the network's events become on the main thread.
    void InitializationComplete();
    void BannerLoaded();
    void BannerFailedToLoad(const engine::AdError& e);
    void BannerOpening();
    void BannerClosed();
    void BannerPaid(const engine::AdValue& v);
    void NativeLoaded();
    void NativeFailedToLoad(const engine::AdError& e);
    void NativeOpening();
    void NativeClosed();
    void NativePaid(const engine::AdValue& v);
    void InterstitialLoaded();
    void InterstitialFailedToLoad(const engine::AdError& e);
    void InterstitialOpening();
    void Interstitial1Closed();
    void Interstitial2Closed();
    void InterstitialPaid(const engine::AdValue& v);
    void RewardLoaded();
    void RewardFailedToLoad(const engine::AdError& e);
    void RewardOpening();
    void RewardFailedToShow(RewardSlot& slot, const engine::AdError& e);
    void RewardClosed(RewardSlot& slot);
    void RewardEarned(RewardSlot& slot, double amount);
    void RewardPaid(const engine::AdValue& v);
    void RequestInterstitial1() { RequestInterstitial(1); }
    void RequestInterstitial2() { RequestInterstitial(2); }

    engine::AdNetwork* network_ = nullptr;
    std::shared_ptr<RewardSlot> reward_;  // the reward of `rewardedAd`
};
