/*
 * Projects the followed object's position through the main camera each frame and converts the
 * result to canvas units for the bar.
 */
#include "enemies/bar_follow_aid.h"

#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/view.h"

IC_REGISTER(BarTest, t) {
    t.Field("healthBar", &BarTest::healthBar);
    t.Field("box", &BarTest::box);
    t.Field("offsetVector", &BarTest::offsetVector);
}

void BarTest::Update() {
    engine::RectTransform& bar = engine::Required(healthBar, "healthBar");
    const engine::SceneObject& followed = engine::Required(box, "box");
    const engine::Camera* camera = engine::Camera::Main();
    const engine::Canvas* canvas = bar.GetCanvas();
    if (!camera || !canvas)
        throw engine::MissingReference("BarTest needs a main camera and a canvas");
    const glm::vec2 size = canvas->Size();
    const glm::vec3 v = camera->WorldToViewportPoint(followed.transform().Position());
    // Subtracting half the canvas moves the origin to its centre: at width 800, a viewport x of
    // 0.75 gives 600 - 400 = 200, before the offset.
    bar.anchoredPosition = glm::vec2(v.x * size.x - size.x / 2 + offsetVector.x,
                                     v.y * size.y - size.y / 2 + offsetVector.y);
}
