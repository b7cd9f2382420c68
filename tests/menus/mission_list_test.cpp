/*
 * Tests which of the ten missions the selection panel offers, highlights and stores. Opening the
 * panel is the central step: it reads the unlock states, picks a mission, writes the selection and
 * locks the rest. The tests therefore prepare the stored states first, open the panel, and close
 * it before they need a second opening.
 */
#include "menus/lock_unlock_status_manager.h"
#include "tests/menus/menu_fixture.h"

namespace menus_test {
namespace {

class MissionListTest : public MenuTest {
protected:
    // Leaves the panel unopened so that a test can set unlock states and the highlight beforehand.
    void SetUp() override {
        Load();
        list = &Get<LockUnlockStatusManager>(kMissions);
    }
    void Open() { Obj(kMissions).SetActive(true); }
    void Close() { Obj(kMissions).SetActive(false); }
    std::string Item(int i) { return std::string(kMissions) + "/Mission" + std::to_string(i); }
    bool Highlighted(int i) { return Active(Item(i) + "/Highlight"); }
    bool Clickable(int i) { return Get<engine::Button>(Item(i)).interactable; }
    bool PlayShown() { return Active(std::string(kMissions) + "/PlayButton"); }
    // Together with a check of the expected item, a count of 1 proves that no other mission is
    // highlighted.
    int HighlightCount() {
        int n = 0;
        for (int i = 0; i < 10; ++i) n += Highlighted(i);
        return n;
    }
    LockUnlockStatusManager* list = nullptr;
};

TEST_F(MissionListTest, AFreshInstallOffersOnlyTheFirstMission) {
    Open();
    EXPECT_EQ(Store("LEVEL_STATUS0"), 1);
    EXPECT_TRUE(Highlighted(0));
    EXPECT_EQ(HighlightCount(), 1);
    EXPECT_TRUE(PlayShown());
    EXPECT_EQ(Store("SELECTED_LEVEL"), 0);
    for (int i = 1; i < 10; ++i) {
        EXPECT_FALSE(Clickable(i)) << i;
        EXPECT_TRUE(Active(Item(i) + "/Lock")) << i;
    }
    EXPECT_TRUE(Clickable(0));
    EXPECT_FALSE(Active(Item(0) + "/Lock"));
}

// Whatever was highlighted or stored before, the newest unlocked mission is offered.
TEST_F(MissionListTest, TheNewestUnlockedMissionIsHighlightedAndStored) {
    struct Case {
        // In the first case missions 0 to 3 are unlocked, 7 was highlighted and 9 was stored;
        // opening must discard both and settle on 3.
        int unlockedUpTo, highlightedBefore, storedBefore, expected;
    } cases[] = {{3, 7, 9, 3}, {3, 0, 0, 3}, {1, 5, 2, 1}, {8, 2, 0, 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unlockedUpTo);
        // Writes all ten states, including the zeros, because a later case may unlock fewer
        // missions than the one before.
        for (int i = 0; i < 10; ++i) Utils::LevelStatus(world, i, i <= c.unlockedUpTo ? 1 : 0);
        list->clickedLevelIndex = c.highlightedBefore;
        Utils::SelectedLevelIndex(world, c.storedBefore);
        Open();
        EXPECT_TRUE(Highlighted(c.expected));
        EXPECT_EQ(HighlightCount(), 1);
        EXPECT_EQ(Store("SELECTED_LEVEL"), c.expected);
        EXPECT_TRUE(PlayShown());
        Close();
    }
}

TEST_F(MissionListTest, WithEveryMissionOpenTheHighlightedOneStays) {
    for (int i = 0; i < 10; ++i) Utils::LevelStatus(world, i, 1);
    // With no locked mission left, the highlight is kept and stored instead of jumping to the
    // newest mission, which would be 9.
    list->clickedLevelIndex = 6;
    Open();
    EXPECT_TRUE(Highlighted(6));
    EXPECT_EQ(Store("SELECTED_LEVEL"), 6);
    list->ClickParticularLevel(9);
    Close();
    Open();
    EXPECT_TRUE(Highlighted(9));
    EXPECT_EQ(Store("SELECTED_LEVEL"), 9);
}

TEST_F(MissionListTest, TryingMakesEveryMissionPlayableWithoutUnlockingAny) {
    Open();
    list->TryAnyLevel();
    for (int i = 0; i < 10; ++i) {
        EXPECT_TRUE(Clickable(i)) << i;
        EXPECT_EQ(TextOf(Item(i) + "/TryGroup/Label"), "PLAY") << i;
        EXPECT_TRUE(Active(Item(i) + "/TryGroup/PlayTried")) << i;
    }
    Click(Item(5) + "/TryGroup/PlayTried");
    EXPECT_EQ(Store("SELECTED_LEVEL"), 5);
    EXPECT_EQ(Store("LEVEL_STATUS5"), 0);
    // The read above gives 0 for a missing key as well; this shows that the try wrote no unlock
    // state at all.
    EXPECT_FALSE(Stored("LEVEL_STATUS5"));
}

TEST_F(MissionListTest, ClickingALockedMissionAfterATryHidesPlayAndLocksThatItemAgain) {
    Open();
    list->TryAnyLevel();
    // The count is taken after opening, which stores a selection itself, so the click on locked
    // mission 7 must add no write.
    const int writes = Writes("SELECTED_LEVEL");
    Click(Item(7));
    EXPECT_TRUE(Highlighted(7));
    EXPECT_FALSE(PlayShown());
    EXPECT_FALSE(Clickable(7));
    // Only the clicked mission is locked again; its neighbour keeps the access the try gave it.
    EXPECT_TRUE(Clickable(8));
    EXPECT_EQ(Writes("SELECTED_LEVEL"), writes);
    EXPECT_EQ(Store("SELECTED_LEVEL"), 0);

    // The next opening locks them again; the labels stay until the menu is loaded again.
    Close();
    Open();
    for (int i = 1; i < 10; ++i) EXPECT_FALSE(Clickable(i)) << i;
    EXPECT_EQ(TextOf(Item(4) + "/TryGroup/Label"), "PLAY");
    EXPECT_TRUE(PlayShown());
}

}  // namespace
}  // namespace menus_test
