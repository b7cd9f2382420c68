#pragma once
// A destructible boat: hit, flash, sound and explosion, nothing more.
#include "enemies/destructible_vehicle.h"

class Boat : public DestructibleVehicle {
    IC_BEHAVIOUR(Boat)
};
