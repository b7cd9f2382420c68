/*
 * Carries an object along a list of waypoints at a constant speed and calls the hook kept for a
 * waypoint on reaching it. SetPath and StartMove only arm the walk; the next Update goes through
 * Begin, which copies the positions and snaps to waypoint 0, and later updates go through Advance.
 * Both report arrivals through Arrive, whose hook may stop, pause or restart the mover. Stop
 * resets the shared state and bumps generation_, which tells a running Advance that its walk is
 * over.
 */
#include "engine/motion/path.h"

#include <cmath>
#include <stdexcept>
#include <string>

#include "engine/scene/log.h"
#include "engine/scene/world.h"

namespace engine {

namespace {
// Float positions drift by a few ulps per frame; closer than this counts as arrived.
constexpr float kArriveEpsilon = 1e-4f;
}  // namespace

std::vector<glm::vec3> WaypointPath::Points() const {
    std::vector<glm::vec3> out;
    out.reserve(object().ChildCount());
    for (SceneObject* c : object().Children()) out.push_back(c->transform().Position());
    return out;
}

std::size_t WaypointPath::WaypointCount() const {
    return object().ChildCount();
}

// An entry already in the list is returned whatever its index; the limit applies only to growing.
// Growing can reallocate the list, so a reference from an earlier call may no longer hold.
EventHook& PathMover::WaypointEvent(std::size_t index) {
    if (index < events.size()) return events[index];
    if (index >= kMaxWaypointEvents)
        throw std::out_of_range("waypoint event " + std::to_string(index) + " is beyond the " +
                                std::to_string(kMaxWaypointEvents) + " a path mover keeps");
    events.resize(index + 1);
    return events[index];
}

void PathMover::SetPath(WaypointPath* path) {
    Stop();
    pathContainer = path;
    if (!path) {
        Log::Warn("PathMover on \"" + object().Path() + "\": given no path; it stays where it is");
        return;
    }
    state_ = State::Starting;
}

void PathMover::StartMove() {
    if (!pathContainer) {
        Log::Warn("PathMover on \"" + object().Path() +
                  "\": StartMove without a path; nothing moves");
        Stop();
        return;
    }
    SetPath(pathContainer.get());
}

void PathMover::Stop() {
    ++generation_;
    state_ = State::Idle;
    paused_ = false;
    current_ = -1;
    points_.clear();
}

void PathMover::Pause() {
    paused_ = true;
}

void PathMover::Resume() {
    paused_ = false;
}

bool PathMover::IsMoving() const {
    return !paused_ && (state_ == State::Starting || state_ == State::Moving);
}

void PathMover::Start() {
    if (moveOnStart) StartMove();
}

void PathMover::Update() {
    if (paused_) return;
    if (state_ == State::Starting) {
        Begin();
    } else if (state_ == State::Moving) {
        // A negative speed counts as zero, so it does not run the path backwards.
        Advance(std::max(0.0f, speed) * world().time().DeltaTime());
    }
}

void PathMover::Begin() {
    WaypointPath* path = pathContainer.get();
    if (!path) {
        Log::Warn("PathMover on \"" + object().Path() +
                  "\": its path was destroyed before the start");
        Stop();
        return;
    }
    // A snapshot: waypoints moved after this do not change the walk under way.
    points_ = path->Points();
    if (points_.empty()) {
        Log::Warn("PathMover on \"" + object().Path() + "\": path \"" + path->object().Path() +
                  "\" has no waypoints");
        state_ = State::Finished;
        return;
    }
    state_ = State::Moving;
    transform().SetPosition(points_[0]);
    Arrive(0);
}

void PathMover::Advance(float distance) {
    // A hook run by Arrive may call Stop or SetPath, which empties points_ and changes
    // generation_; the loop tests the state, the pause and the generation before it reads points_
    // again.
    const unsigned walk = generation_;
    while (state_ == State::Moving && !paused_ && generation_ == walk &&
           current_ + 1 < static_cast<int>(points_.size())) {
        const glm::vec3 target = points_[static_cast<std::size_t>(current_ + 1)];
        const glm::vec3 pos = transform().Position();
        const float d = glm::length(target - pos);
        // At speed 5 and a 0.1 s step, distance is 0.5; with 0.2 left to the target the mover
        // lands on it and has 0.3 for the next leg. Within the tolerance d may exceed distance,
        // hence the clamp to zero.
        if (d <= distance + kArriveEpsilon) {
            // The leftover distance carries on to the next leg, so the speed stays exact.
            distance = std::max(0.0f, distance - d);
            transform().SetPosition(target);
            Arrive(current_ + 1);
        } else {
            const glm::vec3 dir = (target - pos) / d;
            transform().SetPosition(pos + dir * distance);
            Face(dir);
            return;
        }
    }
}

void PathMover::Arrive(int index) {
    current_ = index;
    const std::size_t i = static_cast<std::size_t>(index);
    // The state is set before the hook runs, so a listener's SetPath at the last waypoint is not
    // overwritten with Finished.
    const bool last = i + 1 >= points_.size();
    if (last)
        state_ = State::Finished;
    else
        Face(points_[i + 1] - points_[i]);
    if (i < events.size()) {
        // A copy: a listener may add hooks (reallocating `events`) or give this mover a new path.
        const EventHook hook = events[i];
        world().Guard(*this, "waypoint event", [&hook] { hook.Invoke(); });
    }
}

void PathMover::Face(const glm::vec3& direction) {
    if (!orientToPath) return;
    const glm::vec2 flat(direction.x, direction.z);
    if (glm::length(flat) < 1e-6f) return;
    // atan2 takes x first so that yaw 0 looks along +Z: direction (1, 0, 0) gives 90 degrees.
    const float yaw = glm::degrees(std::atan2(flat.x, flat.y));
    transform().SetRotation(Transform::FromEuler({0, yaw, 0}));
}

IC_REGISTER(WaypointPath, t) {
    (void)t;
}

IC_REGISTER(PathMover, t) {
    t.Field("speed", &PathMover::speed);
    t.Field("orientToPath", &PathMover::orientToPath);
    t.Field("pathContainer", &PathMover::pathContainer);
    t.Field("moveOnStart", &PathMover::moveOnStart);
    t.Field("events", &PathMover::events);
    t.Op("StartMove", &PathMover::StartMove);
    t.Op("Stop", &PathMover::Stop);
    t.Op("Pause", &PathMover::Pause);
    t.Op("Resume", &PathMover::Resume);
    t.Op("SetPath", &PathMover::SetPath);
}

}  // namespace engine
