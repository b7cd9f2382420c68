// The ad placements of the play panels: the level-won interstitial behind the cover, the native
// banner of a panel, the reward button; and what reaches the controller from the network's thread
// after the scene it would touch, or the controller itself, is gone.
#include <gtest/gtest.h>

#include <functional>

#include "ads/interstital_ads_level_win.h"
#include "ads/watch_video.h"
#include "ads_fixture.h"
#include "core/utils.h"
#include "engine/ui/overlay.h"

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
        AdsController& ads = AdsController::Get(w);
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
        AdsController& ads = AdsController::Get(w);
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
    AdsController& again = AdsController::Get(world);
    EXPECT_NE(&again, nullptr);
    EXPECT_TRUE(AdsController::Instance);
}

// A scene to change to: one button in the middle of the screen, counting its clicks.
constexpr const char* kNextScene = R"({"objects": [
  {"name": "Canvas", "behaviours": [{"type": "Canvas"}], "children": [
    {"name": "Ok", "behaviours": [
      {"type": "RectTransform", "sizeDelta": [400, 200]}, {"type": "Image"}, {"type": "Button"}
    ]}
  ]}
]})";

struct NextScene {
    static constexpr double kStep = 1.0 / 60.0;
    engine::World& w;
    int clicks = 0;
    explicit NextScene(engine::World& world) : w(world) {
        w.LoadSceneFromText("Next", kNextScene, engine::LoadSceneMode::Single);
        w.Frame(kStep);
        w.FindByPath("Canvas/Ok")->Get<engine::Button>()->onClick.AddListener([this] { ++clicks; });
    }
    engine::PointerEvent At(engine::PointerEvent::Kind kind) const {
        return {kind, {w.platform().ScreenWidth() / 2.0f, w.platform().ScreenHeight() / 2.0f}, 0};
    }
    // A finger on the button and off it again; whether the button answered.
    bool Tap() {
        const int before = clicks;
        w.QueuePointer(At(engine::PointerEvent::Kind::Press));
        w.QueuePointer(At(engine::PointerEvent::Kind::Release));
        w.Frame(kStep);
        return clicks > before;
    }
};

TEST_F(AdPlacementsTest, TheCoverComesDownWhenTheSceneChangesWhileItIsUp) {
    // Each flow of the play panels that raises the controller's cover; when it is up, and by
    // when it is down again.
    struct Case {
        const char* name;
        std::function<void(engine::World&)> start;
        double upAt, downBy;
    };
    const Case cases[] = {
        {"level-won interstitial",
         [](engine::World& w) { w.FindByPath("Canvas/Won")->SetActive(true); }, 4, 7},
        {"rewarded flow",
         [](engine::World& w) { w.FindByPath("Canvas/Bonus")->Get<engine::Button>()->Click(); }, 1,
         4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaseWorld cw;
        engine::World& w = cw.w;
        AdsController& ads = AdsController::Get(w);
        for (int i = 0; i < 180; ++i) w.Frame(kStep);
        w.LoadSceneFromText("Panels", kPanels);
        w.Frame(kStep);  // the reward button is wired on the first frame
        const double start = w.time().RealNow();
        c.start(w);
        while (w.time().RealNow() - start < c.upAt) w.Frame(kStep);
        ASSERT_TRUE(ads._LoadingScreen->ActiveSelf());
        // The player leaves the scene, and the flow's scene object with it.
        NextScene next(w);
        while (w.time().RealNow() - start < c.downBy + 2 * kStep) w.Frame(kStep);
        EXPECT_FALSE(ads._LoadingScreen->ActiveSelf());
        // Past any ad the flow showed, the next scene's button answers.
        for (int i = 0; i < 360; ++i) w.Frame(kStep);
        EXPECT_TRUE(next.Tap());
    }
}

TEST_F(AdPlacementsTest, AFullScreenAdTakesEveryTouchWhileItShows) {
    AdsController& ads = Ready();
    NextScene next(world);
    ASSERT_TRUE(next.Tap());
    // A finger already down when the ad comes up is cancelled: lifted after the ad, no click.
    world.QueuePointer(next.At(engine::PointerEvent::Kind::Press));
    Frames(1);
    ads.ShowInterstitial1();
    RunUntil([&] { return timeline.Count("Interstitial ad closed.") == 1; }, 4);
    world.QueuePointer(next.At(engine::PointerEvent::Kind::Release));
    Frames(1);
    EXPECT_EQ(next.clicks, 1);
    // Taps while the ad shows reach nothing.
    Run(1);  // the next interstitial has loaded
    ads.ShowInterstitial1();
    Frames(2);
    ASSERT_TRUE(Net().Showing());
    EXPECT_FALSE(next.Tap());
    Run(1);
    EXPECT_FALSE(next.Tap());
    // Once the ad has closed the game has its screen back.
    RunUntil([&] { return !Net().Showing(); }, 4);
    EXPECT_TRUE(next.Tap());
}

// A button over the whole screen, counting its clicks, under whatever banner is up.
constexpr const char* kUnderBanners = R"({"objects": [
  {"name": "Canvas", "behaviours": [{"type": "Canvas"}], "children": [
    {"name": "Under", "behaviours": [
      {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
      {"type": "Image"}, {"type": "Button"}
    ]}
  ]}
]})";

TEST_F(AdPlacementsTest, ATapOnAVisibleBannerIsTheBannersNotTheWidgetsUnderIt) {
    AdsController& ads = Ready();
    world.LoadSceneFromText("Under", kUnderBanners);
    Frames(1);
    int clicks = 0;
    Obj("Canvas/Under").Get<engine::Button>()->onClick.AddListener([&] { ++clicks; });
    // The banner on the screen this frame, in pointer coordinates (origin bottom left).
    auto banner = [&]() -> std::optional<engine::UIRect> {
        const float h = static_cast<float>(world.platform().ScreenHeight());
        for (const engine::OverlayRect& r : engine::OverlayOf(world).Rects())
            if (r.layer == 1) return engine::UIRect{{r.x, h - r.y - r.h}, {r.x + r.w, h - r.y}};
        return std::nullopt;
    };
    auto tap = [&](glm::vec2 down, glm::vec2 up) {
        const int before = clicks;
        world.QueuePointer({engine::PointerEvent::Kind::Press, down, 0});
        Frames(1);
        world.QueuePointer({engine::PointerEvent::Kind::Release, up, 0});
        Frames(1);
        return clicks > before;
    };
    struct Case {
        const char* name;
        std::function<void()> show;
    };
    const Case cases[] = {
        {"the banner", [&] { ads.ShowBanner(); }},
        {"the native banner", [&] { ads.ShowBannerNative(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.show();
        Run(1);
        const auto r = banner();
        ASSERT_TRUE(r) << "no banner on the screen";
        const glm::vec2 inside = r->Center(), edge = {r->min.x + 1, r->max.y - 1};
        const glm::vec2 above = {inside.x, r->max.y + 20};
        EXPECT_FALSE(tap(inside, inside));
        EXPECT_FALSE(tap(edge, edge));
        // A finger that goes down beside the banner and lifts on it lifts on the ad.
        EXPECT_FALSE(tap(above, inside));
        EXPECT_TRUE(tap(above, above));
    }
    // Once no banner is up, the same place is the game's again.
    ads.HideBannerNative();
    ads.HideBanner();
    Run(1);
    ASSERT_FALSE(banner());
    EXPECT_TRUE(tap({world.platform().ScreenWidth() / 2.0f, 10},
                    {world.platform().ScreenWidth() / 2.0f, 10}));
}

TEST_F(AdPlacementsTest, CoinsEarnedAfterTheirCountingObjectIsGoneStillReachTheStore) {
    AdsController& ads = Ready();
    Panels();
    const int coins = Utils::Coins(world);
    // The victory's bonus: 100 coins counted in by an object of the scene, then a second action.
    engine::EventHook bonus;
    bonus.AddAction(&Obj("Panels:Canvas/Label"), "GameStateManager1.AdCoins", 100);
    int after = 0;
    bonus.AddListener([&] { ++after; });
    ads.WatchVideoFunc(bonus);
    RunUntil([&] { return Net().Showing(); }, 5);
    ASSERT_TRUE(Net().Showing());
    NextScene next(world);  // the scene goes while the ad shows
    Run(7);
    EXPECT_EQ(Utils::Coins(world), coins + 100);
    EXPECT_EQ(after, 1);
    EXPECT_TRUE(
        capture.HasLogContaining("its 100 coins are paid to the store", engine::LogLevel::Info));
    // Paid once: later ads pay nothing more.
    ads.ShowWatchVideoAD("Simnet");
    Run(10);
    EXPECT_EQ(Utils::Coins(world), coins + 100);
}

}  // namespace
}  // namespace ads_test
