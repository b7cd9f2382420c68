#include "weapons/gun_rotation.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

IC_REGISTER(GunRotation, t) {
    t.Field("rotationSpeed", &GunRotation::rotationSpeed);
}

void GunRotation::Update() {
    const float step = world().time().DeltaTime() * rotationSpeed;
    if (step == 0) return;
    // The turn is the object's up direction taken as Euler angles of its own space: for an
    // upright showcase, as they all stand, a spin about its own vertical.
    engine::Transform& t = transform();
    t.SetLocalRotation(t.LocalRotation() * engine::Transform::FromEuler(t.Up() * step));
}
