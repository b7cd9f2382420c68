/*
 * The engine's enable and disable callbacks are passed straight on to two hooks that the scene
 * data can fill.
 */
#include "level/enable_disable_events.h"

IC_REGISTER(EnableDisableEvents, t) {
    t.Field("OnGameobjectEnable", &EnableDisableEvents::OnGameobjectEnable);
    t.Field("OnGameobjectDisable", &EnableDisableEvents::OnGameobjectDisable);
}

void EnableDisableEvents::OnEnable() {
    OnGameobjectEnable.Invoke();
}

void EnableDisableEvents::OnDisable() {
    OnGameobjectDisable.Invoke();
}
