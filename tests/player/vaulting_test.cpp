#include "player/vaulting.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/motion/animator.h"
#include "engine/physics/navigation.h"
#include "support/world_fixture.h"

namespace {

using engine::NavigationAgent;
using engine::SceneObject;

// A character walking along +Z towards a destination 8 units past a box 1.2 high and 1 deep that
// lies across its way at z = 0; its capsule is 1.6 high, so each unit of playerHeightOffset
// raises it by 1.2 - 0.8 = 0.4.
class VaultingTest : public testing_support::WorldTest {
protected:
    Vaulting* Load(float playerHeightOffset, float baseOffset = 0) {
        const std::string scene = R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "scale": [10, 1, 24], "behaviours": [
                {"type": "BoxCollider"}, {"type": "NavigationGeometry"}]},
            {"name": "Box", "position": [0, 0.6, 0], "scale": [3, 1.2, 1], "behaviours": [
                {"type": "BoxCollider"}]},
            {"name": "Destination", "position": [0, 0, 8]},
            {"name": "Target"},
            {"name": "Character", "position": [0, 0, -6], "behaviours": [
                {"type": "CapsuleCollider", "center": [0, 0.8, 0], "height": 1.6},
                {"type": "Animator"},
                {"type": "NavigationAgent", "speed": 2, "baseOffset": )" +
                                  std::to_string(baseOffset) + R"(},
                {"type": "Vaulting", "navAgent": "Character", "boxCollider": "Box",
                 "playerAnimator": "Character", "playerHeightOffset": )" +
                                  std::to_string(playerHeightOffset) + R"(,
                 "des": "Destination", "dummy": "Target"}]}]})";
        world.LoadSceneFromText("Yard", scene, engine::LoadSceneMode::Single);
        character = world.FindByPath("Character");
        agent = character->Get<NavigationAgent>();
        return character->Get<Vaulting>();
    }
    glm::vec3 Position() const { return character->transform().Position(); }
    // Walks until the character is `z` or farther along.
    void WalkTo(float z) {
        for (int i = 0; i < 60 * 20 && Position().z < z; ++i) Frames(1);
    }

    SceneObject* character = nullptr;
    NavigationAgent* agent = nullptr;
};

TEST_F(VaultingTest, TheFirstFrameSendsTheAgentToTheDestination) {
    Load(3);
    Frames(1);
    EXPECT_EQ(agent->Destination(), glm::vec3(0, 0, 8));
    EXPECT_TRUE(agent->Moving());
    Run(8);
    EXPECT_NEAR(glm::distance(Position(), glm::vec3(0, 0, 8)), 0, 0.01);
}

// The character goes over the box raised and detached from its agent, straight ahead at
// speedAdjustFactor, comes down once within 0.5 of the marked target and walks on. The offset
// afterwards is 0, not what it was before the vault.
TEST_F(VaultingTest, TheVaultRaisesCarriesOverTheBoxAndHandsBackToTheAgent) {
    struct Case {
        float playerHeightOffset, baseOffset, raised;
    };
    for (const Case c : {Case{3, 0, 1.2f}, Case{0, 0, 0}, Case{3, 0.25f, 1.45f}}) {
        SCOPED_TRACE("playerHeightOffset " + std::to_string(c.playerHeightOffset) +
                     ", base offset " + std::to_string(c.baseOffset));
        Vaulting* v = Load(c.playerHeightOffset, c.baseOffset);
        WalkTo(-2);
        const float startZ = Position().z;
        v->VaultOver();
        EXPECT_EQ(character->Get<engine::Animator>()->TriggerCount("Vault"), 1);
        EXPECT_NEAR(agent->BaseOffset(), c.raised, 1e-5);
        EXPECT_NEAR(Position().y, c.raised, 1e-5);  // at once
        EXPECT_FALSE(agent->DrivesPosition());
        // On the forward line, past the far side (0.5) by half the depth and the arrival distance.
        const glm::vec3 target = world.FindByPath("Target")->transform().Position();
        EXPECT_NEAR(glm::distance(target, glm::vec3(0, c.raised, 1.5f)), 0, 1e-4);

        int frames = 0;
        while (!agent->DrivesPosition() && frames < 600) {
            Frames(1);
            ++frames;
            if (!agent->DrivesPosition()) {
                EXPECT_NEAR(Position().y, c.raised, 1e-5);
                EXPECT_NEAR(Position().z, startZ + frames * 2.0f / 60, 1e-3);
            }
        }
        EXPECT_EQ(v->SequenceCount(), 0);
        // Ended on the first frame within 0.5 of the target point.
        EXPECT_LT(glm::distance(glm::vec3(0, c.raised, startZ + frames * 2.0f / 60), target), 0.5f);
        EXPECT_GE(glm::distance(glm::vec3(0, c.raised, startZ + (frames - 1) * 2.0f / 60), target),
                  0.5f);
        EXPECT_EQ(agent->BaseOffset(), 0);
        EXPECT_NEAR(Position().y, 0, 1e-4);
        EXPECT_GT(Position().z, 0.5f);  // down past the box
        Run(6);
        EXPECT_NEAR(glm::distance(Position(), glm::vec3(0, 0, 8)), 0, 0.01);
    }
}

TEST_F(VaultingTest, ASecondVaultRunsAlongsideTheFirst) {
    Vaulting* v = Load(3);
    WalkTo(-2);
    v->VaultOver();
    Frames(3);
    v->VaultOver();
    EXPECT_EQ(v->SequenceCount(), 2);
    EXPECT_NEAR(agent->BaseOffset(), 2.4f, 1e-5);  // raised twice
    const float z = Position().z;
    Frames(1);
    EXPECT_NEAR(Position().z - z, 2 * 2.0f / 60, 1e-4);  // both carry it forward
    Run(3);
    EXPECT_EQ(v->SequenceCount(), 0);
    EXPECT_TRUE(agent->DrivesPosition());
    EXPECT_EQ(agent->BaseOffset(), 0);
    // Down on the ground past the box, and walking on to the destination.
    EXPECT_NEAR(Position().y, 0, 1e-4);
    EXPECT_GT(Position().z, 0.5f);
    Run(6);
    EXPECT_NEAR(glm::distance(Position(), glm::vec3(0, 0, 8)), 0, 0.01);
    EXPECT_FALSE(capture.HasLogContaining("NavigationAgent", engine::LogLevel::Warning));
}

TEST_F(VaultingTest, WithoutACapsuleTheVaultStopsBeforeItChangesAnything) {
    Vaulting* v = Load(3);
    WalkTo(-2);
    world.Destroy(character->Get<engine::CapsuleCollider>());
    Frames(1);
    v->VaultOver();
    EXPECT_EQ(agent->BaseOffset(), 0);
    EXPECT_TRUE(agent->DrivesPosition());
    EXPECT_TRUE(
        capture.HasLogContaining("the character has no CapsuleCollider", engine::LogLevel::Error));
}

// The shipped yard: the trigger in front of the box starts the vault; the character walks,
// crosses the box raised to its top and ends at the destination with no offset.
TEST_F(VaultingTest, TheYardSceneWalksVaultsAndWalksOn) {
    ASSERT_NE(world.LoadSceneNow("VaultYard"), nullptr);
    character = world.FindByPath("Character");
    agent = character->Get<NavigationAgent>();
    float highest = 0;
    bool overTheBoxRaised = false;
    for (int i = 0; i < 60 * 20; ++i) {
        Frames(1);
        highest = std::max(highest, agent->BaseOffset());
        if (std::abs(Position().z) < 0.5f) overTheBoxRaised = Position().y >= 1.2f - 1e-4f;
    }
    EXPECT_EQ(character->Get<engine::Animator>()->TriggerCount("Vault"), 1);
    EXPECT_NEAR(highest, 1.2f, 1e-5);
    EXPECT_TRUE(overTheBoxRaised);
    EXPECT_EQ(agent->BaseOffset(), 0);
    EXPECT_TRUE(agent->DrivesPosition());
    EXPECT_FALSE(agent->Moving());
    EXPECT_NEAR(glm::distance(Position(), world.FindByPath("Destination")->transform().Position()),
                0, 0.01);
    EXPECT_FALSE(capture.HasLogContaining("NavigationAgent", engine::LogLevel::Warning));
}

}  // namespace
