/*
 * Runs an arena as one long sequence, Waves, which raises the wave number, sends soldiers in while
 * places are free and ends in RunOver once the player is dead. Send takes a place and moves a
 * soldier from toSend_ to alive_; EnemyDied, called from that soldier's death hook, frees the
 * place and scores the kill. Waves sees deaths only by polling these counts, so they must stay in
 * step with the soldiers or a wave ends early or never. OnEnable resets the state and starts the
 * sequence only if Check passes, and Send relies on that.
 */
#include "level/survival_waves.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "core/utils.h"
#include "enemies/enemy_behaviour.h"
#include "enemies/enemy_health.h"
#include "engine/scene/log.h"
#include "engine/scene/range_checks.h"
#include "engine/scene/required.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/time.h"
#include "engine/scene/transform.h"
#include "engine/scene/world.h"
#include "hud/survival_hud.h"

void SurvivalSpawn::Describe(engine::RecordBuilder<SurvivalSpawn>& r) {
    r.Field("point", &SurvivalSpawn::point)
        .Field("enemyType", &SurvivalSpawn::enemyType)
        .Field("route", &SurvivalSpawn::route)
        .Field("soldier", &SurvivalSpawn::soldier);
}

IC_REGISTER(SurvivalWaves, t) {
    t.Field("arenaIndex", &SurvivalWaves::arenaIndex);
    t.Field("soldier", &SurvivalWaves::soldier);
    t.Field("player", &SurvivalWaves::player);
    t.Field("soldiers", &SurvivalWaves::soldiers);
    t.Field("spawns", &SurvivalWaves::spawns);
    t.Field("firstWaveSize", &SurvivalWaves::firstWaveSize);
    t.Field("wavesPerExtraEnemy", &SurvivalWaves::wavesPerExtraEnemy);
    t.Field("firstWaveHealth", &SurvivalWaves::firstWaveHealth);
    t.Field("healthGrowth", &SurvivalWaves::healthGrowth);
    t.Field("firstWaveDelay", &SurvivalWaves::firstWaveDelay);
    t.Field("waveDelay", &SurvivalWaves::waveDelay);
    t.Field("spawnInterval", &SurvivalWaves::spawnInterval);
    t.Field("reinforcementDelay", &SurvivalWaves::reinforcementDelay);
    t.Field("OnArenaStart", &SurvivalWaves::OnArenaStart);
    t.Field("OnWaveStart", &SurvivalWaves::OnWaveStart);
    t.Field("OnEnemyDeath", &SurvivalWaves::OnEnemyDeath);
    t.State("wave", [](const SurvivalWaves& w) { return w.Wave(); });
    t.State("kills", [](const SurvivalWaves& w) { return w.Kills(); });
    t.State("alive", [](const SurvivalWaves& w) { return w.Alive(); });
    t.State("toSend", [](const SurvivalWaves& w) { return w.ToSend(); });
}

// ---- The growth rule ----

// Held at the 32-bit limit: a run never gets that far, but data may ask for a huge first wave.
int SurvivalWaves::WaveSize(int wave) const {
    // With the defaults of 2 soldiers and one extra every 2 waves, waves 1 and 2 have 2, waves 3
    // and 4 have 3, and wave 5 has 4. The division drops the remainder, and 64-bit arithmetic
    // keeps the sum from overflowing before it is capped.
    const int64_t extra =
        wavesPerExtraEnemy > 0 ? (static_cast<int64_t>(wave) - 1) / wavesPerExtraEnemy : 0;
    const int64_t size = static_cast<int64_t>(firstWaveSize) + std::max<int64_t>(extra, 0);
    return static_cast<int>(std::min<int64_t>(size, std::numeric_limits<int32_t>::max()));
}

// Compounding, so that however well the player fights, the waves outgrow the pistol in the end.
int SurvivalWaves::WaveHealth(int wave) const {
    // From 50 hit points and a growth of 0.1, wave 2 gets 55, wave 3 gets 61 (60.5 rounded up) and
    // wave 4 gets 67 (66.55). Each wave is worked out from the first, so rounding does not build
    // up.
    const double grown = static_cast<double>(firstWaveHealth) *
                         std::pow(1.0 + static_cast<double>(healthGrowth), std::max(wave - 1, 0));
    return engine::TruncateInRange<int>(std::round(grown), 1, std::numeric_limits<int32_t>::max());
}

// ---- The run ----

void SurvivalWaves::OnEnable() {
    places_.assign(spawns.size(), Place{});
    wave_ = kills_ = alive_ = toSend_ = sent_ = 0;
    over_ = false;
    // Comes after the reset, so an arena that does not start still reports zeros and not the
    // figures of an earlier run.
    if (!Check()) return;
    engine::Required(SurvivalHud::Instance, "SurvivalHud.Instance").ShowKills(0);
    OnArenaStart.Invoke();
    engine::Analytics::CustomEvent("Survival " + std::to_string(arenaIndex));
    StartSequence(Waves());
}

engine::Task SurvivalWaves::Waves() {
    // 1. A moment in cover before the first wave.
    co_await engine::WaitSeconds(firstWaveDelay);
    while (!Utils::playerIsDead) {
        // 2. The next wave, a little bigger and tougher than the last.
        ++wave_;
        // Set before OnWaveStart runs, so its listeners already read the new wave's number and
        // size.
        toSend_ = WaveSize(wave_);
        OnWaveStart.Invoke();
        // 3. Its soldiers come in one by one as places are free, until all of them are down.
        while (!Utils::playerIsDead && !WaveOver()) {
            // With nobody left to send, the place is -1 as well, so the loop idles a frame at a
            // time until the last soldiers fall. That wait is needed: without it the loop would
            // spin inside one frame and no death could happen.
            const int place = toSend_ > 0 ? FreePlace() : -1;
            if (place < 0) {
                co_await engine::NextFrame{};
                continue;
            }
            Send(place);
            co_await engine::WaitSeconds(spawnInterval);
        }
        // 4. A breather before the next wave.
        if (!Utils::playerIsDead) co_await engine::WaitSeconds(waveDelay);
    }
    // 5. The run is over.
    RunOver();
}

bool SurvivalWaves::WaveOver() const {
    // Neither count is enough alone: alive_ is 0 before the first soldier of a wave comes in, and
    // toSend_ is 0 while the last ones still fight.
    return toSend_ == 0 && alive_ == 0;
}

int SurvivalWaves::FreePlace() const {
    const double now = world().time().Now();
    int best = -1;
    for (std::size_t i = 0; i < places_.size(); ++i) {
        const Place& p = places_[i];
        if (p.taken || !engine::TimeAtLeast(now - p.freeAt, 0)) continue;
        // Of two open places, one free since second 10 wins over one free since second 12. The
        // strict comparison gives ties to the lower index, so a new run, where every freeAt is 0,
        // fills the places in list order.
        if (best < 0 || p.freeAt < places_[static_cast<std::size_t>(best)].freeAt)
            best = static_cast<int>(i);
    }
    return best;
}

void SurvivalWaves::Send(int place) {
    const SurvivalSpawn& spawn = engine::ElementAt(spawns, place, "spawns");
    engine::World& world = this->world();
    // The place's own template wins; Check has made sure that the arena's is set if any place
    // names none.
    const engine::TemplateRef& who = spawn.soldier ? spawn.soldier : soldier;
    engine::SceneObject* o = world.Instantiate(who.Get(world), &*soldiers);
    o->SetName("Soldier" + std::to_string(++sent_));
    const engine::Transform& at = spawn.point->transform();
    o->transform().SetPosition(at.Position());
    o->transform().SetRotation(at.Rotation());

    // What the soldier's own Start reads: set before its first frame.
    auto* brain = o->Get<EnemyBehaviour>();
    auto* health = o->Get<EnemyHealth>();
    auto* mover = o->Get<engine::PathMover>();
    if (!brain || !health || !mover)
        throw engine::MissingReference("the soldier template \"" + who.name +
                                       "\" lacks an EnemyBehaviour, EnemyHealth or PathMover");
    brain->enemyType = spawn.enemyType;
    brain->isReady = true;
    brain->player = player;
    health->health = WaveHealth(wave_);
    if (spawn.enemyType != EnemyType::Static) {
        mover->pathContainer = spawn.route;
        mover->moveOnStart = true;
        engine::Ref<EnemyBehaviour> self(brain);
        engine::Ref<engine::PathMover> moving(mover);
        // Check refuses a moving soldier's route without waypoints, so this can't wrap below 0. On
        // a route with a single waypoint `last` is 0, and the pause is left out because start and
        // cover are the same point.
        const std::size_t last = spawn.route->WaypointCount() - 1;
        // A flanker holds at its first waypoint until its brain sends it on.
        if (spawn.enemyType == EnemyType::FullDynamic && last > 0)
            mover->WaypointEvent(0).AddListener([moving] {
                if (engine::PathMover* m = moving.get()) m->Pause();
            });
        mover->WaypointEvent(last).AddListener([self] {
            if (EnemyBehaviour* b = self.get()) b->TakeCover();
        });
    }
    // The arena's hook has to be assigned before the listener is added: assigned afterwards, it
    // would replace the listener, and the place would stay taken and the wave never end.
    brain->OnEnemyDeath = OnEnemyDeath;
    engine::Ref<SurvivalWaves> waves(this);
    brain->OnEnemyDeath.AddListener([waves, place] {
        if (SurvivalWaves* w = waves.get()) w->EnemyDied(place);
    });

    // The counts change last, so when a component is missing and the throw above ends the call,
    // the place is still free and the soldier still counts as unsent.
    places_[static_cast<std::size_t>(place)].taken = true;
    --toSend_;
    ++alive_;
}

void SurvivalWaves::EnemyDied(int place) {
    Place& p = places_[static_cast<std::size_t>(place)];
    p.taken = false;
    // A soldier that falls at second 20 with a reinforcementDelay of 2 keeps its place closed to
    // FreePlace until second 22.
    p.freeAt = world().time().Now() + reinforcementDelay;
    // WaveOver tests for exactly 0, so a count below that would keep the wave from ending.
    alive_ = std::max(alive_ - 1, 0);
    // A round still in flight when the player fell may drop one more: the score stands as shown.
    if (over_) return;
    kills_ = engine::SaturatingAdd(kills_, 1);
    engine::Required(SurvivalHud::Instance, "SurvivalHud.Instance").ShowKills(kills_);
}

void SurvivalWaves::RunOver() {
    // Set first, so that later deaths no longer change kills_. The best is then offered the run's
    // kills before it is read back, so the panel shows a record made by this very run.
    over_ = true;
    Utils::SurvivalBest(world(), arenaIndex, kills_);
    engine::Required(SurvivalHud::Instance, "SurvivalHud.Instance")
        .ShowResult(kills_, Utils::SurvivalBest(world(), arenaIndex));
    engine::Analytics::CustomEvent("SurvivalOver " + std::to_string(arenaIndex) + " : " +
                                   std::to_string(kills_));
}

// ---- Scene data ----

bool SurvivalWaves::Check() const {
    const std::string where = "SurvivalWaves on \"" + object().Path() + "\": ";
    bool ok = true;
    // Only logs and clears `ok`, so one start lists all the faults in the scene data and not just
    // the first.
    auto fault = [&](const std::string& what) {
        engine::Log::Error(where + what + "; the arena does not start");
        ok = false;
    };
    // Starts as false for an empty list, where the loop would otherwise leave it true with no
    // place naming a template.
    bool everyPlaceNamesOne = !spawns.empty();
    for (const SurvivalSpawn& s : spawns) everyPlaceNamesOne = everyPlaceNamesOne && s.soldier;
    if (!soldier && !everyPlaceNamesOne) fault("soldier names no template");
    if (!player) fault("player is not set");
    if (!soldiers) fault("soldiers is not set");
    if (spawns.empty()) fault("spawns is empty");
    for (std::size_t i = 0; i < spawns.size(); ++i) {
        const SurvivalSpawn& s = spawns[i];
        const std::string at = "spawns[" + std::to_string(i) + "].";
        if (!s.point) fault(at + "point is not set");
        // Tested as a number because scene data can hold a value outside the enum. The route is
        // tested only for types that move, so a Static place may leave it unset.
        const auto type = static_cast<int32_t>(s.enemyType);
        if (type < 0 || type > 2)
            fault(at + "enemyType " + std::to_string(type) +
                  " is none of Static (0), HalfDynamic (1), FullDynamic (2)");
        else if (s.enemyType != EnemyType::Static && (!s.route || s.route->WaypointCount() == 0))
            fault(at + "route is not set or has no waypoints, and a soldier of type " +
                  std::to_string(type) + " runs one");
    }
    // A first wave of 0 soldiers would count as over the moment it began.
    if (firstWaveSize < 1) fault("firstWaveSize " + std::to_string(firstWaveSize) + " is below 1");
    if (wavesPerExtraEnemy < 1)
        fault("wavesPerExtraEnemy " + std::to_string(wavesPerExtraEnemy) + " is below 1");
    if (firstWaveHealth < 1)
        fault("firstWaveHealth " + std::to_string(firstWaveHealth) + " is below 1");
    // Written as a negated comparison so that NaN, which fails every comparison, is refused too;
    // the delays below are tested the same way.
    if (!(healthGrowth >= 0) || !std::isfinite(healthGrowth))
        fault("healthGrowth " + std::to_string(healthGrowth) + " is not a share of 0 or more");
    const std::pair<const char*, float> delays[] = {{"firstWaveDelay", firstWaveDelay},
                                                    {"waveDelay", waveDelay},
                                                    {"spawnInterval", spawnInterval},
                                                    {"reinforcementDelay", reinforcementDelay}};
    for (const auto& [name, seconds] : delays)
        if (!(seconds >= 0) || !std::isfinite(seconds))
            fault(std::string(name) + " " + std::to_string(seconds) + " is not 0 seconds or more");
    return ok;
}
