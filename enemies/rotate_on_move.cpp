#include "enemies/rotate_on_move.h"

#include "enemies/scripted_motion.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace {
// The heading of the swing, degrees about the world vertical.
constexpr float kSlideTurnYaw = 30;
// Distance from the marker at which the swing turns back, world units.
constexpr float kSlideTurnBackDistance = 0.1f;
// Distance at which the object is put on the marker, world units.
constexpr float kSlideArriveDistance = 0.001f;
}  // namespace

IC_REGISTER(RotateOnMove, t) {
    t.Field("_speed", &RotateOnMove::_speed);
    t.Field("rotSpeed", &RotateOnMove::rotSpeed);
    t.Field("t1", &RotateOnMove::t1);
    t.Field("t2", &RotateOnMove::t2);
    t.Field("doTurn", &RotateOnMove::doTurn);
    t.Field("doMove", &RotateOnMove::doMove);
    t.State("isRotating", &RotateOnMove::isRotating);
    t.State("yaw", [](const RotateOnMove& r) { return Yaw(r.transform().Rotation()); });
}

void RotateOnMove::Start() {
    desPos = t1->transform().Position();
}

void RotateOnMove::Update() {
    if (!doMove) return;
    // Towards the destination at the mover's speed.
    const float left = StepTowards(world().time(), transform(), desPos, _speed);
    // Near the end the swerve no longer holds.
    if (left < kSlideTurnBackDistance) doTurn = false;
    // Close enough is there: the mover snaps onto the point and stops.
    if (left < kSlideArriveDistance) {
        transform().SetPosition(desPos);
        doMove = false;
    }
    // Every frame without a swerve starts one, even after arriving.
    if (!isRotating) {
        doTurn = true;
        StartSequence(Turn());
    }
}

engine::Task RotateOnMove::Turn() {
    const glm::quat initial = transform().Rotation();
    isRotating = true;
    co_await SwingOutAndBack(world().time(), transform(), kSlideTurnYaw, initial, rotSpeed, doTurn);
    isRotating = false;
}
