/*
 * Keeps a local pose and derives the world pose from it on demand. Setters write local values and
 * mark the subtree stale; world setters first convert into the parent's space. World reads go
 * through LocalToWorld, which refreshes the cached matrix, rotation and scale together, so even a
 * const read may write the cache.
 */
#include "engine/scene/transform.h"

#include <cmath>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtx/euler_angles.hpp>

#include "engine/scene/scene_object.h"

namespace engine {

namespace {
// fmod keeps the sign of its input, so -450 gives -90 and then 270.
float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // Rounding can land exactly on 360 for tiny negative angles.
    if (r >= 360.0f) r = 0;
    return r;
}
}  // namespace

glm::quat Transform::FromEuler(const glm::vec3& d) {
    glm::vec3 r = glm::radians(d);
    return glm::angleAxis(r.y, glm::vec3(0, 1, 0)) * glm::angleAxis(r.x, glm::vec3(1, 0, 0)) *
           glm::angleAxis(r.z, glm::vec3(0, 0, 1));
}

glm::vec3 Transform::ToEuler(const glm::quat& q) {
    glm::mat4 m = glm::mat4_cast(glm::normalize(q));
    float y, x, z;
    // The YXZ order has to match the product in FromEuler, or angles read and set again would give
    // another rotation.
    glm::extractEulerAngleYXZ(m, y, x, z);
    return {Wrap360(glm::degrees(x)), Wrap360(glm::degrees(y)), Wrap360(glm::degrees(z))};
}

const Transform* Transform::ParentTransform() const {
    SceneObject* p = owner_ ? owner_->Parent() : nullptr;
    return p ? &p->transform() : nullptr;
}

void Transform::MarkDirty() {
    if (dirty_) return;  // descendants of a dirty transform are dirty already
    dirty_ = true;
    // Counts changes from clean to stale, not writes: two writes with no world read between them
    // move it once.
    ++version_;
    if (!owner_) return;
    for (SceneObject* c : owner_->Children()) c->transform().MarkDirty();
}

void Transform::SetLocalPosition(const glm::vec3& p) {
    localPosition_ = p;
    ++localVersion_;
    MarkDirty();
}
void Transform::SetLocalRotation(const glm::quat& q) {
    localRotation_ = glm::normalize(q);
    ++localVersion_;
    MarkDirty();
}
void Transform::SetLocalScale(const glm::vec3& s) {
    localScale_ = s;
    ++localVersion_;
    MarkDirty();
}
glm::vec3 Transform::LocalEulerAngles() const {
    return ToEuler(localRotation_);
}
void Transform::SetLocalEulerAngles(const glm::vec3& d) {
    SetLocalRotation(FromEuler(d));
}

const glm::mat4& Transform::LocalToWorld() const {
    if (dirty_) {
        glm::mat4 local = glm::translate(glm::mat4(1), localPosition_) *
                          glm::mat4_cast(localRotation_) * glm::scale(glm::mat4(1), localScale_);
        const Transform* p = ParentTransform();
        if (p) {
            // This call refreshes the parent first, so its cached rotation and scale can be read
            // directly below. It also leaves the ancestors clean whenever this transform becomes
            // clean, which the early return in MarkDirty relies on.
            world_ = p->LocalToWorld() * local;
            worldRotation_ = p->worldRotation_ * localRotation_;
            lossyScale_ = p->lossyScale_ * localScale_;
        } else {
            world_ = local;
            worldRotation_ = localRotation_;
            lossyScale_ = localScale_;
        }
        dirty_ = false;
    }
    return world_;
}

glm::vec3 Transform::Position() const {
    return glm::vec3(LocalToWorld()[3]);
}

void Transform::SetPosition(const glm::vec3& p) {
    const Transform* parent = ParentTransform();
    SetLocalPosition(parent ? parent->InverseTransformPoint(p) : p);
}

glm::quat Transform::Rotation() const {
    // Called for its refresh of worldRotation_; the matrix is not needed.
    LocalToWorld();
    return worldRotation_;
}

void Transform::SetRotation(const glm::quat& q) {
    const Transform* p = ParentTransform();
    // World rotation is parent times local, so the parent's inverse goes on the left.
    SetLocalRotation(p ? glm::inverse(p->Rotation()) * q : q);
}

glm::vec3 Transform::EulerAngles() const {
    return ToEuler(Rotation());
}
void Transform::SetEulerAngles(const glm::vec3& d) {
    SetRotation(FromEuler(d));
}

glm::vec3 Transform::LossyScale() const {
    LocalToWorld();
    return lossyScale_;
}

void Transform::LookAt(const glm::vec3& target, const glm::vec3& up) {
    const glm::vec3 dir = target - Position();
    // Compares a squared length: a target within about 1e-6 units gives no direction, and the
    // rotation stays as it was.
    if (glm::dot(dir, dir) < 1e-12f) return;
    SetRotation(LookRotation(dir, up));
}

glm::quat Transform::LookRotation(const glm::vec3& forward, const glm::vec3& up) {
    if (glm::dot(forward, forward) < 1e-12f) return glm::quat(1, 0, 0, 0);
    const glm::vec3 dir = glm::normalize(forward);
    // A hint that is zero or along the view gives no roll: fall back to world up, then to +Z.
    auto usable = [&dir](const glm::vec3& h) {
        const float len = glm::length(h);
        // A cosine of 0.9999 is about 0.8 degrees; closer to the view line, either way, the cross
        // product below would be close to zero.
        return len > 1e-6f && std::abs(glm::dot(dir, h / len)) < 0.9999f;
    };
    glm::vec3 u = up;
    if (!usable(u)) u = glm::vec3(0, 1, 0);
    if (!usable(u)) u = glm::vec3(0, 0, 1);
    // The operand order sets the handedness: up +Y and forward +Z give right +X. Crossing forward
    // with right then gives an up at right angles to both, even if the hint was slanted.
    const glm::vec3 right = glm::normalize(glm::cross(u, dir));
    const glm::vec3 newUp = glm::cross(dir, right);
    return glm::quat_cast(glm::mat3(right, newUp, dir));
}

glm::vec3 Transform::TransformPoint(const glm::vec3& local) const {
    return glm::vec3(LocalToWorld() * glm::vec4(local, 1));
}

glm::vec3 Transform::InverseTransformPoint(const glm::vec3& world) const {
    return glm::vec3(glm::inverse(LocalToWorld()) * glm::vec4(world, 1));
}

}  // namespace engine
