/*
 * Registers the turret's scene fields and its Shoot operation, turns the object to its target once
 * per Update, and hands each shot to a pooled_shot sequence.
 */
#include "enemies/turrets.h"

#include "enemies/pooled_shot.h"
#include "engine/scene/log.h"
#include "weapons/object_pooler.h"

IC_REGISTER(Turrets, t) {
    t.Field("target", &Turrets::target);
    t.Field("_objectPooler", &Turrets::_objectPooler);
    t.Field("bulletIndexInPooler", &Turrets::bulletIndexInPooler);
    t.Field("muzzleTransform", &Turrets::muzzleTransform);
    t.Field("shootVFX", &Turrets::shootVFX);
    t.Field("shootSFX", &Turrets::shootSFX);
    t.Field("weapon", &Turrets::weapon);
    t.Op("Shoot", &Turrets::Shoot);
}

// The last argument is a condition that holds every time, so no state of the turret stops a shot
// once Shoot is called.
void Turrets::Shoot() {
    StartSequence(pooled_shot::Fire({*this, _objectPooler, bulletIndexInPooler, muzzleTransform,
                                     shootVFX, shootSFX, [] { return true; }}));
}

void Turrets::Start() {
    if (!target)
        engine::Log::Error("Turrets on \"" + object().Path() +
                           "\": target is not set; the turret does not turn");
}

void Turrets::Update() {
    if (engine::SceneObject* t = target.get()) transform().LookAt(t->transform().Position());
}
