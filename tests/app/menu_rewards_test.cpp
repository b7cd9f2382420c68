// The menu from a fresh save through the real runner: boot, the privacy notice, the ad network
// starting on its own thread, the store links, the daily reward, and the three reward buttons
// whose hooks run only for a rewarded ad watched to its end. Also a mission failed with a finger
// held down throughout.
#include <algorithm>

#include "tests/app/sim_fixture.h"

namespace sim_test {
namespace {

constexpr const char* kCover = "AdsController/Canvas/LoadingScreen";
constexpr const char* kCoverText = "AdsController/Canvas/LoadingScreen/Text";
constexpr const char* kMission5 = "Canvas/MissionSelectionPanel/Mission5";
constexpr const char* kCharacterSelect = "Canvas/GunSelectionPanel/CharacterScreen/SelectButton";
constexpr const char* kRewardedText = "Rewarded Video Loading Please Wait 3 Sec...";
constexpr const char* kCoverRestText = "Advertisment Loading ......";

// One frame of the runner's default step, and the three decimals of the trace.
constexpr double kFrame = 1.0 / 60 + 1e-3;

// Times at which a watch changed to `value`.
std::vector<double> Became(const std::vector<Sample>& s, const nlohmann::json& value) {
    std::vector<double> out;
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i].value == value && (i == 0 || s[i - 1].value != value)) out.push_back(s[i].t);
    return out;
}

double FirstTime(const Trace& trace, const std::string& kind, const std::string& text) {
    for (const nlohmann::json& l : trace.lines)
        if (l["kind"] == kind && l.value("text", "") == text) return l["t"];
    return -1;
}

class MenuRewardsTest : public SimTest {
protected:
    Trace Run(const std::string& flags) {
        const std::string watches =
            std::string(" --watch ") + kCover + ".active --watch " + kCoverText +
            ".Text.text --watch " + kMission5 + "/TryGroup/Label.Text.text --watch " + kMission5 +
            ".Button.interactable --watch " + kCharacterSelect + ".active --watch " +
            kCharacterSelect + "/Label.Text.text --watch Canvas/PrivacyPolicyPanel.active" +
            " --watch Canvas/MainMenuPanel.active --watch Canvas/GotCoinsPanel.active";
        const Result r = Sim("--seconds 37 --store '" + Path("settings.txt") + "' --input '" +
                             IRONCOVER_ASSETS_DIR + "/demo/menu_rewards_input.json' --trace -" +
                             " --dump-store" + watches + " " + flags);
        EXPECT_EQ(r.exitCode, 0) << r.out.substr(0, 4000);
        out = r.out;
        return Trace{Lines(r.out)};
    }
    std::string out;
};

TEST_F(MenuRewardsTest, AFreshSaveBootsToTheNoticeStartsTheNetworkOffTheMainThreadAndPaysRewards) {
    const Trace trace = Run("");

    // Boot, then the menu with its notice over the main panel.
    std::vector<std::string> loads;
    for (const auto& l : trace.lines)
        if (l["kind"] == "scene.load") loads.push_back(l["name"]);
    ASSERT_GE(loads.size(), 2u);
    EXPECT_EQ(loads[0], "Boot");
    EXPECT_EQ(loads[1], "MainMenu");
    const double menuAt = [&] {
        for (const auto& l : trace.lines)
            if (l["kind"] == "scene.load" && l["name"] == "MainMenu") return l["t"].get<double>();
        return -1.0;
    }();
    const auto notice = trace.Watch("Canvas/PrivacyPolicyPanel", "active");
    ASSERT_EQ(Became(notice, true).size(), 1u);
    EXPECT_NEAR(Became(notice, true)[0], menuAt, kFrame);
    EXPECT_EQ(FirstTime(trace, "event", "Main Menu"), menuAt);

    // The network starts on its own thread and answers on the main thread at the next frame;
    // the five requests follow 0.3 s apart, the first 0.3 s after.
    int inits = 0;
    for (const auto& l : trace.lines)
        if (l["kind"] == "ad.sdk" && l["what"] == "init") {
            ++inits;
            EXPECT_EQ(l["thread"], "sdk");
        }
    EXPECT_EQ(inits, 1);
    const double ready = FirstTime(trace, "log.info", "Initialization complete.");
    ASSERT_GT(ready, 0);
    const auto requests = trace.Ads("request");
    ASSERT_GE(requests.size(), 5u);
    const char* formats[] = {"banner", "interstitial", "interstitial", "rewarded", "native"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(requests[i]["format"], formats[i]);
        EXPECT_EQ(requests[i]["thread"], "main");
        EXPECT_NEAR(requests[i]["t"].get<double>(), ready + 0.3 * (i + 1), kFrame);
    }
    EXPECT_NE(requests[1]["unit"], requests[2]["unit"]);
    int checks = 0;
    for (const auto& l : trace.lines)
        if (l["kind"] == "analytics.sdk" && l["what"] == "check") {
            ++checks;
            EXPECT_EQ(l["thread"], "sdk");
        }
    EXPECT_EQ(checks, 1);

    // The consent is stored once, closes the notice and leaves the main panel open.
    ASSERT_EQ(trace.StoreWrites("POLICY_ACCEPTED").size(), 1u);
    EXPECT_EQ(trace.StoreWrites("POLICY_ACCEPTED")[0].value, 1);
    EXPECT_NEAR(trace.StoreWrites("POLICY_ACCEPTED")[0].t, 3, kFrame);
    EXPECT_EQ(trace.Count("event", "PrivacyPolicyAccepted"), 1);
    EXPECT_EQ(LastAt(notice, 3.1), false);
    EXPECT_EQ(LastAt(trace.Watch("Canvas/MainMenuPanel", "active"), 3.1), true);

    // The store links: each address, then its event.
    std::vector<std::string> urls;
    for (const auto& l : trace.lines)
        if (l["kind"] == "url") urls.push_back(l["url"]);
    ASSERT_EQ(urls.size(), 3u);
    EXPECT_EQ(urls[0].rfind("market://details?id=", 0), 0u) << urls[0];
    EXPECT_GT(urls[0].size(), std::string("market://details?id=").size());
    EXPECT_EQ(urls[1].rfind("market://search?q=pub:", 0), 0u) << urls[1];
    EXPECT_EQ(urls[2].rfind("https://", 0), 0u) << urls[2];
    for (const char* e : {"RateUsButtonClicked", "MoreGamesClicked", "PrivacyPolicyLinkClicked",
                          "Daily Reward", "Daily Reward Claimed", "Shop", "Character Selection"})
        EXPECT_EQ(trace.Count("event", e), 1) << e;
    EXPECT_NEAR(FirstTime(trace, "event", "RateUsButtonClicked"), 3.2, 1e-3);
    EXPECT_NEAR(FirstTime(trace, "event", "MoreGamesClicked"), 3.4, 1e-3);
    EXPECT_NEAR(FirstTime(trace, "event", "PrivacyPolicyLinkClicked"), 3.6, 1e-3);
    // The claim also reaches the analytics service, which is on by then.
    EXPECT_EQ(trace.Count("analytics.sdk", "daily_reward_claim"), 1);

    // Three rewarded flows, each: the cover with the rewarded text at once, the ad 3 s later,
    // the cover gone 1 s after that with its usual text back, the reward when the 5 s ad ends.
    const auto cover = trace.Watch(kCover, "active");
    const auto coverText = trace.Watch(kCoverText, "text");
    const std::vector<double> pressed = {6, 16.5, 27};
    const auto shows = trace.Ads("show", "rewarded");
    const auto rewards = trace.Ads("reward", "rewarded");
    ASSERT_EQ(Became(cover, true).size(), 3u);
    ASSERT_EQ(shows.size(), 3u);
    ASSERT_EQ(rewards.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(pressed[i]);
        const double on = Became(cover, true)[i], off = Became(cover, false)[i + 1];
        EXPECT_NEAR(on, pressed[i], kFrame);
        EXPECT_EQ(LastAt(coverText, on), kRewardedText);
        EXPECT_NEAR(shows[i]["t"].get<double>(), pressed[i] + 3, kFrame);
        EXPECT_NEAR(off, pressed[i] + 4, kFrame);
        EXPECT_EQ(LastAt(coverText, off), kCoverRestText);
        EXPECT_NEAR(rewards[i]["t"].get<double>(), pressed[i] + 3 + 5, kFrame);
    }

    // Free coins: 100 once, and the pop-up says so (the daily reward paid the first 50).
    const auto coins = trace.StoreWrites("COINS");
    ASSERT_EQ(coins.size(), 2u);
    EXPECT_EQ(coins[0].value, 50);
    EXPECT_EQ(coins[1].value, 150);
    EXPECT_NEAR(coins[1].t, 14, 2 * kFrame);
    EXPECT_EQ(trace.Count("log.info", "Coin Reward Added"), 2);
    EXPECT_EQ(Became(trace.Watch("Canvas/GotCoinsPanel", "active"), true).size(), 1u);

    // Try all: locked missions read "PLAY" and can be clicked, from the reward on; the lock
    // state in the store is untouched.
    const auto label = trace.Watch(std::string(kMission5) + "/TryGroup/Label", "text");
    const auto clickable = trace.Watch(kMission5, "interactable");
    EXPECT_EQ(LastAt(clickable, 24), false);
    EXPECT_NE(LastAt(label, 24), "PLAY");
    EXPECT_EQ(Became(label, "PLAY").size(), 1u);
    EXPECT_NEAR(Became(label, "PLAY").at(0), 24.5, 2 * kFrame);
    EXPECT_EQ(LastAt(clickable, 24.6), true);
    EXPECT_TRUE(trace.StoreWrites("LEVEL_STATUS5").empty());

    // Try a character: its select button shows, and pressing it stores the locked character.
    const auto select = trace.Watch(kCharacterSelect, "active");
    EXPECT_EQ(LastAt(select, 34.9), false);
    EXPECT_EQ(LastAt(select, 35.1), true);
    EXPECT_EQ(LastAt(trace.Watch(std::string(kCharacterSelect) + "/Label", "text"), 35.1),
              "SELECT");
    ASSERT_FALSE(trace.StoreWrites("SELECTED_CHARACTER").empty());
    EXPECT_EQ(trace.StoreWrites("SELECTED_CHARACTER").back().value, 1);
    EXPECT_EQ(out.find("CHARACTER_STATUS1="), std::string::npos);

    EXPECT_TRUE(trace.Problems().empty()) << trace.Problems().front();
}

TEST_F(MenuRewardsTest, WithNoAdToShowTheRewardButtonsShowNothingAndPayNothing) {
    const Trace trace = Run("--ads nofill");
    EXPECT_TRUE(trace.Ads("show").empty());
    EXPECT_TRUE(Became(trace.Watch(kCover, "active"), true).empty());
    EXPECT_EQ(trace.StoreWrites("COINS").size(), 1u);  // the daily reward's 50 only
    EXPECT_EQ(trace.Count("log.info", "Coin Reward Added"), 1);
    EXPECT_TRUE(Became(trace.Watch("Canvas/GotCoinsPanel", "active"), true).empty());
    EXPECT_TRUE(
        Became(trace.Watch(std::string(kMission5) + "/TryGroup/Label", "text"), "PLAY").empty());
    EXPECT_EQ(LastAt(trace.Watch(kMission5, "interactable"), 36), false);
    EXPECT_EQ(LastAt(trace.Watch(kCharacterSelect, "active"), 36), false);
    // The menu goes on: the shop still opens.
    EXPECT_EQ(trace.Count("event", "Shop"), 1);
    EXPECT_EQ(trace.Count("event", "Character Selection"), 1);
}

TEST_F(MenuRewardsTest, ARewardedAdClosedEarlyPaysNothingAndTheMenuGoesOn) {
    const Trace trace = Run("--ads noreward");
    // Each of the three ads shows and is closed 2 s into its 5, without a reward.
    const auto shows = trace.Ads("show", "rewarded");
    const auto closes = trace.Ads("close", "rewarded");
    ASSERT_EQ(shows.size(), 3u);
    ASSERT_EQ(closes.size(), 3u);
    for (std::size_t i = 0; i < shows.size(); ++i)
        EXPECT_NEAR(closes[i]["t"].get<double>() - shows[i]["t"].get<double>(), 2, kFrame) << i;
    EXPECT_TRUE(trace.Ads("reward").empty());
    EXPECT_EQ(trace.Count("log.info", "Reward ad closed."), 3);
    // The cover still comes down; none of the three rewards is paid.
    EXPECT_EQ(Became(trace.Watch(kCover, "active"), true).size(), 3u);
    EXPECT_EQ(LastAt(trace.Watch(kCover, "active"), 36), false);
    EXPECT_EQ(trace.StoreWrites("COINS").size(), 1u);  // the daily reward's 50 only
    EXPECT_TRUE(Became(trace.Watch("Canvas/GotCoinsPanel", "active"), true).empty());
    EXPECT_TRUE(
        Became(trace.Watch(std::string(kMission5) + "/TryGroup/Label", "text"), "PLAY").empty());
    EXPECT_EQ(LastAt(trace.Watch(kCharacterSelect, "active"), 36), false);
    EXPECT_TRUE(trace.Problems().empty()) << trace.Problems().front();
}

TEST_F(MenuRewardsTest, WithoutAnalyticsTheCheckFailsOnceAndEventsAreDropped) {
    const Trace trace = Run("--analytics unavailable");
    std::vector<std::string> sdk;
    for (const nlohmann::json& l : trace.lines)
        if (l["kind"] == "analytics.sdk") sdk.push_back(l["what"]);
    // The check answers, collection never comes on, and no event reaches the service.
    EXPECT_EQ(sdk, std::vector<std::string>{"check"});
    EXPECT_EQ(trace.Count("analytics.sdk", "UnavailableOther"), 1);
    EXPECT_EQ(trace.Problems(), std::vector<std::string>{"Could not resolve all analytics "
                                                         "dependencies: UnavailableOther"});
    // The game's own events and everything else go on as with the service.
    EXPECT_EQ(trace.Count("event", "Daily Reward Claimed"), 1);
    EXPECT_EQ(trace.Ads("reward", "rewarded").size(), 3u);
    EXPECT_EQ(trace.StoreWrites("COINS").size(), 2u);
}

// A finger held from the start rises in every cover and is shot down: the last mission sends its
// start and its failure by their exact names, and nothing says the mission was left.
TEST_F(MenuRewardsTest, TheLastMissionFailedSendsItsStartAndItsFailure) {
    const std::string input = Write("hold.json", R"([{"t": 0, "press": [540, 1200]}])");
    const Result r =
        Sim("--scene Mission9 --set SELECTED_LEVEL=9 --set LEVEL_STATUS9=1"
            " --seconds 60 --store '" +
            Path("settings.txt") + "' --input '" + input + "' --trace -");
    ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 4000);
    const Trace trace{Lines(r.out)};
    std::vector<std::string> events;
    for (const auto& l : trace.lines)
        if (l["kind"] == "event") events.push_back(l["text"]);
    EXPECT_EQ(events, (std::vector<std::string>{"Level 9", "LevelFailed : 9"}));
    EXPECT_LT(FirstTime(trace, "event", "Level 9"), 0.5);
}

}  // namespace
}  // namespace sim_test
