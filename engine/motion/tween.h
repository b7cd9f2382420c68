#pragma once
// Tweening: values moved smoothly over game time (scaled, so a paused game holds its tweens).
// The tweens of a world live in its tween runner (a World service that registers a frame
// callback), advance once a frame right after the Update walk, and end quietly when their
// target object is destroyed.
#include <functional>
#include <string>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"

namespace engine {

class RectTransform;

enum class Ease { Linear = 0, OutQuad = 1, InQuad = 2, InOutQuad = 3, OutCubic = 4, OutBack = 5 };
constexpr Ease kDefaultEase = Ease::OutQuad;
// The eased fraction for `t` in [0, 1].
float Evaluate(Ease ease, float t);

// A handle to a running tween; empty once the tween has ended.
class TweenHandle {
public:
    TweenHandle() = default;
    explicit TweenHandle(uint64_t id) : id_(id) {}
    bool Active() const;
    void Kill();  // ends it where it is, without a last update
    uint64_t Id() const { return id_; }

private:
    uint64_t id_ = 0;
};

namespace Tweens {
// Moves the anchored position of `rect` from where it is now to `to` over `seconds`.
TweenHandle AnchoredPosition(RectTransform& rect, glm::vec2 to, float seconds,
                             Ease ease = kDefaultEase, bool snapping = false);
// Tweens a float from `from` to `to` over `seconds`, calling `onUpdate` with each value (the last
// call has exactly `to`). `owner` (optional) ends the tween when destroyed.
TweenHandle Float(float from, float to, float seconds, std::function<void(float)> onUpdate,
                  Ease ease = kDefaultEase, SceneObject* owner = nullptr);
// Running tweens of the current world.
std::size_t Count();
// Ends every tween of the current world.
void KillAll();
}  // namespace Tweens

// A tween set up in scene data on the object it animates.
class TweenAnimation : public Behaviour {
    IC_BEHAVIOUR(TweenAnimation)
public:
    // What it animates: "anchoredPosition" (RectTransform), "alpha" (CanvasGroup, else the
    // Graphic's colour alpha), "scale" (local scale, uniform), "localPosition".
    std::string property = "anchoredPosition";
    glm::vec4 from{0};      // start value (x only for alpha and scale)
    glm::vec4 to{0};        // end value
    bool relative = false;  // from/to are offsets from the value when (re)started
    float duration = 1;     // seconds
    float delay = 0;        // seconds before it moves
    int ease = static_cast<int>(kDefaultEase);  // an Ease value; others play the default
    bool playOnStart = false;

    // Starts again from its beginning; a relative tween re-reads the current value first. The
    // start value is written at once and held through `delay`; an unknown property or a missing
    // target behaviour is an error line and nothing plays.
    void Restart();
    void Play() { Restart(); }
    bool IsPlaying() const;

    void Start() override;
    void OnDestroy() override;

private:
    TweenHandle handle_;
    glm::vec4 base_{0};
    bool baseRead_ = false;
};

}  // namespace engine
