#pragma once
// The player's hits taken, made unmistakable: every hit lights a red edge round the screen that
// fades out again, and below a third of the health the player started with a warning shows and
// the edge stays faintly lit until the end.
#include <cstdint>

#include "engine/scene/registry.h"

namespace engine {
class CanvasGroup;
}
class PlayerHealth;

class DamageVignette : public engine::Behaviour {
    IC_BEHAVIOUR(DamageVignette)
public:
    // The health watched; when empty, the player's, found through the published managers.
    engine::Ref<PlayerHealth> playerHealth;
    engine::Ref<engine::CanvasGroup> vignette;          // the red edge; its alpha is set here
    engine::Ref<engine::SceneObject> lowHealthWarning;  // shown while the health is low
    float hitAlpha = 0.8f;                              // the edge's alpha at the moment of a hit
    float hitFadeSeconds = 0.5f;  // seconds of game time to fade from hitAlpha to the rest level
    float lowHealthAlpha = 0.3f;  // the rest level while the health is low (0 otherwise)
    float lowHealthShare = 1.0f / 3;  // low: below this share of the health first seen

    void Update() override;

private:
    int32_t lastHealth_ = -1;
    int32_t startHealth_ = 0;
    float flash_ = 0;  // the share of the hit flash still showing, 1 at a hit
};
