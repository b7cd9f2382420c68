/*
 * Turns box colliders marked as navigation geometry into a walkable Recast/Detour mesh and steers
 * agents across it. Data runs one way: a NavigationGeometry yields world-space boxes,
 * Navigation::Mesh gathers them and has NavigationMesh::Build sample them into polygons, and
 * routes and agents then query the result. The mesh is rebuilt on demand when marked dirty, and a
 * generation number tells agents that their polygon references are stale. An agent must therefore
 * pass through Placed, which puts it on the current mesh, before it plans or advances. Its
 * position lives in a Detour corridor, from which PlaceObject copies it to the scene object.
 */
#include "engine/physics/navigation.h"

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourPathCorridor.h>
#include <recastnavigation/Recast.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics/physics.h"
#include "engine/scene/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/world.h"

namespace engine {

namespace {

// Polygon flag of ground an agent may cross (every polygon the mesh keeps).
constexpr unsigned short kWalkFlag = 1;
// Polygons a route may pass through; more than any of our scenes needs.
constexpr int kMaxPathPolys = 512;
// Search nodes of a route query.
constexpr int kMaxQueryNodes = 4096;
// Corners looked at per steering step.
constexpr int kMaxCorners = 4;

// Turns one of Recast's free functions into a deleter type, so that the early returns in Build
// release whatever was allocated up to then.
template <class T, void (*Free)(T*)>
struct Freer {
    void operator()(T* p) const { Free(p); }
};
template <class T, void (*Free)(T*)>
using Owned = std::unique_ptr<T, Freer<T, Free>>;

// Triangles of the boxes' surfaces, each wound so that its normal faces out of its box.
struct Soup {
    // Three floats per corner here, and three corner indices per triangle in tris.
    std::vector<float> verts;
    std::vector<int> tris;
    std::vector<unsigned char> areas;  // per triangle
};

// Adds 8 corners and 12 triangles per box. The boxes stay separate closed shells even where they
// overlap; joining them is left to the sampling in Build.
Soup Triangulate(const std::vector<NavigationBox>& boxes, float maxSlope) {
    // The cube's faces as corner indices; corner i has x = bit 0, y = bit 1, z = bit 2.
    static constexpr int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                         {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
    Soup s;
    for (const NavigationBox& box : boxes) {
        // kFaces counts corners from 0 within one box, while the triangle list indexes the shared
        // vertex array, so each index is shifted by the corners already stored.
        const int base = static_cast<int>(s.verts.size() / 3);
        const glm::vec3 centre = glm::vec3(box.toWorld * glm::vec4(0, 0, 0, 1));
        std::array<glm::vec3, 8> corner;
        for (int i = 0; i < 8; ++i) {
            // The box is a unit cube about the origin until toWorld places it. Corner 5, binary
            // 101, is (0.5, -0.5, 0.5).
            glm::vec4 local((i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f,
                            1);
            corner[i] = glm::vec3(box.toWorld * local);
            s.verts.insert(s.verts.end(), {corner[i].x, corner[i].y, corner[i].z});
        }
        const std::size_t firstTri = s.tris.size() / 3;
        for (const auto& f : kFaces) {
            for (int t = 0; t < 2; ++t) {
                // Splits the four-cornered face as a fan from its first corner: t = 0 takes
                // corners 0, 1, 2 of the face and t = 1 takes 0, 2, 3.
                int a = f[0], b = f[1 + t], c = f[2 + t];
                const glm::vec3 n = glm::cross(corner[b] - corner[a], corner[c] - corner[a]);
                const glm::vec3 mid = (corner[a] + corner[b] + corner[c]) / 3.0f;
                // A transform with a negative scale mirrors the cube and reverses its winding, so
                // the direction is tested for each triangle instead of relying on the table. With
                // an inward normal the top of a box would count as facing down and would not be
                // walkable.
                if (glm::dot(n, mid - centre) < 0) std::swap(b, c);
                s.tris.insert(s.tris.end(), {base + a, base + b, base + c});
            }
        }
        const std::size_t count = s.tris.size() / 3 - firstTri;
        // Triangles start as not walkable. Those of a box with walkable off keep that mark but are
        // still sampled, so the box acts as an obstacle.
        s.areas.resize(s.tris.size() / 3, RC_NULL_AREA);
        if (box.walkable) {
            rcContext ctx(false);
            // Marks just the triangles no steeper than maxSlope and leaves the others as they are.
            // The triangle and area pointers start at this box, but the indices count from the
            // start of the array, so all vertices are passed.
            rcMarkWalkableTriangles(&ctx, maxSlope, s.verts.data(),
                                    static_cast<int>(s.verts.size() / 3), &s.tris[firstTri * 3],
                                    static_cast<int>(count), &s.areas[firstTri]);
        }
    }
    return s;
}

// Relies on glm::vec3 keeping x, y and z next to each other. The pointer is good only while the
// vector lives.
const float* F(const glm::vec3& v) {
    return &v.x;
}
glm::vec3 V(const float* p) {
    return {p[0], p[1], p[2]};
}

std::string Format(const glm::vec3& v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", v.x, v.y, v.z);
    return buf;
}

// Distance on the ground plane; a difference in height does not count.
float Horizontal(const glm::vec3& a, const glm::vec3& b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

}  // namespace

// A fresh Impl is an empty mesh: query stays null until Build has succeeded, and Empty and Nearest
// go by that.
struct NavigationMesh::Impl {
    struct FreeMesh {
        void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
    };
    struct FreeQuery {
        void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
    };
    NavigationSettings settings;
    std::unique_ptr<dtNavMesh, FreeMesh> mesh;
    // Holds a plain pointer to the mesh. Members are destroyed in reverse order, so declaring it
    // after mesh makes the query go first.
    std::unique_ptr<dtNavMeshQuery, FreeQuery> query;
    dtQueryFilter filter;
    // Bounds of the finished polygons, from which NearestAnywhere sizes its search.
    glm::vec3 boundsMin{0}, boundsMax{0};

    // The polygon under or nearest to `p` within the agent's reach, and the point on it.
    dtPolyRef Nearest(const glm::vec3& p, glm::vec3& out) const {
        // Half extents of the search box, not full sizes: a radius of 0.5 and a height of 2 search
        // 1 unit to each side and 1 unit up and down.
        const float reach[3] = {settings.agentRadius * 2, settings.agentHeight / 2,
                                settings.agentRadius * 2};
        dtPolyRef ref = 0;
        float pt[3];
        // Detour reports success with a zero reference when the box holds no polygon, so both
        // results are tested. On failure `out` keeps its value.
        if (!query || dtStatusFailed(query->findNearestPoly(F(p), reach, &filter, &ref, pt)) ||
            !ref)
            return 0;
        out = V(pt);
        return ref;
    }

    // The polygon nearest to `p` anywhere on the mesh.
    dtPolyRef NearestAnywhere(const glm::vec3& p, glm::vec3& out) const {
        // Half extents that reach from `p` past the far side of the mesh. With bounds 0 to 10 and
        // p at 15 the span is max(5, 15) + 1 = 16, which covers -1 to 31. Needs a built mesh, as
        // query is used without a null test.
        const glm::vec3 span = glm::max(glm::abs(boundsMax - p), glm::abs(p - boundsMin)) + 1.0f;
        dtPolyRef ref = 0;
        float pt[3];
        if (dtStatusFailed(query->findNearestPoly(F(p), F(span), &filter, &ref, pt)) || !ref)
            return 0;
        out = V(pt);
        return ref;
    }

    // The result of PlanPolys. `polys` holds at least the start polygon, and `end` lies on its
    // last polygon, short of the destination when `complete` is false.
    struct Plan {
        bool complete = false;
        glm::vec3 end{0};
        std::vector<dtPolyRef> polys;
    };
    // The polygons from `startRef` towards `to`: all the way, or to the reachable polygon
    // nearest to it.
    Plan PlanPolys(dtPolyRef startRef, const glm::vec3& from, const glm::vec3& to) const {
        Plan plan;
        // A destination within an agent's reach of the mesh counts as on it; one farther off is
        // aimed at through the mesh's nearest point, and can only be come near.
        glm::vec3 onMesh;
        dtPolyRef endRef = Nearest(to, onMesh);
        const bool near = endRef != 0;
        if (!near) endRef = NearestAnywhere(to, onMesh);
        plan.polys.resize(kMaxPathPolys);
        int count = 0;
        // Starts as a failure so that a missing end polygon takes the same fallback as a failed
        // search.
        dtStatus status = DT_FAILURE;
        if (endRef)
            status = query->findPath(startRef, endRef, F(from), F(onMesh), &filter,
                                     plan.polys.data(), &count, kMaxPathPolys);
        if (dtStatusFailed(status) || count == 0) {
            // Without a path the plan is to stay within the start polygon, which keeps
            // polys.back() valid below.
            plan.polys.assign(1, startRef);
            count = 1;
        }
        plan.polys.resize(static_cast<std::size_t>(count));
        // A search that cannot reach its goal still succeeds, flagged as partial, and a full
        // buffer cuts the path short. Hence the test of the last polygon too. A destination off
        // the mesh is incomplete even if the path gets to the nearest polygon.
        plan.complete = near && dtStatusSucceed(status) &&
                        !dtStatusDetail(status, DT_PARTIAL_RESULT) && plan.polys.back() == endRef;
        if (plan.complete) {
            plan.end = onMesh;
        } else {
            float end[3];
            // Measured against the wanted destination itself, not against the mesh point that the
            // search aimed at.
            query->closestPointOnPoly(plan.polys.back(), F(to), end, nullptr);
            plan.end = V(end);
        }
        return plan;
    }
};

NavigationMesh::NavigationMesh() : impl_(std::make_unique<Impl>()) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
NavigationMesh::~NavigationMesh() = default;

bool NavigationMesh::Empty() const {
    return !impl_->query;
}

namespace {

// The box's reach along each world axis from its centre.
glm::vec3 HalfExtent(const NavigationBox& box) {
    // Each of the first three matrix columns is one edge of the box in world space, and half their
    // absolute values add up to the reach. A box 2 wide and 2 deep, turned 45 degrees about y,
    // reaches about 0.71 + 0.71 = 1.41 along x, not 1.
    glm::vec3 half(0);
    for (int axis = 0; axis < 3; ++axis) half += glm::abs(glm::vec3(box.toWorld[axis])) * 0.5f;
    return half;
}

}  // namespace

bool NavigationMesh::Fits(const NavigationBox& box, const NavigationSettings& settings) {
    // Checked element by element because the width test below ignores height and translation, and
    // std::max can drop a NaN passed as its second argument.
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if (!std::isfinite(box.toWorld[c][r])) return false;
    const glm::vec3 half = HalfExtent(box);
    return std::max(half.x, half.z) * 2 / settings.cellSize <= kMaxCells;
}

// The old mesh is dropped first, so any refusal leaves this one empty rather than out of date.
// `problem` may be null and is written only on a refusal.
bool NavigationMesh::Build(const std::vector<NavigationBox>& boxes,
                           const NavigationSettings& settings, std::string* problem) {
    impl_ = std::make_unique<Impl>();
    impl_->settings = settings;
    impl_->filter.setIncludeFlags(kWalkFlag);
    auto refuse = [problem](std::string why) {
        if (problem) *problem = std::move(why);
        return false;
    };
    if (boxes.empty()) return refuse("there is no navigation geometry");
    if (boxes.size() > kMaxBoxes)
        return refuse("the geometry has " + std::to_string(boxes.size()) + " boxes, more than " +
                      std::to_string(kMaxBoxes));
    // Bounds the sampling work before any is done. Overlapping boxes each count in full: a 4 by 2
    // footprint at a cell size of 0.5 adds (8 + 1) * (4 + 1) = 45. Fits has to come first, as it
    // keeps the casts in range.
    long long sampled = 0;
    for (const NavigationBox& box : boxes) {
        if (!Fits(box, settings)) return refuse("a box is not finite or too wide to sample");
        const glm::vec3 half = HalfExtent(box);
        sampled += (static_cast<long long>(half.x * 2 / settings.cellSize) + 1) *
                   (static_cast<long long>(half.z * 2 / settings.cellSize) + 1);
    }
    if (sampled > kMaxSampledCells)
        return refuse("the boxes cover " + std::to_string(sampled) +
                      " cells, one layer each, more than " + std::to_string(kMaxSampledCells));

    const Soup soup = Triangulate(boxes, settings.maxSlope);
    const int nverts = static_cast<int>(soup.verts.size() / 3);
    const int ntris = static_cast<int>(soup.tris.size() / 3);
    float lo[3], hi[3];
    rcCalcBounds(soup.verts.data(), nverts, lo, hi);
    // Boxes that each fit can still lie far apart, so the joint extent is tested as well.
    if (std::max(hi[0] - lo[0], hi[2] - lo[2]) / settings.cellSize > kMaxCells)
        return refuse("the geometry spans more than " +
                      std::to_string(static_cast<int>(kMaxCells * settings.cellSize)) +
                      " world units");

    rcConfig cfg{};
    cfg.cs = settings.cellSize;
    cfg.ch = settings.cellHeight;
    cfg.walkableSlopeAngle = settings.maxSlope;
    // Sizes become whole cells, rounded to the cautious side: height and radius up, climb down. At
    // a cell height of 0.3 an agent 2 high needs 7 cells and a climb of 0.5 allows 1; at a cell
    // size of 0.2 a radius of 0.5 takes 3.
    cfg.walkableHeight = static_cast<int>(std::ceil(settings.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(settings.maxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(settings.agentRadius / cfg.cs));
    // 12 world units expressed in cells, so 24 at a cell size of 0.5.
    cfg.maxEdgeLen = static_cast<int>(12 / cfg.cs);
    cfg.maxSimplificationError = 1.3f;
    // Both areas count cells: an isolated region under 64 is dropped, and one under 400 is merged
    // into a neighbour where possible.
    cfg.minRegionArea = 8 * 8;
    cfg.mergeRegionArea = 20 * 20;
    cfg.maxVertsPerPoly = DT_VERTS_PER_POLYGON;
    cfg.detailSampleDist = cfg.cs * 6;
    cfg.detailSampleMaxError = cfg.ch;
    rcVcopy(cfg.bmin, lo);
    rcVcopy(cfg.bmax, hi);
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // The sampler writes into every column a triangle touches, clamped to a grid it assumes has
    // at least one.
    if (cfg.width < 1 || cfg.height < 1) return refuse("the geometry is narrower than one cell");
    // Each side is already bounded, but a long and wide grid can still be too large. One factor is
    // widened first so that the product cannot overflow an int.
    if (static_cast<long long>(cfg.width) * cfg.height > kMaxGridCells)
        return refuse("the geometry spans " + std::to_string(cfg.width) + " by " +
                      std::to_string(cfg.height) + " cells, more than " +
                      std::to_string(kMaxGridCells) + " in all");

    rcContext ctx(false);
    Owned<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    Owned<rcCompactHeightfield, rcFreeCompactHeightfield> compact(rcAllocCompactHeightfield());
    Owned<rcContourSet, rcFreeContourSet> contours(rcAllocContourSet());
    Owned<rcPolyMesh, rcFreePolyMesh> poly(rcAllocPolyMesh());
    Owned<rcPolyMeshDetail, rcFreePolyMeshDetail> detail(rcAllocPolyMeshDetail());
    if (!solid || !compact || !contours || !poly || !detail) return refuse("out of memory");
    if (!rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs,
                             cfg.ch) ||
        !rcRasterizeTriangles(&ctx, soup.verts.data(), nverts, soup.tris.data(), soup.areas.data(),
                              ntris, *solid, cfg.walkableClimb))
        return refuse("the geometry could not be sampled");
    // The order matters. This pass makes low obstacles walkable when they can be stepped onto,
    // which would undo ledges already filtered out, so the ledge pass follows it.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);
    // Each step reads what the one before it produced, and the chain stops at the first failure.
    // Erosion must precede the regions: it pulls the walkable area back from walls and edges by
    // the agent's radius, so that later queries can treat the agent as a point.
    if (!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *compact) ||
        !rcErodeWalkableArea(&ctx, cfg.walkableRadius, *compact) ||
        !rcBuildDistanceField(&ctx, *compact) ||
        !rcBuildRegions(&ctx, *compact, 0, cfg.minRegionArea, cfg.mergeRegionArea) ||
        !rcBuildContours(&ctx, *compact, cfg.maxSimplificationError, cfg.maxEdgeLen, *contours) ||
        !rcBuildPolyMesh(&ctx, *contours, cfg.maxVertsPerPoly, *poly) ||
        !rcBuildPolyMeshDetail(&ctx, *poly, *compact, cfg.detailSampleDist,
                               cfg.detailSampleMaxError, *detail))
        return refuse("the sampled geometry could not be turned into polygons");
    if (poly->npolys == 0) return refuse("no part of the geometry is walkable");
    // The query filter accepts only polygons with kWalkFlag; without this loop no search would
    // find anything.
    for (int i = 0; i < poly->npolys; ++i)
        poly->flags[i] = poly->areas[i] == RC_WALKABLE_AREA ? kWalkFlag : 0;

    // Recast's surface is the bottom of the first free cell, one cell above the solid top it
    // sampled; lowered by that cell, the mesh lies on the ground and agents stand on it.
    poly->bmin[1] -= cfg.ch;
    poly->bmax[1] -= cfg.ch;
    // Polygon vertices are stored as cell offsets from bmin and move along with it. Detail
    // vertices are world positions, so each one is lowered by itself.
    for (int i = 0; i < detail->nverts; ++i) detail->verts[i * 3 + 1] -= cfg.ch;

    dtNavMeshCreateParams params{};
    params.verts = poly->verts;
    params.vertCount = poly->nverts;
    params.polys = poly->polys;
    params.polyAreas = poly->areas;
    params.polyFlags = poly->flags;
    params.polyCount = poly->npolys;
    params.nvp = poly->nvp;
    params.detailMeshes = detail->meshes;
    params.detailVerts = detail->verts;
    params.detailVertsCount = detail->nverts;
    params.detailTris = detail->tris;
    params.detailTriCount = detail->ntris;
    // World units here, unlike the cell counts in cfg.
    params.walkableHeight = settings.agentHeight;
    params.walkableRadius = settings.agentRadius;
    params.walkableClimb = settings.maxClimb;
    rcVcopy(params.bmin, poly->bmin);
    rcVcopy(params.bmax, poly->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int size = 0;
    if (!dtCreateNavMeshData(&params, &data, &size))
        return refuse("the polygons are too many for one mesh");

    std::unique_ptr<dtNavMesh, Impl::FreeMesh> mesh(dtAllocNavMesh());
    // The mesh owns the data only once it has taken it.
    if (!mesh || dtStatusFailed(mesh->init(data, size, DT_TILE_FREE_DATA))) {
        dtFree(data);
        return refuse("out of memory");
    }
    std::unique_ptr<dtNavMeshQuery, Impl::FreeQuery> query(dtAllocNavMeshQuery());
    if (!query || dtStatusFailed(query->init(mesh.get(), kMaxQueryNodes)))
        return refuse("out of memory");
    // Stored only once everything has succeeded. Moving the pointer does not move the mesh, so the
    // query's pointer to it stays valid.
    impl_->mesh = std::move(mesh);
    impl_->query = std::move(query);
    impl_->boundsMin = V(poly->bmin);
    impl_->boundsMax = V(poly->bmax);
    return true;
}

// Looks only within the agent's reach. When it returns false, as it does on an empty mesh, `out`
// is unchanged.
bool NavigationMesh::NearestPoint(const glm::vec3& p, glm::vec3& out) const {
    return impl_->Nearest(p, out) != 0;
}

// A start off the mesh gives the default route. Otherwise `found` is true even for a route that
// stops short, and `complete` tells the two apart.
NavigationRoute NavigationMesh::FindRoute(const glm::vec3& from, const glm::vec3& to) const {
    NavigationRoute route;
    glm::vec3 start;
    const dtPolyRef startRef = impl_->Nearest(from, start);
    if (!startRef) return route;
    const Impl::Plan plan = impl_->PlanPolys(startRef, start, to);
    route.found = true;
    route.complete = plan.complete;
    route.end = plan.end;
    std::vector<float> corners(kMaxPathPolys * 3);
    int count = 0;
    // Pulls a taut line through the chain of polygons, leaving the start, the points where the way
    // bends and the end.
    impl_->query->findStraightPath(F(start), F(plan.end), plan.polys.data(),
                                   static_cast<int>(plan.polys.size()), corners.data(), nullptr,
                                   nullptr, &count, kMaxPathPolys);
    for (int i = 0; i < count; ++i) route.corners.push_back(V(&corners[i * 3]));
    return route;
}

// ---- Geometry marks ----

IC_REGISTER(NavigationGeometry, t) {
    t.Field("walkable", &NavigationGeometry::walkable);
}

// Appends to both lists without clearing them; `flat` may be null when the caller does not want
// the reasons.
void NavigationGeometry::Boxes(std::vector<NavigationBox>& out,
                               std::vector<std::string>* flat) const {
    // Thinner than this along one of its own axes, a box has no inside for the sampling to find,
    // and geometry with no width at all leaves the sampler a grid of no cells to write into.
    constexpr float kFlat = 1e-4f;
    auto flattened = [](const glm::vec3& v) {
        return std::abs(v.x) < kFlat || std::abs(v.y) < kFlat || std::abs(v.z) < kFlat;
    };
    for (const auto& b : object().Behaviours()) {
        const auto* box = dynamic_cast<const BoxCollider*>(b.get());
        if (!box || !box->Enabled() || box->isTrigger) continue;
        NavigationBox nb;
        // Read from right to left: the unit cube is scaled to the collider's size, shifted to its
        // centre, then placed by the object. With size x = 2 and centre x = 1 it spans 0 to 2 in
        // the object's own space.
        nb.toWorld = transform().LocalToWorld() * glm::translate(glm::mat4(1), box->center) *
                     glm::scale(glm::mat4(1), box->size);
        nb.walkable = walkable;
        // The column lengths are the box's edge lengths in the world, with the scales of all
        // parents included.
        const glm::vec3 axes(glm::length(glm::vec3(nb.toWorld[0])),
                             glm::length(glm::vec3(nb.toWorld[1])),
                             glm::length(glm::vec3(nb.toWorld[2])));
        if (!flattened(axes)) {
            out.push_back(nb);
            continue;
        }
        if (!flat) continue;
        if (flattened(box->size)) {
            flat->push_back("field \"BoxCollider.size\" is " + Format(box->size));
            continue;
        }
        // The scale that flattens it: the object's own or a parent's (the nearest that has a 0).
        const SceneObject* by = &object();
        // If small factors only flatten the box together, such as a size of 0.001 under a scale of
        // 0.01, the walk finds no culprit and `by` stays this object.
        for (const SceneObject* o = by; o; o = o->Parent())
            if (flattened(o->transform().LocalScale())) {
                by = o;
                break;
            }
        flat->push_back("field \"scale\" of \"" + by->Path() + "\" is " +
                        Format(by->transform().LocalScale()));
    }
}

void NavigationGeometry::OnEnable() {
    Navigation::Of(world()).MarkDirty();
}

void NavigationGeometry::OnDisable() {
    Navigation::Of(world()).MarkDirty();
}

// ---- The world's mesh ----

Navigation& Navigation::Of(World& world) {
    return world.Service<Navigation>();
}

// Changes made between two calls cost one rebuild. The returned reference stays the same, but a
// rebuild replaces everything behind it, so polygon references and query pointers must not be kept
// across one.
const NavigationMesh& Navigation::Mesh() {
    if (dirty_) {
        std::vector<NavigationBox> boxes, own;
        std::vector<std::string> flat;
        for (NavigationGeometry* g : world_->FindAll<NavigationGeometry>()) {
            own.clear();
            flat.clear();
            g->Boxes(own, &flat);
            for (const std::string& field : flat)
                Log::Error("NavigationGeometry on \"" + g->object().Path() + "\": " + field +
                           ": the box has no width, depth or height; navigation leaves it out");
            for (const NavigationBox& box : own) {
                // Filtered here because a single unfit box would make Build refuse the whole mesh.
                if (NavigationMesh::Fits(box, settings)) {
                    boxes.push_back(box);
                } else {
                    Log::Warn("NavigationGeometry on \"" + g->object().Path() +
                              "\": a box collider is not finite or wider than " +
                              std::to_string(
                                  static_cast<int>(NavigationMesh::kMaxCells * settings.cellSize)) +
                              " world units; navigation leaves it out");
                }
            }
        }
        std::string problem;
        if (!boxes.empty() && !mesh_.Build(boxes, settings, &problem))
            Log::Warn("Navigation: no navigation mesh: " + problem);
        // With no boxes left the old mesh still has to go; this empties it without a line in the
        // log.
        if (boxes.empty()) mesh_.Build({}, settings);
        // Cleared after a failed build too, so the same failure is not repeated and logged on
        // every call. The generation also moves on, which makes agents let go of the old mesh.
        dirty_ = false;
        ++generation_;
    }
    return mesh_;
}

// ---- Agents ----

struct NavigationAgent::Steering {
    dtPathCorridor corridor;
    // Reserves room for the longest path that PlanPolys can return.
    Steering() { corridor.init(kMaxPathPolys); }
};

IC_REGISTER(NavigationAgent, t) {
    t.Field("speed", &NavigationAgent::speed);
    t.Field("baseOffset", &NavigationAgent::baseOffset_);
    t.Field("drivesPosition", &NavigationAgent::drivesPosition_);
    t.Op("SetDrivesPosition", &NavigationAgent::SetDrivesPosition);
    t.Op("SetBaseOffset", &NavigationAgent::SetBaseOffset);
    // For watches: where the object is, and where the agent's own point is.
    t.State("position", [](const NavigationAgent& a) {
        return FieldCodec<glm::vec3>::Save(a.transform().Position());
    });
    t.State("simulatedPosition", [](const NavigationAgent& a) {
        return FieldCodec<glm::vec3>::Save(a.SimulatedPosition());
    });
    t.State("destination",
            [](const NavigationAgent& a) { return FieldCodec<glm::vec3>::Save(a.destination_); });
    t.State("moving", &NavigationAgent::moving_);
}

NavigationAgent::NavigationAgent() : steering_(std::make_unique<Steering>()) {}
NavigationAgent::~NavigationAgent() = default;

// The agent's point on the mesh, without baseOffset. Until the agent is placed it is the object's
// own position.
glm::vec3 NavigationAgent::SimulatedPosition() const {
    return placed_ ? V(steering_->corridor.getPos()) : transform().Position();
}

// Returns whether the agent stands on the current mesh, putting it there first if needed. Mesh()
// has to run before Generation() is read, since it may rebuild and raise the number.
bool NavigationAgent::Placed() {
    Navigation& nav = Navigation::Of(world());
    const NavigationMesh& mesh = nav.Mesh();
    if (placed_ && generation_ == nav.Generation()) return true;
    placed_ = false;
    glm::vec3 at;
    // The search starts at the feet: with a base offset of 1, an object at y = 1 looks for ground
    // around y = 0. It starts from the object, so a rebuild also brings an agent that does not
    // drive its object back to it.
    const glm::vec3 feet = transform().Position() - glm::vec3(0, baseOffset_, 0);
    const dtPolyRef ref = mesh.impl_->Nearest(feet, at);
    if (!ref) {
        if (!reportedOffMesh_)
            Log::Warn("NavigationAgent on \"" + object().Path() + "\": no navigation mesh under " +
                      Format(feet) + "; the agent stands still");
        // One warning per spell off the mesh; finding ground again rearms it.
        reportedOffMesh_ = true;
        moving_ = false;
        return false;
    }
    reportedOffMesh_ = false;
    // Shrinks the corridor to this one polygon, as the polygons of an earlier route may belong to
    // a mesh that is gone.
    steering_->corridor.reset(ref, F(at));
    const glm::vec3 forward = transform().Forward();
    // An object looking straight up or down has no direction on the ground to normalize, so the
    // previous heading is kept.
    if (std::hypot(forward.x, forward.z) > 1e-4f)
        heading_ = glm::normalize(glm::vec3(forward.x, 0, forward.z));
    placed_ = true;
    generation_ = nav.Generation();
    // A destination set before the agent found ground, or on an earlier mesh, gets its route here.
    if (hasDestination_) Plan();
    return true;
}

// Needs a placed agent, since it starts from the corridor's first polygon and position. It sets
// moving_ even when the agent is already there or the way is incomplete; Advance clears it on
// arrival.
void NavigationAgent::Plan() {
    const NavigationMesh& mesh = Navigation::Of(world()).Mesh();
    dtPathCorridor& corridor = steering_->corridor;
    const glm::vec3 from = V(corridor.getPos());
    const NavigationMesh::Impl::Plan plan =
        mesh.impl_->PlanPolys(corridor.getFirstPoly(), from, destination_);
    corridor.setCorridor(F(plan.end), plan.polys.data(), static_cast<int>(plan.polys.size()));
    moving_ = true;
    if (plan.complete) return;
    // One line per destination, however often the agent plans its way towards it.
    if (reportedUnreachable_ && unreachableReported_ == destination_) return;
    reportedUnreachable_ = true;
    unreachableReported_ = destination_;
    Log::Warn("NavigationAgent on \"" + object().Path() + "\": destination " +
              Format(destination_) +
              " cannot be reached; stopping at the nearest reachable point " + Format(plan.end));
}

void NavigationAgent::SetDestination(const glm::vec3& destination) {
    destination_ = destination;
    hasDestination_ = true;
    // An agent still to be placed on the (possibly rebuilt) mesh plans its way as it is placed.
    Navigation& nav = Navigation::Of(world());
    // Brings the mesh up to date so that the generation compared next is the current one.
    nav.Mesh();
    if (placed_ && generation_ == nav.Generation())
        Plan();
    else
        Placed();
}

// While off, the agent goes on moving along the mesh but leaves the object alone. Turning it on
// restarts the agent from where the object is now, and with no mesh there the object stays put.
void NavigationAgent::SetDrivesPosition(bool on) {
    if (on == drivesPosition_) return;
    drivesPosition_ = on;
    if (!on) return;
    placed_ = false;  // take up the object's position
    if (Placed()) PlaceObject();
}

void NavigationAgent::SetBaseOffset(float offset) {
    baseOffset_ = offset;
    if (drivesPosition_ && placed_) PlaceObject();
}

// The object is written every frame, even at rest, so with drivesPosition_ on a position set from
// elsewhere is overwritten here. An agent without ground tries again each frame.
void NavigationAgent::Update() {
    if (!Placed()) return;
    if (moving_) Advance(speed * world().time().DeltaTime());
    if (drivesPosition_) PlaceObject();
}

// Spends `distance` along the corridor, measured on the ground plane. With 0.5 to go and a corner
// 0.3 away, the agent moves to the corner and has 0.2 left for the next stretch.
void NavigationAgent::Advance(float distance) {
    const NavigationMesh& mesh = Navigation::Of(world()).Mesh();
    dtNavMeshQuery* query = mesh.impl_->query.get();
    const dtQueryFilter* filter = &mesh.impl_->filter;
    dtPathCorridor& corridor = steering_->corridor;
    float corners[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    dtPolyRef polys[kMaxCorners];
    // A corner reached with distance to spare turns the agent towards the next one in the same
    // frame; the bound only guards against a corridor that stops giving way.
    for (int step = 0; step < 16 && distance > 0; ++step) {
        // Gives the next bends in walking order, leaving out those the agent already stands on, so
        // the first is the one to head for.
        const int n = corridor.findCorners(corners, flags, polys, kMaxCorners, query, filter);
        if (n == 0) {
            moving_ = false;
            return;
        }
        const glm::vec3 pos = V(corridor.getPos());
        const glm::vec3 corner = V(corners);
        const float gap = Horizontal(pos, corner);
        const bool reaches = gap <= distance;
        if (gap > 1e-6f) heading_ = glm::vec3(corner.x - pos.x, 0, corner.z - pos.z) / gap;
        // Divides only when the gap exceeds a positive distance, so never by zero. A gap of 2 with
        // 0.5 to spend goes a quarter of the way, height included.
        const glm::vec3 next = reaches ? corner : pos + (corner - pos) * (distance / gap);
        distance -= reaches ? gap : distance;
        // The corridor holds the move to the mesh surface and may end elsewhere than `next`, which
        // is why each step reads the position back from it.
        corridor.movePosition(F(next), query, filter);
        // The first corner may be just a bend; this flag marks it as the end of the path.
        if (reaches && (flags[0] & DT_STRAIGHTPATH_END)) {
            moving_ = false;
            return;
        }
    }
}

// Needs a placed agent. The turn is about y alone, measured from +z: heading (0, 0, 1) gives 0 and
// (1, 0, 0) gives 90 degrees, so slopes do not tilt the object.
void NavigationAgent::PlaceObject() {
    transform().SetPosition(V(steering_->corridor.getPos()) + glm::vec3(0, baseOffset_, 0));
    transform().SetRotation(glm::angleAxis(std::atan2(heading_.x, heading_.z), glm::vec3(0, 1, 0)));
}

}  // namespace engine
