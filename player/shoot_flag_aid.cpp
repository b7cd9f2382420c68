/*
 * Polls the pointer each frame, writing to an animator looked up once.
 */
#include "player/shoot_flag_aid.h"

#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

void PlayerTest::Start() {
    animator = object().Get<engine::Animator>();
}

void PlayerTest::Update() {
    animator->SetBool("Shoot", world().PointerHeld());
}

// Exposes no fields or operations to scene data.
IC_REGISTER(PlayerTest, t) {
    (void)t;
}
