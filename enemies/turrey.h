#pragma once
// Marks an object in the scene data; it has no behaviour of its own.
#include "engine/scene/registry.h"

class Turrey : public engine::Behaviour {
    IC_BEHAVIOUR(Turrey)
};
