/*
 * Each frame this turns the yaw pivot and then the pitch pivot to the player's current position.
 * Start only reports missing references by name; Update checks them again each frame, so aiming
 * begins as soon as all three are set.
 */
#include "enemies/enemy_machine_gun.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"

IC_REGISTER(EnemyMachineGun, t) {
    t.Field("player", &EnemyMachineGun::player);
    t.Field("yawPivot", &EnemyMachineGun::yawPivot);
    t.Field("pitchPivot", &EnemyMachineGun::pitchPivot);
    t.Field("target", &EnemyMachineGun::target);
    t.Op("Yaw", &EnemyMachineGun::Yaw);
    t.Op("Pitch", &EnemyMachineGun::Pitch);
}

void EnemyMachineGun::Start() {
    const std::string where = "EnemyMachineGun on \"" + object().Path() + "\": ";
    for (auto [ref, name] : {std::pair{&player, "player"}, std::pair{&yawPivot, "yawPivot"},
                             std::pair{&pitchPivot, "pitchPivot"}})
        if (!*ref) engine::Log::Error(where + name + " is not set; the gun does not aim");
}

void EnemyMachineGun::Update() {
    // Told once on the first frame; no aiming without the player and both pivots.
    if (!player || !yawPivot || !pitchPivot) return;
    Yaw();
    Pitch();
}

void EnemyMachineGun::Yaw() {
    const glm::vec3 at = engine::Required(player, "player").transform().Position();
    engine::Transform& pivot = engine::Required(yawPivot, "yawPivot").transform();
    pivot.LookAt(at, pivot.Up());
    // Only the turn about the vertical axis is kept.
    glm::quat q = pivot.Rotation();
    // Dropping x and z shortens the quaternion, so it is scaled back to unit length below: w 0.4
    // and y 0.3 have length 0.5 and become 0.8 and 0.6.
    q.x = 0;
    q.z = 0;
    const float length = glm::length(q);
    // With w and y both near zero no heading is left to scale, and the division would give no
    // valid rotation.
    if (length < 1e-6f) return;
    pivot.SetRotation(q / length);
}

void EnemyMachineGun::Pitch() {
    const glm::vec3 at = engine::Required(player, "player").transform().Position();
    engine::Required(pitchPivot, "pitchPivot").transform().LookAt(at);
}
