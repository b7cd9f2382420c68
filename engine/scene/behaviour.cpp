/*
 * Ties a behaviour's own switch and its timed sequences to the world that holds it. Hooks run
 * through the world's guard, and sequences live in the world's scheduler with the behaviour as
 * their owner. Both need an object that is active in the hierarchy.
 */
#include "engine/scene/behaviour.h"

#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

Transform& Behaviour::transform() const {
    return object_->transform();
}

const std::string& Behaviour::TypeName() const {
    return Type().name;
}

void Behaviour::SetEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    // Before the early return, so the world hears of the switch even when no hook may run.
    if (world_) world_->NoteActivity(*this);
    if (!object_ || !object_->ActiveInHierarchy() || !awoken_ || destroyed_) return;
    World& w = *world_;
    if (on && !enabledHooked_) {
        // Set before the hook runs: an OnEnable that calls SetEnabled(false) then finds the pair
        // open and gets its OnDisable at once.
        enabledHooked_ = true;
        w.Guard(*this, "OnEnable", [this] { OnEnable(); });
    } else if (!on && enabledHooked_) {
        enabledHooked_ = false;
        w.Guard(*this, "OnDisable", [this] { OnDisable(); });
    }
}

void Behaviour::StartSequence(Task task) {
    if (world_) IC_ASSERT_MAIN_THREAD(*world_, "a timed sequence was started");
    if (!object_ || !object_->ActiveInHierarchy() || destroyed_) {
        Log::Warn("a timed sequence of " + TypeName() + " could not start: the object \"" +
                  (object_ ? object_->Path() : std::string()) + "\" is inactive");
        return;
    }
    Scheduler& scheduler = world_->scheduler();
    // The new sequence is not counted yet: with 99999 running one more starts, with 100000 it is
    // refused.
    if (scheduler.Count() >= kMaxSequences) {
        Log::Once(LogLevel::Error, "sequence limit",
                  "a timed sequence of " + TypeName() + " on \"" + object_->Path() +
                      "\" was refused: " + std::to_string(kMaxSequences) +
                      " are running already (said once a run)");
        return;
    }
    scheduler.Start(this, std::move(task));
}

void Behaviour::StopAllSequences() {
    // Without an object it never had a world, nor a sequence.
    if (world_) world_->scheduler().StopAll(this);
}

int Behaviour::SequenceCount() const {
    return world_ ? world_->scheduler().CountOf(this) : 0;
}

}  // namespace engine
