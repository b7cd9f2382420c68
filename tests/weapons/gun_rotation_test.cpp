#include "weapons/gun_rotation.h"

#include <gtest/gtest.h>

#include "weapons_fixture.h"

namespace {

using GunRotationTest = weapons_test::WeaponsTest;

// An upright showcase spins about its vertical at its speed, on its own or turned with a parent;
// a speed of 0 leaves it alone.
TEST_F(GunRotationTest, SpinsAboutItsOwnVerticalAtItsSpeed) {
    world.LoadSceneFromText("Armory", R"({"objects": [
        {"name": "Pistol", "behaviours": [{"type": "GunRotation", "rotationSpeed": 90}]},
        {"name": "Stand", "rotation": [0, 90, 0], "children": [
          {"name": "Rifle", "behaviours": [{"type": "GunRotation", "rotationSpeed": -45}]}]},
        {"name": "Still", "rotation": [10, 20, 0], "behaviours": [{"type": "GunRotation"}]}
    ]})");
    engine::SceneObject* pistol = world.FindByPath("Armory:Pistol");
    engine::SceneObject* rifle = world.FindByPath("Armory:Stand/Rifle");
    engine::SceneObject* still = world.FindByPath("Armory:Still");
    const glm::quat stillAt = still->transform().Rotation();
    const uint32_t stillVersion = still->transform().Version();
    struct Check {
        int frames;
        glm::vec3 pistolForward, rifleForward;
    };
    // +Z is forward and +X right; the rifle's stand faces +X, and it turns back at 45 degrees
    // a second.
    const Check checks[] = {
        {60, {1, 0, 0}, {0.7071068f, 0, 0.7071068f}},
        {60, {0, 0, -1}, {0, 0, 1}},
        {120, {0, 0, 1}, {-1, 0, 0}},
    };
    for (const Check& c : checks) {
        Frames(c.frames);
        const glm::vec3 p = pistol->transform().Forward();
        const glm::vec3 r = rifle->transform().Forward();
        EXPECT_LT(glm::length(p - c.pistolForward), 1e-4f) << p.x << " " << p.z;
        EXPECT_LT(glm::length(r - c.rifleForward), 1e-4f) << r.x << " " << r.z;
        EXPECT_LT(glm::length(pistol->transform().Up() - glm::vec3(0, 1, 0)), 1e-5f);
    }
    EXPECT_EQ(still->transform().Rotation(), stillAt);
    EXPECT_EQ(still->transform().Version(), stillVersion) << "nothing written";
}

}  // namespace
