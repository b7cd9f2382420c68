/*
 * Keeps one ad controller alive for the whole run and turns calls from menus and level code into
 * banner, interstitial and rewarded ads. Start works out whether the device may show ads and
 * initializes the network; its answer, brought over to the main thread, sets isSdkInitialized and
 * starts a spaced series of first requests. Each request checks Usable(), makes an ad object,
 * subscribes handlers through Relay and then loads it, so the network's events come back to this
 * class as main-thread calls. The timed flows run as sequences on the controller and raise and
 * lower the loading cover. LateUpdate places a backdrop behind banners from the sizes measured
 * when they loaded.
 */
#include "ads/ads_controller.h"

#include <charconv>
#include <type_traits>

#include "core/utils.h"
#include "engine/scene/float_chars.h"
#include "engine/scene/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"

// Field takes the scene data of the header, State the values this class works out while it runs,
// and Op the calls offered by name. The ad objects, the network pointer and the reward slot are
// not listed, so they are rebuilt by Start and the requests.
IC_REGISTER(AdsController, t) {
    t.Instance(&AdsController::Instance);
    t.Field("TestAD", &AdsController::TestAD);
    t.Field("BannerID", &AdsController::BannerID);
    t.Field("NativeBannerID", &AdsController::NativeBannerID);
    t.Field("Interstitial1ID", &AdsController::Interstitial1ID);
    t.Field("Interstitial2ID", &AdsController::Interstitial2ID);
    t.Field("RewardedVideoID", &AdsController::RewardedVideoID);
    t.Field("_BannerPostions", &AdsController::_BannerPostions);
    t.Field("_NativeBannerPostions", &AdsController::_NativeBannerPostions);
    t.Field("_CPBannerAd", &AdsController::_CPBannerAd);
    t.Field("_CPNativeAd", &AdsController::_CPNativeAd);
    t.Field("_LoadingScreen", &AdsController::_LoadingScreen);
    t.Field("ExculdeDevicesList", &AdsController::ExculdeDevicesList);
    t.Field("tex", &AdsController::tex);
    t.Field("OnAdLoadedEvent", &AdsController::OnAdLoadedEvent);
    t.Field("OnAdFailedToLoadEvent", &AdsController::OnAdFailedToLoadEvent);
    t.Field("OnAdOpeningEvent", &AdsController::OnAdOpeningEvent);
    t.Field("OnAdFailedToShowEvent", &AdsController::OnAdFailedToShowEvent);
    t.Field("OnAdClosedEvent", &AdsController::OnAdClosedEvent);
    t.Field("OnUserEarnedRewardEvent", &AdsController::OnUserEarnedRewardEvent);
    t.Field("heightPadding", &AdsController::heightPadding);
    t.Field("widthPadding", &AdsController::widthPadding);
    t.State("_API_Level", &AdsController::_API_Level);
    t.State("DeviceModel", &AdsController::DeviceModel);
    t.State("DeviceInculdeExculde_Flag", &AdsController::DeviceInculdeExculde_Flag);
    t.State("isSdkInitialized", &AdsController::isSdkInitialized);
    t.State("showBannerAdBG", &AdsController::showBannerAdBG);
    t.State("showNativeAdBG", &AdsController::showNativeAdBG);
    t.State("height", &AdsController::height);
    t.State("width", &AdsController::width);
    t.State("Native_height", &AdsController::Native_height);
    t.State("Native_width", &AdsController::Native_width);
    t.Op("ShowBanner", &AdsController::ShowBanner);
    t.Op("HideBanner", &AdsController::HideBanner);
    t.Op("SetBannerPosition", &AdsController::SetBannerPosition);
    t.Op("ShowBannerNative", &AdsController::ShowBannerNative);
    t.Op("HideBannerNative", &AdsController::HideBannerNative);
    t.Op("ShowBannerCp", &AdsController::ShowBannerCp);
    t.Op("ShowCPNative", &AdsController::ShowCPNative);
    t.Op("ShowInterstitial1", &AdsController::ShowInterstitial1);
    t.Op("ShowInterstitial2", &AdsController::ShowInterstitial2);
    t.Op("ShowRewaredVideo", &AdsController::ShowRewaredVideo);
    t.Op("ShowWatchVideoAD", &AdsController::ShowWatchVideoAD);
    t.Op("ActiveUnActiveLoadingScreen", &AdsController::ActiveUnActiveLoadingScreen);
}

namespace {

// A number as the log writes it: its shortest exact form, 150 rather than 150.000000.
template <class F>
std::string Number(F v) {
    // The text is cut at r.ptr, the end of what was written, so the buffer needs no terminator.
    char buf[64];
    const auto r = engine::FloatToChars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

std::string PaidLine(const char* what, const engine::AdValue& v) {
    // The format has no closing parenthesis; the lines are read as they have always been.
    return std::string(what) + " (currency: " + v.currencyCode +
           ", value: " + std::to_string(v.value);
}

}  // namespace

// ---- Finding the controller ----

AdsController& AdsController::Get(engine::World& world) {
    // The search goes from cheapest to dearest: the published controller, one already in the
    // world, the template, a bare object. Each later step runs only while Instance is still empty,
    // so an existing controller is never doubled.
    if (!Instance)
        if (AdsController* found = world.Find<AdsController>(true)) Instance = found;
    if (!Instance) {
        try {
            const engine::Template& t = world.LoadTemplate("AdsController");
            engine::SceneObject* o = world.Instantiate(t);
            // Instantiate may have run Awake already, which publishes the new controller itself.
            // Only if it has not is the controller taken from the new object, and that gives
            // nothing when the template holds none, which leads on to the bare one below.
            if (!Instance) Instance = o->Get<AdsController>();
        } catch (const std::exception& e) {
            // A template that fails to load is logged and not passed on to the caller; Instance
            // stays empty and the next step fills it.
            engine::Log::Error(std::string("the ad controller is made without its template: ") +
                               e.what());
        }
    }
    if (!Instance) {
        // No template, or one without a controller: a bare controller still answers every call.
        engine::SceneObject* o = world.CreateObject("AdsController");
        Instance = o->AddBehaviour<AdsController>();
    }
    return *Instance;
}

int32_t AdsController::getSDKInt(engine::World& world) {
    return world.platform().AndroidSdkLevel();
}

// ---- Lifecycle ----

void AdsController::Awake() {
    // Get() may publish this very controller before its Awake runs, so the test compares with
    // `this` and does not merely ask whether one is published. A second controller takes its whole
    // scene object with it, not just this behaviour.
    if (Instance && Instance.get() != this) {
        world().Destroy(&object());
        return;
    }
    Instance = this;
    world().DontDestroyOnLoad(&object());
}

// The order matters: unit ids are settled before any request can use them, and the SDK level and
// device model before ExclusionRule reads them. Initialize comes last because its answer sets the
// first requests going.
void AdsController::Start() {
    if (Instance.get() != this) return;  // a second controller, on its way out
    engine::World& world = this->world();
    network_ = &engine::AdNetworkOf(world);
    // Test units replace the ids from the scene data; both banners share one unit and both
    // interstitials another. The SDK level is not read on this branch, and ExclusionRule can only
    // be true when that level reads "27".
    if (TestAD) {
        const engine::AdTestUnits units = network_->TestUnits();
        BannerID = NativeBannerID = units.banner;
        Interstitial1ID = Interstitial2ID = units.interstitial;
        RewardedVideoID = units.rewarded;
    } else {
        _API_Level = std::to_string(getSDKInt(world));
    }
    DeviceModel = world.platform().DeviceModel();
    // The flag is the rule turned round: true means ads may run. It is worked out once here and
    // then read by Usable() and the show calls.
    DeviceInculdeExculde_Flag = !ExclusionRule();
    // The callback holds a Ref and the network pointer, not `this`, because the controller may be
    // gone when the answer comes. The Ref is only looked into within the posted tasks, on the main
    // thread.
    network_->Initialize([self = engine::Ref<AdsController>(this), net = network_] {
        // The network's thread: the engine is touched only from the main thread.
        net->RunOnMainThread([self] {
            if (self) engine::Log::Info("Initialization complete.");
        });
        net->RunOnMainThread([self] {
            if (AdsController* c = self.get()) c->InitializationComplete();
        });
    });
}

// Both ways to be excluded need SDK level 27. A listed model at 27 is out whatever its memory; an
// unlisted one at 27 is out with 512 MB but not with 600, as the limit is strict. At level 28
// neither test can hold.
bool AdsController::ExclusionRule() const {
    for (const std::string& model : ExculdeDevicesList)
        if (DeviceModel == model && _API_Level == "27") return true;
    return _API_Level == "27" && world().platform().SystemMemoryMB() < 600;
}

void AdsController::InitializationComplete() {
    engine::Log::Info("Initialization complete.");
    // This must be set before the sequence starts, since each request begins with Usable() and
    // would return at once without it. It is set on excluded devices too; there the device flag is
    // what stops the requests.
    isSdkInitialized = true;
    StartSequence(InitialRequests());
}

// A wait of 0.3 s stands before each request, so they are spread out and not made in one frame:
// the banner after about 0.3 s, the interstitials at 0.6 and 0.9, the rewarded ad at 1.2, the
// native banner at 1.5. Usable() is asked afresh each time, so a connection lost midway skips only
// the requests made while it is down.
engine::Task AdsController::InitialRequests() {
    co_await adRequestDealy;
    RequestBanner();
    co_await adRequestDealy;
    RequestInterstitial(1);
    co_await adRequestDealy;
    RequestInterstitial(2);
    co_await adRequestDealy;
    RequestRewarded();
    co_await adRequestDealy;
    RequestNativeBanner();
    // The native banner is loaded ahead but kept hidden until ShowBannerNative. HideBannerNative
    // ends in ShowBanner, so this line also puts the ordinary banner up with its backdrop.
    HideBannerNative();
    co_await adRequestDealy;
}

// ---- Threads ----

engine::AdNetwork& AdsController::Network() const {
    // Start caches the network; a call that comes earlier looks it up through the world instead.
    return network_ ? *network_ : engine::AdNetworkOf(world());
}

// Wraps a handler of this class as a callable the network can keep. For BannerFailedToLoad, Args
// is `const AdError&`; stripping the reference lets the posted task own a copy of the error, since
// the original need not outlive the callback. Network() is called here, while subscribing, and not
// on the network's thread. If the controller has gone by the time the task runs, the event is
// dropped.
template <class... Args>
auto AdsController::Relay(void (AdsController::*fn)(Args...)) {
    // Runs on the network's thread: it copies what the event carries and hands it over.
    return [self = engine::Ref<AdsController>(this), net = &Network(),
            fn](const std::remove_cvref_t<Args>&... args) {
        net->RunOnMainThread([self, fn, ... a = args] {
            if (AdsController* c = self.get()) (c->*fn)(a...);
        });
    };
}

// Works as the overload above, but puts the slot in front of the event's own arguments. The shared
// pointer keeps that slot alive after RequestRewarded has replaced reward_, so a late event of an
// older ad still finds its own reward.
template <class... Args>
auto AdsController::Relay(std::shared_ptr<RewardSlot> slot,
                          void (AdsController::*fn)(RewardSlot&, Args...)) {
    // The slot travels with the event and is only touched on the main thread.
    return [self = engine::Ref<AdsController>(this), net = &Network(), slot = std::move(slot),
            fn](const std::remove_cvref_t<Args>&... args) {
        net->RunOnMainThread([self, slot, fn, ... a = args] {
            if (AdsController* c = self.get()) (c->*fn)(*slot, a...);
        });
    };
}

// The requests that go through here replace the ad object their caller has just been dealing with.
// Posting them lets the caller finish first, with the old object still in place.
void AdsController::Later(void (AdsController::*fn)()) {
    Network().RunOnMainThread([self = engine::Ref<AdsController>(this), fn] {
        if (AdsController* c = self.get()) (c->*fn)();
    });
}

// ---- Requests ----

bool AdsController::IsInternetAvailable() const {
    return world().platform().Reachability() != engine::NetworkReachability::NotReachable;
}

// The gate for every request and most show calls. Reachability is asked anew on each call, while
// the other two parts change only at start-up.
bool AdsController::Usable() const {
    return isSdkInitialized && DeviceInculdeExculde_Flag && IsInternetAvailable();
}

// When ads cannot run, the old view is left as it is. Otherwise it is destroyed before a new one
// takes its place, and the handlers are subscribed before Load so that no result can come ahead of
// them. The position is read now, so an earlier SetBannerPosition counts.
void AdsController::RequestBanner() {
    if (!Usable()) return;
    if (bannerView) bannerView->Destroy();
    bannerView = Network().CreateBanner(BannerID, engine::AdSize::Banner, _BannerPostions);
    bannerView->Subscribe({Relay(&AdsController::BannerLoaded),
                           Relay(&AdsController::BannerFailedToLoad),
                           Relay(&AdsController::BannerOpening),
                           Relay(&AdsController::BannerClosed), Relay(&AdsController::BannerPaid)});
    bannerView->Load({});
}

// Follows the same steps as RequestBanner with the larger rectangle size, its own unit and
// position, and handlers that keep its measurements apart from the ordinary banner's.
void AdsController::RequestNativeBanner() {
    if (!Usable()) return;
    if (bannerViewNative) bannerViewNative->Destroy();
    bannerViewNative = Network().CreateBanner(NativeBannerID, engine::AdSize::MediumRectangle,
                                              _NativeBannerPostions);
    bannerViewNative->Subscribe(
        {Relay(&AdsController::NativeLoaded), Relay(&AdsController::NativeFailedToLoad),
         Relay(&AdsController::NativeOpening), Relay(&AdsController::NativeClosed),
         Relay(&AdsController::NativePaid)});
    bannerViewNative->Load({});
}

void AdsController::RequestInterstitial(int which) {
    if (!Usable()) return;
    // `ad` refers to the member itself, so the Destroy and the assignment below act on the
    // controller's own slot. 1 picks the first interstitial and any other number the second.
    std::unique_ptr<engine::InterstitialAd>& ad = which == 1 ? interstitial1 : interstitial2;
    if (ad) ad->Destroy();
    ad = Network().CreateInterstitial(which == 1 ? Interstitial1ID : Interstitial2ID);
    // Only the close handler differs between the two: the event does not say which ad it belongs
    // to, and the handler must know which one to load again.
    ad->Subscribe({Relay(&AdsController::InterstitialLoaded),
                   Relay(&AdsController::InterstitialFailedToLoad),
                   Relay(&AdsController::InterstitialOpening),
                   Relay(which == 1 ? &AdsController::Interstitial1Closed
                                    : &AdsController::Interstitial2Closed),
                   Relay(&AdsController::InterstitialPaid)});
    ad->Load({});
}

void AdsController::RequestRewarded() {
    if (!Usable()) return;
    // The previous one is dropped, not destroyed: what it still has to say is still heard.
    // Each ad gets a reward slot of its own, so a flow's reward goes with the ad it showed.
    rewardedAd = Network().CreateRewarded(RewardedVideoID);
    // The new slot has to exist before Subscribe, because Relay copies the pointer it is given.
    // Made afterwards, the new ad's events would settle the previous ad's reward.
    reward_ = std::make_shared<RewardSlot>();
    rewardedAd->Subscribe(
        {Relay(&AdsController::RewardLoaded), Relay(&AdsController::RewardFailedToLoad),
         Relay(&AdsController::RewardOpening), Relay(reward_, &AdsController::RewardFailedToShow),
         Relay(reward_, &AdsController::RewardClosed), Relay(reward_, &AdsController::RewardEarned),
         Relay(&AdsController::RewardPaid)});
    rewardedAd->Load({});
}

// ---- Events ----

void AdsController::BannerLoaded() {
    // The size is known only once the ad has loaded. Until then height and width stay at 0, which
    // ForEachBackdrop takes as nothing to draw behind.
    if (bannerView) {
        height = bannerView->HeightInPixels();
        width = bannerView->WidthInPixels();
    }
    engine::Log::Info("Height" + Number(height));
    engine::Log::Info("Width" + Number(width));
    engine::Log::Info("Banner ad loaded.");
    // The four loaded handlers share this hook, so what is attached to it cannot tell which ad has
    // loaded. The failed, opening and closed hooks are shared in the same way.
    OnAdLoadedEvent.Invoke();
}
void AdsController::BannerFailedToLoad(const engine::AdError& e) {
    engine::Log::Info("Banner ad failed to load with error: " + e.message);
    OnAdFailedToLoadEvent.Invoke();
}
void AdsController::BannerOpening() {
    engine::Log::Info("Banner ad opening.");
    OnAdOpeningEvent.Invoke();
}
void AdsController::BannerClosed() {
    engine::Log::Info("Banner ad closed.");
    OnAdClosedEvent.Invoke();
}
// Paid events are only logged, for this ad and for the other kinds; no hook runs and no state
// changes.
void AdsController::BannerPaid(const engine::AdValue& v) {
    engine::Log::Info(PaidLine("Banner ad received a paid event.", v));
}

void AdsController::NativeLoaded() {
    if (bannerViewNative) {
        Native_height = bannerViewNative->HeightInPixels();
        Native_width = bannerViewNative->WidthInPixels();
    }
    engine::Log::Info("Height :" + Number(Native_height));
    engine::Log::Info("Width :" + Number(Native_width));
    engine::Log::Info("Nativebanner ad loaded.");
    OnAdLoadedEvent.Invoke();
}
void AdsController::NativeFailedToLoad(const engine::AdError& e) {
    engine::Log::Info("Nativebanner ad failed to load with error: " + e.message);
    OnAdFailedToLoadEvent.Invoke();
}
void AdsController::NativeOpening() {
    engine::Log::Info("Nativebanner ad opening.");
    OnAdOpeningEvent.Invoke();
}
void AdsController::NativeClosed() {
    engine::Log::Info("Nativebanner ad closed.");
    OnAdClosedEvent.Invoke();
}
void AdsController::NativePaid(const engine::AdValue& v) {
    engine::Log::Info(PaidLine("Nativebanner ad received a paid event.", v));
}

void AdsController::InterstitialLoaded() {
    engine::Log::Info("Interstitial ad loaded.");
    OnAdLoadedEvent.Invoke();
}
void AdsController::InterstitialFailedToLoad(const engine::AdError& e) {
    engine::Log::Info("Interstitial ad failed to load with error: " + e.message);
    OnAdFailedToLoadEvent.Invoke();
}
void AdsController::InterstitialOpening() {
    engine::Log::Info("Interstitial ad opening.");
    OnAdOpeningEvent.Invoke();
}
// The closed hook runs first, and the replacement is asked for at the next update, so one is on
// its way before the next show.
void AdsController::Interstitial1Closed() {
    engine::Log::Info("Interstitial ad closed.");
    OnAdClosedEvent.Invoke();
    Later(&AdsController::RequestInterstitial1);
}
void AdsController::Interstitial2Closed() {
    engine::Log::Info("Interstitial ad closed.");
    OnAdClosedEvent.Invoke();
    Later(&AdsController::RequestInterstitial2);
}
void AdsController::InterstitialPaid(const engine::AdValue& v) {
    engine::Log::Info(PaidLine("Interstitial ad received a paid event.", v));
}

void AdsController::RewardLoaded() {
    engine::Log::Info("Reward ad loaded.");
    OnAdLoadedEvent.Invoke();
}
void AdsController::RewardFailedToLoad(const engine::AdError&) {
    engine::Log::Info("Reward ad failed to load.");
    OnAdFailedToLoadEvent.Invoke();
}
void AdsController::RewardOpening() {
    engine::Log::Info("Reward ad opening.");
    OnAdOpeningEvent.Invoke();
}
void AdsController::RewardFailedToShow(RewardSlot& slot, const engine::AdError& e) {
    engine::Log::Info("Reward ad failed to show with error: " + e.message);
    // Cleared before the hook below runs, so nothing it calls can find a reward still waiting for
    // an ad that was not shown.
    slot.hook.reset();
    OnAdFailedToShowEvent.Invoke();
}
// The close ends the flow's claim on this ad: an earned event must arrive before it for the flow's
// hook to be paid. Then a new rewarded ad, with a new slot, is asked for at the next update.
void AdsController::RewardClosed(RewardSlot& slot) {
    engine::Log::Info("Reward ad closed.");
    slot.hook.reset();  // closed before its end, or paid already
    OnAdClosedEvent.Invoke();
    Later(&AdsController::RequestRewarded);
}
// The amount only goes to the log; what the player gets is decided by the hook in the slot.
// OnUserEarnedRewardEvent runs afterwards in either case, also for an ad shown without a flow,
// whose slot is empty.
void AdsController::RewardEarned(RewardSlot& slot, double amount) {
    engine::Log::Info("User earned Reward ad reward: " + Number(amount));
    if (slot.hook) {
        // Taken out of the slot before it runs: it pays once, whatever it calls.
        engine::EventHook hook = std::move(*slot.hook);
        // Moving the hook out leaves the optional still holding a value, so without the reset a
        // second earned event would enter this branch again.
        slot.hook.reset();
        PayReward(world(), std::move(hook));
    }
    OnUserEarnedRewardEvent.Invoke();
}

// Coins earned are the player's even when the object that was to count them in is gone (the
// player left the scene while the ad showed, or the scene went on its own): they go to the store
// through Utils, and only that scene's announcement of them is lost. Every other action runs as
// the hook would run it.
void AdsController::PayReward(engine::World& world, engine::EventHook hook) {
    // The predicate both pays and removes: it is asked once for each action, and an action it has
    // paid is erased and so cannot run again in Invoke. The hook was passed by value, so only this
    // copy is trimmed.
    std::erase_if(hook.actions, [&world](const engine::EventHook::Action& a) {
        const auto* coins = std::get_if<int32_t>(&a.arg);
        // Only an action that carries a whole number and whose name ends in ".AdCoins" is a coin
        // payment; anything else stays in the hook.
        if (!coins || !a.opName.ends_with(".AdCoins")) return false;
        // An action finds its target in one of two ways. With instanceOf set it goes through a
        // published instance, and is gone when there is no such lookup or it yields nothing;
        // otherwise it is gone when its direct target is empty.
        const bool gone =
            a.instanceOf ? !a.instanceOf->published || !a.instanceOf->published() : !a.target;
        if (!gone) return false;
        // For an action with 50 coins and a lost target, 50 go to the store here and the action is
        // erased. With the target alive nothing is added here, and the action pays through Invoke,
        // so the coins are counted once either way.
        Utils::AddCoins(world, *coins);
        engine::Log::Info("the target \"" + a.targetPath + "\" of " + a.opName + " is gone; its " +
                          std::to_string(*coins) + " coins are paid to the store");
        return true;
    });
    hook.Invoke();
}
void AdsController::RewardPaid(const engine::AdValue& v) {
    engine::Log::Info(PaidLine("Rewarded ad received a paid event.", v));
}

// ---- Banners ----

void AdsController::ShowBanner() {
    if (!isSdkInitialized || !Usable()) return;
    if (bannerView) {
        bannerView->Show();
        showBannerAdBG = true;
    } else {
        RequestBanner();
    }
}

void AdsController::HideBanner() {
    if (!isSdkInitialized || !Usable()) return;
    if (bannerView) {
        bannerView->Hide();
        showBannerAdBG = false;
    }
}

void AdsController::SetBannerPosition(engine::AdPosition p) {
    // Stored even when there is no view, so the next RequestBanner starts from it. The backdrop
    // reads the same field and moves along at the next LateUpdate.
    _BannerPostions = p;
    if (isSdkInitialized && bannerView) bannerView->SetPosition(p);
}

void AdsController::ShowBannerNative() {
    if (!Usable()) {
        ShowCPNative(true);
        ShowBannerCp(true);
        return;
    }
    if (bannerViewNative) {
        bannerViewNative->Show();
        showNativeAdBG = true;
        ShowBannerCp(true);
    } else {
        RequestNativeBanner();
    }
    HideBanner();
}

void AdsController::HideBannerNative() {
    ShowCPNative(false);
    ShowBannerCp(false);
    if (!isSdkInitialized || !DeviceInculdeExculde_Flag) return;
    if (bannerViewNative) {
        bannerViewNative->Hide();
        showNativeAdBG = false;
    }
    // Brings the ordinary banner back, undoing the HideBanner at the end of ShowBannerNative.
    ShowBanner();
}

// The scene may leave this object unset, as it may the one in ShowCPNative; the call then does
// nothing.
void AdsController::ShowBannerCp(bool show) {
    if (_CPBannerAd) _CPBannerAd->SetActive(show);
}

void AdsController::ShowCPNative(bool show) {
    if (_CPNativeAd) _CPNativeAd->SetActive(show);
}

// ---- Full-screen ads ----

void AdsController::ShowInterstitial1() {
    if (!isSdkInitialized || !Usable()) return;
    if (interstitial1 && interstitial1->IsLoaded()) {
        interstitial1->Show();
    } else {
        engine::Log::Info("Interstitial ad is not ready yet.");
        Later(&AdsController::RequestInterstitial1);
    }
}

void AdsController::ShowInterstitial2() {
    if (!isSdkInitialized || !Usable()) return;
    if (interstitial2 && interstitial2->IsLoaded()) {
        interstitial2->Show();
    } else {
        engine::Log::Info("Interstitial ad is not ready yet.");
        Later(&AdsController::RequestInterstitial2);
    }
}

// Applies the same three tests as Usable(). The ad shown here pays whatever hook its slot holds,
// so ShowRewardsVideo fills the slot before calling.
void AdsController::ShowRewaredVideo() {
    if (!isSdkInitialized || !DeviceInculdeExculde_Flag || !IsInternetAvailable()) return;
    if (rewardedAd && rewardedAd->IsLoaded()) {
        rewardedAd->Show();
    } else {
        engine::Log::Info("Rewarded ad is not ready yet.");
        Later(&AdsController::RequestRewarded);
    }
}

// Differs from isRewaredVideo by more than its first letter: when no rewarded ad object exists,
// this one also asks for one. An ad that exists but is still loading gives false without a new
// request.
bool AdsController::IsRewaredVideo() {
    if (!isSdkInitialized || !IsInternetAvailable()) return false;
    if (rewardedAd) return rewardedAd->IsLoaded();
    engine::Log::Info("Rewarded ad is not ready yet.");
    Later(&AdsController::RequestRewarded);
    return false;
}

bool AdsController::isRewaredVideo() const {
    if (!isSdkInitialized || !IsInternetAvailable()) return false;
    return rewardedAd && rewardedAd->IsLoaded();
}

void AdsController::WatchVideoFunc(const engine::EventHook& hook) {
    StartSequence(ShowRewardsVideo(hook));
}

// The hook is taken by value so that the sequence owns it across its waits; a reference could
// outlive the caller's object.
engine::Task AdsController::ShowRewardsVideo(engine::EventHook hook) {
    // Nothing ready means no cover, no request and no use of the hook; the flow simply ends.
    if (!isRewaredVideo()) co_return;
    ActiveUnActiveLoadingScreen(true);
    co_await engine::WaitRealSeconds(3);
    // The hook becomes the reward of the ad that goes on the screen, and of no other: an ad not
    // loaded (the one on the screen already, shown by an earlier flow) keeps its own.
    const bool ready = rewardedAd && rewardedAd->IsLoaded() && reward_;
    if (ready) reward_->hook = std::move(hook);
    // If the ad is not ready, the request made in here is put off through Later. rewardedAd and
    // reward_ are therefore still the pair checked above when the next line looks at them.
    ShowRewaredVideo();
    // Still loaded: it did not go on the screen, and holds no reward for a later show to pay.
    if (ready && rewardedAd->IsLoaded()) reward_->hook.reset();
    co_await engine::WaitRealSeconds(1);
    ActiveUnActiveLoadingScreen(false);
}

void AdsController::ShowInterstitialBehindCover(int which) {
    StartSequence(InterstitialBehindCover(which));
}

// Switches the cover directly and leaves its text alone, so it shows whatever
// ActiveUnActiveLoadingScreen wrote last.
engine::Task AdsController::InterstitialBehindCover(int which) {
    // Up goes the cover, saying an ad is loading.
    if (_LoadingScreen) _LoadingScreen->SetActive(true);
    co_await engine::WaitRealSeconds(2);
    // Behind it the interstitial shows if one has loaded, else it is asked for again.
    if (which == 1)
        ShowInterstitial1();
    else
        ShowInterstitial2();
    co_await engine::WaitRealSeconds(2);
    // And the cover comes down, whichever scene is up by now.
    if (_LoadingScreen) _LoadingScreen->SetActive(false);
}

void AdsController::ShowWatchVideoAD(const std::string& network) {
    StartSequence(NetworkChoice(network));
}

// The name is taken by value because it is compared only after the wait, when the caller's string
// may be gone.
engine::Task AdsController::NetworkChoice(std::string network) {
    co_await engine::WaitRealSeconds(3);
    // The other network's name is known but not served here: like any other name, nothing.
    if (network == Network().Name()) ShowRewaredVideo();
}

// Needs _LoadingScreen to be set. Lowering the cover also writes the general loading text, so that
// an interstitial's cover, raised later without touching the text, does not still speak of a
// rewarded video.
void AdsController::ActiveUnActiveLoadingScreen(bool active) {
    _LoadingScreen->SetActive(active);
    if (_LoadingScreen->ChildCount() == 0) return;
    if (auto* text = _LoadingScreen->Child(0).Get<engine::Text>())
        text->text =
            active ? "Rewarded Video Loading Please Wait 3 Sec..." : "Advertisment Loading ......";
}

// ---- Backdrop ----

std::optional<AdsController::Rect> AdsController::BackdropRect(engine::AdPosition p, float w,
                                                               float h, float widthPadding,
                                                               float heightPadding, int screenW,
                                                               int screenH) {
    using P = engine::AdPosition;
    // On a 1080 x 1920 screen, a 320 x 50 banner with paddings 30 and 15 gets a 350 x 65 backdrop.
    // At Bottom, x is 540 - 160 - 15 = 365, which leaves 365 on the right as well, and y is 1920 -
    // 50 - 15 = 1855. At BottomRight, x is 1080 - 320 - 30 = 730.
    const float rw = w + widthPadding, rh = h + heightPadding;
    float x = 0, y = 0;
    switch (p) {
        case P::TopLeft:
        case P::BottomLeft:
            x = 0;
            break;
        case P::TopRight:
        case P::BottomRight:
            x = static_cast<float>(screenW) - w - widthPadding;
            break;
        case P::Top:
        case P::Bottom:
            // The screen's middle in whole pixels, as the drawing pass measures it.
            x = static_cast<float>(screenW / 2) - w * 0.5f - widthPadding * 0.5f;
            break;
        default:
            return std::nullopt;
    }
    // Positions other than the six handled have returned by now, so whatever is not at the top is
    // at the bottom.
    const bool top = p == P::Top || p == P::TopLeft || p == P::TopRight;
    y = top ? 0 : static_cast<float>(screenH) - h - heightPadding;
    return Rect{x, y, rw, rh};
}

template <class F>
void AdsController::ForEachBackdrop(int screenWidth, int screenHeight, F&& f) const {
    auto one = [&](bool shown, engine::AdPosition p, float w, float h) {
        // A banner view that has not loaded yet measures 0: there is nothing to back.
        if (!shown || w <= 0 || h <= 0) return;
        // A position without a rectangle, such as Center, is passed over and `f` is not called for
        // it.
        if (auto r = BackdropRect(p, w, h, widthPadding, heightPadding, screenWidth, screenHeight))
            f(*r);
    };
    one(showBannerAdBG, _BannerPostions, width, height);
    one(showNativeAdBG, _NativeBannerPostions, Native_width, Native_height);
}

// Gives the same rectangles, in the same order, as LateUpdate puts on the overlay, since both go
// through ForEachBackdrop.
std::vector<AdsController::Rect> AdsController::Backdrops() const {
    std::vector<Rect> out;
    const engine::Platform& screen = world().platform();
    ForEachBackdrop(screen.ScreenWidth(), screen.ScreenHeight(),
                    [&](const Rect& r) { out.push_back(r); });
    return out;
}

void AdsController::LateUpdate() {
    // Most of the work is skipped while no banner is up: neither the picture nor the overlay is
    // looked up.
    if (!showBannerAdBG && !showNativeAdBG) return;
    const engine::Picture* picture = tex.get();
    // Only the picture's color is used for the backdrop; without a picture it is opaque black.
    const glm::vec4 color = picture ? picture->color : glm::vec4(0, 0, 0, 1);
    engine::World& world = this->world();
    engine::Overlay& overlay = engine::OverlayOf(world);
    // Straight into the overlay: Backdrops()' list would cost an allocation a frame.
    ForEachBackdrop(world.platform().ScreenWidth(), world.platform().ScreenHeight(),
                    [&](const Rect& r) {
                        overlay.Add({r.x, r.y, r.w, r.h, color, 0});
                    });
}
