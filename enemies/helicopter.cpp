#include "enemies/helicopter.h"

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

IC_REGISTER(Helicopter, t) {
    t.Field("rotSpeed", &Helicopter::rotSpeed);
    t.Field("mainRotor", &Helicopter::mainRotor);
    t.Field("tailRotor", &Helicopter::tailRotor);
    // The rotors' local Euler angles, so a run can show them turning.
    t.State("mainRotorAngles", [](const Helicopter& h) {
        engine::SceneObject* r = h.mainRotor.get();
        return r ? engine::FieldCodec<glm::vec3>::Save(r->transform().LocalEulerAngles())
                 : nlohmann::json();
    });
    t.State("tailRotorAngles", [](const Helicopter& h) {
        engine::SceneObject* r = h.tailRotor.get();
        return r ? engine::FieldCodec<glm::vec3>::Save(r->transform().LocalEulerAngles())
                 : nlohmann::json();
    });
}

void Helicopter::Update() {
    const float angle = glm::radians(rotSpeed * world().time().DeltaTime());
    // Multiplied on the right: the turn is about the rotor's own axis, however it is mounted.
    engine::Transform& main = mainRotor->transform();
    main.SetLocalRotation(main.LocalRotation() * glm::angleAxis(angle, glm::vec3(0, 1, 0)));
    engine::Transform& tail = tailRotor->transform();
    tail.SetLocalRotation(tail.LocalRotation() * glm::angleAxis(angle, glm::vec3(1, 0, 0)));
}
