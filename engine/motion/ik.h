#pragma once
// Inverse kinematics on scene-object transforms: an aim controller that turns a chain of bones
// so that an aim transform points at a target, and a full-body solver whose hand effectors pull
// two-bone arms (upper arm, forearm, hand) onto grip points. Both solve after the frame's
// updates (LateUpdate, engine/scene/frame_order.h), on top of the pose the bones were given; the
// result of a solve is taken back before the next one, so weights never pile up over frames.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/behaviour.h"

namespace engine {

template <class R>
class RecordBuilder;

// The pose a bone had before a solve and the one the solve left on it.
struct IKBonePose {
    SceneObject* bone = nullptr;
    glm::quat given{1, 0, 0, 0};    // local rotation before the solve
    glm::quat written{1, 0, 0, 0};  // local rotation the solve left
    bool wrote = false;
};

class AimController : public Behaviour {
    IC_BEHAVIOUR_DECL(AimController)
public:
    Ref<SceneObject> target;              // what to aim at; empty: the given pose stays
    float weight = 1;                     // 0: the given pose, 1: fully aimed (clamped to 0..1)
    Ref<SceneObject> aimTransform;        // the transform whose axis is turned onto the target
    glm::vec3 axis{0, 0, 1};              // that axis, in the aim transform's own space
    std::vector<Ref<SceneObject>> bones;  // turned to aim, parent first; empty: the aim transform
    int32_t iterations = 4;               // passes over the bones (more: closer with offsets)
    // Passes a solve makes at most: each is a walk over the bones, every frame.
    static constexpr int32_t kMaxIterations = 64;

    // Solves now, whatever it did earlier in the frame.
    void Solve();
    // Solves unless it has already solved in this frame.
    void SolveOnce();
    void Awake() override;
    void LateUpdate() override { SolveOnce(); }
    // The local rotation `bone` had before this controller's latest solve turned it, while that
    // turn still stands; otherwise its local rotation now.
    glm::quat GivenRotation(const SceneObject& bone) const;

private:
    std::vector<IKBonePose> poses_;
    uint64_t solvedFrame_ = 0;
};

// Pulls a hand onto a target: position and rotation, each blended by its weight (0..1).
struct IKEffector {
    Ref<SceneObject> target;   // empty: the hand keeps its given pose
    float positionWeight = 0;  // 0: the given position, 1: on the target
    float rotationWeight = 0;  // 0: the given rotation, 1: the target's
    static void Describe(RecordBuilder<IKEffector>& r);
};

// The bones of one arm, shoulder to hand, each the parent of the next.
struct IKArm {
    Ref<SceneObject> upperArm, forearm, hand;
    static void Describe(RecordBuilder<IKArm>& r);
};

class FullBodySolver : public Behaviour {
    IC_BEHAVIOUR_DECL(FullBodySolver)
public:
    IKArm leftArm, rightArm;
    IKEffector leftHandEffector, rightHandEffector;

    // Solves both arms now, after an active aim controller on the same object has solved for
    // this frame (so the hands follow the aimed body within the frame).
    void Solve();
    void LateUpdate() override { Solve(); }

private:
    IKBonePose poses_[2][3];
};

}  // namespace engine
