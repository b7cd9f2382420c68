#include "engine/physics/navigation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/physics/physics.h"
#include "support/world_fixture.h"

namespace {

using engine::NavigationBox;
using engine::NavigationMesh;
using engine::NavigationRoute;

NavigationBox Box(glm::vec3 centre, glm::vec3 size, bool walkable = true) {
    NavigationBox b;
    b.toWorld = glm::scale(glm::translate(glm::mat4(1), centre), size);
    b.walkable = walkable;
    return b;
}

// Ground 1 unit thick whose top is at y = 0.
NavigationBox Ground(glm::vec3 centre, float sizeX, float sizeZ) {
    return Box(centre - glm::vec3(0, 0.5f, 0), {sizeX, 1, sizeZ});
}

float Length(const std::vector<glm::vec3>& corners) {
    float l = 0;
    for (std::size_t i = 1; i < corners.size(); ++i) l += glm::distance(corners[i - 1], corners[i]);
    return l;
}

// Whether the segment a-b crosses the rectangle [lo, hi] of the XZ plane.
bool Crosses(glm::vec3 a, glm::vec3 b, glm::vec2 lo, glm::vec2 hi) {
    for (int i = 0; i <= 100; ++i) {
        glm::vec3 p = a + (b - a) * (i / 100.0f);
        if (p.x > lo.x && p.x < hi.x && p.z > lo.y && p.z < hi.y) return true;
    }
    return false;
}

TEST(NavigationMeshTest, RoutesGoStraightAcrossOpenGround) {
    NavigationMesh mesh;
    ASSERT_TRUE(mesh.Build({Ground({0, 0, 0}, 20, 20)}));
    NavigationRoute r = mesh.FindRoute({-8, 0, -8}, {8, 0, 8});
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.complete);
    EXPECT_NEAR(glm::distance(r.end, glm::vec3(8, 0, 8)), 0, 0.1);
    ASSERT_EQ(r.corners.size(), 2u);
}

TEST(NavigationMeshTest, ABlockingBoxIsWalkedAround) {
    NavigationMesh mesh;
    // A wall across most of the ground, open at the +X end.
    ASSERT_TRUE(mesh.Build({Ground({0, 0, 0}, 20, 20), Box({-2, 1, 0}, {16, 2, 1}, false)}));
    NavigationRoute r = mesh.FindRoute({0, 0, -6}, {0, 0, 6});
    ASSERT_TRUE(r.found);
    EXPECT_TRUE(r.complete);
    EXPECT_GT(r.corners.size(), 2u);
    EXPECT_GT(Length(r.corners), 12 + 4);
    for (std::size_t i = 1; i < r.corners.size(); ++i)
        EXPECT_FALSE(Crosses(r.corners[i - 1], r.corners[i], {-10, -0.5f}, {6, 0.5f})) << i;
}

TEST(NavigationMeshTest, ACutOffDestinationGivesTheNearestReachablePoint) {
    NavigationMesh mesh;
    // Two grounds with a 4-unit gap along Z.
    ASSERT_TRUE(mesh.Build({Ground({0, 0, -6}, 10, 8), Ground({0, 0, 6}, 10, 8)}));
    for (glm::vec3 to : {glm::vec3(1, 0, 6), glm::vec3(1, 0, 0), glm::vec3(1, 0, 40)}) {
        NavigationRoute r = mesh.FindRoute({1, 0, -6}, to);
        ASSERT_TRUE(r.found);
        EXPECT_FALSE(r.complete);
        // The near edge of the start ground, less the agent's radius in whole cells (4 × 0.125).
        EXPECT_NEAR(r.end.z, -2.5f, 0.01f);
        EXPECT_NEAR(r.end.x, 1, 0.01f);
    }
}

// The build runs inside a frame, so what it samples is bounded; twenty stacked wide floors once
// took minutes and gigabytes. Beyond a bound the build is refused at once, saying which.
TEST(NavigationMeshTest, GeometryBeyondTheBuildBoundsIsRefusedAtOnce) {
    auto stacked = [](int floors, float side) {
        std::vector<NavigationBox> boxes;
        for (int i = 0; i < floors; ++i) boxes.push_back(Ground({0, i * 3.0f, 0}, side, side));
        return boxes;
    };
    std::vector<NavigationBox> pillars{Ground({0, 0, 0}, 8, 8)};
    for (std::size_t i = 0; i < NavigationMesh::kMaxBoxes; ++i)
        pillars.push_back(
            Box({-4 + (i % 64) * 0.125f, 0.5f, -4 + (i / 64) * 0.125f}, {0.05f, 1, 0.05f}, false));
    struct Case {
        const char* name;
        std::vector<NavigationBox> boxes;
        const char* problem;  // nullptr: builds
    };
    const Case cases[] = {
        {"twenty stacked wide floors", stacked(20, 200),
         "the boxes cover 51264020 cells, one "
         "layer each, more than 131072"},
        {"the widest accepted ground, twice over", stacked(2, 31.75f), nullptr},
        {"three layers of it", stacked(3, 31.75f), "more than 131072"},
        {"one wide floor", stacked(1, 40), "the geometry spans 320 by 320 cells, more than 65536"},
        {"a long thin strip", {Ground({0, 0, 0}, 250, 2)}, nullptr},
        {"ground and 4096 pillars", pillars, "the geometry has 4097 boxes, more than 4096"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NavigationMesh mesh;
        std::string problem;
        EXPECT_EQ(mesh.Build(c.boxes, {}, &problem), c.problem == nullptr) << problem;
        if (c.problem) {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
            EXPECT_TRUE(mesh.Empty());
        }
    }
}

// ---- Agents on scene geometry ----

using engine::LogLevel;
using engine::NavigationAgent;

class NavigationAgentTest : public testing_support::WorldTest {
protected:
    // A scene with `geometry` (object descriptions) and an agent at `start`.
    NavigationAgent* Load(const std::string& geometry, glm::vec3 start, float speed = 2) {
        const std::string agent = R"({"name": "Walker", "position": [)" + std::to_string(start.x) +
                                  "," + std::to_string(start.y) + "," + std::to_string(start.z) +
                                  R"(], "behaviours": [{"type": "NavigationAgent", "speed": )" +
                                  std::to_string(speed) + "}]}";
        world.LoadSceneFromText("Nav", R"({"objects": [)" + geometry + "," + agent + "]}",
                                engine::LoadSceneMode::Single);
        return world.FindByPath("Walker")->Get<NavigationAgent>();
    }
    static std::string Block(const std::string& name, glm::vec3 at, glm::vec3 size, bool walkable) {
        auto v = [](glm::vec3 p) {
            return "[" + std::to_string(p.x) + "," + std::to_string(p.y) + "," +
                   std::to_string(p.z) + "]";
        };
        return R"({"name": ")" + name + R"(", "position": )" + v(at) + R"(, "scale": )" + v(size) +
               R"(, "behaviours": [{"type": "BoxCollider"}, {"type": "NavigationGeometry", )" +
               R"("walkable": )" + (walkable ? "true" : "false") + "}]}";
    }
    // Ground 1 unit thick with its top at y = 0.
    static std::string Floor(const std::string& name, glm::vec3 centre, float x, float z) {
        return Block(name, centre - glm::vec3(0, 0.5f, 0), {x, 1, z}, true);
    }
    int Warnings() const {
        int n = 0;
        for (const auto& l : capture.log) n += l.level == LogLevel::Warning;
        return n;
    }
    static glm::vec3 Flat(glm::vec3 v) { return {v.x, 0, v.z}; }
};

// A box collider without the navigation mark (a crate to vault) does not bend the route.
TEST_F(NavigationAgentTest, WalksToAReachablePointAtItsSpeedFacingTheWay) {
    NavigationAgent* a = Load(Floor("Ground", {0, 0, 0}, 20, 20) + "," +
                                  R"({"name": "Crate", "position": [0, 0.5, 2], "behaviours": [
                                      {"type": "BoxCollider"}]})",
                              {0, 0, -5});
    a->transform().SetEulerAngles({0, 90, 0});  // facing +X
    a->SetDestination({0, 0, 5});
    Run(2.5);
    EXPECT_TRUE(a->Moving());
    EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(0, 0, 0)), 0, 0.01);
    EXPECT_NEAR(glm::dot(a->transform().Forward(), glm::vec3(0, 0, 1)), 1, 1e-4);
    Run(2.6);
    EXPECT_FALSE(a->Moving());
    EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(0, 0, 5)), 0, 0.01);
    EXPECT_EQ(Warnings(), 0);
}

// A blocking wall open only at its +X end; once it is switched off the mesh is built again
// without it and the way back is straight.
TEST_F(NavigationAgentTest, GoesAroundAnObstacleAndNeverThroughIt) {
    NavigationAgent* a = Load(
        Floor("Ground", {0, 0, 0}, 20, 20) + "," + Block("Wall", {-2, 1, 0}, {16, 2, 1}, false),
        {0, 0, -6}, 4);
    auto walk = [&](glm::vec3 to) {
        a->SetDestination(to);
        float walked = 0;
        glm::vec3 last = a->transform().Position();
        for (int frame = 0; frame < 60 * 10 && a->Moving(); ++frame) {
            Frames(1);
            const glm::vec3 p = a->transform().Position();
            // Clear of the wall's footprint by the agent's radius, less a cell for sampling.
            const float dx = std::max({-10 - p.x, 0.0f, p.x - 6}), dz = std::abs(p.z) - 0.5f;
            if (world.FindByPath("Wall")->ActiveSelf()) {
                EXPECT_GT(std::hypot(dx, std::max(dz, 0.0f)), 0.4f - 0.125f)
                    << "against the wall at frame " << frame;
            }
            walked += glm::distance(Flat(p), Flat(last));
            last = p;
        }
        EXPECT_FALSE(a->Moving());
        EXPECT_NEAR(glm::distance(a->transform().Position(), to), 0, 0.01);
        return walked;
    };
    EXPECT_GT(walk({0, 0, 6}), 16);  // out to the wall's end and back: the straight way is 12
    world.FindByPath("Wall")->SetActive(false);
    EXPECT_NEAR(walk({0, 0, -6}), 12, 0.01);
    EXPECT_EQ(Warnings(), 0);
}

// Two grounds with a gap between them: the agent stops at the edge of its own and says so once,
// however often it is sent there or re-planned; a different unreachable destination is a new line.
TEST_F(NavigationAgentTest, AnUnreachableDestinationStopsAtTheNearestPointAndIsSaidOnce) {
    NavigationAgent* a =
        Load(Floor("Near", {0, 0, -6}, 10, 8) + "," + Floor("Far", {0, 0, 6}, 10, 8), {1, 0, -6});
    a->SetDestination({1, 0, 6});
    Run(4);
    EXPECT_FALSE(a->Moving());
    EXPECT_NEAR(a->transform().Position().z, -2.5f, 0.01);
    EXPECT_NEAR(a->transform().Position().x, 1, 0.01);
    ASSERT_EQ(Warnings(), 1);
    EXPECT_EQ(capture.log.back().text,
              "NavigationAgent on \"Walker\": destination (1.00, 0.00, 6.00) cannot be reached; "
              "stopping at the nearest reachable point (1.00, 0.00, -2.50)");

    a->SetDestination({1, 0, 6});
    a->SetDrivesPosition(false);
    a->SetDrivesPosition(true);  // takes up the object's position and plans again
    Run(1);
    EXPECT_EQ(Warnings(), 1);

    a->SetDestination({-3, 0, 30});
    Run(3);
    EXPECT_EQ(Warnings(), 2);
    EXPECT_NEAR(a->transform().Position().x, -3, 0.01);
}

TEST_F(NavigationAgentTest, AnAgentOffTheMeshSaysSoOnceAndStandsStill) {
    NavigationAgent* a = Load(Floor("Ground", {0, 0, 0}, 10, 10), {40, 0, 0});
    a->SetDestination({0, 0, 0});
    Run(1);
    EXPECT_EQ(a->transform().Position(), glm::vec3(40, 0, 0));
    EXPECT_EQ(Warnings(), 1);
    EXPECT_TRUE(capture.HasLogContaining("no navigation mesh under (40.00, 0.00, 0.00)",
                                         LogLevel::Warning));
}

TEST_F(NavigationAgentTest, AMarkedBoxTooWideToSampleIsLeftOutNamingItsObject) {
    NavigationAgent* a = Load(
        Floor("Ground", {0, 0, 0}, 10, 10) + "," + Floor("Plain", {0, -5, 0}, 1e6f, 10), {0, 0, 0});
    a->SetDestination({0, 0, 4});
    Run(3);
    EXPECT_TRUE(
        capture.HasLog("NavigationGeometry on \"Plain\": a box collider is not finite or "
                       "wider than 256 world units; navigation leaves it out"));
    EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(0, 0, 4)), 0, 0.01);
}

// Geometry with no width, depth or height once crashed the sampler when the first agent asked for
// the mesh. Such a box is left out naming the field that flattened it; with nothing else to walk
// on, the agent stands still.
TEST_F(NavigationAgentTest, AFlattenedBoxIsLeftOutNamingTheFieldAndTheAgentStandsStill) {
    struct Case {
        std::string geometry;
        std::string error;  // empty: no line about a flat box
    };
    const std::string leftOut = ": the box has no width, depth or height; navigation leaves it out";
    const Case cases[] = {
        {Block("Ground", {0, -0.5f, 0}, {0, 1, 10}, true),
         "NavigationGeometry on \"Ground\": field \"scale\" of \"Ground\" is (0.00, 1.00, "
         "10.00)" +
             leftOut},
        {Block("Ground", {0, -0.5f, 0}, {10, 1, 0}, true),
         "NavigationGeometry on \"Ground\": field \"scale\" of \"Ground\" is (10.00, 1.00, "
         "0.00)" +
             leftOut},
        {R"({"name": "Ground", "position": [0, -0.5, 0], "behaviours": [
             {"type": "BoxCollider", "size": [10, 1, 0]}, {"type": "NavigationGeometry"}]})",
         "NavigationGeometry on \"Ground\": field \"BoxCollider.size\" is (10.00, 1.00, 0.00)" +
             leftOut},
        {R"({"name": "Yard", "scale": [1, 0, 1], "children": [)" +
             Block("Ground", {0, -0.5f, 0}, {10, 1, 10}, true) + "]}",
         "NavigationGeometry on \"Yard/Ground\": field \"scale\" of \"Yard\" is (1.00, 0.00, "
         "1.00)" +
             leftOut},
        // Thin but not flat, and narrower than a sampling cell: no mesh, and no crash either.
        {Block("Ground", {0, -0.5f, 0}, {0.01f, 1, 10}, true), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.geometry);
        capture.log.clear();
        NavigationAgent* a = Load(c.geometry, {0, 0, 0});
        a->SetDestination({0, 0, 4});
        Run(1);
        EXPECT_EQ(a->transform().Position(), glm::vec3(0, 0, 0));
        EXPECT_FALSE(a->Moving());
        std::vector<std::string> errors;
        for (const auto& l : capture.log)
            if (l.level == LogLevel::Error) errors.push_back(l.text);
        if (c.error.empty()) {
            EXPECT_TRUE(errors.empty());
            EXPECT_TRUE(
                capture.HasLogContaining("Navigation: no navigation mesh: the geometry is "
                                         "narrower than one cell",
                                         LogLevel::Warning));
        } else {
            EXPECT_EQ(errors, std::vector<std::string>{c.error});
        }
        EXPECT_TRUE(
            capture.HasLogContaining("no navigation mesh under (0.00, 0.00, 0.00); the "
                                     "agent stands still",
                                     LogLevel::Warning));
    }
}

// Off the switch the agent's own point walks on while the object stays; back on, the agent takes
// up the object's position (less the base offset) and walks on from there.
TEST_F(NavigationAgentTest, TheDriveSwitchLeavesTheObjectAloneWhileTheAgentWalksOn) {
    NavigationAgent* a = Load(Floor("Ground", {0, 0, 0}, 20, 20), {0, 0, -8});
    a->SetDestination({0, 0, 8});
    Run(1);
    const glm::vec3 held = a->transform().Position();
    EXPECT_NEAR(held.z, -6, 0.05);

    a->SetBaseOffset(1.5f);  // at once while driving
    EXPECT_NEAR(a->transform().Position().y, 1.5f, 1e-4);
    a->SetDrivesPosition(false);
    EXPECT_FALSE(a->DrivesPosition());
    Run(1);
    EXPECT_EQ(a->transform().Position(), held + glm::vec3(0, 1.5f, 0));
    EXPECT_NEAR(a->SimulatedPosition().z, -4, 0.05);
    a->SetBaseOffset(0.5f);  // not driving: the object stays where it is
    EXPECT_NEAR(a->transform().Position().y, 1.5f, 1e-4);

    // Carried sideways and up while detached, as a vault would.
    a->transform().SetPosition({3, 0.5f, -2});
    a->SetDrivesPosition(true);
    EXPECT_NEAR(glm::distance(a->SimulatedPosition(), glm::vec3(3, 0, -2)), 0, 0.05);
    EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(3, 0.5f, -2)), 0, 0.05);
    a->SetBaseOffset(0);
    EXPECT_NEAR(a->transform().Position().y, 0, 0.05);
    Run(6);
    EXPECT_FALSE(a->Moving());
    EXPECT_NEAR(glm::distance(a->transform().Position(), glm::vec3(0, 0, 8)), 0, 0.05);
}

}  // namespace
