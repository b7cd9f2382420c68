#include "hud/fader.h"

#include <string>

#include "core/utils.h"
#include "engine/motion/tween.h"

namespace {

// Both position lists are matched to bars by index, so each needs at least as many entries as
// there are bars; a shorter one throws with the field's name.
const glm::vec2& At(const std::vector<glm::vec2>& v, std::size_t index, const char* field) {
    if (index >= v.size())
        throw engine::MissingReference(std::string(field) + " has no element " +
                                       std::to_string(index));
    return v[index];
}

}  // namespace

void Fader::Awake() {
    if (!Instance) Instance = this;
}

void Fader::FadeInOut(float duration) {
    StartSequence(CoverAndUncover(duration));
}

engine::Task Fader::CoverAndUncover(float duration) {
    // The bars close over the screen, and the patch switch is under way.
    DoAnimate(true);
    // Set before OnClose fires, so its listeners already see the flag as true.
    Utils::isSwitchingPatches = true;
    OnClose.Invoke();
    // Counted from the start of the bar motion, not its end.
    co_await engine::WaitSeconds(duration);
    // Then they open again and the switch is over.
    OnOpen.Invoke();
    DoAnimate(false);
    // Cleared last: OnOpen listeners still see it true, but the bars are only starting their way
    // back.
    Utils::isSwitchingPatches = false;
}

void Fader::DoAnimate(bool status) {
    for (std::size_t i = 0; i < bars.size(); ++i) {
        glm::vec2 target = status ? At(animatedPositoins, i, "animatedPositoins")
                                  : At(defaultPositions, i, "defaultPositions");
        engine::Tweens::AnchoredPosition(*bars[i], target, animationTime);
    }
}

IC_REGISTER(Fader, t) {
    t.Instance(&Fader::Instance);
    // The flag the fader holds while the screen is covered, for watches.
    t.State("isSwitchingPatches", [](const Fader&) { return Utils::isSwitchingPatches; });
    t.Field("bars", &Fader::bars);
    t.Field("animatedPositoins", &Fader::animatedPositoins);
    t.Field("defaultPositions", &Fader::defaultPositions);
    t.Field("animationTime", &Fader::animationTime);
    t.Field("OnClose", &Fader::OnClose);
    t.Field("OnOpen", &Fader::OnOpen);
    t.Op("FadeInOut", &Fader::FadeInOut);
    t.Op("DoAnimate", &Fader::DoAnimate);
}
