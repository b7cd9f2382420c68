#pragma once
// The records a mission's scene data is made of: patches (environment segments passed in order)
// and their waves of enemies.
#include <cstdint>
#include <vector>

#include "engine/motion/path.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/field_codec.h"

struct Wave {
    int32_t noOfEnemies = 0;  // kill reports that end the wave, whatever the length of `enemies`
    float startDelay = 0;     // seconds between the wave starting and its enemies switching on
    // The wave's enemies. Plain objects until enemies get their own behaviour.
    std::vector<engine::Ref<engine::SceneObject>> enemies;
    // Switched on after the enemies: the paths they run along.
    std::vector<engine::Ref<engine::SceneObject>> paths;

    static void Describe(engine::RecordBuilder<Wave>& r);
};

struct Patch {
    engine::Ref<engine::SceneObject> envPatch;
    float roundStartDelay = 5;         // seconds from the patch beginning to the player's placement
    float cameraRotAngleSettings = 0;  // pitch of the camera rig's pivot, degrees
    engine::Ref<engine::SceneObject> playerPos;  // only its position is used
    bool playIntro = false;
    float waitAfterIntro = 1;  // seconds from the intro's end (or the placement) to the first wave
    engine::EventHook OnIntroComplete;
    engine::Ref<engine::WaypointPath> playerPath;
    // Entry i runs whenever the player's mover reaches waypoint i.
    std::vector<engine::EventHook> playerPathEvents;
    std::vector<Wave> waves;
    float waitBeforeFade = 3;   // seconds from the last kill to the fade
    float fadeDuration = 3.5f;  // seconds the screen stays covered
    int32_t waveIndex = 0;      // the current wave; only grows

    static void Describe(engine::RecordBuilder<Patch>& r);
};
