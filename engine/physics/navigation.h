#pragma once
// Navigation: a mesh of where characters can walk, built from the solid box colliders that scene
// data marks as navigation geometry, and agents that steer their objects across it.
//
// An object with a NavigationGeometry behaviour hands its solid box colliders to the mesh:
// `walkable` ones are ground that agents stand on (their tops, where flat enough), the others
// only block (walls, crates). Colliders without the mark are not seen by navigation at all, so a
// low box meant to be vaulted does not bend the route around it. The mesh is built from the
// marks in force the first time an agent needs it after a mark came or went, which in practice
// is the first frame after a scene load; it is not rebuilt when a marked collider moves.
#include <memory>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/scene/registry.h"

namespace engine {

class World;

// The one agent size every mesh is built for, and how finely the geometry is sampled. The cell
// sizes are powers of two, so ground at whole, half or quarter units is sampled without the
// rounding that would lift the mesh a cell above it.
struct NavigationSettings {
    float agentRadius = 0.4f;     // world units kept clear of walls and edges
    float agentHeight = 1.8f;     // free height an agent needs above the ground
    float maxClimb = 0.3f;        // highest step an agent walks up, world units
    float maxSlope = 45;          // steepest walkable ground, degrees
    float cellSize = 0.125f;      // horizontal sampling, world units
    float cellHeight = 0.03125f;  // vertical sampling, world units
};

// A solid box of navigation geometry.
struct NavigationBox {
    glm::mat4 toWorld{1};  // maps the cube from -0.5 to 0.5 on each axis onto the box
    bool walkable = true;  // agents may stand on it; otherwise it only blocks
};

// Where a route from a start towards a destination leads.
struct NavigationRoute {
    bool found = false;     // the start lies on the mesh, so there is a route (maybe short)
    bool complete = false;  // it reaches the destination
    glm::vec3 end{0};       // where it ends: the destination, or the nearest reachable point
    std::vector<glm::vec3> corners;  // the straightened route, start and end included
};

// A navigation mesh over fixed geometry. Positions are world units.
class NavigationMesh {
public:
    NavigationMesh();
    ~NavigationMesh();
    NavigationMesh(const NavigationMesh&) = delete;
    NavigationMesh& operator=(const NavigationMesh&) = delete;

    // Replaces the mesh with one built from `boxes`; false, and an empty mesh, when nothing
    // walkable came out of them or the geometry cannot be sampled (then `problem` says why).
    bool Build(const std::vector<NavigationBox>& boxes, const NavigationSettings& settings = {},
               std::string* problem = nullptr);
    // Whether a box can be sampled: finite and no wider than kMaxCells cells along any axis.
    static bool Fits(const NavigationBox& box, const NavigationSettings& settings);
    // The most cells the sampled geometry may span along X or Z (memory grows with the square).
    static constexpr int kMaxCells = 2048;
    // The build runs inside one frame, so what it may be asked to sample is held to what builds
    // in about a frame: the grid under all of the geometry (X by Z cells), the cells the boxes
    // cover one layer each (stacked floors count once per floor), and the boxes themselves.
    static constexpr long long kMaxGridCells = 65536;
    static constexpr long long kMaxSampledCells = 131072;
    static constexpr std::size_t kMaxBoxes = 4096;
    bool Empty() const;
    // The point of the mesh nearest to `p` within half an agent height up or down and two agent
    // radii sideways; false when there is none.
    bool NearestPoint(const glm::vec3& p, glm::vec3& out) const;
    // The route from `from` (which must lie on the mesh, see NearestPoint) towards `to`. A
    // destination off the mesh or cut off from the start gives the route to the reachable point
    // nearest to it.
    NavigationRoute FindRoute(const glm::vec3& from, const glm::vec3& to) const;

private:
    friend class NavigationAgent;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Marks the solid box colliders of its object as navigation geometry.
class NavigationGeometry : public Behaviour {
    IC_BEHAVIOUR(NavigationGeometry)
public:
    bool walkable = true;  // ground agents stand on; false: it only blocks them

    // Appends the object's enabled, solid box colliders as they stand now. A box that its size
    // or a scale flattens to no width, depth or height is left out, and `flat` (when given) gets
    // the field that flattened it: `field "BoxCollider.size" is (X, Y, Z)` or `field "scale" of
    // "PATH" is (X, Y, Z)`.
    void Boxes(std::vector<NavigationBox>& out, std::vector<std::string>* flat = nullptr) const;

    void OnEnable() override;
    void OnDisable() override;
};

// The navigation mesh of one world, kept up to date with the marked geometry.
class Navigation {
public:
    explicit Navigation(World& world) : world_(&world) {}
    // The navigation of `world`, created on first use.
    static Navigation& Of(World& world);

    NavigationSettings settings;  // read at the next build

    // The mesh, rebuilt first when marked geometry came or went since the last build. A box that
    // cannot be sampled is left out with a warning naming its object.
    const NavigationMesh& Mesh();
    // Counts builds, so agents notice that the mesh they were placed on is gone.
    unsigned Generation() const { return generation_; }
    // Asks for a rebuild at the next use.
    void MarkDirty() { dirty_ = true; }

private:
    World* world_ = nullptr;
    NavigationMesh mesh_;
    bool dirty_ = true;
    unsigned generation_ = 0;
};

// Steers its object across the navigation mesh towards a destination. The agent has its own
// point on the mesh that it moves at `speed`; while it drives the object, the object stands
// `baseOffset` above that point and faces the way the agent goes. Switched off driving, the agent
// goes on moving its own point and leaves the object alone; switched back on, the agent takes up
// the object's position (less the base offset) and carries on from there towards its destination.
class NavigationAgent : public Behaviour {
    IC_BEHAVIOUR(NavigationAgent)
public:
    NavigationAgent();
    ~NavigationAgent() override;

    float speed = 2;  // world units per second of game time

    // Sends the agent towards `destination` (world). When it cannot be reached the agent goes to
    // the nearest reachable point and stops there, and says so once in the log.
    void SetDestination(const glm::vec3& destination);
    const glm::vec3& Destination() const { return destination_; }
    // Whether the agent moves its object (true) or only its own point.
    bool DrivesPosition() const { return drivesPosition_; }
    void SetDrivesPosition(bool on);
    // World units between the agent's point and its object; takes effect at once.
    float BaseOffset() const { return baseOffset_; }
    void SetBaseOffset(float offset);
    // The agent's own point on the mesh.
    glm::vec3 SimulatedPosition() const;
    // True while the agent still has a way to go.
    bool Moving() const { return moving_; }

    void Update() override;

private:
    struct Steering;
    // Puts the agent's point on the mesh at its object (once, and again after a rebuild);
    // false while there is no mesh under it.
    bool Placed();
    void Plan();
    void Advance(float distance);
    void PlaceObject();

    std::unique_ptr<Steering> steering_;
    glm::vec3 destination_{0};
    bool hasDestination_ = false;
    bool moving_ = false;
    bool drivesPosition_ = true;
    float baseOffset_ = 0;
    glm::vec3 heading_{0, 0, 1};
    bool placed_ = false;
    unsigned generation_ = 0;  // of the mesh the agent was placed on
    bool reportedOffMesh_ = false;
    bool reportedUnreachable_ = false;
    glm::vec3 unreachableReported_{0};  // the destination the log line was about
};

}  // namespace engine
