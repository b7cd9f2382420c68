// The limits every data file is held to: JSON nesting, duplicate keys, numbers beyond a double,
// files that are not regular files, assets folders that cannot be looked into, and scene loads
// whose templates multiply.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "engine/scene/json_file.h"
#include "engine/scene/log.h"
#include "engine/scene/scene_loader.h"
#include "engine/scene/world.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::JsonFileError;
using engine::LogLevel;
using engine::SceneDataError;

// `depth` containers around `inner`: "[[[]]]", {"a": {"a": 1}}.
std::string Nested(int depth, const std::string& open, const std::string& close,
                   const std::string& inner = "") {
    // Depth counts just the containers added here, so a container inside `inner` goes on top of
    // it. A depth of 2 with brackets gives "[[]]"; with `{"a":` and an inner of "1" it gives
    // {"a":{"a":1}}. The object form needs a non-empty `inner`, since a key without a value is not
    // JSON.
    std::string s;
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    for (int i = 0; i < depth; ++i) s += close;
    return s;
}

// The depth limit is tried from both sides: kMaxJsonDepth containers parse and one more is
// refused, for arrays and for objects. The text of 100000 levels must end in the same ordinary
// error as one level too many.
TEST(JsonFileTest, ParsingHoldsEveryFileToTheSameLimits) {
    struct Case {
        std::string text;
        const char* problem;  // nullptr: parses
    };
    // The place of a duplicate key is a JSON pointer, in which a "/" inside a key is written "~1",
    // so the key "a/b" becomes /a~1b. The same key in two sibling objects is no duplicate. 1e999
    // is beyond a double and refused, while 1e-999 merely underflows and parses.
    const Case cases[] = {
        {Nested(engine::kMaxJsonDepth, "[", "]"), nullptr},
        {Nested(engine::kMaxJsonDepth + 1, "[", "]"), "nesting too deep"},
        {Nested(engine::kMaxJsonDepth, "{\"a\":", "}", "1"), nullptr},
        {Nested(engine::kMaxJsonDepth + 1, "{\"a\":", "}", "1"), "nesting too deep"},
        {Nested(100000, "[", "]"), "nesting too deep"},
        {R"({"name": "A", "tag": "x", "name": "B"})",
         "the key \"name\" appears twice in the object at the top level"},
        {R"({"objects": [{"name": "A"}, {"name": "B", "behaviours": [{"type": "T", "type": "U"}]}]})",
         "the key \"type\" appears twice in the object at /objects/1/behaviours/0"},
        {R"({"a/b": {"x": 1, "x": 2}})", "appears twice in the object at /a~1b"},
        {R"({"a": {"x": 1}, "b": {"x": 2}})", nullptr},
        {R"({"speed": 1e999})", "number overflow"},
        {R"([-1e999])", "number overflow"},
        {R"({"speed": 1e-999})", nullptr},
        {R"({"name": "A",)", "not valid JSON"},
        {"\"\xff\"", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        try {
            const nlohmann::json j = engine::ParseJsonFile(c.text, "assets/x.json");
            // Reached when nothing was thrown, so a case that names a problem fails here.
            EXPECT_EQ(c.problem, nullptr) << "parsed";
        } catch (const JsonFileError& e) {
            // This has to stop the test: a null `problem` would otherwise be handed to find()
            // below, which needs a real string.
            ASSERT_NE(c.problem, nullptr) << e.what();
            EXPECT_EQ(e.file, "assets/x.json");
            // rfind with position 0 matches at the very start or not at all. what() therefore
            // opens with the file name, while `problem` is searched for the bare reason.
            EXPECT_EQ(std::string(e.what()).rfind("assets/x.json: ", 0), 0u) << e.what();
            EXPECT_NE(e.problem.find(c.problem), std::string::npos) << e.problem;
        }
    }
}

// The sanitizers slow the checked parse and the plain one alike, but a smaller file keeps the
// test quick there.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kLargeSceneBytes = 2u << 20;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// 2u << 20 is 2097152 bytes, 2 MiB. The feature test sits in an #if of its own because a
// preprocessor without __has_feature cannot parse the call, even behind a defined() check on the
// same line.
constexpr std::size_t kLargeSceneBytes = 2u << 20;
#else
// 10u << 20 is 10485760 bytes, 10 MiB. The branch below repeats the figure for compilers that have
// neither sanitizer macro, so the two change together.
constexpr std::size_t kLargeSceneBytes = 10u << 20;
#endif
#else
constexpr std::size_t kLargeSceneBytes = 10u << 20;
#endif

// The time allowed is measured rather than fixed: a plain parse of the same text on the same
// machine sets the scale for the checked one.
TEST(JsonFileTest, ALargeFileIsCheckedInAboutTheTimeItTakesToParse) {
    // A long flat list of small objects, each with a list inside: the shape that made every
    // closing object cost as much as the whole list before it.
    std::string text = R"({"objects": [)";
    // The loop ends on the size of the text, not on a count, so it overshoots by less than one
    // entry. The first entry is {"name": "C0", "at": [1.5, -3]}; those after it bring their own
    // comma.
    for (int i = 0; text.size() < kLargeSceneBytes; ++i)
        text += std::string(i ? ", " : "") + R"({"name": "C)" + std::to_string(i) +
                R"(", "at": [1.5, -3]})";
    text += "]}";
    using Clock = std::chrono::steady_clock;
    // A steady clock cannot be set back while the test runs, so the difference is not upset by a
    // change of the system time.
    auto seconds = [](Clock::time_point from) {
        return std::chrono::duration<double>(Clock::now() - from).count();
    };
    Clock::time_point t0 = Clock::now();
    const nlohmann::json plain = nlohmann::json::parse(text);
    const double plainSeconds = seconds(t0);
    t0 = Clock::now();
    const nlohmann::json checked = engine::ParseJsonFile(text, "assets/big.json");
    const double checkedSeconds = seconds(t0);
    // The checks may refuse a file but must not alter what it holds.
    EXPECT_EQ(checked, plain);
    // With a plain parse of 0.2 s the checked one may take up to 1.1 s. The fixed half second
    // absorbs noise when the parse is very short; a cost that grows with the square of the list
    // would still go past the bound.
    EXPECT_LT(checkedSeconds, 3 * plainSeconds + 0.5)
        << text.size() << " bytes: plain parse " << plainSeconds << " s";
}

TEST(LogTextTest, BytesThatAreNotUtf8AreWrittenEscaped) {
    struct Case {
        std::string raw, shown;
    };
    // Well-formed text comes back byte for byte, and each byte that is not part of a valid
    // sequence becomes a backslash, an x and two capital hex digits. The last case gives its
    // length of 6 because a string built from the bare literal would end at the NUL.
    const Case cases[] = {
        {"plain", "plain"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x99\x82"},
        {"\xff\xfe", "\\xFF\\xFE"},
        {"cut \xc3", "cut \\xC3"},                     // a sequence missing its end
        {"\xc0\xaf", "\\xC0\\xAF"},                    // overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},           // a surrogate half
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"},  // beyond U+10FFFF
        {std::string("nul\0in", 6), std::string("nul\0in", 6)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(engine::ValidUtf8(c.raw), c.shown);
        // dump() throws on ill-formed UTF-8 by default, so the JSON library serves as a second
        // judge of the result.
        EXPECT_NO_THROW(nlohmann::json(engine::ValidUtf8(c.raw)).dump());
    }
}

// Counts in scene data that size memory, or work every frame, are held to caps; the figure or
// solver says so once and the frame goes on.
class DataCapsTest : public testing_support::WorldTest {};

TEST_F(DataCapsTest, ListsAndCountsBeyondTheirCapsAreSaidOnce) {
    // Puts the entry's number in place of the first '#', so `{"name": "L#"}` taken twice gives L0
    // and L1 and the names stay distinct. The item must hold a '#': without one, replace() is
    // given npos and throws.
    auto list = [](const std::string& item, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) {
            std::string one = item;
            one.replace(one.find('#'), 1, std::to_string(i));
            s += (i ? "," : "") + one;
        }
        return "[" + s + "]";
    };
    struct Case {
        std::string behaviour;
        std::string error;
    };
    // 257 entries are one more than the cap of 256, and 2147483647 is the largest 32-bit int. The
    // two kinds of cap end differently: a list that is too long leaves the figure at rest, while
    // an iteration count is lowered to 64 and used. Each text goes inside a behaviours array, so
    // it may hold several objects separated by commas.
    const Case cases[] = {
        {R"({"type": "Animator"}, {"type": "PoseDriver", "limbs": )" +
             list(R"({"name": "L#"})", 257) + "}",
         "PoseDriver on \"Fig\": limbs has 257 entries, more than 256; the figure stays at rest"},
        {R"({"type": "Animator"}, {"type": "PoseDriver", "limbs": [{"name": "L"}], "poses": )" +
             list(R"({"name": "P#", "limbs": [{"limb": "L"}]})", 257) + "}",
         "PoseDriver on \"Fig\": poses has 257 entries, more than 256; the figure stays at rest"},
        {R"({"type": "AimController", "aimTransform": "Fig/Gun", "target": "Fig/At",
             "bones": ["Fig/Gun"], "iterations": 2147483647})",
         "AimController on \"Fig\": iterations 2147483647 is more than 64; held to 64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Cleared before the load, so a line logged by the load itself would count as well as one
        // from the frames.
        capture.log.clear();
        world.LoadSceneFromText("Caps", R"({"objects": [{"name": "Fig", "behaviours": [)" +
                                            c.behaviour + R"(], "children": [
            {"name": "Gun"}, {"name": "At", "position": [1, 0, 1]}]}]})");
        // Two frames, so that a complaint repeated every frame would show up as a second line.
        Frames(2);
        std::vector<std::string> lines;
        for (const auto& l : capture.log) lines.push_back(l.text);
        // The whole list is compared, which rules out a repeated line and any other message.
        EXPECT_EQ(lines, std::vector<std::string>{c.error});
    }
}

// Gives each test an assets folder on disk with empty scenes and templates folders, and a log
// capture shared by all the worlds that the test starts.
class ScratchFolder : public ::testing::Test {
protected:
    // The process id and the test's name together keep tests that run at the same time in separate
    // processes out of each other's folder.
    ScratchFolder()
        : dir(fs::temp_directory_path() /
              ("ic_limits_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
        // A run that died before its destructor may have left a folder behind, and process ids are
        // used again, so the old content goes first.
        fs::remove_all(dir);
        fs::create_directories(dir / "scenes");
        fs::create_directories(dir / "templates");
    }
    // The worlds are locals of the test bodies and are gone by now. remove_all deletes a symbolic
    // link itself and does not follow it, so the looping links made by some tests do no harm here.
    ~ScratchFolder() override { fs::remove_all(dir); }
    // The stream is a temporary that closes at the end of the statement, so the text is in the
    // file before the next line reads it. An existing file is replaced; the folder it goes into
    // must already be there.
    void Write(const fs::path& rel, const std::string& text) const {
        std::ofstream(dir / rel) << text;
    }
    // The config holds a pointer to `capture`, which as a member of the fixture outlives the
    // worlds made in the test bodies. `assets` is a parameter because some cases point the world
    // at a folder that cannot be opened.
    engine::WorldConfig Config(const fs::path& assets) {
        auto c = testing_support::TestConfig();
        c.assetsDir = assets;
        c.observers = {&capture};
        return c;
    }
    fs::path dir;
    testing_support::Capture capture;
};

TEST_F(ScratchFolder, OnlyRegularFilesAreReadAndNothingBlocks) {
    Write("plain.json", "[1]");
    fs::create_directories(dir / "folder.json");
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);  // opening it blocking would hang
    // The link points at itself, so resolving it ends in the system's "too many levels" error.
    fs::create_symlink(dir / "loop.json", dir / "loop.json");
    struct Case {
        fs::path file;
        const char* problem;
    };
    // Each kind of path must give its own reason, so a folder or a pipe is told apart from a file
    // that is missing. A name of 5000 characters is longer than the file system takes.
    const Case cases[] = {
        {dir / "plain.json", nullptr},
        {dir / "missing.json", "cannot open the file (No such file or directory)"},
        {dir / "folder.json", "cannot open the file (it is a directory)"},
        {dir / "fifo.json", "cannot open the file (it is not a regular file)"},
        {dir / "loop.json", "cannot open the file (Too many levels of symbolic links)"},
        {dir / std::string(5000, 'n'), "cannot open the file (File name too long)"},
    };
    for (const Case& c : cases) {
        // Cut to 200 characters, or the case with the long name would flood the trace.
        SCOPED_TRACE(c.file.string().substr(0, 200));
        try {
            // When a read throws, control leaves this statement for the catch and the next line is
            // skipped; that line therefore fails just those cases that should have been refused.
            EXPECT_EQ(engine::ReadJsonFile(c.file), nlohmann::json::parse("[1]"));
            EXPECT_EQ(c.problem, nullptr);
        } catch (const JsonFileError& e) {
            ASSERT_NE(c.problem, nullptr) << e.what();
            EXPECT_EQ(e.file, c.file.string());
            EXPECT_EQ(e.problem, c.problem);
        }
    }
}

// Covers three stages of reading the list: JSON that does not parse, entries that break the list's
// rules, and an assets folder that cannot be reached. Each must leave a running world with an
// empty list and one error.
TEST_F(ScratchFolder, ABrokenBuildListIsSaidAsSuchAndTheWorldStillStarts) {
    fs::create_symlink(dir / "cycle", dir / "cycle");
    struct Case {
        const char* build;  // nullptr: the assets folder itself cannot be looked into
        fs::path assets;
        const char* problem;
    };
    const Case cases[] = {
        {R"({"scenes": ["A", 1e999]})", dir, "number overflow"},
        {R"({"scenes": ["A"], "scenes": ["B"]})", dir, "the key \"scenes\" appears twice"},
        {R"({"scenes": ["A", ""]})", dir, "every entry must be a scene name"},
        {R"({"scenes": ["A"], "extra": 1})", dir, "unknown key"},
        {R"({"scenes": )", dir, "not valid JSON"},
        {R"({"scenes": ["B", {"name": "A"}]})", dir, "scenes[1].file"},
        {R"({"scenes": [{"name": "A", "file": ""}]})", dir, "expected a non-empty text"},
        {R"({"scenes": [{"name": "A", "file": "../B.json"}]})", dir, "a scene in this folder"},
        {R"({"scenes": [{"name": "A", "file": "B.txt"}]})", dir, "a scene in this folder"},
        {R"({"scenes": [{"name": "A", "file": "B.json", "at": 1}]})", dir, "scenes[0].at"},
        {R"({"scenes": ["A", {"name": "A", "file": "B.json"}]})", dir, "\"A\" is listed twice"},
        // Scene names become file names, so only plain ones are taken.
        {R"({"scenes": ["A", "../../x"]})", dir, "field \"scenes[1]\": a scene name is"},
        {R"({"scenes": ["/abs/x"]})", dir, "found \"/abs/x\""},
        {R"({"scenes": ["sub/x"]})", dir, "found \"sub/x\""},
        {R"({"scenes": [".."]})", dir, "not \".\" or \"..\", found \"..\""},
        {R"({"scenes": ["."]})", dir, "found \".\""},
        {R"({"scenes": ["A B"]})", dir, "found \"A B\""},
        {R"({"scenes": ["A:B"]})", dir, "found \"A:B\""},
        {R"({"scenes": ["caf\u00e9"]})", dir, "scenes[0]"},
        {R"({"scenes": [{"name": "../x", "file": "B.json"}]})", dir,
         "field \"scenes[0].name\": a scene name is"},
        // In the C library's own words, which differ between the native and the browser's.
        {nullptr, dir / "cycle", std::strerror(ELOOP)},
        {nullptr, dir / std::string(5000, 'a'), std::strerror(ENAMETOOLONG)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.build ? c.build : c.problem);
        // The rows without a build text use another assets folder, so the file left by the row
        // before is not read.
        if (c.build) Write("scenes/build.json", c.build);
        // The list is read while the world is constructed, so the log has to be empty before that.
        capture.log.clear();
        engine::World w(Config(c.assets));
        // One bad entry refuses the whole list: `["A", ""]` does not leave A behind.
        EXPECT_TRUE(w.BuildList().empty());
        EXPECT_NE(w.BuildListError().find("build.json: "), std::string::npos) << w.BuildListError();
        EXPECT_NE(w.BuildListError().find(c.problem), std::string::npos) << w.BuildListError();
        ASSERT_EQ(capture.log.size(), 1u);
        EXPECT_EQ(capture.log[0].level, LogLevel::Error);
        EXPECT_NE(capture.log[0].text.find(w.BuildListError()), std::string::npos);
        // A scene asked for by name is refused for what it is: the list could not be read.
        const auto op = w.LoadScene("A");
        // The operation has already failed when LoadScene returns, with no frame run in between.
        // Several rows list a good "A", and it is refused all the same.
        EXPECT_TRUE(op->failed);
        EXPECT_NE(op->error.find("could not be read: " + w.BuildListError()), std::string::npos)
            << op->error;
    }
}

// The longest plain name is taken with every character a name may hold; one more is refused.
TEST_F(ScratchFolder, ASceneNameIsTakenUpToItsLongestPlainForm) {
    // "Mission_2-b.v" has 13 characters and brings in capitals, small letters, a digit, "_", "-"
    // and "."; 115 nines bring it to 128.
    const std::string longest = "Mission_2-b.v" + std::string(115, '9');
    ASSERT_EQ(longest.size(), 128u);
    // Dots at either end are fine as long as the name is not "." or ".." as a whole, so "..x" and
    // "x.." are taken.
    Write("scenes/build.json", R"({"scenes": [")" + longest + R"(", "..x", "x.."]})");
    {
        engine::World w(Config(dir));
        EXPECT_EQ(w.BuildList(), (std::vector<std::string>{longest, "..x", "x.."}))
            << w.BuildListError();
    }
    // The closing text starts with a "0", which makes the second name 129 characters long.
    Write("scenes/build.json", R"({"scenes": ["A", ")" + longest + R"(0"]})");
    engine::World w(Config(dir));
    EXPECT_TRUE(w.BuildList().empty());
    EXPECT_NE(w.BuildListError().find("field \"scenes[1]\": a scene name is 1 to 128"),
              std::string::npos)
        << w.BuildListError();
    EXPECT_NE(w.BuildListError().find("this one is 129 characters"), std::string::npos);
}

TEST_F(ScratchFolder, ABuildListEntryMayBuildASceneOfItsOwnNameFromAnothersFile) {
    Write("scenes/Fight.json", R"({"objects": [{"name": "Thing"}]})");
    Write("scenes/build.json", R"({"scenes": ["Fight", {"name": "Again", "file": "Fight.json"}]})");
    engine::World w(Config(dir));
    EXPECT_EQ(w.BuildList(), (std::vector<std::string>{"Fight", "Again"}));
    // The scene takes its name and its index, 1, from the build list entry; the file it shares
    // with "Fight" gives just the content.
    engine::Scene* s = w.LoadSceneNow("Again");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->Name(), "Again");
    EXPECT_EQ(s->BuildIndex(), 1);
    EXPECT_NE(w.FindByPath("Again:Thing"), nullptr);
    // Reloading by build index, as a restart does, keeps the name.
    w.LoadScene(1);
    // The load asked for by index gets one frame to take effect before the active scene is looked
    // at.
    w.Frame(1.0 / 60);
    ASSERT_NE(w.ActiveScene(), nullptr);
    // A reload that took the name from the file would answer "Fight" here.
    EXPECT_EQ(w.ActiveScene()->Name(), "Again");
}

TEST_F(ScratchFolder, ABadFileNamesItselfWhereverItIsRead) {
    // 300 levels must stay above kMaxJsonDepth, or the two files built from this text would no
    // longer be too deep.
    const std::string deep = Nested(300, "[", "]");
    Write("scenes/build.json", R"({"scenes": ["Deep", "Twice", "Huge", "UsesDeep", "Bytes"]})");
    // An ordinary literal, not a raw one, so the file receives the actual bytes 0xFF and 0xFE
    // rather than their escapes.
    Write("scenes/Bytes.json", "{\"objects\": [{\"name\": \"\xff\xfe\"}]}");
    Write("scenes/Deep.json", R"({"objects": )" + deep + "}");
    Write("scenes/Twice.json", R"({"objects": [{"name": "A", "name": "B"}]})");
    Write("scenes/Huge.json", R"({"objects": [{"name": "A", "position": [1e999, 0, 0]}]})");
    // This scene file is in order itself; the error has to name the template it pulls in.
    Write("scenes/UsesDeep.json", R"({"objects": [{"template": "Deep"}]})");
    Write("templates/Deep.json", R"({"name": "T", "children": )" + deep + "}");
    struct Case {
        const char* scene;
        const char* file;
        const char* problem;
    };
    const Case cases[] = {
        {"Deep", "scenes/Deep.json", "nesting too deep"},
        {"Twice", "scenes/Twice.json",
         "the key \"name\" appears twice in the object at /objects/0"},
        {"Huge", "scenes/Huge.json", "number overflow"},
        {"UsesDeep", "templates/Deep.json", "nesting too deep"},
        // The parser quotes the bad bytes; the line shows them escaped.
        {"Bytes", "scenes/Bytes.json", "ill-formed UTF-8 byte; last read: '\"\\xFF'"},
    };
    // One world serves all the cases, so a refused load must leave it able to take the next.
    engine::World w(Config(dir));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        capture.log.clear();
        EXPECT_EQ(w.LoadSceneNow(c.scene), nullptr);
        ASSERT_EQ(capture.log.size(), 1u);
        EXPECT_NE(capture.log[0].text.find((dir / c.file).string()), std::string::npos)
            << capture.log[0].text;
        EXPECT_NE(capture.log[0].text.find(c.problem), std::string::npos) << capture.log[0].text;
        EXPECT_NO_THROW(nlohmann::json(capture.log[0].text).dump()) << "not UTF-8";
        // A refused load leaves no scene behind, not even a partly built one.
        EXPECT_TRUE(w.LoadedScenes().empty());
    }
}

TEST_F(ScratchFolder, TemplatesThatMultiplyStopAtTheObjectLimit) {
    // Six small files, each using the next ten times: a million objects if nothing stopped it.
    for (int level = 0; level < 6; ++level) {
        // Fan0 holds ten of Fan1 and so on down to Fan5, which holds ten of Fan6. In full that is
        // 1 + 10 + 100 + ... + 1000000 = 1111111 objects.
        std::string children;
        for (int i = 0; i < 10; ++i)
            children += std::string(i ? ", " : "") + R"({"template": "Fan)" +
                        std::to_string(level + 1) + R"(", "name": "C)" + std::to_string(i) + "\"}";
        Write("templates/Fan" + std::to_string(level) + ".json",
              R"({"name": "F", "children": [)" + children + "]}");
    }
    // The leaf names no template, which ends the chain.
    Write("templates/Fan6.json", R"({"name": "Leaf"})");
    Write("scenes/build.json", R"({"scenes": ["Fan", "Small"]})");
    Write("scenes/Fan.json", R"({"objects": [{"template": "Fan0"}]})");
    // Four levels, 11111 objects: well inside the limit.
    Write("scenes/Small.json", R"({"objects": [{"template": "Fan2"}]})");
    // Starting at Fan2 gives 1 + 10 + 100 + 1000 + 10000 = 11111 objects, so the same templates
    // load when entered further down.
    engine::World w(Config(dir));
    EXPECT_EQ(w.LoadSceneNow("Fan"), nullptr);
    ASSERT_EQ(capture.log.size(), 1u);
    // A reference into the log, so it is to be used before anything else is logged or the log is
    // cleared.
    const std::string& line = capture.log[0].text;
    EXPECT_NE(
        line.find("the load of " + (dir / "scenes" / "Fan.json").string() + " builds more than " +
                  std::to_string(engine::SceneLoader::kMaxObjectsPerLoad) + " objects"),
        std::string::npos)
        << line;
    EXPECT_NE(line.find("templates/Fan"), std::string::npos) << line;
    EXPECT_TRUE(w.LoadedScenes().empty());
    // The count starts afresh with each load: one carried over from the refused scene would refuse
    // this one too.
    ASSERT_NE(w.LoadSceneNow("Small"), nullptr);
    // The root keeps the template's own name, F, as its entry gives none; below it the names set
    // by the entries apply. Finding the last child on each level shows that the fan was built to
    // its end.
    EXPECT_NE(w.FindByPath("F/C9/C9/C9"), nullptr);
}

}  // namespace
