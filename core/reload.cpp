/*
 * Looks up the active scene when ReloadLevel is called; without one, nothing is loaded.
 */
#include "core/reload.h"

#include "engine/scene/world.h"

IC_REGISTER(Reload, t) {
    t.Op("ReloadLevel", &Reload::ReloadLevel);
}

void Reload::ReloadLevel() {
    engine::World& w = world();
    engine::Scene* s = w.ActiveScene();
    if (s) w.LoadScene(s->BuildIndex(), engine::LoadSceneMode::Single);
}
