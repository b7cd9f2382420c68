#include "hud/cash_counter_anim.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "core/utils.h"
#include "engine/motion/tween.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"

void CashCounterAnim::OnEnable() {
    scoreText->text = std::to_string(Utils::Coins(world()));
}

void CashCounterAnim::CountUp(float rewardAmount) {
    const std::string& shown = scoreText->text;
    char* end = nullptr;
    errno = 0;
    float from = std::strtof(shown.c_str(), &end);
    // strtof also takes "inf" and "nan", which no count can start from.
    if (end == shown.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(from)) {
        engine::Log::Error("CountUp: the coin label does not hold a number: \"" + shown + "\"");
        return;
    }
    // Held to the float range: an end at infinity would make every step of the tween NaN.
    const float to = engine::HeldToFloat(static_cast<double>(from) + rewardAmount);
    engine::Ref<engine::Text> label = scoreText;
    engine::Tweens::Float(
        from, to, duration,
        [label](float value) {
            // Whole numbers beyond the 64-bit range show as its limit instead of a wrapped cast.
            constexpr long long kLo = std::numeric_limits<long long>::min();
            constexpr long long kHi = std::numeric_limits<long long>::max();
            if (engine::Text* text = label.get())
                text->text = std::to_string(engine::TruncateInRange<long long>(
                    std::floor(static_cast<double>(value)), kLo, kHi));
        },
        engine::kDefaultEase, &object());
}

IC_REGISTER(CashCounterAnim, t) {
    t.Field("scoreText", &CashCounterAnim::scoreText);
    t.Field("duration", &CashCounterAnim::duration);
    t.Op("CountUp", &CashCounterAnim::CountUp);
}
