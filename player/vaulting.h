#pragma once
// A character that walks by navigation-mesh steering and, when the scene data asks, vaults a low
// box: raised by the agent's base offset and carried straight ahead past the box, after which the
// agent steers again.
#include "engine/motion/animator.h"
#include "engine/physics/navigation.h"
#include "engine/physics/physics.h"
#include "engine/scene/registry.h"

class Vaulting : public engine::Behaviour {
    IC_BEHAVIOUR(Vaulting)
public:
    engine::Ref<engine::NavigationAgent> navAgent;
    engine::Ref<engine::BoxCollider> boxCollider;  // the obstacle to vault
    engine::Ref<engine::Animator> playerAnimator;  // receives the trigger "Vault"
    float playerHeightOffset = 0;          // scales how far the agent is raised during the vault
    float speedAdjustFactor = 2;           // forward speed during the vault, world units per second
    engine::Ref<engine::SceneObject> des;  // the agent's destination (its position)
    engine::Ref<engine::SceneObject> dummy;  // marks the vault's target point

    // Fires "Vault" and starts a vault; a second call during a vault runs alongside the first.
    void VaultOver();

    void Start() override;

private:
    engine::Task Vault();
    // Hands the character back to the agent, on the ground, with no base offset.
    void Land();
    // Where the vault ends: on the character's forward line, past the obstacle.
    glm::vec3 TargetPoint(const engine::Bounds& obstacle) const;

    int carrying_ = 0;         // vaults carrying the character now
    float carriedHeight_ = 0;  // how far above the agent's point the character is carried
    unsigned landings_ = 0;    // counts the times a vault set the character down
};
