/*
 * Keeps scenes in two lists, loaded and retired, plus one persistent scene, with a raw pointer
 * marking the active one. RetireAll moves loaded scenes to the retired list, and TakeRetired hands
 * their ownership to the caller. Lookups by name, path or tag go through the loaded scenes in
 * order and then the persistent one, so retired scenes are not found.
 */
#include "engine/scene/scene_set.h"

#include <algorithm>

namespace engine {

namespace {
void CollectTagged(SceneObject* o, std::string_view tag, std::vector<SceneObject*>& out) {
    if (o->ActiveInHierarchy() && o->CompareTag(tag)) out.push_back(o);
    for (SceneObject* c : o->Children()) CollectTagged(c, tag, out);
}
}  // namespace

SceneSet::SceneSet() : persistent_(std::make_unique<Scene>("DontDestroyOnLoad", -1)) {}

Scene& SceneSet::ActiveOrNew() {
    if (!active_) active_ = &Add("Untitled", -1, true);
    return *active_;
}

Scene* SceneSet::Get(std::string_view name) const {
    for (auto& s : loaded_)
        if (s->Name() == name) return s.get();
    if (persistent_ && name == persistent_->Name()) return persistent_.get();
    return nullptr;
}

std::vector<Scene*> SceneSet::Loaded() const {
    std::vector<Scene*> out;
    for (auto& s : loaded_) out.push_back(s.get());
    return out;
}

Scene& SceneSet::Add(std::string name, int buildIndex, bool makeActive) {
    loaded_.push_back(std::make_unique<Scene>(std::move(name), buildIndex));
    Scene* s = loaded_.back().get();
    // The pointer stays valid when loaded_ grows, because the vector moves the owning pointers and
    // not the scenes.
    if (makeActive || !active_) active_ = s;
    return *s;
}

void SceneSet::Erase(Scene* s) {
    std::erase_if(loaded_, [s](const std::unique_ptr<Scene>& x) { return x.get() == s; });
    // The scene may already be freed here, so `s` is only compared by address.
    if (active_ == s) active_ = loaded_.empty() ? nullptr : loaded_.front().get();
}

void SceneSet::RetireAll() {
    // Only ownership moves; the null pointers left behind are dropped by the clear below.
    for (auto& s : loaded_) retired_.push_back(std::move(s));
    loaded_.clear();
    active_ = nullptr;
}

std::vector<std::unique_ptr<Scene>> SceneSet::TakeRetired() {
    std::vector<std::unique_ptr<Scene>> out;
    out.swap(retired_);
    return out;
}

void SceneSet::DontDestroyOnLoad(SceneObject* o) {
    if (!o) return;
    // A scene gives up ownership only of its roots, so the whole tree around `o` moves with it.
    SceneObject* root = o;
    while (root->Parent()) root = root->Parent();
    Scene* s = root->GetScene();
    if (s == persistent_.get() || !s) return;
    auto owned = s->RemoveRoot(root);
    if (owned) persistent_->AddRoot(std::move(owned), persistent_->Roots().size());
}

SceneObject* SceneSet::FindByPath(std::string_view path) const {
    // "Menu:Panel/Play" looks for "Panel/Play" in the scene "Menu" alone; if that scene is absent,
    // the result is nullptr and no other scene is tried.
    if (auto colon = path.find(':'); colon != std::string_view::npos) {
        Scene* s = Get(path.substr(0, colon));
        return s ? s->Find(path.substr(colon + 1)) : nullptr;
    }
    for (auto& s : loaded_)
        if (SceneObject* o = s->Find(path)) return o;
    return persistent_->Find(path);
}

std::vector<SceneObject*> SceneSet::FindWithTag(std::string_view tag) const {
    std::vector<SceneObject*> out;
    for (auto& s : loaded_)
        for (SceneObject* r : s->Roots()) CollectTagged(r, tag, out);
    for (SceneObject* r : persistent_->Roots()) CollectTagged(r, tag, out);
    return out;
}

void SceneSet::Clear() {
    loaded_.clear();
    retired_.clear();
    persistent_.reset();
    active_ = nullptr;
}

}  // namespace engine
