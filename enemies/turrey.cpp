/*
 * Registers a behaviour that exposes no fields, state or operations.
 */
#include "enemies/turrey.h"

IC_REGISTER(Turrey, t) {
    (void)t;
}
