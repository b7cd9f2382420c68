// The headless play script prints one line a run instead of the whole trace: it must tell a
// won mission, its kills and coins, and the health left, read off a real trace.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/app/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

std::string Summary(const std::string& args) {
    const fs::path script = fs::path(IRONCOVER_ASSETS_DIR).parent_path() / "scripts/trace-summary";
    FILE* p = popen(("python3 '" + script.string() + "' " + args + " 2>&1").c_str(), "r");
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    return std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ":" + out;
}

TEST(TraceSummaryTest, TellsAWonFightInOneLineFromItsTrace) {
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-summary-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const fs::path trace = dir / "fight.trace";
    const sim_test::Result run =
        sim_test::Sim("--scene FightDemo --bot --seconds 60 --store '" + (dir / "s.txt").string() +
                      "' --watch @PlayerHealth.health --trace '" + trace.string() + "'");
    ASSERT_EQ(run.exitCode, 0);

    // The kills are the cash signs' 10-coin payments; the health is what was left at the win.
    std::ifstream in(trace);
    int kills = 0, lastCoins = 0;
    for (std::string line; std::getline(in, line);) {
        const nlohmann::json l = nlohmann::json::parse(line);
        if (l["kind"] == "store" && l["key"] == "COINS") {
            kills += l["value"].get<int>() - lastCoins == 10;
            lastCoins = l["value"].get<int>();
        }
    }
    ASSERT_GT(kills, 0);
    const std::string out = Summary("fight '" + trace.string() + "' 0");
    EXPECT_EQ(out.rfind("0:fight: scenes FightDemo > Gameplay; mission 0 won at ", 0), 0u) << out;
    EXPECT_NE(out.find(" with health "), std::string::npos) << out;
    EXPECT_NE(out.find("; " + std::to_string(kills) + " kills, coins 0 > " +
                       std::to_string(lastCoins) + ";"),
              std::string::npos)
        << out;
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;

    // A damaged trace or a missing one is a clear error, not a summary.
    std::ofstream(dir / "bad.trace") << "{\"t\": 1, \"kind\"\n";
    const std::string bad = Summary("x '" + (dir / "bad.trace").string() + "'");
    EXPECT_EQ(bad.rfind("1:trace-summary: ", 0), 0u) << bad;
    EXPECT_NE(bad.find("bad.trace: line 1 is not JSON"), std::string::npos) << bad;
    EXPECT_EQ(Summary("x '" + (dir / "none.trace").string() + "'")
                  .rfind("1:trace-summary: cannot read", 0),
              0u);
    EXPECT_EQ(Summary("only-a-title").rfind("2:usage: trace-summary", 0), 0u);
    fs::remove_all(dir);
}

}  // namespace
