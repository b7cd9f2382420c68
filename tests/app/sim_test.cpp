// Drives the ironcover-sim binary as a user would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Result {
    int exitCode;
    std::string out;
};

// Runs the simulator with `args` (already shell-quoted where needed), capturing stdout; stderr
// is folded in when `withStderr`.
Result Sim(const std::string& args, bool withStderr = false) {
    std::string cmd =
        std::string(IRONCOVER_SIM_BINARY) + " " + args + (withStderr ? " 2>&1" : " 2>/dev/null");
    FILE* p = popen(cmd.c_str(), "r");
    std::string out;
    std::array<char, 4096> buf;
    while (size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    int status = pclose(p);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

std::vector<nlohmann::json> Lines(const std::string& out) {
    std::vector<nlohmann::json> v;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] == '{') v.push_back(nlohmann::json::parse(line));
    return v;
}

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("ironcover-sim-test-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string Path(const std::string& name) const { return (dir / name).string(); }
    std::string Write(const std::string& name, const std::string& text) const {
        std::ofstream(Path(name)) << text;
        return Path(name);
    }
    fs::path dir;
};

TEST_F(SimTest, BootShowsTheMenuAtTwoSecondsAtThreeQuarterResolution) {
    Result r = Sim("--seconds 3 --trace - --store " + Path("s.txt"));
    ASSERT_EQ(r.exitCode, 0);
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["kind"], "scene.load");
    EXPECT_EQ(lines[0]["name"], "Boot");
    bool menu = false, screen = false;
    for (const auto& l : lines) {
        if (l["kind"] == "scene.load" && l["name"] == "MainMenu") {
            menu = true;
            EXPECT_GE(l["t"].get<double>(), 2.0);
            EXPECT_LE(l["t"].get<double>(), 2.0 + 1.0 / 60 + 5e-4);  // three decimals
        }
        if (l["kind"] == "screen") {
            screen = true;
            EXPECT_EQ(l["width"], 810);
            EXPECT_EQ(l["height"], 1800);
        }
    }
    EXPECT_TRUE(menu);
    EXPECT_TRUE(screen);
}

TEST_F(SimTest, StoreValuesPersistAcrossRunsAndDumpSorted) {
    const std::string store = "--store " + Path("s.txt");
    Result first = Sim(store + " --seconds 0.1 --set COINS=5 --set ALPHA=-3 --dump-store");
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, "ALPHA=-3\nCOINS=5\n");
    Result second = Sim(store + " --seconds 0.1 --dump-store");
    EXPECT_EQ(second.out, "ALPHA=-3\nCOINS=5\n");
}

TEST_F(SimTest, GarbageStoreIsReportedKeptAsideAndTheRunGoesOn) {
    const std::string garbage = std::string("\x01\x02not a store\xff", 15);
    Write("s.txt", garbage);
    Result r = Sim("--store " + Path("s.txt") + " --seconds 0.1 --trace - --dump-store");
    ASSERT_EQ(r.exitCode, 0);
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["kind"], "log.error");
    int aside = 0;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("s.txt.damaged-", 0) == 0) {
            ++aside;
            std::ifstream in(e.path(), std::ios::binary);
            std::string kept((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(kept, garbage);
        }
    EXPECT_EQ(aside, 1);
    EXPECT_NE(r.out.find("scene.load"), std::string::npos);
}

TEST_F(SimTest, BadArgumentsPrintUsageAndExitTwo) {
    for (const char* args :
         {"--bogus", "--seconds", "--seconds -1", "--step 0", "--set COINS", "--set COINS=x",
          "--set COINS=99999999999", "--screen 10by20", "--seed -4", "--watch nodot",
          "--watch @NoSuchType.x", "--watch @PlayerController.noSuchField"}) {
        SCOPED_TRACE(args);
        Result r = Sim(args, true);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.out.find("usage: ironcover-sim"), std::string::npos);
    }
}

TEST_F(SimTest, BadFilesExitOneAndSayWhatIsWrong) {
    struct Case {
        std::string args, mention;
    };
    const std::string bad = Write("bad.json", "[{\"t\": 1, \"press\": [1]}]");
    const std::string notJson = Write("nj.json", "[{");
    const Case cases[] = {
        {"--input " + bad, "action 0"},
        {"--input " + notJson, "not valid JSON"},
        {"--input " + Path("missing.json"), "cannot open"},
        {"--scene NoSuchScene", "not in the build list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Sim(c.args + " --store " + Path("s.txt") + " --seconds 0.1", true);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find(c.mention), std::string::npos) << r.out;
    }
}

TEST_F(SimTest, ActionsThatCannotBeCarriedOutAreTraceErrors) {
    const std::string input = Write("in.json", R"([
        {"t": 0.5, "call": "@NoSuchType", "op": "NoSuchType.Go"},
        {"t": 0.5, "call": "Nowhere/Object", "op": "SceneObject.SetActive", "arg": true},
        {"t": 0.6, "call": "Preloader", "op": "SceneObject.SetActive", "arg": 3},
        {"t": 0.7, "network": "none"},
        {"t": 0.8, "press": [100, 200]},
        {"t": 0.9, "release": [100, 200]}
    ])");
    Result r = Sim("--seconds 1 --trace - --input " + input + " --store " + Path("s.txt"));
    ASSERT_EQ(r.exitCode, 0);
    int errors = 0;
    for (const auto& l : Lines(r.out))
        if (l["kind"] == "log.error" && l["text"].get<std::string>().rfind("input action", 0) == 0)
            ++errors;
    EXPECT_EQ(errors, 3);
}

TEST_F(SimTest, SameSeedInputAndStepGiveIdenticalTraces) {
    const std::string input =
        Write("in.json",
              R"([{"t": 0.25, "call": "Preloader", "op": "SceneObject.SetActive", "arg": false}])");
    auto run = [&](const std::string& tag) {
        fs::remove(Path("s" + tag));
        return Sim("--seconds 2.5 --seed 7 --step 0.02 --trace - --input " + input + " --store " +
                   Path("s" + tag) + " --watch @ResolutionScaler.targetFramRate")
            .out;
    };
    std::string a = run("a"), b = run("b");
    EXPECT_FALSE(a.empty());
    EXPECT_EQ(a, b);
    // Switching the preloader off ends its sequence: the menu never loads.
    EXPECT_EQ(a.find("MainMenu"), std::string::npos);
    EXPECT_NE(a.find("\"kind\":\"watch\",\"target\":\"@ResolutionScaler\",\"field\":"
                     "\"targetFramRate\",\"value\":60"),
              std::string::npos);
}

}  // namespace

namespace {

TEST_F(SimTest, TheDemoMissionReplaysIdentically) {
    const std::string input = std::string(IRONCOVER_ASSETS_DIR) + "/demo/demo_input.json";
    auto run = [&](const std::string& tag) {
        return Sim("--scene DemoMission --seconds 31 --seed 3 --trace - --input " + input +
                   " --store " + Path("s" + tag) +
                   " --watch @PlayerController.playerState --watch @Fader.isSwitchingPatches")
            .out;
    };
    const std::string a = run("a");
    EXPECT_EQ(a, run("b"));
    EXPECT_NE(a.find("\"kind\":\"event\",\"text\":\"LevelCompleted : 0\""), std::string::npos);
    EXPECT_EQ(a.find("log.error"), std::string::npos);
    // The level music starts (silent: the sound switches are off on a fresh save) and stops.
    EXPECT_NE(a.find("\"kind\":\"audio\",\"what\":\"play\",\"clip\":\"music_level\""),
              std::string::npos);
    EXPECT_NE(a.find("\"kind\":\"audio\",\"what\":\"stop\",\"clip\":\"music_level\""),
              std::string::npos);
}

}  // namespace
