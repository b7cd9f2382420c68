/*
 * Counts frames and records values to check how tweens ease, end, wait and stop. It goes from the
 * bare ease curves, through tweens started by function call, to the behaviour that plays one from
 * its own fields. Running tweens share one list, which moves on once per world frame in scaled
 * time, and Count gives its size. The tests use that size to see that a tween which finished, was
 * killed, lost its owner or threw has left the list, so each relies on starting with an empty one.
 */
#include "engine/motion/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/ui/ui.h"
#include "tests/support/world_fixture.h"

namespace {

using engine::Ease;
using engine::SceneObject;
using engine::TweenAnimation;
namespace Tweens = engine::Tweens;

class TweenTest : public testing_support::WorldTest {
protected:
    std::vector<float> values;
    // One value is stored per update, so the size of the list also counts the updates. The
    // callback holds a pointer to the fixture and must not outlive the test.
    std::function<void(float)> Record() {
        return [this](float v) { values.push_back(v); };
    }
};

TEST(Easing, EveryEaseRunsFromZeroToOneAndShapesTheMiddle) {
    struct Case {
        Ease ease;
        float atHalf;
    };
    // The middle tells the curves apart: OutQuad gives 1 - 0.5 * 0.5 = 0.75 and OutCubic 1 - 0.125
    // = 0.875. OutBack passes 1 on its way, so only the input is clamped, not the result.
    const Case cases[] = {
        {Ease::Linear, 0.5f},    {Ease::OutQuad, 0.75f},   {Ease::InQuad, 0.25f},
        {Ease::InOutQuad, 0.5f}, {Ease::OutCubic, 0.875f}, {Ease::OutBack, 1.0876975f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 0), 0);
        EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 1), 1);
        EXPECT_NEAR(engine::Evaluate(c.ease, 0.5f), c.atHalf, 1e-5);
        EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, -3), 0);  // clamped
        EXPECT_FLOAT_EQ(engine::Evaluate(c.ease, 7), 1);
    }
    // Linear and InOutQuad are both 0.5 at the middle; a quarter of the way separates them, with 2
    // * 0.25 * 0.25 = 0.125 against 0.25.
    EXPECT_NEAR(engine::Evaluate(Ease::InOutQuad, 0.25f), 0.125f, 1e-6);
    // The default is an ease-out: ahead of linear all the way.
    for (float t = 0.1f; t < 1; t += 0.1f) EXPECT_GT(engine::Evaluate(engine::kDefaultEase, t), t);
}

TEST_F(TweenTest, FloatRunsOverItsDurationAndEndsExactlyOnTheEndValue) {
    auto h = Tweens::Float(0.1f, 0.7f, 1, Record(), Ease::Linear);
    EXPECT_TRUE(h.Active());
    EXPECT_EQ(Tweens::Count(), 1u);
    Run(0.5);
    // Half a second is 30 frames with one update each. Starting the tween makes no call of its
    // own, or there would be 31.
    ASSERT_EQ(values.size(), 30u);
    EXPECT_NEAR(values.back(), 0.4f, 1e-4);
    Run(0.5);
    ASSERT_EQ(values.size(), 60u);
    // Compared exactly: the last update must hand out the end value itself, not a sum that
    // rounding could leave beside it.
    EXPECT_EQ(values.back(), 0.7f);
    EXPECT_FALSE(h.Active());
    EXPECT_EQ(Tweens::Count(), 0u);
    Run(1);
    EXPECT_EQ(values.size(), 60u);
}

// Elapsed time is a sum of float frame steps: 50 steps of 1/50 s add up a hair short of 1 s, and
// a tween must not spend a 51st frame on that hair. The same holds for a delay.
TEST_F(TweenTest, ATweenEndsOnTheFrameItsDurationIsReachedAtCommonFrameRates) {
    struct Case {
        double step;
        float delay, duration;
        int delayFrames, frames;
    };
    const Case cases[] = {
        {1.0 / 60, 0, 1, 0, 60},    {1.0 / 50, 0, 1, 0, 50},      {1.0 / 50, 0, 0.3f, 0, 15},
        {1.0 / 60, 0, 0.3f, 0, 18}, {1.0 / 50, 0.5f, 2, 25, 100}, {1.0 / 60, 0.5f, 2, 30, 120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "step " << c.step << ", delay " << c.delay << ", duration " << c.duration);
        auto* rect = world.CreateObject("Bar")->AddBehaviour<engine::RectTransform>();
        auto* a = rect->object().AddBehaviour<TweenAnimation>();
        a->from = {0, 0, 0, 0};
        a->to = {8, 0, 0, 0};
        a->delay = c.delay;
        a->duration = c.duration;
        a->ease = static_cast<int>(Ease::Linear);
        a->Restart();
        // Delay and duration run one after the other: 25 + 100 frames at 1/50 s put the end on
        // frame 125, and the loop checks frames 1 to 124.
        const int last = c.delayFrames + c.frames;
        for (int f = 1; f < last; ++f) {
            world.Frame(c.step);
            ASSERT_TRUE(a->IsPlaying()) << "frame " << f;
            if (f < c.delayFrames) {
                ASSERT_EQ(rect->anchoredPosition.x, 0) << "held through the delay, frame " << f;
            }
            ASSERT_LT(rect->anchoredPosition.x, 8) << "frame " << f;
        }
        world.Frame(c.step);
        EXPECT_FALSE(a->IsPlaying());
        EXPECT_EQ(rect->anchoredPosition.x, 8);
        world.Destroy(&rect->object());
    }
}

TEST_F(TweenTest, DefaultEaseIsAheadOfLinearHalfway) {
    Tweens::Float(0, 100, 1, Record());
    Run(0.5);
    EXPECT_NEAR(values.back(), 75, 0.1);
}

TEST_F(TweenTest, HoldsStillWhileTheGameIsPaused) {
    world.SetTimeScale(1e-5f);
    Tweens::Float(0, 100, 1, Record(), Ease::Linear);
    // Ten seconds at this scale are 0.0001 s of tween time, which moves the value by about 0.01.
    // The tween stays in the list and resumes once the scale is back at 1.
    Run(10);
    EXPECT_LT(values.back(), 0.1f);
    EXPECT_EQ(Tweens::Count(), 1u);
    world.SetTimeScale(1);
    Run(1.1);
    EXPECT_EQ(values.back(), 100);
}

TEST_F(TweenTest, ADestroyedOwnerEndsTheTweenSilently) {
    SceneObject* owner = world.CreateObject("Label");
    Tweens::Float(0, 1, 1, Record(), Ease::Linear, owner);
    Frames(10);
    world.Destroy(owner);
    Frames(1);  // destroyed at the end of this frame
    // Counted only after the frame that destroys the owner, since the tween may still update
    // during it.
    const std::size_t seen = values.size();
    Frames(10);
    EXPECT_EQ(values.size(), seen);
    EXPECT_EQ(Tweens::Count(), 0u);
    for (const auto& l : capture.log) EXPECT_NE(l.level, engine::LogLevel::Error) << l.text;
}

TEST_F(TweenTest, KillStopsWithoutALastUpdate) {
    auto a = Tweens::Float(0, 1, 1, Record());
    Tweens::Float(0, 1, 1, [](float) {});
    Frames(5);
    a.Kill();
    EXPECT_FALSE(a.Active());
    EXPECT_EQ(Tweens::Count(), 1u);
    Frames(5);
    // The five updates came before the kill. A sixth would mean that Kill had jumped to the end
    // value.
    EXPECT_EQ(values.size(), 5u);
    Tweens::KillAll();
    EXPECT_EQ(Tweens::Count(), 0u);
}

TEST_F(TweenTest, ATweenStartedInsideAnotherRunsFromTheNextAdvance) {
    std::vector<float> second;
    Tweens::Float(0, 1, 0.1f, [&](float v) {
        // The exact comparison works because a tween lands on its end value. The inner tween joins
        // the list while the list is being advanced and must wait for the next pass, so nothing is
        // recorded in this frame.
        if (v == 1) Tweens::Float(5, 6, 0, [&](float w) { second.push_back(w); });
    });
    Run(0.1);
    EXPECT_TRUE(second.empty());  // zero duration: the end value lands on the next advance
    EXPECT_EQ(Tweens::Count(), 1u);
    Frames(1);
    EXPECT_EQ(second, std::vector<float>{6});
    EXPECT_EQ(Tweens::Count(), 0u);
}

TEST_F(TweenTest, AFailingUpdateEndsOnlyThatTween) {
    // The throwing tween is started first, so the three values of the second one show that the
    // pass goes on after a failure. The exception ends up in the log as an error and does not
    // leave the frame.
    Tweens::Float(0, 1, 1, [](float) { throw engine::MissingReference("label gone"); });
    Tweens::Float(0, 1, 1, Record());
    Frames(3);
    EXPECT_EQ(values.size(), 3u);
    EXPECT_EQ(Tweens::Count(), 1u);
    EXPECT_TRUE(capture.HasLogContaining("label gone", engine::LogLevel::Error));
}

TEST_F(TweenTest, AnchoredPositionMovesFromWhereItIsAndSnapsToWholeUnits) {
    auto* rect = world.CreateObject("Bar")->AddBehaviour<engine::RectTransform>();
    rect->anchoredPosition = {10, 0};
    // The last argument turns on snapping: halfway x would be 11.5, which the check in the loop
    // would reject.
    Tweens::AnchoredPosition(*rect, {13, -7}, 1, Ease::Linear, true);
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        EXPECT_EQ(rect->anchoredPosition, glm::round(rect->anchoredPosition));
    }
    EXPECT_EQ(rect->anchoredPosition, glm::vec2(13, -7));

    auto* other = world.CreateObject("Bar2")->AddBehaviour<engine::RectTransform>();
    Tweens::AnchoredPosition(*other, {100, 0}, 1);
    Run(0.5);
    EXPECT_NEAR(other->anchoredPosition.x, 75, 0.1);  // not snapped
    // No owner was passed to this tween, yet it must end with the rect's object, whose position it
    // writes.
    world.Destroy(&other->object());
    Frames(2);
    EXPECT_EQ(Tweens::Count(), 0u);
}

// ---- TweenAnimation ----

class TweenAnimationTest : public testing_support::WorldTest {
protected:
    // Nothing starts here: tests set further fields such as delay or relative first and then call
    // Restart. How much of the vectors counts depends on the property; "scale" takes x for all
    // three axes, while "localPosition" takes x, y and z.
    TweenAnimation* Make(const std::string& property, glm::vec4 from, glm::vec4 to,
                         float duration = 1) {
        SceneObject* o = world.CreateObject("Sign");
        auto* a = o->AddBehaviour<TweenAnimation>();
        a->property = property;
        a->from = from;
        a->to = to;
        a->duration = duration;
        a->ease = static_cast<int>(Ease::Linear);
        return a;
    }
};

TEST_F(TweenAnimationTest, RelativeRestartReadsTheCurrentValueAsItsBase) {
    TweenAnimation* a = Make("localPosition", {0, 0, 0, 0}, {0, 1, 0, 0});
    a->relative = true;
    a->transform().SetLocalPosition({2, 0, 0});
    a->Restart();
    Run(1);
    EXPECT_EQ(a->transform().LocalPosition(), glm::vec3(2, 1, 0));
    // The first run ended at y = 1, so this one heads for 2 and is at 1.5 halfway. Restarting
    // there makes 1.5 the base and 2.5 the end.
    a->Restart();
    Run(0.5);
    EXPECT_NEAR(a->transform().LocalPosition().y, 1.5, 1e-4);
    a->Restart();  // from the middle: the middle is the new base
    Run(1);
    EXPECT_NEAR(a->transform().LocalPosition().y, 2.5, 1e-4);
    EXPECT_FALSE(a->IsPlaying());
}

TEST_F(TweenAnimationTest, AbsoluteRestartJumpsBackToTheStart) {
    TweenAnimation* a = Make("scale", {1, 0, 0, 0}, {3, 0, 0, 0});
    a->Restart();
    EXPECT_TRUE(a->IsPlaying());
    Run(0.5);
    EXPECT_NEAR(a->transform().LocalScale().y, 2, 1e-4);
    a->Restart();
    EXPECT_EQ(a->transform().LocalScale(), glm::vec3(1));
    Run(1);
    EXPECT_EQ(a->transform().LocalScale(), glm::vec3(3));
}

TEST_F(TweenAnimationTest, DelayHoldsTheStartAndZeroDurationLandsOnTheNextAdvance) {
    TweenAnimation* a = Make("localPosition", {0, 0, 0, 0}, {4, 0, 0, 0}, 0);
    a->delay = 0.5f;
    a->transform().SetLocalPosition({9, 9, 9});
    a->Restart();
    // Restart writes the start value at once, even with a delay ahead, so the position set above
    // is gone before a frame has run.
    EXPECT_EQ(a->transform().LocalPosition(), glm::vec3(0));
    Frames(29);
    EXPECT_EQ(a->transform().LocalPosition(), glm::vec3(0));
    // The 30th frame completes the 0.5 s delay, and the zero duration is used up in the same
    // frame.
    Frames(1);
    EXPECT_EQ(a->transform().LocalPosition(), glm::vec3(4, 0, 0));
}

TEST_F(TweenAnimationTest, AlphaPrefersTheCanvasGroupOverTheGraphic) {
    TweenAnimation* a = Make("alpha", {1, 0, 0, 0}, {0, 0, 0, 0});
    auto* graphic = a->object().AddBehaviour<engine::Graphic>();
    a->Restart();
    Run(1);
    EXPECT_EQ(graphic->color.a, 0);

    auto* group = a->object().AddBehaviour<engine::CanvasGroup>();
    // Put back to 1 so that a write to the graphic would show. The group was added after the first
    // play, so the tween must look for its target again on a later start.
    graphic->color.a = 1;
    a->Restart();
    Run(1);
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(graphic->color.a, 1);
}

TEST_F(TweenAnimationTest, DestroyingTheAnimationEndsItsTween) {
    TweenAnimation* a = Make("scale", {1, 0, 0, 0}, {2, 0, 0, 0});
    a->Restart();
    Frames(1);
    // Only the behaviour is destroyed and its object stays, so the tween has to be tied to the
    // behaviour itself.
    world.Destroy(a);
    Frames(1);
    EXPECT_EQ(Tweens::Count(), 0u);
}

TEST_F(TweenAnimationTest, SceneDataPlaysOnStartAndReportsWhatItCannotAnimate) {
    world.LoadSceneFromText("Shop", R"({"objects": [
        {"name": "Showcase", "behaviours": [{"type": "TweenAnimation", "property": "scale",
            "from": [0, 0, 0, 0], "to": [2, 0, 0, 0], "duration": 0.5, "ease": 0, "playOnStart": true}]},
        {"name": "Broken", "behaviours": [{"type": "TweenAnimation", "property": "anchoredPosition",
            "playOnStart": true}]}
    ]})");
    Run(0.5);
    EXPECT_EQ(world.FindByPath("Shop:Showcase")->transform().LocalScale(), glm::vec3(2));
    // The second object has no RectTransform to move. That is logged as an error when it starts,
    // and the first object's animation still runs to its end.
    EXPECT_TRUE(capture.HasLogContaining("needs a RectTransform", engine::LogLevel::Error));
}

}  // namespace
