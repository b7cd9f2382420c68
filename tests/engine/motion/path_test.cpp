/*
 * Drives movers along waypoint paths frame by frame and checks where they stand and which waypoint
 * hooks fire on which frame. A path object's children, in order, are its waypoints; SetPath hands
 * the path to the mover, and the next update puts the mover on waypoint 0 before later updates
 * walk the legs. Hooks belong to the mover rather than to the path, so their listeners outlast a
 * change of path. Arrivals are gathered in one shared list as pairs of waypoint and frame number,
 * which the tests compare with counts worked out from leg length, speed and 60 frames a second.
 */
#include "engine/motion/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/world_fixture.h"

namespace {

using engine::PathMover;
using engine::SceneObject;
using engine::WaypointPath;

class PathTest : public testing_support::WorldTest {
protected:
    // The order of points is the order of the walk, since each becomes a child in turn. An empty
    // list gives a path without waypoints.
    WaypointPath* MakePath(const std::string& name, const std::vector<glm::vec3>& points) {
        SceneObject* o = world.CreateObject(name);
        auto* path = o->AddBehaviour<WaypointPath>();
        for (std::size_t i = 0; i < points.size(); ++i)
            world.CreateObject("W" + std::to_string(i), o)->transform().SetPosition(points[i]);
        return path;
    }
    PathMover* MakeMover(float speed = 5) {
        auto* m = world.CreateObject("Mover")->AddBehaviour<PathMover>();
        m->speed = speed;
        return m;
    }
    // Records "hook index @ frame" for hooks 0..n-1.
    void Watch(PathMover* m, std::size_t n) {
        // Asking for a hook past the end of the mover's list extends the list, so n may exceed the
        // path's length. Listeners are added, not replaced: a second Watch on the same mover would
        // record each arrival twice.
        for (std::size_t i = 0; i < n; ++i)
            m->WaypointEvent(i).AddListener([this, i] {
                // The frame number counts from the world's start, so the first frame a test runs
                // is 1.
                fired.push_back({static_cast<int>(i), world.time().FrameCount()});
            });
    }
    struct Fired {
        int index;
        uint64_t frame;
        bool operator==(const Fired&) const = default;
    };
    std::vector<Fired> fired;
};

TEST_F(PathTest, WaypointZeroIsReachedOnTheFirstUpdateAndSameFrameListenersHearIt) {
    WaypointPath* path = MakePath("P", {{3, 0, 0}, {3, 0, 10}});
    PathMover* m = MakeMover();
    Frames(5);  // the mover has started and sits idle
    m->SetPath(path);
    Watch(m, 1);  // added after SetPath, in the same frame
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(m->CurrentWaypoint(), -1);
    Frames(1);
    ASSERT_EQ(fired.size(), 1u);
    // Five idle frames came first, so the arrival falls on frame 6. The mover is placed on
    // waypoint 0 rather than walked there: a frame's travel at 5 units/s is only 1/12 unit, yet it
    // stands at x = 3.
    EXPECT_EQ(fired[0], (Fired{0, 6}));
    EXPECT_EQ(m->CurrentWaypoint(), 0);
    EXPECT_EQ(m->transform().Position(), glm::vec3(3, 0, 0));
    EXPECT_TRUE(m->IsMoving());
}

TEST_F(PathTest, ListenersStayAcrossSetPathAndAccumulate) {
    WaypointPath* first = MakePath("P1", {{0, 0, 0}, {1, 0, 0}});
    WaypointPath* second = MakePath("P2", {{5, 0, 0}, {6, 0, 0}});
    PathMover* m = MakeMover();
    int a = 0, b = 0;
    m->SetPath(first);
    m->WaypointEvent(0).AddListener([&] { ++a; });
    Run(1);
    EXPECT_EQ(a, 1);
    EXPECT_FALSE(m->IsMoving());  // finished

    m->SetPath(second);
    m->WaypointEvent(0).AddListener([&] { ++b; });
    EXPECT_EQ(m->WaypointEvent(0).ListenerCount(), 2u);
    Frames(1);
    // The listener added for the first path hears the second path's waypoint 0 too, which takes a
    // from 1 to 2.
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    EXPECT_EQ(m->transform().Position(), glm::vec3(5, 0, 0));
}

TEST_F(PathTest, ArrivalTimesFollowTheSpeedExactly) {
    // Legs of 10 and 5 units at 5 units/s: 2 s (120 frames) and 1 s (60 frames).
    WaypointPath* path = MakePath("P", {{0, 0, 0}, {10, 0, 0}, {10, 0, 5}});
    PathMover* m = MakeMover(5);
    m->SetPath(path);
    Watch(m, 3);
    // The first frame only places the mover on waypoint 0; the 60 after it walk 60/12 = 5 units.
    // That is why the arrivals below fall on frames 121 and 181, not 120 and 180.
    Frames(1 + 60);
    EXPECT_NEAR(m->transform().Position().x, 5, 1e-3);
    Frames(60);
    Frames(60);
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 1}, {1, 121}, {2, 181}}));
    EXPECT_EQ(m->transform().Position(), glm::vec3(10, 0, 5));
    EXPECT_FALSE(m->IsMoving());
    EXPECT_EQ(m->CurrentWaypoint(), 2);
}

TEST_F(PathTest, SeveralWaypointsInOneFrameFireInOrderAndCarryTheLeftover) {
    // 5 units/s at 60 frames/s covers 1/12 unit a frame: the four 0.01-unit legs all end in the
    // first moving frame, and the rest of that frame's distance goes on along the last leg.
    WaypointPath* path = MakePath(
        "P", {{0, 0, 0}, {0.01f, 0, 0}, {0.02f, 0, 0}, {0.03f, 0, 0}, {0.04f, 0, 0}, {1, 0, 0}});
    PathMover* m = MakeMover(5);
    m->SetPath(path);
    Watch(m, 6);
    Frames(2);
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 1}, {1, 2}, {2, 2}, {3, 2}, {4, 2}}));
    // The short legs use 0.04 of the frame's 0.0833 units and the remaining 0.0433 is walked on
    // the last leg, so the total is the same as on one straight leg.
    EXPECT_NEAR(m->transform().Position().x, 5.0 / 60.0, 1e-5);
}

TEST_F(PathTest, PauseHoldsAndResumeGoesOn) {
    WaypointPath* path = MakePath("P", {{0, 0, 0}, {10, 0, 0}});
    PathMover* m = MakeMover(5);
    m->SetPath(path);
    Watch(m, 2);
    Frames(1 + 60);
    m->Pause();
    EXPECT_TRUE(m->IsPaused());
    EXPECT_FALSE(m->IsMoving());
    const glm::vec3 held = m->transform().Position();
    Run(3);
    EXPECT_EQ(m->transform().Position(), held);
    m->Resume();
    // The 10-unit leg needs 120 moving frames and 60 were walked before the pause. After 59 more
    // the mover must still be short of waypoint 1, and the next frame brings it there.
    Frames(59);
    EXPECT_EQ(fired.size(), 1u);
    Frames(1);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[1].frame, 1u + 60 + 180 + 60);  // exactly the paused time late
}

TEST_F(PathTest, PausedBeforeTheFirstUpdateHoldsWaypointZeroUntilResumed) {
    WaypointPath* path = MakePath("P", {{4, 0, 0}, {10, 0, 0}});
    PathMover* m = MakeMover();
    m->SetPath(path);
    // Paused before any update, the mover must not even be placed on waypoint 0, so it stays at
    // the origin where it was created.
    m->Pause();
    Watch(m, 1);
    Run(1);
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(m->transform().Position(), glm::vec3(0));
    m->Resume();
    Frames(1);
    EXPECT_EQ(fired.size(), 1u);
    EXPECT_EQ(m->transform().Position(), glm::vec3(4, 0, 0));
}

TEST_F(PathTest, StoppedOrFinishedMoversIgnoreResume) {
    WaypointPath* path = MakePath("P", {{0, 0, 0}, {10, 0, 0}});
    PathMover* m = MakeMover(5);
    m->SetPath(path);
    Frames(30);
    m->Stop();
    const glm::vec3 at = m->transform().Position();
    // Unlike Pause, Stop ends the walk for good; Resume has nothing to go on with, and only
    // StartMove or a new path sets the mover off again.
    m->Resume();
    Run(1);
    EXPECT_EQ(m->transform().Position(), at);
    EXPECT_FALSE(m->IsMoving());

    m->StartMove();  // the path it was given, from its start
    Watch(m, 2);
    Run(3);
    EXPECT_EQ(fired.size(), 2u);
    // After the last waypoint Resume must neither restart the walk nor fire the final hook again.
    m->Resume();
    Run(1);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(m->transform().Position(), glm::vec3(10, 0, 0));
}

TEST_F(PathTest, HooksBeyondThePathNeverFireAndAreKept) {
    WaypointPath* shortPath = MakePath("Short", {{0, 0, 0}, {1, 0, 0}});
    WaypointPath* longPath = MakePath("Long", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    PathMover* m = MakeMover(50);
    m->SetPath(shortPath);
    Watch(m, 4);
    Run(2);
    EXPECT_EQ(fired.size(), 2u);
    EXPECT_EQ(m->events.size(), 4u);
    EXPECT_EQ(m->WaypointEvent(3).ListenerCount(), 1u);

    // Clears the records only. The listeners on hooks 2 and 3, which had no waypoint on the short
    // path, are still in place and fire on the long one without another Watch.
    fired.clear();
    m->SetPath(longPath);
    Run(2);
    ASSERT_EQ(fired.size(), 4u);
    EXPECT_EQ(fired[3].index, 3);
}

TEST_F(PathTest, AHookMayGiveTheMoverANewPath) {
    WaypointPath* first = MakePath("P1", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    WaypointPath* second = MakePath("P2", {{7, 0, 0}, {8, 0, 0}});
    PathMover* m = MakeMover(1000);  // the whole first path in one frame, if nothing intervened
    m->SetPath(first);
    Watch(m, 3);
    int late = 0;
    m->WaypointEvent(1).AddListener([&] {
        // As a patch start does: a new path, then listeners on hooks the list lacks so far.
        m->SetPath(second);
        // The list grows from 3 hooks to 41 while hook 1 is still being called, so the mover has
        // to cope with its list changing during the call. The second path has two waypoints, so
        // hook 40 never fires.
        m->WaypointEvent(40).AddListener([&] { ++late; });
    });
    Frames(2);
    EXPECT_EQ(m->events.size(), 41u);
    EXPECT_EQ(late, 0);
    // The walk along the first path ended at waypoint 1; the second starts on the next update.
    EXPECT_EQ(fired, (std::vector<Fired>{{0, 1}, {1, 2}}));
    EXPECT_EQ(m->transform().Position(), glm::vec3(1, 0, 0));
    // Even at 1000 units/s the update that reaches waypoint 0 goes no further, so the mover stands
    // at 7, not 8.
    Frames(1);
    EXPECT_EQ(m->transform().Position(), glm::vec3(7, 0, 0));
}

TEST_F(PathTest, TurnsToFaceTheLegAboutYOnly) {
    WaypointPath* path = MakePath("P", {{0, 0, 0}, {10, 5, 0}});
    PathMover* m = MakeMover();
    m->SetPath(path);
    // The leg climbs 5 units over 10, yet the forward vector must stay level: only the heading is
    // taken from the leg.
    Frames(10);
    const glm::vec3 f = m->transform().Forward();
    EXPECT_NEAR(f.x, 1, 1e-5);
    EXPECT_NEAR(f.y, 0, 1e-5);
    EXPECT_NEAR(f.z, 0, 1e-5);

    PathMover* still = MakeMover();
    // With turning off, the mover keeps its initial +Z heading while it walks along +X.
    still->orientToPath = false;
    still->SetPath(path);
    Frames(10);
    EXPECT_NEAR(still->transform().Forward().z, 1, 1e-6);
}

TEST_F(PathTest, GameTimeDrivesTheMotion) {
    WaypointPath* path = MakePath("P", {{0, 0, 0}, {10, 0, 0}});
    PathMover* m = MakeMover(5);
    m->SetPath(path);
    Frames(1);
    world.SetTimeScale(1e-5f);
    // Ten seconds at this scale are 0.0001 s of game time, or 0.0005 units at speed 5. The two
    // seconds at half scale that follow add one game second, 5 units, and the leftover stays
    // within the tolerance.
    Run(10);
    EXPECT_LT(m->transform().Position().x, 1e-3);
    world.SetTimeScale(0.5f);
    Run(2);
    EXPECT_NEAR(m->transform().Position().x, 5, 1e-3);
}

TEST_F(PathTest, SceneDataWiresPathAndHooksAndStartsOnTheFirstFrame) {
    world.LoadSceneFromText("PathScene", R"({"objects": [
        {"name": "Lamp"},
        {"name": "Route", "behaviours": [{"type": "WaypointPath"}],
         "children": [{"name": "A", "position": [0, 0, 0]}, {"name": "B", "position": [0, 0, 2]}]},
        {"name": "Walker", "behaviours": [{"type": "PathMover", "speed": 2, "moveOnStart": true,
            "pathContainer": "Route",
            "events": [[{"target": "Lamp", "op": "SceneObject.SetActive", "arg": false}],
                       [{"target": "Lamp", "op": "SceneObject.SetActive", "arg": true}]]}]}
    ]})");
    SceneObject* lamp = world.FindByPath("Lamp");
    auto* m = world.FindByPath("Walker")->Get<PathMover>();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->events.size(), 2u);
    // moveOnStart needs no SetPath call: the first frame reaches A and its hook turns the lamp
    // off. The 2 units to B at speed 2 then take 60 frames, and the second entry of events turns
    // it back on.
    Frames(1);
    EXPECT_FALSE(lamp->ActiveSelf());
    Frames(60);
    EXPECT_TRUE(lamp->ActiveSelf());
    EXPECT_EQ(m->CurrentWaypoint(), 1);
}

TEST_F(PathTest, AnEmptyPathWarnsAndGoesNowhere) {
    WaypointPath* path = MakePath("Empty", {});
    PathMover* m = MakeMover();
    m->SetPath(path);
    Frames(2);
    EXPECT_FALSE(m->IsMoving());
    // With no waypoint 0 to reach, the index keeps its starting value of -1.
    EXPECT_EQ(m->CurrentWaypoint(), -1);
    EXPECT_TRUE(capture.HasLogContaining("has no waypoints", engine::LogLevel::Warning));
}

}  // namespace
