/*
 * Hides the pointer once in Start, but asks for the lock again every frame.
 */
#include "core/cursor_lock_hide.h"

#include "engine/scene/world.h"

IC_REGISTER(CursorLockHide, t) {
    (void)t;
}

void CursorLockHide::Start() {
    world().platform().SetCursorVisible(false);
}

void CursorLockHide::Update() {
    world().platform().SetCursorLocked(true);
}
