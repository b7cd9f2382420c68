#include "enemies/bar_facing_aid.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace {
// Rotations closer than this (1 - |dot|) count as the same facing: no turn, no line.
constexpr float kSameFacing = 1e-7f;

std::string Vector(const glm::vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.3f, %.3f, %.3f)", v.x, v.y, v.z);
    return buf;
}
}  // namespace

IC_REGISTER(WorldHealthBarTest, t) {
    t.Field("cam", &WorldHealthBarTest::cam);
}

// After the updates, so the camera rig has moved for this frame.
void WorldHealthBarTest::LateUpdate() {
    if (!cam) cam = engine::Camera::Main();
    if (!cam) throw engine::MissingReference("WorldHealthBarTest needs a main camera");
    const engine::Transform& eye = cam->transform();
    // Square to the view, not turned towards the eye: bars side by side then line up as one row
    // on the screen instead of fanning out.
    const glm::quat facing = eye.Rotation();
    engine::Transform& t = transform();
    if (1 - std::abs(glm::dot(t.Rotation(), facing)) <= kSameFacing) return;
    t.SetRotation(facing);
    engine::Log::Info("WorldHealthBarTest on \"" + object().Path() + "\": to the camera " +
                      Vector(eye.Position() - t.Position()) + ", camera forward " +
                      Vector(eye.Forward()) + ", bar forward " + Vector(t.Forward()) + ", bar up " +
                      Vector(t.Up()));
}
