#pragma once
// Position, rotation and scale of a scene object, local to its parent. World values are derived
// and cached behind a dirty flag. Axes: +X right, +Y up, +Z forward; Euler angles in degrees,
// applied about Z, then X, then Y.
#include <cstdint>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

class SceneObject;

class Transform {
public:
    explicit Transform(SceneObject* owner) : owner_(owner) {}

    // Local position, world units.
    const glm::vec3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const glm::vec3& p);
    const glm::quat& LocalRotation() const { return localRotation_; }
    void SetLocalRotation(const glm::quat& q);
    const glm::vec3& LocalScale() const { return localScale_; }
    void SetLocalScale(const glm::vec3& s);
    // Local Euler angles, degrees in [0, 360).
    glm::vec3 LocalEulerAngles() const;
    void SetLocalEulerAngles(const glm::vec3& degrees);

    // World position, world units.
    glm::vec3 Position() const;
    void SetPosition(const glm::vec3& p);
    glm::quat Rotation() const;
    void SetRotation(const glm::quat& q);
    // World Euler angles, degrees in [0, 360).
    glm::vec3 EulerAngles() const;
    void SetEulerAngles(const glm::vec3& degrees);
    // World scale, ignoring any skew from rotated parents.
    glm::vec3 LossyScale() const;

    glm::vec3 Forward() const { return Rotation() * glm::vec3(0, 0, 1); }
    glm::vec3 Up() const { return Rotation() * glm::vec3(0, 1, 0); }
    glm::vec3 Right() const { return Rotation() * glm::vec3(1, 0, 0); }

    // Turns the object so that its forward axis points at `target` (world), its up towards `up`.
    void LookAt(const glm::vec3& target, const glm::vec3& up = glm::vec3(0, 1, 0));
    // Moves by `delta` world units.
    void Translate(const glm::vec3& delta) { SetPosition(Position() + delta); }

    // Local-to-world matrix, rebuilt only after a change here or in a parent.
    const glm::mat4& LocalToWorld() const;
    glm::vec3 TransformPoint(const glm::vec3& local) const;
    glm::vec3 InverseTransformPoint(const glm::vec3& world) const;

    // Marks this transform and its descendants' world values stale.
    void MarkDirty();
    // Moves on whenever the world pose or scale may have changed since it was last read: a
    // reader that keeps the pose it read and this number can skip an unmoved transform.
    uint32_t Version() const { return version_; }
    // Moves on at every write of the local position, rotation or scale, whatever the value: a
    // reader that keeps it can tell that nobody wrote this transform since, without comparing.
    uint32_t LocalVersion() const { return localVersion_; }

    static glm::quat FromEuler(const glm::vec3& degrees);
    // The rotation whose forward axis is `forward` and whose up axis leans towards `up`; an `up`
    // that is zero or along `forward` falls back to world up, then to +Z. Identity for a zero
    // forward.
    static glm::quat LookRotation(const glm::vec3& forward, const glm::vec3& up = {0, 1, 0});
    static glm::vec3 ToEuler(const glm::quat& q);

private:
    const Transform* ParentTransform() const;

    SceneObject* owner_;
    glm::vec3 localPosition_{0};
    glm::quat localRotation_{1, 0, 0, 0};
    glm::vec3 localScale_{1};
    // Rebuilt together from the parent's, in the same order as a walk up the chain would.
    mutable glm::mat4 world_{1};
    mutable glm::quat worldRotation_{1, 0, 0, 0};
    mutable glm::vec3 lossyScale_{1};
    uint32_t version_ = 0;
    uint32_t localVersion_ = 0;
    mutable bool dirty_ = true;
};

}  // namespace engine
