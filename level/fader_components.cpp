/*
 * A call without arguments starts a sequence that waits for the length set in the scene data, then
 * invokes the hook.
 */
#include "level/fader_components.h"

IC_REGISTER(FaderComponents, t) {
    t.Field("duration", &FaderComponents::duration);
    t.Field("DelayEvent", &FaderComponents::DelayEvent);
    t.Op("CallEventAfterDelay", &FaderComponents::CallEventAfterDelay);
}

void FaderComponents::CallEventAfterDelay() {
    StartSequence(FireAfterDuration());
}

engine::Task FaderComponents::FireAfterDuration() {
    co_await engine::WaitSeconds(duration);
    DelayEvent.Invoke();
}
