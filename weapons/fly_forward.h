#pragma once
// Straight flight of projectiles and tracers: along the object's own forward axis, applied to
// its local position (pooled copies have no parent, so that is world space).
#include "engine/scene/transform.h"

inline void FlyForward(engine::Transform& t, float distance) {
    t.SetLocalPosition(t.LocalPosition() + t.LocalRotation() * glm::vec3(0, 0, distance));
}
