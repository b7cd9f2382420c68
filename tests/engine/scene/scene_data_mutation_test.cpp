// Bad scene data must never crash the game: the real scenes, with one value at a time replaced by
// something of the wrong type or range, either load and run or fail with a clear error.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <vector>

#include "engine/scene/field_codec.h"
#include "support/world_fixture.h"

namespace {

using json = nlohmann::json;

// A file that cannot be opened leaves the text empty, and the parse then throws, failing the test
// before any mutant is made.
json ReadScene(const std::string& name) {
    std::ifstream in(std::string(IRONCOVER_ASSETS_DIR) + "/scenes/" + name + ".json");
    std::stringstream ss;
    ss << in.rdbuf();
    return json::parse(ss.str());
}

// Every value of the document, as JSON pointers.
void Collect(const json& j, const json::json_pointer& at, std::vector<json::json_pointer>& out) {
    // Containers are recorded as well as their contents, so a whole object or list can be replaced
    // too. For {"a": [1]} the places are the root, /a and /a/0.
    out.push_back(at);
    if (j.is_object())
        for (auto it = j.begin(); it != j.end(); ++it) Collect(it.value(), at / it.key(), out);
    if (j.is_array())
        for (std::size_t i = 0; i < j.size(); ++i) Collect(j[i], at / i, out);
}

json Replacement(std::mt19937& rng) {
    // The large numbers sit just past what a type can hold: 4021e39 fits a double but not a float,
    // and -2147483649 is one below the smallest 32-bit integer.
    static const json kValues[] = {nullptr,
                                   json::parse("4021e39"),
                                   3000000000LL,
                                   -2147483649LL,
                                   -1,
                                   0,
                                   json::parse("1e-40"),
                                   "",
                                   "no/such/object",
                                   "UIManager.NoSuchOp",
                                   true,
                                   json::array(),
                                   json::array({1, 2}),
                                   json::object(),
                                   json::object({{"target", "x"}})};
    // Taking the remainder directly keeps the choice the same on every standard library, which a
    // distribution object would not guarantee.
    return kValues[rng() % std::size(kValues)];
}

class SceneDataMutationTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SceneDataMutationTest, EveryMutantLoadsAndRunsOrFailsWithTheFileNamed) {
    const json original = ReadScene(GetParam());
    std::vector<json::json_pointer> places;
    Collect(original, json::json_pointer(), places);
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 rng(1234);
    int failed = 0, loaded = 0;
    for (int round = 0; round < 150; ++round) {
        json mutant = original;
        const auto& at = places[rng() % places.size()];
        // The empty pointer is the document root; that round is skipped, so slightly fewer than
        // 150 mutants may run.
        if (at.empty()) continue;
        mutant[at] = Replacement(rng);
        SCOPED_TRACE(at.to_string() + " = " + mutant[at].dump());
        // A new world per mutant keeps one bad scene from affecting the next.
        engine::World world(testing_support::TestConfig());
        try {
            world.LoadSceneFromText(GetParam(), mutant.dump(), engine::LoadSceneMode::Single);
            ++loaded;
            // Three seconds of game time, so values that are only used after loading get
            // exercised. Any exception other than SceneDataError escapes and fails the test.
            for (int f = 0; f < 30; ++f) world.Frame(0.1);
        } catch (const engine::SceneDataError& e) {
            ++failed;
            EXPECT_NE(std::string(e.what()).find(GetParam()), std::string::npos) << e.what();
        }
    }
    // Both outcomes occur, or the mutation is not reaching the loader.
    EXPECT_GT(failed, 0);
    // Checked for each scene separately, so a scene added to the list below must produce both
    // outcomes.
    EXPECT_GT(loaded, 0);
}

INSTANTIATE_TEST_SUITE_P(RealScenes, SceneDataMutationTest,
                         ::testing::Values("Boot", "MainMenu", "Gameplay", "DemoMission",
                                           "VaultYard", "EndlessRoad"));

}  // namespace
