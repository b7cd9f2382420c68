#pragma once
// A world for the weapon tests: the test templates and clips of tests/weapons/data, fixed
// 1/60 s frames, captured log lines.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "enemies/enemy_registry.h"
#include "engine/motion/animator.h"
#include "engine/motion/ik.h"
#include "engine/motion/particles.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "hud/ui_manager.h"
#include "level/game_state_manager.h"
#include "player/camera_controller.h"
#include "player/input_manager.h"
#include "player/player_controller.h"
#include "support/world_fixture.h"
#include "weapons/cam_recoil.h"
#include "weapons/impact_effects.h"
#include "weapons/object_pooler.h"
#include "weapons/target_specifier.h"
#include "weapons/weapon.h"

namespace weapons_test {

inline engine::WorldConfig Config() {
    engine::WorldConfig c = testing_support::TestConfig();
    c.assetsDir = std::filesystem::path(__FILE__).parent_path() / "data";
    c.screenWidth = 1000;
    c.screenHeight = 500;
    return c;
}

class WeaponsTest : public ::testing::Test, private testing_support::FreshProcess {
protected:
    WeaponsTest() : world(Config()) {
        world.AddObserver(&capture);
        Utils::playerIsDead = false;
    }
    ~WeaponsTest() override { world.RemoveObserver(&capture); }

    static constexpr double kStep = 1.0 / 60.0;
    void Frames(int n) {
        for (int i = 0; i < n; ++i) world.Frame(kStep);
    }
    // Log lines that contain `part`, at any level.
    int CountLog(const std::string& part) const {
        int n = 0;
        for (const auto& l : capture.log) n += l.text.find(part) != std::string::npos;
        return n;
    }
    int CountExact(const std::string& text) const {
        int n = 0;
        for (const auto& l : capture.log) n += l.text == text;
        return n;
    }

    engine::World world;
    testing_support::Capture capture;
};

// The play scene's cast as the weapon code meets it: a camera rig whose second child is the
// fallback aim point, the touch area, the player, the published managers, and enemies placed
// by where they show on screen. The camera looks along +Z from the origin.
class StageTest : public WeaponsTest {
protected:
    StageTest() {
        engine::SceneObject* rigObject = world.CreateObject("Rig");
        rig = rigObject->AddBehaviour<CameraController>();
        engine::SceneObject* pivot = world.CreateObject("Pivot", rigObject);
        fallbackAim = world.CreateObject("AimPoint", rigObject);
        fallbackAim->transform().SetPosition({0, 1, 30});
        engine::SceneObject* camObject = world.CreateObject("Camera", pivot);
        camObject->SetTag("MainCamera");
        cam = camObject->AddBehaviour<engine::Camera>();
        recoil = camObject->AddBehaviour<CamRecoil>();
        rig->cam = cam;

        input = world.CreateObject("Touch")->AddBehaviour<InputManager>();
        engine::SceneObject* playerObject = world.CreateObject("Player");
        playerAnimator = playerObject->AddBehaviour<engine::Animator>();
        player = playerObject->AddBehaviour<PlayerController>();
        player->inputManager = input;
        player->playerAnimator = playerAnimator;
        player->playerModels.push_back(world.CreateObject("Model", playerObject));

        engine::SceneObject* managers = world.CreateObject("Managers");
        registry = managers->AddBehaviour<EnemyRegistry>();
        gameState = managers->AddBehaviour<GameStateManager>();
        gameState->player = player;
        gameState->cameraController = rig;
        aimAssist = managers->AddBehaviour<TargetSpecifier>();
        aimAssist->inputManager = input;
        // Only the ammunition label of the HUD is read here; the rest of it stays asleep.
        hud = world.CreateObject("HUD")->AddBehaviour<UIManager>();
        hud->SetEnabled(false);
        ammoLabel = world.CreateObject("Rounds")->AddBehaviour<engine::Text>();
        hud->secondaryWeaponBulletText = ammoLabel;
    }

    // An enemy whose aim point shows at `viewportX` across the screen, `depth` units ahead.
    EnemyBehaviour* AddEnemy(const std::string& name, float viewportX, float depth = 10,
                             float height = 0) {
        const float aspect = static_cast<float>(world.platform().ScreenWidth()) /
                             static_cast<float>(world.platform().ScreenHeight());
        const float halfWidth = depth * std::tan(glm::radians(cam->fieldOfView) / 2) * aspect;
        engine::SceneObject* o = world.CreateObject(name);
        o->SetTag("Enemy");
        o->transform().SetPosition({(2 * viewportX - 1) * halfWidth, height - 1, depth});
        engine::SceneObject* aim = world.CreateObject("Aim", o);
        aim->transform().SetLocalPosition({0, 1, 0});
        engine::SceneObject* marker = world.CreateObject("Marker", o);
        marker->SetActive(false);
        world.CreateObject("Model", o)->AddBehaviour<engine::MeshRenderer>();
        auto* health = o->AddBehaviour<EnemyHealth>();
        health->enemyMarker = marker;
        health->enemyModel = o->Find("Model");
        auto* enemy = o->AddBehaviour<EnemyBehaviour>();
        enemy->aimTarget = aim;
        enemy->player = &player->object();
        enemy->enemyWithAnims = o->Find("Model")->AddBehaviour<engine::Animator>();
        return enemy;
    }
    static EnemyHealth& HealthOf(EnemyBehaviour* e) { return *e->object().Get<EnemyHealth>(); }
    // The scene's impact bursts: two systems that only emit when told, room for 64 particles.
    ImpactEffects* AddImpactEffects() {
        engine::SceneObject* o = world.CreateObject("Impacts");
        auto* fx = o->AddBehaviour<ImpactEffects>();
        for (auto* slot : {&fx->sparks, &fx->bodyHits}) {
            auto* ps = world.CreateObject(slot == &fx->sparks ? "Sparks" : "BodyHits", o)
                           ->AddBehaviour<engine::ParticleSystem>();
            ps->playOnAwake = false;
            ps->looping = false;
            ps->emissionRate = 0;
            ps->startLifetime = 0.3f;
            ps->maxParticles = 64;
            *slot = ps;
        }
        return fx;
    }
    static bool Marked(EnemyBehaviour* e) {
        return HealthOf(e).canMark && HealthOf(e).enemyMarker->ActiveSelf();
    }
    // The finger at `viewportX` across the screen: pressed, or dragged there while pressed.
    void TouchAt(float viewportX) {
        const engine::PointerEventData e{
            {viewportX * static_cast<float>(world.platform().ScreenWidth()), 250},
            {0, 0},
            0,
            nullptr};
        if (input->onHold)
            input->OnDrag(e);
        else
            input->OnPointerDown(e);
    }
    void Release() { input->OnPointerUp({{0, 0}, {0, 0}, 0, nullptr}); }
    // From cover with the finger down at `viewportX`, past the rise lockout: the player stands.
    void StandUp(float viewportX) {
        player->SwicthState(IsCrouch);
        TouchAt(viewportX);
        Frames(32);
        ASSERT_EQ(player->playerState, IsShooting);
    }

    CameraController* rig = nullptr;
    engine::SceneObject* fallbackAim = nullptr;
    engine::Camera* cam = nullptr;
    CamRecoil* recoil = nullptr;
    InputManager* input = nullptr;
    engine::Animator* playerAnimator = nullptr;
    PlayerController* player = nullptr;
    EnemyRegistry* registry = nullptr;
    GameStateManager* gameState = nullptr;
    TargetSpecifier* aimAssist = nullptr;
    UIManager* hud = nullptr;
    engine::Text* ammoLabel = nullptr;
};

// The stage with an aim controller on the character, the pool of the player's rounds (pool 2)
// and a muzzle flash, and gun models built under the character.
class ArmedStageTest : public StageTest {
protected:
    ArmedStageTest() {
        aim = player->object().AddBehaviour<engine::AimController>();
        engine::Scene* s = world.LoadSceneFromText("Gameplay", R"({"objects": [
            {"name": "Pool", "behaviours": [{"type": "ObjectPooler", "poolObjectParams": [
                {"ObjectToPool": "TestRound", "poolAmount": 1},
                {"ObjectToPool": "TestRound", "poolAmount": 1},
                {"ObjectToPool": "TestRound", "poolAmount": 4}]}]},
            {"name": "Flash", "rotation": [0, 0, 30], "behaviours": [
                {"type": "ParticleSystem", "playOnAwake": false, "looping": false,
                 "duration": 0.05, "emissionRate": 200, "startLifetime": 0.05}]}]})");
        pooler = s->Find("Pool")->Get<ObjectPooler>();
        flash = s->Find("Flash");
        Frames(1);  // the pools fill, the managers publish
    }

    // A gun model under the character with its muzzle and aim bone, switched off.
    Weapon* MakeGun(const std::string& name, bool primary, int maxAmmo, float fireRate) {
        engine::SceneObject* o = world.CreateObject(name, &player->object());
        o->SetActive(false);
        engine::SceneObject* muzzle = world.CreateObject("Muzzle", o);
        muzzle->transform().SetPosition({0.2f, 1.4f, 0.6f});
        muzzle->transform().SetEulerAngles({0, 10, 0});
        engine::SceneObject* grip = world.CreateObject("AimBone", o);
        auto* gun = o->AddBehaviour<Weapon>();
        gun->playerAnimator = playerAnimator;
        gun->isPrimary = primary;
        gun->maxAmmo = maxAmmo;
        gun->fireRate = fireRate;
        gun->muzzleTransform = muzzle;
        gun->aimTransform = grip;
        gun->weaponAnimParams = {"Aim", "Fire"};
        return gun;
    }

    engine::AimController* aim = nullptr;
    ObjectPooler* pooler = nullptr;
    engine::SceneObject* flash = nullptr;
};

}  // namespace weapons_test
