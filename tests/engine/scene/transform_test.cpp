// Transforms: parent chains, reparenting, Euler angles, look-at, axes and the cached world matrix.
#include <gtest/gtest.h>

#include <functional>

#include <glm/gtc/quaternion.hpp>

#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

using engine::SceneObject;
using engine::Transform;

// An absolute tolerance for each component, in whatever unit is compared: world units, scale
// factors or degrees.
constexpr float kTol = 1e-4f;

::testing::AssertionResult Near(const glm::vec3& a, const glm::vec3& b, float tol = kTol) {
    // All three components must be within tolerance. A NaN fails the comparison, so it is reported
    // as a difference.
    if (glm::all(glm::lessThanEqual(glm::abs(a - b), glm::vec3(tol))))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") vs ("
                                         << b.x << ", " << b.y << ", " << b.z << ")";
}

// Same rotation (q and -q are one rotation).
::testing::AssertionResult SameRotation(const glm::quat& a, const glm::quat& b) {
    // Needs unit quaternions. The dot product is the cosine of half the angle between the
    // rotations, so a margin of 1e-5 accepts a difference of about half a degree.
    if (std::abs(std::abs(glm::dot(a, b)) - 1.0f) < 1e-5f) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "rotations differ, |dot| = " << std::abs(glm::dot(a, b));
}

class TransformTest : public testing_support::WorldTest {
protected:
    // Without a parent the object becomes a root, so its local and world values agree.
    SceneObject* Make(const char* name, SceneObject* parent = nullptr) {
        return world.CreateObject(name, parent);
    }
};

TEST_F(TransformTest, WorldValuesComposeThroughTheParentChain) {
    SceneObject* a = Make("A");
    SceneObject* b = Make("B", a);
    SceneObject* c = Make("C", b);
    a->transform().SetLocalPosition({10, 0, 0});
    a->transform().SetLocalEulerAngles({0, 90, 0});  // +Z turns to +X
    a->transform().SetLocalScale({2, 2, 2});
    b->transform().SetLocalPosition({0, 0, 1});
    c->transform().SetLocalPosition({0, 1, 0});
    c->transform().SetLocalEulerAngles({0, 90, 0});

    // B's offset of 1 along Z is doubled by A's scale, turned to +X by A's yaw and added to 10,
    // giving 12. C's offset of 1 along Y is doubled in the same way but not turned, giving a
    // height of 2.
    EXPECT_TRUE(Near(b->transform().Position(), {12, 0, 0}));
    EXPECT_TRUE(Near(c->transform().Position(), {12, 2, 0}));
    EXPECT_TRUE(Near(c->transform().EulerAngles(), {0, 180, 0}));
    EXPECT_TRUE(Near(c->transform().LossyScale(), {2, 2, 2}));
    EXPECT_TRUE(Near(c->transform().Forward(), {0, 0, -1}));
    EXPECT_TRUE(Near(b->transform().Forward(), {1, 0, 0}));
    EXPECT_TRUE(Near(b->transform().Right(), {0, 0, -1}));
    EXPECT_TRUE(Near(b->transform().Up(), {0, 1, 0}));
    // The point adds to B's own offset before A acts: 1 + 1 = 2 along Z, doubled to 4, turned to
    // +X and added to 10.
    EXPECT_TRUE(Near(b->transform().TransformPoint({0, 0, 1}), {14, 0, 0}));
    EXPECT_TRUE(Near(b->transform().InverseTransformPoint({14, 0, 0}), {0, 0, 1}));

    // Setting world values writes the local ones that give them.
    c->transform().SetPosition({0, 0, 0});
    EXPECT_TRUE(Near(c->transform().Position(), {0, 0, 0}));
    // Undoing A takes the origin to (-10, 0, 0), then to -10 along Z, then to -5 by the scale;
    // taking off B's offset of 1 leaves -6.
    EXPECT_TRUE(Near(c->transform().LocalPosition(), {0, 0, -6}));
    c->transform().SetEulerAngles({0, 0, 0});
    EXPECT_TRUE(Near(c->transform().EulerAngles(), {0, 0, 0}));
    // The parents contribute a yaw of 90, so a world yaw of 0 needs -90 locally, which reads back
    // as 270.
    EXPECT_TRUE(Near(c->transform().LocalEulerAngles(), {0, 270, 0}));
    c->transform().Translate({1, 0, 0});
    // The step arrives as one world unit although the chain above scales by 2.
    EXPECT_TRUE(Near(c->transform().Position(), {1, 0, 0}));
}

TEST_F(TransformTest, TheCachedWorldMatrixFollowsChangesAboveIt) {
    SceneObject* a = Make("A");
    SceneObject* b = Make("B", a);
    SceneObject* c = Make("C", b);
    c->transform().SetLocalPosition({1, 0, 0});
    EXPECT_TRUE(Near(c->transform().Position(), {1, 0, 0}));  // caches the chain
    a->transform().SetLocalPosition({0, 5, 0});
    EXPECT_TRUE(Near(c->transform().Position(), {1, 5, 0}));
    b->transform().SetLocalEulerAngles({0, 0, 90});  // +X turns to +Y
    // B's roll turns C's offset from +X to +Y, and A's height of 5 is added, giving 6.
    EXPECT_TRUE(Near(c->transform().Position(), {0, 6, 0}));
    a->transform().SetLocalScale({3, 3, 3});
    // A's scale triples the offset of 1 but not A's own position: 3 + 5 = 8.
    EXPECT_TRUE(Near(c->transform().Position(), {0, 8, 0}));
    // Reading a parent first, then changing a grandparent, still reaches the child.
    EXPECT_TRUE(Near(b->transform().Position(), {0, 5, 0}));
    a->transform().SetLocalPosition({0, 0, 0});
    EXPECT_TRUE(Near(c->transform().Position(), {0, 3, 0}));
    // Reparenting moves the cached chain too.
    SceneObject* d = Make("D");
    d->transform().SetLocalPosition({100, 0, 0});
    // Fills the cache under the old parent, so that the move to D has something to invalidate.
    EXPECT_TRUE(Near(c->transform().Position(), {0, 3, 0}));
    b->SetParent(d, false);
    // With local values kept, B's roll still lifts C by 1, but A's scale of 3 no longer applies,
    // and D supplies the 100.
    EXPECT_TRUE(Near(c->transform().Position(), {100, 1, 0}));
}

// The local version tells a write of this transform from a move above it: every local write
// moves it, even of the same value, and a parent's move does not.
TEST_F(TransformTest, TheLocalVersionMovesOnEveryLocalWriteAndOnlyOnThose) {
    SceneObject* a = Make("A");
    SceneObject* b = Make("B", a);
    engine::Transform& t = b->transform();
    engine::Transform& up = a->transform();
    // Compares only for inequality, so the version may move by any step and more than once in a
    // write.
    const auto moved = [&t](const std::function<void()>& write) {
        const uint32_t before = t.LocalVersion();
        write();
        return t.LocalVersion() != before;
    };
    EXPECT_TRUE(moved([&] { t.SetLocalPosition({1, 2, 3}); })) << "position";
    EXPECT_TRUE(moved([&] { t.SetLocalPosition({1, 2, 3}); })) << "the same position";
    EXPECT_TRUE(moved([&] { t.SetLocalEulerAngles({0, 30, 0}); })) << "rotation";
    EXPECT_TRUE(moved([&] { t.SetLocalScale({2, 2, 2}); })) << "scale";
    // A world setter counts as a local write, because it works by changing the local position.
    EXPECT_TRUE(moved([&] { t.SetPosition({0, 0, 0}); })) << "world position";
    EXPECT_FALSE(moved([&] { up.SetLocalPosition({5, 0, 0}); })) << "the parent's move";
    EXPECT_FALSE(moved([&] { up.LookAt({0, 0, 10}); })) << "the parent's turn";
    EXPECT_FALSE(moved([&] { (void)t.Position(); })) << "a read";
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseOrTheLocalOne) {
    SceneObject* p = Make("P");
    p->transform().SetLocalPosition({5, 0, 0});
    p->transform().SetLocalEulerAngles({0, 90, 0});
    p->transform().SetLocalScale({2, 2, 2});
    SceneObject* o = Make("O");
    o->transform().SetLocalPosition({1, 2, 3});
    o->transform().SetLocalEulerAngles({10, 20, 30});

    const glm::vec3 pos = o->transform().Position();
    const glm::quat rot = o->transform().Rotation();
    o->SetParent(p, true);
    EXPECT_EQ(o->Parent(), p);
    EXPECT_TRUE(Near(o->transform().Position(), pos));
    EXPECT_TRUE(SameRotation(o->transform().Rotation(), rot));
    EXPECT_TRUE(Near(o->transform().LossyScale(), {1, 1, 1}));
    // The parent's scale of 2 has to be cancelled for the world size to stay 1, so the local scale
    // becomes 0.5.
    EXPECT_TRUE(Near(o->transform().LocalScale(), {0.5f, 0.5f, 0.5f}));

    o->SetParent(nullptr, true);
    EXPECT_EQ(o->Parent(), nullptr);
    // An object taken out of its parent goes to the end of the scene's root list.
    EXPECT_EQ(world.ActiveScene()->Roots().back(), o);
    EXPECT_TRUE(Near(o->transform().Position(), pos));
    EXPECT_TRUE(Near(o->transform().LocalScale(), {1, 1, 1}));

    o->SetParent(p, false);  // local values stay, so the world pose moves
    // Coming from the root, the local position equals the earlier world position, so `pos` serves
    // as the local value here and below.
    EXPECT_TRUE(Near(o->transform().LocalPosition(), pos));
    EXPECT_TRUE(Near(o->transform().Position(), p->transform().TransformPoint(pos)));

    // A parent cannot become a child of its own descendant.
    SceneObject* child = Make("Child", o);
    // P is above O, which is above Child, so accepting this would close a loop. The call is
    // refused and leaves both links as they were.
    p->SetParent(child);
    EXPECT_EQ(p->Parent(), nullptr);
    EXPECT_EQ(child->Parent(), o);
}

TEST_F(TransformTest, EulerAnglesRoundTripInDegreesFromZeroTo360) {
    const glm::vec3 cases[] = {{0, 0, 0},   {10, 20, 30}, {80, 250, 355}, {300, 45, 90},
                               {0, 359, 0}, {45, 0, 180}, {271, 1, 2},    {89, 10, 0}};
    // Pitches of 300 and 271 stand for -60 and -89, so each case keeps off the poles at 90 and
    // -90, where yaw and roll can't be told apart.
    for (const glm::vec3& e : cases) {
        SCOPED_TRACE(::testing::Message() << e.x << " " << e.y << " " << e.z);
        const glm::quat q = Transform::FromEuler(e);
        const glm::vec3 back = Transform::ToEuler(q);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        EXPECT_TRUE(SameRotation(Transform::FromEuler(back), q));
        // Angles recovered in float lose precision as the pitch nears 90, so this check allows
        // 0.002 degrees, more than kTol.
        EXPECT_TRUE(Near(back, e, 2e-3f));  // pitch stays inside (-90, 90): one answer
    }
    // Negative and large angles come back wrapped.
    EXPECT_TRUE(
        Near(Transform::ToEuler(Transform::FromEuler({-10, -90, 720})), {350, 270, 0}, 2e-3f));
    // Adding 360 to so small a negative angle rounds to exactly 360 in float, which is outside the
    // range; the answer has to be 0.
    EXPECT_TRUE(Near(Transform::ToEuler(Transform::FromEuler({0, -1e-6f, 0})), {0, 0, 0}, 2e-3f));
    // Z first, then X, then Y: roll 90 then yaw 90 sends +X to +Y and +Y to +Z.
    const glm::quat q = Transform::FromEuler({0, 90, 90});
    EXPECT_TRUE(Near(q * glm::vec3(1, 0, 0), {0, 1, 0}));
    EXPECT_TRUE(Near(q * glm::vec3(0, 1, 0), {0, 0, 1}));
    const glm::quat p = Transform::FromEuler({90, 0, 0});  // pitch down: forward turns to -Y
    EXPECT_TRUE(Near(p * glm::vec3(0, 0, 1), {0, -1, 0}));
}

TEST_F(TransformTest, LookAtPointsForwardAtTheTargetWithUpTowardsTheHint) {
    struct Case {
        glm::vec3 from, target, up;
    };
    // Beside ordinary directions these include straight up and straight down, where the hint is
    // parallel to the view, and a zero hint. In those cases the hint gives no up direction and
    // another must be found.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 5}, {0, 1, 0}},   {{1, 2, 3}, {4, 2, 3}, {0, 1, 0}},
        {{0, 0, 0}, {1, 1, 1}, {0, 1, 0}},   {{0, 0, 0}, {0, 0, -3}, {0, 1, 0}},
        {{0, 0, 0}, {5, 0, 0}, {0, 0, 1}},   {{0, 0, 0}, {0, 10, 0}, {0, 1, 0}},
        {{0, 0, 0}, {0, -10, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 7}, {0, 0, 1}},
        {{0, 0, 0}, {3, 0, 0}, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.target.x << " " << c.target.y << " " << c.target.z);
        engine::World w(testing_support::TestConfig());
        SceneObject* parent = w.CreateObject("Parent");
        // A turned and shifted parent makes local and world rotation differ, so a LookAt that
        // wrote the world rotation as the local one would fail.
        parent->transform().SetLocalEulerAngles({0, 30, 10});
        parent->transform().SetLocalPosition({0.5f, 0, 0});
        SceneObject* o = w.CreateObject("O", parent);
        o->transform().SetPosition(c.from);
        o->transform().LookAt(c.target, c.up);
        const glm::vec3 dir = glm::normalize(c.target - c.from);
        const Transform& t = o->transform();
        EXPECT_TRUE(Near(t.Forward(), dir));
        EXPECT_FALSE(glm::any(glm::isnan(t.Up())));
        EXPECT_NEAR(glm::length(t.Up()), 1.0f, kTol);
        EXPECT_NEAR(glm::dot(t.Up(), t.Forward()), 0.0f, kTol);
        // Checks handedness: up cross forward must give right. A mirrored basis would pass the
        // length and right-angle checks but give the opposite sign here.
        EXPECT_TRUE(Near(glm::cross(t.Up(), t.Forward()), t.Right()));
        // Up leans towards the hint whenever the hint gives a direction.
        const glm::vec3 hint = c.up - dir * glm::dot(c.up, dir);
        if (glm::length(hint) > 1e-3f) {
            EXPECT_GT(glm::dot(t.Up(), hint), 0.0f);
        }
    }
    // A target at the object's own position leaves the rotation as it was.
    SceneObject* o = world.CreateObject("Still");
    o->transform().SetLocalEulerAngles({0, 40, 0});
    // The direction to the target has zero length and can't be normalised, so the call must change
    // nothing.
    o->transform().LookAt(o->transform().Position());
    EXPECT_TRUE(Near(o->transform().EulerAngles(), {0, 40, 0}));
}

}  // namespace
