#pragma once
// Scene objects: a named, tagged node of a scene's tree that carries a transform and behaviours.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/behaviour.h"
#include "engine/scene/ref.h"
#include "engine/scene/transform.h"

namespace engine {

class Scene;
class World;
struct TypeInfo;

class SceneObject : public Lifetime {
public:
    // An object of `world`, in no scene yet (the world and the scene loader make them).
    SceneObject(World& world, std::string name);
    ~SceneObject() override;

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }

    // Own active flag.
    bool ActiveSelf() const { return activeSelf_; }
    // Active and every parent active.
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    // Switches the object on or off; the hooks of the objects whose effective state changes run
    // at once. Switching to the state it has runs nothing.
    void SetActive(bool on);

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    SceneObject* Parent() const { return parent_; }
    const std::vector<SceneObject*>& Children() const { return childView_; }
    std::size_t ChildCount() const { return childView_.size(); }
    // The child at `index`; throws MissingReference when there is none.
    SceneObject& Child(std::size_t index) const;
    // Moves this object under `parent` (nullptr: a root of its scene). With keepWorldPose the
    // world position, rotation and scale stay; without, the local values do.
    void SetParent(SceneObject* parent, bool keepWorldPose = true);
    // Moves it behind its siblings (the children of its parent, or the roots of its scene), so
    // it is drawn over them and hit first.
    void SetAsLastSibling();
    // Moves it before its siblings, so they are drawn over it and hit before it.
    void SetAsFirstSibling();
    // Path from the scene root, names joined by '/'.
    std::string Path() const;
    // The same path written over `out`, in its buffer: nothing is allocated once it is long
    // enough (a sound played every shot names its source).
    void PathInto(std::string& out) const;
    // A descendant by relative path ("Arm/Hand"); nullptr when absent.
    SceneObject* Find(std::string_view relativePath) const;
    Scene* GetScene() const { return scene_; }
    // The world this object belongs to, for its whole life.
    World& world() const { return *world_; }

    // Attaches a new behaviour of type T. On an active object its Awake and OnEnable run at once.
    template <class T>
    T* AddBehaviour() {
        return static_cast<T*>(AddBehaviour(std::make_unique<T>()));
    }
    Behaviour* AddBehaviour(std::unique_ptr<Behaviour> b);
    const std::vector<std::unique_ptr<Behaviour>>& Behaviours() const { return behaviours_; }

    // The first behaviour of type T (or derived) on this object.
    template <class T>
    T* Get() const {
        for (auto& b : behaviours_)
            if (auto* t = dynamic_cast<T*>(b.get()); t && !b->destroyed_) return t;
        return nullptr;
    }
    Behaviour* Get(const TypeInfo& type) const;
    // The first T on this object or its descendants, depth first.
    template <class T>
    T* GetInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return nullptr;
        if (T* t = Get<T>()) return t;
        for (SceneObject* c : childView_)
            if (T* t = c->GetInChildren<T>(includeInactive)) return t;
        return nullptr;
    }
    // Every T on this object and its descendants, depth first.
    template <class T>
    void GetAllInChildren(std::vector<T*>& out, bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) return;
        for (auto& b : behaviours_)
            if (auto* t = dynamic_cast<T*>(b.get()); t && !b->destroyed_) out.push_back(t);
        for (SceneObject* c : childView_) c->GetAllInChildren<T>(out, includeInactive);
    }
    // The first T on this object or its parents.
    template <class T>
    T* GetInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_)
            if (T* t = o->Get<T>()) return t;
        return nullptr;
    }

    // True once Destroy has been asked for (the object lives until the frame's safe point).
    bool PendingDestroy() const { return pendingDestroy_; }

private:
    friend class World;
    friend class Scene;
    friend class SceneLoader;
    friend class Destruction;

    void AttachChild(std::unique_ptr<SceneObject> child, std::size_t index);
    std::unique_ptr<SceneObject> DetachChild(SceneObject* child);
    void SetSceneRecursive(Scene* scene);
    void RefreshActivation();
    void RunEnableHooks(Behaviour& b);
    void RunDisableHooks(Behaviour& b);

    World* world_;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool pendingDestroy_ = false;
    bool live_ = false;  // part of a loaded scene: hooks may run
    Transform transform_;
    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;
    std::vector<std::unique_ptr<SceneObject>> children_;
    std::vector<SceneObject*> childView_;
    std::vector<std::unique_ptr<Behaviour>> behaviours_;
};

// Lets the scene loader and the world reach the owning side of a scene's roots.
class Scene {
public:
    Scene(std::string name, int buildIndex) : name_(std::move(name)), buildIndex_(buildIndex) {}
    ~Scene();
    const std::string& Name() const { return name_; }
    int BuildIndex() const { return buildIndex_; }
    const std::vector<SceneObject*>& Roots() const { return rootView_; }
    // An object by path from the roots ("Player/Model"); nullptr when absent.
    SceneObject* Find(std::string_view path) const;

private:
    friend class SceneObject;
    friend class World;
    friend class SceneLoader;
    friend class SceneSet;
    friend class Destruction;
    void AddRoot(std::unique_ptr<SceneObject> o, std::size_t index);
    std::unique_ptr<SceneObject> RemoveRoot(SceneObject* o);

    std::string name_;
    int buildIndex_;
    std::vector<std::unique_ptr<SceneObject>> roots_;
    std::vector<SceneObject*> rootView_;
};

inline bool Behaviour::ActiveAndEnabled() const {
    return enabled_ && object_ && object_->ActiveInHierarchy();
}

}  // namespace engine
