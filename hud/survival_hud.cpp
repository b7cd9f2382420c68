/*
 * Writes the arena's kill count and final result into labels, then switches on the groups that
 * hold them. Both methods fill the text before activating the group, so an old number is not what
 * appears first. Nothing here hides the groups again.
 */
#include "hud/survival_hud.h"

#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"

IC_REGISTER(SurvivalHud, t) {
    t.Instance(&SurvivalHud::Instance);
    t.Field("killCounter", &SurvivalHud::killCounter);
    t.Field("killsText", &SurvivalHud::killsText);
    t.Field("result", &SurvivalHud::result);
    t.Field("scoreText", &SurvivalHud::scoreText);
    t.Field("bestText", &SurvivalHud::bestText);
    t.Field("failTitle", &SurvivalHud::failTitle);
    t.Field("arenaFailTitle", &SurvivalHud::arenaFailTitle);
    t.Op("ShowKills", &SurvivalHud::ShowKills);
}

void SurvivalHud::Awake() {
    if (!Instance) Instance = this;
}

void SurvivalHud::ShowKills(int kills) {
    engine::Required(killsText, "killsText").text = std::to_string(kills);
    engine::Required(killCounter, "killCounter").SetActive(true);
}

// The title is replaced by arenaFailTitle and its former wording is not kept.
void SurvivalHud::ShowResult(int score, int best) {
    engine::Required(scoreText, "scoreText").text = std::to_string(score);
    engine::Required(bestText, "bestText").text = std::to_string(best);
    engine::Required(failTitle, "failTitle").text = arenaFailTitle;
    engine::Required(result, "result").SetActive(true);
}
