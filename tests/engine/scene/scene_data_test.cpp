// Scene data: every field kind, the checks on bad values, references, templates and overrides.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/scene/registry.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

using engine::Behaviour;
using engine::Ref;
using engine::SceneDataError;
using engine::SceneObject;

// Loads scenes from JSON text into a world and checks what comes out, using probe behaviours whose
// registered fields cover numbers, text, vectors, an enum, references, lists and records. A good
// load is read back by object path; a bad one must throw SceneDataError, whose file, object and
// field are compared with a table. SdProbe::awakes is static and carries over between tests, so
// they compare it with a reading taken just before and not with zero. The template tests need a
// world whose assets directory is the data folder beside this source. The last part registers two
// classes under one name and checks which one a lookup returns.
enum class SdMode { First = 0, Second = 1, Third = 2 };

// A plain record, not a behaviour: it has no IC_REGISTER block and describes its fields through
// the static Describe instead.
struct SdRec {
    int32_t count = 0;
    std::string name;
    Ref<SceneObject> who;
    // These strings are the JSON keys and also the tail of error paths: a bad "who" in the second
    // element of recs is reported as SdProbe.recs[1].who.
    static void Describe(engine::RecordBuilder<SdRec>& r) {
        r.Field("count", &SdRec::count).Field("name", &SdRec::name).Field("who", &SdRec::who);
    }
};

// A second behaviour type, so that a typed reference has something to match or miss: "other" must
// name an object that carries an SdOther, or the load fails.
class SdOther : public Behaviour {
    IC_BEHAVIOUR(SdOther)
public:
    int32_t n = 0;
};

class SdProbe : public Behaviour {
    IC_BEHAVIOUR(SdProbe)
public:
    // Counts Awake calls over all instances and is not reset by the tests, so only differences
    // between two readings mean anything.
    static inline int awakes = 0;
    // The non-zero default shows that a field left out of the JSON keeps its initial value;
    // Root/Off sets no "i" and must still read 7.
    int32_t i = 7;
    float f = 0.5f;
    double d = 0;
    bool b = false;
    std::string s = "default";
    glm::vec2 v2{0};
    glm::vec3 v3{0};
    glm::vec4 v4{0};
    // Written in scene data as its number, so "mode": 2 gives Third; the registry reports the kind
    // as "integer".
    SdMode mode = SdMode::First;
    Ref<SceneObject> obj;
    // The JSON value is an object path, as for obj, but the reference resolves to the SdOther on
    // that object.
    Ref<SdOther> other;
    std::vector<int32_t> ints;
    std::vector<Ref<SceneObject>> objs;
    SdRec rec;
    std::vector<SdRec> recs;

    void Awake() override { ++awakes; }
};

IC_REGISTER(SdOther, t) {
    t.Field("n", &SdOther::n);
}

// A key that is not listed here is rejected as an unknown field, so a member added to SdProbe must
// be added here before scene text can set it.
IC_REGISTER(SdProbe, t) {
    t.Field("i", &SdProbe::i)
        .Field("f", &SdProbe::f)
        .Field("d", &SdProbe::d)
        .Field("b", &SdProbe::b)
        .Field("s", &SdProbe::s)
        .Field("v2", &SdProbe::v2)
        .Field("v3", &SdProbe::v3)
        .Field("v4", &SdProbe::v4)
        .Field("mode", &SdProbe::mode)
        .Field("obj", &SdProbe::obj)
        .Field("other", &SdProbe::other)
        .Field("ints", &SdProbe::ints)
        .Field("objs", &SdProbe::objs)
        .Field("rec", &SdProbe::rec)
        .Field("recs", &SdProbe::recs);
}

// Built from __FILE__, so the folder is found beside this source and not through the working
// directory, as long as the compiler was given an absolute path.
std::filesystem::path DataDir() {
    return std::filesystem::path(__FILE__).parent_path() / "data";
}

class SceneDataTest : public testing_support::WorldTest {
protected:
    // Null has two causes, no object at the path or an object without an SdProbe, so check the
    // result before reading fields through it.
    SdProbe* ProbeAt(const std::string& path) {
        SceneObject* o = world.FindByPath(path);
        return o ? o->Get<SdProbe>() : nullptr;
    }
};

TEST_F(SceneDataTest, EveryFieldKindLoads) {
    // Root stands between Early and Late and refers to both, so its references can resolve only
    // after the whole file's objects exist. The numbers sit at limits: -2147483648 and 2147483647
    // are the ends of int32_t, and 1e300 would overflow a float (about 3.4e38 at most), so d must
    // be read as a double throughout.
    world.LoadSceneFromText("All", R"({"objects": [
        {"name": "Early", "tag": "Spot", "position": [1, 2, 3], "rotation": [0, 90, 0], "scale": [2, 2, 2],
         "behaviours": [{"type": "SdOther", "n": 4}]},
        {"name": "Root", "behaviours": [{"type": "SdProbe",
            "i": -2147483648, "f": 1.25, "d": 1e300, "b": true, "s": "text",
            "v2": [1, 2], "v3": [1, 2.5, -3], "v4": [0, 0, 0, 1], "mode": 2,
            "obj": "Late/Deep", "other": "Early",
            "ints": [1, 2, 2147483647], "objs": ["Late", "Root", null, "Early"],
            "rec": {"count": 3, "name": "r", "who": "Late/Deep"},
            "recs": [{"count": 1}, {"name": "two", "who": "Early"}]}],
         "children": [{"name": "Off", "active": false,
                       "behaviours": [{"type": "SdProbe", "enabled": false, "s": "off"}]}]},
        {"name": "Late", "children": [{"name": "Deep"}]}
    ]})");
    SdProbe* p = ProbeAt("Root");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->i, INT32_MIN);
    EXPECT_FLOAT_EQ(p->f, 1.25f);
    EXPECT_DOUBLE_EQ(p->d, 1e300);
    EXPECT_TRUE(p->b);
    EXPECT_EQ(p->s, "text");
    EXPECT_EQ(p->v2, glm::vec2(1, 2));
    EXPECT_EQ(p->v3, glm::vec3(1, 2.5f, -3));
    EXPECT_EQ(p->v4, glm::vec4(0, 0, 0, 1));
    EXPECT_EQ(p->mode, SdMode::Third);
    // Forward and backward references within the file.
    EXPECT_EQ(p->obj.get(), world.FindByPath("Late/Deep"));
    EXPECT_EQ(p->other.get(), world.FindByPath("Early")->Get<SdOther>());
    EXPECT_EQ(p->ints, (std::vector<int32_t>{1, 2, 2147483647}));
    ASSERT_EQ(p->objs.size(), 4u);
    EXPECT_EQ(p->objs[0].get(), world.FindByPath("Late"));
    // An object may refer to itself: "Root" appears in a list held by Root's own probe.
    EXPECT_EQ(p->objs[1].get(), &p->object());
    // A null element keeps its slot as an empty reference. The list stays at four entries and
    // "Early" stays at index 3.
    EXPECT_FALSE(p->objs[2]);
    EXPECT_EQ(p->objs[3].get(), world.FindByPath("Early"));
    EXPECT_EQ(p->rec.count, 3);
    EXPECT_EQ(p->rec.name, "r");
    EXPECT_EQ(p->rec.who.get(), world.FindByPath("Late/Deep"));
    ASSERT_EQ(p->recs.size(), 2u);
    EXPECT_EQ(p->recs[0].count, 1);
    // The first record gives only "count", so its name keeps the default of SdRec; the second
    // gives no count in the same way.
    EXPECT_EQ(p->recs[0].name, "");
    EXPECT_EQ(p->recs[1].name, "two");
    EXPECT_EQ(p->recs[1].who.get(), world.FindByPath("Early"));

    SceneObject* early = world.FindByPath("Early");
    EXPECT_EQ(early->Tag(), "Spot");
    EXPECT_EQ(early->Get<SdOther>()->n, 4);
    // Early has no parent, so its world position equals the "position" given in the JSON.
    EXPECT_NEAR(glm::distance(early->transform().Position(), glm::vec3(1, 2, 3)), 0, 1e-6);
    EXPECT_NEAR(glm::distance(early->transform().LocalEulerAngles(), glm::vec3(0, 90, 0)), 0, 1e-3);
    EXPECT_EQ(early->transform().LocalScale(), glm::vec3(2));

    SceneObject* off = world.FindByPath("Root/Off");
    // "active" belongs to the object and "enabled" to the behaviour. They are separate flags, and
    // the path lookup above finds the object although it is inactive.
    EXPECT_FALSE(off->ActiveSelf());
    EXPECT_FALSE(off->Get<SdProbe>()->Enabled());
    EXPECT_EQ(off->Get<SdProbe>()->s, "off");
    EXPECT_EQ(off->Get<SdProbe>()->i, 7);  // unset fields keep their defaults

    // Fields read back as scene data (for watches and dumps).
    const engine::TypeInfo& type = engine::Registry::Of<SdProbe>();
    // Saving turns the resolved reference back into the path text it was loaded from.
    EXPECT_EQ(type.FindField("obj")->save(*p), "Late/Deep");
    EXPECT_EQ(type.FindField("ints")->save(*p), nlohmann::json::parse("[1, 2, 2147483647]"));
    EXPECT_EQ(type.FindField("rec")->save(*p)["count"], 3);
    EXPECT_EQ(type.FindField("mode")->kind, "integer");
    // Compared by address: lookup by name and lookup by class must return the same TypeInfo, not
    // an equal copy.
    EXPECT_EQ(engine::Registry::Get().Find("SdProbe"), &type);
    EXPECT_EQ(engine::Registry::Get().Find("NoSuchType"), nullptr);
}

// Each row puts one faulty behaviour on Holder/Item and loads it in Single mode over a scene that
// is already there. The error must name the exact place, and the loaded scene must come through
// untouched.
TEST_F(SceneDataTest, BadValuesFailTheLoadNamingFileObjectAndField) {
    struct Case {
        const char* behaviour;  // the behaviour entry of Holder/Item
        const char* field;      // the field the error names
        const char* problem;    // part of the message
    };
    // Some rows turn on how the number is read. 18446744073709551615 is 2^64 - 1, which would
    // become -1 if it were simply narrowed to 32 bits, so the range check must come before the
    // conversion. 4021e39 is about 4.0e42: finite as a double, so an integer field calls it a
    // non-integer, while a float field, which ends near 3.4e38, calls it out of range.
    const Case cases[] = {
        {R"({"type": "SdProbe", "i": 4021e39})", "SdProbe.i", "expected an integer"},
        {R"({"type": "SdProbe", "i": 3000000000})", "SdProbe.i",
         "outside the 32-bit integer range"},
        {R"({"type": "SdProbe", "i": -3000000000})", "SdProbe.i",
         "outside the 32-bit integer range"},
        {R"({"type": "SdProbe", "i": 18446744073709551615})", "SdProbe.i",
         "outside the 32-bit integer range"},
        {R"({"type": "SdProbe", "i": 1.5})", "SdProbe.i", "expected an integer"},
        {R"({"type": "SdProbe", "i": "3"})", "SdProbe.i", "expected an integer"},
        // The value is quoted cut short, never in the middle of a character.
        {R"({"type": "SdProbe", "i": "aéééééééééééééééééééééééé"})", "SdProbe.i",
         "found \"aééééééééééééééééé..."},
        {R"({"type": "SdProbe", "mode": 4021e39})", "SdProbe.mode", "expected an integer"},
        {R"({"type": "SdProbe", "f": 4021e39})", "SdProbe.f", "outside the range of a float"},
        {R"({"type": "SdProbe", "f": true})", "SdProbe.f", "expected a number"},
        {R"({"type": "SdProbe", "b": 1})", "SdProbe.b", "expected true or false"},
        {R"({"type": "SdProbe", "s": 5})", "SdProbe.s", "expected text"},
        {R"({"type": "SdProbe", "v3": [1, 2]})", "SdProbe.v3", "array of 3 numbers"},
        {R"({"type": "SdProbe", "v3": [1, "x", 3]})", "SdProbe.v3[1]", "expected a number"},
        {R"({"type": "SdProbe", "ints": [1, 2.5]})", "SdProbe.ints[1]", "expected an integer"},
        {R"({"type": "SdProbe", "ints": 3})", "SdProbe.ints", "expected an array"},
        {R"({"type": "SdProbe", "nope": 1})", "SdProbe.nope", "unknown field"},
        {R"({"type": "SdProbe", "obj": "Missing/Path"})", "SdProbe.obj",
         "no object at path \"Missing/Path\""},
        {R"({"type": "SdProbe", "obj": 5})", "SdProbe.obj", "object path"},
        {R"({"type": "SdProbe", "other": "Good"})", "SdProbe.other",
         "has no behaviour of the field's type"},
        {R"({"type": "SdProbe", "objs": ["Good", "Gone"]})", "SdProbe.objs[1]",
         "no object at path"},
        {R"({"type": "SdProbe", "rec": {"count": 1.5}})", "SdProbe.rec.count",
         "expected an integer"},
        {R"({"type": "SdProbe", "rec": {"bogus": 1}})", "SdProbe.rec.bogus", "unknown field"},
        {R"({"type": "SdProbe", "recs": [{"count": 1}, {"who": "Nowhere"}]})",
         "SdProbe.recs[1].who", "no object at path"},
        {R"({"type": "SdProbe", "enabled": 1})", "SdProbe.enabled", "expected true or false"},
        {R"({"type": "NoSuchType"})", "behaviours[0]", "unknown behaviour type \"NoSuchType\""},
        {R"({"i": 3})", "behaviours[0]", "needs \"type\""},
    };
    // Gives the failing Single loads something to lose: had one unloaded the old scenes before
    // checking the new text, Keep would be gone.
    world.LoadSceneFromText(
        "Keep", R"({"objects": [{"name": "Kept", "behaviours": [{"type": "SdProbe"}]}]})");
    // Read after Keep is loaded, so the probe on Kept is already behind this baseline.
    const int awakesBefore = SdProbe::awakes;
    for (const Case& c : cases) {
        // Adds the row's JSON to failure messages, since every row fails at the same source lines.
        SCOPED_TRACE(c.behaviour);
        // Good is a valid object placed before the faulty one. It lets ["Good", "Gone"] resolve
        // its first element, so the error lands on index 1, and it has no SdOther, which is what
        // the "other" row needs. If a failed load left half a scene behind, Good would be found
        // afterwards.
        const std::string text = std::string(R"({"objects": [
            {"name": "Good", "behaviours": [{"type": "SdProbe"}]},
            {"name": "Holder", "children": [{"name": "Item", "behaviours": [)") +
                                 c.behaviour + "]}]}]}";
        try {
            // The scene name "Bad" comes back in the error as the file "Bad.json", although the
            // text was never read from a file.
            world.LoadSceneFromText("Bad", text, engine::LoadSceneMode::Single);
            // Reached only if the load did not throw; without it a row that loads by mistake would
            // pass the catch block by.
            ADD_FAILURE() << "loaded";
        } catch (const SceneDataError& e) {
            EXPECT_EQ(e.file, "Bad.json");
            EXPECT_EQ(e.object, "Holder/Item");
            EXPECT_EQ(e.field, c.field);
            const std::string what = e.what();
            EXPECT_NE(what.find("Bad.json"), std::string::npos) << what;
            EXPECT_NE(what.find("\"Holder/Item\""), std::string::npos) << what;
            // The quotes matter: searching for a bare SdProbe.i would also match a message about
            // SdProbe.ints.
            EXPECT_NE(what.find(std::string("\"") + c.field + "\""), std::string::npos) << what;
            EXPECT_NE(what.find(c.problem), std::string::npos) << what;
            // With its default settings nlohmann's dump throws on invalid UTF-8, so a message cut
            // between the two bytes of an "é" fails here.
            EXPECT_NO_THROW(nlohmann::json(what).dump()) << "not valid UTF-8: " << what;
        }
        // Nothing of the bad scene exists or ran; the loaded scene is as it was.
        ASSERT_EQ(world.LoadedScenes().size(), 1u);
        // The ASSERT above leaves the test unless exactly one scene is loaded, so index 0 is
        // valid.
        EXPECT_EQ(world.LoadedScenes()[0]->Name(), "Keep");
        EXPECT_EQ(world.ActiveScene()->Name(), "Keep");
        EXPECT_EQ(world.FindByPath("Good"), nullptr);
        EXPECT_NE(world.FindByPath("Kept"), nullptr);
        EXPECT_EQ(SdProbe::awakes, awakesBefore);
        // The one probe is the one on Kept; a leftover from Good or Item would raise the count.
        EXPECT_EQ(world.FindAll<SdProbe>(true).size(), 1u);
    }
}

// Covers faults in the scene's own structure and not in behaviour fields. The error names the
// nearest object with a usable path, or an empty one at the top level.
TEST_F(SceneDataTest, BadObjectDescriptionsFailTheLoad) {
    struct Case {
        const char* text;
        const char* object;
        const char* field;
        const char* problem;
    };
    // A child without a name is reported on its parent "A", as it has no path of its own. "A/B" is
    // refused because the slash separates path steps. The last row is cut off in mid-object, and
    // the parse failure must still arrive as a SceneDataError and not as the JSON library's own
    // exception.
    const Case cases[] = {
        {R"({"objects": [{"name": "A", "colour": 1}]})", "A", "colour", "unknown key"},
        {R"({"objects": [{"name": "A", "position": [1, 2]}]})", "A", "position",
         "array of 3 numbers"},
        {R"({"objects": [{"name": "A", "active": "yes"}]})", "A", "active",
         "expected true or false"},
        {R"({"objects": [{"name": "A", "children": [{"tag": "x"}]}]})", "A", "",
         "non-empty \"name\""},
        {R"({"objects": [{"name": "A/B"}]})", "", "", "must not contain"},
        {R"({"objects": [{"name": "A", "behaviours": {}}]})", "A", "behaviours",
         "expected an array"},
        {R"({"objects": {}})", "", "", "\"objects\" must be an array"},
        {R"({"objects": [], "extra": 1})", "", "", "unknown key \"extra\""},
        {R"([1, 2])", "", "", "must be an object"},
        {R"({"objects": [{"name": "A",)", "", "", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            world.LoadSceneFromText("Bad", c.text);
            ADD_FAILURE() << "loaded";
        } catch (const SceneDataError& e) {
            EXPECT_EQ(e.file, "Bad.json");
            EXPECT_EQ(e.object, c.object);
            EXPECT_EQ(e.field, c.field);
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
        }
        // Nothing was loaded before the loop, so any scene found here was left by a failed row.
        EXPECT_TRUE(world.LoadedScenes().empty());
    }
}

// Owns its world instead of using WorldTest, because the assets directory must be in the
// configuration when the world is constructed.
class TemplateTest : public ::testing::Test {
protected:
    TemplateTest() : world(Config()) { world.AddObserver(&capture); }
    // Members are destroyed in reverse order, capture before world. Removing the observer here
    // keeps the world from holding a pointer to a dead capture during its own teardown.
    ~TemplateTest() override { world.RemoveObserver(&capture); }
    // Static because it runs in the constructor's initializer list, before the world member
    // exists.
    static engine::WorldConfig Config() {
        auto c = testing_support::TestConfig();
        c.assetsDir = DataDir();
        return c;
    }
    SdProbe* ProbeAt(const std::string& path) {
        SceneObject* o = world.FindByPath(path);
        return o ? o->Get<SdProbe>() : nullptr;
    }
    engine::World world;
    testing_support::Capture capture;
};

// Two uses of SdEnemy, one with overrides and one without, show side by side what an override
// changes and what stays with the template. SdSquad adds a template nested in another.
TEST_F(TemplateTest, TemplateUsesApplyOverridesAndKeepTheirOwnReferences) {
    // An override key is "Type.field" for the instance's root object, or "Path:Type.field" for an
    // object below it, so "Gun:SdProbe.s" sets s on E1/Gun. Paths in override values are looked up
    // from the scene, hence "E1/Gun" and not "Gun". E1 also names E2, which comes later in the
    // list, so these references too must wait until all objects exist.
    world.LoadSceneFromText("Level", R"({"objects": [
        {"name": "Target"},
        {"template": "SdEnemy", "name": "E1", "position": [5, 0, 0],
         "overrides": {"SdProbe.i": 5, "Gun:SdProbe.s": "over", "Gun:SdOther.n": 3,
                       "SdProbe.objs": ["Target", "E1/Gun", "E2"], "SdProbe.recs": [{"who": "Target"}]},
         "children": [{"name": "Extra"}]},
        {"template": "SdEnemy", "name": "E2"},
        {"template": "SdSquad", "name": "Squad"},
        {"name": "Pointer", "behaviours": [{"type": "SdProbe", "obj": "E2/Gun", "other": "Squad/Alpha/Gun"}]}
    ]})");
    SdProbe* e1 = ProbeAt("E1");
    ASSERT_NE(e1, nullptr);
    EXPECT_EQ(e1->i, 5);
    EXPECT_EQ(e1->f, 2.5f);  // from the template
    EXPECT_EQ(ProbeAt("E1/Gun")->s, "over");
    EXPECT_EQ(world.FindByPath("E1/Gun")->Get<SdOther>()->n, 3);
    EXPECT_NE(world.FindByPath("E1/Extra"), nullptr);
    EXPECT_EQ(world.FindByPath("E1")->transform().Position(), glm::vec3(5, 0, 0));
    // The template's references point into its own instance.
    EXPECT_EQ(e1->obj.get(), world.FindByPath("E1/Gun"));
    // A template can refer to its own root; here that becomes E1, whatever name the use gives the
    // instance.
    EXPECT_EQ(e1->rec.who.get(), world.FindByPath("E1"));
    // Overrides replace the template's lists; their paths are the scene's.
    ASSERT_EQ(e1->objs.size(), 3u);
    EXPECT_EQ(e1->objs[0].get(), world.FindByPath("Target"));
    EXPECT_EQ(e1->objs[1].get(), world.FindByPath("E1/Gun"));
    // Reaches outside the instance to a sibling, which an override can do because its paths start
    // at the scene.
    EXPECT_EQ(e1->objs[2].get(), world.FindByPath("E2"));
    ASSERT_EQ(e1->recs.size(), 1u);
    EXPECT_EQ(e1->recs[0].who.get(), world.FindByPath("Target"));

    SdProbe* e2 = ProbeAt("E2");
    // E2 comes after E1 in the same scene and still has the template's values, so E1's overrides
    // must not be written into the shared template.
    EXPECT_EQ(e2->i, 1);
    EXPECT_EQ(e2->obj.get(), world.FindByPath("E2/Gun"));
    // The template's own two entries, in contrast to the three that E1's override put in their
    // place.
    ASSERT_EQ(e2->objs.size(), 2u);
    EXPECT_EQ(e2->objs[0].get(), world.FindByPath("E2/Gun"));
    EXPECT_EQ(e2->objs[1].get(), world.FindByPath("E2"));
    EXPECT_EQ(ProbeAt("E2/Gun")->s, "gun");

    // A template inside a template, with its own override.
    EXPECT_EQ(ProbeAt("Squad/Alpha")->i, 2);
    // References resolve against the innermost instance: the Gun under Squad/Alpha, not one looked
    // up from Squad or from the scene's root.
    EXPECT_EQ(ProbeAt("Squad/Alpha")->obj.get(), world.FindByPath("Squad/Alpha/Gun"));
    SdProbe* pointer = ProbeAt("Pointer");
    EXPECT_EQ(pointer->obj.get(), world.FindByPath("E2/Gun"));
    // A scene path may pass through two levels of template instances and still end at a typed
    // behaviour.
    EXPECT_EQ(pointer->other.get(), world.FindByPath("Squad/Alpha/Gun")->Get<SdOther>());
}

// Every row must fail the whole load, whether the fault is in the template's name, its file, its
// nesting or an override.
TEST_F(TemplateTest, BadTemplateUsesFailTheLoad) {
    struct Case {
        const char* use;
        const char* problem;
    };
    // The "SdOther.n" row fails although the template's Gun has an SdOther: without the "Gun:"
    // prefix the key addresses the root object, which has none. The key "i" fails earlier, as it
    // lacks the type part. A template that leads back to itself must be reported, since expanding
    // it would never end.
    const Case cases[] = {
        {R"({"template": "SdSelf"})", "template \"SdSelf\" uses itself"},
        {R"({"template": "SdLoopA"})", "uses itself"},
        {R"({"template": "SdNone"})", "cannot open the file"},
        {R"({"template": "../scenes/ScMenu"})", "may hold only"},
        {R"({"template": "SdEnemy", "overrides": {"Nope.i": 1}})",
         "unknown behaviour type \"Nope\""},
        {R"({"template": "SdEnemy", "overrides": {"SdProbe.zz": 1}})", "unknown field of SdProbe"},
        {R"({"template": "SdEnemy", "overrides": {"Arm:SdProbe.i": 1}})", "has no object \"Arm\""},
        {R"({"template": "SdEnemy", "overrides": {"Gun:SdProbe.i": 4021e39}})",
         "expected an integer"},
        {R"({"template": "SdEnemy", "overrides": {"i": 1}})", "\"Type.field\""},
        {R"({"template": "SdEnemy", "overrides": {"SdOther.n": 1}})", "the object has no SdOther"},
        {R"({"template": "SdEnemy", "colour": 1})", "unknown key in a template use"},
        {R"({"template": "SdBroken"})", "unknown field of SdProbe"},
    };
    world.LoadSceneFromText("Keep", R"({"objects": [{"name": "Kept"}]})");
    const int awakes = SdProbe::awakes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.use);
        const std::string text =
            std::string(R"({"objects": [{"name": "Holder", "children": [)") + c.use + "]}]}";
        try {
            world.LoadSceneFromText("Bad", text, engine::LoadSceneMode::Single);
            ADD_FAILURE() << "loaded";
        } catch (const SceneDataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
            // Checked only for being non-empty, because the table does not say which file each row
            // blames.
            EXPECT_FALSE(e.file.empty());
        }
        EXPECT_EQ(world.LoadedScenes().size(), 1u);
        EXPECT_EQ(SdProbe::awakes, awakes);
    }
    // An override's error names the scene file, the instance and the override.
    try {
        // Text field s is given the number 1. The object path is the parent, the instance name and
        // the key's prefix, so Holder, E and Gun give "Holder/E/Gun"; the field is "overrides."
        // followed by the key as written.
        world.LoadSceneFromText("Bad", R"({"objects": [{"name": "Holder", "children": [
            {"template": "SdEnemy", "name": "E", "overrides": {"Gun:SdProbe.s": 1}}]}]})");
        ADD_FAILURE() << "loaded";
    } catch (const SceneDataError& e) {
        EXPECT_EQ(e.file, "Bad.json");
        EXPECT_EQ(e.object, "Holder/E/Gun");
        EXPECT_EQ(e.field, "overrides.Gun:SdProbe.s");
    }
}

// Creates instances from code and not from scene text, and checks that they wake without a frame
// being run, keep separate values and leave nothing awake after a failure.
TEST_F(TemplateTest, InstantiateClonesATemplateWithOverrides) {
    world.LoadSceneFromText("Level", R"({"objects": [{"name": "Spawn"}, {"name": "Goal"}]})");
    const engine::Template& t = world.LoadTemplate("SdEnemy");
    // Compares addresses, so the second call must return the stored template and not load another.
    EXPECT_EQ(&world.LoadTemplate("SdEnemy"), &t);  // loaded once
    SceneObject* spawn = world.FindByPath("Spawn");
    const int awakes = SdProbe::awakes;
    // Overrides take the same keys as in a scene file, and "Goal" is found in the loaded scene,
    // outside the instance.
    SceneObject* a = world.Instantiate(
        t, spawn, nlohmann::json::parse(R"({"SdProbe.i": 9, "SdProbe.objs": ["Goal"]})"));
    SceneObject* b = world.Instantiate(t);
    // Root and Gun each carry a probe, so two instances give 2 x 2 = 4.
    EXPECT_EQ(SdProbe::awakes, awakes + 4);  // two probes per instance, awake at once
    EXPECT_EQ(a->Parent(), spawn);
    EXPECT_EQ(a->Get<SdProbe>()->i, 9);
    // Find searches below a itself, so this fails if the reference points at another instance's
    // Gun.
    EXPECT_EQ(a->Get<SdProbe>()->obj.get(), a->Find("Gun"));
    ASSERT_EQ(a->Get<SdProbe>()->objs.size(), 1u);
    EXPECT_EQ(a->Get<SdProbe>()->objs[0].get(), world.FindByPath("Goal"));
    EXPECT_EQ(b->Parent(), nullptr);
    // Without a parent the new object becomes a root of the active scene.
    EXPECT_EQ(b->GetScene(), world.ActiveScene());
    // b was made after a, whose i was overridden to 9; reading 1 shows that the override stayed
    // with a.
    EXPECT_EQ(b->Get<SdProbe>()->i, 1);
    EXPECT_EQ(b->Get<SdProbe>()->obj.get(), b->Find("Gun"));
    // The bad value must be found before any hook runs, which the unchanged count below confirms.
    EXPECT_THROW(world.Instantiate(t, nullptr, nlohmann::json::parse(R"({"SdProbe.i": "x"})")),
                 SceneDataError);
    EXPECT_EQ(SdProbe::awakes, awakes + 4);
}

}  // namespace

// Two classes under one registered name: the first keeps the name, both keep a valid type.
namespace dup_a {
// The registered name carries no namespace, so this class and the one in dup_b compete for
// "SdTwice". Their differently named fields, a and b, tell the two types apart.
class SdTwice : public engine::Behaviour {
    IC_BEHAVIOUR(SdTwice)
public:
    int32_t a = 0;
};
IC_REGISTER(SdTwice, t) {
    t.Field("a", &SdTwice::a);
}
}  // namespace dup_a
namespace dup_b {
class SdTwice : public engine::Behaviour {
    IC_BEHAVIOUR(SdTwice)
public:
    int32_t b = 0;
};
IC_REGISTER(SdTwice, t) {
    t.Field("b", &SdTwice::b);
}
}  // namespace dup_b

namespace {
TEST(RegistryTest, ASecondClassUnderATakenNameDoesNotBreakTheFirst) {
    const engine::TypeInfo* byName = engine::Registry::Get().Find("SdTwice");
    ASSERT_NE(byName, nullptr);
    // Plain stack objects belonging to no world; the test asks them only for their type.
    dup_a::SdTwice a;
    dup_b::SdTwice b;
    // Compared by address, since both types report the same name and comparing names would prove
    // nothing.
    EXPECT_EQ(&a.Type(), byName);
    EXPECT_EQ(b.Type().name, "SdTwice");
    // The second class keeps a TypeInfo of its own with its own fields, though a lookup by name
    // does not return it.
    EXPECT_NE(&b.Type(), byName);
    EXPECT_NE(b.Type().FindField("b"), nullptr);
    EXPECT_NE(byName->FindField("a"), nullptr);
}
}  // namespace
