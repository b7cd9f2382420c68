// The built-in player on a small fight: a soldier who stands and crouches on a timer, and the
// player in cover in front of it (tests/app/data/scenes/BotFixture.json).
#include "app/sim/bot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "app/sim_fixture.h"
#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/turrets.h"
#include "engine/motion/particles.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "player/input_manager.h"
#include "player/player_controller.h"
#include "player/player_health.h"
#include "weapons/projectile_move_script.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

const fs::path kFixtureAssets = fs::path(__FILE__).parent_path() / "data";
constexpr double kFrame = 1.0 / 60.0;
constexpr float kScreenWidth = 1000, kScreenHeight = 500;

// Where a point shows on the fixture's 1000 x 500 screen, worked out by hand: the camera stands
// at (0, 1, -10) looking along +Z with a vertical field of view of 60 degrees.
glm::vec2 Projected(glm::vec3 p) {
    const float depth = p.z + 10;
    const float halfHeight = depth * std::tan(glm::radians(30.0f));
    const float halfWidth = halfHeight * kScreenWidth / kScreenHeight;
    return {kScreenWidth / 2 * (1 + p.x / halfWidth),
            kScreenHeight / 2 * (1 + (p.y - 1) / halfHeight)};
}

// ---- Through the runner ----

struct BotLine {
    double t;
    std::string what;
    float x, y;
};

std::vector<BotLine> BotLines(const std::string& trace) {
    std::vector<BotLine> v;
    for (const auto& l : Lines(trace))
        if (l["kind"] == "bot")
            v.push_back({l["t"].get<double>(), l["what"].get<std::string>(), l["x"].get<float>(),
                         l["y"].get<float>()});
    return v;
}

using BotRunTest = SimTest;

std::string FixtureRun(const std::string& extra) {
    return "--assets " + kFixtureAssets.string() + " --screen 1000x500 --bot --trace - " + extra;
}

// The soldier stands from the first frame for 1.5 s, then crouches for 2 s, and so on: it
// crouches at 1.517 and 5.017 and stands again at 3.517 and 7.017. The bot acts between 0.15 and
// 0.3 s (and a frame) after it sees the reason.
TEST_F(BotRunTest, PressesOnTheStandingEnemyAndLetsGoAsRulesSay) {
    const glm::vec2 enemy = Projected({2, 1, 10});
    struct Touch {
        const char* what;
        double after;  // game time of the reason
    };
    struct Case {
        std::string name, input;
        std::vector<Touch> touches;
        int health;  // what the bar shows at the end
    };
    const std::vector<Touch> cycle = {
        {"press", 0}, {"release", 1.517}, {"press", 3.517}, {"release", 5.017}, {"press", 7.017}};
    const Case cases[] = {
        {"in cover, on every stand, off at every crouch", "[]", cycle, 90},
        {"hurt to a third exactly",
         R"([{"t": 1, "call": "@PlayerHealth", "op": "PlayerHealth.TakeDamage", "arg": 60}])",
         cycle, 30},
        {"never in cover",
         R"([{"t": 0, "call": "Player", "op": "PlayerController.SwicthState", "arg": 0}])",
         {},
         90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(Path("s.txt"));
        Result r =
            Sim(FixtureRun("--seconds 8 --seed 5 --store " + Path("s.txt") + " --input " +
                           Write("in.json", c.input) + " --watch @PlayerController.playerState" +
                           " --watch @PlayerHealth.health"));
        ASSERT_EQ(r.exitCode, 0);
        const auto lines = BotLines(r.out);
        ASSERT_EQ(lines.size(), c.touches.size()) << r.out;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(lines[i].what, c.touches[i].what);
            EXPECT_GE(lines[i].t, c.touches[i].after + sim::Bot::kReactionMin - 1e-6);
            EXPECT_LE(lines[i].t, c.touches[i].after + sim::Bot::kReactionMax + kFrame + 1e-3);
            EXPECT_NEAR(lines[i].x, enemy.x, 0.01);
            EXPECT_NEAR(lines[i].y, enemy.y, 0.01);
        }
        const auto all = Lines(r.out);
        int health = -1;
        for (const auto& l : all)
            if (l["kind"] == "watch" && l["field"] == "health") health = l["value"];
        EXPECT_EQ(health, c.health);
        // The presses reach the touch area as a finger's would: the player rises after each one.
        for (const auto& press : lines) {
            if (press.what != "press") continue;
            bool rose = false;
            for (const auto& l : all)
                rose |= l["kind"] == "watch" && l["field"] == "playerState" && l["value"] == 2 &&
                        l["t"].get<double>() > press.t && l["t"].get<double>() < press.t + 0.6;
            EXPECT_TRUE(rose) << press.t;
        }
    }
}

// FightDemo as shipped, from a fresh store in `dir`, for 240 s of game time.
Result FightDemo(const fs::path& dir, const std::string& tag, const std::string& extra) {
    return Sim("--scene FightDemo --seconds 240 --trace - --watch @PlayerHealth.health --store " +
               (dir / ("store-" + tag)).string() + " " + extra);
}

// The outcome event of a run ("LevelCompleted : 0" or "LevelFailed : 0"), empty while none came,
// and the health the player's bar showed last.
struct Outcome {
    std::string event;
    int health = -1;
    std::vector<BotLine> touches;
};

Outcome OutcomeOf(const Result& r) {
    Outcome o;
    for (const auto& l : Lines(r.out)) {
        if (l["kind"] == "event" && l["text"].get<std::string>().starts_with("Level") &&
            l["text"] != "Level 0")
            o.event = l["text"];
        if (l["kind"] == "watch" && l["field"] == "health") o.health = l["value"];
    }
    o.touches = BotLines(r.out);
    return o;
}

TEST_F(BotRunTest, WinsTheFightOnEverySeedHurtLessThanAFingerHeldThroughout) {
    const Outcome held = OutcomeOf(FightDemo(
        dir, "held", "--input " + Write("held.json", R"([{"t": 0, "press": [540, 1200]}])")));
    ASSERT_EQ(held.event, "LevelFailed : 0");
    for (int seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        const Outcome bot =
            OutcomeOf(FightDemo(dir, std::to_string(seed), "--bot --seed " + std::to_string(seed)));
        EXPECT_EQ(bot.event, "LevelCompleted : 0");
        EXPECT_GT(bot.health, held.health);
        EXPECT_GE(bot.health, 40);
    }
}

// Hit down to 30 of 100 while risen at the first cover: it drops back, and it still comes out
// again and fights the mission to its end instead of waiting in cover for ever.
TEST_F(BotRunTest, BelowAThirdOfItsHealthItComesOutAgainAndTheMissionEnds) {
    const std::string hurt =
        R"([{"t": 3.5, "call": "@PlayerHealth", "op": "PlayerHealth.TakeDamage", "arg": 70}])";
    for (int seed : {1, 2}) {
        SCOPED_TRACE(seed);
        const Outcome o = OutcomeOf(FightDemo(
            dir, "hurt" + std::to_string(seed),
            "--bot --seed " + std::to_string(seed) + " --input " + Write("hurt.json", hurt)));
        EXPECT_FALSE(o.event.empty());
        int pressesAfter = 0;
        for (const BotLine& t : o.touches) pressesAfter += t.what == "press" && t.t > 3.5;
        EXPECT_GE(pressesAfter, 2);
        EXPECT_LE(o.health, 30);
    }
}

TEST_F(BotRunTest, TheSameSeedPlaysTheSame) {
    auto run = [&](int seed, const std::string& tag) {
        return WithoutRealTime(Sim(FixtureRun("--seconds 8 --seed " + std::to_string(seed) +
                                              " --store " + Path("s" + tag)))
                                   .out);
    };
    const std::string a = run(5, "a");
    EXPECT_NE(a.find("\"kind\":\"bot\""), std::string::npos);
    EXPECT_EQ(a, run(5, "b"));
    // The reaction times are drawn from the seeded random source.
    EXPECT_NE(a, run(6, "c"));
}

// ---- In the test's own world ----

// The fixture with the soldier kept standing (it never becomes ready) and a second one on the
// left, so a test moves them between postures itself.
std::string TwoStandingSoldiers() {
    std::ifstream in(kFixtureAssets / "scenes" / "BotFixture.json");
    nlohmann::json scene = nlohmann::json::parse(in);
    auto& objects = scene["objects"];
    for (auto& o : objects)
        if (o["name"] == "Enemy") o["behaviours"][0]["isReady"] = false;
    std::string copy;
    for (const auto& o : objects)
        if (o["name"] == "Enemy") copy = o.dump();
    // Its references to its own parts name the copy.
    for (auto at = copy.find("\"Enemy/"); at != std::string::npos; at = copy.find("\"Enemy/", at))
        copy.replace(at, 7, "\"Left/");
    nlohmann::json left = nlohmann::json::parse(copy);
    left["name"] = "Left";
    left["position"] = {-4, 0, 10};
    objects.push_back(left);
    return scene.dump();
}

// A world of its own with the bot looking at it.
class Fight {
public:
    Fight() : world(Config()) {
        Utils::playerIsDead = Utils::paused = Utils::isSwitchingPatches = false;
        world.LoadSceneFromText("BotFixture", TwoStandingSoldiers(), engine::LoadSceneMode::Single);
        right = world.FindByPath("Enemy")->Get<EnemyHealth>();
        left = world.FindByPath("Left")->Get<EnemyHealth>();
    }
    static engine::WorldConfig Config() {
        engine::WorldConfig c;
        c.persistentStore = false;
        c.assetsDir = kFixtureAssets;
        c.screenWidth = static_cast<int>(kScreenWidth);
        c.screenHeight = static_cast<int>(kScreenHeight);
        return c;
    }
    // Frames with the bot looking before each, as the runner does; returns its touches.
    std::vector<engine::PointerEvent> Play(double seconds) {
        std::vector<engine::PointerEvent> touches;
        for (int i = 0; i < static_cast<int>(seconds / kFrame + 0.5); ++i) {
            if (auto t = bot.Step(world)) touches.push_back(*t);
            world.Frame(kFrame);
        }
        return touches;
    }
    static glm::vec2 Seen(const EnemyHealth* e) {
        return Projected(e->object().Find("Aim")->transform().Position());
    }
    static void ExpectTouch(const engine::PointerEvent& t, engine::PointerEvent::Kind kind,
                            glm::vec2 at) {
        EXPECT_EQ(t.kind, kind);
        EXPECT_NEAR(t.position.x, at.x, 0.01);
        EXPECT_NEAR(t.position.y, at.y, 0.01);
    }

    engine::World world;
    sim::Bot bot;
    EnemyHealth* right = nullptr;
    EnemyHealth* left = nullptr;
};

class BotTest : public ::testing::Test, public Fight {};

using Kind = engine::PointerEvent::Kind;

TEST_F(BotTest, PressesOnTheStandingEnemyNearestTheMiddleAndFollowsItWhileHeld) {
    auto touches = Play(0.5);
    ASSERT_EQ(touches.size(), 1u);
    ExpectTouch(touches[0], Kind::Press, Seen(right));  // 43 px from the middle, against 87
    EXPECT_TRUE(world.FindByPath("TouchCanvas/TouchArea")->Get<InputManager>()->onHold);

    // It walks: the finger goes with it.
    right->transform().SetPosition({3, 0, 10});
    touches = Play(0.1);
    ASSERT_EQ(touches.size(), 1u);
    ExpectTouch(touches[0], Kind::Drag, Seen(right));

    // Down in cover: over to the one still standing, without lifting the finger.
    right->UpdateHealthBarPos(true);
    touches = Play(0.5);
    ASSERT_EQ(touches.size(), 1u);
    ExpectTouch(touches[0], Kind::Drag, Seen(left));

    // It stays on that one, even when the first has stood up again and that one walks past it.
    right->UpdateHealthBarPos(false);
    left->transform().SetPosition({4, 0, 10});
    touches = Play(0.5);
    ASSERT_EQ(touches.size(), 1u);
    ExpectTouch(touches[0], Kind::Drag, Seen(left));

    // Nobody standing: the finger lifts where it was, after a moment.
    right->UpdateHealthBarPos(true);
    left->UpdateHealthBarPos(true);
    EXPECT_TRUE(Play(sim::Bot::kReactionMin - 2 * kFrame).empty());
    touches = Play(sim::Bot::kReactionMax);
    ASSERT_EQ(touches.size(), 1u);
    ExpectTouch(touches[0], Kind::Release, Seen(left));
}

TEST(BotSightTest, OnlyAnEnemyThePlayerCanSeeStandingAndTouchIsPressedOn) {
    struct Case {
        const char* name;
        std::function<void(EnemyHealth&)> change;  // done to both soldiers
        bool pressed;
    };
    const Case cases[] = {
        {"standing", [](EnemyHealth&) {}, true},
        {"crouched", [](EnemyHealth& e) { e.UpdateHealthBarPos(true); }, false},
        {"dead", [](EnemyHealth& e) { e.isDead = true; }, false},
        {"switched off", [](EnemyHealth& e) { e.object().SetActive(false); }, false},
        {"behind the camera",
         [](EnemyHealth& e) { e.transform().SetPosition(e.transform().Position() * -3.0f); },
         false},
        {"off the side of the screen",
         [](EnemyHealth& e) {
             e.transform().Translate({60, 0, 0});
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Fight fresh;
        c.change(*fresh.right);
        c.change(*fresh.left);
        EXPECT_EQ(!fresh.Play(1).empty(), c.pressed);
    }
}

TEST_F(BotTest, AButtonDrawnOverTheEnemyIsNotPressed) {
    // A 40-pixel button over the right soldier; the left one stays clear of it.
    engine::SceneObject* canvas = world.FindByPath("TouchCanvas");
    engine::SceneObject* button = world.CreateObject("Pause", canvas);
    auto* rect = button->AddBehaviour<engine::RectTransform>();
    rect->anchoredPosition = Seen(right) - glm::vec2(kScreenWidth, kScreenHeight) / 2.0f;
    rect->sizeDelta = {40, 40};
    button->AddBehaviour<engine::Image>();
    button->AddBehaviour<engine::Button>();
    const auto touches = Play(0.5);
    ASSERT_EQ(touches.size(), 1u);
    ExpectTouch(touches[0], Kind::Press, Seen(left));
}

// Two rounds flying at the player's chest from 14 units out, at 40 units a second.
void FireVolley(engine::World& world) {
    for (float x : {-0.3f, 0.3f}) {
        engine::SceneObject* round = world.CreateObject("Round");
        round->transform().SetPosition({x, 1.35f, 5});
        round->transform().SetRotation(glm::angleAxis(glm::pi<float>(), glm::vec3(0, 1, 0)));
        round->AddBehaviour<ProjectileMoveScript>()->speed = 40;
    }
}

TEST_F(BotTest, ItDucksUnderAVolleyAndRisesAgainOnceItHasPassed) {
    ASSERT_EQ(Play(0.5).size(), 1u);  // risen on the right soldier
    FireVolley(world);
    // Down before the rounds arrive, 0.35 s later; up again once they have flown past.
    auto touches = Play(0.34);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].kind, Kind::Release);
    touches = Play(1);
    ASSERT_FALSE(touches.empty());
    EXPECT_EQ(touches[0].kind, Kind::Press);
}

TEST_F(BotTest, UnderThreeGunsItWaitsInCoverBeforeItRisesAnyway) {
    // Both soldiers up to fire and a fixed gun flashing beside them: too many to rise into.
    for (EnemyHealth* e : {right, left}) e->object().Get<EnemyBehaviour>()->isShooting = true;
    engine::SceneObject* turret = world.CreateObject("Turret");
    turret->transform().SetPosition({0, 1, 12});
    engine::SceneObject* flash = world.CreateObject("Flash", turret);
    auto* particles = flash->AddBehaviour<engine::ParticleSystem>();
    particles->looping = true;
    turret->AddBehaviour<Turrets>()->shootVFX = flash;
    particles->Play();
    EXPECT_TRUE(Play(sim::Bot::kPatience - 0.1).empty());
    // Patience: it faces the fire after all, and drops back after a short burst.
    auto touches = Play(0.5);
    ASSERT_EQ(touches.size(), 1u);
    EXPECT_EQ(touches[0].kind, Kind::Press);
    touches = Play(sim::Bot::kBurstMax + sim::Bot::kReactionMax + 0.1);
    ASSERT_FALSE(touches.empty());
    EXPECT_EQ(touches.back().kind, Kind::Release);
}

// Low on health under two guns and a volley every second, it would stay down, or duck at once,
// for ever; once nothing has happened for a long while it rises and stays up whatever flies.
TEST_F(BotTest, AStalemateInCoverEndsWithARiseThatMindsNoFire) {
    for (EnemyHealth* e : {right, left}) e->object().Get<EnemyBehaviour>()->isShooting = true;
    Play(kFrame);
    world.FindByPath("Player")->Get<PlayerHealth>()->health = 20;
    auto underFire = [&](double seconds) {
        std::vector<engine::PointerEvent> touches;
        for (int s = 0; s < static_cast<int>(seconds); ++s) {
            FireVolley(world);
            for (const auto& t : Play(1)) touches.push_back(t);
        }
        return touches;
    };
    underFire(sim::Bot::kStalemate + 2);
    // Risen by now, it stays up through four more volleys.
    ASSERT_TRUE(bot.Holding());
    for (const auto& t : underFire(4)) EXPECT_EQ(t.kind, Kind::Drag);
    EXPECT_TRUE(bot.Holding());
}

TEST_F(BotTest, ItWaitsInCoverUntilThePlayerIsInCover) {
    PlayerController* player = world.FindByPath("Player")->Get<PlayerController>();
    player->SwicthState(IsSwitching);
    EXPECT_TRUE(Play(1).empty());
    player->SwicthState(IsCrouch);
    EXPECT_EQ(Play(0.5).size(), 1u);
}

}  // namespace
