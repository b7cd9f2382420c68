#include "engine/motion/ik.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/quaternion.hpp>

#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

constexpr float kTiny = 1e-6f;

// Starts a solve on `bone`: takes back the last solve's rotation if nothing posed the bone
// since, and notes the pose the solve starts from.
void BeginPose(IKBonePose& p, SceneObject* bone) {
    if (p.bone != bone) p = IKBonePose{bone};
    if (!bone) return;
    Transform& t = bone->transform();
    if (p.wrote && t.LocalRotation() == p.written) t.SetLocalRotation(p.given);
    p.given = t.LocalRotation();
    p.wrote = false;
}

// Ends a solve on `bone`: blends from the given pose by `weight` and remembers what it left.
void EndPose(IKBonePose& p, float weight) {
    if (!p.bone) return;
    Transform& t = p.bone->transform();
    if (weight < 1) t.SetLocalRotation(glm::slerp(p.given, t.LocalRotation(), weight));
    p.written = t.LocalRotation();
    p.wrote = true;
}

// The shortest rotation that turns direction `from` onto direction `to` (world).
glm::quat Turn(const glm::vec3& from, const glm::vec3& to) {
    const float lf = glm::length(from), lt = glm::length(to);
    if (lf < kTiny || lt < kTiny) return glm::quat(1, 0, 0, 0);
    return glm::rotation(from / lf, to / lt);
}

// Turns `bone` in world space by `q`.
void TurnWorld(SceneObject& bone, const glm::quat& q) {
    bone.transform().SetRotation(glm::normalize(q * bone.transform().Rotation()));
}

}  // namespace

// ---- AimController ----

void AimController::Awake() {
    if (iterations <= kMaxIterations) return;
    Log::Error("AimController on \"" + object().Path() + "\": iterations " +
               std::to_string(iterations) + " is more than " + std::to_string(kMaxIterations) +
               "; held to " + std::to_string(kMaxIterations));
    iterations = kMaxIterations;
}

void AimController::SolveOnce() {
    const uint64_t frame = world().time().FrameCount();
    if (solvedFrame_ == frame) return;
    solvedFrame_ = frame;
    Solve();
}

void AimController::Solve() {
    SceneObject* aim = aimTransform.get();
    const std::size_t n = bones.empty() ? 1 : bones.size();
    if (poses_.size() != n) poses_.assign(n, IKBonePose{});  // only when the chain changes
    for (std::size_t i = 0; i < n; ++i) BeginPose(poses_[i], bones.empty() ? aim : bones[i].get());

    SceneObject* goal = target.get();
    const float w = std::clamp(weight, 0.0f, 1.0f);
    if (!aim || !goal || w <= 0 || glm::length(axis) < kTiny) return;
    const glm::vec3 goalPos = goal->transform().Position();
    // Fully aimed first; each bone takes an equal share of what is left, the last one all of
    // it, so that a spine and a shoulder turn together. Passes settle the offset of the aim
    // transform from the bones' pivots.
    for (int pass = 0; pass < std::clamp(iterations, 1, kMaxIterations); ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            SceneObject* bone = poses_[i].bone;
            if (!bone) continue;
            const Transform& at = aim->transform();
            const glm::vec3 pointing = at.Rotation() * axis;
            const glm::quat full = Turn(pointing, goalPos - at.Position());
            const float share = 1.0f / static_cast<float>(n - i);
            TurnWorld(*bone, glm::slerp(glm::quat(1, 0, 0, 0), full, share));
        }
    }
    for (IKBonePose& p : poses_) EndPose(p, w);
}

glm::quat AimController::GivenRotation(const SceneObject& bone) const {
    const glm::quat now = bone.transform().LocalRotation();
    for (const IKBonePose& p : poses_)
        if (p.bone == &bone && p.wrote && now == p.written) return p.given;
    return now;
}

// ---- FullBodySolver ----

namespace {

// Solves one arm towards its effector's target.
void SolveArm(const IKArm& arm, const IKEffector& e, IKBonePose (&poses)[3]) {
    SceneObject* bones[3] = {arm.upperArm.get(), arm.forearm.get(), arm.hand.get()};
    for (int i = 0; i < 3; ++i) BeginPose(poses[i], bones[i]);
    SceneObject* goal = e.target.get();
    const float pw = std::clamp(e.positionWeight, 0.0f, 1.0f);
    const float rw = std::clamp(e.rotationWeight, 0.0f, 1.0f);
    if (!bones[0] || !bones[1] || !bones[2] || !goal || (pw <= 0 && rw <= 0)) return;
    SceneObject& upper = *bones[0];
    SceneObject& fore = *bones[1];
    SceneObject& hand = *bones[2];

    if (pw > 0) {
        const glm::vec3 s = upper.transform().Position();
        const glm::vec3 elbow = fore.transform().Position();
        const glm::vec3 h = hand.transform().Position();
        const glm::vec3 wanted = glm::mix(h, goal->transform().Position(), pw);
        const float a = glm::length(elbow - s), b = glm::length(h - elbow);
        const float reach = glm::length(wanted - s);
        if (a > kTiny && b > kTiny && reach > kTiny) {
            const glm::vec3 dir = (wanted - s) / reach;
            // Out of reach the arm straightens towards the target; too close, it folds.
            const float d = std::clamp(reach, std::abs(a - b), a + b);
            const float cosShoulder =
                std::clamp((a * a + d * d - b * b) / (2 * a * d), -1.0f, 1.0f);
            const float sinShoulder = std::sqrt(std::max(0.0f, 1 - cosShoulder * cosShoulder));
            // The elbow bends to the side it bends to now; a straight arm falls back on the
            // upper arm's own up axis.
            glm::vec3 side = elbow - s;
            if (glm::length(h - s) > kTiny) {
                const glm::vec3 u = glm::normalize(h - s);
                side -= glm::dot(side, u) * u;
            }
            if (glm::length(side) < 1e-4f * a) side = upper.transform().Up();
            side -= glm::dot(side, dir) * dir;
            if (glm::length(side) < kTiny) side = glm::cross(dir, glm::vec3(1, 0, 0));
            if (glm::length(side) < kTiny) side = glm::cross(dir, glm::vec3(0, 1, 0));
            side = glm::normalize(side);
            const glm::vec3 newElbow = s + dir * (a * cosShoulder) + side * (a * sinShoulder);
            TurnWorld(upper, Turn(elbow - s, newElbow - s));
            const glm::vec3 e2 = fore.transform().Position();
            const glm::vec3 h2 = hand.transform().Position();
            TurnWorld(fore, Turn(h2 - e2, s + dir * d - e2));
        }
    }
    if (rw > 0) {
        const glm::quat from = hand.transform().Rotation();
        hand.transform().SetRotation(glm::slerp(from, goal->transform().Rotation(), rw));
    }
    for (IKBonePose& p : poses) EndPose(p, 1);
}

}  // namespace

void FullBodySolver::Solve() {
    if (auto* aim = object().Get<AimController>(); aim && aim->ActiveAndEnabled()) aim->SolveOnce();
    SolveArm(leftArm, leftHandEffector, poses_[0]);
    SolveArm(rightArm, rightHandEffector, poses_[1]);
}

// ---- Registration ----

void IKEffector::Describe(RecordBuilder<IKEffector>& r) {
    r.Field("target", &IKEffector::target)
        .Field("positionWeight", &IKEffector::positionWeight)
        .Field("rotationWeight", &IKEffector::rotationWeight);
}

void IKArm::Describe(RecordBuilder<IKArm>& r) {
    r.Field("upperArm", &IKArm::upperArm)
        .Field("forearm", &IKArm::forearm)
        .Field("hand", &IKArm::hand);
}

IC_REGISTER_DECL(AimController, t) {
    t.Field("target", &AimController::target)
        .Field("weight", &AimController::weight)
        .Field("aimTransform", &AimController::aimTransform)
        .Field("axis", &AimController::axis)
        .Field("bones", &AimController::bones)
        .Field("iterations", &AimController::iterations);
}

IC_REGISTER_DECL(FullBodySolver, t) {
    t.Field("leftArm", &FullBodySolver::leftArm)
        .Field("rightArm", &FullBodySolver::rightArm)
        .Field("leftHandEffector", &FullBodySolver::leftHandEffector)
        .Field("rightHandEffector", &FullBodySolver::rightHandEffector);
}

}  // namespace engine
