/*
 * Keeps the object tree and its activation state. Each parent or scene owns its objects in one
 * list and mirrors them as plain pointers in a second, and both must keep the same order, because
 * code here uses one index for the two. An object is effectively active when it is live, switched
 * on itself and under an active parent; RefreshActivation recomputes this after a change and runs
 * the enable or disable hooks down the subtree. Hooks may change the tree while it is being
 * walked, so flags are set before the calls and state is read again after them.
 */
#include "engine/scene/scene_object.h"

#include <algorithm>

#include "engine/scene/registry.h"
#include "engine/scene/world.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name)
    : world_(&world), name_(std::move(name)), transform_(this) {}

SceneObject::~SceneObject() {
    // The whole subtree reads destroyed before any of it is freed.
    EndLifetime();
    for (auto& b : behaviours_) b->EndLifetime();
    // Children first, then behaviours: a behaviour's destructor may still look at its object.
    children_.clear();
    childView_.clear();
    behaviours_.clear();
}

SceneObject& SceneObject::Child(std::size_t index) const {
    if (index >= childView_.size())
        throw MissingReference("object \"" + Path() + "\" has no child " + std::to_string(index));
    return *childView_[index];
}

namespace {
// Moves the entry of `o` to the end (or the front) of both the owning list and its view.
template <class Owners>
void Move(Owners& owners, std::vector<SceneObject*>& view, const SceneObject* o, bool last) {
    for (std::size_t i = 0; i < owners.size(); ++i)
        if (owners[i].get() == o) {
            const auto at = static_cast<std::ptrdiff_t>(i);
            if (last) {
                // With A, B, C, D and B at index 1, this gives A, C, D, B. The others keep their
                // relative order, and the view gets the same rotation.
                std::rotate(owners.begin() + at, owners.begin() + at + 1, owners.end());
                std::rotate(view.begin() + at, view.begin() + at + 1, view.end());
            } else {
                // The same list becomes B, A, C, D.
                std::rotate(owners.begin(), owners.begin() + at, owners.begin() + at + 1);
                std::rotate(view.begin(), view.begin() + at, view.begin() + at + 1);
            }
            return;
        }
}
}  // namespace

// An object with neither a parent nor a scene has no siblings, so nothing happens.
void SceneObject::SetAsLastSibling() {
    if (parent_)
        Move(parent_->children_, parent_->childView_, this, true);
    else if (scene_)
        Move(scene_->roots_, scene_->rootView_, this, true);
}

void SceneObject::SetAsFirstSibling() {
    if (parent_)
        Move(parent_->children_, parent_->childView_, this, false);
    else if (scene_)
        Move(scene_->roots_, scene_->rootView_, this, false);
}

std::string SceneObject::Path() const {
    std::string p;
    PathInto(p);
    return p;
}

void SceneObject::PathInto(std::string& out) const {
    // The length is worked out first so the text is sized once. "Panel" under "HUD" needs 5 + 3 +
    // 1 = 9: "Panel" is written at 4, the slash at 3 and "HUD" at 0.
    std::size_t size = name_.size();
    for (const SceneObject* o = parent_; o; o = o->parent_) size += o->name_.size() + 1;
    out.resize(size);
    // Filled from the end, the object's own name last in the text and first in the walk.
    std::size_t end = size;
    for (const SceneObject* o = this; o; o = o->parent_) {
        end -= o->name_.size();
        std::copy(o->name_.begin(), o->name_.end(), out.begin() + static_cast<std::ptrdiff_t>(end));
        if (o->parent_) out[--end] = '/';
    }
}

// An empty path gives the object itself. At each level the first child with the name is taken,
// without going back to try a later one of the same name.
SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* cur = this;
    while (!path.empty()) {
        auto slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        for (SceneObject* c : cur->childView_)
            if (c->name_ == part) {
                next = c;
                break;
            }
        if (!next) return nullptr;
        cur = next;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(cur);
}

Behaviour* SceneObject::Get(const TypeInfo& type) const {
    for (auto& b : behaviours_)
        if (!b->destroyed_ && type.isA(*b)) return b.get();
    return nullptr;
}

Behaviour* SceneObject::AddBehaviour(std::unique_ptr<Behaviour> b) {
    Behaviour* raw = b.get();
    raw->object_ = this;
    raw->world_ = world_;
    behaviours_.push_back(std::move(b));
    // On an object that is not live, such as one being loaded, the behaviour is stored without
    // registration or hooks.
    if (live_) {
        world_->Register(raw);
        if (activeInHierarchy_) RunEnableHooks(*raw);
    }
    return raw;
}

void SceneObject::RunEnableHooks(Behaviour& b) {
    World& w = *world_;
    if (!b.awoken_) {
        // Set before the call, so that Awake does not run a second time if it leads back here.
        // Awake runs even when the behaviour is disabled.
        b.awoken_ = true;
        w.Guard(b, "Awake", [&b] { b.Awake(); });
    }
    // Checked after Awake, which may have disabled or destroyed the behaviour or switched its
    // object off.
    if (b.enabled_ && !b.enabledHooked_ && activeInHierarchy_ && !b.destroyed_) {
        b.enabledHooked_ = true;
        w.Guard(b, "OnEnable", [&b] { b.OnEnable(); });
    }
}

void SceneObject::RunDisableHooks(Behaviour& b) {
    World& w = *world_;
    // Pairs the hooks: OnDisable runs just for a behaviour whose OnEnable was started and not yet
    // undone.
    if (b.enabledHooked_) {
        b.enabledHooked_ = false;
        w.Guard(b, "OnDisable", [&b] { b.OnDisable(); });
    }
    // Deactivation ends the sequences; they do not come back on reactivation.
    w.scheduler().StopAll(&b);
}

void SceneObject::SetActive(bool on) {
    if (activeSelf_ == on) return;
    activeSelf_ = on;
    RefreshActivation();
}

// Recomputes the effective state from the parent's and runs the hooks of what changed. Each
// step re-reads the state, so hooks that switch objects on or off mid-walk are honoured.
void SceneObject::RefreshActivation() {
    const bool desired = live_ && activeSelf_ && (!parent_ || parent_->activeInHierarchy_);
    // Also ends the walk: if this object's state stays the same, nothing changes for its children.
    // Switching on a child of an inactive parent stops here and runs no hooks.
    if (desired == activeInHierarchy_) return;
    activeInHierarchy_ = desired;
    // Done for all behaviours before the first hook runs, so the world's notes are up to date by
    // then.
    for (auto& b : behaviours_) world_->NoteActivity(*b);
    // Goes by index because a hook may add a behaviour, and the growing vector would invalidate
    // iterators.
    for (std::size_t i = 0; i < behaviours_.size(); ++i) {
        if (activeInHierarchy_ != desired) return;  // a hook changed our state; that call went on
        Behaviour& b = *behaviours_[i];
        if (b.destroyed_) continue;
        if (desired)
            RunEnableHooks(b);
        else
            RunDisableHooks(b);
    }
    // By index, without a copy (pooled objects switch on and off while shooting). A hook may
    // move children in or out of this list: then the walk starts over, which is safe because a
    // child already brought up to date does nothing the second time.
    for (std::size_t i = 0; i < childView_.size(); ++i) {
        if (activeInHierarchy_ != desired) return;
        SceneObject* c = childView_[i];
        const std::size_t count = childView_.size();
        c->RefreshActivation();
        // The largest size_t wraps to 0 at the loop's ++i, which restarts the walk. The size is
        // compared first, so childView_[i] is read only while i is in range.
        if (childView_.size() != count || childView_[i] != c) i = static_cast<std::size_t>(-1);
    }
}

// Links the child but does not set its scene or refresh its activation; SetParent does both after
// calling this.
void SceneObject::AttachChild(std::unique_ptr<SceneObject> child, std::size_t index) {
    child->parent_ = this;
    index = std::min(index, children_.size());
    // The view is filled first, because the pointer is moved out of `child` on the next line.
    // AddRoot keeps the same order.
    childView_.insert(childView_.begin() + static_cast<std::ptrdiff_t>(index), child.get());
    children_.insert(children_.begin() + static_cast<std::ptrdiff_t>(index), std::move(child));
}

std::unique_ptr<SceneObject> SceneObject::DetachChild(SceneObject* child) {
    for (std::size_t i = 0; i < children_.size(); ++i) {
        if (children_[i].get() == child) {
            std::unique_ptr<SceneObject> out = std::move(children_[i]);
            children_.erase(children_.begin() + static_cast<std::ptrdiff_t>(i));
            childView_.erase(childView_.begin() + static_cast<std::ptrdiff_t>(i));
            out->parent_ = nullptr;
            return out;
        }
    }
    return nullptr;
}

void SceneObject::SetSceneRecursive(Scene* scene) {
    scene_ = scene;
    for (SceneObject* c : childView_) c->SetSceneRecursive(scene);
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorldPose) {
    if (parent == parent_) return;
    // The walk starts at the new parent itself, so making an object its own parent is refused too.
    for (const SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // refusing a cycle
    // Taken before detaching, since the world pose depends on the old parents.
    glm::vec3 pos = transform_.Position();
    glm::quat rot = transform_.Rotation();
    glm::vec3 scale = transform_.LossyScale();

    std::unique_ptr<SceneObject> self;
    if (parent_)
        self = parent_->DetachChild(this);
    else if (scene_)
        self = scene_->RemoveRoot(this);
    // No list owned the object, so nothing has been changed yet.
    if (!self) return;

    if (parent) {
        parent->AttachChild(std::move(self), parent->children_.size());
        SetSceneRecursive(parent->scene_);
    } else if (scene_) {
        // Without a new parent, the object becomes the last root of the scene it already belongs
        // to; DetachChild leaves scene_ set for this.
        scene_->AddRoot(std::move(self), scene_->roots_.size());
    }
    transform_.MarkDirty();
    if (keepWorldPose) {
        transform_.SetPosition(pos);
        transform_.SetRotation(rot);
        glm::vec3 ps = parent_ ? parent_->transform_.LossyScale() : glm::vec3(1);
        // A world scale of 2 under a parent scale of -4 gives 2 / 4 * -1 = -0.5, which multiplies
        // back to 2. A parent scale of 0 gives 0, and the lower bound avoids dividing by zero.
        transform_.SetLocalScale(scale / glm::max(glm::abs(ps), glm::vec3(1e-12f)) * glm::sign(ps));
    }
    // The new parent may be active where the old one was not, or the reverse.
    RefreshActivation();
}

Scene::~Scene() {
    roots_.clear();
    rootView_.clear();
}

SceneObject* Scene::Find(std::string_view path) const {
    auto slash = path.find('/');
    std::string_view first = path.substr(0, slash);
    std::string_view rest =
        slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    for (SceneObject* r : rootView_)
        if (r->Name() == first) {
            // With several roots of the same name, the search goes on to the next when the rest of
            // the path is not found here.
            if (SceneObject* o = r->Find(rest)) return o;
        }
    return nullptr;
}

void Scene::AddRoot(std::unique_ptr<SceneObject> o, std::size_t index) {
    o->parent_ = nullptr;
    o->SetSceneRecursive(this);
    index = std::min(index, roots_.size());
    rootView_.insert(rootView_.begin() + static_cast<std::ptrdiff_t>(index), o.get());
    roots_.insert(roots_.begin() + static_cast<std::ptrdiff_t>(index), std::move(o));
}

// Hands ownership to the caller and leaves the scene pointers in the subtree as they were; AddRoot
// or SetParent sets them anew.
std::unique_ptr<SceneObject> Scene::RemoveRoot(SceneObject* o) {
    for (std::size_t i = 0; i < roots_.size(); ++i)
        if (roots_[i].get() == o) {
            std::unique_ptr<SceneObject> out = std::move(roots_[i]);
            roots_.erase(roots_.begin() + static_cast<std::ptrdiff_t>(i));
            rootView_.erase(rootView_.begin() + static_cast<std::ptrdiff_t>(i));
            return out;
        }
    return nullptr;
}

}  // namespace engine
