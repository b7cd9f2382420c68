// Drives the ironcover-sim binary as a user would.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/sim/sim.h"
#include "app/sim_fixture.h"
#include "engine/platform/settings_store.h"

namespace {

using namespace sim_test;
namespace fs = std::filesystem;

// No --scene is given, so the first trace line shows which scene a plain start loads. The flags
// menu and screen are set in the loop and checked after it, because expectations inside the loop
// would pass unnoticed if the trace held no such line.
TEST_F(SimTest, BootShowsTheMenuAtTwoSecondsAtThreeQuarterResolution) {
    Result r = Sim("--seconds 3 --trace - --store " + Path("s.txt"));
    ASSERT_EQ(r.exitCode, 0);
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0]["kind"], "scene.load");
    EXPECT_EQ(lines[0]["name"], "Boot");
    bool menu = false, screen = false;
    for (const auto& l : lines) {
        if (l["kind"] == "scene.load" && l["name"] == "MainMenu") {
            menu = true;
            EXPECT_GE(l["t"].get<double>(), 2.0);
            // The load can come up to one 60 Hz frame after the two seconds, and the stamp is
            // rounded. A load at 2.016667 s is printed as 2.017, about 0.0003 past the frame
            // limit, which the extra 5e-4 lets through.
            EXPECT_LE(l["t"].get<double>(), 2.0 + 1.0 / 60 + 5e-4);  // three decimals
        }
        if (l["kind"] == "screen") {
            screen = true;
            // 810 by 1800 is three quarters of 1080 by 2400.
            EXPECT_EQ(l["width"], 810);
            EXPECT_EQ(l["height"], 1800);
        }
    }
    EXPECT_TRUE(menu);
    EXPECT_TRUE(screen);
}

TEST_F(SimTest, StoreValuesPersistAcrossRunsAndDumpSorted) {
    const std::string store = "--store " + Path("s.txt");
    // The keys are set in the order COINS, ALPHA, so a dump in the order ALPHA, COINS shows
    // sorting and not the order of the arguments. Comparing the whole of stdout also proves that a
    // run without --trace prints nothing else there.
    Result first = Sim(store + " --seconds 0.1 --set COINS=5 --set ALPHA=-3 --dump-store");
    ASSERT_EQ(first.exitCode, 0);
    EXPECT_EQ(first.out, "ALPHA=-3\nCOINS=5\n");
    // This run has no --set, so the two values can come only from the file the first run left
    // behind.
    Result second = Sim(store + " --seconds 0.1 --dump-store");
    EXPECT_EQ(second.out, "ALPHA=-3\nCOINS=5\n");
}

TEST_F(SimTest, GarbageStoreIsReportedKeptAsideAndTheRunGoesOn) {
    // The explicit length keeps the bytes exact: 2 control bytes, 11 characters of text and \xff
    // make 14, and the fifteenth is the literal's own terminating zero. The file therefore also
    // holds a zero byte, which a copy handled as a C string would lose.
    const std::string garbage = std::string("\x01\x02not a store\xff", 15);
    Write("s.txt", garbage);
    Result r = Sim("--store " + Path("s.txt") + " --seconds 0.1 --trace - --dump-store");
    ASSERT_EQ(r.exitCode, 0);
    auto lines = Lines(r.out);
    ASSERT_FALSE(lines.empty());
    // The store is read before the first scene loads, so its error comes ahead of the scene.load
    // line that opens an ordinary trace.
    EXPECT_EQ(lines[0]["kind"], "log.error");
    int aside = 0;
    // The name of the kept copy has a part after "damaged-" that the test does not fix, so the
    // folder is searched by prefix. The call rfind(prefix, 0) == 0 means "starts with".
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("s.txt.damaged-", 0) == 0) {
            ++aside;
            std::ifstream in(e.path(), std::ios::binary);
            std::string kept((std::istreambuf_iterator<char>(in)), {});
            EXPECT_EQ(kept, garbage);
        }
    // Without this count the loop above would pass when no copy was made at all. It also refuses a
    // second copy of the same damage.
    EXPECT_EQ(aside, 1);
    EXPECT_NE(r.out.find("scene.load"), std::string::npos);
}

// Sim hands its text to a shell through popen, so the arguments below are shell source: '' is an
// empty argument, quotes keep a leading blank, and $(printf ...) builds bytes that could not be
// typed plainly.
TEST_F(SimTest, BadArgumentsPrintUsageAndExitTwo) {
    struct Case {
        const char* args;
        const char* mention;
    };
    // Several cases sit just past a limit: 1000001 is one above the largest --seconds, and
    // 18446744073709551616 is 2^64, one more than an unsigned 64-bit seed can hold. In the printf
    // cases the doubled backslash leaves the escape for printf, so \\033 becomes byte 27, reported
    // as \x1B, and \\177 becomes 127, reported as \x7F. The newline stands mid-word because
    // command substitution strips trailing ones. The "--" after printf keeps "--bo" from being
    // read as an option of printf itself.
    const Case cases[] = {
        {"--bogus", "unknown argument \"--bogus\""},
        // A flag without its value must not take the next flag as its value.
        {"--seconds", "--seconds is missing its value"},
        {"--trace --seconds 3", "--trace is missing its value"},
        {"--store --dump-store", "--store is missing its value"},
        {"--scene ''", "--scene needs a scene name"},
        // Numbers are plain decimals, finite and in range.
        {"--seconds -1", "--seconds needs game seconds"},
        {"--seconds 0x10", "got \"0x10\""},
        {"--seconds ' 1'", "got \" 1\""},
        {"--seconds +1", "got \"+1\""},
        {"--seconds 1e3", "got \"1e3\""},
        {"--seconds 2.", "got \"2.\""},
        {"--seconds 1junk", "got \"1junk\""},
        {"--seconds nan", "got \"nan\""},
        {"--seconds inf", "got \"inf\""},
        {"--seconds 1000001", "from 0 to 1000000"},
        {"--real-seconds -1", "--real-seconds needs real seconds"},
        {"--step 0", "--step needs real seconds per frame"},
        {"--step 0.00001", "from 0.0001 to 1"},
        {"--step 1.5", "from 0.0001 to 1"},
        {"--seed -4", "--seed needs a non-negative"},
        {"--seed +4", "got \"+4\""},
        {"--seed 18446744073709551616", "got \"18446744073709551616\""},
        {"--set COINS", "--set needs KEY=INT"},
        {"--set COINS=x", "--set needs KEY=INT"},
        {"--set COINS=+1", "got \"COINS=+1\""},
        {"--set COINS=0x1", "got \"COINS=0x1\""},
        {"--set COINS=99999999999", "32-bit"},
        {"--set =1", "got \"=1\""},
        {"--screen 10by20", "--screen needs WxH"},
        {"--screen 0x10", "from 1 to 16384"},
        {"--screen 10x99999", "from 1 to 16384"},
        {"--screen 10x-5", "got \"10x-5\""},
        {"--watch nodot", "--watch needs @Type.field"},
        {"--watch @NoSuchType.x", "unknown behaviour type \"NoSuchType\""},
        {"--watch @PlayerController.noSuchField", "has no field \"noSuchField\""},
        {"--watch Player.PlayerController.noSuchField", "has no field \"noSuchField\""},
        {"--watch Player.NoSuchType.x", "unknown behaviour type \"NoSuchType\""},
        // An object by itself offers only its active state and its position.
        {"--watch Player.size", "--watch needs @Type.field"},
        {"--watch Player/Model.", "--watch needs @Type.field"},
        {"--watch Player.PlayerController.position", "has no field \"position\""},
        {"--watch Utils.noSuchFlag", "Utils has no flag \"noSuchFlag\" (flags: playerIsDead"},
        {"--stats", "--stats is missing its value"},
        {"--stats --bot", "--stats is missing its value"},
        {"--stats ''", "--stats needs a file"},
        // No text argument takes a control character: it would break the lines it reaches.
        {"--device \"$(printf '34:Pho\\nne:4096')\"",
         "--device needs LEVEL:MODEL:MEMORY_MB, an SDK level from 1 to 1000, a model name and "
         "megabytes from 1 to 1048576, e.g. 34:headless:4096, got \"34:Pho\\x0Ane:4096\", which "
         "holds a control character"},
        {"--device \"$(printf '34:Phone\\t:4096')\"", "got \"34:Phone\\x09:4096\", which holds"},
        {"--scene \"$(printf 'Main\\033Menu')\"", "got \"Main\\x1BMenu\", which holds"},
        {"--seconds 0 --store \"$(printf 's\\r.txt')\"", "got \"s\\x0D.txt\", which holds"},
        {"--watch \"$(printf 'Utils.music\\177')\"", "got \"Utils.music\\x7F\", which holds"},
        {"\"$(printf -- '--bo\\nt')\"", "unknown argument \"--bo\\x0At\""},
    };
    // Both streams are searched together, so the cases fix the wording and not which stream
    // carries it. The text in mention is a fragment, which lets the rest of a message change
    // freely.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Sim(c.args, true);
        // Exit code 2 stands for a command line that is refused as such. Files that cannot be used
        // and runs that fail end with 1 in the tests below, and scripts that call the runner can
        // tell the two apart.
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.out.find(c.mention), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("usage: ironcover-sim"), std::string::npos);
    }
    // Zero is a valid amount of time, and the largest seed is a valid seed.
    EXPECT_EQ(
        Sim("--seconds 0 --real-seconds 0 --seed 18446744073709551615 --store " + Path("s.txt"))
            .exitCode,
        0);
}

TEST_F(SimTest, BadFilesExitOneAndSayWhatIsWrong) {
    struct Case {
        std::string args, mention;
    };
    // The press has one coordinate where two are needed. The file is sound JSON, so the error must
    // come from checking the action and carry its index.
    const std::string bad = Write("bad.json", "[{\"t\": 1, \"press\": [1]}]");
    const std::string notJson = Write("nj.json", "[{");
    // The brackets balance, so this is valid JSON and only the depth limit can refuse it. The 300
    // nested arrays alone pass the limit of 256, however the levels around them are counted.
    const std::string deep =
        Write("deep.json", R"([{"t": 0, "call": "A", "op": "B.C", "arg": )" +
                               std::string(300, '[') + std::string(300, ']') + "}]");
    // Two ways for an assets folder to be unusable although it exists: one has no build list, the
    // other has a list that is cut off in the middle of its array.
    fs::create_directories(dir / "empty-assets");
    fs::create_directories(dir / "broken-assets" / "scenes");
    Write("broken-assets/scenes/build.json", "{\"scenes\": [\"Boot\",");
    // The runner is started from this process and inherits its working directory, so the relative
    // name in the case resolves to this same absolute path on both sides.
    const std::string absent = (fs::current_path() / "no-such-assets-folder").string();
    // The link's target is relative to the link's own folder, so it points at itself. Resolving it
    // ends in the system's "too many levels" error, which is a different cause from a folder that
    // does not exist.
    fs::create_symlink("loop", dir / "loop");
    // An input script and the start of the line that must name it.
    auto script = [&](const std::string& name, const std::string& text,
                      const std::string& what) -> Case {
        // The file is written while the table below is being built, so it is on disk before the
        // loop starts. Each call needs a name of its own, or a later script would replace an
        // earlier one.
        const std::string file = Write(name, text);
        return {"--input " + file, file + ": " + what};
    };
    // The repeated keys need a check in the script parser, because a plain nlohmann parse keeps
    // the last value and says nothing. 1e999 overflows a double and fails in the JSON parser,
    // while 1e300 is a valid double far outside the range of a float and must be refused as a
    // coordinate. The byte \xff can occur nowhere in UTF-8.
    const Case cases[] = {
        {"--input " + bad, bad + ": action 0: \"press\" needs [x, y]"},
        {"--input " + notJson, notJson + ": not valid JSON: parse error at line 1, column 3"},
        {"--input " + deep, deep + ": action 0: nested deeper than 256 levels"},
        {"--input " + Path("missing.json"),
         "cannot open the input script " + Path("missing.json") + ": No such file"},
        {"--input " + dir.string(), dir.string() + " is a folder, not an input script"},
        script("big.json", R"([{"t": 1e999, "network": "none"}])",
               "at line 1, column 13: number overflow parsing '1e999'"),
        script("twice.json", R"([{"t": 0, "network": "lan"},
                                 {"t": 1, "network": "none", "network": "lan"}])",
               "action 1: the key \"network\" appears twice"),
        script("twice2.json", R"([{"t": 0, "call": "A", "op": "B.C", "arg": {"x": 1, "x": 2}}])",
               "action 0: the key \"x\" appears twice"),
        script("unknown.json", R"([{"t": 0, "pres": [1, 2]}])", "action 0: unknown key \"pres\""),
        script("op.json", R"([{"t": 0, "network": "lan", "op": "B.C"}])",
               "action 0: \"op\" belongs to \"call\" actions only"),
        script("wifi.json", R"([{"t": 0, "network": "wifi"}])",
               "action 0: \"network\" is \"none\", \"carrier\" or \"lan\", not \"wifi\""),
        script("far.json", R"([{"t": 0, "press": [1e300, 2]}])",
               "action 0: \"press\" needs [x, y]"),
        script("utf8.json", "[{\"t\": 0, \"call\": \"\xff\", \"op\": \"B.C\"}]", "not valid JSON"),
        {"--scene NoSuchScene", "scene \"NoSuchScene\" is not in the build list"},
        // The folder is named absolute, with the true cause.
        {"--assets no-such-assets-folder", "the assets folder " + absent + " does not exist"},
        {"--assets " + bad, "the assets folder " + bad + " is not a folder"},
        {"--assets " + Path("loop"),
         "the assets folder " + Path("loop") + " cannot be examined: Too many levels of symbolic"},
        {"--assets " + Path("empty-assets"),
         "the assets folder " + Path("empty-assets") + " has no scenes/build.json"},
        {"--assets " + Path("broken-assets"),
         "the build list cannot be read: " + Path("broken-assets/scenes/build.json") +
             ": not valid JSON"},
        {"--trace " + dir.string(), "cannot write the trace file " + dir.string()},
        {"--stats " + dir.string(), "cannot write the stats file " + dir.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The common tail gives a refused run something to save. If the runner started in spite of
        // the bad file, COINS=5 would reach s.txt and the check for that file below would fail.
        Result r = Sim(c.args + " --set COINS=5 --store " + Path("s.txt") + " --seconds 0.1", true);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_NE(r.out.find("ironcover-sim: " + c.mention), std::string::npos) << r.out;
        // The usage text belongs to mistakes in the command line. Here the arguments are well
        // formed and the one line naming the file is the whole help needed.
        EXPECT_EQ(r.out.find("usage:"), std::string::npos);
        EXPECT_FALSE(fs::exists(Path("s.txt")));  // a refused run writes no store
    }
}

// Files the store must leave exactly as they were.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    // The keys are paths relative to dir and the values are full contents, so two snapshots are
    // equal exactly when the same names hold the same bytes. Times and permissions are not
    // compared.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir)) {
        // Folders are recorded too, so that an empty folder made or removed by a run changes the
        // snapshot.
        std::string text = "<folder>";
        if (e.is_regular_file()) {
            std::ifstream in(e.path(), std::ios::binary);
            text.assign(std::istreambuf_iterator<char>(in), {});
        }
        files[fs::relative(e.path(), dir).string()] = text;
    }
    return files;
}

// Runs that go to the end but could not do all they were asked exit 1 afterwards and say why,
// and leave on disk only what they should.
TEST_F(SimTest, FailuresDuringTheRunExitOneAfterIt) {
    // The tests damage copies inside the test's own folder and leave the real assets alone. Each
    // later copy starts from this one and has a single file changed, so a failure can be traced to
    // that change.
    const fs::path assets = dir / "a";
    fs::copy(IRONCOVER_ASSETS_DIR, assets, fs::copy_options::recursive);
    const fs::path brokenGameplay = dir / "broken-gameplay";
    fs::copy(assets, brokenGameplay, fs::copy_options::recursive);
    // The parse error quotes the byte that is not UTF-8; the trace must still be valid JSON.
    std::ofstream(brokenGameplay / "scenes" / "Gameplay.json") << "{\"objects\": [\"\xff\"]}";
    const fs::path noGameplay = dir / "no-gameplay";
    fs::copy(assets, noGameplay, fs::copy_options::recursive);
    // Only the build list is replaced. Gameplay's scene file is left as copied, so the load must
    // fail because of the list and not because of a missing file.
    std::ofstream(noGameplay / "scenes" / "build.json") << R"({"scenes": ["DemoMission"]})";

    struct Case {
        std::string name, args, mention;
        // The check runs after the exit code and the message have been tested, and looks at what
        // the run left on disk or in its trace.
        std::function<void(const Result&)> check;
    };
    const std::string store = Path("s.txt");
    // Reads the store back with a second run that sets nothing and plays no frames, so its dump
    // shows what the failed run had saved. The .tmp check makes sure that no half-finished save
    // stays beside the store.
    auto storeHolds = [&](const std::string& dump) {
        EXPECT_EQ(Sim("--seconds 0 --dump-store --store " + store).out, dump);
        EXPECT_FALSE(fs::exists(store + ".tmp"));
    };
    // On Linux /dev/full opens normally and refuses each write with "No space left on device", so
    // these failures appear during or after the run and not at the start. A redirection inside
    // args still works with the options added after it, since a shell accepts redirections
    // anywhere in a command. The losses are independent: a trace or stats file that cannot be
    // written must not cost the store its save.
    const Case cases[] = {
        {"a full disk under the trace", "--set COINS=5 --trace /dev/full --store " + store,
         "the trace file /dev/full could not be written: No space left on device",
         [&](const Result&) { storeHolds("COINS=5\n"); }},
        {"a full disk under the trace on standard output",
         "--set COINS=5 --trace - --store " + store + " >/dev/full",
         "the trace on standard output could not be written: No space left on device",
         [&](const Result&) { storeHolds("COINS=5\n"); }},
        {"a full disk under the stats", "--set COINS=5 --stats /dev/full --store " + store,
         "the stats file /dev/full could not be written: No space left on device",
         [&](const Result&) { storeHolds("COINS=5\n"); }},
        {"a full disk under the stats on standard output",
         "--set COINS=5 --stats - --store " + store + " >/dev/full",
         "the stats on standard output could not be written: No space left on device",
         [&](const Result&) { storeHolds("COINS=5\n"); }},
        {"a full disk under the store dump",
         "--set COINS=5 --dump-store --store " + store + " >/dev/full",
         "the store dump could not be written to standard output", [&](const Result&) {}},
        {"a store that can never be saved", "--set COINS=5 --store " + Path("plain.txt") + "/s.txt",
         "the store " + Path("plain.txt") + "/s.txt could not be saved",
         [&](const Result&) {
             // The store path runs through plain.txt as though it were a folder. The file must
             // keep its content, since replacing it with a folder would make the save work at the
             // price of the user's data.
             EXPECT_EQ(Snapshot(dir).at("plain.txt"), "not a folder\n");
             EXPECT_FALSE(fs::exists(store));
         }},
        {"a mission whose Gameplay scene is broken",
         "--scene DemoMission --trace - --assets " + brokenGameplay.string() + " --store " + store,
         "1 scene load failed during the run; the first: scene \"Gameplay\" not loaded",
         [&](const Result& r) {
             // The bad byte reaches the trace quoted as text (\xFF), so the line stays valid
             // UTF-8 and parses.
             bool escaped = false;
             for (const auto& l : Lines(r.out))  // every line parses
                 if (l["kind"] == "log.error" &&
                     l["text"].get<std::string>().find("\\xFF") != std::string::npos)
                     escaped = true;
             // Lines throws on a line that is not valid JSON, and a raw \xff would make it so.
             // Reaching this point shows that the trace parses; the flag shows that the byte was
             // written out as the four characters \xFF and not silently dropped.
             EXPECT_TRUE(escaped);
         }},
        {"a mission whose Gameplay scene is not in the build list",
         "--scene DemoMission --assets " + noGameplay.string() + " --store " + store,
         "1 scene load failed during the run; the first: cannot load scene \"Gameplay\": it is "
         "not in the build list (" +
             (noGameplay / "scenes" / "build.json").string() + ")\n",
         [&](const Result&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Several cases expect COINS=5 in the same store file. Removing it first makes sure the
        // value comes from this case's run and not from the one before.
        fs::remove(store);
        Write("plain.txt", "not a folder\n");
        Result r = Sim(c.args + " --seconds 1", true);
        EXPECT_EQ(r.exitCode, 1);
        // The fragment starts with the program's name and a colon, which ties it to the runner's
        // own line and not to a log line in the trace with similar words.
        EXPECT_NE(r.out.find("ironcover-sim: " + c.mention), std::string::npos) << r.out;
        c.check(r);
    }
}

TEST_F(SimTest, AStorePathThatIsNoStoreFileIsAnErrorAndLeftAlone) {
    fs::create_directories(dir / "folder");
    Write("folder/keep.txt", "mine\n");
    // Taken after the folder and its file exist, so that any difference later is the runner's
    // doing. It covers the whole test folder, so a temporary file or a copy kept aside next to the
    // store path would show as well.
    const auto before = Snapshot(dir);
    Result r = Sim("--set COINS=5 --seconds 0.5 --dump-store --store " + Path("folder"), true);
    EXPECT_EQ(r.exitCode, 1);
    // Unlike a damaged store, which is moved aside and replaced, a path that is no file at all is
    // refused, and the run ends with 1.
    EXPECT_NE(r.out.find("ironcover-sim: the store " + Path("folder") + " cannot be used"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("COINS=5"), std::string::npos);  // the run went on in memory
    EXPECT_EQ(Snapshot(dir), before);
}

// Each problem with the store file is one line of the runner's, whether the run is traced or
// not, and the trace keeps the store's own line as its record.
TEST_F(SimTest, AStoreThatCannotBeUsedOrSavedIsReportedOnce) {
    fs::create_directories(dir / "folder");
    Write("plain.txt", "not a folder\n");
    // The field says is the complete output expected, while traced is just the beginning of the
    // line in the trace, whose ending is left open.
    struct Case {
        std::string store, says, traced;
    };
    const Case cases[] = {
        {Path("folder"),
         "ironcover-sim: the store " + Path("folder") +
             " cannot be used: it is a directory; nothing on disk was changed and the run goes "
             "on with the store in memory\n",
         "settings store: cannot use " + Path("folder") + ": it is a directory"},
        {Path("plain.txt") + "/s.txt",
         "ironcover-sim: the store " + Path("plain.txt") +
             "/s.txt could not be saved, so this run's changes are lost: cannot create folder " +
             Path("plain.txt") + ": Not a directory\n",
         "settings store: cannot write " + Path("plain.txt") + "/s.txt: cannot create folder"},
    };
    for (const Case& c : cases) {
        // The untraced run comes first. Both must print the same text, so turning the trace on
        // neither hides the runner's line nor adds a second one.
        for (const bool traced : {false, true}) {
            SCOPED_TRACE(c.store + (traced ? " traced" : ""));
            // Removes the trace of an earlier round, so that the lines counted below were written
            // by this run.
            fs::remove(Path("t.jsonl"));
            // Past the first timed save, which fails as the last one does.
            Result r = Sim("--set COINS=5 --seconds 1.5 --store " + c.store +
                               (traced ? " --trace " + Path("t.jsonl") : std::string()),
                           true);
            EXPECT_EQ(r.exitCode, 1);
            // Exact equality is what proves "once": stdout has nothing to show here, because
            // neither a trace nor a dump is sent to it, so a repeated or additional line on stderr
            // fails the test.
            EXPECT_EQ(r.out, c.says);
            if (traced) {
                std::ifstream in(Path("t.jsonl"));
                const std::string trace((std::istreambuf_iterator<char>(in)), {});
                int lines = 0;
                for (const auto& l : Lines(trace))
                    lines += l["kind"] == "log.error" &&
                             l["text"].get<std::string>().starts_with(c.traced);
                // At least one and not exactly one: the timed save and the last save can both
                // fail, and the trace may record each of them.
                EXPECT_GE(lines, 1) << trace;
            }
        }
    }
}

// A paused game (time scale 1e-5) never reaches --seconds of game time; the real-time bound ends
// the run instead, by default a minute after the game time asked for.
TEST_F(SimTest, RealSecondsBoundAPausedRun) {
    // The script pauses the mission one second in, so game time all but stops at 1.0, short of the
    // two seconds asked for.
    const std::string pause =
        Write("pause.json",
              R"([{"t": 1, "call": "Gameplay:Outcome", "op": "GameStateManager1.LevelPaused"}])");
    struct Case {
        std::string args, mention;
    };
    // The bound counts seconds of frames, one --step for each frame, not time on the clock. By
    // default it is 2 + 60 = 62 s, which is 1240 frames of 0.05 s. After the pause the remaining
    // 61 s add about 61 x 1e-5 = 0.0006 s of game time, hence "at 1.0" with the last digits left
    // open. At full speed 1.5 s is 30 frames, and both times agree.
    const Case cases[] = {
        {"--scene DemoMission --seconds 2 --input " + pause,
         "stopped after 62.000 real seconds of frames at 1.0"},
        {"--scene DemoMission --seconds 2 --real-seconds 3 --input " + pause,
         "stopped after 3.000 real seconds of frames at 1.0"},
        // At full speed the bound also holds: the menu (due at 2 s) never loads.
        {"--seconds 5 --real-seconds 1.5", "stopped after 1.500 real seconds of frames at 1.500"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        Result r = Sim(c.args + " --step 0.05 --trace - --store " + Path("s.txt"), true);
        // Stopping at the bound is a normal end. It is announced but does not count as a failure,
        // so the exit code stays 0.
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_NE(r.out.find("ironcover-sim: " + c.mention), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("MainMenu"), std::string::npos);
    }
}

// Three of the six actions must fail: an unknown type, an object that does not exist, and
// SetActive given a number where it takes true or false. The network change, the press and the
// release can be carried out and must add no error. The last action is due at 0.9 s, inside the
// one second of the run.
TEST_F(SimTest, ActionsThatCannotBeCarriedOutAreTraceErrors) {
    const std::string input = Write("in.json", R"([
        {"t": 0.5, "call": "@NoSuchType", "op": "NoSuchType.Go"},
        {"t": 0.5, "call": "Nowhere/Object", "op": "SceneObject.SetActive", "arg": true},
        {"t": 0.6, "call": "Preloader", "op": "SceneObject.SetActive", "arg": 3},
        {"t": 0.7, "network": "none"},
        {"t": 0.8, "press": [100, 200]},
        {"t": 0.9, "release": [100, 200]}
    ])");
    Result r = Sim("--seconds 1 --trace - --input " + input + " --store " + Path("s.txt"));
    // An action that is well formed but fails while the run is going is recorded in the trace and
    // leaves the exit code at 0. A script that cannot be read at all is refused with 1 before the
    // run starts.
    ASSERT_EQ(r.exitCode, 0);
    int errors = 0;
    for (const auto& l : Lines(r.out))
        if (l["kind"] == "log.error" && l["text"].get<std::string>().rfind("input action", 0) == 0)
            ++errors;
    EXPECT_EQ(errors, 3);
}

TEST_F(SimTest, SameSeedInputAndStepGiveIdenticalTraces) {
    const std::string input =
        Write("in.json",
              R"([{"t": 0.25, "call": "Preloader", "op": "SceneObject.SetActive", "arg": false}])");
    // Each run gets its own store, removed first. With a shared one, whatever the first run saved
    // would be input to the second, and the traces could differ for that reason alone.
    auto run = [&](const std::string& tag) {
        fs::remove(Path("s" + tag));
        return Sim("--seconds 2.5 --seed 7 --step 0.02 --trace - --input " + input + " --store " +
                   Path("s" + tag) + " --watch @ResolutionScaler.targetFramRate")
            .out;
    };
    std::string a = run("a"), b = run("b");
    // Two runs that both printed nothing would compare as equal, so this keeps the next check from
    // passing on empty text.
    EXPECT_FALSE(a.empty());
    // Apart from the real-time stamps the traces are compared byte by byte, so the order of lines,
    // the order of keys and the way numbers are printed must all repeat.
    EXPECT_EQ(WithoutRealTime(a), WithoutRealTime(b));
    // Switching the preloader off ends its sequence: the menu never loads.
    EXPECT_EQ(a.find("MainMenu"), std::string::npos);
    // Searched as raw text, so the order kind, target, field, value inside a watch line is part of
    // what is checked.
    EXPECT_NE(a.find("\"kind\":\"watch\",\"target\":\"@ResolutionScaler\",\"field\":"
                     "\"targetFramRate\",\"value\":60"),
              std::string::npos);
}

}  // namespace

namespace {

TEST_F(SimTest, TheDemoMissionReplaysIdentically) {
    const std::string input = std::string(IRONCOVER_ASSETS_DIR) + "/demo/demo_input.json";
    auto run = [&](const std::string& tag) {
        // Both runs use a store that does not exist yet, because SetUp empties the test folder and
        // the tags differ. Thirty-one seconds is long enough for the mission to reach its end.
        return Sim("--scene DemoMission --seconds 31 --seed 3 --trace - --input " + input +
                   " --store " + Path("s" + tag) +
                   " --watch @PlayerController.playerState --watch @Fader.isSwitchingPatches")
            .out;
    };
    const std::string a = run("a");
    EXPECT_EQ(WithoutRealTime(a), WithoutRealTime(run("b")));
    // Equal traces alone could be two equal failures. This event shows that the scripted input
    // really brings the mission to completion.
    EXPECT_NE(a.find("\"kind\":\"event\",\"text\":\"LevelCompleted : 0\""), std::string::npos);
    EXPECT_EQ(a.find("log.error"), std::string::npos);
    // The level music starts (silent: the sound switches are off on a fresh save) and stops.
    EXPECT_NE(a.find("\"kind\":\"audio\",\"what\":\"play\",\"clip\":\"music_level\""),
              std::string::npos);
    EXPECT_NE(a.find("\"kind\":\"audio\",\"what\":\"stop\",\"clip\":\"music_level\""),
              std::string::npos);
}

}  // namespace

namespace {

// The parsers are also fed raw bytes by the fuzz targets: they report, never throw or exit.
TEST(SimParsers, AnInputScriptReadsIntoActionsInTimeOrder) {
    // Starts empty and must still be empty after the call. The parser reports through this string,
    // so an empty list of actions does not by itself tell an empty script from a refused one.
    std::string error;
    // The text is passed in directly and no file is opened; "in.json" is the name to be used in
    // messages. The action at 2 s stands first in the text so that the result has to be reordered.
    const auto actions = sim::ParseInputScript(R"([
        {"t": 2, "network": "carrier"},
        {"t": 1, "press": [3, 4.5]},
        {"t": 1, "call": "@Fader", "op": "Fader.Go", "arg": 5}
    ])",
                                               "in.json", error);
    EXPECT_EQ(error, "");
    ASSERT_EQ(actions.size(), 3u);
    // The index is the action's place in the file and survives the sorting: the two actions at 1 s
    // come first with indexes 1 and 2, and the one at 2 s, with index 0, comes last. Error
    // messages can thus name the action as the user wrote it.
    EXPECT_EQ(actions[0].index, 1u);  // equal times keep the file's order
    EXPECT_EQ(actions[0].kind, sim::Action::Kind::Press);
    EXPECT_EQ(actions[0].x, 3.0f);
    EXPECT_EQ(actions[0].y, 4.5f);
    EXPECT_EQ(actions[1].index, 2u);
    EXPECT_EQ(actions[1].kind, sim::Action::Kind::Call);
    EXPECT_EQ(actions[1].target, "@Fader");
    EXPECT_EQ(actions[1].op, "Fader.Go");
    EXPECT_EQ(actions[1].arg, 5);
    EXPECT_EQ(actions[2].t, 2.0);
    EXPECT_EQ(actions[2].network, engine::NetworkReachability::ViaCarrier);
}

TEST(SimParsers, HostileInputEndsInAnErrorNamingTheFile) {
    // Deep enough to exhaust the stack of a parser that recursed once for each bracket without a
    // limit.
    const std::string deep(100000, '[');
    // The texts fail at different stages: bytes that are no JSON, JSON that is no list, list
    // entries that are no action, text after the list. In the last one the first action is good
    // and the second repeats a key; the result must still be empty, because a script is taken
    // whole or not at all.
    for (const std::string& text :
         {std::string(), std::string("\xff"), std::string("["), deep, std::string("[1e999]"),
          std::string("{}"), std::string("[null]"), std::string("[{\"t\": 1}] trailing"),
          std::string(
              "[{\"t\": 0, \"press\": [1, 2]}, {\"t\": 0, \"drag\": [1, 2], \"drag\": 0}]")}) {
        // Shortened so that the text of 100000 brackets does not flood the message of a failed
        // check.
        SCOPED_TRACE(text.substr(0, 40));
        std::string error;
        EXPECT_TRUE(sim::ParseInputScript(text, "x.json", error).empty());
        EXPECT_EQ(error.rfind("x.json: ", 0), 0u) << error;
    }
    // A count of 4 with null pointers inside, one before the option and one where its value
    // belongs. The parser must yield no options instead of reading through null, whereas a count
    // of 0 with no array at all is an empty command line and gives the defaults.
    const char* const withHoles[] = {"ironcover-sim", nullptr, "--seconds", nullptr};
    EXPECT_FALSE(sim::ParseArgs(4, withHoles).options);
    EXPECT_TRUE(sim::ParseArgs(0, nullptr).options);
}

}  // namespace

namespace {

// One watch's values in the order the trace gave them, with their game times.
std::vector<std::pair<double, nlohmann::json>> WatchValues(const std::vector<nlohmann::json>& lines,
                                                           const std::string& target,
                                                           const std::string& field) {
    std::vector<std::pair<double, nlohmann::json>> v;
    // The kind is tested first and with a default, because the other two keys are looked up
    // without one. On a const object nlohmann's operator[] requires the key to exist, so those
    // lookups must be reached for watch lines alone.
    for (const auto& l : lines)
        if (l.value("kind", "") == "watch" && l["target"] == target && l["field"] == field)
            v.emplace_back(l["t"].get<double>(), l["value"]);
    return v;
}

// Each case follows one watch through a run and compares the list of its values with their times.
// The case names the watch as typed and also the target and field as traced, since they differ:
// Player.PlayerController.playerState is traced under the target Player.
TEST_F(SimTest, WatchesFollowObjectsFlagsAndFields) {
    const std::string demo = std::string(IRONCOVER_ASSETS_DIR) + "/demo/demo_input.json";
    const std::string pause =
        Write("pause.json",
              R"([{"t": 1, "call": "Gameplay:Outcome", "op": "GameStateManager1.LevelPaused"}])");
    const std::string die =
        Write("die.json",
              R"([{"t": 1, "call": "Gameplay:Outcome", "op": "GameStateManager1.PlayerDied"}])");
    using Values = std::vector<std::pair<double, nlohmann::json>>;
    struct Case {
        std::string run, watch, target, field;
        Values expected;
        bool prefix;  // the run goes on changing the value after these
    };
    // Stands for the value of an object that cannot be found, which is traced as null and is not
    // an error.
    const nlohmann::json null;
    const std::string mission = "--scene DemoMission --seconds 31 --input " + demo;
    // A watch prints its value at the first frame and then when it changes, so the lists hold
    // changes and not frames. Times are frames of 1/60 s rounded to three decimals: the first is
    // 0.017, and 5.117 is frame 307, 307/60 = 5.11667. The paused case sets --real-seconds because
    // game time would not reach its two seconds.
    const Case cases[] = {
        // Objects: the active state in the hierarchy, and the world position.
        {mission,
         "Environment/Patch1.active",
         "Environment/Patch1",
         "active",
         {{0.017, false}, {12.5, true}},
         false},
        {mission,
         "@LevelProgressionManager.active",
         "@LevelProgressionManager",
         "active",
         {{0.017, false}, {0.1, true}},
         false},
        {mission,
         "Player.position",
         "Player",
         "position",
         {{0.017, {0.0, 0.0, -6.0}}, {5.1, {0.0, 0.0, -4.0}}, {5.117, {0.0, 0.0, 0.0}}},
         true},
        // The camera's world position adds up its rig, pivot and own offsets.
        {mission, "@Camera.position", "@Camera", "position", {{0.017, {0.8, 2.6, -15.0}}}, true},
        {mission, "Nowhere/Object.active", "Nowhere/Object", "active", {{0.017, null}}, false},
        {mission,
         "Player.PlayerController.playerState",
         "Player",
         "playerState",
         {{0.017, 0}, {7.117, 1}, {8.017, 2}, {9.017, 1}},
         true},
        // The game-wide flags.
        {mission,
         "Utils.isSwitchingPatches",
         "Utils",
         "isSwitchingPatches",
         {{0.017, false}, {12.5, true}, {16, false}, {26.5, true}, {30, false}},
         false},
        {"--scene DemoMission --seconds 2 --real-seconds 2 --input " + pause,
         "Utils.paused",
         "Utils",
         "paused",
         {{0.017, false}, {1, true}},
         false},
        {"--scene DemoMission --seconds 2 --input " + die,
         "Utils.playerIsDead",
         "Utils",
         "playerIsDead",
         {{0.017, false}, {1.017, true}},
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.watch);
        // Each case starts on a fresh save, so progress or settings saved by an earlier mission
        // cannot change its values.
        fs::remove(Path("s.txt"));
        Result r = Sim(c.run + " --trace - --store " + Path("s.txt") + " --watch " + c.watch);
        ASSERT_EQ(r.exitCode, 0);
        Values got = WatchValues(Lines(r.out), c.target, c.field);
        // Cuts off the later changes that a prefix case leaves open. A list that is too short is
        // not resized, so it still fails the size check, which must stop the test before the loop
        // indexes both lists.
        if (c.prefix && got.size() > c.expected.size()) got.resize(c.expected.size());
        ASSERT_EQ(got.size(), c.expected.size()) << r.out;
        for (std::size_t i = 0; i < got.size(); ++i) {
            // The stamps are read from the same three decimals as the expected numbers, so 1e-9
            // covers nothing but floating-point noise. A change one frame early or late is about
            // 0.017 off and fails.
            EXPECT_NEAR(got[i].first, c.expected[i].first, 1e-9) << i;
            EXPECT_EQ(got[i].second, c.expected[i].second) << i;
        }
    }
}

TEST_F(SimTest, EveryLineCarriesRealTimeAndTheFirstFrameTheTimeScale) {
    // The clock is started before the process and read after it has ended, so the measured time
    // includes start-up and shutdown and is an upper limit for any stamp in the trace.
    const auto before = std::chrono::steady_clock::now();
    Result r = Sim("--scene DemoMission --seconds 31 --trace - --store " + Path("s.txt") +
                   " --input " + IRONCOVER_ASSETS_DIR + "/demo/demo_input.json");
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
    ASSERT_EQ(r.exitCode, 0);
    const auto lines = Lines(r.out);
    ASSERT_GT(lines.size(), 10u);
    double last = 0;
    for (const auto& l : lines) {
        ASSERT_TRUE(l.contains("rt") && l["rt"].is_number()) << l;
        const double rt = l["rt"].get<double>();
        // Equal stamps are allowed, since several lines can fall within the same printed instant,
        // but a stamp must not go back.
        EXPECT_GE(rt, last) << l;
        last = rt;
    }
    // Real seconds, not game seconds: 31 s of game time take far less than that here.
    EXPECT_LE(last, elapsed + 0.0005);
    EXPECT_LT(last, 31.0);
    // The time scale in force is traced before the first frame's own lines, once.
    std::size_t first = 0;
    while (first < lines.size() && lines[first]["kind"] != "timescale") ++first;
    ASSERT_LT(first, lines.size());
    EXPECT_EQ(lines[first]["t"], 0.0);
    EXPECT_EQ(lines[first]["value"], 1.0);
    // Everything traced ahead of the time scale, such as the loading of the scene, must belong to
    // game time zero. A later stamp would mean that a frame had already run.
    for (std::size_t i = 0; i < first; ++i) EXPECT_EQ(lines[i]["t"], 0.0) << lines[i];
    // Nothing in the demo changes the time scale, so a second line would mean that it is traced
    // without a change.
    int scales = 0;
    for (const auto& l : lines) scales += l["kind"] == "timescale";
    EXPECT_EQ(scales, 1);
}

TEST_F(SimTest, StatsTellFramesTimesAllocationsAndMemory) {
    const std::string demo = std::string(IRONCOVER_ASSETS_DIR) + "/demo/demo_input.json";
    struct Case {
        std::string args;
        int frames;
        double seconds;
        std::function<void(const nlohmann::json&)> check;
    };
    // The frame counts follow from the length and the step: 31 s at 60 frames a second is 1860,
    // and 1.9 s in steps of 0.1 s is 19. The second case stops short of 2 s so that both
    // allocation counters must stay at zero.
    const Case cases[] = {
        // Kills, coins and the patch switches after the first 2 s allocate.
        {"--scene DemoMission --seconds 31 --input " + demo, 1860, 31,
         [](const nlohmann::json& s) {
             EXPECT_GE(s["alloc_frames"].get<int>(), 1);
             // A frame is counted among alloc_frames when it allocates at least once, so the total
             // can equal that number but not fall below it.
             EXPECT_GE(s["allocations"].get<int>(), s["alloc_frames"].get<int>());
         }},
        // Nothing is counted in the first 2 s of game time.
        {"--seconds 1.9 --step 0.1", 19, 1.9,
         [](const nlohmann::json& s) {
             EXPECT_EQ(s["allocations"], 0);
             EXPECT_EQ(s["alloc_frames"], 0);
         }},
        // No frame: no frame times.
        {"--seconds 0", 0, 0,
         [](const nlohmann::json& s) {
             for (const char* k : {"mean", "p50", "p99", "max"})
                 EXPECT_TRUE(s["frame_us"][k].is_null()) << k;
         }},
    };
    for (const auto& c : cases) {
        // Each case runs with both destinations, since on standard output the stats have to share
        // the stream with the trace and the dump, and in a file they stand alone.
        for (const bool toFile : {true, false}) {
            SCOPED_TRACE(c.args + (toFile ? " to a file" : " on standard output"));
            fs::remove(Path("s.txt"));
            fs::remove(Path("stats.json"));
            const auto before = std::chrono::steady_clock::now();
            // The stats come after the trace and the store dump on standard output.
            Result r = Sim(c.args + " --store " + Path("s.txt") + " --set ALPHA=1 --dump-store" +
                           (toFile ? " --stats " + Path("stats.json") : " --trace - --stats -"));
            const double elapsed =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
            ASSERT_EQ(r.exitCode, 0);
            std::string text;
            if (toFile) {
                std::ifstream in(Path("stats.json"));
                text.assign(std::istreambuf_iterator<char>(in), {});
                // The dump stays on standard output when the stats go to a file. ALPHA=1 and its
                // newline are 8 characters; keys that the mission itself saved may follow, so only
                // the start is compared.
                EXPECT_EQ(r.out.substr(0, 8), "ALPHA=1\n");
            } else {
                ASSERT_FALSE(r.out.empty());
                // Picks out the last line. The search starts at size - 2 to step over the final
                // newline and so finds the end of the line before: in "a\nb\n" it starts at 2,
                // finds 1, and the text from 2 on is "b\n".
                const auto start = r.out.rfind('\n', r.out.size() - 2);
                text = r.out.substr(start == std::string::npos ? 0 : start + 1);
                EXPECT_NE(r.out.find("\n{\"frames\":"), std::string::npos);
            }
            // One newline means the stats are a single line that is properly ended. In the file
            // case it also shows that nothing else was written there.
            ASSERT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
            const nlohmann::json s = nlohmann::json::parse(text);
            std::vector<std::string> keys;
            for (auto it = s.begin(); it != s.end(); ++it) keys.push_back(it.key());
            std::sort(keys.begin(), keys.end());
            // The whole set of keys is compared, so a new figure in the stats has to be added to
            // this list as well.
            EXPECT_EQ(keys,
                      (std::vector<std::string>{"alloc_frames", "allocations", "frame_us", "frames",
                                                "game_seconds", "peak_rss_mib", "wall_seconds"}));
            EXPECT_EQ(s["frames"], c.frames);
            EXPECT_NEAR(s["game_seconds"].get<double>(), c.seconds, 0.0005);
            EXPECT_GE(s["wall_seconds"].get<double>(), 0.0);
            // The runner's own measure lies inside the time taken around the process here, with
            // half a millisecond allowed for rounding.
            EXPECT_LE(s["wall_seconds"].get<double>(), elapsed + 0.0005);
            EXPECT_GT(s["peak_rss_mib"].get<double>(), 1.0);
            EXPECT_LE(s["alloc_frames"].get<int>(), s["frames"].get<int>());
            const auto& f = s["frame_us"];
            // Without frames the times are null and get<double>() would throw, so that case is
            // left to its own check. Frame times are in microseconds: 1860 frames with a mean of
            // 500 make 930000 us, or 0.93 s, which must fit into the wall time.
            if (c.frames > 0) {
                EXPECT_GE(f["p50"].get<double>(), 0.0);
                EXPECT_LE(f["p50"].get<double>(), f["p99"].get<double>());
                EXPECT_LE(f["p99"].get<double>(), f["max"].get<double>());
                EXPECT_LE(f["mean"].get<double>(), f["max"].get<double>());
                // The frames take part of the run's wall time, never more.
                EXPECT_LE(f["mean"].get<double>() * c.frames * 1e-6,
                          s["wall_seconds"].get<double>() + 0.0005);
            }
            c.check(s);
        }
    }
}

}  // namespace
