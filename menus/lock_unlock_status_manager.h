#pragma once
// The mission list: every mission shown locked or unlocked from the store, one highlighted, the
// play button only while the highlighted one is unlocked, and the highlighted unlocked mission
// recorded as the one the launch loads. A mission item has, among its ordered children: 2 the
// try group (its child 0 a text, its child 2 shown by TryAnyLevel), 3 the lock mark, 4 the
// selection highlight.
#include <vector>

#include "engine/scene/registry.h"

class LockUnlockStatusManager : public engine::Behaviour {
    IC_BEHAVIOUR(LockUnlockStatusManager)
public:
    engine::Ref<engine::SceneObject> playBtn;
    // One item per mission; the index is the mission index.
    std::vector<engine::Ref<engine::SceneObject>> levels;
    // The highlighted mission; the scene data's value is the one highlighted when every mission
    // is unlocked on the first opening.
    int clickedLevelIndex = 0;

    void ClickParticularLevel(int index);
    void CheckLevelLockUnlock(int index);
    // Stores the mission to launch at once, locked or not.
    void SelectLevel(int index);
    // The reward of a rewarded ad: every item clickable until the next refresh.
    void TryAnyLevel();

    void Awake() override;
    void OnEnable() override;
};
