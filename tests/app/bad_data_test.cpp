// Hostile data through the runner: each case once crashed, overflowed or hung the game. Now each
// ends in a clear error or a sound result, and the sanitizer build finds nothing to report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "app/sim_fixture.h"

namespace {

namespace fs = std::filesystem;

// Nested(3) gives "[[[]]]". The brackets balance, so the text is well-formed and its depth is the
// one thing a parser can object to.
std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

// Six templates, each using the next ten times: a million objects from a few hundred bytes.
std::vector<std::pair<std::string, std::string>> FanTemplates() {
    // Fan0 to Fan5 each hold ten children named C0 to C9 that use the next level's template.
    // Building Fan0 once would take 1 + 10 + 100 and so on up to 1000000 leaves, 1111111 objects
    // in all. The sixth level alone has 100000, so the limit of 100000 objects is passed before
    // the leaves are counted.
    std::vector<std::pair<std::string, std::string>> files;
    for (int level = 0; level < 6; ++level) {
        std::string children;
        for (int i = 0; i < 10; ++i)
            children += std::string(i ? ", " : "") + R"({"template": "Fan)" +
                        std::to_string(level + 1) + R"(", "name": "C)" + std::to_string(i) + "\"}";
        files.emplace_back("assets/templates/Fan" + std::to_string(level) + ".json",
                           R"({"name": "F", "children": [)" + children + "]}");
    }
    // The leaf uses no template, so the chain ends here. The expansion is finite, and what stops
    // it must be the object count rather than a check for templates that contain themselves.
    files.emplace_back("assets/templates/Fan6.json", R"({"name": "Leaf"})");
    return files;
}

// Each hook here sets off the event that runs it. Btn clicks itself twice per click, so the calls
// double with each level. T flips again whenever it has flipped. Blink goes off and on inside its
// own enable event. D starts two more delays of zero seconds each time one ends, so the number
// running doubles and would pass 100000 in the 17th round (131072).
const char* kLoops = R"({"objects": [
    {"name": "Scaler", "behaviours": [{"type": "ResolutionScaler"}]},
    {"name": "Btn", "behaviours": [{"type": "Button", "onClick": [
        {"target": "Btn", "op": "Button.Click"}, {"target": "Btn", "op": "Button.Click"}]}]},
    {"name": "T", "behaviours": [{"type": "Toggle", "onValueChanged": [
        {"target": "T", "op": "Toggle.Flip"}]}]},
    {"name": "Blink", "active": false, "behaviours": [{"type": "EnableDisableEvents",
        "OnGameobjectEnable": [{"target": "Blink", "op": "SceneObject.SetActive", "arg": false},
                               {"target": "Blink", "op": "SceneObject.SetActive", "arg": true}]}]},
    {"name": "D", "behaviours": [{"type": "DelayTriggerEvent", "delayEvent": [
        {"target": "D", "op": "DelayTriggerEvent.CallAfterDelay", "arg": 0},
        {"target": "D", "op": "DelayTriggerEvent.CallAfterDelay", "arg": 0}]}]}
]})";

// The actions at 0.1 s start the four loops. Blink is inactive in the scene, so switching it on is
// a real change and fires its enable hook. The last two actions ask for a scale below zero and one
// far too large for an int, which the case expects to end as 1 x 1 and 16384 x 16384.
const char* kLoopInput = R"([
    {"t": 0.1, "call": "Btn", "op": "Button.Click"},
    {"t": 0.1, "call": "T", "op": "Toggle.Flip"},
    {"t": 0.1, "call": "Blink", "op": "SceneObject.SetActive", "arg": true},
    {"t": 0.1, "call": "D", "op": "DelayTriggerEvent.CallAfterDelay", "arg": 0},
    {"t": 0.2, "call": "Scaler", "op": "ResolutionScaler.SetResolutionCustom", "arg": -1},
    {"t": 0.3, "call": "Scaler", "op": "ResolutionScaler.SetResolutionCustom", "arg": 1e30}
])";

// The indices lie just below the accepted range 0..4095 and at the top of an int. The coins are
// added to a store preset to 2147483640: 10 more would make 2147483650, 3 beyond the largest int,
// so the balance has to stop at 2147483647.
const char* kDemoInput = R"([
    {"t": 0.5, "call": "@LevelProgressionManager", "op": "LevelProgressionManager.AddEventToSpline", "arg": -1},
    {"t": 0.5, "call": "@LevelProgressionManager", "op": "LevelProgressionManager.AddEventToSpline", "arg": 2147483647},
    {"t": 0.6, "call": "@GameStateManager1", "op": "GameStateManager1.AdCoins", "arg": 10}
])";

// The ground's z scale is 0, so its walkable top has width but no area, and the agent has nothing
// to stand on.
const char* kFlatGround = R"({"objects": [
    {"name": "Ground", "position": [0, -0.5, 0], "scale": [12, 1, 0], "behaviours": [
        {"type": "BoxCollider"}, {"type": "NavigationGeometry", "walkable": true}]},
    {"name": "Walker", "behaviours": [{"type": "NavigationAgent"}]}
]})";

// Twenty walkable floors of 200 by 200 units, one above the other, and an agent on the lowest.
std::string StackedFloors() {
    // Each floor ends in a comma, which is valid only because the walker's object follows the last
    // one.
    std::string objects;
    // Floor i is centred at 3i - 0.5 and is 1 thick, so its top lies at 3i: 0, 3, 6 and up to 57.
    // The expected total of 51264020 cells is 20 floors of 1601 by 1601.
    for (int i = 0; i < 20; ++i)
        objects += R"({"name": "Floor)" + std::to_string(i) + R"(", "position": [0, )" +
                   std::to_string(i * 3 - 0.5) + R"(, 0], "scale": [200, 1, 200], "behaviours": [
            {"type": "BoxCollider"}, {"type": "NavigationGeometry", "walkable": true}]},)";
    return R"({"objects": [)" + objects +
           R"({"name": "Walker", "behaviours": [{"type": "NavigationAgent"}]}]})";
}

// Gives each test a scratch folder laid out as an assets folder, and removes it afterwards.
class BadDataTest : public ::testing::Test {
protected:
    // The process id and the test's name keep tests that run side by side out of each other's
    // files. Process ids are reused, so leftovers under the same name are cleared first.
    BadDataTest()
        : dir(fs::temp_directory_path() /
              ("ironcover-bad-data-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        fs::remove_all(dir);
        fs::create_directories(dir / "assets" / "scenes");
        fs::create_directories(dir / "assets" / "templates");
    }
    ~BadDataTest() override { fs::remove_all(dir); }
    // The path is relative to the scratch folder, and its parent folder must exist already, as a
    // stream creates none. The temporary stream closes at the end of the statement, so the text is
    // on disk before the runner starts.
    void Write(const std::string& rel, const std::string& text) const {
        std::ofstream(dir / rel) << text;
    }
    fs::path dir;
};

TEST_F(BadDataTest, EachExampleEndsInAClearErrorOrASoundRun) {
    // An exit code of 1 goes with data the runner refuses outright, 0 with a run that reports the
    // trouble and carries on. Each text in `says` must occur somewhere in the output.
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;  // under the scratch folder
        std::string args;  // "@" stands for the scratch folder
        int exitCode;
        std::vector<std::string> says;
    };
    // Serves two cases, since scenes and input scripts word their refusals differently.
    const std::string deep = Nested(100000);
    std::vector<std::pair<std::string, std::string>> fan = FanTemplates();
    // The templates do nothing until a listed scene uses one; a single Fan0 is enough.
    fan.emplace_back("assets/scenes/build.json", R"({"scenes": ["Fan"]})");
    fan.emplace_back("assets/scenes/Fan.json", R"({"objects": [{"template": "Fan0"}]})");
    // Trace lines are JSON, so quotes inside their messages appear as \" and the raw strings match
    // the backslash too. Errors that end a run before it starts are plain text and are matched
    // with bare quotes. The newline after COINS=2147483647 makes sure that no further digit
    // follows.
    const Case cases[] = {
        {"waypoint event indices and coins near the limit",
         {{"demo.json", kDemoInput}},
         "--scene DemoMission --seconds 1 --input @/demo.json --store @/s.txt "
         "--set COINS=2147483640 --dump-store --trace -",
         0,
         {"AddEventToSpline: waypoint event index -1 is outside 0..4095; refused",
          "AddEventToSpline: waypoint event index 2147483647 is outside 0..4095; refused",
          "held at 2147483647", "COINS=2147483647\n"}},
        {"hooks that run themselves and sizes from a scale",
         {{"assets/scenes/build.json", R"({"scenes": ["Loops"]})"},
          {"assets/scenes/Loops.json", kLoops},
          {"loops.json", kLoopInput}},
         "--assets @/assets --scene Loops --seconds 1 --input @/loops.json --trace -",
         0,
         {R"(Button.onClick on \"Btn\" (Loops.json) runs inside itself 16 deep)",
          R"(Toggle.onValueChanged on \"T\" (Loops.json) runs inside itself 16 deep)",
          R"(OnGameobjectEnable on \"Blink\" (Loops.json) runs inside itself 16 deep)",
          "100000 are running already", R"("width":1,"height":1)",
          R"("width":16384,"height":16384)"}},
        {"a scene nested 100000 deep",
         {{"assets/scenes/build.json", R"({"scenes": ["Deep"]})"},
          {"assets/scenes/Deep.json", R"({"objects": )" + deep + "}"}},
         "--assets @/assets --scene Deep",
         1,
         {"scenes/Deep.json: nesting too deep"}},
        {"a number beyond a double in a scene",
         {{"assets/scenes/build.json", R"({"scenes": ["Num"]})"},
          {"assets/scenes/Num.json", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})"}},
         "--assets @/assets --scene Num",
         1,
         {"scenes/Num.json: not valid JSON", "number overflow parsing '1e999'"}},
        {"a number beyond a double in the build list",
         {{"assets/scenes/build.json", R"({"scenes": ["A", 1e999]})"}},
         "--assets @/assets --scene A",
         1,
         {"scenes/build.json: not valid JSON"}},
        {"a key twice",
         {{"assets/scenes/build.json", R"({"scenes": ["A"], "scenes": ["B"]})"}},
         "--assets @/assets --scene A",
         1,
         {"the key \"scenes\" appears twice"}},
        {"templates that multiply",
         fan,
         "--assets @/assets --scene Fan",
         1,
         {"builds more than 100000 objects"}},
        {"a walkable box with no depth under an agent",
         {{"assets/scenes/build.json", R"({"scenes": ["Flat"]})"},
          {"assets/scenes/Flat.json", kFlatGround}},
         "--assets @/assets --scene Flat --seconds 1 --trace -",
         0,
         {R"(NavigationGeometry on \"Ground\": field \"scale\" of \"Ground\" is (12.00, 1.00, 0.00))",
          R"(NavigationAgent on \"Walker\": no navigation mesh under)"}},
        {"twenty stacked wide floors under an agent",
         {{"assets/scenes/build.json", R"({"scenes": ["Stack"]})"},
          {"assets/scenes/Stack.json", StackedFloors()}},
         "--assets @/assets --scene Stack --seconds 1 --trace -",
         0,
         {"Navigation: no navigation mesh: the boxes cover 51264020 cells, one layer each, more "
          "than 131072"}},
        {"an input script nested 100000 deep",
         {{"deep.json", deep}},
         "--input @/deep.json --seconds 0.1",
         1,
         {"deep.json: action 0: nested deeper than 256 levels"}},
    };
    // The cases share one scratch folder and run in order, each writing its own files before its
    // run.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [file, text] : c.files) Write(file, text);
        std::string args = c.args;
        // Replaces the first "@" until none is left, so arguments such as "--input @/demo.json
        // --store @/s.txt" get both paths. The search starts over each time, so the folder's own
        // path must contain no "@".
        for (std::size_t at; (at = args.find('@')) != std::string::npos;)
            args.replace(at, 1, dir.string());
        const sim_test::Result r = sim_test::Sim(args, true);
        // Failure messages quote just the first 2000 characters, as a trace can be very long.
        EXPECT_EQ(r.exitCode, c.exitCode) << r.out.substr(0, 2000);
        for (const std::string& s : c.says)
            EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out.substr(0, 2000);
        // The undefined behaviour sanitizer by default prints "runtime error" and lets the program
        // go on, so the exit code alone would not show it. The other sanitizers put their name,
        // such as AddressSanitizer, in the report.
        EXPECT_EQ(r.out.find("runtime error"), std::string::npos) << r.out.substr(0, 2000);
        EXPECT_EQ(r.out.find("Sanitizer"), std::string::npos) << r.out.substr(0, 2000);
        // Starts the next case with empty asset folders, so that no build list, scene or template
        // of this one can be found by it.
        fs::remove_all(dir / "assets");
        fs::create_directories(dir / "assets" / "scenes");
        fs::create_directories(dir / "assets" / "templates");
    }
}

TEST_F(BadDataTest, AnAssetsFolderThatCannotBeLookedIntoIsNamed) {
    // The link points at itself, so resolving it fails with an error other than "not found", which
    // a plain test for existence would not expect.
    fs::create_symlink(dir / "loop", dir / "loop");
    const sim_test::Result r =
        sim_test::Sim("--assets " + (dir / "loop").string() + " --scene A", true);
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The runner looks at the folder before the world does, and names it with the cause.
    EXPECT_NE(r.out.find("loop cannot be examined: Too many levels of symbolic links"),
              std::string::npos)
        << r.out;
    // The GNU C++ runtime prints "terminate called" when an exception goes uncaught, so this tells
    // a handled filesystem error from one that escaped.
    EXPECT_EQ(r.out.find("terminate"), std::string::npos) << r.out;
}

}  // namespace
