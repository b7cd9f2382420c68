#pragma once
// A seven-day calendar of daily rewards. One claim per calendar day of the platform's clock;
// claims on days that follow each other walk the seven days in turn and begin again after the
// seventh, and a day without a claim starts the calendar over at its first day. What a day pays
// is not the calendar's business: each day's claim runs that day's hook, which the scene data
// wires to whatever pays and announces the reward.
//
// The calendar's own state, not the game's progress, so it is kept here rather than behind the
// game's store door (core/utils.h), which the engine cannot see; the coins a day pays go through
// that door, from the hooks. Kept in the settings store under two keys:
//     "DAILY_REWARD_DATE"    the date of the last claim as the number YYYYMMDD; 0 (absent): never
//     "DAILY_REWARD_STREAK"  days claimed in a row up to and including that claim, 1..7
// A clock set back before the last claim offers nothing until it passes that day again.
#include <cstdint>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/registry.h"

namespace engine {

class Button;

class DailyRewards : public Behaviour {
    IC_BEHAVIOUR(DailyRewards)
public:
    static constexpr int kDays = 7;
    static constexpr const char* kDateKey = "DAILY_REWARD_DATE";
    static constexpr const char* kStreakKey = "DAILY_REWARD_STREAK";

    // Entry d runs when day d (0 = the first) is claimed; seven entries.
    std::vector<EventHook> onDayClaimed;
    // Entry d runs when the calendar opens with day d waiting to be claimed; seven entries.
    std::vector<EventHook> onDayReady;
    EventHook onOpened;          // every opening, before the day's own hooks
    EventHook onClaimed;         // after every claim, after the day's hook
    EventHook onAlreadyClaimed;  // at an opening or after a claim, while today's reward is taken
    // One tile per day: child 0 is the claimed mark, child 1 the mark of the day waiting today.
    std::vector<Ref<SceneObject>> dayTiles;
    Ref<Button> claimButton;  // interactable only while a reward waits

    // Refreshes the tiles and runs the opening hooks; runs on every activation.
    void Open();
    // Takes today's reward, once a calendar day; a second claim on the same day does nothing.
    void Claim();
    // The day (0..6) waiting to be claimed today, or -1 when today's reward is taken.
    int TodayIndex() const;
    // Days claimed in a row up to today, counting today's claim once it is made (0..7).
    int ClaimedInRow() const;

    void OnEnable() override;

private:
    struct Stored {
        int64_t lastDay = 0;  // day number of the last claim
        int streak = 0;       // 0: never claimed (or the stored values were unusable)
    };
    Stored Read() const;
    void Refresh();
};

}  // namespace engine
