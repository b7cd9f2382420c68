/*
 * Registers the helicopter body's scene fields and operations, all of them inherited.
 */
#include "enemies/chopper.h"

IC_REGISTER(Chopper, t) {
    DescribeHitFields(t);
    DescribeMeshes(t);
    DescribeOps(t);
}
