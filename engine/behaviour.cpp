/*
 * Switches a behaviour on and off and starts or ends its timed sequences through the current
 * world's scheduler. OnEnable and OnDisable run in strict alternation here, tracked by
 * enabledHooked_, and go through the world's Guard.
 */
#include "engine/behaviour.h"

#include "engine/log.h"
#include "engine/registry.h"
#include "engine/scene_object.h"
#include "engine/world.h"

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
    if (World* w = World::CurrentOrNull()) w->NoteActivity(*this);
    // On an inactive object, or before Awake, only the flag changes and no hook runs.
    if (!object_ || !object_->ActiveInHierarchy() || !awoken_ || destroyed_) return;
    World& w = World::Current();
    if (on && !enabledHooked_) {
        // Set before the hook runs, so an OnEnable that calls SetEnabled(false) still gets its
        // matching OnDisable.
        enabledHooked_ = true;
        w.Guard(*this, "OnEnable", [this] { OnEnable(); });
    } else if (!on && enabledHooked_) {
        enabledHooked_ = false;
        w.Guard(*this, "OnDisable", [this] { OnDisable(); });
    }
}

void Behaviour::StartSequence(Task task) {
    if (World* w = World::CurrentOrNull())
        IC_ASSERT_MAIN_THREAD(*w, "a timed sequence was started");
    if (!object_ || !object_->ActiveInHierarchy() || destroyed_) {
        Log::Warn("a timed sequence of " + TypeName() + " could not start: the object \"" +
                  (object_ ? object_->Path() : std::string()) + "\" is inactive");
        return;
    }
    Scheduler& scheduler = World::Current().scheduler();
    // The count covers the whole world, not just this behaviour.
    if (scheduler.Count() >= kMaxSequences) {
        Log::Once(LogLevel::Error, "sequence limit",
                  "a timed sequence of " + TypeName() + " on \"" + object_->Path() +
                      "\" was refused: " + std::to_string(kMaxSequences) +
                      " are running already (said once a run)");
        return;
    }
    // Passing this as the owner is what lets StopAll and CountOf find the sequence later.
    scheduler.Start(this, std::move(task));
}

void Behaviour::StopAllSequences() {
    World::Current().scheduler().StopAll(this);
}

int Behaviour::SequenceCount() const {
    return World::Current().scheduler().CountOf(this);
}

}  // namespace engine
