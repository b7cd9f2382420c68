#include "player/input_manager.h"

#include "engine/scene/time.h"
#include "engine/scene/world.h"
#include "level/game_state_manager1.h"

namespace {
// A press this short or shorter is a tap, seconds.
constexpr double kTapLength = 0.1;
}  // namespace

// A press starts a hold and follows the finger.
void InputManager::OnPointerDown(const engine::PointerEventData& e) {
    clickStarted = true;
    onHold = true;
    timeSinceStart = world().time().Now();
    pointerPosition = e.position;
}

// Dragging moves the finger point only while the press that started it holds.
void InputManager::OnDrag(const engine::PointerEventData& e) {
    if (onHold && clickStarted) pointerPosition = e.position;
}

// A release within kTapLength is a tap, whose hold lasts until clickThreshold has passed.
void InputManager::OnPointerUp(const engine::PointerEventData&) {
    clickStarted = false;
    if (!onHold) return;
    onHold = false;
    const double now = world().time().Now();
    if (engine::TimeAtMost(now - timeSinceStart, kTapLength)) {
        onHold = true;
        lastClickTime = now;
    }
}

// A tap's hold ends after clickThreshold; a finished level drops every hold.
void InputManager::Update() {
    if (onHold && !clickStarted &&
        engine::TimeMoreThan(world().time().Now() - lastClickTime, clickThreshold))
        onHold = false;
    // Without an outcome manager in the scenes the level is not completed.
    if (GameStateManager1* outcome = GameStateManager1::Instance.get();
        outcome && outcome->isLevelCompleted)
        onHold = false;
}

IC_REGISTER(InputManager, t) {
    t.Field("clickThreshold", &InputManager::clickThreshold);
    t.Field("onHold", &InputManager::onHold);
    t.Field("pointerPosition", &InputManager::pointerPosition);
}
