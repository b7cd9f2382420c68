#pragma once
// Steps the scenery movers share: a straight move that stops on its mark, and the swing of a
// heading out to a fixed yaw and back that cars and sliding props make on the way.
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/task.h"

namespace engine {
class Time;
class Transform;
}  // namespace engine

// Moves `t` (world position) towards `to` by at most `speed` × the frame time of `time`, never
// past it; returns the distance left, world units.
float StepTowards(const engine::Time& time, engine::Transform& t, const glm::vec3& to, float speed);
// The heading of `q` about the world vertical, degrees in [0, 360).
float Yaw(const glm::quat& q);
// Turns `t` (world rotation) towards `target`, each frame by the fraction frame time of `time` ×
// `rotSpeed` of the angle left, until its yaw is within 0.05 degrees of the target's; then sets
// `target` exactly. Ends at once when the yaws are equal already. `rotSpeed` is read every frame.
engine::Task TurnToYaw(const engine::Time& time, engine::Transform& t, glm::quat target,
                       const float& rotSpeed);
// Swings `t` out to the absolute heading `yaw` (degrees), holds it while `hold` is set, and turns
// back to `initial`.
engine::Task SwingOutAndBack(const engine::Time& time, engine::Transform& t, float yaw,
                             glm::quat initial, const float& rotSpeed, const bool& hold);
