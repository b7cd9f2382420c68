#pragma once
#include <cstdint>

// What the player is doing: running between covers, crouched in cover, or risen and firing.
enum PlayerState : int32_t { IsSwitching = 0, IsCrouch = 1, IsShooting = 2 };
