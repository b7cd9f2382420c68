#include "engine/motion/navigation_path_mover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/world_fixture.h"

namespace {

using engine::NavigationAgent;
using engine::NavigationPathMover;
using engine::SceneObject;

// Ground 20 by 20 with a wall across the middle (z = 0) from x = -10 to 4, so the walk from the
// first waypoint to the second must go round its open end. Waypoint 1's hook switches "Flag" off,
// as an enemy's path pauses it at cover; waypoint 3 lies inside the wall, out of reach.
class NavigationPathMoverTest : public testing_support::WorldTest {
protected:
    void Load(const std::vector<glm::vec3>& waypoints = {{0, 0, -6}, {0, 0, 6}, {6, 0, 6}},
              const std::string& moverExtra = R"(, "moveOnStart": true)") {
        std::string points;
        for (std::size_t i = 0; i < waypoints.size(); ++i) {
            const glm::vec3& w = waypoints[i];
            points += std::string(i ? ", " : "") + R"({"name": "W)" + std::to_string(i) +
                      R"(", "position": [)" + std::to_string(w.x) + ", " + std::to_string(w.y) +
                      ", " + std::to_string(w.z) + "]}";
        }
        world.LoadSceneFromText("Yard",
                                R"({"objects": [
            {"name": "Ground", "position": [0, -0.5, 0], "scale": [20, 1, 20], "behaviours": [
                {"type": "BoxCollider"}, {"type": "NavigationGeometry"}]},
            {"name": "Wall", "position": [-3, 1, 0], "scale": [14, 2, 0.5], "behaviours": [
                {"type": "BoxCollider"}, {"type": "NavigationGeometry", "walkable": false}]},
            {"name": "Flag"},
            {"name": "Path", "behaviours": [{"type": "WaypointPath"}], "children": [)" +
                                    points + R"(]},
            {"name": "Walker", "position": [0, 0, -8], "behaviours": [
                {"type": "NavigationAgent", "speed": 4},
                {"type": "NavigationPathMover", "pathContainer": "Path")" +
                                    moverExtra + R"(,
                 "events": [[], [{"target": "Flag", "op": "SceneObject.SetActive", "arg": false}]]}]}]})",
                                engine::LoadSceneMode::Single);
        walker = world.FindByPath("Walker");
        mover = walker->Get<NavigationPathMover>();
        agent = walker->Get<NavigationAgent>();
    }
    glm::vec3 Position() const { return walker->transform().Position(); }
    // Frames until the mover has reached `waypoint` (at most `seconds`); true if it did.
    bool WalkUntil(int waypoint, double seconds = 20) {
        for (int i = 0; i < seconds * 60 && mover->CurrentWaypoint() < waypoint; ++i) {
            Frames(1);
            const glm::vec3 p = Position();
            if (p.x < 4 && std::abs(p.z) < 0.25f) crossedWall = true;
        }
        return mover->CurrentWaypoint() >= waypoint;
    }

    SceneObject* walker = nullptr;
    NavigationPathMover* mover = nullptr;
    NavigationAgent* agent = nullptr;
    bool crossedWall = false;
};

TEST_F(NavigationPathMoverTest, TheAgentWalksToEachWaypointInTurnRoundTheWallFiringItsHooks) {
    Load();
    ASSERT_TRUE(WalkUntil(0));
    EXPECT_LT(glm::distance(Position(), glm::vec3(0, 0, -6)), 0.5f);
    EXPECT_TRUE(world.FindByPath("Flag")->ActiveSelf());
    ASSERT_TRUE(WalkUntil(1));
    EXPECT_LT(glm::distance(Position(), glm::vec3(0, 0, 6)), 0.5f);
    EXPECT_FALSE(world.FindByPath("Flag")->ActiveSelf());
    ASSERT_TRUE(WalkUntil(2));
    EXPECT_FALSE(crossedWall);
    Run(1);
    EXPECT_FALSE(mover->IsMoving());
    EXPECT_FALSE(agent->Moving());
    EXPECT_NEAR(glm::distance(Position(), glm::vec3(6, 0, 6)), 0, 0.01);
    EXPECT_FALSE(capture.HasLogContaining("Navigation", engine::LogLevel::Warning));
}

TEST_F(NavigationPathMoverTest, PauseHoldsTheAgentWhereItStandsAndResumeGoesOn) {
    Load();
    ASSERT_TRUE(WalkUntil(0));
    Run(0.5);
    mover->Pause();
    const glm::vec3 held = Position();
    Run(2);
    EXPECT_LT(glm::distance(Position(), held), 0.05f);
    EXPECT_EQ(mover->CurrentWaypoint(), 0);
    EXPECT_FALSE(mover->IsMoving());
    mover->Resume();
    EXPECT_TRUE(WalkUntil(2));
    // Stopped, it walks nowhere and fires nothing more.
    mover->StartMove();
    ASSERT_TRUE(WalkUntil(0));
    mover->Stop();
    const glm::vec3 stopped = Position();
    Run(2);
    EXPECT_LT(glm::distance(Position(), stopped), 0.05f);
    EXPECT_EQ(mover->CurrentWaypoint(), -1);
}

// A waypoint inside the wall: the agent stops at the nearest point it can reach and the mover
// holds there without firing the waypoint's hook.
TEST_F(NavigationPathMoverTest, AWaypointOutOfReachHoldsTheMoverShortOfIt) {
    Load({{0, 0, -6}, {-3, 0, 0}, {6, 0, 6}});
    ASSERT_TRUE(WalkUntil(0));
    EXPECT_FALSE(WalkUntil(1, 8));
    EXPECT_TRUE(mover->IsMoving());
    EXPECT_FALSE(agent->Moving());
    EXPECT_TRUE(world.FindByPath("Flag")->ActiveSelf());
    EXPECT_GT(std::hypot(Position().x + 3, Position().z), 0.5f);
}

TEST_F(NavigationPathMoverTest, WithoutAnAgentItWarnsOnceAndNothingMoves) {
    Load();
    world.Destroy(agent);
    Run(1);
    EXPECT_EQ(Position(), glm::vec3(0, 0, -8));
    EXPECT_EQ(mover->CurrentWaypoint(), -1);
    int warnings = 0;
    for (const auto& l : capture.log)
        warnings += l.text.find("no NavigationAgent") != std::string::npos;
    EXPECT_EQ(warnings, 1);
}

}  // namespace
