/*
 * Exposes the two references to scene data under their field names.
 */
#include "enemies/enemy_movement.h"

IC_REGISTER(EnemyMovement, t) {
    t.Field("navMovement", &EnemyMovement::navMovement);
    t.Field("navAgent", &EnemyMovement::navAgent);
}
