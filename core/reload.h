#pragma once
// A scene-data button action: plays the current scene again from its start.
#include "engine/scene/registry.h"

class Reload : public engine::Behaviour {
    IC_BEHAVIOUR(Reload)
public:
    // Loads the active scene again by its build index, replacing every loaded scene.
    void ReloadLevel();
};
