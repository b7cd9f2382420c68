/*
 * Generates the triangle meshes of the primitive kinds, with six floats per vertex (position, then
 * unit normal) and 16-bit indices. BuildPrimitive picks the generator: sphere and capsule are
 * profiles that Revolve turns about Y, while cube, cylinder and sheets place their vertices
 * directly. Every generator appends vertices through AddVertex and passes their indices to
 * Triangle, which settles the winding. Triangle reads positions back out of the mesh, so a vertex
 * has to be added before a triangle names it.
 */
#include "engine/gfx/primitives.h"

#include <cmath>
#include <numbers>

#include <glm/glm.hpp>

namespace engine::gfx {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Normalises the normal itself, so callers may pass any length except zero.
void AddVertex(MeshData& m, glm::vec3 p, glm::vec3 n) {
    n = glm::normalize(n);
    m.vertices.insert(m.vertices.end(), {p.x, p.y, p.z, n.x, n.y, n.z});
}

// Also the index the next added vertex will get. The largest mesh here, the capsule, has 15 * 17 =
// 255 vertices, far below the 16-bit limit.
uint16_t Count(const MeshData& m) {
    return static_cast<uint16_t>(m.vertices.size() / 6);
}

// A triangle whose corners are given so that the cross product of its edges points outwards;
// the order is flipped if it does not, so every generator can list corners in any order.
void Triangle(MeshData& m, uint16_t a, uint16_t b, uint16_t c, glm::vec3 outward) {
    auto at = [&](uint16_t i) {
        return glm::vec3(m.vertices[i * 6u], m.vertices[i * 6u + 1], m.vertices[i * 6u + 2]);
    };
    const glm::vec3 n = glm::cross(at(b) - at(a), at(c) - at(a));
    // Only the sign counts, so `outward` may be a rough direction of any length. Swapping two
    // corners reverses the turn.
    if (glm::dot(n, outward) < 0) std::swap(b, c);
    m.indices.insert(m.indices.end(), {a, b, c});
}

MeshData Cube() {
    MeshData m;
    const glm::vec3 normals[] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},
                                 {0, -1, 0}, {0, 0, 1},  {0, 0, -1}};
    // Each face gets four vertices of its own, 24 in all: corners shared between faces could not
    // carry a flat normal for each.
    for (const glm::vec3& n : normals) {
        // Two axes across the face.
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const uint16_t base = Count(m);
        for (int i = 0; i < 4; ++i) {
            // Bit 0 of i picks the side along u, bit 1 the side along v. Corners 0 and 3 are
            // therefore opposite, and both triangles share that diagonal.
            const float su = (i & 1) ? 0.5f : -0.5f, sv = (i & 2) ? 0.5f : -0.5f;
            AddVertex(m, n * 0.5f + u * su + v * sv, n);
        }
        Triangle(m, base, base + 1, base + 3, n);
        Triangle(m, base, base + 3, base + 2, n);
    }
    return m;
}

// A surface of revolution about Y: `ring(t)` gives radius and height for t in [0, 1] from the
// bottom pole or rim up, with the normal in the (radial, y) plane.
template <class Ring>
MeshData Revolve(int rings, int slices, Ring ring) {
    MeshData m;
    for (int r = 0; r <= rings; ++r) {
        const float t = static_cast<float>(r) / rings;
        const auto [radius, y, nr, ny] = ring(t);
        // One vertex more than there are slices: the last repeats the first one's position, so the
        // index s + 1 below never has to wrap round.
        for (int s = 0; s <= slices; ++s) {
            const float a = 2 * kPi * s / slices;
            const glm::vec3 dir(std::cos(a), 0, std::sin(a));
            AddVertex(m, dir * radius + glm::vec3(0, y, 0), dir * nr + glm::vec3(0, ny, 0));
        }
    }
    const int row = slices + 1;
    for (int r = 0; r < rings; ++r)
        for (int s = 0; s < slices; ++s) {
            // i and i + 1 lie on the lower ring, j and j + 1 above them. With 16 slices a row is
            // 17 long, so r = 1, s = 2 gives i = 19 and j = 36.
            const auto i = static_cast<uint16_t>(r * row + s);
            const auto j = static_cast<uint16_t>(i + row);
            auto outward = [&](uint16_t k) {
                return glm::vec3(m.vertices[k * 6u + 3], m.vertices[k * 6u + 4],
                                 m.vertices[k * 6u + 5]);
            };
            // The normals of two opposite corners added up point out of the middle of the patch,
            // which is all Triangle needs.
            const glm::vec3 o = outward(i) + outward(static_cast<uint16_t>(j + 1));
            // Degenerate corners at the poles are left out.
            if (glm::distance(
                    glm::vec3(m.vertices[i * 6u], m.vertices[i * 6u + 1], m.vertices[i * 6u + 2]),
                    glm::vec3(m.vertices[(i + 1) * 6u], m.vertices[(i + 1) * 6u + 1],
                              m.vertices[(i + 1) * 6u + 2])) > 1e-6f)
                Triangle(m, i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(j + 1), o);
            // At the top pole j and j + 1 coincide, at the bottom pole i and i + 1 do, so a patch
            // there keeps one triangle. The sphere ends up with 320 - 32 = 288.
            if (glm::distance(
                    glm::vec3(m.vertices[j * 6u], m.vertices[j * 6u + 1], m.vertices[j * 6u + 2]),
                    glm::vec3(m.vertices[(j + 1) * 6u], m.vertices[(j + 1) * 6u + 1],
                              m.vertices[(j + 1) * 6u + 2])) > 1e-6f)
                Triangle(m, i, static_cast<uint16_t>(j + 1), j, o);
        }
    return m;
}

// One step of a profile for Revolve. The normal parts nr and ny need not have unit length, as
// AddVertex normalises them.
struct RingPoint {
    float radius, y, nr, ny;
};

MeshData Sphere() {
    return Revolve(10, 16, [](float t) {
        const float phi = kPi * (t - 0.5f);  // -90 to 90 degrees
        return RingPoint{0.5f * std::cos(phi), 0.5f * std::sin(phi), std::cos(phi), std::sin(phi)};
    });
}

// Round caps a quarter of the height each over a straight middle half.
MeshData Capsule() {
    return Revolve(14, 16, [](float t) {
        // t = 0 gives y = -0.25 - 0.25 = -0.5 and t = 1 gives 0.5, so the caps reach the ends of
        // the unit box.
        constexpr float cap = 0.25f, half = 0.25f;
        if (t < 0.5f) {
            const float phi = kPi * 0.5f * (t / 0.5f - 1);  // -90 to 0
            // An ellipsoid's normal: the position over the squared half-axes.
            return RingPoint{0.5f * std::cos(phi), -half + cap * std::sin(phi),
                             std::cos(phi) / 0.5f, std::sin(phi) / cap};
        }
        const float phi = kPi * 0.5f * ((t - 0.5f) / 0.5f);  // 0 to 90
        return RingPoint{0.5f * std::cos(phi), half + cap * std::sin(phi), std::cos(phi) / 0.5f,
                         std::sin(phi) / cap};
    });
}

MeshData Cylinder() {
    constexpr int slices = 16;
    MeshData m;
    // The side, with its own ring of vertices so its normals stay radial.
    for (int s = 0; s <= slices; ++s) {
        const float a = 2 * kPi * s / slices;
        const glm::vec3 dir(std::cos(a), 0, std::sin(a));
        // Vertices come in pairs, bottom at 2s and top at 2s + 1, so slice s uses i to i + 3.
        AddVertex(m, dir * 0.5f + glm::vec3(0, -0.5f, 0), dir);
        AddVertex(m, dir * 0.5f + glm::vec3(0, 0.5f, 0), dir);
    }
    for (int s = 0; s < slices; ++s) {
        const auto i = static_cast<uint16_t>(s * 2);
        // The half step aims at the middle of the slice, where the flat side faces.
        const float a = 2 * kPi * (s + 0.5f) / slices;
        const glm::vec3 o(std::cos(a), 0, std::sin(a));
        Triangle(m, i, static_cast<uint16_t>(i + 1), static_cast<uint16_t>(i + 3), o);
        Triangle(m, i, static_cast<uint16_t>(i + 3), static_cast<uint16_t>(i + 2), o);
    }
    for (float y : {-0.5f, 0.5f}) {
        const glm::vec3 n(0, y * 2, 0);
        // Each cap is a fan around its own centre vertex. It has a rim of its own because its
        // normals point along Y, unlike those of the side.
        const uint16_t centre = Count(m);
        AddVertex(m, glm::vec3(0, y, 0), n);
        for (int s = 0; s <= slices; ++s) {
            const float a = 2 * kPi * s / slices;
            AddVertex(m, glm::vec3(std::cos(a) * 0.5f, y, std::sin(a) * 0.5f), n);
        }
        for (int s = 0; s < slices; ++s)
            Triangle(m, centre, static_cast<uint16_t>(centre + 1 + s),
                     static_cast<uint16_t>(centre + 2 + s), n);
    }
    return m;
}

// A unit square of one layer, wound to face `normal`; u and v must be unit vectors across it.
// Showing the back is left to whoever draws it.
MeshData Sheet(glm::vec3 normal, glm::vec3 u, glm::vec3 v) {
    MeshData m;
    for (int i = 0; i < 4; ++i)
        AddVertex(m, u * ((i & 1) ? 0.5f : -0.5f) + v * ((i & 2) ? 0.5f : -0.5f), normal);
    Triangle(m, 0, 1, 3, normal);
    Triangle(m, 0, 3, 2, normal);
    return m;
}

}  // namespace

// The match is exact, including case. `out` keeps its old value when nothing matches.
bool PrimitiveFromName(std::string_view name, Primitive& out) {
    constexpr std::pair<std::string_view, Primitive> kNames[] = {
        {"cube", Primitive::Cube},       {"sphere", Primitive::Sphere},
        {"capsule", Primitive::Capsule}, {"cylinder", Primitive::Cylinder},
        {"plane", Primitive::Plane},     {"quad", Primitive::Quad},
    };
    for (const auto& [n, p] : kNames)
        if (n == name) {
            out = p;
            return true;
        }
    return false;
}

MeshData BuildPrimitive(Primitive p) {
    switch (p) {
        case Primitive::Cube:
            return Cube();
        case Primitive::Sphere:
            return Sphere();
        case Primitive::Capsule:
            return Capsule();
        case Primitive::Cylinder:
            return Cylinder();
        case Primitive::Plane:
            return Sheet({0, 1, 0}, {1, 0, 0}, {0, 0, 1});
        case Primitive::Quad:
            return Sheet({0, 0, -1}, {1, 0, 0}, {0, 1, 0});
    }
    // Reached only by a value outside the enum, such as one cast from an integer.
    return Cube();
}

}  // namespace engine::gfx
