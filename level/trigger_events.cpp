/*
 * Passes trigger contacts on to the scene's hooks; an enter is logged before its hook runs, an
 * exit is not logged.
 */
#include "level/trigger_events.h"

#include "engine/scene/log.h"

IC_REGISTER(TriggerEvents, t) {
    t.Field("OnTriggerEnterEvent", &TriggerEvents::OnTriggerEnterEvent);
    t.Field("OnTriggerExitEvent", &TriggerEvents::OnTriggerExitEvent);
}

void TriggerEvents::OnTriggerEnter(engine::SceneObject& /*other*/) {
    engine::Log::Info("Collided");
    OnTriggerEnterEvent.Invoke();
}

void TriggerEvents::OnTriggerExit(engine::SceneObject& /*other*/) {
    OnTriggerExitEvent.Invoke();
}
