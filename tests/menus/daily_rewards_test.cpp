/*
 * Drives the daily reward panel as a player would: set the headless platform's date, open the
 * panel, press the claim button, then read coins, date and streak back from the store. A claim
 * leaves its date and streak in the store, and those two values together with the current date
 * decide which day is due next. Each scenario therefore sets the date before it opens the panel.
 */
#include "engine/services/daily_rewards.h"
#include "tests/menus/menu_fixture.h"

namespace menus_test {
namespace {

class DailyRewardTest : public MenuTest {
protected:
    void SetUp() override { Load(); }
    static constexpr const char* kPanel = "Canvas/DailyRewardPanel";
    void Day(int y, int m, int d) { world.headless()->SetToday({y, m, d}); }
    // Switching the panel off first makes every call a fresh opening, even when the panel is
    // already showing.
    void Open() {
        Obj(kPanel).SetActive(false);
        Obj(kPanel).SetActive(true);
    }
    void Claim() { Click(std::string(kPanel) + "/ClaimButton"); }
    std::string Text() { return TextOf(std::string(kPanel) + "/RewardText"); }
    engine::DailyRewards& Calendar() { return Get<engine::DailyRewards>(kPanel); }
};

TEST_F(DailyRewardTest, OneClaimADayPaysThatDaysCoinsAndSaysSo) {
    Open();
    EXPECT_EQ(capture.CountEvent("Daily Reward"), 1);
    EXPECT_EQ(Text(), "Day 1: 50 coins are waiting for you");
    EXPECT_TRUE(Active(std::string(kPanel) + "/Day0/Today"));
    Claim();
    EXPECT_EQ(Store("COINS"), 50);
    EXPECT_TRUE(Active("Canvas/DailyRewardGotCoinsPanel"));
    EXPECT_EQ(TextOf("Canvas/DailyRewardGotCoinsPanel/Amount"), "50");
    EXPECT_EQ(TextOf("Canvas/MainMenuPanel/Coins/Amount"), "50");
    EXPECT_EQ(capture.CountEvent("Daily Reward Claimed"), 1);
    // The date is kept as one integer, year * 10000 + month * 100 + day: 2025 * 10000 + 1 * 100 +
    // 1 = 20250101, the day the fixture starts on.
    EXPECT_EQ(Store(engine::DailyRewards::kDateKey), 20250101);
    EXPECT_EQ(Store(engine::DailyRewards::kStreakKey), 1);
    EXPECT_EQ(Text(), "Come back tomorrow for the next reward");
    EXPECT_TRUE(Active(std::string(kPanel) + "/Day0/Claimed"));
    EXPECT_FALSE(Active(std::string(kPanel) + "/Day0/Today"));
    EXPECT_FALSE(Get<engine::Button>(std::string(kPanel) + "/ClaimButton").interactable);

    // The same day again, even through a reopened panel, pays nothing.
    Calendar().Claim();
    Open();
    // Called directly, past the button that is no longer interactable, so the refusal has to come
    // from the calendar itself.
    Calendar().Claim();
    EXPECT_EQ(Store("COINS"), 50);
    EXPECT_EQ(capture.CountEvent("Daily Reward Claimed"), 1);
    EXPECT_EQ(Text(), "Come back tomorrow for the next reward");
}

// Claims on the given days, in order; the coins paid and the day of the calendar reached.
TEST_F(DailyRewardTest, DaysInARowWalkTheCalendarAndAGapStartsItOver) {
    using D = engine::CalendarDate;
    auto january = [](std::initializer_list<int> days) {
        std::vector<D> v;
        for (int d : days) v.push_back({2025, 1, d});
        return v;
    };
    // Coins are the total of a case. Over the leap day the three dates count as consecutive and
    // pay 50 + 100 + 150 = 300. With the clock set back from the 5th to the 3rd, the second claim
    // pays nothing and the streak stays at 1.
    struct Case {
        const char* name;
        std::vector<D> days;
        int coins, streak;
    } cases[] = {
        {"two days in a row", january({1, 2}), 50 + 100, 2},
        {"seven days", january({1, 2, 3, 4, 5, 6, 7}), 1550, 7},
        {"the eighth day is the first again", january({1, 2, 3, 4, 5, 6, 7, 8}), 1550 + 50, 1},
        {"a missed day", january({1, 2, 4}), 50 + 100 + 50, 1},
        {"the clock set back", january({5, 3}), 50, 1},
        {"over the year's end", {{2024, 12, 31}, {2025, 1, 1}}, 150, 2},
        {"over a leap day", {{2024, 2, 28}, {2024, 2, 29}, {2024, 3, 1}}, 300, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one world, so the last claim and the coins are wiped to give each case a
        // new calendar.
        world.store().DeleteKey(engine::DailyRewards::kDateKey);
        world.store().DeleteKey(engine::DailyRewards::kStreakKey);
        Utils::Coins(world, 0);
        for (const D& d : c.days) {
            world.headless()->SetToday(d);
            Open();
            Claim();
        }
        EXPECT_EQ(Store("COINS"), c.coins);
        EXPECT_EQ(Store(engine::DailyRewards::kStreakKey), c.streak);
    }
}

TEST_F(DailyRewardTest, AMissedDayShowsTheFirstDayAgainOnTheTiles) {
    Open();
    Claim();
    Day(2025, 1, 2);
    Open();
    Claim();
    // The claims on the 1st and 2nd made a streak of 2. By the 5th it is broken, so index 0 is due
    // and the old claim marks are gone before anything new is claimed.
    Day(2025, 1, 5);
    Open();
    EXPECT_EQ(Calendar().TodayIndex(), 0);
    EXPECT_TRUE(Active(std::string(kPanel) + "/Day0/Today"));
    EXPECT_FALSE(Active(std::string(kPanel) + "/Day0/Claimed"));
    EXPECT_FALSE(Active(std::string(kPanel) + "/Day1/Claimed"));
    EXPECT_EQ(Text(), "Day 1: 50 coins are waiting for you");
}

TEST_F(DailyRewardTest, StoredValuesThatAreNoClaimStartTheCalendarAtItsFirstDay) {
    // A streak of 9 lies beyond the seven days, 20250231 would be 31 February, and -4 is no date
    // at all.
    for (auto [date, streak] : {std::pair{20250101, 9}, std::pair{20250231, 2}, std::pair{-4, 1}}) {
        world.store().SetInt(engine::DailyRewards::kDateKey, date);
        world.store().SetInt(engine::DailyRewards::kStreakKey, streak);
        EXPECT_EQ(Calendar().TodayIndex(), 0) << date << " " << streak;
    }
    EXPECT_TRUE(capture.HasLogContaining("the calendar starts at its first day",
                                         engine::LogLevel::Warning));
}

}  // namespace
}  // namespace menus_test
