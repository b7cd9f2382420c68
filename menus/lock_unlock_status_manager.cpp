#include "menus/lock_unlock_status_manager.h"

#include "core/utils.h"
#include "engine/scene/range_checks.h"
#include "engine/ui/ui.h"

IC_REGISTER(LockUnlockStatusManager, t) {
    t.Field("playBtn", &LockUnlockStatusManager::playBtn);
    t.Field("levels", &LockUnlockStatusManager::levels);
    t.Field("clickedLevelIndex", &LockUnlockStatusManager::clickedLevelIndex);
    t.Op("ClickParticularLevel", &LockUnlockStatusManager::ClickParticularLevel);
    t.Op("CheckLevelLockUnlock", &LockUnlockStatusManager::CheckLevelLockUnlock);
    t.Op("SelectLevel", &LockUnlockStatusManager::SelectLevel);
    t.Op("TryAnyLevel", &LockUnlockStatusManager::TryAnyLevel);
}

namespace {

constexpr std::size_t kTryGroup = 2;
constexpr std::size_t kLockMark = 3;
constexpr std::size_t kHighlight = 4;

engine::Button& ItemButton(engine::SceneObject& item) {
    auto* b = item.Get<engine::Button>();
    // A missing button is reported with the item's path here, so callers can use the result
    // without a test.
    if (!b) throw engine::MissingReference("mission item \"" + item.Path() + "\" has no button");
    return *b;
}

}  // namespace

void LockUnlockStatusManager::Awake() {
    Utils::LevelStatus(world(), 0, 1);
}

void LockUnlockStatusManager::OnEnable() {
    // The first mission is always open.
    Utils::LevelStatus(world(), 0, 1);
    // Each mission's lock and the play button follow the store.
    const int count = static_cast<int>(levels.size());
    for (int i = 0; i < count; ++i) CheckLevelLockUnlock(i);
    // The loop above has stored clickedLevelIndex, which stays when every mission is open; else the
    // newest unlocked mission, the one before the first locked one.
    int chosen = Utils::SelectedLevelIndex(world());
    for (int i = 0; i < count; ++i)
        if (Utils::LevelStatus(world(), i) == 0) {
            chosen = i - 1;
            break;
        }
    // That mission shows as clicked.
    ClickParticularLevel(chosen);
}

void LockUnlockStatusManager::CheckLevelLockUnlock(int index) {
    engine::SceneObject& item = *engine::ElementAt(levels, index, "levels");
    const bool unlocked = Utils::LevelStatus(world(), index) != 0;
    ItemButton(item).interactable = unlocked;
    item.Child(kLockMark).SetActive(!unlocked);
    playBtn->SetActive(unlocked);
    if (unlocked) Utils::SelectedLevelIndex(world(), clickedLevelIndex);
}

void LockUnlockStatusManager::ClickParticularLevel(int index) {
    for (auto& level : levels) level->Child(kHighlight).SetActive(false);
    // Set before CheckLevelLockUnlock, which stores this member for an unlocked mission.
    clickedLevelIndex = index;
    engine::ElementAt(levels, index, "levels")->Child(kHighlight).SetActive(true);
    CheckLevelLockUnlock(index);
}

void LockUnlockStatusManager::SelectLevel(int index) {
    Utils::SelectedLevelIndex(world(), index);
}

// The lock states are left alone: a tried mission is locked again on the next visit.
void LockUnlockStatusManager::TryAnyLevel() {
    for (auto& level : levels) {
        // Holds until CheckLevelLockUnlock next runs for a locked item and turns its button off
        // again.
        ItemButton(*level).interactable = true;
        engine::SceneObject& tryGroup = level->Child(kTryGroup);
        auto* label = tryGroup.Child(0).GetInChildren<engine::Text>(true);
        if (!label)
            throw engine::MissingReference("the try group of \"" + level->Path() +
                                           "\" has no text");
        label->text = "PLAY";
        tryGroup.Child(2).SetActive(true);
    }
}
