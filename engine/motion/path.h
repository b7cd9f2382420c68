#pragma once
// Path following: a waypoint path is an object whose children, in order, are its waypoints; a
// path mover carries its object along a path at a constant speed in game time and fires one
// event hook per waypoint when it reaches that waypoint.
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

namespace engine {

class WaypointPath : public Behaviour {
    IC_BEHAVIOUR(WaypointPath)
public:
    // World positions of the waypoints, in order.
    std::vector<glm::vec3> Points() const;
    std::size_t WaypointCount() const;
};

class PathMover : public Behaviour {
    IC_BEHAVIOUR(PathMover)
public:
    float speed = 5;                  // world units per second of game time
    bool orientToPath = true;         // turn to face the direction of travel (about Y only)
    Ref<WaypointPath> pathContainer;  // the path to start with (optional)
    bool moveOnStart = false;         // start along pathContainer on the first frame
    // Hook i fires when waypoint i is reached. Hooks beyond the current path's waypoints are
    // kept (and never fire on that path); listeners stay across SetPath. A hook fires with the
    // actions and listeners it had when the waypoint was reached: a listener added while it
    // fires first hears the next arrival.
    std::vector<EventHook> events;

    // Hooks that WaypointEvent creates on demand stop here: an index from data must not size
    // the list at will. Paths longer than this still move; their later waypoints fire nothing.
    static constexpr std::size_t kMaxWaypointEvents = 4096;

    // The hook of waypoint `index`, created (empty) if the list is shorter. An index beyond both
    // the list and kMaxWaypointEvents throws std::out_of_range (callers check data first).
    EventHook& WaypointEvent(std::size_t index);
    // Stops, takes `path` and starts from its first waypoint; waypoint 0 is reached (and its
    // hook fired) on the next update, so listeners added in the same frame hear it.
    void SetPath(WaypointPath* path);
    void StartMove();       // starts pathContainer from its first waypoint
    void Stop();            // ends the movement; Resume does not continue it
    void Pause();           // holds where it is; nothing moves or fires, also before waypoint 0
    void Resume();          // goes on after Pause; nothing when stopped or finished
    bool IsMoving() const;  // moving now (not paused, not finished)
    bool IsPaused() const { return paused_; }
    int CurrentWaypoint() const { return current_; }  // last waypoint reached, -1 before the first

    void Start() override;
    void Update() override;

private:
    enum class State { Idle, Starting, Moving, Finished };
    void Begin();                  // Starting: snaps to waypoint 0 and fires its hook
    void Advance(float distance);  // Moving: travels `distance` world units along the path
    void Arrive(int index);        // sets current_, turns towards the next leg, fires hook `index`
    void Face(const glm::vec3& direction);

    State state_ = State::Idle;
    bool paused_ = false;
    int current_ = -1;
    std::vector<glm::vec3> points_;
    unsigned generation_ = 0;  // bumped by every stop or start, so a hook's SetPath ends the walk
};

}  // namespace engine
