#pragma once
// Keeps the desktop pointer hidden and inside the window, as on a phone.
#include "engine/scene/registry.h"

class CursorLockHide : public engine::Behaviour {
    IC_BEHAVIOUR(CursorLockHide)
public:
    void Start() override;
    void Update() override;
};
