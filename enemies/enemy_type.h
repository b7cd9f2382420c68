#pragma once
#include <cstdint>

// How an enemy enters the fight: where it stands, after running to cover along its path, or where
// it stands and then, 10 s later, off to its next cover.
enum class EnemyType : int32_t { Static = 0, HalfDynamic = 1, FullDynamic = 2 };
