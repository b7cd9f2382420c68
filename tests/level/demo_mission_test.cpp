// The demo mission as shipped: assets/scenes/DemoMission.json adding "Gameplay", with the kills
// reported from outside at chosen times, as the headless runner reports them.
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

#include "core/utils.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/time.h"
#include "engine/scene/view.h"
#include "engine/ui/ui.h"
#include "hud/fader.h"
#include "level/level_progression_manager.h"
#include "player/player_controller.h"
#include "support/world_fixture.h"

namespace {

using nlohmann::json;

// Log lines, analytics events and store writes with the game time they happened at.
struct Timed : engine::EngineObserver {
    struct Entry {
        double t;
        std::string kind, text;
    };
    engine::World* world = nullptr;
    std::vector<Entry> entries;
    void Add(const char* kind, std::string text) {
        entries.push_back({world->time().Now(), kind, std::move(text)});
    }
    void OnLog(engine::LogLevel l, std::string_view t) override {
        Add(l == engine::LogLevel::Info ? "log" : "problem", std::string(t));
    }
    void OnAnalyticsEvent(std::string_view e) override { Add("event", std::string(e)); }
    void OnStoreWrite(std::string_view k, int v) override {
        Add("store", std::string(k) + "=" + std::to_string(v));
    }
    double TimeOf(const std::string& kind, const std::string& text) const {
        for (const auto& e : entries)
            if (e.kind == kind && e.text == text) return e.t;
        return -1;
    }
    std::vector<std::string> Problems() const {
        std::vector<std::string> out;
        for (const auto& e : entries)
            if (e.kind == "problem") out.push_back(e.text);
        return out;
    }
};

class DemoMissionTest : public testing_support::WorldTest {
protected:
    DemoMissionTest() {
        timed.world = &world;
        world.AddObserver(&timed);
        Utils::playerIsDead = Utils::isSwitchingPatches = false;
    }
    ~DemoMissionTest() override { world.RemoveObserver(&timed); }

    engine::SceneObject& Obj(const std::string& path) {
        engine::SceneObject* o = world.FindByPath(path);
        if (!o) throw std::runtime_error("no object " + path);
        return *o;
    }
    bool Active(const std::string& path) { return Obj(path).ActiveSelf(); }
    PlayerState State() { return Obj("DemoMission:Player").Get<PlayerController>()->playerState; }
    double Since() { return world.time().Now() - t0; }
    // Runs frames until `t` seconds after the level started.
    void RunTo(double t) {
        while (Since() < t - 1e-9) world.Frame(kStep);
    }
    // Runs frames until `pred` holds, at the latest until `by` seconds after the level started
    // (so that one miss does not throw the rest of the timeline off); the time since the level
    // started, or -1.
    template <class P>
    double When(P pred, double by) {
        for (; Since() < by; world.Frame(kStep))
            if (pred()) return Since();
        return -1;
    }
    void ReportKill() {
        engine::InvokeOperation(Obj("DemoMission:Level"), "LevelProgressionManager.EnemyDied", {});
    }
    void Touch(engine::PointerEvent::Kind kind) { world.QueuePointer({kind, {540, 1200}, 0}); }

    // Loads the mission and runs until its level has started (t0).
    void StartMission() {
        ASSERT_NE(world.LoadSceneNow("DemoMission"), nullptr);
        // The mission adds the play scene, then starts its level once the HUD is there.
        Frames(1);
        ASSERT_NE(world.GetScene("Gameplay"), nullptr);
        EXPECT_FALSE(Active("DemoMission:Level"));
        Obj("Gameplay:Fader").Get<Fader>()->OnClose.AddListener([this] {
            fades.push_back(world.time().Now());
        });
        while (!Active("DemoMission:Level")) Frames(1);
        t0 = timed.TimeOf("event", "Level 0");
        // The 0.1 s start delay ends on the sixth 1/60 s frame, a hair before 0.1 in game time.
        ASSERT_GE(t0, 0.1 - engine::kTimeTolerance);
        ASSERT_LE(t0, 0.1 + kStep);
        EXPECT_EQ(world.time().Now(), t0);
    }

    Timed timed;
    double t0 = 0;
    std::vector<double> fades;  // game times at which the bars began to close
};

TEST_F(DemoMissionTest, TwoPatchesFromStartToVictory) {
    StartMission();
    EXPECT_TRUE(Active("DemoMission:Environment/Patch0"));
    EXPECT_FALSE(Active("DemoMission:Environment/Patch1"));
    EXPECT_NEAR(Obj("DemoMission:CameraRig/Pivot").transform().LocalEulerAngles().x, 8, 1e-3);
    EXPECT_EQ(Obj("DemoMission:CameraRig/Pivot/MainCamera").Get<engine::Camera>()->fieldOfView, 40);

    // Patch 0: placed at 5 s, on cover at the last waypoint 2 s later, enemies on at 7 s.
    const glm::vec3 start0 =
        Obj("DemoMission:Environment/Patch0/PlayerStart").transform().Position();
    EXPECT_NEAR(
        When([&] { return Obj("DemoMission:Player").transform().Position() == start0; }, 5 + 0.5),
        5, kStep);
    EXPECT_NEAR(When([&] { return Active("DemoMission:Environment/Patch0/Enemy0"); }, 7 + 0.5), 7,
                2 * kStep);
    EXPECT_TRUE(Active("DemoMission:Environment/Patch0/Enemy1"));
    EXPECT_TRUE(Active("DemoMission:Environment/Patch0/EnemyRoute"));
    EXPECT_NEAR(When([&] { return State() == IsCrouch; }, 7 + 0.5), 7, 3 * kStep);

    RunTo(9);
    ReportKill();
    RunTo(10);
    ReportKill();
    // One second later the player runs on; three seconds after the last kill the bars close and
    // the second patch begins under them.
    EXPECT_NEAR(When([&] { return State() == IsSwitching; }, 11 + 0.5), 11, kStep);
    EXPECT_NEAR(When([&] { return Active("DemoMission:Environment/Patch1"); }, 13 + 0.5), 13,
                kStep);
    ASSERT_EQ(fades.size(), 1u);
    EXPECT_NEAR(fades[0] - t0, 13, kStep);
    EXPECT_TRUE(Utils::isSwitchingPatches);
    auto& top = *Obj("Gameplay:Canvas/FaderBars/Top").Get<engine::RectTransform>();
    RunTo(14.2);
    EXPECT_EQ(top.anchoredPosition, glm::vec2(0, 600));  // covered
    RunTo(16.4);
    EXPECT_TRUE(Utils::isSwitchingPatches);
    RunTo(16.6);
    EXPECT_FALSE(Utils::isSwitchingPatches);  // 3.5 s after the fade began
    RunTo(17.7);
    EXPECT_EQ(top.anchoredPosition, glm::vec2(0, 1800));  // open again

    // Patch 1: placed 5 s after its fade began, enemies at 7 s.
    const glm::vec3 start1 =
        Obj("DemoMission:Environment/Patch1/PlayerStart").transform().Position();
    EXPECT_NEAR(
        When([&] { return Obj("DemoMission:Player").transform().Position() == start1; }, 18 + 0.5),
        18, kStep);
    EXPECT_NEAR(When([&] { return Active("DemoMission:Environment/Patch1/Enemy0"); }, 20 + 0.5), 20,
                2 * kStep);
    RunTo(22);
    ReportKill();
    RunTo(23);
    ReportKill();
    EXPECT_NEAR(When([&] { return fades.size() == 2; }, 26 + 0.5), 26, kStep);

    // The last patch: complete 3 s after its fade began, won 0.1 s after that.
    const double won = When([&] { return Active("Gameplay:Canvas/VictoryPanel"); }, 30);
    EXPECT_GE(won, 29.1 - 1e-6);
    EXPECT_LE(won, 29.1 + kStep);
    EXPECT_NEAR(timed.TimeOf("log", "game complete at ui") - fades[1], 3.1, kStep);
    EXPECT_NEAR(timed.TimeOf("event", "LevelCompleted : 0") - t0, won, 1e-9);
    EXPECT_NEAR(timed.TimeOf("store", "LEVEL_STATUS1=1") - t0, won, 1e-9);
    EXPECT_EQ(Utils::LevelStatus(world, 1), 1);
    EXPECT_FALSE(Active("Gameplay:Canvas/Hud/PatchCounter/Marker2"));
}

// The touch area lives in "Gameplay" and the player in the mission, so the player's controller
// has no scene-data reference to it and must find it itself.
TEST_F(DemoMissionTest, AFingerOnTheTouchAreaRaisesThePlayerOutOfCover) {
    StartMission();
    RunTo(7.5);
    ASSERT_EQ(State(), IsCrouch);  // on cover at the path's last waypoint
    RunTo(8);
    Touch(engine::PointerEvent::Kind::Press);
    EXPECT_NEAR(When([&] { return State() == IsShooting; }, 8 + 0.5), 8, 2 * kStep);
    RunTo(8.5);
    Touch(engine::PointerEvent::Kind::Release);
    EXPECT_NEAR(When([&] { return State() == IsCrouch; }, 8.5 + 0.5), 8.5, 2 * kStep);
    RunTo(9);
    EXPECT_EQ(timed.Problems(), std::vector<std::string>{});
}

// The same mission through the headless runner, driven by an input script.
TEST(DemoMissionSim, TheRunnerPlaysTheMissionToVictory) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-demo-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The level starts 0.1 s in; the times below are from the start of the run.
    std::ofstream(dir / "input.json") << R"([
        {"t": 8.1, "press": [540, 1200]},
        {"t": 8.6, "release": [540, 1200]},
        {"t": 9.1, "call": "Level", "op": "LevelProgressionManager.EnemyDied"},
        {"t": 10.1, "call": "Level", "op": "LevelProgressionManager.EnemyDied"},
        {"t": 22.1, "call": "@LevelProgressionManager", "op": "LevelProgressionManager.EnemyDied"},
        {"t": 23.1, "call": "@LevelProgressionManager", "op": "LevelProgressionManager.EnemyDied"}
    ])";
    const std::string cmd =
        std::string(IRONCOVER_SIM_BINARY) + " --scene DemoMission --seconds 30 --trace - --input " +
        (dir / "input.json").string() + " --store " + (dir / "store.json").string() +
        " --watch @PlayerController.playerState 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = fread(buf.data(), 1, buf.size(), p)) out.append(buf.data(), n);
    const int status = pclose(p);
    fs::remove_all(dir);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << out;

    double levelStart = -1, won = -1, completedEvent = -1, unlocked = -1;
    std::vector<std::pair<double, int>> states;
    std::vector<std::string> problems;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] != '{') continue;
        const json j = json::parse(line);
        const double t = j["t"];
        const std::string kind = j["kind"];
        if (kind == "event" && j["text"] == "Level 0") levelStart = t;
        if (kind == "event" && j["text"] == "LevelCompleted : 0") completedEvent = t;
        if (kind == "log.info" && j["text"] == "game complete at ui") won = t;
        if (kind == "store" && j["key"] == "LEVEL_STATUS1" && j["value"] == 1) unlocked = t;
        if (kind == "watch") states.emplace_back(t, j["value"].get<int>());
        if (kind == "log.warn" || kind == "log.error") problems.push_back(j["text"]);
    }
    EXPECT_NEAR(levelStart, 0.1, 0.02);
    EXPECT_NEAR(won - levelStart, 29.1, 0.04);
    EXPECT_EQ(completedEvent, won);
    EXPECT_EQ(unlocked, won);
    // Running, in cover at the end of the path, risen while the finger is down, in cover again,
    // running after the wave, and so on for the second patch.
    std::vector<int> sequence;
    for (const auto& s : states) sequence.push_back(s.second);
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 2, 1, 0, 1, 0}));
    EXPECT_EQ(problems, std::vector<std::string>{});
}

}  // namespace
