#include "hud/cash_counter_anim.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/utils.h"
#include "engine/log.h"
#include "engine/tween.h"

void CashCounterAnim::OnEnable() {
    scoreText->text = std::to_string(Utils::Coins());
}

void CashCounterAnim::CountUp(float rewardAmount) {
    const std::string& shown = scoreText->text;
    char* end = nullptr;
    errno = 0;
    float from = std::strtof(shown.c_str(), &end);
    if (end == shown.c_str() || *end != '\0' || errno == ERANGE) {
        engine::Log::Error("CountUp: the coin label does not hold a number: \"" + shown + "\"");
        return;
    }
    engine::Ref<engine::Text> label = scoreText;
    engine::Tweens::Float(
        from, from + rewardAmount, duration,
        [label](float value) {
            if (engine::Text* text = label.get())
                text->text = std::to_string(static_cast<long long>(std::floor(value)));
        },
        engine::kDefaultEase, &object());
}

IC_REGISTER(CashCounterAnim, t) {
    t.Field("scoreText", &CashCounterAnim::scoreText);
    t.Field("duration", &CashCounterAnim::duration);
    t.Op("CountUp", &CashCounterAnim::CountUp);
}
