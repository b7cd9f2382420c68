#pragma once
// The pause screen: freezes game time while shown and carries the music and effects switches.
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class PausePanel : public engine::Behaviour {
    IC_BEHAVIOUR(PausePanel)
public:
    engine::Ref<engine::Toggle> MusicToggle;
    engine::Ref<engine::Toggle> SFXToggle;

    void ToggleMusic(engine::Toggle* toggle);
    void ToggleSFX(engine::Toggle* toggle);
    void InitializeMusicToggleOnEnable(engine::Toggle* toggle);
    void InitializeSFXToggleOnEnable(engine::Toggle* toggle);
    void AddMusicAndSFXListener();

    void OnEnable() override;
    void Start() override;
    void OnDisable() override;
};
