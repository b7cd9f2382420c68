/*
 * Drives enemy guns frame by frame and checks which rounds leave the pools, what is heard and
 * where things point. A rifle test has to step frames after Shoot, since the shot itself comes six
 * frames later. The two aiming tests fire nothing: they move the player, step one frame and
 * compare directions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <glm/gtc/quaternion.hpp>

#include "enemies/enemy_machine_gun.h"
#include "enemies/enemy_weapon_behaviour.h"
#include "enemies/turrets.h"
#include "engine/motion/particles.h"
#include "engine/scene/assets.h"
#include "gun_fixture.h"

namespace {

using enemy_test::GunTest;

// Nests the muzzle under rifle, hand and soldier, which puts it at (0.3, 1.25, 1.2) in the world
// while the soldier stands at the origin. The flash is no child of the gun, so it gets to the
// muzzle only by being placed there.
class RifleTest : public GunTest {
protected:
    RifleTest() {
        soldier = world.CreateObject("Soldier");
        soldier->AddBehaviour<engine::AudioSource>();
        engine::SceneObject* hand = world.CreateObject("Hand", soldier);
        hand->transform().SetLocalPosition({0.3f, 1.2f, 0.2f});
        gunModel = world.CreateObject("Rifle", hand);
        gunModel->transform().SetLocalPosition({0, 0, 0.4f});
        muzzle = world.CreateObject("Muzzle", gunModel);
        muzzle->transform().SetLocalPosition({0, 0.05f, 0.6f});
        // The turn makes the rotation check count: a round left unrotated would give a dot of
        // cos(0.15), about 0.989, and fail.
        muzzle->transform().SetLocalRotation(glm::angleAxis(0.3f, glm::vec3(0, 1, 0)));
        flash = world.CreateObject("Flash");
        flash->SetActive(false);  // set up before its activation, as scene data would
        sparks = world.CreateObject("Sparks", flash)->AddBehaviour<engine::ParticleSystem>();
        sparks->playOnAwake = false;
        sparks->looping = false;
        flash->SetActive(true);
        rifle = soldier->AddBehaviour<EnemyWeaponBehaviour>();
        rifle->weapon = gunModel;
        rifle->bulletIndexInPooler = 1;
        rifle->muzzleTransform = muzzle;
        rifle->shootVFX = flash;
        rifle->shootSFX = {engine::Assets::FindClip("rifle_shot")};
        Frames(1);  // the pool fills
    }

    engine::SceneObject* soldier = nullptr;
    engine::SceneObject* gunModel = nullptr;
    engine::SceneObject* muzzle = nullptr;
    engine::SceneObject* flash = nullptr;
    engine::ParticleSystem* sparks = nullptr;  // on a child of the flash
    EnemyWeaponBehaviour* rifle = nullptr;
};

TEST_F(RifleTest, EachShotLeavesTheMuzzleATenthOfASecondAfterItsCall) {
    EXPECT_FALSE(sparks->isPlaying());
    rifle->Shoot();
    Frames(3);  // 0.05 s later
    rifle->Shoot();
    std::vector<int> leaving;  // frames (from the first call) at which a round came out
    for (int f = 1, out = 0; f <= 12; ++f) {
        Frames(1);
        // Logs one entry per round that is new this frame. Three frames ran before the loop, hence
        // 3 + f: the rounds appear at f = 3 and f = 6, which are frames 6 and 9.
        for (int n = Flying(1); out < n; ++out) leaving.push_back(3 + f);
    }
    EXPECT_EQ(leaving, (std::vector<int>{6, 9}));
    EXPECT_EQ(Heard("rifle_shot"), 2);
    // Round and flash take the muzzle's world pose.
    const auto& round = pooler->poolObjectParams[1].poolList[1];
    EXPECT_LT(glm::distance(round->transform().Position(), muzzle->transform().Position()), 1e-5f);
    // A quaternion and its negative are the same rotation, so only the size of the dot matters.
    EXPECT_GT(std::abs(glm::dot(round->transform().Rotation(), muzzle->transform().Rotation())),
              0.99999f);
    EXPECT_LT(glm::distance(flash->transform().Position(), muzzle->transform().Position()), 1e-5f);
    EXPECT_TRUE(sparks->isPlaying());
}

TEST_F(RifleTest, AfterThePlayersDeathRiflesFireSilentlyAndTurretsAreStillHeard) {
    engine::SceneObject* mount = world.CreateObject("Turret");
    mount->AddBehaviour<engine::AudioSource>();
    auto* turret = mount->AddBehaviour<Turrets>();
    turret->target = player;
    turret->muzzleTransform = world.CreateObject("TurretMuzzle", mount);
    turret->shootSFX = {engine::Assets::FindClip("turret_shot")};
    Utils::playerIsDead = true;
    rifle->Shoot();
    turret->Shoot();
    // Two frames more than the 0.1 s delay needs.
    Frames(8);
    EXPECT_EQ(Flying(1), 1);
    EXPECT_EQ(Flying(0), 1);
    EXPECT_LT(glm::distance(flash->transform().Position(), muzzle->transform().Position()), 1e-5f);
    EXPECT_EQ(Heard("rifle_shot"), 0);
    EXPECT_EQ(Heard("turret_shot"), 1);
}

TEST_F(RifleTest, WithoutAProjectileTheFlashAndSoundStillComeAndNoMuzzleFiresNothing) {
    rifle->bulletIndexInPooler = 7;  // no such pool
    rifle->Shoot();
    Frames(8);
    // Summing the three pools also catches a round taken from a wrong one.
    EXPECT_EQ(Flying(0) + Flying(1) + Flying(2), 0);
    EXPECT_EQ(Heard("rifle_shot"), 1);
    EXPECT_LT(glm::distance(flash->transform().Position(), muzzle->transform().Position()), 1e-5f);
    EXPECT_TRUE(capture.HasLogContaining("no pool 7", engine::LogLevel::Warning));

    // A valid pool again, so the missing muzzle is the only reason left for not firing.
    rifle->bulletIndexInPooler = 1;
    rifle->muzzleTransform = nullptr;
    rifle->Shoot();
    Frames(8);
    EXPECT_EQ(Flying(1), 0);
    // The count runs on from the first shot, so 1 means this one added no sound.
    EXPECT_EQ(Heard("rifle_shot"), 1);
    EXPECT_TRUE(capture.HasLogContaining("\"Soldier\": muzzleTransform is not set",
                                         engine::LogLevel::Warning));
}

TEST_F(RifleTest, AGunLeftWithoutAPoolTakesThePublishedOne) {
    // Cleared after the constructor's frame, so the rifle has to find the pooler again by itself.
    rifle->_objectPooler = nullptr;
    rifle->Shoot();
    Frames(7);
    EXPECT_EQ(Flying(1), 1);
}

TEST_F(RifleTest, TheDroppedGunKeepsItsWorldPoseAndGoesThreeSecondsLater) {
    // Off the origin, world and local pose differ: the gun is at (4.3, 1.2, 9.6), and unparenting
    // with its local values would drop it at (0, 0, 0.4).
    soldier->transform().SetPosition({4, 0, 9});
    const glm::vec3 at = gunModel->transform().Position();
    rifle->OnDeath();
    EXPECT_EQ(gunModel->Parent(), nullptr);
    EXPECT_LT(glm::distance(gunModel->transform().Position(), at), 1e-5f);
    // Tested below as a bool, which a raw pointer to a destroyed object could not answer.
    engine::Ref<engine::SceneObject> dropped = gunModel;
    // 179 frames are just under 3 s; the next one completes them.
    for (int i = 0; i < 179; ++i) Frames(1);
    EXPECT_TRUE(dropped);
    Frames(1);
    EXPECT_FALSE(dropped);
}

TEST_F(GunTest, TurretFacesItsTargetEveryFrame) {
    auto* turret = world.CreateObject("Turret")->AddBehaviour<Turrets>();
    turret->target = player;
    for (glm::vec3 p : {glm::vec3(5, 2, 10), glm::vec3(-8, 0, -3), glm::vec3(0, -4, 1)}) {
        player->transform().SetPosition(p);
        Frames(1);
        // The turret stands at the origin, so the player's position is also the direction to it.
        EXPECT_GT(glm::dot(turret->transform().Forward(), glm::normalize(p)), 0.99999f);
    }
}

TEST_F(GunTest, MachineGunYawsLevelAndPitchesStraightAtThePlayer) {
    engine::SceneObject* base = world.CreateObject("Mount");
    base->transform().SetPosition({2, 3, 5});
    engine::SceneObject* yaw = world.CreateObject("Yaw", base);
    engine::SceneObject* pitch = world.CreateObject("Pitch", yaw);
    pitch->transform().SetLocalPosition({0, 0.5f, 0});
    auto* gun = base->AddBehaviour<EnemyMachineGun>();
    gun->player = player;
    gun->yawPivot = yaw;
    gun->pitchPivot = pitch;
    // The last point is 0.7 units aside and 36.5 above the pitch pivot, about 89 degrees up, where
    // yaw is hardest to keep level. A point straight overhead would leave no flat direction to
    // normalize.
    for (glm::vec3 p : {glm::vec3(0, 1.5f, -20), glm::vec3(10, 30, 5), glm::vec3(-6, -9, 12),
                        glm::vec3(2.5f, 40, 5.5f)}) {
        SCOPED_TRACE(p.y);
        player->transform().SetPosition(p);
        Frames(1);
        const engine::Transform& y = yaw->transform();
        EXPECT_GT(y.Up().y, 0.99999f);  // never tilts
        glm::vec3 flat = p - y.Position();
        flat.y = 0;
        EXPECT_GT(glm::dot(y.Forward(), glm::normalize(flat)), 0.9999f);
        // Measured from the pitch pivot, half a unit above the yaw pivot: for the first point the
        // drop is 2, not 1.5.
        const glm::vec3 aim = glm::normalize(p - pitch->transform().Position());
        EXPECT_GT(glm::dot(pitch->transform().Forward(), aim), 0.99999f);
    }
}

}  // namespace
