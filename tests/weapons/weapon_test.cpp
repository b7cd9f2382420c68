#include "weapons/weapon.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/motion/ik.h"
#include "engine/motion/particles.h"
#include "engine/physics/physics.h"
#include "support/allocation_counter.h"
#include "weapons/breakable_object.h"
#include "weapons/object_pooler.h"
#include "weapons/projectile_move_script.h"
#include "weapons_fixture.h"

// Switches a gun on from its update, as the loadout does.
class GunSwitcher : public engine::Behaviour {
    IC_BEHAVIOUR(GunSwitcher)
public:
    engine::Ref<engine::SceneObject> gun;
    void Update() override {
        if (gun) gun->SetActive(true);
        gun = nullptr;
    }
};
IC_REGISTER(GunSwitcher, t) {
    (void)t;
}

namespace {

using engine::SceneObject;

// The player's guns under the character, each with a shot sound and the shared muzzle flash.
class WeaponTest : public weapons_test::ArmedStageTest {
protected:
    // A gun under the character; switched on, as the loadout does, when `active`.
    Weapon* AddGun(const std::string& name, bool primary, int maxAmmo, float fireRate,
                   bool active = true) {
        Weapon* gun = MakeGun(name, primary, maxAmmo, fireRate);
        gun->object().AddBehaviour<engine::AudioSource>();
        gun->shootVFX = flash;
        gun->shootSFX.asset = engine::Assets::FindClip("pistol_shot");
        gun->OnShoot.AddListener([this] { shotFrames.push_back(world.time().FrameCount()); });
        if (active) gun->object().SetActive(true);
        return gun;
    }
    void FramesUntil(uint64_t frame) {
        while (world.time().FrameCount() < frame) Frames(1);
    }
    std::vector<SceneObject*> Rounds() const {
        std::vector<SceneObject*> out;
        for (const auto& r : pooler->poolObjectParams[2].poolList) out.push_back(r.get());
        return out;
    }
    int FlyingRounds() const {
        int n = 0;
        for (SceneObject* r : Rounds()) n += r->ActiveSelf();
        return n;
    }

    std::vector<uint64_t> shotFrames;
};

TEST_F(WeaponTest, ShotsComeAtTheFireRateAndNeverOnTheFrameTheNextIsDue) {
    struct Case {
        float fireRate;
        uint64_t gap;  // frames between shots at 60 frames per second
    };
    // 10 per second is 6 frames apart to the hair: the frame at exactly 0.1 s does not fire.
    for (const Case& c : std::vector<Case>{{10, 7}, {4, 16}, {7, 9}, {60, 2}}) {
        SCOPED_TRACE(c.fireRate);
        shotFrames.clear();
        Weapon* gun = AddGun("Gun" + std::to_string(c.fireRate), true, 30, c.fireRate);
        StandUp(0.5f);
        Frames(40);
        ASSERT_GE(shotFrames.size(), 3u);
        for (std::size_t i = 1; i < shotFrames.size(); ++i)
            EXPECT_EQ(shotFrames[i] - shotFrames[i - 1], c.gap) << "shot " << i;
        Release();
        gun->object().SetActive(false);
        Frames(2);
    }
}

TEST_F(WeaponTest, NoShotInTheFrameOfActivationEvenWhileStanding) {
    StandUp(0.5f);
    Weapon* gun = AddGun("Pistol", true, 30, 2, false);
    // The loadout switches guns during a frame's updates.
    world.CreateObject("Loadout")->AddBehaviour<GunSwitcher>()->gun = &gun->object();
    Frames(1);
    ASSERT_TRUE(gun->object().ActiveSelf());
    const uint64_t activated = world.time().FrameCount();
    EXPECT_TRUE(shotFrames.empty());
    Frames(1);
    EXPECT_EQ(shotFrames, (std::vector<uint64_t>{activated + 1}));
}

TEST_F(WeaponTest, AShotAimsFiresFromTheMuzzleKicksFlashesAndSounds) {
    EnemyBehaviour* enemy = AddEnemy("Enemy", 0.5f);
    Weapon* gun = AddGun("Pistol", true, 30, 2);
    StandUp(0.5f);
    ASSERT_EQ(shotFrames.size(), 1u);
    // The decision: arms up and aimed at the target at full weight.
    EXPECT_TRUE(playerAnimator->GetBool("Aim"));
    EXPECT_EQ(playerAnimator->TriggerCount("Fire"), 1);
    EXPECT_EQ(aim->target.get(), enemy->aimTarget.get());
    EXPECT_EQ(aim->aimTransform.get(), gun->aimTransform.get());
    EXPECT_FLOAT_EQ(aim->weight, 1);
    EXPECT_TRUE(gun->isShooting);
    FramesUntil(shotFrames[0] + 5);
    EXPECT_EQ(FlyingRounds(), 0);  // not before 0.1 s
    Frames(1);                     // 0.1 s after the decision
    ASSERT_EQ(FlyingRounds(), 1);
    SceneObject* round = Rounds()[0];
    const engine::Transform& muzzle = gun->muzzleTransform->transform();
    // It has flown one frame from the muzzle by now at most.
    EXPECT_LT(glm::length(round->transform().Position() - muzzle.Position()), 1.01f);
    EXPECT_NEAR(glm::dot(round->transform().Rotation(), muzzle.Rotation()), 1, 1e-5f);
    EXPECT_TRUE(recoil->shaking);
    EXPECT_EQ(flash->transform().Position(), muzzle.Position());
    EXPECT_NEAR(flash->transform().EulerAngles().z, 30, 1e-3f);  // keeps its own rotation
    EXPECT_TRUE(flash->Get<engine::ParticleSystem>()->isPlaying());
    EXPECT_EQ(gun->object().Get<engine::AudioSource>()->OneShotsPlaying(), 1u);
    // A primary never runs dry; its count shows on the label all the same.
    EXPECT_EQ(gun->currentAmmo, 30);
    EXPECT_EQ(ammoLabel->text, "30");
    EXPECT_TRUE(gun->isShooting);
    Frames(1);
    EXPECT_FALSE(gun->isShooting);
}

TEST_F(WeaponTest, ASecondaryCountsDownAndRefillsOnEveryActivation) {
    Weapon* gun = AddGun("Rifle", false, 3, 4);
    EXPECT_EQ(ammoLabel->text, "3");
    StandUp(0.5f);
    std::vector<std::string> labels{ammoLabel->text};
    for (int f = 0; f < 60; ++f) {
        Frames(1);
        if (ammoLabel->text != labels.back()) labels.push_back(ammoLabel->text);
    }
    EXPECT_EQ(labels, (std::vector<std::string>{"3", "2", "1", "0"}));
    EXPECT_EQ(gun->currentAmmo, 0);
    // No loadout in these parents: the hand-over is reported and the shot ends there.
    EXPECT_EQ(CountLog("weaponManager (a WeaponManager in the parents) is not set"), 1);
    Frames(20);
    // Every shot decided on the empty magazine is refused.
    ASSERT_GT(shotFrames.size(), 3u);
    EXPECT_EQ(CountExact("You cannot fire bullets right now"),
              static_cast<int>(shotFrames.size()) - 3);
    EXPECT_EQ(FlyingRounds(), 3);

    gun->object().SetActive(false);
    EXPECT_FALSE(playerAnimator->GetBool("Aim"));
    gun->object().SetActive(true);
    EXPECT_EQ(gun->currentAmmo, 3);
    EXPECT_EQ(ammoLabel->text, "3");
}

TEST_F(WeaponTest, ADeadPlayerFiresNothingButOneDyingAfterTheDecisionStillDoes) {
    AddGun("Pistol", true, 30, 1);
    Utils::playerIsDead = true;
    StandUp(0.5f);
    ASSERT_EQ(shotFrames.size(), 1u);  // the decision and its pose happen all the same
    EXPECT_TRUE(playerAnimator->GetBool("Aim"));
    EXPECT_EQ(CountExact("You cannot fire bullets right now"), 1);
    Frames(10);
    EXPECT_EQ(FlyingRounds(), 0);
    EXPECT_FALSE(recoil->shaking);

    Utils::playerIsDead = false;
    Frames(60);  // the next shot is decided
    ASSERT_EQ(shotFrames.size(), 2u);
    Utils::playerIsDead = true;
    Frames(6);
    EXPECT_EQ(FlyingRounds(), 1);
}

TEST_F(WeaponTest, SwitchingLowersTheAimAndSignalsOncePerEntry) {
    Weapon* gun = AddGun("Pistol", true, 30, 2);
    int switches = 0, crouchedFrames = 0;
    gun->OnSwitch.AddListener([&] { ++switches; });
    gun->OnCrouched.AddListener([&] { ++crouchedFrames; });
    player->SwicthState(IsSwitching);
    Frames(3);
    EXPECT_EQ(switches, 0);  // not armed before a frame in another state
    player->SwicthState(IsCrouch);
    Frames(1);
    player->SwicthState(IsSwitching);
    Frames(3);
    EXPECT_EQ(switches, 1);
    EXPECT_FALSE(playerAnimator->GetBool("Aim"));
    EXPECT_FLOAT_EQ(aim->weight, 0);
    player->SwicthState(IsCrouch);
    Frames(4);
    EXPECT_EQ(crouchedFrames, 5);  // every crouched frame, the first one too
    player->SwicthState(IsSwitching);
    Frames(1);
    EXPECT_EQ(switches, 2);
}

TEST_F(WeaponTest, CrouchingLowersTheAimOnlyOnceTheShotHasEnded) {
    Weapon* gun = AddGun("Pistol", true, 30, 2);
    int crouchedFrames = 0;
    gun->OnCrouched.AddListener([&] { ++crouchedFrames; });
    StandUp(0.5f);
    crouchedFrames = 0;
    Release();
    Frames(3);  // back in cover while the shot sequence runs
    EXPECT_EQ(crouchedFrames, 0);
    EXPECT_FLOAT_EQ(aim->weight, 1);
    Frames(5);  // the shot has ended
    EXPECT_GT(crouchedFrames, 0);
    EXPECT_FALSE(playerAnimator->GetBool("Aim"));
    EXPECT_FLOAT_EQ(aim->weight, 0);
}

TEST_F(WeaponTest, WithoutATargetTheArmsAimAtTheRigsSecondChild) {
    AddGun("Pistol", true, 30, 2);
    StandUp(0.5f);
    ASSERT_EQ(shotFrames.size(), 1u);
    EXPECT_EQ(aimAssist->currentTarget.get(), nullptr);
    EXPECT_EQ(aim->target.get(), fallbackAim);
}

TEST_F(WeaponTest, BadDataEndsOnlyTheOperationItIsIn) {
    // A zero fire rate: one shot, one line, then never again.
    AddGun("Stuck", true, 30, 0);
    StandUp(0.5f);
    Frames(120);
    EXPECT_EQ(shotFrames.size(), 1u);
    EXPECT_EQ(CountLog("fireRate is 0.000000; this shot is its last until it is activated again"),
              1);
    EXPECT_EQ(FlyingRounds(), 1);

    // No pool in the scenes: the shot goes without a projectile, the kick and the flash stay.
    pooler->object().SetActive(false);
    world.Destroy(&pooler->object());
    Frames(1);
    Weapon* gun = AddGun("Pistol", true, 30, 2);
    Frames(8);
    EXPECT_EQ(CountLog("no ObjectPooler in the scenes; the shot has no projectile"), 1);
    EXPECT_EQ(gun->object().Get<engine::AudioSource>()->OneShotsPlaying(), 1u);
    EXPECT_FALSE(gun->isShooting);
}

TEST_F(WeaponTest, ShootingThroughGlassAndWallsAllocatesNothingOnceWarm) {
    ImpactEffects* fx = AddImpactEffects();  // every contact bursts too
    AddEnemy("Target", 0.5f, 40);            // chosen anew every frame while standing
    SceneObject* pane = world.CreateObject("Pane");
    pane->SetTag("Glass");
    pane->transform().SetPosition({0, 1, 15});
    pane->AddBehaviour<engine::BoxCollider>()->size = {60, 20, 0.05f};
    pane->AddBehaviour<BreakableObject>()->hitPoints = 1e9f;
    SceneObject* wall = world.CreateObject("Wall");
    wall->transform().SetPosition({0, 1, 25});
    wall->AddBehaviour<engine::BoxCollider>()->size = {60, 20, 1};
    AddGun("Pistol", true, 30, 10);
    StandUp(0.5f);
    Frames(120);  // every copy of the pool has flown and every list has grown
    const std::size_t shotsBefore = shotFrames.size();
    // What the test itself keeps would grow: its log capture, its shot list (and the record of
    // the null audio device, below).
    world.RemoveObserver(&capture);
    shotFrames.reserve(shotFrames.size() + 64);
    const engine::TaskFrameStats before = engine::GetTaskFrameStats();
    long allocations = 0;
    {
        // The null device's record copies each clip's name and source's path, which outgrow the
        // browser's short strings (10 characters in libc++ on wasm32, 15 in libstdc++): a device
        // that keeps nothing leaves only the game's own allocations to count.
        struct Silent : engine::AudioDevice {
            void Record(const engine::AudioEvent&) override {}
        } silent;
        engine::Audio::SetDevice(&silent);
        testing_support::AllocationCounter counter;
        Frames(120);
        allocations = counter.Count();
        engine::Audio::SetDevice(nullptr);
    }
    const engine::TaskFrameStats after = engine::GetTaskFrameStats();
    EXPECT_GE(shotFrames.size() - shotsBefore, 15u);
    EXPECT_GT(fx->sparks->particleCount(), 0);
    // Under AddressSanitizer the shot and shake sequences take their frames from the allocator
    // on purpose; nothing else may allocate.
    EXPECT_EQ(allocations, static_cast<long>(after.systemAllocations - before.systemAllocations));
    if (engine::TaskFramesArePooled()) {
        EXPECT_EQ(allocations, 0);
    }
}

}  // namespace
