#pragma once
// The small bar over a character's head, on the screen-space canvas. It is built from a template
// on the first frame, kept over its object every frame, sized by the distance to the camera,
// shows the hit points as a fill with a short trailing "damage" fill behind it, fades by fixed
// alpha rules, and can print the numbers. It reads the hit points by field name from another
// behaviour, so the character needs no code for it; the health components only move it down
// while crouched (`yOffset`) and hide it (`scale` 0).
//
// The template's root has a RectTransform and a CanvasGroup, and children "Health" (Image),
// "Background" (Image) and "HealthInfo" (Text).
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"
#include "engine/scene/remote_field.h"
#include "engine/scene/template_ref.h"
#include "engine/ui/ui.h"

using RemoteIntHealth = engine::RemoteField<int32_t>;
using RemoteFloatHealth = engine::RemoteField<float>;

// Where the numbers sit on the bar.
enum class HealthInfoAlignment : int32_t { top = 0, center = 1, bottom = 2 };

// How the bar reacts to a hit: full alpha for `duration` seconds, then a fade.
struct OnHit {
    float fadeSpeed = 0.1f;  // alpha per frame
    float onHitAlpha = 1;
    float duration = 1;  // seconds of game time
    static void Describe(engine::RecordBuilder<OnHit>& r);
};

// Target alphas and their fade speeds (alpha per frame; 0 or less: at once).
struct AlphaSettings {
    float defaultAlpha = 0.7f;  // hurt, some time after the last hit
    float defaultFadeSpeed = 0.1f;
    float fullAplpha = 1;  // unhurt
    float fullFadeSpeed = 0.1f;
    float nullAlpha = 0;  // dead
    float nullFadeSpeed = 0.1f;
    OnHit onHit;
    static void Describe(engine::RecordBuilder<AlphaSettings>& r);
};

class HealthBar : public engine::Behaviour {
    IC_BEHAVIOUR(HealthBar)
public:
    RemoteIntHealth healthLink;           // where the hit points are read
    engine::TemplateRef HealthbarPrefab;  // the bar's template
    float yOffset = 0;                    // height above the object's origin, world units
    bool keepSize = true;                 // shrink with distance (false: fixed screen size)
    float scale = 1;                      // size factor; 0 hides the bar
    glm::vec2 sizeOffsets{0};             // size correction per axis, hundredths
    bool DrawOFFDistance = false;         // hide beyond drawDistance
    float drawDistance = 10;              // along the camera's view, world units
    bool showHealthInfo = false;          // print "current / full"
    HealthInfoAlignment healthInfoAlignment = HealthInfoAlignment::center;
    float healthInfoSize = 10;  // the numbers' box, tenths of the bar's size
    AlphaSettings alphaSettings;

    // Run-time state.
    engine::Ref<engine::Canvas> canvas;              // the overlay canvas that holds the bars
    engine::Ref<engine::RectTransform> healthbar;    // the bar built from HealthbarPrefab
    engine::Ref<engine::Image> healthVolume;         // the health fill
    engine::Ref<engine::Image> backGround;           // the trailing damage fill
    engine::Ref<engine::Text> healthInfo;            // the numbers
    engine::Ref<engine::CanvasGroup> canvasGroup;    // the bar's alpha
    engine::Ref<engine::Camera> cam;                 // the main camera
    engine::Ref<engine::SceneObject> healthbarRoot;  // the container of all bars
    glm::vec2 healthbarSize{0};                      // the template's size, canvas units
    glm::vec2 healthInfoPosition{0};
    float defaultHealth = 0;  // the full hit points
    float lastHealth = 0;
    float camDistance = 0;  // along the camera's view, world units
    float dist = 0;
    double rate = 0;  // game time at which the hit highlight ends

    // The full hit points.
    float GetDefaultHealth() const { return defaultHealth; }
    // The linked hit points now.
    float GetCurrentHealth() const;
    // Sets `scale` to `v` when `v` is 0 or more.
    void SetScale(float v);
    // Moves `yOffset` towards `target` by the share (deltaTime x 30, at most all) of the gap, so
    // at 60 frames per second each frame closes half of what is left.
    void EaseYOffset(float target, float deltaTime);

    void Awake() override;
    void Start() override;
    void Update() override;
    void FixedUpdate() override;
    void OnDestroy() override;

private:
    void Build();
    float Alpha(float h, bool visible, float alpha) const;
    void ShowNumbers(float h);
    void Size();
    bool built_ = false;
};

// The container of the bars on the canvas: keeps the nearest bar drawn over the others.
class HealthbarRoot : public engine::Behaviour {
    IC_BEHAVIOUR(HealthbarRoot)
public:
    void Start() override;
    void Update() override;

private:
    struct Entry {
        engine::Ref<engine::SceneObject> bar;
        float distance = 0;
    };
    std::vector<Entry> bars_;  // the bars that existed on the first frame
    engine::Ref<engine::Camera> cam_;
};
