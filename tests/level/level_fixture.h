#pragma once
// A mission and a play scene small enough to read in one go, loaded from a private assets folder
// so that restarts and reloads find them by name. Frames are 1/64 s, so every wait of a whole
// number of frames ends exactly on a frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "core/utils.h"
#include "engine/scene/world.h"
#include "level/level_progression_manager.h"
#include "support/world_fixture.h"

namespace level_testing {

namespace fs = std::filesystem;
using nlohmann::json;

// Prints warnings and errors, so a failing test shows what the world complained about.
struct ErrorPrinter : engine::EngineObserver {
    void OnLog(engine::LogLevel l, std::string_view t) override {
        if (l != engine::LogLevel::Info)
            std::fprintf(stderr, "[%s] %.*s\n", engine::LogLevelName(l), static_cast<int>(t.size()),
                         t.data());
    }
};

// A throw-away assets folder: build list, clip table and the two test scenes.
struct TestAssets {
    fs::path dir;
    TestAssets() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() / ("ironcover-level-" + std::to_string(::getpid()) + "-" +
                                           info->test_suite_name() + "-" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "audio");
        Write("scenes/build.json", R"({"scenes": ["MainMenu", "TestMission", "Gameplay"]})");
        Write("scenes/MainMenu.json", R"({"objects": []})");
        Write("audio/clips.json", R"({"clips": {"music_level": {"file": "", "length": 120}}})");
    }
    ~TestAssets() { fs::remove_all(dir); }
    void Write(const std::string& rel, const std::string& text) const {
        std::ofstream(dir / rel) << text;
    }
};

// Two 3-waypoint paths 20 units long; at 100 units/s the player runs each in 0.2 s.
inline json Path(const std::string& name, float x) {
    json points = json::array();
    for (int i = 0; i < 3; ++i)
        points.push_back({{"name", "W" + std::to_string(i)}, {"position", {x, 0, 10 * i}}});
    return {{"name", name}, {"behaviours", {{{"type", "WaypointPath"}}}}, {"children", points}};
}

// The mission scene: player, rig, intro, published player and rig, two environments, start
// points, paths, enemies, and the level progression switched off until the test starts it.
inline std::string MissionScene(const json& patches) {
    json objects = json::array();
    objects.push_back({{"name", "Touch"}, {"behaviours", {{{"type", "InputManager"}}}}});
    objects.push_back({{"name", "Player"},
                       {"tag", "Player"},
                       {"rotation", {0, 37, 0}},
                       {"behaviours",
                        {{{"type", "Animator"}},
                         {{"type", "PathMover"}, {"speed", 100}, {"orientToPath", false}},
                         {{"type", "PlayerController"},
                          {"inputManager", "Touch"},
                          {"playerAnimator", "Player"},
                          {"playerModels", {"Player/Model"}}}}},
                       {"children", {{{"name", "Model"}}}}});
    objects.push_back(
        {{"name", "Rig"},
         {"behaviours", {{{"type", "CameraController"}, {"cam", "Rig/Pivot/Camera"}}}},
         {"children",
          {{{"name", "Pivot"},
            {"children",
             {{{"name", "Camera"},
               {"tag", "MainCamera"},
               {"behaviours", {{{"type", "Camera"}}}}}}}}}}});
    objects.push_back(
        {{"name", "State"},
         {"behaviours",
          {{{"type", "GameStateManager"}, {"player", "Player"}, {"cameraController", "Rig"}}}}});
    objects.push_back(
        {{"name", "Cutscene"}, {"behaviours", {{{"type", "TimelineAsset"}, {"duration", 2}}}}});
    objects.push_back({{"name", "Intro"},
                       {"behaviours",
                        {{{"type", "TimelinePlayer"}},
                         {{"type", "IntroTimeline"},
                          {"playableDirector", "Intro"},
                          {"introTimeline", "Cutscene"}}}}});
    for (int i = 0; i < 2; ++i) {
        const std::string n = std::to_string(i);
        objects.push_back({{"name", "Env" + n}, {"active", false}});
        objects.push_back(
            {{"name", "Start" + n}, {"position", {7 + i, 0, -3}}, {"rotation", {0, 90, 0}}});
        objects.push_back(Path("Path" + n, 100.0f * static_cast<float>(i)));
    }
    for (int i = 0; i < 4; ++i) {
        objects.push_back({{"name", "Enemy" + std::to_string(i)}, {"active", false}});
        objects.push_back({{"name", "Route" + std::to_string(i)}, {"active", false}});
    }
    objects.push_back({{"name", "Level"},
                       {"active", false},
                       {"behaviours",
                        {{{"type", "LevelProgressionManager"},
                          {"playerController", "Player"},
                          {"cameraController", "Rig"},
                          {"noOfPatches", patches.size()},
                          {"patches", patches}}}}});
    return json{{"objects", objects}}.dump();
}

// A patch of the mission scene with the record's defaults and one wave per entry of `waves`.
// Lists are taken as vectors: a braced single element would be a copy under one compiler and a
// one-element array under another.
inline json PatchJson(int i, std::vector<json> waves) {
    const std::string n = std::to_string(i);
    return {{"envPatch", "Env" + n},
            {"playerPos", "Start" + n},
            {"playerPath", "Path" + n},
            {"waves", json(waves)}};
}

inline json WaveJson(int noOfEnemies, float startDelay, std::vector<std::string> enemies,
                     std::vector<std::string> paths = {}) {
    return {{"noOfEnemies", noOfEnemies},
            {"startDelay", startDelay},
            {"enemies", json(enemies)},
            {"paths", json(paths)}};
}

// The play scene: the HUD with the widgets the outcome and the progression touch, audio, the
// fader and the outcome manager.
inline std::string PlayScene() {
    auto widget = [](const std::string& name, const std::string& type, bool active = true) {
        json o = {
            {"name", name}, {"active", active}, {"behaviours", {{{"type", "RectTransform"}}}}};
        if (!type.empty()) o["behaviours"].push_back({{"type", type}});
        return o;
    };
    auto group = [&](const std::string& name) {
        json g = widget(name, "");
        g["children"] = {widget("Button", "Button"), widget("C1", ""), widget("C2", ""),
                         widget("C3", ""), widget("Highlight", "", false)};
        return g;
    };
    json markers = widget("Markers", "");
    for (int i = 0; i < 4; ++i)
        markers["children"].push_back(widget("M" + std::to_string(i), "Image", false));
    json hud = widget("Hud", "");
    hud["children"] = {widget("Coins", "Text"), markers, group("Primary"), group("Secondary")};
    json pause = widget("Pause", "", false);
    pause["children"] = {widget("Music", "Toggle"), widget("Sfx", "Toggle")};
    pause["behaviours"].push_back({{"type", "PausePanel"},
                                   {"MusicToggle", "Canvas/Pause/Music"},
                                   {"SFXToggle", "Canvas/Pause/Sfx"}});
    json canvas = {{"name", "Canvas"},
                   {"behaviours", {{{"type", "Canvas"}}}},
                   {"children",
                    {hud, widget("Fade", "Image"), widget("Victory", "", false),
                     widget("Fail", "", false), pause, widget("Loading", "")}}};
    json objects = json::array();
    objects.push_back(canvas);
    objects.push_back({{"name", "AdCover"}, {"active", false}});
    objects.push_back({{"name", "UI"},
                       {"behaviours",
                        {{{"type", "UIManager"},
                          {"hudPanel", "Canvas/Hud"},
                          {"levelFailPanel", "Canvas/Fail"},
                          {"levelPausedPanel", "Canvas/Pause"},
                          {"victoryPanel", "Canvas/Victory"},
                          {"loadingPanel", "Canvas/Loading"},
                          {"mainCanvas", "Canvas"},
                          {"fader", "Canvas/Fade"},
                          {"patchCounterUI",
                           {"Canvas/Hud/Markers/M0", "Canvas/Hud/Markers/M1",
                            "Canvas/Hud/Markers/M2", "Canvas/Hud/Markers/M3"}},
                          {"coinsAmountText", "Canvas/Hud/Coins"},
                          {"primaryWeaponBtn", "Canvas/Hud/Primary/Button"},
                          {"secondaryWeaponBtn", "Canvas/Hud/Secondary/Button"}}}}});
    objects.push_back(
        {{"name", "Audio"},
         {"behaviours",
          {{{"type", "AudioSource"}},
           {{"type", "AudioManager"}, {"BGM_AS", "Audio/Music"}, {"BGM_Clip", {"music_level"}}}}},
         {"children", {{{"name", "Music"}, {"behaviours", {{{"type", "AudioSource"}}}}}}}});
    objects.push_back({{"name", "Fader"}, {"behaviours", {{{"type", "Fader"}}}}});
    objects.push_back(
        {{"name", "Outcome"},
         {"behaviours", {{{"type", "GameStateManager1"}, {"ad_Loading", "AdCover"}}}}});
    return json{{"objects", objects}}.dump();
}

class LevelTest : public ::testing::Test, private testing_support::FreshProcess {
public:
    static constexpr double kStep = 1.0 / 64.0;

protected:
    LevelTest() : world(Config()) {
        world.AddObserver(&printer);
        world.AddObserver(&capture);
        Utils::ResetFlags();
    }
    ~LevelTest() override {
        world.RemoveObserver(&capture);
        world.RemoveObserver(&printer);
        Utils::ResetFlags();
    }

    // Loads the mission (active) with `patches` and the play scene on top; runs one frame.
    void LoadLevel(std::initializer_list<json> patches) {
        assets.Write("scenes/TestMission.json", MissionScene(json(std::vector<json>(patches))));
        assets.Write("scenes/Gameplay.json", PlayScene());
        ASSERT_NE(world.LoadSceneNow("TestMission"), nullptr);
        ASSERT_NE(world.LoadSceneNow("Gameplay", engine::LoadSceneMode::Additive), nullptr);
        Frames(1);
    }
    // Switches the level progression on (the level starts) and returns it; t0 is then Now().
    LevelProgressionManager& StartLevel() {
        engine::SceneObject* o = Obj("TestMission:Level");
        o->SetActive(true);
        t0 = Now();
        return *o->Get<LevelProgressionManager>();
    }
    LevelProgressionManager& Level() {
        return *Obj("TestMission:Level")->Get<LevelProgressionManager>();
    }

    engine::SceneObject* Obj(const std::string& path) {
        engine::SceneObject* o = world.FindByPath(path);
        EXPECT_NE(o, nullptr) << path;
        return o;
    }
    template <class T>
    T& Get(const std::string& path) {
        return *Obj(path)->Get<T>();
    }

    double Now() const { return const_cast<engine::World&>(world).time().Now(); }
    // Seconds since the level started.
    double Since() const { return Now() - t0; }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kStep);
    }
    void Run(double seconds) { Frames(static_cast<int>(seconds / kStep + 0.5)); }
    // Runs until `seconds` after the level started.
    void RunTo(double seconds) {
        while (Since() + kStep / 2 < seconds) world.Frame(kStep);
    }
    // Runs frames until `pred` holds (at most `limit` seconds); returns the time since the level
    // started, or -1.
    double When(const std::function<bool()>& pred, double limit = 60) {
        for (double end = Now() + limit; Now() < end; world.Frame(kStep))
            if (pred()) return Since();
        return pred() ? Since() : -1;
    }

    TestAssets assets;
    ErrorPrinter printer;
    engine::World world;
    testing_support::Capture capture;
    double t0 = 0;

private:
    // The world must see the assets folder, which exists only once `assets` is built.
    engine::WorldConfig Config() const {
        engine::WorldConfig c = testing_support::TestConfig();
        c.assetsDir = assets.dir;
        return c;
    }
};

}  // namespace level_testing
