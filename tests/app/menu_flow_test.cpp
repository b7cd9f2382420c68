// The whole way round from a fresh save: privacy notice, mission list, launch, the fight won by
// the built-in player, back to the menu, a purchase, a refused purchase and the next mission
// open, run through the real runner with the committed input script.
#include "tests/app/sim_fixture.h"

namespace sim_test {
namespace {

class MenuFlowTest : public SimTest {
protected:
    static constexpr const char* kCoins = "Canvas/MainMenuPanel/Coins/Amount";
    static constexpr const char* kPistols = "Canvas/GunSelectionPanel/PistolScreen/";

    Trace Run(const std::string& extra = "") {
        const std::string args =
            "--seconds 85 --bot --store '" + Path("settings.txt") + "' --input '" +
            IRONCOVER_ASSETS_DIR + "/demo/menu_flow_input.json' --trace - --dump-store" +
            " --watch " + kCoins + ".Text.text --watch Canvas/PrivacyPolicyPanel.active" +
            " --watch " + kPistols + "SelectButton.active --watch " + kPistols +
            "BuyButton.active --watch " + kPistols + "PriceText.active" +
            " --watch Canvas/MissionSelectionPanel/Mission1/Lock.active" +
            " --watch AdsController/Canvas/LoadingScreen.active" +
            " --watch Gameplay:Canvas/VictoryPanel/NextButton.Button.interactable " + extra;
        const Result r = Sim(args);
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 4000);
        out = r.out;
        return Trace{Lines(r.out)};
    }
    std::string out;
};

TEST_F(MenuFlowTest, FromAFreshSaveThroughAWonMissionToTheArmoryAndTheNextMission) {
    const Trace trace = Run();

    // The notice shows on the first visit and the consent closes it.
    // (Null while the boot scene runs.)
    const auto notice = trace.Watch("Canvas/PrivacyPolicyPanel", "active");
    ASSERT_GE(notice.size(), 2u);
    EXPECT_EQ(notice[1].value, true);
    EXPECT_NEAR(notice[1].t, 2, 0.1);
    EXPECT_EQ(LastAt(notice, 3.5), false);
    ASSERT_EQ(trace.StoreWrites("POLICY_ACCEPTED").size(), 1u);
    EXPECT_EQ(trace.StoreWrites("POLICY_ACCEPTED")[0].value, 1);
    EXPECT_EQ(trace.Count("event", "PrivacyPolicyAccepted"), 1);

    // Launch: the mission loads 2 s after the cover's 4 s, and is won.
    double missionAt = -1, menuAgainAt = -1;
    for (const auto& l : trace.lines)
        if (l["kind"] == "scene.load" && l["name"] == "Mission0")
            missionAt = l["t"];
        else if (l["kind"] == "scene.load" && l["name"] == "MainMenu" && missionAt > 0)
            menuAgainAt = l["t"];
    EXPECT_NEAR(missionAt, 5 + 4 + 2, 0.1);
    EXPECT_EQ(trace.Count("event", "AdShow"), 1);
    EXPECT_EQ(trace.Count("event", "PlayButton"), 1);
    EXPECT_EQ(trace.Count("event", "LevelCompleted : 0"), 1);
    ASSERT_GT(menuAgainAt, missionAt);

    // Ten coins a kill, in the store, and on the menu's label once back.
    const auto coins = trace.StoreWrites("COINS");
    ASSERT_FALSE(coins.empty());
    int earned = 0;
    for (const Sample& s : coins)
        if (s.t < menuAgainAt) earned = s.value;
    EXPECT_GT(earned, 0);
    EXPECT_EQ(earned % 10, 0);
    EXPECT_EQ(LastAt(trace.Watch(kCoins, "text"), menuAgainAt + 0.1), std::to_string(earned));

    // The revolver costs 50: the balance drops by that, and its tile shows select instead of
    // buy and price.
    const std::string pistols = std::string(kPistols);
    EXPECT_EQ(LastAt(trace.Watch(pistols + "BuyButton", "active"), 76.5), true);
    EXPECT_EQ(LastAt(trace.Watch(pistols + "PriceText", "active"), 76.5), true);
    EXPECT_EQ(coins.back().value, earned - 50);
    EXPECT_NEAR(coins.back().t, 77, 0.01);
    EXPECT_EQ(LastAt(trace.Watch(pistols + "SelectButton", "active"), 77.5), true);
    EXPECT_EQ(LastAt(trace.Watch(pistols + "BuyButton", "active"), 77.5), false);
    EXPECT_EQ(LastAt(trace.Watch(pistols + "PriceText", "active"), 77.5), false);
    EXPECT_EQ(LastAt(trace.Watch(kCoins, "text"), 77.5), std::to_string(earned - 50));

    // The rifle costs more than is left: said, and nothing changes.
    EXPECT_EQ(trace.Count("log.info", "You do not have enough coins"), 1);
    EXPECT_TRUE(trace.StoreWrites("WEAPON_SECONDARY_STATUS0").empty());
    EXPECT_TRUE(trace.StoreWrites("SECONDARY_AVAILABLE").empty());

    // Mission 1 is open and is the one the list now offers.
    EXPECT_EQ(LastAt(trace.Watch("Canvas/MissionSelectionPanel/Mission1/Lock", "active"), 84),
              false);
    EXPECT_EQ(trace.StoreWrites("SELECTED_LEVEL").back().value, 1);
    EXPECT_NE(out.find("\nLEVEL_STATUS1=1\n"), std::string::npos);
    EXPECT_NE(out.find("\nWEAPON_PRIMARY_STATUS1=1\n"), std::string::npos);
    EXPECT_NE(out.find("\nCOINS=" + std::to_string(earned - 50) + "\n"), std::string::npos);

    EXPECT_TRUE(trace.Problems().empty()) << trace.Problems().front();

    // The launch: the cover for 4 s with the first interstitial 2 s in, then the mission's
    // events in the order the launch sends them.
    const auto cover = trace.Watch("AdsController/Canvas/LoadingScreen", "active");
    EXPECT_EQ(LastAt(cover, 4.9), false);
    EXPECT_EQ(LastAt(cover, 5.1), true);
    EXPECT_EQ(LastAt(cover, 8.95), true);
    EXPECT_EQ(LastAt(cover, 9.05), false);
    const auto shows = trace.Ads("show", "interstitial");
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[0]["unit"], "ironcover-interstitial-launch");
    EXPECT_NEAR(shows[0]["t"].get<double>(), 7, 0.05);
    std::vector<std::string> events;
    for (const auto& l : trace.lines)
        if (l["kind"] == "event" && l["text"] != "Main Menu" &&
            l["text"] != "PrivacyPolicyAccepted")
            events.push_back(l["text"]);
    ASSERT_GE(events.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(events.begin(), events.begin() + 5),
              (std::vector<std::string>{"PlayButton", "AdShow", "Level 0", "LevelCompleted : 0",
                                        "AbortMission"}));

    // The victory panel: its buttons locked 3 s, then 4 s of cover with the second
    // interstitial 2 s in, then the native banner.
    double won = -1;
    for (const auto& l : trace.lines)
        if (l["kind"] == "event" && l["text"] == "LevelCompleted : 0") won = l["t"];
    const auto next = trace.Watch("Gameplay:Canvas/VictoryPanel/NextButton", "interactable");
    EXPECT_EQ(LastAt(next, won + 0.1), false);
    EXPECT_EQ(LastAt(next, won + 6.9), false);
    EXPECT_EQ(LastAt(next, won + 7.1), true);
    EXPECT_EQ(LastAt(cover, won + 2.9), false);
    EXPECT_EQ(LastAt(cover, won + 3.1), true);
    EXPECT_EQ(LastAt(cover, won + 7.1), false);
    EXPECT_EQ(shows[1]["unit"], "ironcover-interstitial-victory");
    EXPECT_NEAR(shows[1]["t"].get<double>(), won + 5, 0.05);
    const auto natives = trace.Ads("show", "native");
    ASSERT_FALSE(natives.empty());
    EXPECT_NEAR(natives.back()["t"].get<double>(), won + 7, 0.05);
    // Left through the victory panel's menu button: the mission is said abandoned there.
    double abort = -1;
    for (const auto& l : trace.lines)
        if (l["kind"] == "event" && l["text"] == "AbortMission") abort = l["t"];
    EXPECT_NEAR(abort, 72, 0.01);
    EXPECT_NEAR(menuAgainAt, 72, 0.05);
    // A purchase reaches the analytics service through the shop's hook.
    EXPECT_EQ(trace.Count("analytics.sdk", "pistol_bought"), 1);
}

// Without ads the same way round goes as before: the covers still show where the network is
// reachable, and the interstitials are either never asked for (a device without ads) or found
// not loaded at each of the two moments and asked for again at the next frame.
struct DegradedCase {
    const char* name;
    const char* flags;
    bool adsRun;
};

class MenuFlowDegradedTest : public MenuFlowTest,
                             public ::testing::WithParamInterface<DegradedCase> {};

TEST_P(MenuFlowDegradedTest, TheGameGoesOnAndOnlyTheAdsAreMissing) {
    const DegradedCase& c = GetParam();
    const Trace trace = Run(c.flags);

    const auto cover = trace.Watch("AdsController/Canvas/LoadingScreen", "active");
    double won = -1, missionAt = -1;
    for (const auto& l : trace.lines) {
        if (l["kind"] == "event" && l["text"] == "LevelCompleted : 0") won = l["t"];
        if (l["kind"] == "scene.load" && l["name"] == "Mission0") missionAt = l["t"];
    }
    EXPECT_NEAR(missionAt, 11, 0.1);
    ASSERT_GT(won, missionAt);
    for (double t : {5.1, 8.95, won + 3.1, won + 6.9}) EXPECT_EQ(LastAt(cover, t), true) << t;
    for (double t : {9.05, won + 7.1}) EXPECT_EQ(LastAt(cover, t), false) << t;
    EXPECT_TRUE(trace.Ads("show").empty());
    EXPECT_NE(out.find("\nLEVEL_STATUS1=1\n"), std::string::npos);
    EXPECT_EQ(trace.Count("log.info", "You do not have enough coins"), 1);

    std::vector<double> notReady;
    for (const auto& l : trace.lines)
        if (l["kind"] == "log.info" && l["text"] == "Interstitial ad is not ready yet.")
            notReady.push_back(l["t"]);
    if (!c.adsRun) {
        EXPECT_TRUE(notReady.empty());
        EXPECT_TRUE(trace.Ads("request").empty());
        EXPECT_TRUE(trace.Ads("loaded").empty());
        return;
    }
    ASSERT_EQ(notReady.size(), 2u);
    EXPECT_NEAR(notReady[0], 7, 0.05);
    EXPECT_NEAR(notReady[1], won + 5, 0.05);
    const char* units[] = {"ironcover-interstitial-launch", "ironcover-interstitial-victory"};
    for (int i = 0; i < 2; ++i) {
        bool askedAgain = false;
        for (const auto& r : trace.Ads("request", "interstitial"))
            askedAgain |= r["unit"] == units[i] && r["t"].get<double>() > notReady[i] &&
                          r["t"].get<double>() < notReady[i] + 0.02;
        EXPECT_TRUE(askedAgain) << units[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Flags, MenuFlowDegradedTest,
    ::testing::Values(DegradedCase{"DeviceWithoutAds", "--device 27:SomePhone:599", false},
                      DegradedCase{"NoFill", "--ads nofill", true}),
    [](const ::testing::TestParamInfo<DegradedCase>& i) { return std::string(i.param.name); });

TEST_F(MenuFlowTest, TheClockFlagTakesOnlyRealDates) {
    for (const char* bad : {"2025-02-29", "2025-13-01", "2025-1-01", "25-01-01", "2025/01/01",
                            "2025-01-01x", "+025-01-01", "2025-00-10", "0000-01-01"}) {
        const Result r = Sim(std::string("--seconds 0 --clock '") + bad + "'", true);
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.out.find("--clock needs a calendar date"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << bad;
    }
    const Result missing = Sim("--clock", true);
    EXPECT_EQ(missing.exitCode, 2);
}

TEST_F(MenuFlowTest, TheDailyRewardIsDatedByTheClockFlagAndPaysOncePerDay) {
    const std::string input = Write("input.json", R"([
        {"t": 1, "call": "Canvas/MainMenuPanel/DailyRewardButton", "op": "Button.Click"},
        {"t": 2, "call": "Canvas/DailyRewardPanel/ClaimButton", "op": "Button.Click"},
        {"t": 3, "call": "Canvas/DailyRewardPanel/ClaimButton", "op": "Button.Click"}
    ])");
    const std::string store = Path("settings.txt");
    auto day = [&](const char* date) {
        const Result r = Sim("--scene MainMenu --seconds 4 --store '" + store + "' --input '" +
                             input + "' --clock " + date + " --trace - --dump-store");
        EXPECT_EQ(r.exitCode, 0) << r.out;
        return r.out;
    };
    std::string out = day("2025-03-14");
    EXPECT_NE(out.find("\nDAILY_REWARD_DATE=20250314\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nCOINS=50\n"), std::string::npos);
    Trace t{Lines(out)};
    EXPECT_EQ(t.Count("event", "Daily Reward"), 1);
    EXPECT_EQ(t.Count("event", "Daily Reward Claimed"), 1);
    // The next day pays the second day's 100.
    out = day("2025-03-15");
    EXPECT_NE(out.find("\nCOINS=150\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\nDAILY_REWARD_STREAK=2\n"), std::string::npos);
}

}  // namespace
}  // namespace sim_test
