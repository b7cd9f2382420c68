#pragma once
// The survival arena's scoreboard on the play scene: the kill counter, shown only while an arena
// runs, and the run's score beside the arena's best on the failure panel. Missions never call
// it, so their HUD and failure panel stay as they are.
#include <string>

#include "engine/scene/registry.h"
#include "engine/ui/ui.h"

class SurvivalHud : public engine::Behaviour {
    IC_BEHAVIOUR(SurvivalHud)
public:
    static inline engine::Ref<SurvivalHud> Instance;

    engine::Ref<engine::SceneObject> killCounter;  // the counter's group; hidden in missions
    engine::Ref<engine::Text> killsText;
    engine::Ref<engine::SceneObject>
        result;  // the failure panel's score and best; hidden in missions
    engine::Ref<engine::Text> scoreText;
    engine::Ref<engine::Text> bestText;
    engine::Ref<engine::Text> failTitle;  // the failure panel's title, worded for missions
    std::string arenaFailTitle = "OVERRUN";

    // Shows the counter reading `kills`.
    void ShowKills(int kills);
    // Words the failure panel for an arena and shows the run's kills and the arena's best.
    void ShowResult(int score, int best);

    void Awake() override;
};
