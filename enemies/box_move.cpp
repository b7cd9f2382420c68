#include "enemies/box_move.h"

#include <cmath>

#include "engine/physics/physics.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"
#include "engine/ui/debug_draw.h"

namespace {
// Radius of the circle about the world origin, world units.
constexpr float kBoxMoveRadius = 4;
// The debug line starts this far along world Z from the object, so it shows beside its centre.
constexpr glm::vec3 kBoxMoveLineOffset{0, 0, 0.1f};
}  // namespace

IC_REGISTER(BoxMove, t) {
    t.Field("box", &BoxMove::box);
    t.Field("refBox", &BoxMove::refBox);
    t.Field("offset", &BoxMove::offset);
}

void BoxMove::Update() {
    const auto now = static_cast<float>(world().time().Now());
    engine::Transform& self = transform();
    // Round the world origin once every 2 pi seconds of game time.
    self.SetPosition({kBoxMoveRadius * std::sin(now), 0, kBoxMoveRadius * std::cos(now)});
    // Facing the box.
    const glm::vec3 target = box->transform().Position();
    self.LookAt(target);
    const glm::vec3 at = self.Position();
    const glm::vec3 facing = self.Forward();
    const float reach = glm::distance(at, target);
    // The line of sight shows in the debug drawing.
    engine::Debug::DrawRay(at + kBoxMoveLineOffset, facing * reach);
    // With something in the line, the marker moves to the box's side, turned by its own rotation.
    if (!engine::Physics::Raycast(at, facing, reach)) return;
    const glm::vec3 side = glm::normalize(glm::cross(at - target, glm::vec3(0, 1, 0)));
    engine::Transform& marker = refBox->transform();
    const glm::vec3 dir = marker.Rotation() * side;
    marker.SetPosition({dir.x, 0, dir.z});
}
