// The ad controller's cover and full-screen ads across scene changes, through the real runner:
// the cover comes down on time whichever scene is up by then, a full-screen ad takes the taps
// meant for the game under it, and coins earned while the scene that was to count them went are
// still paid. Taps are real touches at the buttons' places on the default 1080x2400 screen:
// the victory panel's MENU at (540, 1699) and bonus at (540, 1521), the menu's PLAY at
// (540, 1558) and FREE COINS at (540, 932).
#include "tests/app/sim_fixture.h"

namespace sim_test::ad_cover {
namespace {

constexpr const char* kCover = "AdsController/Canvas/LoadingScreen";
constexpr const char* kMissions = "Canvas/MissionSelectionPanel";
// One frame of the runner's default step, and the three decimals of the trace.
constexpr double kFrame = 1.0 / 60 + 1e-3;

class AdCoverTest : public SimTest {
protected:
    Trace Run(const std::string& scene, const std::string& input, double seconds) {
        const fs::path data = fs::path(__FILE__).parent_path() / "data";
        fs::remove(Path("settings.txt"));  // every run on a fresh save
        const Result r =
            Sim("--scene " + scene + " --seconds " + std::to_string(seconds) + " --store '" +
                Path("settings.txt") + "' --input '" + (data / input).string() +
                "' --set POLICY_ACCEPTED=1 --set IsTut=1 --trace - --dump-store" + " --watch " +
                kCover + ".active --watch " + kMissions + ".active");
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 4000);
        out = r.out;
        return Trace{Lines(r.out)};
    }
    // Times at which a watch became `value`.
    static std::vector<double> Became(const std::vector<Sample>& s, bool value) {
        std::vector<double> at;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (s[i].value == value && (i == 0 || s[i - 1].value != value)) at.push_back(s[i].t);
        return at;
    }
    static std::vector<double> Loads(const Trace& trace, const std::string& name) {
        std::vector<double> at;
        for (const auto& l : trace.lines)
            if (l["kind"] == "scene.load" && l["name"] == name) at.push_back(l["t"]);
        return at;
    }
    static double Near(const std::vector<double>& times, double t) {
        for (double x : times)
            if (x >= t - kFrame && x <= t + 0.2) return x;
        return -1;
    }
    std::string out;
};

TEST_F(AdCoverTest, TheCoverComesDownOverASceneChangeAndTheNextSceneAnswersTaps) {
    struct Case {
        const char* name;
        const char* scene;
        const char* input;
        double seconds;
        // Scene loads made while the cover was up, each with the scene it loaded.
        std::vector<std::pair<double, const char*>> changes;
        // Taps on a button of the next scene that answer by raising the cover again.
        std::vector<double> coverTaps;
        // A tap on PLAY that opens the missions.
        double playTap;
    };
    const Case cases[] = {
        // The launch interstitial (leaving for the mission), then the bonus ad's flow (leaving
        // the victory for the menu).
        {"launch, then the victory's bonus",
         "MainMenu",
         "ad_cover_menu_input.json",
         30,
         {{7, "Mission0"}, {20, "MainMenu"}},
         {19},
         28},
        // The victory interstitial (leaving for the menu), then the free-coins flow (leaving the
        // menu for a mission), whose bonus button answers after its own victory.
        {"victory, then free coins",
         "DemoMission",
         "ad_cover_mission_input.json",
         37,
         {{8, "MainMenu"}, {16, "Mission0"}},
         {13, 32},
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Trace trace = Run(c.scene, c.input, c.seconds);
        const auto cover = trace.Watch(kCover, "active");
        for (const auto& [t, name] : c.changes) {
            SCOPED_TRACE(name);
            const double load = Near(Loads(trace, name), t);
            ASSERT_GT(load, 0);
            EXPECT_EQ(LastAt(cover, load), true);
        }
        // Every raise comes down again within the flow's 4 s, across the scene changes.
        const auto up = Became(cover, true), down = Became(cover, false);
        ASSERT_EQ(down.size(), up.size() + 1);  // the first sample is down
        for (std::size_t i = 0; i < up.size(); ++i) {
            EXPECT_GT(down[i + 1], up[i]);
            EXPECT_LE(down[i + 1] - up[i], 4 + kFrame) << "raised at " << up[i];
        }
        for (double t : c.coverTaps) EXPECT_GT(Near(up, t + 0.1), 0) << "tap at " << t;
        if (c.playTap > 0) {
            EXPECT_GT(Near(Became(trace.Watch(kMissions, "active"), true), c.playTap + 0.1), 0);
        }
    }
}

TEST_F(AdCoverTest, AFullScreenAdTakesTheTapsMeantForTheGameAndItsCoinsArePaidOnce) {
    // The victory's bonus ad, with MENU tapped while it shows and again after it closed.
    {
        SCOPED_TRACE("MENU during the bonus ad");
        const Trace trace = Run("DemoMission", "ad_bonus_input.json", 24);
        const auto shows = trace.Ads("show", "rewarded");
        const auto closes = trace.Ads("close", "rewarded");
        ASSERT_EQ(shows.size(), 1u);
        ASSERT_EQ(closes.size(), 1u);
        ASSERT_LT(shows[0]["t"].get<double>(), 18);
        ASSERT_GT(closes[0]["t"].get<double>(), 18.1);
        // The tap during the ad reached nothing; the one after it loads the menu.
        const auto menu = Loads(trace, "MainMenu");
        ASSERT_EQ(menu.size(), 1u);
        EXPECT_NEAR(menu[0], 22.1, 2 * kFrame);
        EXPECT_EQ(trace.StoreWrites("COINS").size(), 1u);
        EXPECT_NE(out.find("\nCOINS=100\n"), std::string::npos);
    }
    // Two runs whose reward's counting object left with its scene while the ad showed: the
    // victory's bonus coins, and the menu's free coins (whose pop-up is lost with the menu).
    struct Case {
        const char* scene;
        const char* input;
        double seconds;
        const char* line;
    };
    for (const Case& c : {
             Case{"MainMenu", "ad_cover_menu_input.json", 30,
                  "the target \"Outcome\" of GameStateManager1.AdCoins is gone; its 100 coins "
                  "are paid to the store"},
             Case{"DemoMission", "ad_cover_mission_input.json", 37,
                  "the target \"Menu\" of MainMenuMine.AdCoins is gone; its 100 coins are paid "
                  "to the store"},
         }) {
        SCOPED_TRACE(c.input);
        const Trace trace = Run(c.scene, c.input, c.seconds);
        EXPECT_EQ(trace.Count("log.info", c.line), 1);
        EXPECT_NE(out.find("\nCOINS=100\n"), std::string::npos);
    }
    // In the menu run PLAY was tapped during the ad too: only the tap after it opened the list.
    const Trace menu = Run("MainMenu", "ad_cover_menu_input.json", 30);
    const auto opened = Became(menu.Watch(kMissions, "active"), true);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NEAR(opened[0], 28.1, 2 * kFrame);
}

}  // namespace
}  // namespace sim_test::ad_cover
