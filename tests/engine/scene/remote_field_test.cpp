/*
 * Checks a link that reaches a number member of another behaviour by its registered name,
 * converting between the link's type and the member's. One small behaviour supplies the members, a
 * second gives scene data a wrong candidate to pass over, and a third carries links that the
 * loader fills in. The tests set links up by hand first, then through scene text. Across them a
 * bad field name costs one error line and reads 0, while a malformed link makes the load throw.
 */
#include "engine/scene/remote_field.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/scene/registry.h"
#include "support/world_fixture.h"

namespace {

class RfHolder : public engine::Behaviour {
    IC_BEHAVIOUR(RfHolder)
public:
    int32_t health = 40;
    float armour = 2.5f;
    bool alive = true;
    int32_t kills() const { return kills_; }

private:
    int32_t kills_ = 3;  // run-time state: watches see it, scene data may not set it
};
IC_REGISTER(RfHolder, t) {
    t.Field("health", &RfHolder::health);
    t.Field("armour", &RfHolder::armour);
    t.Field("alive", &RfHolder::alive);
    t.State("kills", &RfHolder::kills_);
    // Computed from health on each read and has no member behind it, so a write through a link has
    // nowhere to go.
    t.State("twice", [](const RfHolder& h) { return h.health * 2; });
}

class RfOther : public engine::Behaviour {
    IC_BEHAVIOUR(RfOther)
public:
    float speed = 1;
};
IC_REGISTER(RfOther, t) {
    t.Field("speed", &RfOther::speed);
}

class RfReader : public engine::Behaviour {
    IC_BEHAVIOUR(RfReader)
public:
    engine::RemoteField<int32_t> link;
    engine::RemoteField<float> floatLink;
};
IC_REGISTER(RfReader, t) {
    t.Field("link", &RfReader::link);
    t.Field("floatLink", &RfReader::floatLink);
}

class RemoteFieldTest : public testing_support::WorldTest {
protected:
    // Counts error-level lines only. Tests compare the count with 1 to prove that repeated reads
    // do not repeat the line.
    int ErrorsContaining(const std::string& part) const {
        int n = 0;
        for (const auto& l : capture.log)
            n += l.level == engine::LogLevel::Error && l.text.find(part) != std::string::npos;
        return n;
    }
};

TEST_F(RemoteFieldTest, ReadsAndWritesMembersOfAnyNumberTypeByName) {
    auto* holder = world.CreateObject("Soldier")->AddBehaviour<RfHolder>();
    engine::RemoteField<int32_t> i;
    engine::RemoteField<float> f;
    EXPECT_EQ(i.Value(), 0);  // no target
    // A write with no target is dropped; the zero error count at the end of the test covers this
    // line too.
    i.Value(5);
    i.targetScript = holder;
    f.targetScript = holder;

    // Both links name the same member, so a write through one shows up in the other and in the
    // holder itself.
    i.fieldName = f.fieldName = "health";
    EXPECT_EQ(i.Value(), 40);
    EXPECT_FLOAT_EQ(f.Value(), 40);
    i.Value(0);
    EXPECT_EQ(holder->health, 0);
    f.Value(12.75f);  // a float written into an integer field drops the fraction
    EXPECT_EQ(holder->health, 12);

    i.fieldName = f.fieldName = "armour";
    // Reading 2.5 through an integer link drops the fraction, giving 2.
    EXPECT_EQ(i.Value(), 2);
    EXPECT_FLOAT_EQ(f.Value(), 2.5f);
    f.Value(7.5f);
    EXPECT_FLOAT_EQ(holder->armour, 7.5f);

    i.fieldName = "alive";
    EXPECT_EQ(i.Value(), 1);
    i.Value(0);
    EXPECT_FALSE(holder->alive);

    // Run-time state is reached too; computed state is read-only.
    i.fieldName = "kills";
    EXPECT_EQ(i.Value(), 3);
    i.Value(9);
    EXPECT_EQ(holder->kills(), 9);
    i.fieldName = "twice";
    // Health was left at 12 by the write of 12.75, so the computed value is 24. The write of 1
    // below must leave that 12 alone.
    EXPECT_EQ(i.Value(), 24);
    i.Value(1);
    EXPECT_EQ(holder->health, 12);

    // A destroyed target reads 0 like no target at all.
    world.Destroy(&holder->object());
    // From here on holder must not be dereferenced; only the link may be asked about its target.
    Frames(1);
    EXPECT_EQ(i.Value(), 0);
    EXPECT_EQ(ErrorsContaining("remote field"), 0);
}

TEST_F(RemoteFieldTest, AFieldNameThatDoesNotExistIsOneLineAndReadsZero) {
    auto* holder = world.CreateObject("Soldier")->AddBehaviour<RfHolder>();
    engine::RemoteField<int32_t> link;
    link.targetScript = holder;
    link.fieldName = "helth";
    // Five reads and five writes all miss, yet only one line is expected in total.
    for (int n = 0; n < 5; ++n) {
        EXPECT_EQ(link.Value(), 0);
        link.Value(3);
    }
    EXPECT_EQ(holder->health, 40);
    EXPECT_EQ(ErrorsContaining("RfHolder on \"Soldier\" has no field \"helth\""), 1);
    // The same link works again once its name is corrected, so an earlier failure must not stick
    // to it.
    link.fieldName = "health";
    EXPECT_EQ(link.Value(), 40);
}

TEST_F(RemoteFieldTest, SceneDataPicksTheBehaviourThatHasTheField) {
    // RfOther comes first on Soldier and has no health, so a link without scriptType has to look
    // past it to RfHolder. With scriptType given, only that type counts: RfOther lacks health even
    // though its neighbour has it.
    world.LoadSceneFromText("Yard", R"({"objects": [
        {"name": "Soldier", "behaviours": [{"type": "RfOther"}, {"type": "RfHolder", "health": 70}]},
        {"name": "Bar", "behaviours": [{"type": "RfReader",
            "link": {"targetScript": "Soldier", "fieldName": "health"},
            "floatLink": {"targetScript": "Soldier", "scriptType": "RfOther", "fieldName": "speed"}}]},
        {"name": "Typo", "behaviours": [{"type": "RfReader",
            "link": {"targetScript": "Soldier", "fieldName": "helth"},
            "floatLink": {"targetScript": "Soldier", "scriptType": "RfOther", "fieldName": "health"}}]}
    ]})");
    auto* bar = world.FindByPath("Yard:Bar")->Get<RfReader>();
    EXPECT_EQ(bar->link.Value(), 70);
    // The scene data sets no speed, so this is the member's initial value.
    EXPECT_FLOAT_EQ(bar->floatLink.Value(), 1);

    // Each bad name is one line that names the file, the object and the field, and it reads 0,
    // however often it is read.
    auto* typo = world.FindByPath("Yard:Typo")->Get<RfReader>();
    Frames(3);
    for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(typo->link.Value(), 0);
        EXPECT_EQ(typo->floatLink.Value(), 0);
    }
    EXPECT_EQ(
        ErrorsContaining(
            R"(Yard.json: object "Typo", field "RfReader.link": no behaviour on "Soldier" has a field "helth"; it reads 0)"),
        1);
    EXPECT_EQ(ErrorsContaining(
                  R"(field "RfReader.floatLink": RfOther on "Soldier" has no field "health")"),
              1);
    // These broader counts rule out a second, differently worded line for either link.
    EXPECT_EQ(ErrorsContaining("has no field"), 1);
    EXPECT_EQ(ErrorsContaining("has a field"), 1);
}

TEST_F(RemoteFieldTest, MalformedSceneDataFailsTheLoad) {
    struct Case {
        const char* link;
        const char* problem;
    };
    // Each case pairs a link value with text its error must contain. RfReader is a registered type
    // but is not on Soldier, so it fails differently from the unknown type Nope.
    const Case cases[] = {
        {R"("Soldier")", "expected {\"targetScript\""},
        {R"({"targetScript": "Soldier", "fieldName": 3})", "expected text"},
        {R"({"targetScript": "Soldier", "field": "health"})", "unknown field"},
        {R"({"targetScript": "Soldier", "scriptType": "Nope", "fieldName": "health"})",
         "no behaviour type \"Nope\""},
        {R"({"targetScript": "Soldier", "scriptType": "RfReader", "fieldName": "health"})",
         "has no RfReader"},
        {R"({"targetScript": "Nowhere", "fieldName": "health"})", "no object at path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        const std::string text =
            std::string(R"({"objects": [{"name": "Soldier", "behaviours": [{"type": "RfHolder"}]},
            {"name": "Bar", "behaviours": [{"type": "RfReader", "link": )") +
            c.link + "}]}]}";
        try {
            world.LoadSceneFromText("Bad", text);
            ADD_FAILURE() << "loaded";
        } catch (const engine::SceneDataError& e) {
            // The error names the object that holds the link, not the one it points to.
            EXPECT_EQ(e.object, "Bar");
            // A prefix match, so a longer path below the link field also passes.
            EXPECT_EQ(e.field.rfind("RfReader.link", 0), 0u) << e.field;
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
    }
}

}  // namespace
