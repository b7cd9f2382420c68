// The number of missions is written once, in the menu's scene names: the build list, the mission
// tiles and the unlock at the end of a mission must all agree with it.
#include <algorithm>
#include <string>

#include "core/utils.h"
#include "menus/lock_unlock_status_manager.h"
#include "tests/menus/menu_fixture.h"

namespace menus_test {
namespace {

class MissionCountTest : public MenuTest {
protected:
    void SetUp() override {
        Load();
        list = &Get<LockUnlockStatusManager>(kMissions);
        Obj(kMissions).SetActive(true);
    }
    int Count() const { return static_cast<int>(menu->sceneNames.size()); }
    LockUnlockStatusManager* list = nullptr;
};

TEST_F(MissionCountTest, EverySceneNameIsABuiltSceneAndEveryMissionHasOneTile) {
    ASSERT_TRUE(world.BuildListError().empty()) << world.BuildListError();
    ASSERT_GT(Count(), 0);
    const auto& built = world.BuildList();
    for (const std::string& name : menu->sceneNames)
        EXPECT_NE(std::find(built.begin(), built.end(), name), built.end())
            << "\"" << name << "\" is not in the build list";
    EXPECT_EQ(static_cast<int>(list->levels.size()), Count());
}

// Each tile must choose its own mission: its label, the highlight its button asks for and the
// mission its try button stores all follow its place in the list.
TEST_F(MissionCountTest, TheTilesChooseTheirMissionsInOrder) {
    ASSERT_EQ(static_cast<int>(list->levels.size()), Count());
    for (int i = 0; i < Count(); ++i) {
        SCOPED_TRACE(i);
        engine::SceneObject* tile = list->levels[static_cast<std::size_t>(i)].get();
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(TextOf(tile->Path() + "/Label"), "MISSION " + std::to_string(i + 1));

        tile->Get<engine::Button>()->onClick.Invoke();
        EXPECT_EQ(list->clickedLevelIndex, i);

        Obj(kMissions).SetActive(true);
        Utils::SelectedLevelIndex(world, -1);
        Get<engine::Button>(tile->Path() + "/TryGroup/PlayTried").onClick.Invoke();
        EXPECT_EQ(Store("SELECTED_LEVEL"), i);
    }
}

// Finishing the last mission opens nothing more; finishing any other opens the one after it.
TEST_F(MissionCountTest, PlayUnlocksMissionsUpToTheLastTile) {
    for (int selected = 0; selected <= Count() + 1; ++selected) {
        Utils::SelectedLevelIndex(world, selected);
        Utils::UnlockNextLevel(world);
    }
    for (int i = 1; i < Count(); ++i) EXPECT_EQ(Store("LEVEL_STATUS" + std::to_string(i)), 1) << i;
    for (int i = Count(); i <= Count() + 2; ++i)
        EXPECT_FALSE(Stored("LEVEL_STATUS" + std::to_string(i))) << i;
}

}  // namespace
}  // namespace menus_test
