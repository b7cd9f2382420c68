/*
 * Flies its object forward each frame, the step scaled by frame time.
 */
#include "weapons/bullet.h"

#include "engine/scene/world.h"
#include "weapons/fly_forward.h"

IC_REGISTER(Bullet, t) {
    t.Field("moveSpeed", &Bullet::moveSpeed);
}

void Bullet::Update() {
    FlyForward(transform(), moveSpeed * world().time().DeltaTime());
}
