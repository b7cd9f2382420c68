/*
 * Passes a contact to the behaviours of the touched object, one after the other in list order,
 * through the hook guard.
 */
#include "engine/scene/contacts.h"

#include "engine/scene/hook_guard.h"
#include "engine/scene/scene_object.h"

namespace engine {

template <class F>
void ContactDispatch::Dispatch(SceneObject& self, const char* hook, F&& f) {
    // By index: a hook may add behaviours to its object, which moves the list.
    for (std::size_t i = 0; i < self.Behaviours().size(); ++i) {
        Behaviour* b = self.Behaviours()[i].get();
        // Asked at each behaviour's turn, so a hook that switches off a later one also spares it
        // this contact.
        if (!b->destroyed_ && b->ActiveAndEnabled()) guard_.Run(*b, hook, [&] { f(*b); });
    }
}

void ContactDispatch::TriggerEnter(SceneObject& self, SceneObject& other) {
    // Reads empty once `other` is destroyed, so after a hook that destroys it the remaining
    // behaviours are not handed a dead object.
    Ref<SceneObject> keep(&other);
    Dispatch(self, "OnTriggerEnter", [&](Behaviour& b) {
        if (keep) b.OnTriggerEnter(other);
    });
}

void ContactDispatch::TriggerExit(SceneObject& self, SceneObject& other) {
    Ref<SceneObject> keep(&other);
    Dispatch(self, "OnTriggerExit", [&](Behaviour& b) {
        if (keep) b.OnTriggerExit(other);
    });
}

void ContactDispatch::CollisionEnter(SceneObject& self, const Collision& c) {
    Dispatch(self, "OnCollisionEnter", [&](Behaviour& b) { b.OnCollisionEnter(c); });
}

}  // namespace engine
