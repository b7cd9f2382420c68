#pragma once
// Particle systems: effects that emit short-lived particles (muzzle flashes, glass shards,
// sparks). Particles live in world space, are simulated on the frame's scaled game time and
// are kept in one fixed-size array, so a playing effect allocates nothing per frame.
#include <cstdint>
#include <span>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/behaviour.h"

namespace engine {

// One particle, as a renderer would draw it.
struct Particle {
    glm::vec3 position{0};  // world units
    glm::vec3 velocity{0};  // world units per second
    float age = 0;          // seconds of game time since it was emitted
    float lifetime = 0;     // seconds of game time it lives
    glm::vec4 color{1};
    float size = 1;  // world units
};

class ParticleSystem : public Behaviour {
    IC_BEHAVIOUR_DECL(ParticleSystem)
public:
    // The most particles one system holds, whatever its maxParticles asks: room for them is
    // reserved up front (about 0.5 MB at this size).
    static constexpr int32_t kMaxParticles = 10000;

    // Scene data.
    float duration = 5;           // seconds of one emission cycle
    bool looping = true;          // starts the cycle over instead of ending the emission
    bool playOnAwake = true;      // plays on every activation
    float emissionRate = 10;      // particles per second while emitting (constant over time)
    float startLifetime = 5;      // seconds each particle lives
    float startSpeed = 5;         // world units per second, along the emission cone
    float startSize = 1;          // world units
    glm::vec4 startColor{1};      // colour of a new particle
    float gravityModifier = 0;    // multiple of 9.81 units per second squared, downwards
    float shapeAngle = 25;        // half-angle, degrees, of the cone around the forward axis
    int32_t maxParticles = 1000;  // particles alive at once; emission beyond it is dropped
    int32_t randomSeed = 1;       // seed of this system's own directions

    // Starts emitting on this system and on every active one below its object; a system that
    // is emitting already goes on as it was.
    void Play();
    // Stops emitting here and below; the particles in flight live out their lifetime.
    void Stop();
    // Removes every particle of this system at once.
    void Clear();
    // Emits `count` particles now, playing or not (up to maxParticles alive).
    void Emit(int count);

    // Particles alive now.
    int particleCount() const { return static_cast<int>(particles_.size()); }
    // From Play until Stop, or until a non-looping cycle has ended and its last particle died.
    bool isPlaying() const { return playing_; }
    // Emitting new particles over time now.
    bool isEmitting() const { return emitting_; }
    // Playing or with particles left.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    // The particles alive now, contiguous, in no particular order.
    std::span<const Particle> Particles() const { return particles_; }

    // Plays every active, enabled particle system on `root` and its descendants.
    static void PlayAll(SceneObject& root);
    // Stops every particle system on `root` and its descendants.
    static void StopAll(SceneObject& root);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

private:
    void PlaySelf();
    void Spawn(int count);
    float NextRandom();  // uniform in [0, 1)

    std::vector<Particle> particles_;
    bool playing_ = false;
    bool emitting_ = false;
    float cycleTime_ = 0;  // seconds into the current emission cycle
    float emitCarry_ = 0;  // fraction of a particle owed to the next frame
    uint32_t rng_ = 0;
};

}  // namespace engine
