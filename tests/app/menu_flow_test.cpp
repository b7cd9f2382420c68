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
            " --watch Canvas/MissionSelectionPanel/Mission1/Lock.active" + extra;
        const Result r = Sim(args);
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 4000);
        out = r.out;
        return Trace{Lines(r.out)};
    }
    // The last value a watch showed at or before `t`.
    static nlohmann::json At(const std::vector<Sample>& s, double t) {
        nlohmann::json v;
        for (const Sample& x : s)
            if (x.t <= t) v = x.value;
        return v;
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
    EXPECT_EQ(At(notice, 3.5), false);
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
    EXPECT_EQ(At(trace.Watch(kCoins, "text"), menuAgainAt + 0.1), std::to_string(earned));

    // The revolver costs 50: the balance drops by that, and its tile shows select instead of
    // buy and price.
    const std::string pistols = std::string(kPistols);
    EXPECT_EQ(At(trace.Watch(pistols + "BuyButton", "active"), 76.5), true);
    EXPECT_EQ(At(trace.Watch(pistols + "PriceText", "active"), 76.5), true);
    EXPECT_EQ(coins.back().value, earned - 50);
    EXPECT_NEAR(coins.back().t, 77, 0.01);
    EXPECT_EQ(At(trace.Watch(pistols + "SelectButton", "active"), 77.5), true);
    EXPECT_EQ(At(trace.Watch(pistols + "BuyButton", "active"), 77.5), false);
    EXPECT_EQ(At(trace.Watch(pistols + "PriceText", "active"), 77.5), false);
    EXPECT_EQ(At(trace.Watch(kCoins, "text"), 77.5), std::to_string(earned - 50));

    // The rifle costs more than is left: said, and nothing changes.
    EXPECT_EQ(trace.Count("log.info", "You do not have enough coins"), 1);
    EXPECT_TRUE(trace.StoreWrites("WEAPON_SECONDARY_STATUS0").empty());
    EXPECT_TRUE(trace.StoreWrites("SECONDARY_AVAILABLE").empty());

    // Mission 1 is open and is the one the list now offers.
    EXPECT_EQ(At(trace.Watch("Canvas/MissionSelectionPanel/Mission1/Lock", "active"), 84), false);
    EXPECT_EQ(trace.StoreWrites("SELECTED_LEVEL").back().value, 1);
    EXPECT_NE(out.find("\nLEVEL_STATUS1=1\n"), std::string::npos);
    EXPECT_NE(out.find("\nWEAPON_PRIMARY_STATUS1=1\n"), std::string::npos);
    EXPECT_NE(out.find("\nCOINS=" + std::to_string(earned - 50) + "\n"), std::string::npos);

    EXPECT_TRUE(trace.Problems().empty()) << trace.Problems().front();
}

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
