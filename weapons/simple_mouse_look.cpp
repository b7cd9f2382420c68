#include "weapons/simple_mouse_look.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"

IC_REGISTER(SimpleMouseLook, t) {
    t.Field("mouseSensitivity", &SimpleMouseLook::mouseSensitivity);
    t.State("rotY", &SimpleMouseLook::rotY);
}

void SimpleMouseLook::Start() {
    rotY = transform().LocalEulerAngles().y;
}

void SimpleMouseLook::Update() {
    engine::World& world = this->world();
    if (!world.PointerHeld()) return;
    // A drag to the right lowers the yaw: the side facing a camera that looks along +Z follows
    // the finger, like a turntable.
    rotY -= world.PointerAxisX() * mouseSensitivity * world.time().DeltaTime();
    transform().SetRotation(engine::Transform::FromEuler({0, rotY, 0}));
}
