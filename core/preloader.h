#pragma once
// The boot scene's only behaviour: shows the splash for two seconds, then opens the menu.
#include "engine/scene/registry.h"

class Preloader : public engine::Behaviour {
    IC_BEHAVIOUR(Preloader)
public:
    void Awake() override;

private:
    engine::Task Boot();
};
