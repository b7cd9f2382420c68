// What a frame of the fight costs per soldier: N soldiers of the shipped template, all ready, on
// a square grid 4 units apart from 20 units in front of the player, each facing the player while
// it stands and firing the default burst from one ring pool of 3N projectiles at 60 units per
// second; the player strafes along x = 6 sin(t / 2) and never fires, and the aim assist measures
// every soldier on screen each frame for a finger held in the middle of a 1280x720 view.
//
// EnemyWorkload/<N>/<contact>: contact 0 flies projectiles without a collider (nothing is hit);
// contact 1 gives them their trigger collider and puts a wall behind the player, so every shot
// ends in a contact: a soldier in the way (its shot is stopped) or the wall (it flies through).
// One iteration is one 1/60 s frame, after 600 frames of warm-up.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

#include "app/counting_new.h"
#include "engine/audio/audio.h"
#include "engine/scene/registry.h"
#include "engine/scene/world.h"
#include "player/input_manager.h"

namespace {

namespace fs = std::filesystem;

constexpr double kFrame = 1.0 / 60.0;
constexpr int kWarmUpFrames = 600;
// Two whole cycles of the default stand-and-cover loop (8 s), so every phase is weighed alike.
constexpr int kMeasuredFrames = 960;

// The player's strafe: x = 6 sin(t / 2), on the world's game time.
class BenchStrafe : public engine::Behaviour {
    IC_BEHAVIOUR(BenchStrafe)
public:
    void Update() override {
        const double t = world().time().Now();
        glm::vec3 p = transform().Position();
        p.x = static_cast<float>(6 * std::sin(t / 2));
        transform().SetPosition(p);
    }
};
IC_REGISTER(BenchStrafe, t) {
    (void)t;
}

// A sound card that plays and keeps nothing (the default device records every request for
// tests, which a long run would pile up); it counts the rifle shots, so the figures show the
// soldiers really fire.
class SilentDevice : public engine::AudioDevice {
public:
    std::size_t shots = 0;
    void Record(const engine::AudioEvent& e) override {
        shots += e.kind == engine::AudioEvent::Kind::OneShot && e.clip == "rifle_shot";
    }
};

// Counts the projectiles' contacts by their log line.
class ContactCounter : public engine::EngineObserver {
public:
    std::size_t contacts = 0;
    void OnLog(engine::LogLevel, std::string_view text) override { contacts += text == "Collided"; }
};

// An assets folder with the game's sounds, pictures and soldier, and the two bench rounds.
const fs::path& BenchAssets() {
    static const fs::path dir = [] {
        const fs::path game = IRONCOVER_ASSETS_DIR;
        const fs::path d =
            fs::temp_directory_path() / ("ironcover-enemy-bench-" + std::to_string(::getpid()));
        fs::remove_all(d);
        fs::create_directories(d / "templates");
        fs::create_directory_symlink(game / "audio", d / "audio");
        fs::create_symlink(game / "pictures.json", d / "pictures.json");
        fs::create_directory_symlink(game / "pictures", d / "pictures");
        for (const char* t : {"Soldier.json", "Healthbar.json"})
            fs::create_symlink(game / "templates" / t, d / "templates" / t);
        // Harmless rounds: a soldier in the way takes the contact but loses no health, so the
        // workload stays the same from frame to frame.
        const char* round = R"({"name": "Round", "behaviours": [
            {"type": "ProjectileMoveScript", "speed": 60, "damage": 0, "hitSFX": "bullet_hit"},
            {"type": "AudioSource"}%s]})";
        char text[512];
        std::snprintf(text, sizeof text, round, "");
        std::ofstream(d / "templates" / "BenchRound.json") << text;
        std::snprintf(text, sizeof text, round,
                      R"(, {"type": "SphereCollider", "isTrigger": true, "radius": 0.08})");
        std::ofstream(d / "templates" / "BenchRoundTrigger.json") << text;
        std::atexit([] { fs::remove_all(BenchAssets()); });
        return d;
    }();
    return dir;
}

// The managers come after the player: they look for its camera when they wake.
std::string SceneText(int n, bool contact) {
    const char* roundName = contact ? "BenchRoundTrigger" : "BenchRound";
    std::ostringstream s;
    s << R"({"objects": [
        {"name": "Touch", "behaviours": [{"type": "InputManager"}]},
        {"name": "Player", "tag": "Player", "behaviours": [
          {"type": "Animator"},
          {"type": "PlayerController", "playerState": 1, "inputManager": "Touch",
           "playerAnimator": "Player", "playerModels": ["Player/Model"]},
          {"type": "BenchStrafe"}],
         "children": [
          {"name": "Model"},
          {"name": "Rig", "position": [0, 1.6, -1.5], "behaviours": [
            {"type": "CameraController", "cam": "Player/Rig/Pivot/Camera", "playerController": "Player"}],
           "children": [
            {"name": "Pivot", "children": [
              {"name": "Camera", "tag": "MainCamera", "position": [0.7, 0.4, -3],
               "behaviours": [{"type": "Camera", "fieldOfView": 60}]}]},
            {"name": "AimPoint", "position": [0, 0, 30]}]}]},
        {"name": "Managers", "behaviours": [
          {"type": "EnemyRegistry"},
          {"type": "GameStateManager", "player": "Player", "cameraController": "Player/Rig"},
          {"type": "TargetSpecifier", "inputManager": "Touch"},
          {"type": "ObjectPooler", "poolObjectParams": [
            {"ObjectToPool": ")"
      << roundName << R"(", "poolAmount": )" << 3 * n << R"(},
            {"ObjectToPool": ")"
      << roundName << R"(", "poolAmount": 1},
            {"ObjectToPool": ")"
      << roundName << R"(", "poolAmount": 1}]}]})";
    if (contact)
        s << R"(,
        {"name": "Wall", "position": [0, 2, -8], "behaviours": [
          {"type": "BoxCollider", "size": [600, 12, 1]}]})";
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (int i = 0; i < n; ++i) {
        const float x = 4.0f * (static_cast<float>(i % side) - static_cast<float>(side - 1) / 2);
        const float z = 20.0f + 4.0f * static_cast<float>(i / side);
        s << R"(,
        {"template": "Soldier", "name": "E)"
          << i << R"(", "position": [)" << x << ", 0, " << z << R"(], "rotation": [0, 180, 0],
         "overrides": {"EnemyBehaviour.isReady": true, "EnemyBehaviour.player": "Player"}})";
    }
    s << "]}";
    return s.str();
}

void BM_EnemyWorkload(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool contact = state.range(1) != 0;
    engine::WorldConfig config;
    config.persistentStore = false;
    config.assetsDir = BenchAssets();
    config.screenWidth = 1280;
    config.screenHeight = 720;
    SilentDevice silent;
    ContactCounter contacts;
    config.observers.push_back(&contacts);
    {
        engine::World world(config);
        engine::Audio::SetDevice(&silent);
        if (!world.LoadSceneFromText("Fight", SceneText(n, contact))) {
            state.SkipWithError("the bench scene did not load");
            return;
        }
        // A finger held in the middle of the view from the first frame: past the rise lockout
        // the player stands up, so the aim assist chooses every frame.
        auto* touch = world.FindByPath("Touch")->Get<InputManager>();
        touch->OnPointerDown({{640, 360}, {0, 0}, 0, nullptr});
        for (int i = 0; i < kWarmUpFrames; ++i) world.Frame(kFrame);
        const sim::AllocationCounter counter = sim::CountingAllocations();
        silent.shots = contacts.contacts = 0;
        counter.count->store(0);
        counter.counting->store(true);
        for (auto _ : state) world.Frame(kFrame);
        counter.counting->store(false);
        const double frames = static_cast<double>(state.iterations());
        state.counters["allocs_per_frame"] = static_cast<double>(counter.count->load()) / frames;
        state.counters["shots_per_frame"] = static_cast<double>(silent.shots) / frames;
        state.counters["contacts_per_frame"] = static_cast<double>(contacts.contacts) / frames;
        state.counters["enemies"] = n;
        // Seconds of frame per soldier: the figure the goals are set in.
        state.counters["per_enemy"] = benchmark::Counter(
            static_cast<double>(n),
            benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    }
}
BENCHMARK(BM_EnemyWorkload)
    ->Name("EnemyWorkload")
    ->ArgsProduct({{10, 100, 1000}, {0, 1}})
    ->Iterations(kMeasuredFrames)
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
