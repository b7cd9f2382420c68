#pragma once
// The drawing of a world: the Renderer a frame is drawn with once a frame, the look a scene asks
// for (sky, light, fog) and the streaks fast objects leave. The headless runner draws nothing with
// a null renderer; the window front end and the screenshot mode draw with OpenGL ES (engine/gfx).
// What is drawn, the mesh renderers, their materials and the cameras, is in engine/scene/view.h.
#include <cstdint>

#include <glm/glm.hpp>

#include "engine/scene/behaviour.h"

namespace engine {

class World;

// Where a frame is drawn: a framebuffer of the drawing API (0 is the window's) and its size.
struct RenderTarget {
    unsigned framebuffer = 0;
    int width = 0, height = 0;
};

// What the last frame cost the drawing API.
struct RenderStats {
    int drawCalls = 0;
    int instances = 0;  // primitives drawn (shadow pass not counted)
    int particles = 0;
    int trails = 0;
};

class Renderer {
public:
    virtual ~Renderer() = default;
    // Draws the world as its main camera sees it now.
    virtual void RenderFrame(World& world, const RenderTarget& target) = 0;
    virtual RenderStats Stats() const = 0;
};

// Draws nothing: the headless runner's picture.
class NullRenderer : public Renderer {
public:
    void RenderFrame(World&, const RenderTarget&) override { ++frames_; }
    RenderStats Stats() const override { return {}; }
    uint64_t Frames() const { return frames_; }

private:
    uint64_t frames_ = 0;
};

// How a scene is lit and what surrounds it; the first active one in the loaded scenes counts,
// so a mission carries its own palette in its data.
class SceneLook : public Behaviour {
    IC_BEHAVIOUR_DECL(SceneLook)
public:
    glm::vec4 skyTop{0.32f, 0.52f, 0.78f, 1};
    glm::vec4 skyHorizon{0.78f, 0.84f, 0.88f, 1};
    glm::vec4 fogColor{0.78f, 0.84f, 0.88f, 1};
    float fogStart = 40;  // world units from the camera where fog begins
    float fogEnd = 160;   // ... and where it hides everything
    // Direction the light travels (towards the ground), world space; need not be unit length.
    glm::vec3 lightDirection{-0.4f, -1, 0.5f};
    glm::vec4 lightColor{1, 0.96f, 0.88f, 1};
    glm::vec4 ambientColor{0.42f, 0.45f, 0.5f, 1};
    float specular = 0.25f;  // strength of the highlight on every surface
    bool shadows = true;
    float shadowDistance = 45;  // world units ahead of the camera that cast and receive shadows
};

// Leaves a streak behind its object while it moves: tracers of rounds in flight. The streak runs
// from where the object was one frame ago to where it is, no longer than `length`.
class TrailRenderer : public Behaviour {
    IC_BEHAVIOUR_DECL(TrailRenderer)
public:
    float length = 2;     // world units at most
    float width = 0.05f;  // world units
    glm::vec4 color{1, 0.9f, 0.5f, 1};
    // A jump longer than this in one frame is a teleport (a pooled round fired again), not
    // motion, and leaves no streak.
    float maxStep = 8;

    // The streak's ends now; false when it has none (standing still or just placed).
    bool Segment(glm::vec3& from, glm::vec3& to) const;

    void OnEnable() override;
    void LateUpdate() override;

private:
    glm::vec3 previous_{0}, current_{0};
    bool placed_ = false;
};

}  // namespace engine
