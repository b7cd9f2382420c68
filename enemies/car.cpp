#include "enemies/car.h"

#include "engine/motion/animator.h"
#include "engine/scene/range_checks.h"

void CarAnimationSettings::Describe(engine::RecordBuilder<CarAnimationSettings>& r) {
    r.Field("clipDelay", &CarAnimationSettings::clipDelay);
}

IC_REGISTER(Car, t) {
    DescribeHitFields(t);
    t.Field("isChangeable", &Car::isChangeable);
    t.Field("_animator", &Car::_animator);
    t.Field("carAnimationSettings", &Car::carAnimationSettings);
    DescribeMeshes(t);
    t.State("currentClipIndex", &Car::currentClipIndex);
    DescribeOps(t);
}

void Car::OnEnable() {
    if (isChangeable) StartClipCycle();
}

void Car::StartClipCycle() {
    StartSequence(ClipCycle());
}

engine::Task Car::ClipCycle() {
    // Each clip plays for its own delay.
    co_await engine::WaitSeconds(
        engine::ElementAt(carAnimationSettings, currentClipIndex, "carAnimationSettings")
            .clipDelay);
    // The last entry is never waited on: the index wraps on reaching it.
    const auto last = static_cast<int32_t>(carAnimationSettings.size()) - 1;
    // With three entries, last is 2: index 0 goes to 1, then 1 goes to 2 and at once to 0. A
    // single entry keeps the index at 0.
    if (currentClipIndex < last) ++currentClipIndex;
    if (currentClipIndex == last) currentClipIndex = 0;
    // The animator moves on to the next clip.
    _animator->SetTrigger("ChangeClip");
    // And again, for as long as the car lives.
    StartClipCycle();
}
