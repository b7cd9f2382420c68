/*
 * Runs the three resets one after another, hook nesting first.
 */
#include "engine/scene/process_state.h"

namespace engine {

void ResetProcessState() {
    detail::ResetHookNesting();
    detail::ResetLoggedOnceOutsideWorlds();
    detail::ResetAudioOutsideWorlds();
}

}  // namespace engine
