#include "engine/motion/tween.h"

#include <algorithm>
#include <cmath>
#include <unordered_set>
#include <vector>

#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/time.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace engine {

float Evaluate(Ease ease, float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InQuad:
            return t * t;
        case Ease::InOutQuad:
            return t < 0.5f ? 2 * t * t : 1 - 2 * (1 - t) * (1 - t);
        case Ease::OutCubic: {
            const float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::OutBack: {
            constexpr float c1 = 1.70158f, c3 = c1 + 1;
            const float u = t - 1;
            return 1 + c3 * u * u * u + c1 * u * u;
        }
    }
    return t;
}

namespace {

// One running tween. `apply` gets the eased fraction and whether this is the last update; it
// returns false when its target is gone, which ends the tween without a word.
struct Tween {
    uint64_t id = 0;
    float duration = 0;  // seconds of game time
    float delay = 0;     // seconds of game time before it moves
    double elapsed = 0;
    Ease ease = kDefaultEase;
    std::function<bool(float, bool)> apply;
    bool dead = false;
};

uint64_t g_nextTweenId = 1;  // unique across worlds, so an old handle never names a new tween

// The tweens of one world, advanced once a frame right after the Update walk.
class TweenRunner {
public:
    explicit TweenRunner(World& world) {
        world.AddFrameCallback([this](float dt) { Advance(dt); });
    }

    uint64_t Add(Tween t) {
        const uint64_t id = t.id = g_nextTweenId++;
        live_.insert(id);
        // Started during an advance, it waits for the next one.
        (advancing_ ? pending_ : tweens_).push_back(std::move(t));
        return id;
    }
    bool Active(uint64_t id) const { return id != 0 && live_.count(id) != 0; }
    void Kill(uint64_t id) {
        if (!live_.erase(id)) return;
        for (auto* list : {&tweens_, &pending_})
            for (Tween& t : *list)
                if (t.id == id) t.dead = true;
        Compact();
    }
    void KillAll() {
        live_.clear();
        for (auto* list : {&tweens_, &pending_})
            for (Tween& t : *list) t.dead = true;
        Compact();
    }
    std::size_t Count() const { return live_.size(); }

private:
    void Advance(float dt) {
        advancing_ = true;
        for (std::size_t i = 0; i < tweens_.size(); ++i) {
            Tween& t = tweens_[i];
            if (t.dead) continue;
            t.elapsed += dt;
            // Frame steps sum a hair short of round spans (50 steps of 1/50 s), and a tween must
            // not spend one more frame on that hair.
            if (!TimeAtLeast(t.elapsed, t.delay)) continue;
            const double run = std::max(0.0, t.elapsed - t.delay);
            const bool done = t.duration <= 0 || TimeAtLeast(run, t.duration);
            const float k = done ? 1.0f : Evaluate(t.ease, static_cast<float>(run / t.duration));
            bool alive = false;
            const uint64_t id = t.id;
            // The callback may start tweens (they wait in pending_) or kill them (marked dead
            // only), so `t` stays where it is while it runs.
            try {
                alive = t.apply(k, done);
            } catch (const std::exception& e) {
                Log::Error(std::string("a tween's update failed and the tween ended: ") + e.what());
                alive = false;
            }
            if (!alive || done) {
                live_.erase(id);
                tweens_[i].dead = true;
            }
        }
        advancing_ = false;
        for (Tween& t : pending_) tweens_.push_back(std::move(t));
        pending_.clear();
        Compact();
    }

    void Compact() {
        if (advancing_) return;
        std::erase_if(tweens_, [](const Tween& t) { return t.dead; });
        std::erase_if(pending_, [](const Tween& t) { return t.dead; });
    }

    std::vector<Tween> tweens_;
    std::vector<Tween> pending_;
    std::unordered_set<uint64_t> live_;
    bool advancing_ = false;
};

TweenRunner* RunnerOrNull() {
    World* w = World::CurrentOrNull();
    return w ? &w->Service<TweenRunner>() : nullptr;
}

TweenHandle StartTween(World& world, float seconds, float delay, Ease ease,
                       std::function<bool(float, bool)> apply) {
    Tween t;
    t.duration = std::isfinite(seconds) ? std::max(0.0f, seconds) : 0.0f;
    t.delay = std::isfinite(delay) ? std::max(0.0f, delay) : 0.0f;
    t.ease = ease;
    t.apply = std::move(apply);
    return TweenHandle(world.Service<TweenRunner>().Add(std::move(t)));
}

}  // namespace

bool TweenHandle::Active() const {
    TweenRunner* r = RunnerOrNull();
    return r && r->Active(id_);
}

void TweenHandle::Kill() {
    if (TweenRunner* r = RunnerOrNull()) r->Kill(id_);
    id_ = 0;
}

namespace Tweens {

TweenHandle AnchoredPosition(RectTransform& rect, glm::vec2 to, float seconds, Ease ease,
                             bool snapping) {
    const glm::vec2 from = rect.anchoredPosition;
    Ref<RectTransform> target(&rect);
    return StartTween(rect.world(), seconds, 0, ease,
                      [target, from, to, snapping](float k, bool done) {
                          RectTransform* r = target.get();
                          if (!r) return false;
                          glm::vec2 v = done ? to : from + (to - from) * k;
                          if (snapping) v = glm::round(v);
                          r->anchoredPosition = v;
                          return true;
                      });
}

namespace {
// In double and held to the float range: the span of two large floats, or an overshooting ease,
// would pass it.
float Lerp(float from, float to, float k) {
    return HeldToFloat(from + (static_cast<double>(to) - from) * k);
}
}  // namespace

TweenHandle Float(float from, float to, float seconds, std::function<void(float)> onUpdate,
                  Ease ease, SceneObject* owner) {
    const bool owned = owner != nullptr;
    Ref<SceneObject> keeper(owner);
    // A tween with an owner belongs to the owner's world; one without, to the running world.
    return StartTween(
        owner ? owner->world() : World::Current(), seconds, 0, ease,
        [from, to, onUpdate = std::move(onUpdate), owned, keeper](float k, bool done) {
            if (owned && !keeper) return false;
            if (onUpdate) onUpdate(done ? to : Lerp(from, to, k));
            return true;
        });
}

std::size_t Count() {
    TweenRunner* r = RunnerOrNull();
    return r ? r->Count() : 0;
}

void KillAll() {
    if (TweenRunner* r = RunnerOrNull()) r->KillAll();
}

}  // namespace Tweens

// ---- TweenAnimation ----

namespace {

// Reads and writes one animated property of an object; empty when the object lacks what the
// property needs.
struct PropertyAccess {
    std::function<glm::vec4()> read;
    std::function<bool(const glm::vec4&)> write;  // false once the target is gone
};

PropertyAccess AccessFor(SceneObject& o, const std::string& property, std::string& problem) {
    PropertyAccess a;
    if (property == "anchoredPosition") {
        Ref<RectTransform> rect(o.Get<RectTransform>());
        if (!rect) {
            problem = "needs a RectTransform on its object";
            return a;
        }
        a.read = [rect] { return glm::vec4(rect->anchoredPosition, 0, 0); };
        a.write = [rect](const glm::vec4& v) {
            if (RectTransform* r = rect.get()) r->anchoredPosition = glm::vec2(v);
            return rect.get() != nullptr;
        };
    } else if (property == "alpha") {
        if (CanvasGroup* g = o.Get<CanvasGroup>()) {
            Ref<CanvasGroup> group(g);
            a.read = [group] { return glm::vec4(group->alpha, 0, 0, 0); };
            a.write = [group](const glm::vec4& v) {
                if (CanvasGroup* x = group.get()) x->alpha = v.x;
                return group.get() != nullptr;
            };
        } else if (Graphic* gr = o.Get<Graphic>()) {
            Ref<Graphic> graphic(gr);
            a.read = [graphic] { return glm::vec4(graphic->color.a, 0, 0, 0); };
            a.write = [graphic](const glm::vec4& v) {
                if (Graphic* x = graphic.get()) x->color.a = v.x;
                return graphic.get() != nullptr;
            };
        } else {
            problem = "needs a CanvasGroup or a Graphic on its object";
        }
    } else if (property == "scale") {
        Ref<SceneObject> obj(&o);
        a.read = [obj] { return glm::vec4(obj->transform().LocalScale().x, 0, 0, 0); };
        a.write = [obj](const glm::vec4& v) {
            if (SceneObject* x = obj.get()) x->transform().SetLocalScale(glm::vec3(v.x));
            return obj.get() != nullptr;
        };
    } else if (property == "localPosition") {
        Ref<SceneObject> obj(&o);
        a.read = [obj] { return glm::vec4(obj->transform().LocalPosition(), 0); };
        a.write = [obj](const glm::vec4& v) {
            if (SceneObject* x = obj.get()) x->transform().SetLocalPosition(glm::vec3(v));
            return obj.get() != nullptr;
        };
    } else {
        problem = "has an unknown property \"" + property +
                  "\" (anchoredPosition, alpha, scale or localPosition)";
    }
    return a;
}

}  // namespace

void TweenAnimation::Restart() {
    handle_.Kill();
    std::string problem;
    PropertyAccess access = AccessFor(object(), property, problem);
    if (!access.write) {
        Log::Error("TweenAnimation on \"" + object().Path() + "\" " + problem +
                   "; it does not play");
        return;
    }
    Ease e = kDefaultEase;
    if (ease >= static_cast<int>(Ease::Linear) && ease <= static_cast<int>(Ease::OutBack)) {
        e = static_cast<Ease>(ease);
    } else {
        Log::Warn("TweenAnimation on \"" + object().Path() + "\": unknown ease " +
                  std::to_string(ease) + "; using the default");
    }
    glm::vec4 start = from, end = to;
    if (relative) {
        // Every restart moves on from where the property is now.
        base_ = access.read();
        baseRead_ = true;
        start = base_ + from;
        end = base_ + to;
    }
    access.write(start);
    auto write = access.write;
    handle_ = StartTween(world(), duration, delay, e, [write, start, end](float k, bool done) {
        return write(done ? end : start + (end - start) * k);
    });
}

bool TweenAnimation::IsPlaying() const {
    return handle_.Active();
}

void TweenAnimation::Start() {
    if (playOnStart) Restart();
}

void TweenAnimation::OnDestroy() {
    handle_.Kill();
}

IC_REGISTER(TweenAnimation, t) {
    t.Field("property", &TweenAnimation::property);
    t.Field("from", &TweenAnimation::from);
    t.Field("to", &TweenAnimation::to);
    t.Field("relative", &TweenAnimation::relative);
    t.Field("duration", &TweenAnimation::duration);
    t.Field("delay", &TweenAnimation::delay);
    t.Field("ease", &TweenAnimation::ease);
    t.Field("playOnStart", &TweenAnimation::playOnStart);
    t.Op("Restart", &TweenAnimation::Restart);
    t.Op("Play", &TweenAnimation::Play);
}

}  // namespace engine
