#pragma once
// Soldiers built in code in a small play world: the HUD (for the cash sign), the level outcome
// that pays the bounty, a main camera, the enemy registry and a player to face. Frames are 1/60 s.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "enemies/enemy_weapon_behaviour.h"
#include "enemies/health_bar.h"
#include "engine/audio/audio.h"
#include "engine/motion/animator.h"
#include "engine/motion/path.h"
#include "engine/scene/view.h"
#include "hud/audio_manager.h"
#include "hud/hud_scene.h"
#include "level/game_state_manager1.h"

namespace enemy_test {

struct Soldier {
    engine::SceneObject* root = nullptr;
    EnemyBehaviour* brain = nullptr;
    EnemyHealth* health = nullptr;
    EnemyWeaponBehaviour* gun = nullptr;
    engine::PathMover* mover = nullptr;
    engine::Animator* anims = nullptr;
    engine::SkinnedMeshRenderer* body = nullptr;
    HealthBar* bar = nullptr;
    engine::SceneObject* marker = nullptr;

    void Activate() const { root->SetActive(true); }
    bool Lit() const { return body->material.IsKeywordEnabled("_EMISSION"); }
};

// What a soldier did, by frame.
struct Moment {
    std::string what;  // "stand", "shot", "crouch", "run"
    int frame;         // counted from the watch's start
    bool operator==(const Moment&) const = default;
};
inline std::ostream& operator<<(std::ostream& os, const Moment& m) {
    return os << m.what << "@" << m.frame;
}

class EnemyTest : public hud_test::HudTest {
protected:
    EnemyTest() {
        engine::SceneObject* cam = world.CreateObject("Main Camera");
        cam->SetTag("MainCamera");
        cam->AddBehaviour<engine::Camera>();
        world.CreateObject("GameState")->AddBehaviour<GameStateManager1>();
        world.CreateObject("Audio")->AddBehaviour<AudioManager>();
        registry = world.CreateObject("Registry")->AddBehaviour<EnemyRegistry>();
        player = world.CreateObject("Player");
        player->transform().SetPosition({0, 0, -20});
    }

    // A soldier at `position` facing +Z, inactive until Activate (as a wave switches it on).
    Soldier MakeSoldier(const std::string& name, EnemyType type, glm::vec3 position = {0, 0, 0}) {
        Soldier s;
        s.root = world.CreateObject(name);
        s.root->SetActive(false);
        s.root->SetTag("Enemy");
        s.root->transform().SetPosition(position);
        s.brain = s.root->AddBehaviour<EnemyBehaviour>();
        s.health = s.root->AddBehaviour<EnemyHealth>();
        s.gun = s.root->AddBehaviour<EnemyWeaponBehaviour>();
        s.mover = s.root->AddBehaviour<engine::PathMover>();
        s.root->AddBehaviour<engine::AudioSource>();
        engine::SceneObject* model = world.CreateObject("Model", s.root);
        s.anims = model->AddBehaviour<engine::Animator>();
        s.body = model->AddBehaviour<engine::SkinnedMeshRenderer>();
        s.marker = world.CreateObject("Marker", s.root);
        s.bar = world.CreateObject(name + "Bar")->AddBehaviour<HealthBar>();
        s.bar->scale = 0.8f;
        s.brain->enemyType = type;
        s.brain->enemyWithAnims = s.anims;
        s.brain->player = player;
        s.health->enemyModel = model;
        s.health->healthBarLink = s.bar;
        s.health->enemyMarker = s.marker;
        s.health->defaultOffsetValue = 2;
        s.health->crouchedOffsetValue = 1;
        return s;
    }

    // Runs `seconds` of frames and tells what the soldier did in each, counting frames from 1.
    std::vector<Moment> Watch(const Soldier& s, double seconds) {
        std::vector<Moment> out;
        const int frames = static_cast<int>(seconds / kStep + 0.5);
        bool stand = s.anims->GetBool("Stand"), crouch = s.anims->GetBool("Crouch"),
             run = s.anims->GetBool("Run");
        int shots = s.anims->TriggerCount("Shoot");
        for (int f = 1; f <= frames; ++f) {
            world.Frame(kStep);
            auto rose = [&](const char* flag, bool& was, const char* what) {
                const bool now = s.anims->GetBool(flag);
                if (now && !was) out.push_back({what, f});
                was = now;
            };
            rose("Stand", stand, "stand");
            for (int n = s.anims->TriggerCount("Shoot"); shots < n; ++shots)
                out.push_back({"shot", f});
            rose("Crouch", crouch, "crouch");
            rose("Run", run, "run");
        }
        return out;
    }

    // A straight path of waypoints along +X from `from`, `spacing` units apart.
    engine::WaypointPath* MakePath(const std::string& name, glm::vec3 from, int points,
                                   float spacing) {
        engine::SceneObject* o = world.CreateObject(name);
        auto* path = o->AddBehaviour<engine::WaypointPath>();
        for (int i = 0; i < points; ++i)
            world.CreateObject("W" + std::to_string(i), o)
                ->transform()
                .SetPosition(from + glm::vec3(spacing * static_cast<float>(i), 0, 0));
        return path;
    }

    EnemyRegistry* registry = nullptr;
    engine::SceneObject* player = nullptr;
};

}  // namespace enemy_test
