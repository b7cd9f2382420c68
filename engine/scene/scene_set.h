#pragma once
// The scenes a world has loaded, the one that survives scene loads, and the ones a load made
// during a walk has replaced, which wait for the frame's safe point to be destroyed.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/scene_object.h"

namespace engine {

class SceneSet {
public:
    SceneSet();
    SceneSet(const SceneSet&) = delete;
    SceneSet& operator=(const SceneSet&) = delete;

    Scene* Active() const { return active_; }
    void SetActive(Scene* s) { active_ = s; }
    // The active scene; an empty "Untitled" one when none is loaded (objects made in code).
    Scene& ActiveOrNew();
    // A loaded scene or the surviving one by name; nullptr when there is none.
    Scene* Get(std::string_view name) const;
    // The loaded scenes in load order (without the surviving one).
    std::vector<Scene*> Loaded() const;
    Scene& Persistent() { return *persistent_; }
    // Adds an empty scene last; it becomes the active one when `makeActive` or none is.
    Scene& Add(std::string name, int buildIndex, bool makeActive);
    // Takes `s` out of the loaded list once its objects are gone; the first left becomes active.
    void Erase(Scene* s);
    // Takes every loaded scene out of the list to wait for the safe point; none is active then.
    void RetireAll();
    // The scenes retired since the last call.
    std::vector<std::unique_ptr<Scene>> TakeRetired();
    // Moves the root of `o` to the surviving scene.
    void DontDestroyOnLoad(SceneObject* o);
    // "Scene:Path/To/Object", or "Path/To/Object" searched in every loaded scene, then the
    // surviving one.
    SceneObject* FindByPath(std::string_view path) const;
    // Active objects with `tag`, scene by scene, each tree depth first.
    std::vector<SceneObject*> FindWithTag(std::string_view tag) const;
    // Frees the loaded scenes, then the retired ones, then the surviving one.
    void Clear();

private:
    std::vector<std::unique_ptr<Scene>> loaded_;
    std::unique_ptr<Scene> persistent_;
    Scene* active_ = nullptr;
    std::vector<std::unique_ptr<Scene>> retired_;
};

}  // namespace engine
