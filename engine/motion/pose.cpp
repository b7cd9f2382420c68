/*
 * Turns the animator's state into limb transforms once per frame. Start resolves limb names to
 * indices and records each bone's rest pose, and nothing is posed until it has completed.
 * LateUpdate then picks a pose, blends each limb's turn and shift towards it, adds the kick,
 * writes the bones, applies the aims and lets the aim controller and solver run last. The turn and
 * shift in state_ are kept relative to rest and without the kick, so a new blend starts from where
 * the last one stood. When a frame would repeat the previous one, it stops before writing.
 */
#include "engine/motion/pose.h"

#include <algorithm>
#include <cmath>
#include <glm/gtx/quaternion.hpp>
#include <tuple>

#include "engine/motion/animator.h"
#include "engine/motion/ik.h"
#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/time.h"
#include "engine/scene/transform.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

constexpr float kTwoPi = 6.28318530718f;
constexpr std::string_view kEmission = "_EMISSION";
const glm::quat kNoTurn{1, 0, 0, 0};

// Returns -1 for an unknown name; with duplicate names the first limb wins.
int32_t LimbIndex(const std::vector<PoseLimb>& limbs, const std::string& name) {
    for (std::size_t i = 0; i < limbs.size(); ++i)
        if (limbs[i].name == name) return static_cast<int32_t>(i);
    return -1;
}

bool IsBone(const std::vector<PoseLimb>& limbs, const SceneObject* o) {
    for (const PoseLimb& l : limbs)
        if (l.bone.get() == o) return true;
    return false;
}

// The renderers of `o` and of its descendants up to the next limb, into `out`.
void CollectBody(const SceneObject& o, const std::vector<PoseLimb>& limbs, const MeshRenderer* skin,
                 std::vector<Ref<MeshRenderer>>& out) {
    for (const auto& b : o.Behaviours())
        if (auto* r = dynamic_cast<MeshRenderer*>(b.get()); r && r != skin) out.emplace_back(r);
    for (const SceneObject* c : o.Children())
        if (!IsBone(limbs, c)) CollectBody(*c, limbs, skin, out);
}

}  // namespace

const std::string& PoseDriver::CurrentPoseName() const {
    static const std::string kNone;
    return current_ >= 0 ? poses[static_cast<std::size_t>(current_)].name : kNone;
}

// A zero, negative or NaN blendTime gives 1, a cut without a blend. Otherwise it is the elapsed
// share: 0.05 s of 0.15 s gives a third.
float PoseDriver::BlendWeight() const {
    // Reached within the shared tolerance: 10 steps of 1/50 s sum a hair short of 0.2 s.
    if (!(blendTime > 0) || TimeAtLeast(blendElapsed_, blendTime)) return 1.0f;
    return static_cast<float>(blendElapsed_ / blendTime);
}

void PoseDriver::Start() {
    const std::string where = "PoseDriver on \"" + object().Path() + "\": ";
    if (!animator) animator = object().GetInParent<Animator>();
    if (!animator)
        Log::Error(where + "no animator on the object or above; the figure stays at rest");

    // The sizes are checked before the tables are built, since poseLimb_ takes poses times limbs
    // entries: at most 256 * 256 = 65536. Returning here leaves started_ false, which makes
    // LateUpdate do nothing.
    for (const auto& [list, count, most] : {std::tuple{"limbs", limbs.size(), kMaxLimbs},
                                            std::tuple{"poses", poses.size(), kMaxPoses}})
        if (count > most) {
            Log::Error(where + list + " has " + std::to_string(count) + " entries, more than " +
                       std::to_string(most) + "; the figure stays at rest");
            return;
        }
    state_.assign(limbs.size(), LimbState{});
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        PoseLimb& limb = limbs[i];
        limb.index_ = static_cast<int32_t>(i);
        LimbState& s = state_[i];
        s.pivot = limb.pivot;
        SceneObject* bone = limb.bone.get();
        // A limb without a bone gets its rest from BoneOf, once an object is held.
        if (!bone) continue;
        const Transform& t = bone->transform();
        s.restPosition = t.LocalPosition();
        s.restRotation = t.LocalRotation();
        s.body = bone->Get<Rigidbody>();
        if (limb.pivot == glm::vec3(0))
            if (const auto* joint = bone->Get<CharacterJoint>()) s.pivot = joint->anchor;
        if (limb.color.a > 0)
            for (const auto& b : bone->Behaviours())
                if (auto* r = dynamic_cast<MeshRenderer*>(b.get()); r && r != skin.get())
                    r->material.color = limb.color;
    }
    flashParts_.clear();
    for (const PoseLimb& limb : limbs)
        if (limb.flash && limb.bone) CollectBody(*limb.bone, limbs, skin.get(), flashParts_);
    if (const MeshRenderer* s = skin.get())
        for (const auto& part : flashParts_)
            part->material.emissionColor = s->material.emissionColor;

    const std::size_t n = limbs.size();
    // One row of n slots per pose: with 3 limbs, limb 1 of pose 2 is at 2 * 3 + 1 = 7. A limb that
    // a pose names twice keeps the later entry, as it overwrites the slot.
    poseLimb_.assign(poses.size() * n, -1);
    triggerAtStart_.assign(poses.size(), 0);
    for (std::size_t p = 0; p < poses.size(); ++p) {
        Pose& pose = poses[p];
        for (std::size_t k = 0; k < pose.limbs.size(); ++k) {
            LimbPose& lp = pose.limbs[k];
            lp.limb_ = LimbIndex(limbs, lp.limb);
            if (lp.limb_ < 0)
                Log::Error(where + "poses[" + std::to_string(p) + "].limbs[" + std::to_string(k) +
                           "].limb names \"" + lp.limb + "\", which is not among its limbs");
            else
                poseLimb_[p * n + static_cast<std::size_t>(lp.limb_)] = static_cast<int32_t>(k);
        }
        // The count so far is the baseline, so a trigger set before this point does not select the
        // pose.
        if (const Animator* a = animator.get(); a && !pose.trigger.empty())
            triggerAtStart_[p] = a->TriggerCount(pose.trigger);
    }
    kickLimb_.assign(n, -1);
    for (std::size_t k = 0; k < kick.limbs.size(); ++k) {
        LimbPose& lp = kick.limbs[k];
        lp.limb_ = LimbIndex(limbs, lp.limb);
        if (lp.limb_ < 0)
            Log::Error(where + "kick.limbs[" + std::to_string(k) + "].limb names \"" + lp.limb +
                       "\", which is not among its limbs");
        else
            kickLimb_[static_cast<std::size_t>(lp.limb_)] = static_cast<int32_t>(k);
    }
    if (const Animator* a = animator.get(); a && !kick.trigger.empty())
        kicks_ = a->TriggerCount(kick.trigger);
    for (std::size_t k = 0; k < aims.size(); ++k) {
        aims[k].limb_ = LimbIndex(limbs, aims[k].limb);
        if (aims[k].limb_ < 0)
            Log::Error(where + "aims[" + std::to_string(k) + "].limb names \"" + aims[k].limb +
                       "\", which is not among its limbs");
    }
    heldRests_.reserve(8);  // the guns one figure holds in a fight
    aimChain_.reserve(2 * aims.size());
    started_ = true;
}

// Remembers a held object's rest the first time it is seen, so later calls return that rest and
// not the posed place. The reference points into heldRests_, and the next call may add an entry
// and move it.
const PoseDriver::HeldRest& PoseDriver::RestOf(SceneObject& held) {
    for (const HeldRest& r : heldRests_)
        if (r.object.get() == &held) return r;
    // First sight: the aim controller may already have turned it in this frame.
    const Transform& t = held.transform();
    const AimController* aim = aimController.get();
    heldRests_.push_back(
        {&held, t.LocalPosition(), aim ? aim->GivenRotation(held) : t.LocalRotation()});
    return heldRests_.back();
}

// Finds what a limb moves: its own bone, or for a limb without one the object the aim controller
// holds. When a different object is held, the limb's rest values are replaced too, so that Write
// measures from the rest of the object it is given.
SceneObject* PoseDriver::BoneOf(const PoseLimb& limb, LimbState& s) {
    if (limb.bone) return limb.bone.get();
    const AimController* aim = aimController.get();
    SceneObject* held = aim ? aim->aimTransform.get() : nullptr;
    if (held == s.heldRef.get()) return held;
    // A new gun in hand: the one put away goes back to its rest.
    if (SceneObject* old = s.heldRef.get()) {
        const HeldRest& r = RestOf(*old);
        old->transform().SetLocalPosition(r.position);
        old->transform().SetLocalRotation(r.rotation);
    }
    s.heldRef = held;
    if (held) {
        const HeldRest& r = RestOf(*held);
        s.restPosition = r.position;
        s.restRotation = r.rotation;
    }
    return held;
}

// The reverse of Write: takes the rest rotation off the left to get the turn, then subtracts rest,
// offset and the pivot correction to get the shift. Writing both back gives the bone the pose it
// has now.
void PoseDriver::ReadBack(std::size_t i, SceneObject& bone) {
    LimbState& s = state_[i];
    const Transform& t = bone.transform();
    const glm::vec3 c = t.LocalScale() * s.pivot;
    s.turn = glm::normalize(glm::inverse(s.restRotation) * t.LocalRotation());
    s.shift =
        t.LocalPosition() - s.restPosition - s.restRotation * (c - s.turn * c) - limbs[i].offset;
}

// Rotating about the origin would carry the pivot away, so the last term moves the bone to hold it
// still. With scale 1, everything at rest zero, pivot (0, 1, 0) and a half turn about X, c - turn
// * c is (0, 2, 0): the origin goes to y = 2 and the pivot is still at 2 - 1 = 1.
void PoseDriver::Write(std::size_t i, SceneObject& bone, const glm::quat& turn,
                       const glm::vec3& shift) {
    const LimbState& s = state_[i];
    Transform& t = bone.transform();
    const glm::vec3 c = t.LocalScale() * s.pivot;
    t.SetLocalRotation(s.restRotation * turn);
    t.SetLocalPosition(s.restPosition + shift + limbs[i].offset + s.restRotation * (c - turn * c));
}

// The first match in list order wins, so order is priority. A pose that names several conditions
// needs all of them; one that names none matches at once and hides the poses after it. With -1 the
// limbs blend back to rest.
int PoseDriver::PickPose() const {
    const Animator* a = animator.get();
    if (!a) return -1;
    for (std::size_t i = 0; i < poses.size(); ++i) {
        const Pose& p = poses[i];
        if (!p.flag.empty() && !a->GetBool(p.flag)) continue;
        if (!p.clip.empty() && a->CurrentClip() != p.clip) continue;
        if (!p.trigger.empty() && a->TriggerCount(p.trigger) <= triggerAtStart_[i]) continue;
        return static_cast<int>(i);
    }
    return -1;
}

// Works in world space on top of what Write left: finds the shortest arc from the axis to the
// target, turns by the weighted part of it, then moves the bone so its pivot is where it was. A
// target on the pivot or a zero axis gives no direction and leaves the bone alone.
void PoseDriver::Aim(const PoseAim& a, const glm::vec3& at, float weight) {
    const auto i = static_cast<std::size_t>(a.limb_);
    SceneObject* bone = limbs[i].bone ? limbs[i].bone.get() : state_[i].heldRef.get();
    if (!bone) return;
    Transform& t = bone->transform();
    const glm::vec3 pivot = t.TransformPoint(state_[i].pivot);
    const glm::vec3 axis = t.Rotation() * a.axis;
    const glm::vec3 want = at - pivot;
    if (glm::length(axis) < 1e-6f || glm::length(want) < 1e-6f) return;
    const glm::quat full = glm::rotation(glm::normalize(axis), glm::normalize(want));
    // For a target 40 degrees off the axis, weight 0.5 turns the bone 20 degrees. The arc is in
    // world space, so it multiplies from the left.
    t.SetRotation(glm::normalize(glm::slerp(kNoTurn, full, weight) * t.Rotation()));
    t.Translate(pivot - t.TransformPoint(state_[i].pivot));  // still about the pivot
}

void PoseDriver::MirrorFlash() {
    const MeshRenderer* s = skin.get();
    if (!s) return;
    // lit_ starts at -1, equal to neither 0 nor 1, so the first comparison fails and the state is
    // copied whatever it is.
    const bool lit = s->material.IsKeywordEnabled(kEmission);
    // The parts follow the skin's switch, so only its flip has anything to copy.
    if (lit_ == static_cast<int8_t>(lit)) return;
    lit_ = static_cast<int8_t>(lit);
    for (const auto& part : flashParts_) {
        MeshRenderer* r = part.get();
        if (!r || r->material.IsKeywordEnabled(kEmission) == lit) continue;
        if (lit)
            r->material.EnableKeyword(kEmission);
        else
            r->material.DisableKeyword(kEmission);
    }
}

// Whether a frame that writes the pose now writes what the next one would write again: no
// blend, cycle or kick under way, no aim at something that moves on its own, no solver.
bool PoseDriver::CanSettle(const Pose* pose, float w, float kw) const {
    if (w < 1 || kw > 0 || (pose && pose->cycle > 0)) return false;
    // The aim controller's held gun and its IK change with the aim every frame.
    if (aimController.get()) return false;
    if (const FullBodySolver* fb = solver.get(); fb && fb->ActiveAndEnabled()) return false;
    // No aim controller is set by this point, so aimTarget is the goal LateUpdate will use.
    const SceneObject* goal = aimTarget.get();
    for (const PoseAim& a : aims) {
        if (a.limb_ < 0) continue;
        if (const SceneObject* fixed = a.target.get()) {
            // A grip on the figure stays put once its limbs do; a point elsewhere does not.
            const SceneObject* o = fixed;
            while (o && o != &object()) o = o->Parent();
            if (!o) return false;
        } else if (goal && aimWeight_ > 0) {
            return false;
        }
    }
    return true;
}

// Whether nobody wrote a bone, or an object between a fixed aim target and the figure, since
// this driver left them.
bool PoseDriver::LimbsAsLeft() const {
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        const LimbState& s = state_[i];
        const SceneObject* bone = limbs[i].bone.get();
        if (bone != s.leftBone) return false;
        if (bone && bone->transform().LocalVersion() != s.leftVersion) return false;
    }
    // k walks aimChain_ in the order Leave filled it. A target on a hand under an arm under the
    // figure has two entries, hand and arm; the figure is left out, as moving it whole changes no
    // limb's local pose.
    std::size_t k = 0;
    for (const PoseAim& a : aims) {
        if (a.limb_ < 0) continue;
        for (const SceneObject* o = a.target.get(); o && o != &object(); o = o->Parent()) {
            if (k >= aimChain_.size()) return false;
            const LeftPose& l = aimChain_[k++];
            if (o != l.object || o->transform().LocalVersion() != l.version) return false;
        }
    }
    return k == aimChain_.size();
}

// Must come after the driver's last write of the frame, or its own changes would look like someone
// else's.
void PoseDriver::Leave() {
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        LimbState& s = state_[i];
        s.leftBone = limbs[i].bone.get();
        if (s.leftBone) s.leftVersion = s.leftBone->transform().LocalVersion();
    }
    aimChain_.clear();
    for (const PoseAim& a : aims) {
        if (a.limb_ < 0) continue;
        for (const SceneObject* o = a.target.get(); o && o != &object(); o = o->Parent())
            aimChain_.push_back({o, o->transform().LocalVersion()});
    }
}

void PoseDriver::LateUpdate() {
    if (!started_) return;
    MirrorFlash();
    const Animator* anims = animator.get();
    if (!anims) return;

    // The ragdoll's: physics moves the limbs.
    bool loose = false;
    for (const LimbState& s : state_)
        if (const Rigidbody* b = s.body.get(); b && !b->isKinematic) loose = true;
    if (loose) {
        ragdoll_ = true;
        settled_ = false;
        return;
    }
    if (ragdoll_) {
        // Held again: blend from where physics left the limbs.
        ragdoll_ = false;
        // Without this the blend would start from the pose written before the limbs went loose,
        // and they would jump.
        for (std::size_t i = 0; i < limbs.size(); ++i)
            if (SceneObject* bone = limbs[i].bone.get()) ReadBack(i, *bone);
        reblend_ = true;
    }

    const float dt = world().time().DeltaTime();
    const int pick = PickPose();
    if (pick != current_ || reblend_) {
        reblend_ = false;
        for (LimbState& s : state_) {
            s.fromTurn = s.turn;
            s.fromShift = s.shift;
        }
        fromAim_ = aimWeight_;
        blendElapsed_ = 0;
        clock_ = 0;
        current_ = pick;
        settled_ = false;
    }
    // Added after the reset, so a new blend's first frame already moves: a 0.05 s step with
    // blendTime 0.15 gives w = 1/3.
    blendElapsed_ += dt;
    clock_ += dt;
    const float w = BlendWeight();
    const Pose* pose = current_ >= 0 ? &poses[static_cast<std::size_t>(current_)] : nullptr;
    aimWeight_ = glm::mix(fromAim_, pose ? std::clamp(pose->aim, 0.0f, 1.0f) : 0.0f, w);

    if (!kick.trigger.empty()) {
        // Counts are compared, so several settings within one frame make one kick, and a setting
        // during a kick restarts it at full strength.
        const int n = anims->TriggerCount(kick.trigger);
        if (n != kicks_) {
            kicks_ = n;
            kickElapsed_ = 0;
        } else {
            kickElapsed_ += dt;
        }
    }
    // At 0.05 s into a 0.15 s kick, kw is 2/3. kickElapsed_ starts at 1e9, so no kick is running
    // at the start.
    const float kw = kick.time > 0 && !TimeAtLeast(kickElapsed_, kick.time)
                         ? static_cast<float>(1 - kickElapsed_ / kick.time)
                         : 0;
    const bool settling = CanSettle(pose, w, kw);
    // settled_ says the last frame wrote the settled pose, so the first frame that can settle
    // still writes. LimbsAsLeft is asked last, as it has to walk the limbs and the aim chains.
    if (settled_ && settling && LimbsAsLeft()) return;

    const std::size_t n = limbs.size();
    for (std::size_t i = 0; i < n; ++i) {
        LimbState& s = state_[i];
        glm::quat turn = kNoTurn;
        glm::vec3 shift{0};
        if (pose)
            if (const int32_t k = poseLimb_[static_cast<std::size_t>(current_) * n + i]; k >= 0) {
                // A cycle of 2 with clock_ 0 and phase 0.25 gives sin(pi / 2) = 1, the full swing;
                // phase 0.75 gives -1, the opposite swing with the same bob, as bob takes the
                // absolute value.
                const LimbPose& lp = pose->limbs[static_cast<std::size_t>(k)];
                const float wave =
                    pose->cycle > 0 ? std::sin(kTwoPi * (pose->cycle * clock_ + lp.phase)) : 0.0f;
                turn = Transform::FromEuler(lp.rotation + lp.swing * wave);
                shift = lp.offset + lp.bob * std::abs(wave);
            }
        // Once blended, exactly the pose: a gun at rest fires exactly as it was placed.
        s.turn = w < 1 ? glm::normalize(glm::slerp(s.fromTurn, turn, w)) : turn;
        s.shift = w < 1 ? glm::mix(s.fromShift, shift, w) : shift;
        SceneObject* bone = BoneOf(limbs[i], s);
        if (!bone) continue;
        // Copies, so the kick stays out of s.turn and s.shift; there it would leak into the start
        // of the next blend.
        glm::quat kicked = s.turn;
        glm::vec3 shifted = s.shift;
        if (kw > 0)
            if (const int32_t k = kickLimb_[i]; k >= 0) {
                const LimbPose& lp = kick.limbs[static_cast<std::size_t>(k)];
                kicked = s.turn * glm::slerp(kNoTurn, Transform::FromEuler(lp.rotation), kw);
                shifted += lp.offset * kw;
            }
        Write(i, *bone, kicked, shifted);
    }

    const AimController* aim = aimController.get();
    SceneObject* goal = aim && aim->target ? aim->target.get() : aimTarget.get();
    // Each aim reads world transforms as the earlier ones left them, so a hand aimed at a grip on
    // the gun must come after the aim that turns the gun.
    for (const PoseAim& a : aims) {
        if (a.limb_ < 0) continue;
        if (const SceneObject* fixed = a.target.get())
            Aim(a, fixed->transform().Position(), 1);
        else if (goal && aimWeight_ > 0)
            Aim(a, goal->transform().Position(), aimWeight_);
    }

    // Both solve from the limbs as the pose and the aims left them; run earlier, their result
    // would be overwritten by Write.
    if (AimController* ac = aimController.get(); ac && ac->ActiveAndEnabled()) ac->Solve();
    if (FullBodySolver* fb = solver.get(); fb && fb->ActiveAndEnabled()) fb->Solve();
    settled_ = settling;
    if (settled_) Leave();
}

// ---- Registration ----

void PoseLimb::Describe(RecordBuilder<PoseLimb>& r) {
    r.Field("name", &PoseLimb::name)
        .Field("bone", &PoseLimb::bone)
        .Field("pivot", &PoseLimb::pivot)
        .Field("offset", &PoseLimb::offset)
        .Field("flash", &PoseLimb::flash)
        .Field("color", &PoseLimb::color);
}

void LimbPose::Describe(RecordBuilder<LimbPose>& r) {
    // limb_ is left out because Start resolves it from the name; a name changed after Start is not
    // looked up again.
    r.Field("limb", &LimbPose::limb)
        .Field("rotation", &LimbPose::rotation)
        .Field("offset", &LimbPose::offset)
        .Field("swing", &LimbPose::swing)
        .Field("bob", &LimbPose::bob)
        .Field("phase", &LimbPose::phase);
}

void Pose::Describe(RecordBuilder<Pose>& r) {
    r.Field("name", &Pose::name)
        .Field("flag", &Pose::flag)
        .Field("clip", &Pose::clip)
        .Field("trigger", &Pose::trigger)
        .Field("cycle", &Pose::cycle)
        .Field("aim", &Pose::aim)
        .Field("limbs", &Pose::limbs);
}

void PoseKick::Describe(RecordBuilder<PoseKick>& r) {
    r.Field("trigger", &PoseKick::trigger)
        .Field("time", &PoseKick::time)
        .Field("limbs", &PoseKick::limbs);
}

void PoseAim::Describe(RecordBuilder<PoseAim>& r) {
    r.Field("limb", &PoseAim::limb).Field("axis", &PoseAim::axis).Field("target", &PoseAim::target);
}

IC_REGISTER_DECL(PoseDriver, t) {
    t.Field("animator", &PoseDriver::animator)
        .Field("skin", &PoseDriver::skin)
        .Field("aimController", &PoseDriver::aimController)
        .Field("solver", &PoseDriver::solver)
        .Field("aimTarget", &PoseDriver::aimTarget)
        .Field("blendTime", &PoseDriver::blendTime)
        .Field("limbs", &PoseDriver::limbs)
        .Field("poses", &PoseDriver::poses)
        .Field("kick", &PoseDriver::kick)
        .Field("aims", &PoseDriver::aims);
    t.State("pose", [](const PoseDriver& d) { return d.CurrentPoseName(); });
    t.State("ragdoll", [](const PoseDriver& d) { return d.Ragdoll(); });
}

}  // namespace engine
