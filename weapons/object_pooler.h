#pragma once
// Fixed sets of ready-made projectiles, so that firing never creates or destroys objects. Each
// pool is filled once, on the pooler's first frame, and then hands its copies out in strict ring
// order whether or not the copy is still in flight; nothing is ever given back.
//
// A request that cannot be served (a pool index outside `poolObjectParams`, or a pool that is
// empty because it is not filled yet or its template or amount is missing) returns nullptr and
// writes one warning line; shooters then skip placing the projectile.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/registry.h"
#include "engine/scene/template_ref.h"

// Sets a projectile taken from a pool at a muzzle: position and rotation, as a jump, so that a
// copy handed out again while it still flies does not sweep the way back to the muzzle.
void PlaceProjectile(engine::SceneObject& projectile, const glm::vec3& position,
                     const glm::quat& rotation);

struct ObjectParams {
    engine::TemplateRef ObjectToPool;  // the template copied into the pool
    int32_t poolAmount = 0;            // copies made at the fill; at least 1
    int32_t currentIndex = 0;          // ring position of the next object to hand out
    std::vector<engine::Ref<engine::SceneObject>> poolList;  // the copies, in creation order

    static void Describe(engine::RecordBuilder<ObjectParams>& r);
};

class ObjectPooler : public engine::Behaviour {
    IC_BEHAVIOUR(ObjectPooler)
public:
    static inline engine::Ref<ObjectPooler> Instance;
    // Copies one pool may hold: a fill beyond it stops there, so data cannot exhaust memory.
    static constexpr int kMaxPoolCopies = 100000;

    // The pool of the player's projectiles; the enemies name theirs in the scene data.
    static constexpr int kPlayerPool = 2;

    // Addressed by pool index.
    std::vector<ObjectParams> poolObjectParams;

    // Makes `poolAmount` inactive, parentless copies of the pool's template at the origin.
    void InitializePool(int poolIndex);
    // The next copy in ring order, activated; nullptr (and one warning) when there is none.
    engine::SceneObject* GetNextObjectInPool(int poolIndex);
    // Takes back the copy handed out last: to the origin, and switched off.
    void ResetPreviousObjectInPool(int poolIndex);
    // Moves `obj` to the world origin with no rotation.
    void ResetObj(engine::SceneObject* obj);

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    // The pool at `poolIndex` if it has copies to hand out; else warns and returns nullptr.
    ObjectParams* ServingPool(int poolIndex);
};
