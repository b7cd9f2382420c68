#include "engine/motion/particles.h"

#include <algorithm>
#include <cmath>
#include <glm/gtc/constants.hpp>

#include "engine/scene/log.h"
#include "engine/scene/registry.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// Sums of frame steps land a hair off a lifetime; a particle must not outlive it by a frame.
constexpr float kTimeEps = 1e-6f;

// Runs `f` on every particle system on `o` and below it, depth first.
template <class F>
void ForEachSystem(SceneObject& o, F&& f) {
    for (std::size_t i = 0; i < o.Behaviours().size(); ++i)
        if (auto* ps = dynamic_cast<ParticleSystem*>(o.Behaviours()[i].get())) f(*ps);
    for (std::size_t i = 0; i < o.Children().size(); ++i) ForEachSystem(*o.Children()[i], f);
}

}  // namespace

void ParticleSystem::PlayAll(SceneObject& root) {
    ForEachSystem(root, [](ParticleSystem& ps) {
        if (ps.ActiveAndEnabled()) ps.PlaySelf();
    });
}

void ParticleSystem::StopAll(SceneObject& root) {
    ForEachSystem(root, [](ParticleSystem& ps) { ps.emitting_ = ps.playing_ = false; });
}

void ParticleSystem::Play() {
    PlayAll(object());
}

void ParticleSystem::Stop() {
    StopAll(object());
}

void ParticleSystem::PlaySelf() {
    if (emitting_) return;
    playing_ = emitting_ = true;
    cycleTime_ = 0;
    emitCarry_ = 0;
}

void ParticleSystem::Clear() {
    particles_.clear();
}

void ParticleSystem::Emit(int count) {
    Spawn(count);
}

void ParticleSystem::Awake() {
    if (maxParticles > kMaxParticles) {
        Log::Error("ParticleSystem on \"" + object().Path() + "\": maxParticles " +
                   std::to_string(maxParticles) + " is more than " + std::to_string(kMaxParticles) +
                   "; held to " + std::to_string(kMaxParticles));
        maxParticles = kMaxParticles;
    }
    // The one allocation of the system: its particles never move after this.
    particles_.reserve(static_cast<std::size_t>(std::max(0, maxParticles)));
}

void ParticleSystem::OnEnable() {
    if (playOnAwake) PlaySelf();
}

void ParticleSystem::OnDisable() {
    // A switched-off effect shows nothing, and starts afresh when it comes back.
    playing_ = emitting_ = false;
    particles_.clear();
}

float ParticleSystem::NextRandom() {
    // xorshift32: small, and the same on every platform. Seeded on first use, after the scene
    // data is in; never 0, where it would stay.
    if (rng_ == 0) rng_ = (static_cast<uint32_t>(randomSeed) * 2654435761u) | 1u;
    rng_ ^= rng_ << 13;
    rng_ ^= rng_ >> 17;
    rng_ ^= rng_ << 5;
    return static_cast<float>(rng_ >> 8) * (1.0f / 16777216.0f);
}

void ParticleSystem::Spawn(int count) {
    if (count <= 0) return;
    // Held to the cap here too: maxParticles may be raised after the system woke.
    const std::size_t room = static_cast<std::size_t>(std::clamp(maxParticles, 0, kMaxParticles));
    if (particles_.size() >= room) return;
    const glm::vec3 origin = transform().Position();
    const glm::quat rotation = transform().Rotation();
    const float cosMax = std::cos(glm::radians(std::clamp(shapeAngle, 0.0f, 180.0f)));
    for (int i = 0; i < count && particles_.size() < room; ++i) {
        // A direction spread evenly over the cone's cap.
        const float cosTheta = 1 - NextRandom() * (1 - cosMax);
        const float sinTheta = std::sqrt(std::max(0.0f, 1 - cosTheta * cosTheta));
        const float phi = NextRandom() * glm::two_pi<float>();
        const glm::vec3 dir(sinTheta * std::cos(phi), sinTheta * std::sin(phi), cosTheta);
        Particle p;
        p.position = origin;
        p.velocity = rotation * dir * startSpeed;
        p.lifetime = startLifetime;
        p.color = startColor;
        p.size = startSize;
        particles_.push_back(p);
    }
}

void ParticleSystem::Update() {
    const float dt = world().time().DeltaTime();
    // Age and move what is in flight; the dead leave by swapping with the last.
    const glm::vec3 gravity(0, -9.81f * gravityModifier, 0);
    for (std::size_t i = 0; i < particles_.size();) {
        Particle& p = particles_[i];
        p.age += dt;
        if (p.age + kTimeEps >= p.lifetime) {
            p = particles_.back();
            particles_.pop_back();
            continue;
        }
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        ++i;
    }
    if (emitting_) {
        float emitTime = dt;
        cycleTime_ += dt;
        if (cycleTime_ + kTimeEps >= duration) {
            if (looping && duration > 0) {
                cycleTime_ = std::fmod(cycleTime_, duration);
            } else {
                emitTime = std::max(0.0f, dt - (cycleTime_ - duration));
                emitting_ = false;
            }
        }
        emitCarry_ += std::max(0.0f, emissionRate) * emitTime;
        const float whole = std::floor(emitCarry_);
        emitCarry_ -= whole;
        Spawn(static_cast<int>(std::min(whole, 1e6f)));
    }
    if (playing_ && !emitting_ && particles_.empty()) playing_ = false;
}

IC_REGISTER_DECL(ParticleSystem, t) {
    t.Field("duration", &ParticleSystem::duration)
        .Field("looping", &ParticleSystem::looping)
        .Field("playOnAwake", &ParticleSystem::playOnAwake)
        .Field("emissionRate", &ParticleSystem::emissionRate)
        .Field("startLifetime", &ParticleSystem::startLifetime)
        .Field("startSpeed", &ParticleSystem::startSpeed)
        .Field("startSize", &ParticleSystem::startSize)
        .Field("startColor", &ParticleSystem::startColor)
        .Field("gravityModifier", &ParticleSystem::gravityModifier)
        .Field("shapeAngle", &ParticleSystem::shapeAngle)
        .Field("maxParticles", &ParticleSystem::maxParticles)
        .Field("randomSeed", &ParticleSystem::randomSeed)
        .State("particleCount", [](const ParticleSystem& p) { return p.particleCount(); })
        .State("isPlaying", [](const ParticleSystem& p) { return p.isPlaying(); })
        .Op("Play", &ParticleSystem::Play)
        .Op("Stop", &ParticleSystem::Stop)
        .Op("Clear", &ParticleSystem::Clear)
        .Op("Emit", &ParticleSystem::Emit);
}

}  // namespace engine
