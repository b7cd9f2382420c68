/*
 * Sends pooled rounds at targets and checks what each contact does to the round, the target, the
 * log, the sounds and the particle bursts. Some tests hand a contact straight to the world with
 * DispatchTriggerEnter, which isolates the rules. Others let the round fly through frames, so that
 * collision detection has to find the contact itself. The fixture fills the pools in its
 * constructor, and every test of flight or contact takes its rounds from there. The pane tests at
 * the end call ApplyDamage directly and need no round.
 */
#include "weapons/projectile_move_script.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/motion/particles.h"
#include "engine/physics/physics.h"
#include "player/player_health.h"
#include "weapons/breakable_object.h"
#include "weapons/object_pooler.h"
#include "weapons_fixture.h"

namespace {

using engine::SceneObject;

// Rounds from a pool of the test template (60 units per second, 50 damage), the player with
// its health, and targets built per test.
class ProjectileTest : public weapons_test::StageTest {
protected:
    ProjectileTest() {
        player->object().SetTag("Player");
        playerHealth = player->object().AddBehaviour<PlayerHealth>();
        engine::Scene* s = world.LoadSceneFromText("Gameplay", R"({"objects": [
            {"name": "Pool", "behaviours": [{"type": "ObjectPooler", "poolObjectParams": [
                {"ObjectToPool": "TestRound", "poolAmount": 2},
                {"ObjectToPool": "StillRound", "poolAmount": 1},
                {"ObjectToPool": "TestRound", "poolAmount": 1}]}]}]})");
        pooler = s->Find("Pool")->Get<ObjectPooler>();
        // The pools are filled in the pooler's first frame. Without it GetNextObjectInPool would
        // return null, and Fire uses the result unchecked.
        Frames(1);
    }

    // The next round of pool 0, set at `from` flying along +Z, as a shooter does.
    ProjectileMoveScript* Fire(glm::vec3 from = {0, 0, 0}) {
        // Pool 0 holds two copies handed out in turn, so a third call returns the first round
        // again, even if it is still flying. A pointer kept from the first call then refers to the
        // reused round.
        SceneObject* o = pooler->GetNextObjectInPool(0);
        PlaceProjectile(*o, from, glm::quat(1, 0, 0, 0));
        return o->Get<ProjectileMoveScript>();
    }
    // A thin glass pane across the line of fire at depth `z`.
    BreakableObject* AddPane(const std::string& name, float z, bool shards = true) {
        SceneObject* o = world.CreateObject(name);
        o->SetActive(false);  // set up before its first activation
        o->SetTag("Glass");
        o->transform().SetPosition({0, 0, z});
        o->AddBehaviour<engine::MeshRenderer>();
        auto* box = o->AddBehaviour<engine::BoxCollider>();
        // The front face lies 0.01 before the pane's own depth; the burst test relies on that
        // number.
        box->size = {4, 4, 0.02f};
        o->AddBehaviour<engine::AudioSource>()->SetClip(engine::Assets::FindClip("glass_break"));
        if (shards) {
            auto* ps = o->AddBehaviour<engine::ParticleSystem>();
            // Neither activation nor looping may emit anything, because the break test expects no
            // particles until the pane breaks and a fixed number afterwards.
            ps->playOnAwake = false;
            ps->looping = false;
            ps->emissionRate = 12.4f;
            ps->startLifetime = 0.5f;
        }
        auto* pane = o->AddBehaviour<BreakableObject>();
        o->SetActive(true);
        return pane;
    }
    // Gives an enemy of the stage a solid body across the line of fire.
    EnemyBehaviour* SolidEnemy(const std::string& name, float z, bool crouched, bool boss = false) {
        EnemyBehaviour* e = AddEnemy(name, 0.5f, z);
        e->isBoss = boss;
        auto* capsule = e->object().AddBehaviour<engine::CapsuleCollider>();
        capsule->center = {0, 1, 0};
        // The posture decides the outcome of a contact: a crouched enemy keeps its 100 health and
        // lets the round through, unless it is a boss.
        HealthOf(e).UpdateHealthBarPos(crouched);
        return e;
    }
    int Sounds(const std::string& clip) const {
        // Counts over everything the device has recorded so far, so a caller with earlier contacts
        // must compare against a count taken beforehand.
        int n = 0;
        for (const auto& e : engine::Audio::NullDevice().events) n += e.clip == clip;
        return n;
    }

    PlayerHealth* playerHealth = nullptr;
    ObjectPooler* pooler = nullptr;
};

TEST_F(ProjectileTest, ContactRulesByTagWithInvincibilityReadBeforeTheDamage) {
    struct Case {
        const char* name;
        std::function<SceneObject*()> target;
        bool stops;
        bool hitHiyt;
        std::function<void(SceneObject&)> check;
    };
    // Each row tells whether the contact stops the round and whether it logs the player line.
    // Numbers follow from 50 damage: an enemy drops from 100 to 50, a pane from 150 to 100. The
    // rows that carry a tag without the matching behaviour show that the tag alone is no reason to
    // stop.
    const std::vector<Case> cases{
        {"standing enemy", [&] { return &SolidEnemy("Standing", 50, false)->object(); }, true,
         false, [](SceneObject& o) { EXPECT_EQ(o.Get<EnemyHealth>()->health, 50); }},
        {"crouched enemy", [&] { return &SolidEnemy("Crouched", 50, true)->object(); }, false,
         false, [](SceneObject& o) { EXPECT_EQ(o.Get<EnemyHealth>()->health, 100); }},
        {"crouched boss", [&] { return &SolidEnemy("Boss", 50, true, true)->object(); }, true,
         false, [](SceneObject& o) { EXPECT_EQ(o.Get<EnemyHealth>()->health, 50); }},
        {"enemy without health",
         [&] {
             SceneObject* o = world.CreateObject("Decoy");
             o->SetTag("Enemy");
             return o;
         },
         false, false, [](SceneObject&) {}},
        {"glass pane", [&] { return &AddPane("Pane", 50)->object(); }, false, false,
         [](SceneObject& o) { EXPECT_FLOAT_EQ(o.Get<BreakableObject>()->hitPoints, 100); }},
        {"glass without a pane",
         [&] {
             SceneObject* o = world.CreateObject("Mirror");
             o->SetTag("Glass");
             return o;
         },
         false, false, [](SceneObject&) {}},
        {"wall", [&] { return world.CreateObject("Wall"); }, false, false, [](SceneObject&) {}},
        {"player without health",
         [&] {
             SceneObject* o = world.CreateObject("Dummy");
             o->SetTag("Player");
             return o;
         },
         false, true, [](SceneObject&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* target = c.target();
        Frames(2);  // first frames of the target: postures are in force
        // Round and target stand 100 units apart and no frame runs before the dispatch, so the
        // contact handed in below is the only one between them.
        ProjectileMoveScript* round = Fire({0, 0, -50});
        const std::size_t logBefore = capture.log.size();
        const int soundsBefore = Sounds("round_hit");
        world.DispatchTriggerEnter(round->object(), *target);
        EXPECT_EQ(Sounds("round_hit"), soundsBefore + 1);
        // Must abort the test on failure, since the next line indexes the log at the old size.
        ASSERT_GE(capture.log.size(), logBefore + 1);
        EXPECT_EQ(capture.log[logBefore].text, "Collided");
        // This counts over the whole log, not just this case. The player row therefore has to stay
        // last: its line would make the count positive for any row after it.
        EXPECT_EQ(CountExact("hit hiyt") > 0, c.hitHiyt);
        EXPECT_EQ(round->object().ActiveSelf(), !c.stops);
        EXPECT_EQ(round->speed, c.stops ? 0 : 60);
        c.check(*target);
        target->SetActive(false);
    }
}

TEST_F(ProjectileTest, ThePlayerIsHurtOnceWhileRisenAndNotInCover) {
    AddEnemy("Foe", 0.5f);
    StandUp(0.5f);
    ProjectileMoveScript* round = Fire({0, 1, -5});
    round->damage = 10;
    const int before = playerHealth->health;
    world.DispatchTriggerEnter(round->object(), player->object());
    EXPECT_EQ(playerHealth->health, before - 10);
    EXPECT_EQ(CountExact("Collided"), 1);
    EXPECT_EQ(CountExact("hit hiyt"), 1);
    EXPECT_FALSE(round->object().ActiveSelf());

    Release();
    Frames(2);  // in cover: invincible
    // This is the pool's other copy, so the damage of 10 set above does not apply to it. The
    // contact is still logged, but health stays put and the round flies on.
    ProjectileMoveScript* next = Fire({0, 1, -5});
    world.DispatchTriggerEnter(next->object(), player->object());
    EXPECT_EQ(playerHealth->health, before - 10);
    EXPECT_TRUE(next->object().ActiveSelf());
    EXPECT_EQ(CountExact("hit hiyt"), 2);
}

TEST_F(ProjectileTest, InFlightItPassesCrouchedEnemiesAndGlassAndStopsInAStandingEnemy) {
    EnemyBehaviour* crouched = SolidEnemy("Crouched", 5, true);
    BreakableObject* first = AddPane("First", 8);
    BreakableObject* second = AddPane("Second", 9);
    EnemyBehaviour* standing = SolidEnemy("Standing", 12, false);
    Frames(2);
    ProjectileMoveScript* round = Fire();
    Frames(20);  // a third of a second at 60 units per second: 20 units
    EXPECT_EQ(HealthOf(crouched).health, 100);
    EXPECT_FLOAT_EQ(first->hitPoints, 100);
    EXPECT_FLOAT_EQ(second->hitPoints, 100);
    EXPECT_EQ(HealthOf(standing).health, 50);
    EXPECT_FALSE(round->object().ActiveSelf());
    EXPECT_NEAR(round->object().transform().Position().z, 12, 1.5f);
    // One line for each of the four targets on the path, at depths 5, 8, 9 and 12: passing through
    // a target must not report it twice.
    EXPECT_EQ(CountExact("Collided"), 4);
}

// The exact loss of 50 per shot checks both directions: a missed wall would cost nothing, and a
// crossing reported twice would cost 100. The huge hit points keep the pane from breaking during
// the 30 shots.
TEST_F(ProjectileTest, AFastRoundAtLongFramesNeverTunnelsThroughAThinTarget) {
    auto* wall = world.CreateObject("Thin")->AddBehaviour<engine::BoxCollider>();
    wall->object().SetTag("Glass");
    wall->size = {2, 2, 0.3f};
    wall->object().transform().SetPosition({0, 0, 20});
    auto* pane = wall->object().AddBehaviour<BreakableObject>();
    pane->hitPoints = 1e6f;
    world.Frame(1.0 / 30);
    for (int shot = 0; shot < 30; ++shot) {
        SCOPED_TRACE(shot);
        // Start points spread over a frame's travel, so every phase of the crossing is tried.
        ProjectileMoveScript* round = Fire({0, 0, -static_cast<float>(shot) * 0.23f});
        // At 200 units per second a frame of 1/30 s covers about 6.67 units, while the wall is 0.3
        // thick. Looking only at where the round ends each frame would miss it for most start
        // points.
        round->speed = 200;
        const float before = pane->hitPoints;
        for (int f = 0; f < 8; ++f) world.Frame(1.0 / 30);
        EXPECT_FLOAT_EQ(pane->hitPoints, before - 50);
        // Glass does not stop a round, so it would otherwise still be flying during the next shot.
        round->object().SetActive(false);
    }
}

TEST_F(ProjectileTest, AStoppedRoundFliesAtItsTemplateSpeedWhenHandedOutAgain) {
    ProjectileMoveScript* round = Fire();
    EXPECT_EQ(Sounds("round_fired"), 1);
    world.DispatchTriggerEnter(round->object(), SolidEnemy("E", 50, false)->object());
    ASSERT_FALSE(round->object().ActiveSelf());
    EXPECT_EQ(round->speed, 0);
    Fire();  // the other round of the pool
    ProjectileMoveScript* again = Fire({0, 0, 0});
    // With two copies in the pool, the third request comes back to the stopped one. Its speed was
    // set to 0 by the hit, so the 60 below shows that handing it out again restores the template's
    // value.
    ASSERT_EQ(again, round);
    EXPECT_EQ(again->speed, 60);
    EXPECT_EQ(Sounds("round_fired"), 3);
    Frames(30);
    EXPECT_NEAR(again->object().transform().Position().z, 30, 1e-3f);

    // A template speed of 0 never moves.
    SceneObject* still = pooler->GetNextObjectInPool(1);
    still->transform().SetPosition({3, 0, 0});
    Frames(30);
    EXPECT_EQ(still->transform().Position(), glm::vec3(3, 0, 0));
}

// Rounds flying at 200 units a second through long frames meet what stands at depth 20: each
// contact bursts where the round met the surface, sparks on what is not alive and a body burst
// on soldiers, also on one crouched in cover that the round passes through.
TEST_F(ProjectileTest, EveryContactBurstsWhereTheRoundMetTheSurface) {
    ImpactEffects* fx = AddImpactEffects();
    struct Case {
        const char* name;
        std::function<SceneObject*()> target;
        bool body;
    };
    const std::vector<Case> cases{
        {"wall",
         [&] {
             SceneObject* o = world.CreateObject("Wall");
             o->AddBehaviour<engine::BoxCollider>()->size = {4, 4, 0.3f};
             return o;
         },
         false},
        {"glass pane", [&] { return &AddPane("Pane", 20)->object(); }, false},
        {"standing enemy", [&] { return &SolidEnemy("Standing", 20, false)->object(); }, true},
        {"crouched enemy", [&] { return &SolidEnemy("Crouched", 20, true)->object(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneObject* target = c.target();
        // An enemy's capsule is centred 1 above its object, so lowering the object by 1 puts the
        // centre on the line of fire at height 0.
        target->transform().SetPosition({0, target->CompareTag("Enemy") ? -1.0f : 0.0f, 20});
        world.Frame(1.0 / 30);
        // Drops the particles of the previous case, so that the count and the first particle below
        // belong to this contact.
        fx->sparks->Clear();
        fx->bodyHits->Clear();
        // From 0.37 the round's frames end near 7.04, 13.70 and 20.37. It crosses the surface in
        // mid-frame, so a burst placed at the end of the step would miss the tolerance of 0.05.
        ProjectileMoveScript* round = Fire({0, 0, 0.37f});
        round->speed = 200;
        for (int f = 0; f < 6; ++f) world.Frame(1.0 / 30);
        const engine::ParticleSystem& burst = c.body ? *fx->bodyHits : *fx->sparks;
        const engine::ParticleSystem& other = c.body ? *fx->sparks : *fx->bodyHits;
        EXPECT_EQ(other.particleCount(), 0);
        ASSERT_EQ(burst.particleCount(), fx->particlesPerHit);
        // Where it was emitted: flown back out of the surface for the frames since.
        const engine::Particle& p = burst.Particles()[0];
        // Undoes straight flight at constant velocity. If the bursts were given gravity or drag,
        // this would no longer yield the point of emission.
        const glm::vec3 origin = p.position - p.velocity * p.age;
        // Half the thickness is taken off depth 20: 19.5 for the capsule, 19.85 for the wall,
        // 19.99 for the pane. The wall is recognised by the first letter of its case name, so
        // renaming it changes the expected value.
        const float face = c.body ? 20 - 0.5f : 20 - (c.name[0] == 'w' ? 0.15f : 0.01f);
        EXPECT_NEAR(origin.z, face, 0.05f);
        EXPECT_NEAR(origin.x, 0, 0.05f);
        EXPECT_LT(p.velocity.z, 0) << "thrown back towards the shooter";
        round->object().SetActive(false);
        target->SetActive(false);
    }
}

class BreakableObjectTest : public ProjectileTest {};

TEST_F(BreakableObjectTest, ThirdHitOfFiftyBreaksOnceAndTheShardsClearThePaneAway) {
    BreakableObject* pane = AddPane("Pane", 10);
    int breaks = 0;
    pane->OnBreak.AddListener([&] { ++breaks; });
    Frames(1);
    // The pane is destroyed during this test. This reference turns false then, whereas the raw
    // pointers must not be used after the last frames.
    engine::Ref<SceneObject> alive(&pane->object());
    auto* shards = pane->object().Get<engine::ParticleSystem>();
    // A pane starts with 150 hit points, so these hits leave 100 and 50. The third brings it to
    // exactly 0, which already counts as broken.
    for (int hit = 1; hit <= 2; ++hit) {
        pane->ApplyDamage(50);
        EXPECT_FALSE(pane->broken) << "hit " << hit;
    }
    EXPECT_EQ(shards->particleCount(), 0);
    pane->ApplyDamage(50);
    EXPECT_TRUE(pane->broken);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(shards->particleCount(), 12);  // the emission rate, rounded
    EXPECT_FALSE(pane->object().Get<engine::MeshRenderer>()->Enabled());
    EXPECT_FALSE(pane->object().Get<engine::BoxCollider>()->Enabled());
    const auto* source = pane->object().Get<engine::AudioSource>();
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_GE(source->pitch, 0.95f);
    EXPECT_LE(source->pitch, 1.0f);

    // Later hits still count down, and break nothing again.
    pane->ApplyDamage(50);
    EXPECT_FLOAT_EQ(pane->hitPoints, -50);
    EXPECT_EQ(breaks, 1);
    EXPECT_EQ(shards->particleCount(), 12);

    // The shards live 0.5 s; the pane goes at the first look after the last one died.
    Frames(29);
    // 29 frames are about 0.48 s, just short of the shards' 0.5 s. The 12 frames that follow leave
    // room for the pane's next look at its particles.
    EXPECT_TRUE(alive);
    Frames(12);
    EXPECT_FALSE(alive);
}

TEST_F(BreakableObjectTest, APaneWithoutShardsBreaksButStays) {
    BreakableObject* pane = AddPane("Plain", 10, false);
    Frames(1);
    engine::Ref<SceneObject> alive(&pane->object());
    pane->ApplyDamage(200);
    EXPECT_TRUE(pane->broken);
    // Two seconds, well beyond the 41 frames in which a pane with shards disappears.
    Frames(120);
    EXPECT_TRUE(alive);
}

}  // namespace
