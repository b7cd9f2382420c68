#pragma once
// What a renderer needs to draw a scene: cameras, mesh renderers and their materials. Drawing
// itself is the window front end's; the data lives here so scenes can carry it now.
#include <set>
#include <string>

#include <glm/glm.hpp>

#include "engine/registry.h"

namespace engine {

struct Material {
    glm::vec4 color{1};
    bool emission = false;
    glm::vec4 emissionColor{0};
    std::vector<std::string> keywords;  // shader keywords switched on
    void EnableKeyword(const std::string& k);
    void DisableKeyword(const std::string& k);
    bool IsKeywordEnabled(const std::string& k) const;
    static void Describe(RecordBuilder<Material>& r);
};

class MeshRenderer : public Behaviour {
    IC_BEHAVIOUR(MeshRenderer)
public:
    // "cube", "sphere", "capsule", "cylinder", "plane", "quad", or the name of a mesh asset.
    std::string mesh = "cube";
    Material material;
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

    // The first active camera on an object tagged "MainCamera", else the first active camera.
    static Camera* Main();
    // World point to screen pixels (origin bottom left) and depth in world units in z.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;
    // World point to viewport (0..1 across the screen) and depth in z.
    glm::vec3 WorldToViewportPoint(const glm::vec3& world) const;
    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix(float aspect) const;
};

}  // namespace engine
