// The fight demo as a player sees it on a portrait phone: FightDemo played in this process by the
// built-in player, looked at through the main camera after every frame. Whatever fires at the
// player is on screen when it fires, a soldier at its cover is big enough to aim at, the player's
// own head, arms and gun stay in the picture, the dead player is what the camera shows, and the
// fight keeps the player busy from the first seconds on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "app/sim/sim.h"
#include "app/sim_fixture.h"
#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "enemies/enemy_weapon_behaviour.h"
#include "enemies/turrets.h"
#include "engine/motion/particles.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "level/game_state_manager1.h"
#include "player/player_controller.h"

namespace {

namespace fs = std::filesystem;

// Above the centre of a soldier's head, the top of its helmet, world units.
constexpr float kHelmetTop = 0.17f;
constexpr float kPlayerHeadTop = 0.15f;
// How long a run may go on: the built-in player wins in well under this.
constexpr double kMissionSeconds = 150;

struct Screen {
    const char* name;
    int width, height;
};
const Screen kScreens[] = {{"9:20", 1080, 2400}, {"9:16", 1080, 1920}, {"3:4", 1080, 1440}};
void PrintTo(const Screen& s, std::ostream* os) {
    *os << s.name;
}

bool InViewport(const glm::vec3& v, float nearClip) {
    return v.z > nearClip && v.x >= 0 && v.x <= 1 && v.y >= 0 && v.y <= 1;
}

std::string Shown(const glm::vec3& v) {
    char text[64];
    std::snprintf(text, sizeof text, "(%.3f, %.3f, depth %.1f)", v.x, v.y, v.z);
    return text;
}

// Alive, switched on and out of cover, as its posture shows: what the player can shoot.
bool Standing(const EnemyBehaviour& e) {
    const EnemyHealth* health = e.object().Get<EnemyHealth>();
    return e.object().ActiveInHierarchy() && health && !health->isDead && !health->isCrouched;
}

glm::vec3 AimPoint(const EnemyBehaviour& e) {
    const engine::SceneObject* aim = e.aimTarget.get();
    return aim ? aim->transform().Position() : e.transform().Position();
}

// Whether the segment from `a` to `b` passes through the box a cube renderer draws.
bool CrossesBox(const engine::MeshRenderer& r, const glm::vec3& a, const glm::vec3& b) {
    const engine::Transform& t = r.transform();
    const glm::vec3 p = t.InverseTransformPoint(a), q = t.InverseTransformPoint(b);
    const glm::vec3 lo = r.center - r.size / 2.0f, hi = r.center + r.size / 2.0f;
    float enter = 0, leave = 1;
    for (int i = 0; i < 3; ++i) {
        const float d = q[i] - p[i];
        if (std::abs(d) < 1e-9f) {
            if (p[i] < lo[i] || p[i] > hi[i]) return false;
            continue;
        }
        float t0 = (lo[i] - p[i]) / d, t1 = (hi[i] - p[i]) / d;
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    return true;
}

bool OnThePlayer(const engine::SceneObject& o) {
    for (const engine::SceneObject* p = &o; p; p = p->Parent())
        if (p->Get<PlayerController>()) return true;
    return false;
}

// One frame's look at the dead player.
struct DeathView {
    double after;           // seconds since the death
    bool inFrame;           // the chest and the head project inside the picture
    std::string blockedBy;  // the first box between the camera and the chest, if any
    std::string where;
};

// What one run showed.
struct Seen {
    struct Shot {
        double t;
        std::string shooter;
        glm::vec3 muzzle;  // viewport
        bool playerInCover;
        float height = -1;  // a soldier's height, share of the screen's height
    };
    std::vector<Shot> shots;
    std::map<std::string, int> flashes;  // muzzle flashes per shooter

    double firstEnemyOnScreen = -1;
    struct Cover {
        double arrival;
        double firstTarget = -1;  // a standing enemy on screen
    };
    std::vector<Cover> covers;
    double idleFrom = -1, longestIdle = 0, longestIdleFrom = -1;

    int playerFramesChecked = 0;
    std::vector<std::string> playerOutOfFrame;

    double victory = -1, death = -1;
    std::vector<DeathView> deathViews;
    std::string trace;
};

class Observer : public sim::FrameClient {
public:
    explicit Observer(Seen& seen, double afterDeath) : seen_(seen), afterDeath_(afterDeath) {}

    bool Begin(engine::World&, std::string&) override { return true; }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World& world) override {
        const engine::Camera* camera = engine::Camera::Main();
        const PlayerController* player = world.Find<PlayerController>();
        if (!camera || !player) return true;
        const double now = world.time().Now();
        const engine::CameraProjection view = camera->Projection();
        auto viewport = [&](const glm::vec3& p) { return view.ToViewport(p); };
        auto onScreen = [&](const glm::vec3& p) {
            return InViewport(viewport(p), camera->nearClip);
        };
        const PlayerState state = player->playerState;
        const bool inCover = !Utils::playerIsDead && (state == IsCrouch || state == IsShooting);

        if (Utils::playerIsDead) {
            if (seen_.death < 0) seen_.death = now;
            LookAtTheBody(world, *camera, now - seen_.death, onScreen);
            return now - seen_.death < afterDeath_;
        }
        if (const GameStateManager1* outcome = GameStateManager1::Instance.get();
            outcome && outcome->isLevelCompleted) {
            seen_.victory = now;
            return false;
        }

        Shots(world, now, inCover, viewport);

        bool target = false, anyone = false;
        if (EnemyRegistry* registry = EnemyRegistry::Instance.get()) {
            registry->GetAllCurrentEnemies(enemies_);
            for (const EnemyBehaviour* e : enemies_) {
                if (!e || !e->object().ActiveInHierarchy() || !onScreen(AimPoint(*e))) continue;
                anyone = true;
                target |= Standing(*e);
            }
        }
        if (anyone && seen_.firstEnemyOnScreen < 0) seen_.firstEnemyOnScreen = now;
        if (state == IsCrouch && lastState_ == IsSwitching) seen_.covers.push_back({now});
        lastState_ = state;
        if (inCover && target && !seen_.covers.empty() && seen_.covers.back().firstTarget < 0)
            seen_.covers.back().firstTarget = now;
        // Crouched with nothing to rise for, the scripted cover of the patch switch aside.
        if (state == IsCrouch && !target && !Utils::isSwitchingPatches) {
            if (seen_.idleFrom < 0) seen_.idleFrom = now;
            if (now - seen_.idleFrom > seen_.longestIdle) {
                seen_.longestIdle = now - seen_.idleFrom;
                seen_.longestIdleFrom = seen_.idleFrom;
            }
        } else {
            seen_.idleFrom = -1;
        }

        if (inCover && !Utils::isSwitchingPatches)
            PlayerInFrame(world, now, camera->nearClip, viewport);
        return true;
    }

private:
    template <class F>
    void Shots(engine::World& world, double now, bool inCover, F&& viewport) {
        auto fired = [&](const engine::Behaviour& gun, const engine::SceneObject* muzzle,
                         const engine::SceneObject* flash) {
            const engine::ParticleSystem* ps =
                flash ? flash->Get<engine::ParticleSystem>() : nullptr;
            if (!ps || !muzzle) return;
            const std::string who = gun.object().Path();
            const bool playing = ps->isPlaying();
            bool& was = flashing_[who];
            if (playing && !was) {
                Seen::Shot shot{now, who, viewport(muzzle->transform().Position()), inCover};
                if (const auto* head = gun.object().Find("Model/Hips/Chest/Head")) {
                    const glm::vec3 top =
                        viewport(head->transform().Position() + gun.transform().Up() * kHelmetTop);
                    shot.height = std::abs(top.y - viewport(gun.transform().Position()).y);
                }
                seen_.shots.push_back(shot);
                ++seen_.flashes[who];
            }
            was = playing;
        };
        for (const auto* w : world.FindAll<EnemyWeaponBehaviour>())
            fired(*w, w->muzzleTransform.get(), w->shootVFX.get());
        for (const auto* t : world.FindAll<Turrets>())
            fired(*t, t->muzzleTransform.get(), t->shootVFX.get());
    }

    // The player's model of the three that is worn.
    static const engine::SceneObject* Model(engine::World& world) {
        for (const char* m : {"Player/Soldier", "Player/Ranger", "Player/Commando"})
            if (const auto* o = world.FindByPath(m); o && o->ActiveInHierarchy()) return o;
        return nullptr;
    }

    template <class F>
    void PlayerInFrame(engine::World& world, double now, float nearClip, F&& viewport) {
        const engine::SceneObject* model = Model(world);
        if (!model) return;
        std::vector<std::pair<std::string, glm::vec3>> parts;
        if (const auto* head = model->Find("Hips/Chest/Head"))
            parts.push_back(
                {"head", head->transform().Position() + head->transform().Up() * kPlayerHeadTop});
        for (const char* arm :
             {"Player/LeftUpperArm", "Player/RightUpperArm", "Player/LeftUpperArm/Forearm/Hand",
              "Player/RightUpperArm/Forearm/Hand"})
            if (const auto* o = world.FindByPath(arm))
                parts.push_back({arm, o->transform().Position()});
        for (const char* gun : {"Player/Pistol", "Player/Revolver", "Player/Magnum", "Player/Rifle",
                                "Player/Carbine", "Player/BattleRifle"})
            if (const auto* o = world.FindByPath(gun); o && o->ActiveInHierarchy())
                if (const auto* muzzle = o->Find("Muzzle"))
                    parts.push_back({std::string(gun) + "/Muzzle", muzzle->transform().Position()});
        ++seen_.playerFramesChecked;
        for (const auto& [name, p] : parts) {
            const glm::vec3 v = viewport(p);
            if (!InViewport(v, nearClip) && seen_.playerOutOfFrame.size() < 5)
                seen_.playerOutOfFrame.push_back(name + " at " + Shown(v) + ", t " +
                                                 std::to_string(now));
        }
    }

    template <class F>
    void LookAtTheBody(engine::World& world, const engine::Camera& camera, double after,
                       F&& onScreen) {
        const engine::SceneObject* model = Model(world);
        if (!model) return;
        const auto* chest = model->Find("Hips/Chest");
        const auto* head = model->Find("Hips/Chest/Head");
        if (!chest || !head) return;
        const glm::vec3 eye = camera.transform().Position();
        const glm::vec3 body = chest->transform().Position();
        DeathView v{after, onScreen(body) && onScreen(head->transform().Position()), "",
                    Shown(camera.WorldToViewportPoint(body))};
        for (const auto* r : world.FindAll<engine::MeshRenderer>())
            if (r->mesh == "cube" && r->object().ActiveInHierarchy() && !OnThePlayer(r->object()) &&
                CrossesBox(*r, eye, body)) {
                v.blockedBy = r->object().Path();
                break;
            }
        seen_.deathViews.push_back(v);
    }

    Seen& seen_;
    double afterDeath_;
    std::vector<EnemyBehaviour*> enemies_;
    std::map<std::string, bool> flashing_;
    PlayerState lastState_ = IsSwitching;
};

// FightDemo on a fresh store, watched frame by frame until it is won, or for `afterDeath`
// seconds once the player has died.
Seen Play(const Screen& screen, uint64_t seed, const std::string& input = "",
          double afterDeath = 6) {
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover-framing-" + std::to_string(::getpid()) + "-" +
                                     std::to_string(seed) + "-" + std::to_string(screen.height));
    fs::remove_all(dir);
    fs::create_directories(dir);
    sim::Options o;
    o.scene = "FightDemo";
    o.bot = input.empty();
    o.seed = seed;
    o.seconds = kMissionSeconds;
    o.screenWidth = screen.width;
    o.screenHeight = screen.height;
    o.storeFile = (dir / "store.txt").string();
    o.traceFile = "-";
    if (!input.empty()) {
        o.inputFile = (dir / "input.json").string();
        std::ofstream(o.inputFile) << input;
    }
    Seen seen;
    Observer observer(seen, afterDeath);
    std::ostringstream out, err;
    EXPECT_EQ(sim::Run(o, out, err, {}, &observer), 0) << err.str();
    seen.trace = out.str();
    fs::remove_all(dir);
    return seen;
}

// The shot sounds each shooter made: a soldier's rifle and a turret sound once per shot while the
// player lives, so they count the shots the flashes must account for.
std::map<std::string, int> ShotSounds(const std::string& trace) {
    std::map<std::string, int> out;
    for (const auto& l : sim_test::Lines(trace))
        if (l["kind"] == "audio" && l["what"] == "oneshot") {
            const std::string clip = l["clip"];
            if (clip == "rifle_shot" || clip == "heavy_shot" || clip == "turret_shot")
                ++out[l["source"].get<std::string>()];
        }
    return out;
}

class FramingTest : public ::testing::TestWithParam<Screen> {};

TEST_P(FramingTest, ShootersAreOnScreenSoldiersAreBigEnoughAndThePlayerStaysInFrame) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Seen seen = Play(GetParam(), seed);
        ASSERT_GT(seen.victory, 0) << "the built-in player did not win";

        // Every flash was a shot the trace heard, and every shot heard had its flash.
        EXPECT_EQ(seen.flashes, ShotSounds(seen.trace));
        std::map<std::string, int> shooters;
        std::vector<std::string> offScreen, small;
        for (const auto& s : seen.shots) {
            ++shooters[s.shooter];
            if (!InViewport(s.muzzle, 0.3f))
                offScreen.push_back(s.shooter + " at " + std::to_string(s.t) + ": " +
                                    Shown(s.muzzle));
            if (s.playerInCover && s.height >= 0 && s.height < 0.08f)
                small.push_back(s.shooter + " at " + std::to_string(s.t) + ": " +
                                std::to_string(s.height));
        }
        EXPECT_TRUE(offScreen.empty())
            << offScreen.size() << " shots from off screen, first " << offScreen.front();
        EXPECT_TRUE(small.empty()) << small.size() << " shots by soldiers under 8 % of the "
                                   << "screen's height, first " << small.front();
        // Soldiers of both patches and the turret had their say: the built-in player kills some
        // soldiers before they get a shot off.
        for (const char* who : {"Captain", "Turret"}) EXPECT_GT(shooters[who], 0) << who;
        EXPECT_GE(shooters.size(), 4u) << ::testing::PrintToString(shooters);

        EXPECT_GT(seen.playerFramesChecked, 600);
        EXPECT_TRUE(seen.playerOutOfFrame.empty())
            << ::testing::PrintToString(seen.playerOutOfFrame);
    }
}

TEST_P(FramingTest, TheCameraOnTheDeadPlayerShowsTheBody) {
    // A finger held down from the start rises in every cover until the player is shot dead.
    const Seen seen = Play(GetParam(), 1, R"([{"t": 0, "press": [540, 700]}])");
    ASSERT_GT(seen.death, 0) << "the player did not die";
    ASSERT_FALSE(seen.deathViews.empty());
    // Once the failure panel is up (2 s), and from then on as the camera settles.
    int looked = 0;
    for (const DeathView& v : seen.deathViews) {
        if (v.after < 2) continue;
        ++looked;
        EXPECT_TRUE(v.inFrame) << v.after << " s after: the chest at " << v.where;
        EXPECT_EQ(v.blockedBy, "") << v.after << " s after";
    }
    EXPECT_GT(looked, 60);
}

INSTANTIATE_TEST_SUITE_P(PortraitScreens, FramingTest, ::testing::ValuesIn(kScreens),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), ':', 'x');
                             return "Screen" + name;
                         });

TEST(PacingTest, TheFirstEnemyShowsEarlyAndEveryCoverHasSomeoneToShootAtOnce) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Seen seen = Play(kScreens[0], seed);
        ASSERT_GT(seen.victory, 0) << "the built-in player did not win";
        EXPECT_GE(seen.firstEnemyOnScreen, 0);
        EXPECT_LE(seen.firstEnemyOnScreen, 3.0);
        ASSERT_EQ(seen.covers.size(), 3u);
        for (const auto& c : seen.covers) {
            EXPECT_GE(c.firstTarget, c.arrival)
                << "nobody to shoot in the cover reached at " << c.arrival;
            EXPECT_LE(c.firstTarget - c.arrival, 2.0) << "the cover reached at " << c.arrival;
        }
    }
}

// Waiting in cover with nobody up to shoot at is dead time. The worst of it is the last cover,
// where the boss and the sniper stand up together and the sniper is down for 9 s at a time: the
// boss's own short spells in cover are what keep the player busy there.
TEST(PacingTest, ThePlayerIsNeverLeftCrouchedWithNothingToShootForLong) {
    for (uint64_t seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Seen seen = Play(kScreens[0], seed);
        ASSERT_GT(seen.victory, 0) << "the built-in player did not win";
        EXPECT_LE(seen.longestIdle, 4.0)
            << "crouched with nothing to shoot from " << seen.longestIdleFrom;
    }
}

}  // namespace
