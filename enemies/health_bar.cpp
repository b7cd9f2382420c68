#include "enemies/health_bar.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "engine/scene/float_chars.h"
#include "engine/scene/log.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/time.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"

namespace {
constexpr float kOffsetEaseRate = 30;  // share of the gap closed per second of frame time
// Where a freshly built bar waits for its first placement, screen pixels: off every screen.
constexpr glm::vec2 kParkedAt{-1000, -1000};
// The numbers fit themselves between these sizes.
constexpr float kInfoMinSize = 1;
constexpr float kInfoMaxSize = 500;
// How far the trailing fill may lag behind the health fill.
constexpr float kMaxTrail = 0.1f;
// Hit points the trailing fill runs down per second.
constexpr float kTrailPointsPerSecond = 100;

float MoveTowards(float from, float to, float maxStep) {
    if (std::abs(to - from) <= maxStep) return to;
    return from + (to > from ? maxStep : -maxStep);
}

// a / b, with 0 for a zero divisor; the bars are sized by it and a size must stay a number.
float SizeOver(float a, float b) {
    const float v = b != 0 ? a / b : 0;
    return std::isfinite(v) && v > 0 ? v : 0;
}

engine::SceneObject& Part(engine::SceneObject& bar, const char* name) {
    engine::SceneObject* part = bar.Find(name);
    if (!part)
        throw engine::MissingReference("the bar template has no child \"" + std::string(name) +
                                       "\"");
    return *part;
}

template <class T>
T& PartWith(engine::SceneObject& bar, const char* name, const char* type) {
    T* t = Part(bar, name).Get<T>();
    if (!t)
        throw engine::MissingReference("the bar template's \"" + std::string(name) + "\" has no " +
                                       type);
    return *t;
}
}  // namespace

void OnHit::Describe(engine::RecordBuilder<OnHit>& r) {
    r.Field("fadeSpeed", &OnHit::fadeSpeed)
        .Field("onHitAlpha", &OnHit::onHitAlpha)
        .Field("duration", &OnHit::duration);
}

void AlphaSettings::Describe(engine::RecordBuilder<AlphaSettings>& r) {
    r.Field("defaultAlpha", &AlphaSettings::defaultAlpha)
        .Field("defaultFadeSpeed", &AlphaSettings::defaultFadeSpeed)
        .Field("fullAplpha", &AlphaSettings::fullAplpha)
        .Field("fullFadeSpeed", &AlphaSettings::fullFadeSpeed)
        .Field("nullAlpha", &AlphaSettings::nullAlpha)
        .Field("nullFadeSpeed", &AlphaSettings::nullFadeSpeed)
        .Field("onHit", &AlphaSettings::onHit);
}

IC_REGISTER(HealthBar, t) {
    t.Field("healthLink", &HealthBar::healthLink);
    t.Field("HealthbarPrefab", &HealthBar::HealthbarPrefab);
    t.Field("yOffset", &HealthBar::yOffset);
    t.Field("keepSize", &HealthBar::keepSize);
    t.Field("scale", &HealthBar::scale);
    t.Field("sizeOffsets", &HealthBar::sizeOffsets);
    t.Field("DrawOFFDistance", &HealthBar::DrawOFFDistance);
    t.Field("drawDistance", &HealthBar::drawDistance);
    t.Field("showHealthInfo", &HealthBar::showHealthInfo);
    t.Field("healthInfoAlignment", &HealthBar::healthInfoAlignment);
    t.Field("healthInfoSize", &HealthBar::healthInfoSize);
    t.Field("alphaSettings", &HealthBar::alphaSettings);
    t.State("defaultHealth", &HealthBar::defaultHealth);
    t.State("lastHealth", &HealthBar::lastHealth);
    t.State("camDistance", &HealthBar::camDistance);
    t.State("healthbarSize", &HealthBar::healthbarSize);
    t.State("canvas", &HealthBar::canvas);
    t.State("alpha", [](const HealthBar& b) {
        const engine::CanvasGroup* g = b.canvasGroup.get();
        return g ? g->alpha : 0.0f;
    });
    t.State("healthFill", [](const HealthBar& b) {
        const engine::Image* i = b.healthVolume.get();
        return i ? i->FillAmount() : 0.0f;
    });
    t.State("damageFill", [](const HealthBar& b) {
        const engine::Image* i = b.backGround.get();
        return i ? i->FillAmount() : 0.0f;
    });
    t.Op("SetScale", &HealthBar::SetScale);
}

IC_REGISTER(HealthbarRoot, t) {
    (void)t;
}

float HealthBar::GetCurrentHealth() const {
    return static_cast<float>(healthLink.Value());
}

void HealthBar::SetScale(float v) {
    if (v >= 0) scale = v;
}

void HealthBar::EaseYOffset(float target, float deltaTime) {
    const float t = std::clamp(deltaTime * kOffsetEaseRate, 0.0f, 1.0f);
    yOffset += (target - yOffset) * t;
}

void HealthBar::Awake() {
    const std::vector<engine::Canvas*> canvases = world().FindAll<engine::Canvas>(true);
    if (canvases.empty())
        engine::Log::Error("HealthBar on \"" + object().Path() +
                           "\": the scene has no active canvas; create a canvas or activate one");
    canvas = nullptr;
    // Every canvas here is a screen-space overlay; the last usable one of the loaded scenes holds
    // the bars. Canvases that outlive scene loads belong to run-wide services (the ad cover), which
    // draw over everything and must not carry the fight's bars.
    for (engine::Canvas* c : canvases)
        if (c->Enabled() && c->object().ActiveSelf() &&
            c->object().GetScene()->Name() != "DontDestroyOnLoad")
            canvas = c;
    defaultHealth = lastHealth = GetCurrentHealth();
}

void HealthBar::Start() {
    if (!HealthbarPrefab) {
        engine::Log::Warn("HealthBar on \"" + object().Path() +
                          "\": HealthbarPrefab is empty; assign the bar template");
        return;
    }
    Build();
}

void HealthBar::Build() {
    engine::World& world = this->world();
    engine::Canvas& on = engine::Required(canvas, "canvas");
    // One root under the canvas holds every bar; the first bar that needs it makes it.
    engine::SceneObject* root = on.object().Find("HealthbarRoot");
    if (!root) {
        root = world.CreateObject("HealthbarRoot", &on.object());
        auto* rect = root->AddBehaviour<engine::RectTransform>();
        rect->anchorMin = glm::vec2(0);
        rect->anchorMax = glm::vec2(1);
        rect->sizeDelta = glm::vec2(0);
        root->AddBehaviour<HealthbarRoot>();
        // The bars mark things in the world, so every widget of the canvas covers them: the
        // HUD, the fader's bars and the panels over a paused or ended mission.
        root->SetAsFirstSibling();
    }
    healthbarRoot = root;
    // This object's own copy of the template, parked off screen until Update places it.
    engine::SceneObject* bar = world.Instantiate(HealthbarPrefab.Get(world), root);
    bar->SetName("HealthBar");
    auto* rect = bar->Get<engine::RectTransform>();
    if (!rect) throw engine::MissingReference("the bar template has no RectTransform");
    healthbar = rect;
    rect->SetCanvasPosition(on.ScreenToCanvas(kParkedAt));
    bar->transform().SetPosition(glm::vec3(kParkedAt, 0));
    // The parts are found by name in the template; the label fits itself to its box.
    healthVolume = &PartWith<engine::Image>(*bar, "Health", "Image");
    backGround = &PartWith<engine::Image>(*bar, "Background", "Image");
    engine::Text& info = PartWith<engine::Text>(*bar, "HealthInfo", "Text");
    healthInfo = &info;
    info.resizeTextForBestFit = true;
    info.resizeTextMinSize = kInfoMinSize;
    info.resizeTextMaxSize = kInfoMaxSize;
    auto* infoRect = info.object().Get<engine::RectTransform>();
    if (!infoRect)
        throw engine::MissingReference("the bar template's \"HealthInfo\" has no RectTransform");
    infoRect->anchoredPosition = glm::vec2(0);
    healthInfoPosition = glm::vec2(0);
    // The template's size is what the distance scaling starts from; the bar takes no touches.
    healthbarSize = rect->sizeDelta;
    auto* group = bar->Get<engine::CanvasGroup>();
    if (!group) throw engine::MissingReference("the bar template has no CanvasGroup");
    canvasGroup = group;
    group->alpha = alphaSettings.fullAplpha;
    group->interactable = false;
    group->blocksRaycasts = false;
    cam = engine::Camera::Main();
    built_ = true;
}

void HealthBar::Update() {
    engine::Canvas* on = canvas.get();
    engine::RectTransform* bar = healthbar.get();
    engine::CanvasGroup* group = canvasGroup.get();
    if (!built_ || !on || !bar || !group) return;
    if (!cam) cam = engine::Camera::Main();
    const engine::Camera* camera = cam.get();
    if (!camera) return;
    const double now = world().time().Now();
    const glm::vec3 position = transform().Position();
    const glm::vec3 eye = camera->transform().Position();
    // The bar's transform keeps its screen point and depth, for the container's ordering.
    const glm::vec3 anchor = position + glm::vec3(0, yOffset, 0);
    const std::optional<glm::vec2> at = on->WorldToCanvas(*camera, anchor);
    if (at) {
        bar->SetCanvasPosition(*at);
        const float depth = glm::dot(anchor - eye, camera->transform().Forward());
        bar->object().transform().SetPosition(glm::vec3(on->CanvasToScreen(*at), depth));
    }
    // Depth along the view, which the fade and the size read.
    camDistance = glm::dot(position - eye, camera->transform().Forward());
    // The label follows the health every frame.
    ShowNumbers(GetCurrentHealth());
    // A change of health holds the bar at the hit alpha for onHit.duration.
    const float h = GetCurrentHealth();
    if (h != lastHealth) {
        rate = now + alphaSettings.onHit.duration;
        lastHealth = h;
    }
    // Behind the camera the bar has no place on the screen to fade out at.
    const bool tooFar = DrawOFFDistance && camDistance > drawDistance;
    const bool offScreen = !at || !on->Rect().Contains(*at);
    group->alpha = at ? Alpha(h, !tooFar && !offScreen, group->alpha) : 0;
    // A bar that reads empty empties the linked field too.
    if (GetCurrentHealth() <= 0) healthLink.Value(0);
    // Size and label box follow the distance.
    Size();
    // Healing above the full value raises it.
    if (GetCurrentHealth() > defaultHealth) defaultHealth = GetCurrentHealth();
}

float HealthBar::Alpha(float h, bool visible, float alpha) const {
    const AlphaSettings& a = alphaSettings;
    const double now = world().time().Now();
    if (!visible) return a.defaultFadeSpeed > 0 ? MoveTowards(alpha, 0, a.defaultFadeSpeed) : 0;
    if (h <= 0) {
        if (!(a.nullFadeSpeed > 0)) return a.nullAlpha;
        const engine::Image* trail = backGround.get();
        const bool drained = !trail || trail->FillAmount() <= 0;
        return drained ? MoveTowards(alpha, a.nullAlpha, a.nullFadeSpeed) : alpha;
    }
    if (h != defaultHealth) {
        if (engine::TimeMoreThan(rate - now, 0)) return a.onHit.onHitAlpha;
        return a.onHit.fadeSpeed > 0 ? MoveTowards(alpha, a.defaultAlpha, a.onHit.fadeSpeed)
                                     : a.defaultAlpha;
    }
    return a.fullFadeSpeed > 0 ? MoveTowards(alpha, a.fullAplpha, a.fullFadeSpeed) : a.fullAplpha;
}

void HealthBar::ShowNumbers(float h) {
    engine::Text* text = healthInfo.get();
    if (!text) return;
    if (!showHealthInfo) {
        text->text.clear();
        return;
    }
    // Written in place: the text keeps its buffer, so a frame allocates nothing.
    char buffer[64];
    char* const end = buffer + sizeof buffer;
    const float whole = std::isfinite(h) ? std::trunc(h) : 0;
    auto r = std::to_chars(buffer, end, static_cast<long long>(whole));
    constexpr char kBetween[] = " / ";
    r.ptr = std::copy(kBetween, kBetween + 3, r.ptr);
    r = engine::FloatToChars(r.ptr, end, defaultHealth);
    text->text.assign(buffer, r.ptr);
}

void HealthBar::Size() {
    engine::RectTransform* bar = healthbar.get();
    // A zero scale with keepSize is how the pause hides the bars: they shrink to nothing.
    if (keepSize)
        dist = scale != 0 ? camDistance / scale : std::numeric_limits<float>::infinity();
    else
        dist = scale;
    const glm::vec2 size(SizeOver(healthbarSize.x, dist - sizeOffsets.x / 100),
                         SizeOver(healthbarSize.y, dist - sizeOffsets.y / 100));
    bar->sizeDelta = size;
    // The label box scales with the bar and sits above, on or below it.
    engine::Text* text = healthInfo.get();
    engine::RectTransform* infoRect = text ? text->object().Get<engine::RectTransform>() : nullptr;
    if (!infoRect) return;
    const glm::vec2 textSize = size * healthInfoSize / 10.0f;
    infoRect->sizeDelta = textSize;
    healthInfoPosition.y = size.y + (textSize.y - size.y) * 0.5f;
    switch (healthInfoAlignment) {
        case HealthInfoAlignment::top:
            infoRect->anchoredPosition = healthInfoPosition;
            break;
        case HealthInfoAlignment::center:
            infoRect->anchoredPosition = glm::vec2(0);
            break;
        case HealthInfoAlignment::bottom:
            infoRect->anchoredPosition = -healthInfoPosition;
            break;
    }
}

void HealthBar::FixedUpdate() {
    engine::Image* fill = healthVolume.get();
    engine::Image* trail = backGround.get();
    if (!built_ || !fill || !trail) return;
    const float h = GetCurrentHealth();
    // The health fill is the share of the full value.
    fill->SetFillAmount(defaultHealth > 0 ? h / defaultHealth : 0);
    const float health = fill->FillAmount();
    // The trail lags the fill by at most kMaxTrail.
    if (engine::TimeMoreThan(trail->FillAmount() - health, kMaxTrail))
        trail->SetFillAmount(health + kMaxTrail);
    // The trail is a sum of float steps: the step meant to land on the health fill leaves it a
    // hair above, which must not count as "still above" and cost one more step below the fill.
    if (engine::TimeMoreThan(trail->FillAmount() - health, 0) && defaultHealth > 0) {
        const float step = world().time().FixedDeltaTime() * kTrailPointsPerSecond / defaultHealth;
        trail->SetFillAmount(trail->FillAmount() - step);
    } else {
        trail->SetFillAmount(health);
    }
}

void HealthBar::OnDestroy() {
    // The bar lives on the canvas, not under its object: it goes with it.
    if (engine::RectTransform* bar = healthbar.get()) world().Destroy(&bar->object());
}

// ---- HealthbarRoot ----

void HealthbarRoot::Start() {
    bars_.clear();
    for (engine::SceneObject* child : object().Children()) bars_.push_back({child, 0});
    cam_ = engine::Camera::Main();
}

void HealthbarRoot::Update() {
    const engine::Camera* camera = cam_.get();
    if (!camera || bars_.empty()) return;
    const glm::vec3 eye = camera->transform().Position();
    // Each bar's transform holds its screen point and depth; back in the world that is the point
    // over its owner's head.
    for (Entry& e : bars_) {
        const engine::SceneObject* bar = e.bar.get();
        e.distance =
            bar ? glm::distance(eye, camera->ScreenToWorldPoint(bar->transform().Position()))
                : std::numeric_limits<float>::infinity();
    }
    std::sort(bars_.begin(), bars_.end(),
              [](const Entry& a, const Entry& b) { return a.distance < b.distance; });
    if (engine::SceneObject* nearest = bars_.front().bar.get()) nearest->SetAsLastSibling();
}
