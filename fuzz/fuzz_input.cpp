// Input scripts of the headless runner: the input is the --input file of a half-second run of
// the demo mission on a fresh save with the trace on. Promises checked: a bad script is refused
// with a message (exit 1), and any script the runner accepts plays without a crash (exit 0).
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/sim/sim.h"
#include "core/utils.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/json_mutator.h"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

constexpr const char* kScene = "DemoMission";
constexpr double kSeconds = 0.5;

struct Setup {
    fs::path input;  // the script of the current run
    fs::path save;   // the store's folder, emptied before each run
    fuzz::Vocabulary vocabulary;
};
Setup* g_setup = nullptr;

void AddObject(const engine::SceneObject& o, const std::string& parent, fuzz::Vocabulary& v) {
    const std::string path = parent.empty() ? o.Name() : parent + "/" + o.Name();
    v.paths.push_back(path);
    for (const auto& b : o.Behaviours()) v.behaviours.emplace_back(path, b->Type().name);
    for (const engine::SceneObject* c : o.Children()) AddObject(*c, path, v);
}

// Call targets, object arguments and the other values worth trying in an action, from the
// objects of the mission and of the scenes it loads in its first frames.
void AddRunnerWords(fuzz::Vocabulary& v) {
    {
        engine::WorldConfig config;
        config.persistentStore = false;
        engine::World world(config);
        if (!world.LoadSceneNow(kScene))
            fuzz::Fail(std::string("the scene ") + kScene + " does not load");
        for (int frame = 0; frame < 30; ++frame) world.Frame(1.0 / 60);
        for (const engine::Scene* scene : world.LoadedScenes())
            for (const engine::SceneObject* root : scene->Roots()) AddObject(*root, "", v);
    }
    const std::size_t objects = v.paths.size();
    for (std::size_t i = 0; i < objects; i += 3) v.paths.push_back(kScene + (":" + v.paths[i]));

    auto& by = v.byKey;
    by["t"] = {0, 0, 0.1, 0.25, kSeconds - 1.0 / 60, kSeconds, -1, 1e308, 1e-320, 1.0 / 60};
    for (const char* k : {"press", "drag", "release"})
        by[k] = {json::array({540, 1200}),     json::array({0, 0}),
                 json::array({1079, 2399}),    json::array({-1, -1}),
                 json::array({1e308, -1e308}), json::array({3.5e38, 0}),
                 json::array({540}),           json::array(),
                 json::array({"a", "b"})};
    by["network"] = {"none", "carrier", "lan", "wifi", ""};
    for (const auto& t : v.types) by["call"].push_back("@" + t);
    for (std::size_t i = 0; i < objects; ++i) by["call"].push_back(v.paths[i]);
    by["arg"] = {nullptr,      0,     -1,     1,    2147483647, -2147483648LL,
                 2147483648LL, 1e308, 3.5e38, true, "",         "Missing"};
    for (std::size_t i = 0; i < objects; i += 2) by["arg"].push_back(v.paths[i]);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_setup = new Setup;
    const fs::path dir = fuzz::ScratchDir("input");
    g_setup->input = dir / "input.json";
    g_setup->save = dir / "save";
    fs::create_directories(g_setup->save);
    g_setup->vocabulary = fuzz::RegistryVocabulary();
    AddRunnerWords(g_setup->vocabulary);
    Utils::ResetFlags();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteFile(g_setup->input, fuzz::AsText(data, size));
    sim::Options options;
    options.scene = kScene;
    options.seconds = kSeconds;
    // A script that pauses the game must not spend the budget on frames that barely move.
    options.realSeconds = kSeconds + 0.5;
    options.inputFile = g_setup->input.string();
    fuzz::RunChecked(options, g_setup->save);
    return 0;
}

IRONCOVER_JSON_MUTATOR(g_setup->vocabulary)
