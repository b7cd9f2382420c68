#include "level/endless_patch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "support/world_fixture.h"

namespace {

using engine::SceneObject;

constexpr float kLength = 20;

class EndlessPatchTest : public testing_support::WorldTest {
protected:
    // Segments at z0, z1, z2 (x and y 0), the player at the origin.
    EndlessPatch* Make(float z0, float z1, float z2, float speed, bool opposite) {
        SceneObject* o = world.CreateObject("Road");
        auto* e = o->AddBehaviour<EndlessPatch>();
        SceneObject* p[3];
        const float z[3] = {z0, z1, z2};
        for (int i = 0; i < 3; ++i) {
            p[i] = world.CreateObject("Segment" + std::to_string(i), o);
            p[i]->transform().SetPosition({0, 0, z[i]});
        }
        e->patch0 = p[0];
        e->patch1 = p[1];
        e->patch2 = p[2];
        e->patchLenght = kLength;
        e->moveSpeed = speed;
        e->moveOpposite = opposite;
        player = world.CreateObject("Player");
        e->player = player;
        return e;
    }
    static std::array<glm::vec3, 3> Positions(const EndlessPatch& e) {
        return {e.patch0->transform().Position(), e.patch1->transform().Position(),
                e.patch2->transform().Position()};
    }
    static std::array<float, 3> SortedZ(const EndlessPatch& e) {
        auto p = Positions(e);
        std::array<float, 3> z{p[0].z, p[1].z, p[2].z};
        std::sort(z.begin(), z.end());
        return z;
    }
    SceneObject* player = nullptr;
};

// Over a long run the row stays closed around the player in both directions: the three segments
// are always one length apart and the player stands on one of them, and every segment has been
// moved to the far end several times.
TEST_F(EndlessPatchTest, TheRowStaysClosedUnderThePlayerForEver) {
    for (bool opposite : {false, true}) {
        SCOPED_TRACE(opposite ? "towards -Z" : "towards +Z");
        const float lead = opposite ? -kLength : kLength;
        EndlessPatch* e = Make(lead, 0, -lead, 12, opposite);
        std::array<int, 3> jumps{0, 0, 0};
        auto before = Positions(*e);
        for (int frame = 0; frame < 60 * 60; ++frame) {
            Frames(1);
            auto now = Positions(*e);
            for (int i = 0; i < 3; ++i) {
                const float moved = now[i].z - before[i].z;
                // Sliding moves 0.2 a frame in the direction of travel; anything else is a jump
                // to the far end, against it.
                if (std::abs(moved) > 1) {
                    ++jumps[i];
                    EXPECT_LT(moved * lead, 0) << "segment " << i << " frame " << frame;
                }
            }
            auto z = SortedZ(*e);
            ASSERT_NEAR(z[1] - z[0], kLength, 1e-3) << "frame " << frame;
            ASSERT_NEAR(z[2] - z[1], kLength, 1e-3) << "frame " << frame;
            ASSERT_LE(z[0] - kLength / 2, 0) << "frame " << frame;
            ASSERT_GE(z[2] + kLength / 2, 0) << "frame " << frame;
            before = now;
        }
        // 60 s at 12 units/s is 720 units: 36 lengths, a dozen recycles of each segment.
        for (int i = 0; i < 3; ++i) EXPECT_GE(jumps[i], 11) << "segment " << i;
        world.Destroy(&e->object());
        world.Destroy(player);
        Frames(1);
    }
}

TEST_F(EndlessPatchTest, WithoutSpeedNothingSlidesButAMovingPlayerStillRecycles) {
    EndlessPatch* e = Make(kLength, 0, -kLength, 0, false);
    Frames(30);
    EXPECT_EQ(SortedZ(*e), (std::array<float, 3>{-kLength, 0, kLength}));
    player->transform().SetPosition({0, 0, -1});  // into the segment behind the middle one
    Frames(1);
    EXPECT_EQ(e->patch0->transform().Position().z, -2 * kLength);
    EXPECT_EQ(e->patch2->transform().Position().z, -kLength);
}

// A player far behind the row: patch0 goes behind patch2, and then patch1 goes behind the patch0
// that has just moved, not the one the frame began with.
TEST_F(EndlessPatchTest, OneFrameRecyclesInOrderOnTheFreshPositions) {
    EndlessPatch* e = Make(kLength, 0, -kLength, 0, false);
    Frames(1);
    player->transform().SetPosition({0, 0, -30});
    Frames(1);
    EXPECT_EQ(e->patch0->transform().Position().z, -40);
    EXPECT_EQ(e->patch1->transform().Position().z, -60);
    EXPECT_EQ(e->patch2->transform().Position().z, -20);
}

TEST_F(EndlessPatchTest, ARecycledSegmentTakesTheSideOffsetOfTheOneItJoins) {
    for (bool opposite : {false, true}) {
        SCOPED_TRACE(opposite ? "towards -Z" : "towards +Z");
        const float lead = opposite ? -kLength : kLength;
        EndlessPatch* e = Make(lead, 0, -lead, 0, opposite);
        e->patch2->transform().SetPosition({3, -1, -lead});
        player->transform().SetPosition({0, 0, -lead / 4});
        Frames(1);
        EXPECT_EQ(e->patch0->transform().Position(), glm::vec3(3, -1, -2 * lead));
        world.Destroy(&e->object());
        world.Destroy(player);
        Frames(1);
    }
}

// The shipped scene: a minute of road under the standing player, always closed.
TEST_F(EndlessPatchTest, TheRoadSceneRecyclesWithoutAGap) {
    ASSERT_NE(world.LoadSceneNow("EndlessRoad"), nullptr);
    const auto* e = world.FindByPath("Road")->Get<EndlessPatch>();
    const float length = e->patchLenght;
    const float z0 = e->patch0->transform().Position().z;
    int recycled = 0;
    for (int frame = 0; frame < 60 * 60; ++frame) {
        Frames(1);
        auto z = SortedZ(*e);
        ASSERT_NEAR(z[1] - z[0], length, 1e-3) << "frame " << frame;
        ASSERT_NEAR(z[2] - z[1], length, 1e-3) << "frame " << frame;
        ASSERT_LE(z[0] - length / 2, e->player->transform().Position().z);
        ASSERT_GE(z[2] + length / 2, e->player->transform().Position().z);
        recycled += e->patch0->transform().Position().z < z0 - length;
    }
    EXPECT_GT(recycled, 0);
}

}  // namespace
