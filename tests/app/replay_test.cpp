// A run recorded with --record plays back through --input to the same trace, whatever touched the
// screen in it: the built-in player, an input script, or both.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "app/sim/sim.h"
#include "app/sim_fixture.h"

namespace {

using namespace sim_test;

std::string ReadAll(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

using ReplayTest = SimTest;

TEST_F(ReplayTest, ARecordedRunPlaysBackToTheSameTrace) {
    // The menu's whole way round: the script's taps and calls, then the bot in the mission;
    // and the fight alone on a screen and seed of its own, which the replay takes from the file.
    struct Case {
        const char* name;
        std::string flags;
    };
    const Case cases[] = {
        {"fight", "--scene FightDemo --seconds 45 --bot --seed 4 --screen 900x2000"},
        {"menu", "--seconds 70 --bot --input '" + std::string(IRONCOVER_ASSETS_DIR) +
                     "/demo/menu_flow_input.json'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string record = Path(std::string(c.name) + ".json");
        const std::string watch = " --watch @PlayerHealth.health --trace - --store ";
        const Result recorded =
            Sim(c.flags + " --record " + record + watch + Path(std::string(c.name) + "-a.txt"));
        ASSERT_EQ(recorded.exitCode, 0);
        // Started as the recording was; the seed, the screen and the length come from the file.
        const std::string scene = std::string(c.name) == "fight" ? "--scene FightDemo " : "";
        const Result replayed =
            Sim(scene + "--input " + record + watch + Path(std::string(c.name) + "-b.txt"));
        ASSERT_EQ(replayed.exitCode, 0);
        EXPECT_NE(recorded.out.find("\"kind\":\"bot\""), std::string::npos);
        EXPECT_EQ(WithoutRealTime(replayed.out), WithoutRealTime(recorded.out));
    }
}

TEST_F(ReplayTest, TheRecordStartsWithTheRunAndNamesEachTouchByItsFrame) {
    const std::string record = Path("r.json");
    const Result r = Sim("--scene FightDemo --seconds 1 --seed 9 --screen 500x1000 --record " +
                         record + " --store " + Path("s.txt") + " --input " +
                         Write("in.json", R"([{"t": 0.5, "press": [10, 20]}])"));
    ASSERT_EQ(r.exitCode, 0);
    const nlohmann::json doc = nlohmann::json::parse(ReadAll(record));
    ASSERT_EQ(doc.size(), 2u);
    EXPECT_EQ(doc[0], nlohmann::json::parse(
                          R"({"replay": {"seed": 9, "screen": [500, 1000], "frames": 60}})"));
    EXPECT_EQ(doc[1], nlohmann::json::parse(R"({"frame": 30, "press": [10, 20]})"));
    // Its temporary file is gone.
    for (const auto& e : fs::directory_iterator(dir))
        EXPECT_EQ(e.path().filename().string().find(".tmp-"), std::string::npos) << e.path();
}

TEST(ReplayScriptTest, FramesAndTheRecordedRunAreCheckedLikeEveryOtherKey) {
    struct Case {
        const char* text;
        const char* error;  // empty: read
    };
    const Case cases[] = {
        {R"([{"replay": {"seed": 2, "screen": [10, 20], "frames": 3}},
             {"frame": 1, "press": [1, 2], "bot": true}, {"t": 0, "release": [1, 2]}])",
         ""},
        {R"([{"frame": 1, "t": 0, "press": [1, 2]}])", "x.json: action 0: needs \"t\""},
        {R"([{"frame": -1, "press": [1, 2]}])", "x.json: action 0: \"frame\" needs a frame number"},
        {R"([{"frame": 1.5, "press": [1, 2]}])", "\"frame\" needs a frame number"},
        {R"([{"t": 0, "call": "@X", "op": "X.Y", "bot": true}])",
         "action 0: \"bot\" belongs to \"press\", \"drag\" and \"release\" only"},
        {R"([{"t": 0, "press": [1, 2], "bot": 1}])", "action 0: \"bot\" is true or false"},
        {R"([{"t": 0, "press": [1, 2]}, {"replay": {}}])", "action 1: unknown key \"replay\""},
        {R"([{"replay": {"seed": 1}, "t": 0}])", "action 0: unknown key \"t\" beside \"replay\""},
        {R"([{"replay": {"speed": 1}}])", "action 0: unknown key \"speed\" in \"replay\""},
        {R"([{"replay": {"screen": [0, 20]}}])", "\"screen\" needs [width, height]"},
        {R"([{"replay": {"frames": "many"}}])", "\"frames\" needs a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        sim::RecordedRun run;
        const auto actions = sim::ParseInputScript(c.text, "x.json", error, &run);
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        EXPECT_EQ(error, "");
        ASSERT_EQ(actions.size(), 2u);
        // Timed actions come before those of a frame number.
        EXPECT_EQ(actions[0].kind, sim::Action::Kind::Release);
        EXPECT_EQ(actions[1].frame, 1u);
        EXPECT_TRUE(actions[1].bot);
        EXPECT_EQ(run.seed, 2u);
        EXPECT_EQ(run.screen, (std::pair<int, int>{10, 20}));
        EXPECT_EQ(run.frames, 3u);
    }
}

}  // namespace
