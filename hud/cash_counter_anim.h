#pragma once
// A coin label showing the stored total in full, able to count up smoothly by a reward.
#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class CashCounterAnim : public engine::Behaviour {
    IC_BEHAVIOUR(CashCounterAnim)
public:
    engine::Ref<engine::Text> scoreText;
    float duration = 1;  // seconds of a count-up

    // Counts the shown number up by `rewardAmount`; the store is not touched.
    void CountUp(float rewardAmount);

    void OnEnable() override;
};
