// The ad controller made from its template: which devices get ads, the start-up and its spaced
// requests, what each ad event logs, the shows that find nothing loaded, the rewarded flows and
// the reward each ad carries, the native banner's hand-over to the banner, and the backdrop's
// place.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "ads_fixture.h"

namespace ads_test {
namespace {

using engine::AdFill;
using engine::AdPosition;

TEST_F(AdsTest, TheDeviceRulesDecideWhetherAnyAdRuns) {
    struct Case {
        const char* name;
        int level;
        const char* model;
        int memoryMB;
        bool testAD;
        bool ads;
    };
    const Case cases[] = {
        {"level 27 under 600 MB", 27, "headless", 599, false, false},
        {"level 27 with 600 MB", 27, "headless", 600, false, true},
        {"level 27, a listed model", 27, "Kestrel K1", 4096, false, false},
        {"a listed model at another level", 28, "Kestrel K1", 512, false, true},
        {"a recent device", 34, "headless", 4096, false, true},
        {"test mode never reads the level", 27, "Kestrel K1", 599, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseWorld cw;
        engine::World& w = cw.w;
        Timeline& t = cw.t;
        w.headless()->SetAndroidSdkLevel(c.level);
        w.headless()->SetDeviceModel(c.model);
        w.headless()->SetSystemMemoryMB(c.memoryMB);
        AdsController& ads = AdsController::Get(w);
        ads.TestAD = c.testAD;
        for (int i = 0; i < 180; ++i) w.Frame(kStep);
        EXPECT_EQ(ads.DeviceInculdeExculde_Flag, c.ads);
        EXPECT_EQ(ads.DeviceModel, c.model);
        EXPECT_EQ(ads._API_Level, c.testAD ? "" : std::to_string(c.level));
        // The network starts either way; only an allowed device asks it for ads.
        EXPECT_TRUE(ads.isSdkInitialized);
        EXPECT_EQ(t.AdsWith("request").size(), c.ads ? 5u : 0u);
        if (c.testAD) {
            EXPECT_EQ(ads.BannerID, "sim-test-banner");
            EXPECT_EQ(ads.NativeBannerID, "sim-test-banner");
            EXPECT_EQ(ads.Interstitial1ID, "sim-test-interstitial");
            EXPECT_EQ(ads.Interstitial2ID, "sim-test-interstitial");
            EXPECT_EQ(ads.RewardedVideoID, "sim-test-rewarded");
        }
        // No ad at all on an excluded device, whatever is asked.
        ads.ShowInterstitial1();
        ads.ShowBannerNative();
        ads.WatchVideoFunc({});
        for (int i = 0; i < 300; ++i) w.Frame(kStep);
        if (!c.ads) {
            EXPECT_TRUE(t.ads.size() == 1 && t.ads[0].what == "init");
            EXPECT_EQ(t.Count("Interstitial ad is not ready yet."), 0);
        }
    }
}

TEST_F(AdsTest, StartUpCallsBackOffTheMainThreadThenRequestsEveryKindAFewTenthsApart) {
    AdsController& ads = Make();
    EXPECT_FALSE(ads.isSdkInitialized);
    Run(3);
    ASSERT_EQ(timeline.ads.size() > 0, true);
    EXPECT_EQ(timeline.ads[0].what, "init");
    EXPECT_TRUE(timeline.ads[0].onNetworkThread);
    // Both lines on the main thread at the update after the network's call.
    ASSERT_EQ(timeline.Count("Initialization complete."), 2);
    const double initialised = timeline.TimeOf("Initialization complete.");
    // The network answers from its own thread and the controller handles it at the following
    // update, so the gap is one whole step, not zero.
    EXPECT_NEAR(initialised - timeline.ads[0].t, kStep, 1e-6);
    const auto requests = timeline.AdsWith("request");
    // Asserted rather than expected, because the loop below uses the request index on two arrays
    // of five entries.
    ASSERT_EQ(requests.size(), 5u);
    const char* kinds[] = {"banner", "interstitial", "interstitial", "rewarded", "native"};
    const char* units[] = {"ironcover-banner-main", "ironcover-interstitial-launch",
                           "ironcover-interstitial-victory", "ironcover-rewarded-try",
                           "ironcover-rectangle-panels"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i].kind, kinds[i]);
        // The kind alone cannot tell the two interstitials apart; the unit fixes their order,
        // launch before victory.
        EXPECT_EQ(requests[i].unit, units[i]);
        EXPECT_FALSE(requests[i].onNetworkThread);
        // The first request is due 0.3 s after initialisation and the fifth at 1.5 s. Requests go
        // out on frames, so each may be off by one step; the 1e-6 absorbs rounding.
        EXPECT_NEAR(requests[i].t - initialised, 0.3 * static_cast<double>(i + 1), kStep + 1e-6)
            << i;
    }
    // Answers come from the network's thread; the controller logs them on the main thread.
    for (const auto& a : timeline.AdsWith("loaded")) EXPECT_TRUE(a.onNetworkThread);
    EXPECT_EQ(timeline.AdsWith("loaded").size(), 5u);
    // A 1080-pixel-wide screen is three units a pixel.
    EXPECT_EQ(ads.width, 960);
    // Three times the ad's own size: a 320x50 banner gives 960x150, and the native banner's
    // 900x750 comes from 300x250.
    EXPECT_EQ(ads.height, 150);
    EXPECT_EQ(ads.Native_width, 900);
    EXPECT_EQ(ads.Native_height, 750);
    for (const char* line :
         {"Height150", "Width960", "Banner ad loaded.", "Height :750", "Width :900",
          "Nativebanner ad loaded.", "Interstitial ad loaded.", "Reward ad loaded.",
          "Banner ad received a paid event. (currency: USD, value: 1200"})
        EXPECT_GE(timeline.Count(line), 1) << line;
    EXPECT_EQ(timeline.Count("Interstitial ad loaded."), 2);
    // The last step hid the native banner and showed the banner.
    EXPECT_TRUE(ads.showBannerAdBG);
    EXPECT_FALSE(ads.showNativeAdBG);
    EXPECT_EQ(Net().VisibleBanners(), 1);
    // Two views live but one visible: hiding the native banner keeps its view instead of
    // destroying it.
    EXPECT_EQ(Net().LiveBanners(), 2);
}

TEST_F(AdsTest, FailedLoadsAreLoggedWithTheirTextAndNotRetried) {
    struct Case {
        AdFill fill;
        std::string text;
    };
    for (const Case& c : {Case{AdFill::NoFill, Options().noFillText},
                          Case{AdFill::Fail, "the simulated server is down"}}) {
        CaseWorld cw;
        engine::World& w = cw.w;
        Timeline& t = cw.t;
        engine::SimulatedAdOptionsOf(w).fill = c.fill;
        engine::SimulatedAdOptionsOf(w).failureText = "the simulated server is down";
        AdsController::Get(w);
        for (int i = 0; i < 600; ++i) w.Frame(kStep);
        EXPECT_EQ(t.Count("Banner ad failed to load with error: " + c.text), 1);
        EXPECT_EQ(t.Count("Nativebanner ad failed to load with error: " + c.text), 1);
        EXPECT_EQ(t.Count("Interstitial ad failed to load with error: " + c.text), 2);
        EXPECT_EQ(t.Count("Reward ad failed to load."), 1);
        EXPECT_EQ(t.AdsWith("request").size(), 5u);
    }
}

TEST_F(AdsTest, AShowThatFindsNothingLoadedLogsAndRequestsAtTheNextUpdate) {
    Options().fill = AdFill::NoFill;
    AdsController& ads = Ready();
    // Start-up has already requested interstitials, so the test compares with this count instead
    // of with zero. The count must be unchanged straight after the show and one higher a frame
    // later, which pins the request to the next update.
    const std::size_t before = timeline.AdsWith("request", "interstitial").size();
    ads.ShowInterstitial1();
    EXPECT_EQ(timeline.Count("Interstitial ad is not ready yet."), 1);
    EXPECT_EQ(timeline.AdsWith("request", "interstitial").size(), before);
    Frames(1);
    const auto after = timeline.AdsWith("request", "interstitial");
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back().unit, "ironcover-interstitial-launch");
    EXPECT_TRUE(timeline.AdsWith("show").empty());

    ads.ShowRewaredVideo();
    EXPECT_EQ(timeline.Count("Rewarded ad is not ready yet."), 1);
    Frames(1);
    // One request from start-up and one caused by the failed show.
    EXPECT_EQ(timeline.AdsWith("request", "rewarded").size(), 2u);
    // Asking whether one is ready never requests; the other question does when there is none.
    EXPECT_FALSE(ads.isRewaredVideo());
    EXPECT_FALSE(ads.IsRewaredVideo());
    Frames(1);
    EXPECT_EQ(timeline.AdsWith("request", "rewarded").size(), 2u);
}

TEST_F(AdsTest, AShownInterstitialOpensPaysClosesAndIsRequestedAgain) {
    AdsController& ads = Ready();
    const double shown = Now();
    ads.ShowInterstitial2();
    Run(4);
    EXPECT_EQ(timeline.Count("Interstitial ad opening."), 1);
    EXPECT_EQ(timeline.Count("Interstitial ad received a paid event. (currency: USD, value: 14000"),
              1);
    const double closed = timeline.TimeOf("Interstitial ad closed.");
    // The simulated interstitial stays up for about 3 s; the margin of three steps covers the
    // frames on which the show and the network's answers are handled.
    EXPECT_NEAR(closed - shown, 3, 3 * kStep);
    const auto requests = timeline.AdsWith("request", "interstitial");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests.back().unit, "ironcover-interstitial-victory");
    // Two requests date from start-up, so the third is the replacement. It has to come after the
    // close, not at the show, and its unit shows that the slot just used is the one refilled.
    EXPECT_GT(requests.back().t, closed);
    EXPECT_TRUE(ads.interstitial2->IsLoaded());
}

// The rewarded flow: a hook that counts its runs.
struct Reward {
    int runs = 0;
    engine::EventHook hook;
    Reward() {
        // The listener keeps a pointer to this Reward, so the object must stay where it was built
        // and outlive the frames in which the hook may run. A copy of the hook still counts in the
        // original.
        hook.AddListener([this] { ++runs; });
    }
};

TEST_F(AdsTest, TheRewardedFlowShowsTheCoverTextsAtTheirTimesAndRewardsOnlyAFullWatch) {
    AdsController& ads = Ready();
    engine::SceneObject& cover = *ads._LoadingScreen;
    auto& text = *cover.Child(0).Get<engine::Text>();
    Reward reward;
    // All times below count from this call: the cover is up at once, the ad opens at about 3 s and
    // the cover goes at about 4 s, so it overlaps the ad's first second.
    const double start = Now();
    ads.WatchVideoFunc(reward.hook);
    EXPECT_TRUE(cover.ActiveSelf());
    EXPECT_EQ(text.text, "Rewarded Video Loading Please Wait 3 Sec...");
    RunUntil([&] { return timeline.Count("Reward ad opening.") > 0; }, 5);
    EXPECT_NEAR(timeline.TimeOf("Reward ad opening.") - start, 3, 3 * kStep);
    EXPECT_TRUE(cover.ActiveSelf());
    RunUntil([&] { return !cover.ActiveSelf(); }, 3);
    EXPECT_NEAR(Now() - start, 4, 2 * kStep);
    EXPECT_EQ(text.text, "Advertisment Loading ......");
    // The ad has been open for about a second by now; opening alone must not pay.
    EXPECT_EQ(reward.runs, 0);
    Run(6);
    EXPECT_EQ(reward.runs, 1);
    EXPECT_EQ(timeline.Count("User earned Reward ad reward: 1"), 1);
    EXPECT_LT(timeline.IndexOf("User earned Reward ad reward: 1"),
              timeline.IndexOf("Reward ad closed."));
    // A new one is asked for after the close, and the slot stays: the reward does not run again.
    EXPECT_EQ(timeline.AdsWith("request", "rewarded").size(), 2u);
    // More time after the close, so that a hook run a second time by the reloaded ad or by the
    // slot still being filled would show up as 2.
    Run(3);
    EXPECT_EQ(reward.runs, 1);

    // Closed before its end: closed, no reward.
    Reward early;
    ads.WatchVideoFunc(early.hook);
    // Waits for the ad to be on screen before closing it, since the flow spends its first 3 s
    // behind the cover with nothing to close.
    RunUntil([&] { return Net().Showing(); }, 5);
    Run(1);
    EXPECT_TRUE(Net().CloseShowingAd());
    Run(8);
    // The first watch gave one close, so 2 proves that the early close was reported too. The
    // unchanged counts then show that neither the new hook nor the earlier one was paid for it.
    EXPECT_EQ(timeline.Count("Reward ad closed."), 2);
    EXPECT_EQ(early.runs, 0);
    EXPECT_EQ(reward.runs, 1);
}

TEST_F(AdsTest, TheRewardedFlowWithNoAdShowsNothingAndNeverRewards) {
    Options().fill = AdFill::NoFill;
    AdsController& ads = Ready();
    Reward reward;
    ads.WatchVideoFunc(reward.hook);
    bool coverSeen = false;
    for (int i = 0; i < 600; ++i) {
        Frames(1);
        // Sampled on each frame, because a cover that came and went would be missed by a single
        // look at the end.
        coverSeen |= ads._LoadingScreen->ActiveSelf();
    }
    EXPECT_FALSE(coverSeen);
    EXPECT_EQ(reward.runs, 0);
    EXPECT_TRUE(timeline.AdsWith("show").empty());
}

TEST_F(AdsTest, EachRewardedAdPaysTheRewardItWasShownForOnce) {
    AdsController& ads = Ready();
    // Free coins, then "try all": each of the two ads pays its own reward, once.
    Reward coins, tryAll;
    ads.WatchVideoFunc(coins.hook);
    Run(12);
    EXPECT_EQ(coins.runs, 1);
    ads.WatchVideoFunc(tryAll.hook);
    Run(12);
    EXPECT_EQ(coins.runs, 1);
    EXPECT_EQ(tryAll.runs, 1);
    // An ad shown by the network choice was started for no reward: it pays neither again.
    ads.ShowWatchVideoAD("Simnet");
    Run(12);
    EXPECT_EQ(timeline.Count("User earned Reward ad reward: 1"), 3);
    EXPECT_EQ(coins.runs, 1);
    EXPECT_EQ(tryAll.runs, 1);

    // A second flow while the first one's ad shows finds nothing loaded: the ad on the screen
    // keeps the first reward, and the second flow pays nothing.
    Reward first, second;
    ads.WatchVideoFunc(first.hook);
    Run(0.5);
    ads.WatchVideoFunc(second.hook);
    Run(12);
    EXPECT_EQ(first.runs, 1);
    EXPECT_EQ(second.runs, 0);
    EXPECT_EQ(timeline.Count("Rewarded ad is not ready yet."), 1);
}

TEST_F(AdsTest, TheNetworkChoiceShowsOnlyForTheNetworkServedHereAndRunsTheRewardHook) {
    AdsController& ads = Ready();
    Reward reward;
    ads.OnUserEarnedRewardEvent = reward.hook;
    for (const char* other : {"Sidenet", "", "simnet"}) ads.ShowWatchVideoAD(other);
    Run(4);
    EXPECT_EQ(timeline.Count("Reward ad opening."), 0);
    const double asked = Now();
    ads.ShowWatchVideoAD("Simnet");
    Run(10);
    EXPECT_NEAR(timeline.TimeOf("Reward ad opening.") - asked, 3, 3 * kStep);
    EXPECT_EQ(reward.runs, 1);
}

TEST_F(AdsTest, HidingTheNativeBannerEndsByShowingTheBannerOrRequestingOne) {
    // Offline at start: nothing is requested, so there is no banner view.
    Device().SetReachability(engine::NetworkReachability::NotReachable);
    AdsController& ads = Ready();
    EXPECT_TRUE(timeline.AdsWith("request").empty());
    // Offline, the CP objects stand in for the native banner.
    ads.ShowBannerNative();
    EXPECT_TRUE(ads._CPNativeAd->ActiveSelf());
    EXPECT_TRUE(ads._CPBannerAd->ActiveSelf());

    Device().SetReachability(engine::NetworkReachability::ViaCarrier);
    // Now online but still without a banner view, the hand-over has nothing to show and requests a
    // banner instead.
    ads.HideBannerNative();
    EXPECT_FALSE(ads._CPNativeAd->ActiveSelf());
    EXPECT_FALSE(ads._CPBannerAd->ActiveSelf());
    ASSERT_EQ(timeline.AdsWith("request", "banner").size(), 1u);
    Run(1);
    // A native banner asked for now, and hidden before it has loaded: the banner shows again.
    ads.ShowBannerNative();
    EXPECT_FALSE(ads.showBannerAdBG);
    ads.HideBannerNative();
    EXPECT_TRUE(ads.showBannerAdBG);
    EXPECT_FALSE(ads.showNativeAdBG);
    // Gives the native banner's load time to finish after the hide. The late answer must not bring
    // it on screen, and the banner returns from its existing view, so the banner requests stay at
    // 1.
    Run(1);
    EXPECT_EQ(Net().VisibleBanners(), 1);
    EXPECT_EQ(timeline.AdsWith("show", "native").size(), 0u);
    EXPECT_EQ(timeline.AdsWith("request", "banner").size(), 1u);
}

TEST(AdsBackdropTest, TheBackdropSitsByThePositionWithItsPadding) {
    struct Case {
        AdPosition p;
        float x, y;
    };
    // A 320x50 banner on a 1080x1920 screen, 30 and 15 pixels of padding: 350x65.
    const Case cases[] = {
        {AdPosition::BottomRight, 730, 1855},
        {AdPosition::TopRight, 730, 0},
        {AdPosition::BottomLeft, 0, 1855},
        {AdPosition::TopLeft, 0, 0},
        {AdPosition::Top, 365, 0},
        {AdPosition::Bottom, 365, 1855},
    };
    // With padding the box is 350x65, so the right edge gives x = 1080 - 350 = 730, the bottom
    // gives y = 1920 - 65 = 1855, and the centred positions give x = 730 / 2 = 365.
    for (const Case& c : cases) {
        const auto r = AdsController::BackdropRect(c.p, 320, 50, 30, 15, 1080, 1920);
        // Must stop the test on an empty result, as the next lines dereference it.
        ASSERT_TRUE(r) << static_cast<int>(c.p);
        EXPECT_EQ(r->x, c.x) << static_cast<int>(c.p);
        EXPECT_EQ(r->y, c.y) << static_cast<int>(c.p);
        EXPECT_EQ(r->w, 350);
        EXPECT_EQ(r->h, 65);
    }
    // The middle is taken in whole pixels: 1081 wide centres like 1080.
    EXPECT_EQ(AdsController::BackdropRect(AdPosition::Top, 320, 50, 30, 15, 1081, 1920)->x, 365);
    // A position without a backdrop yields no rectangle at all; one at 0,0 could not be told from
    // TopLeft.
    EXPECT_FALSE(AdsController::BackdropRect(AdPosition::Center, 320, 50, 30, 15, 1080, 1920));
    EXPECT_FALSE(
        AdsController::BackdropRect(static_cast<AdPosition>(9), 320, 50, 30, 15, 1080, 1920));
}

TEST_F(AdsTest, TheDrawingPassGetsABackdropPerVisibleBanner) {
    AdsController& ads = Ready();
    const auto drawn = ads.Backdrops();
    ASSERT_EQ(drawn.size(), 1u);  // the banner, at the bottom of a 1080x2400 screen
    // The banner's 960x150 pixels plus the padding of 30 and 15 give 990x165, so the box starts at
    // y = 2400 - 165 = 2235.
    EXPECT_EQ(drawn[0].w, 990);
    EXPECT_EQ(drawn[0].y, 2400 - 165);
    ads.ShowBannerNative();
    ASSERT_EQ(ads.Backdrops().size(), 1u);  // the banner hid, the native banner showed
    // The native banner's 900 pixels plus the same padding of 30.
    EXPECT_EQ(ads.Backdrops()[0].w, 930);
    EXPECT_EQ(ads.Backdrops()[0].x, 0);
}

}  // namespace
}  // namespace ads_test

namespace ads_test {
namespace {

TEST_F(AdsTest, OneControllerWithItsCoverOutlivesSceneLoadsAndASecondOneGoes) {
    AdsController& ads = Make();
    engine::Ref<engine::SceneObject> cover = ads._LoadingScreen.get();
    ASSERT_NE(cover->Parent(), nullptr);
    EXPECT_NE(cover->Parent()->Get<engine::Canvas>(), nullptr);
    world.LoadSceneFromText("Next", R"({"objects": [{"name": "A"}]})",
                            engine::LoadSceneMode::Single);
    Frames(1);
    EXPECT_EQ(&AdsController::Get(world), &ads);
    EXPECT_TRUE(cover);
    // A controller placed in scene data while one lives: it goes, the first stays published.
    world.LoadSceneFromText("Other", R"({"objects": [{"name": "Ads2",
        "behaviours": [{"type": "AdsController"}]}]})",
                            engine::LoadSceneMode::Single);
    Frames(1);
    EXPECT_EQ(AdsController::Instance.get(), &ads);
    EXPECT_EQ(world.FindAll<AdsController>(true).size(), 1u);
}

TEST(AdsTemplateTest, WithoutItsTemplateTheControllerSaysSoAndStillAnswers) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("ironcover-ads-no-template-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir / "templates");
    engine::WorldConfig config = testing_support::TestConfig();
    config.assetsDir = dir;
    engine::World w(config);
    testing_support::Capture capture;
    w.AddObserver(&capture);
    AdsController& ads = AdsController::Get(w);
    EXPECT_TRUE(capture.HasLogContaining("the ad controller is made without its template: ",
                                         engine::LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("AdsController.json", engine::LogLevel::Error));
    for (int i = 0; i < 180; ++i) w.Frame(1.0 / 60.0);
    EXPECT_TRUE(ads.isSdkInitialized);
    ads.ShowBanner();  // no unit set: the network is asked all the same
    EXPECT_EQ(&AdsController::Get(w), &ads);
    w.RemoveObserver(&capture);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ads_test
