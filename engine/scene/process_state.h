#pragma once
// What the engine keeps for the whole process rather than in a world, and the one call that sets
// it back. The game's own process-wide state is its managers' Instance handles and the Utils
// flags (Utils::ResetFlags).

namespace engine {

// Sets back the engine's process-wide state: the nesting count of event hooks, the lines said
// once while no world ran, and the audio device of code that runs without a world. Call it with
// no hook running; test fixtures call it before they make their world, so that no test starts
// from another's leftovers.
void ResetProcessState();

namespace detail {
// The parts of ResetProcessState, each beside the state it sets back.
void ResetHookNesting();
void ResetLoggedOnceOutsideWorlds();
void ResetAudioOutsideWorlds();
}  // namespace detail

}  // namespace engine
