#pragma once
// Keeps the audio source beside it muted whenever the player's music or effects switch is off.
#include "engine/audio/audio.h"
#include "engine/scene/registry.h"

class AudioSourceGeneralSettings : public engine::Behaviour {
    IC_BEHAVIOUR(AudioSourceGeneralSettings)
public:
    engine::Ref<engine::AudioSource> _audioSource;
    bool SFX = false;  // true: follows the effects switch; false: the music switch

    // Mutes the source from the stored setting and logs what it found.
    void CheckSettings();

    void Start() override;
    void Update() override;
};
