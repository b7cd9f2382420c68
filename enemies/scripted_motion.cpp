#include "enemies/scripted_motion.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/transform.h"
#include "engine/scene/world.h"

namespace {
// How close a swing's yaw must come to its goal before it is set exactly, degrees.
constexpr float kSwingYawTolerance = 0.05f;

// Shortest signed angle from `a` to `b`, degrees in (-180, 180].
float DeltaAngle(float a, float b) {
    float d = std::fmod(b - a, 360.0f);
    if (d > 180) d -= 360;
    if (d <= -180) d += 360;
    return d;
}

// `from` moved towards `to` by at most `maxStep` world units, never past it.
glm::vec3 MoveTowards(const glm::vec3& from, const glm::vec3& to, float maxStep) {
    const glm::vec3 d = to - from;
    const float dist = glm::length(d);
    if (dist <= maxStep || dist == 0) return to;
    return from + d / dist * maxStep;
}
}  // namespace

float StepTowards(const engine::Time& time, engine::Transform& t, const glm::vec3& to,
                  float speed) {
    const glm::vec3 at = MoveTowards(t.Position(), to, speed * time.DeltaTime());
    t.SetPosition(at);
    return glm::distance(at, to);
}

float Yaw(const glm::quat& q) {
    return engine::Transform::ToEuler(q).y;
}

engine::Task TurnToYaw(const engine::Time& time, engine::Transform& t, glm::quat target,
                       const float& rotSpeed) {
    const float goal = Yaw(target);
    while (Yaw(t.Rotation()) != goal) {
        // A factor beyond 1 would swing past the target; a negative one away from it.
        const float share = std::clamp(time.DeltaTime() * rotSpeed, 0.0f, 1.0f);
        t.SetRotation(glm::slerp(t.Rotation(), target, share));
        if (std::abs(DeltaAngle(Yaw(t.Rotation()), goal)) <= kSwingYawTolerance) {
            t.SetRotation(target);
            break;
        }
        co_await engine::NextFrame{};
    }
}

engine::Task SwingOutAndBack(const engine::Time& time, engine::Transform& t, float yaw,
                             glm::quat initial, const float& rotSpeed, const bool& hold) {
    // Out to the swerve.
    co_await TurnToYaw(time, t, engine::Transform::FromEuler({0, yaw, 0}), rotSpeed);
    // Held there while the caller says so.
    while (hold) co_await engine::NextFrame{};
    // Back to where it started.
    co_await TurnToYaw(time, t, initial, rotSpeed);
}
