/*
 * Runs Fader and CashCounterAnim in a simulated world advanced by Frames and Run, so animations
 * can be checked at chosen moments. A fade calls OnClose and raises Utils::isSwitchingPatches at
 * once, slides the bars in, and after the given duration calls OnOpen, clears the flag and slides
 * them back. A count reads its starting number from the label and writes its progress back there.
 */
#include "hud/fader.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/utils.h"
#include "hud/cash_counter_anim.h"
#include "hud_scene.h"

namespace {

// Two bars that slide in from above and below.
class FaderTest : public testing_support::WorldTest {
protected:
    FaderTest() {
        Utils::ResetFlags();
        engine::SceneObject* root = world.CreateObject("Canvas");
        root->AddBehaviour<engine::Canvas>()->matchWidthOrHeight = 0;
        root->AddBehaviour<engine::RectTransform>();
        fader = world.CreateObject("Fader", root)->AddBehaviour<Fader>();
        fader->defaultPositions = {{0, 1500}, {0, -1500}};
        fader->animatedPositoins = {{0, 480}, {0, -480}};
        for (int i = 0; i < 2; ++i) {
            auto* bar = world.CreateObject("Bar" + std::to_string(i), root)
                            ->AddBehaviour<engine::RectTransform>();
            // Each bar starts in its open position. Bar i belongs to entry i of both position
            // lists, so the order of the pushes matters.
            bar->anchoredPosition = fader->defaultPositions[static_cast<std::size_t>(i)];
            fader->bars.push_back(bar);
        }
        fader->OnClose.AddListener([this] { closes.push_back(Moment()); });
        fader->OnOpen.AddListener([this] { opens.push_back(Moment()); });
        Frames(1);
    }
    // The frame number is kept beside the time because the zero-duration test counts whole frames
    // between the hooks.
    struct When {
        double time;
        uint64_t frame;
    };
    When Moment() { return {world.time().Now(), world.time().FrameCount()}; }
    glm::vec2 Bar(std::size_t i) const { return fader->bars[i]->anchoredPosition; }
    void ExpectBars(const std::vector<glm::vec2>& at) const {
        for (std::size_t i = 0; i < at.size(); ++i) {
            EXPECT_NEAR(Bar(i).x, at[i].x, 1e-3f) << "bar " << i;
            EXPECT_NEAR(Bar(i).y, at[i].y, 1e-3f) << "bar " << i;
        }
    }

    Fader* fader = nullptr;
    std::vector<When> closes, opens;
};

TEST_F(FaderTest, PublishesItself) {
    EXPECT_EQ(Fader::Instance.get(), fader);
}

TEST_F(FaderTest, CoversByAnimationTimeAndOpensAfterTheDuration) {
    const double start = world.time().Now();
    fader->FadeInOut(2);
    ASSERT_EQ(closes.size(), 1u);
    EXPECT_DOUBLE_EQ(closes[0].time, start);
    EXPECT_TRUE(Utils::isSwitchingPatches);

    Run(1.02);
    ExpectBars(fader->animatedPositoins);
    EXPECT_TRUE(Utils::isSwitchingPatches);
    Run(0.95);  // 1.97 s
    EXPECT_TRUE(opens.empty());
    EXPECT_TRUE(Utils::isSwitchingPatches);
    Run(0.05);  // 2.02 s
    ASSERT_EQ(opens.size(), 1u);
    // The fade opens on the first frame at or past 2 s, so it may be late by up to one frame of
    // 1/60 s.
    EXPECT_NEAR(opens[0].time - start, 2.0, 1.0 / 60 + 1e-6);
    EXPECT_FALSE(Utils::isSwitchingPatches);
    EXPECT_GT(Bar(0).y, 480);  // on the way back
    Run(1.02);                 // 3.04 s
    ExpectBars(fader->defaultPositions);
}

TEST_F(FaderTest, ShortDurationTurnsTheBarsBackBeforeTheyCover) {
    fader->FadeInOut(0.5f);
    float lowest = Bar(0).y;
    // 120 frames are two seconds: the half second until the turn, and enough time for the way
    // back.
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        lowest = std::min(lowest, Bar(0).y);
    }
    EXPECT_GT(lowest, 480 + 1);  // never fully covered
    EXPECT_LT(lowest, 1500);
    ExpectBars(fader->defaultPositions);
    EXPECT_FALSE(Utils::isSwitchingPatches);
}

TEST_F(FaderTest, ZeroDurationFiresTheHooksOneFrameApartAndEndsOpen) {
    fader->FadeInOut(0);
    EXPECT_TRUE(Utils::isSwitchingPatches);
    Frames(1);
    ASSERT_EQ(closes.size(), 1u);
    ASSERT_EQ(opens.size(), 1u);
    // OnClose fires inside the call and OnOpen on the next frame, so even an empty fade holds the
    // flag up in between.
    EXPECT_EQ(opens[0].frame, closes[0].frame + 1);
    EXPECT_FALSE(Utils::isSwitchingPatches);
    Run(1.1);
    ExpectBars(fader->defaultPositions);
}

TEST_F(FaderTest, OverlappingFadesOpenOnTheEarliersSchedule) {
    fader->FadeInOut(2);
    Run(1);
    fader->FadeInOut(2);
    Run(1.05);  // the first fade opens while the second expects the screen covered
    // The fades open at 2 s and 3 s. At 2.05 s the first has already cleared the flag, a single
    // boolean that both share.
    EXPECT_EQ(opens.size(), 1u);
    EXPECT_FALSE(Utils::isSwitchingPatches);
    Run(1);
    EXPECT_EQ(opens.size(), 2u);
    Run(1.1);
    ExpectBars(fader->defaultPositions);
}

TEST_F(FaderTest, TooFewPositionsStopTheBarMotion) {
    fader->animatedPositoins.resize(1);
    // There are two bars but only one covered position left, and the missing entry must end in a
    // throw.
    EXPECT_THROW(fader->DoAnimate(true), engine::MissingReference);
}

class CashCounterTest : public testing_support::WorldTest {
protected:
    CashCounterTest() {
        object = world.CreateObject("CoinLabel");
        // Kept inactive until the label, duration and stored coins are set, because the counter
        // shows the stored total on activation.
        object->SetActive(false);
        object->AddBehaviour<engine::RectTransform>();
        label = object->AddBehaviour<engine::Text>();
        counter = object->AddBehaviour<CashCounterAnim>();
        counter->scoreText = label;
        counter->duration = 2;
        Utils::Coins(world, 12345);
        object->SetActive(true);
    }
    engine::SceneObject* object = nullptr;
    engine::Text* label = nullptr;
    CashCounterAnim* counter = nullptr;
};

TEST_F(CashCounterTest, ShowsTheStoredTotalInFullOnActivation) {
    EXPECT_EQ(label->text, "12345");
}

TEST_F(CashCounterTest, CountsUpToTheShownNumberPlusTheRewardRoundedDown) {
    struct Case {
        float reward;
        const char* end;
    };
    // The end is start plus reward, cut to a whole number: 1000 + 99.9 = 1099.9 shows 1099, and
    // 1000.5 shows 1000.
    for (const Case& c : std::vector<Case>{{250, "1250"}, {0.5f, "1000"}, {99.9f, "1099"}}) {
        SCOPED_TRACE(c.reward);
        label->text = "1000";
        counter->CountUp(c.reward);
        Run(1);
        // A reward of 0.5 leaves no whole number between start and end to look for.
        if (c.reward >= 1) {
            const int midway = std::stoi(label->text);
            EXPECT_GT(midway, 1000);
            EXPECT_LT(midway, 1000 + c.reward);
        }
        Run(1.1);
        EXPECT_EQ(label->text, c.end);
    }
    EXPECT_EQ(Utils::Coins(world), 12345);  // the store is not touched
}

TEST_F(CashCounterTest, ReactivationShowsTheStoredTotalAgain) {
    label->text = "1000";
    counter->CountUp(250);
    Run(2.1);
    object->SetActive(false);
    object->SetActive(true);
    EXPECT_EQ(label->text, "12345");
}

TEST_F(CashCounterTest, ALabelWithoutANumberIsReportedAndLeftAlone) {
    // strtof reads "inf" and "nan" as numbers; no count can start there.
    for (const char* shown : {"1K", "inf", "-infinity", "nan", "1e39", ""}) {
        SCOPED_TRACE(shown);
        capture.log.clear();
        // strtof turns 1e39 into infinity, as it is above the largest float, about 3.4e38; 1K has
        // text after its number, and the last label has no number.
        label->text = shown;
        counter->CountUp(10);
        EXPECT_TRUE(capture.HasLogContaining("does not hold a number", engine::LogLevel::Error));
        Run(0.5);
        EXPECT_EQ(label->text, shown);
    }
}

TEST_F(CashCounterTest, CountsAtTheEdgeOfTheFloatRangeShowWholeNumbers) {
    struct Case {
        const char* shown;
        float reward;
        const char* end;
    };
    // Beyond the 64-bit range the label shows its limit; the float sum once ran to infinity and
    // every step of the tween was NaN, cast to an integer.
    const Case cases[] = {
        {"3e38", 3e38f, "9223372036854775807"},
        {"-3e38", -3e38f, "-9223372036854775808"},
        {"-3e38", 3.4e38f, "9223372036854775807"},
    };
    // 3e38 + 3e38 is beyond the largest float. The last case ends at about 4e37, which fits a
    // float but not a 64-bit integer, so the label goes from the lower limit to the upper.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        label->text = c.shown;
        counter->CountUp(c.reward);
        // 130 frames are about 2.17 s, just past the two-second count.
        for (int frame = 0; frame < 130; ++frame) {
            Frames(1);
            // The search below finds nothing wrong in an empty string, so that is ruled out first.
            ASSERT_FALSE(label->text.empty());
            EXPECT_EQ(label->text.find_first_not_of("-0123456789"), std::string::npos)
                << label->text;
        }
        EXPECT_EQ(label->text, c.end);
    }
}

}  // namespace
