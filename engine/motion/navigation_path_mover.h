#pragma once
// The path mover for characters that walk on the navigation mesh: it takes a waypoint path and
// sends the NavigationAgent on its own object to each waypoint in turn, so the agent steers
// around what stands between them, and fires one event hook per waypoint as the agent gets
// there. The agent walks at its own speed; this mover only chooses where it walks to.
#include <cstddef>
#include <vector>

#include <glm/glm.hpp>

#include "engine/motion/path.h"
#include "engine/physics/navigation.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

namespace engine {

class NavigationPathMover : public Behaviour {
    IC_BEHAVIOUR(NavigationPathMover)
public:
    Ref<WaypointPath> pathContainer;  // the path to start with (optional)
    bool moveOnStart = false;         // start along pathContainer on the first frame
    // Closer than this (world units, across the ground) the agent has got to a waypoint. A
    // waypoint the agent stops short of holds the mover there; the agent says why in the log.
    float arrivalDistance = 0.5f;
    // Hook i fires when the agent gets to waypoint i. Listeners stay across SetPath.
    std::vector<EventHook> events;

    // Stops, takes `path` and sends the agent to its first waypoint (walking, not a jump).
    void SetPath(WaypointPath* path);
    void StartMove();  // starts pathContainer from its first waypoint
    void Stop();       // the agent holds where it stands; Resume does not continue
    void Pause();      // the agent holds where it stands until Resume
    void Resume();     // the agent goes on to the waypoint it was heading for
    bool IsMoving() const { return moving_ && !paused_; }
    bool IsPaused() const { return paused_; }
    int CurrentWaypoint() const { return current_; }  // last waypoint reached, -1 before the first

    void Start() override;
    void Update() override;

private:
    NavigationAgent* Agent();  // the agent on this object, or nullptr with one warning
    void Hold();
    void Arrive();

    std::vector<glm::vec3> points_;
    int current_ = -1;
    bool moving_ = false;
    bool paused_ = false;
    bool sent_ = false;  // the agent has been given the next waypoint
    bool reportedNoAgent_ = false;
};

}  // namespace engine
