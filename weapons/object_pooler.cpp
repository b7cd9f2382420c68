/*
 * Builds rings of inactive copies from templates and lends them out by pool index. Start fills the
 * first pools through InitializePool; after that GetNextObjectInPool and ResetPreviousObjectInPool
 * both go through ServingPool and share one cursor per pool, which marks the copy to hand out
 * next. A caller receives a copy already active but still at its old pose, then sets it at the
 * muzzle with PlaceProjectile. The pools hold their copies by Ref, so a slot can turn null and is
 * checked at each use.
 */
#include "weapons/object_pooler.h"

#include <algorithm>
#include <string>

#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"
#include "engine/ui/keyboard.h"

namespace {
// Pools filled on the first frame; entries beyond these are never filled.
constexpr int kPoolsFilledAtStart = 3;
}  // namespace

void ObjectParams::Describe(engine::RecordBuilder<ObjectParams>& r) {
    r.Field("ObjectToPool", &ObjectParams::ObjectToPool)
        .Field("poolAmount", &ObjectParams::poolAmount)
        .Field("currentIndex", &ObjectParams::currentIndex);
}

IC_REGISTER(ObjectPooler, t) {
    t.Instance(&ObjectPooler::Instance);
    t.Field("poolObjectParams", &ObjectPooler::poolObjectParams);
    // Counts slots, not living copies: one destroyed elsewhere keeps its place in poolList and is
    // still counted.
    t.State("poolCounts", [](const ObjectPooler& p) {
        std::vector<int> counts;
        for (const ObjectParams& pool : p.poolObjectParams)
            counts.push_back(static_cast<int>(pool.poolList.size()));
        return counts;
    });
    t.Op("InitializePool", &ObjectPooler::InitializePool);
    t.Op("GetNextObjectInPool", &ObjectPooler::GetNextObjectInPool);
    t.Op("ResetPreviousObjectInPool", &ObjectPooler::ResetPreviousObjectInPool);
    t.Op("ResetObj", &ObjectPooler::ResetObj);
}

void ObjectPooler::Awake() {
    if (!Instance) Instance = this;
}

void ObjectPooler::Start() {
    // Indices 0 to 2, so kPlayerPool is the last one filled. A scene with fewer pools gets an
    // error line for each missing index, and the others still fill.
    for (int p = 0; p < kPoolsFilledAtStart; ++p) InitializePool(p);
}

void ObjectPooler::InitializePool(int poolIndex) {
    const std::string where = "ObjectPooler on \"" + object().Path() + "\": ";
    if (poolIndex < 0 || static_cast<std::size_t>(poolIndex) >= poolObjectParams.size()) {
        engine::Log::Error(where + "no pool " + std::to_string(poolIndex) + " to fill (" +
                           std::to_string(poolObjectParams.size()) + " in poolObjectParams)");
        return;
    }
    ObjectParams& pool = poolObjectParams[static_cast<std::size_t>(poolIndex)];
    if (!pool.ObjectToPool || pool.poolAmount < 1) {
        engine::Log::Error(where + "pool " + std::to_string(poolIndex) + " stays empty: " +
                           (pool.ObjectToPool ? "poolAmount is below 1" : "no ObjectToPool"));
        return;
    }
    const int held = static_cast<int>(pool.poolList.size());  // at most kMaxPoolCopies
    // A repeated fill appends, so the limit covers old and new copies together: with poolAmount
    // 70000 the first call makes 70000 and the second only 30000.
    const int amount = std::min(pool.poolAmount, kMaxPoolCopies - held);
    if (amount < pool.poolAmount)
        engine::Log::Error(where + "pool " + std::to_string(poolIndex) + " is held to " +
                           std::to_string(kMaxPoolCopies) + " copies: poolAmount " +
                           std::to_string(pool.poolAmount) + " makes " + std::to_string(amount));
    // The cursor comes from scene data and must index a copy: with 20 copies, 0 to 19 stand and 20
    // goes back to 0.
    if (pool.currentIndex < 0 || pool.currentIndex >= held + amount) {
        engine::Log::Warn(where + "pool " + std::to_string(poolIndex) + " starts its ring at 0: " +
                          "currentIndex " + std::to_string(pool.currentIndex) +
                          " lies outside its " + std::to_string(held + amount) + " copies");
        pool.currentIndex = 0;
    }
    engine::World& world = this->world();
    // Copies are built under a switched-off holder in this pooler's scene, so that they are
    // born inactive (no activation hooks, no shot sound at the fill) and live as long as the
    // scene that holds the pool.
    engine::SceneObject* holder = world.CreateObject("PoolFill", &object());
    holder->SetActive(false);
    try {
        // An exception from the template or from a copy ends this fill only: it is logged, and the
        // copies already listed stay in the pool.
        const engine::Template& t = pool.ObjectToPool.Get(world);
        for (int i = 0; i < amount; ++i) {
            engine::SceneObject* copy = world.Instantiate(t, holder);
            // Switched off in its own right before it leaves the holder, whose inactive state no
            // longer covers it once it has no parent.
            copy->SetActive(false);
            copy->SetParent(nullptr, false);
            ResetObj(copy);
            pool.poolList.emplace_back(copy);
        }
    } catch (const std::exception& e) {
        engine::Log::Error(where + "pool " + std::to_string(poolIndex) + " filled " +
                           std::to_string(pool.poolList.size()) + " of " +
                           std::to_string(pool.poolAmount) + ": " + e.what());
    }
    // Reached after a failed fill as well, since the catch falls through; by now the listed copies
    // are detached and do not go with the holder.
    world.Destroy(holder);
}

// A non-null result promises a non-empty poolList, which both callers rely on when they index it.
// The pointer leads into poolObjectParams, so it holds only until that vector is resized.
ObjectParams* ObjectPooler::ServingPool(int poolIndex) {
    if (poolIndex < 0 || static_cast<std::size_t>(poolIndex) >= poolObjectParams.size()) {
        engine::Log::Warn("ObjectPooler on \"" + object().Path() + "\": no pool " +
                          std::to_string(poolIndex) + " (" +
                          std::to_string(poolObjectParams.size()) +
                          " in poolObjectParams); no object handed out");
        return nullptr;
    }
    ObjectParams& pool = poolObjectParams[static_cast<std::size_t>(poolIndex)];
    if (pool.poolList.empty()) {
        engine::Log::Warn("ObjectPooler on \"" + object().Path() + "\": pool " +
                          std::to_string(poolIndex) + " is empty; no object handed out");
        return nullptr;
    }
    return &pool;
}

engine::SceneObject* ObjectPooler::GetNextObjectInPool(int poolIndex) {
    ObjectParams* pool = ServingPool(poolIndex);
    if (!pool) return nullptr;
    // The copy at the cursor, in ring order, even if it is still out.
    engine::SceneObject* obj = pool->poolList[static_cast<std::size_t>(pool->currentIndex)].get();
    // With three copies the cursor runs 0, 1, 2, 0: from 2 it steps to 3, beyond the last index,
    // and wraps.
    ++pool->currentIndex;
    // The cursor moves on before the activation, whose hooks may ask the pool again.
    if (static_cast<std::size_t>(pool->currentIndex) > pool->poolList.size() - 1)
        pool->currentIndex = 0;
    // A copy destroyed with some other object is a hole in the ring: nothing to hand out.
    if (!obj) {
        engine::Log::Warn("ObjectPooler on \"" + object().Path() + "\": pool " +
                          std::to_string(poolIndex) + " lost a copy; no object handed out");
        return nullptr;
    }
    // It comes on here, before the caller places it.
    obj->SetActive(true);
    return obj;
}

// Finds the copy one place behind the cursor and leaves the cursor alone, so a second call in a
// row resets the same copy again.
void ObjectPooler::ResetPreviousObjectInPool(int poolIndex) {
    ObjectParams* pool = ServingPool(poolIndex);
    if (!pool) return;
    // Cursor 2 gives copy 1; cursor 0 has just wrapped, so it stands for the size and gives the
    // last copy.
    const std::size_t i = pool->currentIndex == 0 ? pool->poolList.size()
                                                  : static_cast<std::size_t>(pool->currentIndex);
    engine::SceneObject* obj = pool->poolList[i - 1].get();
    if (!obj) return;
    ResetObj(obj);
    if (obj->ActiveInHierarchy()) obj->SetActive(false);
}

// Changes the pose only, not whether the object is active. Unlike the requests by index, it throws
// on null.
void ObjectPooler::ResetObj(engine::SceneObject* obj) {
    if (!obj) throw engine::MissingReference("ResetObj was given no object");
    obj->transform().SetPosition(glm::vec3(0));
    obj->transform().SetRotation(glm::quat(1, 0, 0, 0));
}

void ObjectPooler::Update() {
    if (!engine::Keyboard::GetKeyDown('B')) return;
    // Reset comes first: after the hand-out, the previous copy would be the one just activated.
    ResetPreviousObjectInPool(0);
    GetNextObjectInPool(0);
}

// Teleport is given no pose of its own, so the transform is written before the physics is told of
// the jump.
void PlaceProjectile(engine::SceneObject& projectile, const glm::vec3& position,
                     const glm::quat& rotation) {
    projectile.transform().SetPosition(position);
    projectile.transform().SetRotation(rotation);
    projectile.world().physics().Teleport(projectile);
}
