#pragma once
// A survival arena: one patch and waves without end until the player dies. Each wave is a little
// harder than the last, one soldier more every few waves and more hit points on each, and its
// soldiers are cloned from the soldier template into the arena's spawn places: as many at once
// as there are places, the rest as places free up. The kills of the run show on the HUD; at the
// player's death the run's kills become the arena's best if they beat it, and the failure panel
// shows both. Nothing here wins a mission, unlocks one or changes the selected one.
#include <cstdint>
#include <vector>

#include "enemies/enemy_type.h"
#include "engine/motion/path.h"
#include "engine/scene/event_hook.h"
#include "engine/scene/field_codec.h"
#include "engine/scene/registry.h"
#include "engine/scene/template_ref.h"

class EnemyBehaviour;

// A place soldiers come in at.
struct SurvivalSpawn {
    engine::Ref<engine::SceneObject> point;  // where a Static soldier stands, and the facing of all
    EnemyType enemyType = EnemyType::Static;
    // HalfDynamic and FullDynamic: the way from the first waypoint (where the soldier appears) to
    // its cover at the last. A runner runs it at once; a flanker fights at the first waypoint and
    // moves on after a while.
    engine::Ref<engine::WaypointPath> route;
    engine::TemplateRef soldier;  // who comes in here; empty: the arena's soldier

    static void Describe(engine::RecordBuilder<SurvivalSpawn>& r);
};

class SurvivalWaves : public engine::Behaviour {
    IC_BEHAVIOUR(SurvivalWaves)
public:
    int32_t arenaIndex = 0;                     // which arena's best the run counts towards
    engine::TemplateRef soldier;                // who comes in where a place names nobody
    engine::Ref<engine::SceneObject> player;    // what the soldiers face and fire at
    engine::Ref<engine::SceneObject> soldiers;  // the soldiers of the run are made under it
    std::vector<SurvivalSpawn> spawns;
    int32_t firstWaveSize = 2;
    int32_t wavesPerExtraEnemy = 2;  // a wave brings one soldier more than the first this often
    int32_t firstWaveHealth = 50;    // hit points of each soldier of the first wave
    float healthGrowth = 0.1f;       // share added to the hit points each wave, compounding
    float firstWaveDelay = 3;        // seconds from the start to the first wave
    float waveDelay = 4;             // seconds from a wave's last kill to the next wave
    float spawnInterval = 0.6f;      // seconds at least between two soldiers coming in
    float reinforcementDelay = 2;    // seconds a place stays empty after its soldier falls
    engine::EventHook OnArenaStart;
    engine::EventHook OnWaveStart;
    // Run with every soldier's own death hook, before the kill is counted: signs and sounds.
    engine::EventHook OnEnemyDeath;

    // Soldiers in wave `wave` (the first is 1).
    int WaveSize(int wave) const;
    // Hit points of each soldier of wave `wave` (the first is 1), never below 1.
    int WaveHealth(int wave) const;

    // The current wave (0 before the first), the kills of the run, the soldiers standing and
    // those of the wave still to come in.
    int Wave() const { return wave_; }
    int Kills() const { return kills_; }
    int Alive() const { return alive_; }
    int ToSend() const { return toSend_; }

    void OnEnable() override;

private:
    struct Place {
        bool taken = false;
        double freeAt = 0;  // game time from which it takes the next soldier
    };

    // Logs every field that keeps the arena from running; true when there is none.
    bool Check() const;
    // The free place that has been free the longest, or -1.
    int FreePlace() const;
    bool WaveOver() const;
    void Send(int place);
    void EnemyDied(int place);
    void RunOver();
    engine::Task Waves();

    std::vector<Place> places_;
    int wave_ = 0;
    int kills_ = 0;
    int alive_ = 0;
    int toSend_ = 0;
    int sent_ = 0;  // soldiers made this run, for their names
    bool over_ = false;
};
