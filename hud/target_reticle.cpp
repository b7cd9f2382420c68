/*
 * Places a ring over the aim assist's current target after the frame's updates, and hides it when
 * the target, its enemy, the camera or the canvas is missing. An absent ring ends the work at
 * once.
 */
#include "hud/target_reticle.h"

#include "enemies/enemy_health.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/view.h"
#include "engine/ui/ui.h"
#include "weapons/target_specifier.h"

IC_REGISTER(TargetReticle, t) {
    t.Field("reticle", &TargetReticle::reticle);
    t.Field("canvas", &TargetReticle::canvas);
}

void TargetReticle::LateUpdate() {
    engine::RectTransform* ring = reticle.get();
    if (!ring) return;
    engine::SceneObject* aim = nullptr;
    if (TargetSpecifier* aimAssist = TargetSpecifier::Instance.get())
        aim = aimAssist->currentTarget.get();
    // The same rule as the enemy's own marker: the aim assist's choice, standing and alive.
    const EnemyHealth* enemy = aim ? aim->GetInParent<EnemyHealth>() : nullptr;
    engine::Camera* camera = engine::Camera::Main();
    bool show = enemy && enemy->canMark && !enemy->isDead && camera && canvas;
    if (show) {
        const glm::vec3 screen = camera->WorldToScreenPoint(aim->transform().Position());
        // A point behind the camera can still project onto the screen, so depth decides before the
        // ring is moved.
        show = screen.z > 0;
        if (show) ring->anchoredPosition = canvas->ScreenToCanvas(glm::vec2(screen));
    }
    // SetActive runs just when the visibility changes.
    if (ring->object().ActiveSelf() != show) ring->object().SetActive(show);
}
