/*
 * Registers the boat's scene fields and operations, all from its base class.
 */
#include "enemies/boat.h"

IC_REGISTER(Boat, t) {
    DescribeHitFields(t);
    DescribeMeshes(t);
    DescribeOps(t);
}
