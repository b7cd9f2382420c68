// The ad placements of the play panels: the level-won interstitial behind the cover, the native
// banner of a panel, the reward button; and what reaches the controller from the network's thread
// after the scene it would touch, or the controller itself, is gone.
#include <gtest/gtest.h>

#include "ads/interstital_ads_level_win.h"
#include "ads/watch_video.h"
#include "ads_fixture.h"

namespace ads_test {
namespace {

constexpr const char* kPanels = R"({"objects": [
  {"name": "Canvas", "behaviours": [{"type": "Canvas"}], "children": [
    {"name": "Won", "active": false, "behaviours": [
      {"type": "RectTransform"},
      {"type": "InterstitalAdsLevelWin", "btns": ["Canvas/Won/Next", null, "Canvas/Won/Menu"]}
     ], "children": [
      {"name": "Next", "behaviours": [{"type": "RectTransform"}, {"type": "Button"}]},
      {"name": "Menu", "behaviours": [{"type": "RectTransform"}, {"type": "Button"}]}
    ]},
    {"name": "Pause", "active": false, "behaviours": [
      {"type": "RectTransform"}, {"type": "NativeBanner", "bottomright": true}
    ]},
    {"name": "Bonus", "behaviours": [
      {"type": "RectTransform"}, {"type": "Button"}, {"type": "WatchVideo"}
    ]},
    {"name": "Label", "behaviours": [{"type": "RectTransform"}]}
  ]}
]})";

class AdPlacementsTest : public AdsTest {
protected:
    engine::Scene* Panels() { return world.LoadSceneFromText("Panels", kPanels); }
    engine::SceneObject& Obj(const std::string& path) { return *world.FindByPath(path); }
    bool Locked() {
        return !Obj("Canvas/Won/Next").Get<engine::Button>()->interactable &&
               !Obj("Canvas/Won/Menu").Get<engine::Button>()->interactable;
    }
};

TEST_F(AdPlacementsTest, TheLevelWonPanelLocksItsButtonsAroundTheInterstitialInRealTime) {
    struct Case {
        const char* name;
        bool online;
        double unlockedAfter;
        bool cover;
    };
    for (const Case& c :
         {Case{"network on", true, 7, true}, Case{"network off", false, 3, false}}) {
        SCOPED_TRACE(c.name);
        CaseWorld cw;
        engine::World& w = cw.w;
        Timeline& t = cw.t;
        AdsController& ads = AdsController::Get();
        for (int i = 0; i < 180; ++i) w.Frame(kStep);
        w.LoadSceneFromText("Panels", kPanels);
        auto& won = *w.FindByPath("Canvas/Won");
        int ended = 0;
        won.Get<InterstitalAdsLevelWin>()->nativeadsload.AddListener([&] { ++ended; });
        auto* next = w.FindByPath("Canvas/Won/Next")->Get<engine::Button>();
        if (!c.online) w.headless()->SetReachability(engine::NetworkReachability::NotReachable);
        // Paused: the waits are real time all the same.
        w.SetTimeScale(1e-5f);
        const double start = w.time().RealNow();
        won.SetActive(true);
        double unlocked = -1, coverOn = -1, coverOff = -1;
        for (int i = 0; i < 600; ++i) {
            w.Frame(kStep);
            const double at = w.time().RealNow() - start;
            if (unlocked < 0 && next->interactable) unlocked = at;
            const bool cover = ads._LoadingScreen->ActiveSelf();
            if (coverOn < 0 && cover) coverOn = at;
            if (coverOn >= 0 && coverOff < 0 && !cover) coverOff = at;
        }
        EXPECT_NEAR(unlocked, c.unlockedAfter, 1.5 * kStep);
        EXPECT_EQ(ended, 1);
        if (c.cover) {
            EXPECT_NEAR(coverOn, 3, 1.5 * kStep);
            EXPECT_NEAR(coverOff, 7, 1.5 * kStep);
            EXPECT_NEAR(t.TimeOf("Interstitial ad opening.") - start, 5, 3 * kStep);
        } else {
            EXPECT_LT(coverOn, 0);
            EXPECT_EQ(t.Count("Interstitial ad opening."), 0);
        }
    }
}

TEST_F(AdPlacementsTest, APanelSwitchedOffBeforeItsNativeBannerLoadedHandsBackToTheBanner) {
    Device().SetReachability(engine::NetworkReachability::NotReachable);
    AdsController& ads = Ready();  // offline: no view of either kind
    Panels();
    Device().SetReachability(engine::NetworkReachability::ViaLocalArea);
    Obj("Canvas/Pause").SetActive(true);
    EXPECT_EQ(ads._NativeBannerPostions, engine::AdPosition::BottomRight);
    ASSERT_EQ(timeline.AdsWith("request", "native").size(), 1u);
    Obj("Canvas/Pause").SetActive(false);  // before the native banner has loaded
    EXPECT_FALSE(ads._CPNativeAd->ActiveSelf());
    EXPECT_FALSE(ads._CPBannerAd->ActiveSelf());
    EXPECT_EQ(timeline.AdsWith("request", "banner").size(), 1u);
    Run(1);
    ASSERT_EQ(timeline.AdsWith("show").size(), 1u);
    EXPECT_EQ(timeline.AdsWith("show")[0].kind, "banner");
    EXPECT_EQ(Net().VisibleBanners(), 1);
}

TEST_F(AdPlacementsTest, ARewardButtonRewardsOnlyWhenAnAdWasReadyAndWatched) {
    for (const auto fill : {engine::AdFill::NoFill, engine::AdFill::Fill}) {
        engine::World w(testing_support::TestConfig());
        engine::SimulatedAdOptionsOf(w).fill = fill;
        AdsController& ads = AdsController::Get();
        for (int i = 0; i < 180; ++i) w.Frame(kStep);
        w.LoadSceneFromText("Panels", kPanels);
        engine::SceneObject& bonus = *w.FindByPath("Canvas/Bonus");
        int rewards = 0;
        bonus.Get<WatchVideo>()->RewadFunction.AddListener([&] { ++rewards; });
        w.Frame(kStep);  // the button is wired on the first frame
        bonus.Get<engine::Button>()->Click();
        bool cover = false;
        for (int i = 0; i < 720; ++i) {
            w.Frame(kStep);
            cover |= ads._LoadingScreen->ActiveSelf();
        }
        EXPECT_EQ(rewards, fill == engine::AdFill::Fill ? 1 : 0);
        EXPECT_EQ(cover, fill == engine::AdFill::Fill);
    }
}

TEST_F(AdPlacementsTest, AnswersThatArriveAfterTheirSceneOrTheControllerIsGoneTouchNothing) {
    AdsController& ads = Ready();
    Panels();
    // The opening of the next interstitial would switch off an object of the panels' scene.
    ads.OnAdOpeningEvent.AddAction(&Obj("Panels:Canvas/Label"), "SceneObject.SetActive", false);
    ads.ShowInterstitial1();
    // Unloaded at the start of the next frame; the network answers later in that frame, from its
    // thread, and the controller hears it at the frame after.
    world.UnloadScene("Panels");
    Frames(1);
    EXPECT_EQ(world.GetScene("Panels"), nullptr);
    EXPECT_EQ(timeline.Count("Interstitial ad opening."), 0);
    EXPECT_GT(world.PostedCount(), 0u);
    Frames(1);
    EXPECT_EQ(timeline.Count("Interstitial ad opening."), 1);
    EXPECT_TRUE(capture.HasLogContaining("skipped", engine::LogLevel::Warning));

    // The controller destroyed with answers on their way: they find no one.
    ads.ShowInterstitial2();
    world.Destroy(&ads.object());
    Run(4);
    EXPECT_EQ(timeline.Count("Interstitial ad opening."), 1);
    EXPECT_EQ(timeline.Count("Interstitial ad closed."), 0);
    EXPECT_FALSE(AdsController::Instance);
    // The next caller gets a new one from the template.
    AdsController& again = AdsController::Get();
    EXPECT_NE(&again, nullptr);
    EXPECT_TRUE(AdsController::Instance);
}

}  // namespace
}  // namespace ads_test
