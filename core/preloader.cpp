/*
 * Awake starts Boot as a sequence, so frames keep running while it waits.
 */
#include "core/preloader.h"

#include "engine/scene/world.h"

IC_REGISTER(Preloader, t) {
    (void)t;
}

void Preloader::Awake() {
    StartSequence(Boot());
}

engine::Task Preloader::Boot() {
    co_await engine::WaitSeconds(2);
    world().LoadScene("MainMenu", engine::LoadSceneMode::Single);
}
