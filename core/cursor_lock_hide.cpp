/*
 * Start hides the pointer once, while Update asks for the lock again every frame.
 */
#include "core/cursor_lock_hide.h"

#include "engine/world.h"

IC_REGISTER(CursorLockHide, t) {
    (void)t;
}

void CursorLockHide::Start() {
    engine::World::Current().platform().SetCursorVisible(false);
}

void CursorLockHide::Update() {
    engine::World::Current().platform().SetCursorLocked(true);
}
