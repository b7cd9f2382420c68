#pragma once
// The meshes every scene is built from, each filling the unit box around the origin, so that a
// renderer's `size` is the primitive's extent: cube, sphere, capsule (axis Y), cylinder (axis Y),
// plane (XZ, facing +Y) and quad (XY, facing -Z).
#include <cstdint>
#include <string_view>
#include <vector>

namespace engine::gfx {

enum class Primitive : uint8_t { Cube, Sphere, Capsule, Cylinder, Plane, Quad };
constexpr int kPrimitiveCount = 6;

// The primitive a mesh name stands for; false for a name that is none of them.
bool PrimitiveFromName(std::string_view name, Primitive& out);
// Flat sheets are seen from both sides.
constexpr bool IsTwoSided(Primitive p) {
    return p == Primitive::Plane || p == Primitive::Quad;
}

struct MeshData {
    std::vector<float> vertices;    // x, y, z, nx, ny, nz per vertex
    std::vector<uint16_t> indices;  // triangles; each turns clockwise seen from outside on screen
};

MeshData BuildPrimitive(Primitive p);

}  // namespace engine::gfx
