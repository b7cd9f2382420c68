/*
 * Walks the object's NavigationAgent along a list of waypoints, one destination at a time. SetPath
 * takes the points; Update sends the agent to the one after current_, waits until it has stopped
 * close enough, and lets Arrive advance the index and fire the hook. sent_ tells whether the agent
 * has its order, so clearing it makes Update send one.
 */
#include "engine/motion/navigation_path_mover.h"

#include <cmath>
#include <string>

#include "engine/scene/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

IC_REGISTER(NavigationPathMover, t) {
    t.Field("pathContainer", &NavigationPathMover::pathContainer);
    t.Field("moveOnStart", &NavigationPathMover::moveOnStart);
    t.Field("arrivalDistance", &NavigationPathMover::arrivalDistance);
    t.Field("events", &NavigationPathMover::events);
    t.Op("StartMove", &NavigationPathMover::StartMove);
    t.Op("Stop", &NavigationPathMover::Stop);
    t.Op("Pause", &NavigationPathMover::Pause);
    t.Op("Resume", &NavigationPathMover::Resume);
    t.Op("SetPath", &NavigationPathMover::SetPath);
    t.State("currentWaypoint", &NavigationPathMover::current_);
}

void NavigationPathMover::SetPath(WaypointPath* path) {
    Stop();
    pathContainer = path;
    if (!path) {
        Log::Warn("NavigationPathMover on \"" + object().Path() +
                  "\": given no path; it stays where it is");
        return;
    }
    points_ = path->Points();
    if (points_.empty()) {
        Log::Warn("NavigationPathMover on \"" + object().Path() + "\": path \"" +
                  path->object().Path() + "\" has no waypoints");
        return;
    }
    // Only marks the start: Stop left current_ at -1 and sent_ false, so the next Update sends the
    // agent to point 0.
    moving_ = true;
}

void NavigationPathMover::StartMove() {
    if (!pathContainer) {
        Log::Warn("NavigationPathMover on \"" + object().Path() +
                  "\": StartMove without a path; nothing moves");
        Stop();
        return;
    }
    SetPath(pathContainer.get());
}

void NavigationPathMover::Stop() {
    // A paused mover has already held its agent, and an idle one leaves the agent's destination
    // alone.
    if (moving_ && !paused_) Hold();
    moving_ = paused_ = sent_ = false;
    current_ = -1;
    points_.clear();
}

void NavigationPathMover::Pause() {
    if (!IsMoving()) return;
    Hold();
    paused_ = true;
}

void NavigationPathMover::Resume() {
    if (!paused_) return;
    paused_ = false;
    // Pause replaced the agent's destination with its own position. Were sent_ still true, Update
    // would wait for an agent that no longer heads for the waypoint.
    sent_ = false;
}

void NavigationPathMover::Start() {
    if (moveOnStart) StartMove();
}

NavigationAgent* NavigationPathMover::Agent() {
    NavigationAgent* agent = object().Get<NavigationAgent>();
    if (!agent && !reportedNoAgent_)
        Log::Warn("NavigationPathMover on \"" + object().Path() +
                  "\": there is no NavigationAgent on its object; nothing moves");
    // Cleared once an agent is found, so losing it later warns again.
    reportedNoAgent_ = !agent;
    return agent;
}

// Sent to where it stands, the agent has nowhere to go.
void NavigationPathMover::Hold() {
    if (NavigationAgent* agent = Agent()) agent->SetDestination(agent->SimulatedPosition());
}

void NavigationPathMover::Update() {
    if (!IsMoving()) return;
    NavigationAgent* agent = Agent();
    if (!agent) return;
    if (sent_) {
        if (agent->Moving()) return;
        const glm::vec3 at = agent->SimulatedPosition();
        const glm::vec3 to = points_[static_cast<std::size_t>(current_ + 1)];
        // Height is left out, and the limit itself is still too far: offsets of 3 and 4 make 5,
        // which an arrivalDistance of 5 does not accept.
        if (std::hypot(at.x - to.x, at.z - to.z) >= arrivalDistance) return;
        Arrive();
        // The waypoint's hook may have stopped or paused the mover, or given it a new path.
        if (!IsMoving() || sent_) return;
    }
    // Straight on to the next waypoint, so the agent does not stand for a frame at each.
    agent->SetDestination(points_[static_cast<std::size_t>(current_ + 1)]);
    sent_ = true;
}

void NavigationPathMover::Arrive() {
    // Index and flags change before the hook runs, so a path set by the hook is not overwritten
    // afterwards. With three points, the step from 1 to 2 ends the move.
    const std::size_t i = static_cast<std::size_t>(++current_);
    sent_ = false;
    if (i + 1 >= points_.size()) moving_ = false;
    if (i < events.size()) {
        // A copy: a listener may add hooks (reallocating `events`) or give this mover a new path.
        const EventHook hook = events[i];
        world().Guard(*this, "waypoint event", [&hook] { hook.Invoke(); });
    }
}

}  // namespace engine
