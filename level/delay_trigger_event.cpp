/*
 * A scene-data call with a delay starts a sequence that waits that many seconds and then invokes
 * the hook.
 */
#include "level/delay_trigger_event.h"

IC_REGISTER(DelayTriggerEvent, t) {
    t.Field("delayEvent", &DelayTriggerEvent::delayEvent);
    t.Op("CallAfterDelay", &DelayTriggerEvent::CallAfterDelay);
}

void DelayTriggerEvent::CallAfterDelay(float delay) {
    StartSequence(FireAfter(delay));
}

engine::Task DelayTriggerEvent::FireAfter(float delay) {
    co_await engine::WaitSeconds(delay);
    delayEvent.Invoke();
}
