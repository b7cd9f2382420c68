#pragma once
// What cars, boats and choppers share: health that hits wear down, a flash of the body and a hit
// sound on every hit, and an explosion in place of the vehicle when the health is used up. A
// vehicle at 0 (or set there by the scene data) takes no more hits: there is no repair.
#include <cstdint>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/scene/assets.h"
#include "engine/scene/registry.h"
#include "engine/scene/template_ref.h"
#include "engine/scene/view.h"

class DestructibleVehicle : public engine::Behaviour {
public:
    float health = 0;
    engine::TemplateRef explosionEffect;  // spawned where the vehicle stood
    engine::Ref<engine::AudioSource> _audioSource;
    engine::AssetRef<engine::AudioClip> sfx;                // the hit sound
    std::vector<engine::Ref<engine::MeshRenderer>> meshes;  // the body parts that flash

    // One hit of `damage` points (scene data wires it to contact hooks).
    void TakeDamage(int32_t damage);
    // Spawns the explosion and removes the vehicle a moment later, whatever its health.
    void Death();

protected:
    // Registers the fields before the type's own ones: health, explosionEffect, _audioSource, sfx.
    template <class C>
    static void DescribeHitFields(engine::TypeBuilder<C>& t) {
        // The member types are spelled out: a member of this base does not deduce as one of C.
        t.template Field<float>("health", &C::health);
        t.template Field<engine::TemplateRef>("explosionEffect", &C::explosionEffect);
        t.template Field<engine::Ref<engine::AudioSource>>("_audioSource", &C::_audioSource);
        t.template Field<engine::AssetRef<engine::AudioClip>>("sfx", &C::sfx);
    }
    template <class C>
    static void DescribeMeshes(engine::TypeBuilder<C>& t) {
        t.template Field<std::vector<engine::Ref<engine::MeshRenderer>>>("meshes", &C::meshes);
    }
    // The operations every vehicle offers to hooks.
    template <class C>
    static void DescribeOps(engine::TypeBuilder<C>& t) {
        t.template Op<void, int32_t>("TakeDamage", &C::TakeDamage);
        t.template Op<void>("Death", &C::Death);
    }

private:
    engine::Task HitSound();
    engine::Task HitFlash();
};
