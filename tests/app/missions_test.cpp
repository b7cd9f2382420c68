// The ten missions are scenes of their own, written from their plan by scripts/make-missions: a
// scene edited by hand, or a plan changed without writing the scenes again, is caught here, and
// every mission starts without a complaint from its data.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "core/utils.h"
#include "tests/app/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kAssets = IRONCOVER_ASSETS_DIR;

TEST(MissionsTest, TheScenesAreWhatTheirPlanWrites) {
    const fs::path script = kAssets.parent_path() / "scripts/make-missions";
    FILE* p = popen(("python3 '" + script.string() + "' --check 2>&1").c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    const int status = pclose(p);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << out;
}

TEST(MissionsTest, EveryMissionIsItsOwnSceneAndStartsWithoutAComplaint) {
    std::ifstream in(kAssets / "scenes/build.json");
    const nlohmann::json build = nlohmann::json::parse(in);
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-missions-" + std::to_string(getpid()));
    fs::create_directories(dir);
    for (int i = 0; i <= Utils::kLastLevelIndex; ++i) {
        const std::string name = "Mission" + std::to_string(i);
        SCOPED_TRACE(name);
        // Listed by its plain name, so it is read from a file of its own name: no alias.
        int listed = 0;
        for (const nlohmann::json& entry : build["scenes"]) {
            if (entry.is_string() && entry == name) ++listed;
            EXPECT_FALSE(entry.is_object() && entry.value("name", "") == name) << "an alias";
        }
        EXPECT_EQ(listed, 1);
        EXPECT_TRUE(fs::exists(kAssets / "scenes" / (name + ".json")));

        const sim_test::Result r =
            sim_test::Sim("--scene " + name + " --bot --seconds 12 --store '" +
                          (dir / (name + ".txt")).string() + "' --trace -");
        ASSERT_EQ(r.exitCode, 0) << r.out.substr(0, 2000);
        int complaints = 0, shots = 0;
        for (const nlohmann::json& line : sim_test::Lines(r.out)) {
            const std::string kind = line.value("kind", "");
            if (kind == "log.error" || kind == "log.warn") {
                ++complaints;
                ADD_FAILURE() << line.dump();
            }
            if (kind == "audio" && line.value("clip", "") == "pistol_shot") ++shots;
        }
        EXPECT_EQ(complaints, 0);
        // Within the first seconds the player is in cover with someone to shoot at.
        EXPECT_GT(shots, 0);
    }
    fs::remove_all(dir);
}

}  // namespace
