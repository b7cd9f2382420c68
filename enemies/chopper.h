#pragma once
// A destructible helicopter's body: hit, flash, sound and explosion. Its rotors are Helicopter's.
#include "enemies/destructible_vehicle.h"

class Chopper : public DestructibleVehicle {
    IC_BEHAVIOUR(Chopper)
};
