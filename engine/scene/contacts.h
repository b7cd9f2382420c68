#pragma once
// Contacts from the physics step to the behaviours of the objects that touch.
#include <glm/glm.hpp>

namespace engine {

class HookGuard;
class SceneObject;

// Steps the physics of the world (contacts call back into the world's dispatchers).
class PhysicsSystem {
public:
    virtual ~PhysicsSystem() = default;
    virtual void Step(float seconds) = 0;
};

// A collision as one side sees it.
struct Collision {
    SceneObject* other = nullptr;
    glm::vec3 point{0};             // world, where the two touch
    glm::vec3 normal{0};            // unit, from `other` towards this side
    glm::vec3 relativeVelocity{0};  // this side's velocity minus the other's, before the step
};

// Runs one contact hook on every live, active and enabled behaviour of the object touched, each
// under the guard.
class ContactDispatch {
public:
    explicit ContactDispatch(HookGuard& guard) : guard_(guard) {}
    void TriggerEnter(SceneObject& self, SceneObject& other);
    void TriggerExit(SceneObject& self, SceneObject& other);
    void CollisionEnter(SceneObject& self, const Collision& c);

private:
    template <class F>
    void Dispatch(SceneObject& self, const char* hook, F&& f);

    HookGuard& guard_;
};

}  // namespace engine
