/*
 * Checks that a gun's grips take over the hand effectors of the body's solver when the gun is
 * activated and release them when it is deactivated. Guns hang below the body that carries the
 * solver, which is where the grips look for it. Each test sets a gun up while it is inactive and
 * then switches it to trigger the behaviour.
 */
#include "weapons/state_ik.h"

#include <gtest/gtest.h>

#include "engine/motion/ik.h"
#include "weapons_fixture.h"

namespace {

using engine::SceneObject;

class StateIKTest : public weapons_test::WeaponsTest {
protected:
    StateIKTest() {
        SceneObject* body = world.CreateObject("Body");
        solver = body->AddBehaviour<engine::FullBodySolver>();
        holder = world.CreateObject("Guns", body);
    }
    StateIK* AddGun(const char* name, bool position, bool rotation, bool leftHand = true) {
        SceneObject* o = world.CreateObject(name, holder);
        // The grips act on activation, so hands, flags and weights have to be in place first. The
        // caller activates the gun.
        o->SetActive(false);
        auto* grips = o->AddBehaviour<StateIK>();
        grips->rightHand = world.CreateObject("Right", o);
        if (leftHand) grips->leftHand = world.CreateObject("Left", o);
        grips->effectPosition = position;
        grips->effectRotation = rotation;
        // Four different weights, so that a mix-up of hands or of position and rotation shows up.
        grips->rightHandPositionWeight = 0.9f;
        grips->rightHandRotationWeight = 0.8f;
        grips->leftHandPositionWeight = 0.7f;
        grips->leftHandRotationWeight = 0.6f;
        return grips;
    }
    engine::FullBodySolver* solver = nullptr;
    SceneObject* holder = nullptr;
};

TEST_F(StateIKTest, TheActiveGunsGripsHoldTheHandsAndLetGoWhenItIsPutAway) {
    StateIK* pistol = AddGun("Pistol", true, true);
    pistol->object().SetActive(true);
    EXPECT_EQ(pistol->FBBIK.get(), solver);  // found in the parents
    EXPECT_EQ(solver->rightHandEffector.target.get(), pistol->rightHand.get());
    EXPECT_EQ(solver->leftHandEffector.target.get(), pistol->leftHand.get());
    EXPECT_FLOAT_EQ(solver->rightHandEffector.positionWeight, 0.9f);
    EXPECT_FLOAT_EQ(solver->rightHandEffector.rotationWeight, 0.8f);
    EXPECT_FLOAT_EQ(solver->leftHandEffector.positionWeight, 0.7f);
    EXPECT_FLOAT_EQ(solver->leftHandEffector.rotationWeight, 0.6f);

    pistol->object().SetActive(false);
    for (const engine::IKEffector* hand : {&solver->rightHandEffector, &solver->leftHandEffector}) {
        EXPECT_EQ(hand->target.get(), nullptr);
        EXPECT_EQ(hand->positionWeight, 0);
        EXPECT_EQ(hand->rotationWeight, 0);
    }
}

TEST_F(StateIKTest, OnlyTheFlaggedWeightsAndTheSetHandsAreTouched) {
    // A value set by someone else: the rifle has no left grip, so it must survive both the
    // activation and the release.
    solver->leftHandEffector.positionWeight = 0.25f;
    StateIK* rifle = AddGun("Rifle", false, true, false);  // no left grip, rotation only
    rifle->object().SetActive(true);
    EXPECT_EQ(solver->rightHandEffector.target.get(), rifle->rightHand.get());
    EXPECT_EQ(solver->rightHandEffector.positionWeight, 0);
    EXPECT_FLOAT_EQ(solver->rightHandEffector.rotationWeight, 0.8f);
    EXPECT_EQ(solver->leftHandEffector.target.get(), nullptr);
    rifle->object().SetActive(false);
    EXPECT_FLOAT_EQ(solver->leftHandEffector.positionWeight, 0.25f);  // not this gun's hand
}

TEST_F(StateIKTest, WithoutASolverNothingHappens) {
    // Created without a parent, so the search for a solver finds none. Both switches must then
    // pass without a log line.
    SceneObject* loose = world.CreateObject("Loose");
    loose->SetActive(false);
    auto* grips = loose->AddBehaviour<StateIK>();
    grips->rightHand = world.CreateObject("Right", loose);
    loose->SetActive(true);
    loose->SetActive(false);
    EXPECT_EQ(grips->FBBIK.get(), nullptr);
    EXPECT_TRUE(capture.log.empty());
}

}  // namespace
