#pragma once
// Poses a figure built of separate limb objects from its animation controller's state. Scene
// data gives, per pose, a turn and a shift for each limb; the pose that plays is the first whose
// condition holds (a flag that is on, the clip that plays, or a trigger set since the figure
// started). A limb turns about its joint, so the ragdoll's joints stay whole in every pose. Poses
// cross-fade over a short blend; a cycle swings limbs while it plays (a run); a trigger kicks the
// limbs for a moment and lets them settle back (recoil); aims then point a limb's axis at the aim
// target or at a fixed grip point. Once any limb's body is no longer kinematic the ragdoll has the
// limbs and nothing is posed until it is again. Hand IK on the same skeleton is solved again
// after the pose, so the hands end up where the IK puts them.
//
// Posing runs in LateUpdate, after the frame's flags are set, and writes only local transforms;
// it allocates nothing per frame. A settled pose (no blend, cycle or kick running, nothing else
// moved the limbs since) writes nothing at all, so its limbs stay clean for the physics.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include "engine/scene/behaviour.h"

namespace engine {

template <class R>
class RecordBuilder;
class AimController;
class Animator;
class FullBodySolver;
class MeshRenderer;
class Rigidbody;

// One posed bone of the figure.
struct PoseLimb {
    std::string name;       // what poses, kicks and aims call it
    Ref<SceneObject> bone;  // empty: whatever the aim controller aims with (the held gun)
    // The point it turns about, in its own space; zero: the anchor of its CharacterJoint if it
    // has one (so a ragdoll limb turns about its joint), else its origin.
    glm::vec3 pivot{0};
    // A shift from its rest place in every pose (a broader or taller build on shared bones).
    glm::vec3 offset{0};
    // Its renderers and those of its children that are not limbs themselves light up with the
    // skin's hit flash; false for a prop such as a gun.
    bool flash = true;
    // The colour its own renderers take when the figure starts; zero alpha keeps theirs.
    glm::vec4 color{0};
    static void Describe(RecordBuilder<PoseLimb>& r);

    // Resolved when the driver starts.
    int32_t index_ = 0;
};

// What one pose does to one limb: Euler angles (degrees, about Z, then X, then Y, as transforms
// take them) relative to its rest turn, and a shift in its parent's space. While the pose's cycle
// plays, `swing` is added times sin(2 pi (cycle t + phase)), and `bob` times
// |sin(2 pi (cycle t + phase))| (twice a cycle, as steps lift a body).
struct LimbPose {
    std::string limb;
    glm::vec3 rotation{0};
    glm::vec3 offset{0};
    glm::vec3 swing{0};
    glm::vec3 bob{0};
    float phase = 0;  // fraction of a cycle
    static void Describe(RecordBuilder<LimbPose>& r);

    int32_t limb_ = -1;  // index in the driver's limbs, resolved when the driver starts
};

struct Pose {
    std::string name;
    // The pose plays when this flag is on; when the clip of this name plays; or once this trigger
    // has been set after the figure started (it then holds). None of the three: it always plays,
    // so it belongs last as the figure's default.
    std::string flag;
    std::string clip;
    std::string trigger;
    float cycle = 0;              // cycles per second of the swings; 0: no cycle
    float aim = 0;                // how much the aims that follow the aim target apply (0..1)
    std::vector<LimbPose> limbs;  // limbs it does not name stay at rest
    static void Describe(RecordBuilder<Pose>& r);
};

// A short kick on every setting of a trigger, fading linearly to nothing over `time` seconds.
struct PoseKick {
    std::string trigger;  // empty: no kick
    float time = 0.15f;
    std::vector<LimbPose> limbs;  // only rotation and offset count
    static void Describe(RecordBuilder<PoseKick>& r);
};

// Points `axis` (the limb's own space) from the limb's pivot at a target: at `target` always, or
// with no target at the aim target by the playing pose's aim weight.
struct PoseAim {
    std::string limb;
    glm::vec3 axis{0, 0, 1};
    Ref<SceneObject> target;
    static void Describe(RecordBuilder<PoseAim>& r);

    int32_t limb_ = -1;
};

class PoseDriver : public Behaviour {
    IC_BEHAVIOUR_DECL(PoseDriver)
public:
    Ref<Animator> animator;  // whose state picks the pose; empty: the first on this object or up
    // The skin a hit flashes; the limbs' renderers copy its "_EMISSION" keyword. Empty: none.
    Ref<MeshRenderer> skin;
    // Gives the aim target and the held object; solved again after the pose. May be empty.
    Ref<AimController> aimController;
    Ref<FullBodySolver> solver;   // hands solved again after the pose; may be empty
    Ref<SceneObject> aimTarget;   // the aim target when the aim controller has none
    float blendTime = 0.15f;      // seconds of each cross-fade
    std::vector<PoseLimb> limbs;  // parents before their children
    std::vector<Pose> poses;
    // The driver keeps a slot for every limb of every pose, so each list is held to this.
    static constexpr std::size_t kMaxLimbs = 256, kMaxPoses = 256;
    PoseKick kick;
    std::vector<PoseAim> aims;  // in order, after the pose

    // Index in `poses` of the pose blended towards; -1 before the first frame or with none.
    int CurrentPose() const { return current_; }
    const std::string& CurrentPoseName() const;
    // 0 at the start of a cross-fade, 1 once it is over.
    float BlendWeight() const;
    // Whether the ragdoll has the limbs (posing is paused).
    bool Ragdoll() const { return ragdoll_; }

    void Start() override;
    void LateUpdate() override;

private:
    struct LimbState {
        Ref<SceneObject> heldRef;  // the held object posed last (limbs without a bone)
        Ref<Rigidbody> body;
        glm::vec3 restPosition{0};
        glm::quat restRotation{1, 0, 0, 0};
        glm::vec3 pivot{0};
        glm::quat fromTurn{1, 0, 0, 0}, turn{1, 0, 0, 0};  // relative to rest
        glm::vec3 fromShift{0}, shift{0};                  // in the parent's space
        // The bone and its local pose as this driver left them, to tell whether anyone moved it
        // since.
        const SceneObject* leftBone = nullptr;
        uint32_t leftVersion = 0;  // its transform's local version
    };
    struct LeftPose {
        const SceneObject* object;  // compared, never followed
        uint32_t version;           // its transform's local version
    };
    struct HeldRest {
        Ref<SceneObject> object;
        glm::vec3 position{0};
        glm::quat rotation{1, 0, 0, 0};
    };

    SceneObject* BoneOf(const PoseLimb& limb, LimbState& state);
    const HeldRest& RestOf(SceneObject& held);
    void ReadBack(std::size_t i, SceneObject& bone);
    int PickPose() const;
    void Write(std::size_t i, SceneObject& bone, const glm::quat& turn, const glm::vec3& shift);
    void Aim(const PoseAim& a, const glm::vec3& at, float weight);
    void MirrorFlash();
    bool CanSettle(const Pose* pose, float w, float kw) const;
    bool LimbsAsLeft() const;
    void Leave();

    std::vector<LimbState> state_;
    std::vector<HeldRest> heldRests_;
    std::vector<LeftPose> aimChain_;   // objects from each fixed aim target up to the figure
    std::vector<int32_t> poseLimb_;    // per pose and limb: index in the pose's limbs or -1
    std::vector<int32_t> kickLimb_;    // per limb: index in the kick's limbs or -1
    std::vector<int> triggerAtStart_;  // per pose: its trigger's count when started
    std::vector<Ref<MeshRenderer>> flashParts_;  // limb renderers that show the skin's flash
    int current_ = -1;
    // Sums of frame steps, kept in double so that a long run does not drift off the
    // tolerance their ends are compared with.
    double blendElapsed_ = 0;
    float clock_ = 0;  // seconds the current pose has played
    float fromAim_ = 0, aimWeight_ = 0;
    int kicks_ = 0;
    double kickElapsed_ = 1e9;
    bool ragdoll_ = false;
    bool reblend_ = true;  // the next frame starts a cross-fade whatever the pose
    bool started_ = false;
    // The last frame wrote the settled pose: until something changes, writing it again would
    // give the limbs the same values and only dirty them.
    bool settled_ = false;
    int8_t lit_ = -1;  // the skin's emission as last mirrored; -1 before the first frame
};

}  // namespace engine
