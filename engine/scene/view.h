#pragma once
// What a scene shows: the behaviours scene data puts on objects to be seen (mesh renderers and
// their materials) and to see through (cameras). Not the drawing: the Renderer a frame is drawn
// with, and the scene look and trails it reads, are in engine/gfx/renderer.h.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"

namespace engine {

// What a renderer draws with. Every renderer holds its own material, loaded from its scene data
// (a template's clones each get their own), so a keyword switched on one renderer lights that
// renderer alone.
struct Material {
    glm::vec4 color{1};
    bool emission = false;
    glm::vec4 emissionColor{0};         // shown while the "_EMISSION" keyword is on
    std::vector<std::string> keywords;  // shader keywords switched on
    // Switches a shader keyword on; allocates only when the list outgrows its room (a renderer
    // makes room for two when it joins the world).
    void EnableKeyword(std::string_view k);
    void DisableKeyword(std::string_view k);
    bool IsKeywordEnabled(std::string_view k) const;
    static void Describe(RecordBuilder<Material>& r);
};

class MeshRenderer : public Behaviour {
    IC_BEHAVIOUR(MeshRenderer)
public:
    // "cube", "sphere", "capsule", "cylinder", "plane", "quad", or the name of a mesh asset.
    std::string mesh = "cube";
    // The primitive's extent and middle in the object's own space, so a limb's box can match its
    // collider without scaling the object (children and colliders would scale with it).
    glm::vec3 size{1};
    glm::vec3 center{0};
    Material material;  // this renderer's own copy

private:
    void Joined(World& world) override;
};

// A renderer of a mesh that bends with a character's bones; the body a hit flashes.
class SkinnedMeshRenderer : public MeshRenderer {
    IC_BEHAVIOUR(SkinnedMeshRenderer)
};

// A camera's view and projection as they stood at one moment: projecting many points at once
// builds the matrices once.
struct CameraProjection {
    glm::mat4 view{1};
    glm::mat4 projection{1};
    // World point to viewport (0..1 across the screen) and depth in world units in z.
    glm::vec3 ToViewport(const glm::vec3& world) const;
};

class Camera : public Behaviour {
    IC_BEHAVIOUR(Camera)
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClip = 0.3f;   // world units
    float farClip = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half height, world units
    glm::vec4 backgroundColor{0.2f, 0.3f, 0.4f, 1};

    // The first active camera on an object tagged "MainCamera", else the first active camera
    // (in creation order). Allocates nothing.
    static Camera* Main();
    // World point to screen pixels (origin bottom left) and depth in world units in z.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // World point to viewport (0..1 across the screen) and depth in z.
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    // Screen pixels and depth in world units (as WorldToScreenPoint gives them) back to the world.
    glm::vec3 ScreenToWorldPoint(const glm::vec3& screen) const;
    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix(float aspect) const;
    // The view and projection for the current screen, as the camera stands now.
    CameraProjection Projection() const;

    void OnEnable() override;
    void OnDisable() override;

private:
    static inline uint64_t nextSerial_ = 0;
    uint64_t serial_ = nextSerial_++;  // creation order, for Main
};

}  // namespace engine
