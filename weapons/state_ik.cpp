/*
 * Activation copies the grip points and weights into the solver once, so a field changed later
 * takes effect only at the next activation. Guns under one solver write to the same two effectors,
 * and a release clears whatever grip is there: the old gun must go off before the new one comes
 * on.
 */
#include "weapons/state_ik.h"

#include "engine/motion/ik.h"

namespace {
void GripHand(engine::IKEffector& hand, engine::SceneObject* grip, bool position, bool rotation,
              float positionWeight, float rotationWeight) {
    hand.target = grip;
    // With its flag off, a weight stays as the effector had it, which is 0 after a release.
    if (position) hand.positionWeight = positionWeight;
    if (rotation) hand.rotationWeight = rotationWeight;
}

void ReleaseHand(engine::IKEffector& hand) {
    hand.target = nullptr;
    hand.positionWeight = 0;
    hand.rotationWeight = 0;
}
}  // namespace

IC_REGISTER(StateIK, t) {
    t.Field("rightHand", &StateIK::rightHand);
    t.Field("leftHand", &StateIK::leftHand);
    t.Field("effectPosition", &StateIK::effectPosition);
    t.Field("effectRotation", &StateIK::effectRotation);
    t.Field("rightHandPositionWeight", &StateIK::rightHandPositionWeight);
    t.Field("leftHandPositionWeight", &StateIK::leftHandPositionWeight);
    t.Field("rightHandRotationWeight", &StateIK::rightHandRotationWeight);
    t.Field("leftHandRotationWeight", &StateIK::leftHandRotationWeight);
    t.State("FBBIK", &StateIK::FBBIK);
}

void StateIK::OnEnable() {
    // A solver once found is kept for later activations.
    if (!FBBIK) FBBIK = object().GetInParent<engine::FullBodySolver>();
    engine::FullBodySolver* solver = FBBIK.get();
    if (!solver) return;
    if (rightHand)
        GripHand(solver->rightHandEffector, rightHand.get(), effectPosition, effectRotation,
                 rightHandPositionWeight, rightHandRotationWeight);
    if (leftHand)
        GripHand(solver->leftHandEffector, leftHand.get(), effectPosition, effectRotation,
                 leftHandPositionWeight, leftHandRotationWeight);
}

void StateIK::OnDisable() {
    engine::FullBodySolver* solver = FBBIK.get();
    if (!solver) return;
    // A hand without a grip point was not taken in OnEnable, so it is left alone here too.
    if (rightHand) ReleaseHand(solver->rightHandEffector);
    if (leftHand) ReleaseHand(solver->leftHandEffector);
}
