#pragma once
// Destruction at the frame's safe point: objects and behaviours whose destruction was asked for
// wait for the destruction phase (and their delay of game time), so no walk or hook has them
// pulled from under it.
#include <vector>

#include "engine/scene/ref.h"

namespace engine {

class Behaviour;
class SceneObject;
class World;

class Destruction {
public:
    explicit Destruction(World& world) : world_(world) {}

    // Destroys `o` and its children at the safe point once game time reaches `at` (seconds).
    void Queue(SceneObject* o, double at);
    // Detaches and destroys one behaviour at the safe point.
    void Queue(Behaviour* b);
    // Destroys `o` and its children now: OnDisable, OnDestroy, their sequences, their memory.
    void DestroyNow(SceneObject* o);
    // The destruction phase: everything due, and whatever its hooks ask for meanwhile.
    void Process();

private:
    void DestroyBehaviour(Behaviour& b);

    struct PendingObject {
        Ref<SceneObject> object;
        double at;
    };
    World& world_;
    std::vector<PendingObject> objects_;
    std::vector<Ref<Behaviour>> behaviours_;
};

}  // namespace engine
