/*
 * Checks the named clip and picture tables and the Animator's triggers and clip graph. One group
 * of asset tests reads the shipped tables; the other writes small JSON files to a scratch folder,
 * opens a world over it, and looks names up, since a table is read and its errors are logged at
 * the first lookup. The animator tests set triggers directly or through registered operations, run
 * frames, and follow which clip the graph has reached.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "engine/motion/animator.h"
#include "engine/scene/assets.h"
#include "engine/scene/event_hook.h"
#include "tests/support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::Assets;

class AssetsTest : public testing_support::WorldTest {};

TEST_F(AssetsTest, TheShippedTablesHoldTheGamesClipsAndPictures) {
    const engine::AudioClip* music = Assets::FindClip("music_level");
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->file, "music_level.ogg");
    EXPECT_GE(music->length, 8);  // a loop long enough not to tire the ear
    EXPECT_LE(music->length, 30);
    for (const char* n : {"headshot_1", "headshot_2", "superkill_1", "superkill_2", "enemy_death",
                          "gogogo", "coins_collect"}) {
        const engine::AudioClip* c = Assets::FindClip(n);
        ASSERT_NE(c, nullptr) << n;
        EXPECT_GE(c->length, 0.5f) << n;
        EXPECT_LE(c->length, 1.5f) << n;
    }
    for (const char* n : {"pistol_0", "pistol_1", "rifle_0", "rifle_1", "headshot", "superkill",
                          "coin", "white", "marker"})
        EXPECT_NE(Assets::FindPicture(n), nullptr) << n;
    EXPECT_EQ(Assets::FindPicture("white")->color, glm::vec4(1));
    // An unknown name gives null without a log line, so the empty log below also shows that both
    // tables loaded without complaint.
    EXPECT_EQ(Assets::FindClip("nothing"), nullptr);
    EXPECT_TRUE(capture.log.empty());
}

TEST_F(AssetsTest, AddedAssetsReplaceInPlaceAndResetKeepsOldReferencesValid) {
    const engine::AudioClip* gogogo = Assets::FindClip("gogogo");
    const float shipped = gogogo->length;
    // If the shipped length were already 3, the checks below could not tell the replacement from
    // the original.
    ASSERT_NE(shipped, 3);
    Assets::AddClip({"gogogo", "", 3});
    // The entry is overwritten where it stands, so pointers handed out earlier see the new length.
    // After Reset the old pointer still reads 3, while a new lookup gives the shipped value from
    // the file.
    EXPECT_EQ(Assets::FindClip("gogogo"), gogogo);
    EXPECT_EQ(gogogo->length, 3);
    Assets::AddPicture({"spark", "", {1, 0, 1, 1}});
    EXPECT_EQ(Assets::FindPicture("spark")->color, glm::vec4(1, 0, 1, 1));

    Assets::Reset();
    EXPECT_EQ(gogogo->length, 3);  // still readable: a loaded field may hold it
    EXPECT_EQ(Assets::FindClip("gogogo")->length, shipped);  // reloaded from the file
    EXPECT_EQ(Assets::FindPicture("spark"), nullptr);
}

// A world over a scratch assets folder.
class ScratchAssets : public ::testing::Test {
protected:
    // The process id keeps test processes running at the same time out of each other's folders.
    // The audio folder is made here because writing a file does not create its parent.
    ScratchAssets() : dir(fs::temp_directory_path() / ("ic_assets_" + std::to_string(::getpid()))) {
        fs::create_directories(dir / "audio");
    }
    ~ScratchAssets() override { fs::remove_all(dir); }
    // The stream is a temporary that closes at the end of the statement, so the text is on disk
    // before a world reads it.
    void Write(const fs::path& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    fs::path dir;
};

TEST_F(ScratchAssets, ABadTableLoadsNothingAndNamesTheFileAndEntry) {
    struct Case {
        const char* clips;
        const char* message;
    };
    // The first two tables also hold a valid "ok" entry, which must be missing afterwards: one bad
    // entry discards the whole table. The others fail on a file path that climbs out of the
    // folder, a wrong top-level key, and text that is cut short.
    const Case cases[] = {
        {R"({"clips": {"ok": {"length": 1}, "short": {"length": -1}}})", "entry \"short\""},
        {R"({"clips": {"ok": {"length": 1}, "typo": {"lenght": 1}}})", "entry \"typo\""},
        {R"({"clips": {"escape": {"file": "../../secret.wav", "length": 1}}})", "entry \"escape\""},
        {R"({"clip": {}})", "expected {\"clips\""},
        {R"({"clips": {"ok": )", "not valid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clips);
        Write("audio/clips.json", c.clips);
        engine::WorldConfig config = testing_support::TestConfig();
        config.assetsDir = dir;
        engine::World w(config);
        testing_support::Capture capture;
        // The observer has to be in place before the first FindClip, because that lookup reads the
        // table and logs the error. A later registration would miss it and find the log empty.
        w.AddObserver(&capture);
        EXPECT_EQ(Assets::FindClip("ok"), nullptr);
        EXPECT_EQ(Assets::FindClip("escape"), nullptr);
        ASSERT_EQ(capture.log.size(), 1u);
        EXPECT_EQ(capture.log[0].level, engine::LogLevel::Error);
        EXPECT_NE(capture.log[0].text.find((dir / "audio" / "clips.json").string()),
                  std::string::npos);
        EXPECT_NE(capture.log[0].text.find(c.message), std::string::npos) << capture.log[0].text;
        EXPECT_EQ(Assets::FindClip("ok"), nullptr);
        EXPECT_EQ(capture.log.size(), 1u);  // loaded (and failed) once
        // `capture` is declared after `w` and so is destroyed first; it must be unregistered while
        // both still exist.
        w.RemoveObserver(&capture);
    }
}

TEST_F(ScratchAssets, PicturesAreCheckedAndAMissingTableIsReported) {
    // The colour component 2 is refused, and "red" is lost with it although it is valid. No
    // audio/clips.json is written, so the clip lookup further down meets a missing file.
    Write("pictures.json",
          R"({"pictures": {"red": {"color": [1, 0, 0, 1]}, "hot": {"color": [2, 0, 0, 1]}}})");
    engine::WorldConfig config = testing_support::TestConfig();
    config.assetsDir = dir;
    engine::World w(config);
    testing_support::Capture capture;
    w.AddObserver(&capture);
    EXPECT_EQ(Assets::FindPicture("red"), nullptr);
    EXPECT_TRUE(capture.HasLogContaining("entry \"hot\"", engine::LogLevel::Error));
    EXPECT_EQ(Assets::FindClip("anything"), nullptr);
    EXPECT_TRUE(capture.HasLogContaining("cannot open the file", engine::LogLevel::Error));
    w.RemoveObserver(&capture);
}

// An atlas writes its own table next to its image; its cut-outs join the main table, a name
// defined twice keeps the first definition, and a table with a bad cut-out loads nothing.
TEST_F(ScratchAssets, PictureSideTablesAddAtlasCutOuts) {
    fs::create_directories(dir / "pictures");
    Write("pictures.json", R"({"pictures": {"red": {"color": [1, 0, 0, 1]}}})");
    // "red" is already defined in the main table, so this one is reported and skipped, while
    // "star" from the same file still joins. A duplicate costs only itself, unlike a bad entry.
    Write("pictures/atlas.json", R"({"pictures": {
        "red": {"file": "atlas.png", "rect": [0, 0, 8, 8]},
        "star": {"file": "atlas.png", "rect": [16, 8, 32, 24]}}})");
    // The rectangle [0, 0, 0, 8] has no width, which makes the cut-out invalid.
    Write("pictures/broken.json",
          R"({"pictures": {"bad": {"file": "atlas.png", "rect": [0, 0, 0, 8]}}})");
    engine::WorldConfig config = testing_support::TestConfig();
    config.assetsDir = dir;
    engine::World w(config);
    testing_support::Capture capture;
    w.AddObserver(&capture);
    ASSERT_NE(Assets::FindPicture("star"), nullptr);
    EXPECT_EQ(Assets::FindPicture("star")->file, "atlas.png");
    EXPECT_EQ(Assets::FindPicture("star")->rect, glm::vec4(16, 8, 32, 24));
    // The empty file name shows that the main table's plain colour won over the atlas cut-out of
    // the same name.
    EXPECT_EQ(Assets::FindPicture("red")->file, "");
    EXPECT_EQ(Assets::FindPicture("bad"), nullptr);
    EXPECT_TRUE(capture.HasLogContaining("atlas.json, entry \"red\"", engine::LogLevel::Error));
    EXPECT_TRUE(capture.HasLogContaining("broken.json, entry \"bad\"", engine::LogLevel::Error));
    // One line for the duplicate and one for the broken table; the repeated lookups add no more.
    EXPECT_EQ(capture.log.size(), 2u);
    w.RemoveObserver(&capture);
}

class AnimatorTest : public testing_support::WorldTest {};

// A trigger is a flag with a separate running count. Two pulls give a count of 2, but the first
// consume clears the flag and the second finds nothing.
TEST_F(AnimatorTest, TriggersStayUntilConsumedAndCount) {
    engine::SceneObject* o = world.CreateObject("Soldier");
    auto* a = o->AddBehaviour<engine::Animator>();
    EXPECT_FALSE(a->ConsumeTrigger("Death"));
    a->SetTrigger("Death");
    engine::InvokeOperation(*o, "Animator.SetTrigger", std::string("Death"));
    EXPECT_TRUE(a->IsTriggerSet("Death"));
    EXPECT_EQ(a->TriggerCount("Death"), 2);
    EXPECT_TRUE(a->ConsumeTrigger("Death"));
    EXPECT_FALSE(a->ConsumeTrigger("Death"));
    a->SetTrigger("Vault");
    engine::InvokeOperation(*o, "Animator.ResetTrigger", std::string("Vault"));
    EXPECT_FALSE(a->IsTriggerSet("Vault"));

    EXPECT_FALSE(a->GetBool("Run"));
    a->SetBool("Run", true);
    EXPECT_TRUE(a->GetBool("Run"));
    // The operation takes a string, so an int argument is refused with an exception and not
    // converted.
    EXPECT_THROW(engine::InvokeOperation(*o, "Animator.SetTrigger", 3), std::invalid_argument);
}

// A clip graph: each clip listens for its own trigger; a trigger meant for a later clip waits
// until that clip plays, and a frame moves the graph one step however often it was pulled.
TEST_F(AnimatorTest, TriggersMoveTheClipGraphOneStepAFrame) {
    // "Stop" is pulled during Idle, which listens for "Go", so 30 frames pass with the clip
    // unchanged and "Stop" still set. The double "Go" then moves one step to Drive, and the next
    // frame spends the waiting "Stop" to reach Parked. Parked has no trigger of its own, so a
    // later "Go" stays set.
    world.LoadSceneFromText("Garage", R"({"objects": [{"name": "Van", "behaviours": [
        {"type": "Animator", "states": [
            {"clip": "Idle", "trigger": "Go", "next": 1},
            {"clip": "Drive", "trigger": "Stop", "next": 2},
            {"clip": "Parked"}]}]}]})");
    auto* a = world.FindByPath("Van")->Get<engine::Animator>();
    // The clip is also read through its registered field, which must agree with CurrentClip().
    const engine::FieldInfo* clip = a->Type().FindField("clip");
    EXPECT_EQ(a->CurrentClip(), "Idle");
    a->SetTrigger("Stop");
    Frames(30);
    EXPECT_EQ(clip->save(*a), "Idle");
    EXPECT_NEAR(a->StateTime(), 0.5, 1e-4);
    EXPECT_TRUE(a->IsTriggerSet("Stop"));
    a->SetTrigger("Go");
    a->SetTrigger("Go");
    Frames(1);
    EXPECT_EQ(a->CurrentClip(), "Drive");
    EXPECT_EQ(a->StateTime(), 0);
    Frames(1);
    EXPECT_EQ(a->CurrentClip(), "Parked");
    EXPECT_EQ(a->CurrentState(), 2);
    a->SetTrigger("Go");
    Frames(5);
    EXPECT_EQ(a->CurrentClip(), "Parked");
    EXPECT_TRUE(a->IsTriggerSet("Go"));
}

TEST_F(AnimatorTest, AClipGraphLeadingNowhereFailsTheLoadAtTheField) {
    // With two states the valid targets are 0 and 1, so one value lies above the range and one
    // below it.
    for (const char* next : {"3", "-1"}) {
        SCOPED_TRACE(next);
        try {
            world.LoadSceneFromText("Garage", std::string(R"({"objects": [{"name": "Van",
                "behaviours": [{"type": "Animator", "states": [
                    {"clip": "Idle", "trigger": "Go", "next": 1},
                    {"clip": "Drive", "trigger": "Stop", "next": )") +
                                                  next + "}]}]}]}");
            // Reached only if no exception was thrown; without it a load that wrongly succeeds
            // would skip the checks in the handler.
            ADD_FAILURE() << "the load went through";
        } catch (const engine::SceneDataError& e) {
            EXPECT_EQ(e.object, "Van");
            EXPECT_EQ(e.field, "Animator.states[1].next");
            EXPECT_NE(std::string(e.what()).find("there are 2 states"), std::string::npos)
                << e.what();
        }
        // A failed load must not leave a half-built scene behind, and the second round loads under
        // the same scene name.
        EXPECT_TRUE(world.LoadedScenes().empty());
    }
}

}  // namespace
