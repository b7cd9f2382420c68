/*
 * Moves the object along its forward direction every frame, while a sequence started on request
 * lowers the same moveSpeed that Update reads.
 */
#include "enemies/abstract_follower.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

IC_REGISTER(AbstractFollower, t) {
    t.Field("moveSpeed", &AbstractFollower::moveSpeed);
    t.Op("ReduceTheSpeed", &AbstractFollower::ReduceTheSpeed);
}

void AbstractFollower::Update() {
    transform().Translate(transform().Forward() * (moveSpeed * world().time().DeltaTime()));
}

void AbstractFollower::ReduceTheSpeed() {
    StartSequence(SlowDown());
}

engine::Task AbstractFollower::SlowDown() {
    for (;;) {
        moveSpeed -= world().time().DeltaTime();
        // The last subtraction can overshoot; without the clamp the object would creep backwards.
        if (moveSpeed < 0) {
            moveSpeed = 0;
            co_return;
        }
        co_await engine::EndOfFrame{};
    }
}
