/*
 * Works out which day of the reward calendar is open from two stored integers and the platform's
 * date, caching no progress in the object. Read validates the stored pair, TodayIndex and
 * ClaimedInRow derive their answers from it afresh, and Refresh shows those answers on the tiles
 * and the button. Claim writes the pair before it runs any hook, so the hooks already find the day
 * taken.
 */
#include "engine/services/daily_rewards.h"

#include <string>

#include "engine/platform/settings_store.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"

namespace engine {

IC_REGISTER(DailyRewards, t) {
    t.Field("onDayClaimed", &DailyRewards::onDayClaimed);
    t.Field("onDayReady", &DailyRewards::onDayReady);
    t.Field("onOpened", &DailyRewards::onOpened);
    t.Field("onClaimed", &DailyRewards::onClaimed);
    t.Field("onAlreadyClaimed", &DailyRewards::onAlreadyClaimed);
    t.Field("dayTiles", &DailyRewards::dayTiles);
    t.Field("claimButton", &DailyRewards::claimButton);
    t.Op("Open", &DailyRewards::Open);
    t.Op("Claim", &DailyRewards::Claim);
    t.State("todayIndex", [](const DailyRewards& d) { return d.TodayIndex(); });
    t.State("claimedInRow", [](const DailyRewards& d) { return d.ClaimedInRow(); });
}

namespace {

// Month and day take two decimal digits each: month 3, day 9 ends the number in 0309, which Decode
// splits off again.
int Encode(const CalendarDate& d) {
    return d.year * 10000 + d.month * 100 + d.day;
}

CalendarDate Decode(int v) {
    return {v / 10000, v / 100 % 100, v % 100};
}

// Day numbers make neighbouring dates differ by exactly one even across a month's end, which the
// stored form doesn't.
int64_t Today(World& world) {
    return world.platform().Today().DayNumber();
}

}  // namespace

DailyRewards::Stored DailyRewards::Read() const {
    const SettingsStore& store = world().store();
    const int date = store.GetInt(kDateKey, 0);
    const int streak = store.GetInt(kStreakKey, 0);
    // Both values absent is a fresh calendar and passes silently; a zero in only one of them falls
    // through to the warning.
    if (date == 0 && streak == 0) return {};
    const CalendarDate d = Decode(date);
    if (date <= 0 || !d.Valid() || streak < 1 || streak > kDays) {
        Log::Once(LogLevel::Warning, "DailyRewards stored",
                  std::string("DailyRewards: the stored ") + kDateKey + " " + std::to_string(date) +
                      " and " + kStreakKey + " " + std::to_string(streak) +
                      " are no claim; the calendar starts at its first day (said once a run)");
        return {};
    }
    return {d.DayNumber(), streak};
}

int DailyRewards::TodayIndex() const {
    const Stored s = Read();
    if (s.streak == 0) return 0;
    const int64_t gap = Today(world()) - s.lastDay;
    if (gap <= 0) return -1;                // taken today, or the clock went back
    if (gap == 1) return s.streak % kDays;  // the next day; after the seventh, the first again
    return 0;                               // a day was missed
}

int DailyRewards::ClaimedInRow() const {
    const Stored s = Read();
    if (s.streak == 0) return 0;
    const int64_t gap = Today(world()) - s.lastDay;
    if (gap <= 0) return s.streak;
    // With a streak of 3, yesterday's marks stay and index 3 waits; with 7 the remainder is 0, so
    // the marks clear for a new round.
    if (gap == 1) return s.streak % kDays;
    return 0;
}

void DailyRewards::OnEnable() {
    Open();
}

void DailyRewards::Open() {
    Refresh();
    onOpened.Invoke();
    // Read only after onOpened has run, so a claim made during that hook counts here.
    const int today = TodayIndex();
    if (today < 0)
        onAlreadyClaimed.Invoke();
    else
        ElementAt(onDayReady, today, "onDayReady").Invoke();
}

void DailyRewards::Claim() {
    const int today = TodayIndex();
    if (today < 0) return;
    // The calendar's own keys (see the header); the day's pay goes through the hooks below.
    SettingsStore& store = world().store();
    store.SetInt(kDateKey, Encode(world().platform().Today()));
    // `today` was taken before these writes, since TodayIndex now gives -1. A streak of 3 claimed
    // the next day stores 4 and runs hook entry 3.
    store.SetInt(kStreakKey, today + 1);
    Refresh();
    ElementAt(onDayClaimed, today, "onDayClaimed").Invoke();
    onClaimed.Invoke();
    onAlreadyClaimed.Invoke();
}

void DailyRewards::Refresh() {
    const int today = TodayIndex();
    const int claimed = ClaimedInRow();
    // With 3 claimed and index 3 waiting, tiles 0 to 2 show as claimed and tile 3 as waiting. Once
    // today is taken the index is -1, which matches no tile.
    for (int d = 0; d < static_cast<int>(dayTiles.size()); ++d) {
        SceneObject& tile = *dayTiles[static_cast<std::size_t>(d)];
        tile.Child(0).SetActive(d < claimed);
        tile.Child(1).SetActive(d == today);
    }
    if (claimButton) claimButton->interactable = today >= 0;
}

}  // namespace engine
