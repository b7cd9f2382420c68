#pragma once
// Lives in every mission scene: puts time back to normal and adds the shared play scene.
#include "engine/scene/registry.h"

class LevelsManager : public engine::Behaviour {
    IC_BEHAVIOUR(LevelsManager)
public:
    void Awake() override;
    // Loads "Gameplay" on top of the loaded scenes; wired in the mission's scene data.
    void LoadScene();

private:
    engine::Task LoadGameplay();
};
