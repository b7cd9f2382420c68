/*
 * Applies a requested resolution at once and appends it to resolutionRequests.
 */
#include "engine/platform.h"

namespace engine {

void HeadlessPlatform::SetResolution(int width, int height, bool fullScreen) {
    w_ = width;
    h_ = height;
    resolutionRequests.push_back({width, height, fullScreen});
}

}  // namespace engine
