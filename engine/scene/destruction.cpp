#include "engine/scene/destruction.h"

#include <memory>
#include <string>

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

namespace {
void Collect(SceneObject* o, std::vector<SceneObject*>& out) {
    out.push_back(o);
    for (SceneObject* c : o->Children()) Collect(c, out);
}
}  // namespace

void Destruction::Queue(SceneObject* o, double at) {
    objects_.push_back({Ref<SceneObject>(o), at});
}

void Destruction::Queue(Behaviour* b) {
    behaviours_.emplace_back(b);
}

void Destruction::DestroyNow(SceneObject* o) {
    if (!o || !o->Alive()) return;
    // Deactivate first, so OnDisable runs where it would for a switched-off object.
    std::vector<SceneObject*> all;
    Collect(o, all);
    for (SceneObject* x : all) x->live_ = false;
    o->RefreshActivation();
    Scheduler& scheduler = world_.scheduler();
    for (SceneObject* x : all) {
        // By index: OnDestroy may add behaviours to its object, which moves the list.
        for (std::size_t i = 0; i < x->behaviours_.size(); ++i) {
            Behaviour* b = x->behaviours_[i].get();
            if (b->destroyed_) continue;
            b->destroyed_ = true;
            world_.NoteActivity(*b);
            if (b->awoken_) world_.Guard(*b, "OnDestroy", [b] { b->OnDestroy(); });
            scheduler.StopAll(b);
        }
    }
    scheduler.Sweep();
    std::unique_ptr<SceneObject> owned;
    if (o->Parent())
        owned = o->Parent()->DetachChild(o);
    else if (o->GetScene())
        owned = o->GetScene()->RemoveRoot(o);
    world_.walks_.Compact();
    // `owned` frees the subtree; its lifetime ends and every Ref to it reads empty from here on.
}

void Destruction::DestroyBehaviour(Behaviour& b) {
    SceneObject& o = b.object();
    if (b.enabledHooked_) {
        b.enabledHooked_ = false;
        world_.Guard(b, "OnDisable", [&b] { b.OnDisable(); });
    }
    b.destroyed_ = true;
    world_.NoteActivity(b);
    if (b.awoken_) world_.Guard(b, "OnDestroy", [&b] { b.OnDestroy(); });
    world_.scheduler().StopAll(&b);
    world_.scheduler().Sweep();
    world_.walks_.Compact();
    World::EndLifetime(b);
    std::erase_if(o.behaviours_,
                  [&b](const std::unique_ptr<Behaviour>& x) { return x.get() == &b; });
}

void Destruction::Process() {
    // Hooks that run during destruction may ask for more: loop until nothing is due.
    for (int round = 0; round < 64; ++round) {
        bool any = false;
        std::vector<Ref<Behaviour>> bq;
        bq.swap(behaviours_);
        for (const Ref<Behaviour>& ref : bq) {
            // Read through the Ref: an earlier entry may have freed this one's object.
            Behaviour* b = ref.get();
            if (!b || b->destroyed_) continue;
            any = true;
            DestroyBehaviour(*b);
        }
        // Scenes replaced by a load made during a walk go now, with all that is left in them.
        for (auto& scene : world_.scenes_.TakeRetired()) {
            any = true;
            std::vector<Ref<SceneObject>> roots(scene->Roots().begin(), scene->Roots().end());
            for (auto& r : roots)
                if (SceneObject* o = r.get()) DestroyNow(o);
            const std::string name = scene->Name();
            scene.reset();
            world_.Emit([&](EngineObserver& o) { o.OnSceneUnloaded(name); });
        }
        // Taken out by copying the Refs: moving an entry onto itself would empty its Ref.
        const double now = world_.time().Now();
        std::vector<Ref<SceneObject>> due;
        std::erase_if(objects_, [&](const PendingObject& d) {
            if (!TimeAtLeast(now, d.at)) return false;
            due.push_back(d.object);
            return true;
        });
        for (auto& r : due)
            if (SceneObject* o = r.get()) {
                any = true;
                DestroyNow(o);
            }
        if (!any) break;
    }
    world_.scheduler().Sweep();
}

}  // namespace engine
