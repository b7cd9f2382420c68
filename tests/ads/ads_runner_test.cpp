// The runner's view of the ads: from a fresh store the network starts off the main thread and the
// five requests go out a few tenths apart; --device and --ads change what the network does, and
// the same seed traces the same lines.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/sim_fixture.h"

namespace {

using nlohmann::json;
using sim_test::Lines;
using sim_test::Sim;

class AdsRunnerTest : public sim_test::SimTest {
protected:
    std::vector<json> Run(const std::string& flags) {
        const sim_test::Result r =
            Sim("--seconds 20 --trace - --store " + Path("store.txt") + " " + flags);
        EXPECT_EQ(r.exitCode, 0) << flags;
        return Lines(r.out);
    }
    static std::vector<json> Kind(const std::vector<json>& lines, const std::string& kind) {
        std::vector<json> out;
        for (const json& l : lines)
            if (l["kind"] == kind) out.push_back(l);
        return out;
    }
};

TEST_F(AdsRunnerTest, AFreshStoreStartsTheNetworkOffTheMainThreadThenRequestsFiveAdsApart) {
    const std::vector<json> lines = Run("");
    const auto init = Kind(lines, "ad.sdk");
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0]["thread"], "sdk");
    std::vector<json> requests;
    for (const json& l : Kind(lines, "ad"))
        if (l["what"] == "request") requests.push_back(l);
    ASSERT_EQ(requests.size(), 5u);
    const char* kinds[] = {"banner", "interstitial", "interstitial", "rewarded", "native"};
    for (std::size_t i = 0; i < requests.size(); ++i) {
        EXPECT_EQ(requests[i]["format"], kinds[i]);
        EXPECT_EQ(requests[i]["thread"], "main");
        if (i == 0) continue;
        EXPECT_NEAR(requests[i]["t"].get<double>() - requests[i - 1]["t"].get<double>(), 0.3, 0.02);
    }
    // The analytics service started too, and answered from its thread.
    const auto analytics = Kind(lines, "analytics.sdk");
    ASSERT_FALSE(analytics.empty());
    EXPECT_EQ(analytics[0]["what"], "check");
    EXPECT_EQ(analytics[0]["thread"], "sdk");
}

TEST_F(AdsRunnerTest, TheDeviceAndTheFillModeChangeWhatTheNetworkDoes) {
    // A small old phone: the network starts, but no ad is asked for.
    for (const json& l : Kind(Run("--device 27:SomePhone:599"), "ad"))
        ADD_FAILURE() << "an ad line on an excluded device: " << l;
    int failed = 0, loaded = 0;
    for (const json& l : Kind(Run("--ads nofill"), "ad")) {
        failed += l["what"] == "failed";
        loaded += l["what"] == "loaded";
    }
    EXPECT_EQ(failed, 5);
    EXPECT_EQ(loaded, 0);
}

TEST_F(AdsRunnerTest, OverlayLinesSayWhatTheAdsPutOnTheScreenWhenItChanges) {
    // Paused, game time creeps: the resume comes a second of frames after the pause.
    const std::string input = Write("pause.json", R"([
        {"t": 4, "call": "Gameplay:Outcome", "op": "GameStateManager1.LevelPaused"},
        {"t": 4.00001, "call": "Gameplay:Outcome", "op": "GameStateManager1.Resume"}
    ])");
    const auto overlay = Kind(Run("--scene DemoMission --seconds 6 --input " + input), "overlay");
    // Labels of each line, in the order drawn.
    std::vector<std::vector<std::string>> seen;
    for (std::size_t i = 0; i < overlay.size(); ++i) {
        const json& rects = overlay[i]["rects"];
        if (i > 0) {
            EXPECT_NE(rects, overlay[i - 1]["rects"]) << "a line that changed nothing";
        }
        seen.emplace_back();
        for (const json& r : rects) {
            seen.back().push_back(r["label"]);
            // Both ads sit on the bottom edge, with their backdrops: origin bottom left.
            EXPECT_EQ(r["y"], 0) << r;
            EXPECT_GT(r["w"].get<double>(), 0) << r;
        }
    }
    const std::vector<std::string> banner = {"", "Simnet test ad"};
    const std::vector<std::string> native = {"", "Simnet \u00b7 sponsored"};
    auto at = [&](const std::vector<std::string>& want, std::size_t from) {
        return std::find(seen.begin() + static_cast<std::ptrdiff_t>(std::min(from, seen.size())),
                         seen.end(), want) -
               seen.begin();
    };
    const std::size_t first = at(banner, 0), paused = at(native, first), back = at(banner, paused);
    EXPECT_LT(first, seen.size()) << "the banner with its backdrop never showed";
    EXPECT_LT(paused, seen.size()) << "the pause panel's native banner never showed";
    EXPECT_LT(back, seen.size()) << "the banner did not come back after the pause";
    // Nothing drawn, nothing said.
    EXPECT_TRUE(Kind(Run("--scene DemoMission --seconds 6 --ads nofill"), "overlay").empty());
}

TEST_F(AdsRunnerTest, BadDeviceOrFillValuesAreBadArguments) {
    for (const char* bad : {"--device 27", "--device 27:x", "--device :x:600", "--device 0:x:600",
                            "--device 27::600", "--device 27:x:0", "--ads most", "--ads"}) {
        const sim_test::Result r = Sim(std::string(bad) + " --seconds 0", true);
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_NE(r.out.find("usage:"), std::string::npos) << bad;
    }
    // The model may hold colons of its own: the level is before the first, the memory after the
    // last.
    EXPECT_EQ(Sim("--device 30:Kestrel:K1:2048 --seconds 0").exitCode, 0);
}

TEST_F(AdsRunnerTest, TheSameSeedTracesTheSameAdLines) {
    const std::string args = "--seconds 20 --trace - --seed 3 --store ";
    const sim_test::Result a = Sim(args + Path("a.txt")), b = Sim(args + Path("b.txt"));
    EXPECT_EQ(sim_test::WithoutRealTime(a.out), sim_test::WithoutRealTime(b.out));
}

}  // namespace
