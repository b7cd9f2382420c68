/*
 * Maps each frame phase to fixed text; the results are string literals, so callers never free
 * them.
 */
#include "engine/scene/frame_order.h"

namespace engine {

const char* FramePhaseName(FramePhase phase) {
    // No default case, so a compiler that warns about unhandled enumerators can flag a new phase.
    switch (phase) {
        case FramePhase::Idle:
            return "idle";
        case FramePhase::Posted:
            return "posted actions";
        case FramePhase::SceneLoads:
            return "scene loads";
        case FramePhase::Input:
            return "input";
        case FramePhase::Physics:
            return "physics";
        case FramePhase::Start:
            return "start";
        case FramePhase::Update:
            return "update";
        case FramePhase::Sequences:
            return "sequences";
        case FramePhase::LateUpdate:
            return "late update";
        case FramePhase::EndOfFrame:
            return "end of frame";
        case FramePhase::Destruction:
            return "destruction";
        case FramePhase::Persistence:
            return "persistence";
    }
    // Reached only by a value outside the enumerators, such as 12 cast to FramePhase.
    return "?";
}

}  // namespace engine
