// The renderer and the front end, checked on the pictures as a person would look at them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/window/front_end.h"
#include "core/utils.h"
#include "enemies/enemy_health.h"
#include "engine/gfx/primitives.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"
#include "player/player_controller.h"
#include "tests/gfx/pictures.h"

namespace front {
void PrintTo(const ShotMark& m, std::ostream* os) {
    *os << (m.real ? "r" : "") << m.seconds;
}
}  // namespace front

namespace {

namespace fs = std::filesystem;
using engine::gfx::Primitive;
using pictures::Band;
using pictures::Pixel;
using pictures::Rgb;
using pictures::Spread;

// ---- Primitives ----

// Every primitive fills the unit box, and every triangle of a closed one faces away from its
// middle: a flipped triangle would be culled and leave a hole in the picture.
TEST(PrimitivesTest, FillTheUnitBoxWithTrianglesFacingOutwards) {
    for (int k = 0; k < engine::gfx::kPrimitiveCount; ++k) {
        const auto p = static_cast<Primitive>(k);
        const engine::gfx::MeshData m = engine::gfx::BuildPrimitive(p);
        SCOPED_TRACE(k);
        ASSERT_FALSE(m.indices.empty());
        glm::vec3 lo(1e9f), hi(-1e9f);
        auto at = [&](uint16_t i) {
            return glm::vec3(m.vertices[i * 6u], m.vertices[i * 6u + 1], m.vertices[i * 6u + 2]);
        };
        const std::size_t count = m.vertices.size() / 6;
        for (std::size_t i = 0; i < count; ++i) {
            lo = glm::min(lo, at(static_cast<uint16_t>(i)));
            hi = glm::max(hi, at(static_cast<uint16_t>(i)));
            const glm::vec3 n(m.vertices[i * 6 + 3], m.vertices[i * 6 + 4], m.vertices[i * 6 + 5]);
            EXPECT_NEAR(glm::length(n), 1.0f, 1e-4f);
        }
        const bool flat = engine::gfx::IsTwoSided(p);
        for (int axis = 0; axis < 3; ++axis) {
            const bool thin = flat && ((p == Primitive::Plane && axis == 1) ||
                                       (p == Primitive::Quad && axis == 2));
            EXPECT_NEAR(hi[axis] - lo[axis], thin ? 0.0f : 1.0f, 1e-4f) << "axis " << axis;
            EXPECT_NEAR(hi[axis] + lo[axis], 0.0f, 1e-4f) << "axis " << axis;
        }
        if (flat) continue;
        for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
            const glm::vec3 a = at(m.indices[t]), b = at(m.indices[t + 1]),
                            c = at(m.indices[t + 2]);
            EXPECT_GT(glm::dot(glm::cross(b - a, c - a), (a + b + c) / 3.0f), 0.0f)
                << "triangle " << t / 3;
        }
    }
}

TEST(PrimitivesTest, KnowsTheSceneDataNamesOnly) {
    Primitive p;
    for (const char* n : {"cube", "sphere", "capsule", "cylinder", "plane", "quad"})
        EXPECT_TRUE(engine::gfx::PrimitiveFromName(n, p)) << n;
    for (const char* n : {"", "Cube", "box", "cube "})
        EXPECT_FALSE(engine::gfx::PrimitiveFromName(n, p)) << n;
}

// ---- The front end's command line ----

using front::ShotMark;

front::AppParseResult Parse(std::vector<const char*> args) {
    args.insert(args.begin(), "ironcover");
    return front::ParseAppArgs(static_cast<int>(args.size()), args.data());
}

TEST(FrontEndArgsTest, RefusesWhatCannotRunAndTakesTheRunnersFlags) {
    struct Case {
        std::vector<const char*> args;
        const char* error;  // part of the message; null: accepted
    };
    const Case cases[] = {
        {{"--headless", "--out", "d"}, "--headless needs --screenshot-at and --out"},
        {{"--headless", "--screenshot-at", "1"}, "--headless needs"},
        {{"--headless", "--screenshot-at", "1,x", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "1e2", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "1,", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "--out", "d"}, "missing its value"},
        {{"--headless", "--screenshot-at", "5", "--out", "d", "--seconds", "2"}, "after the run"},
        {{"--headless", "--screenshot-at", "1", "--out", "d", "--frames", "3"}, "--frames"},
        {{"--screenshot-at", "1"}, "belong to --headless"},
        {{"--frames", "0"}, "--frames needs"},
        {{"--seed", "-1"}, "--seed needs"},
        {{"--bogus"}, "unknown argument"},
        {{"--headless", "--scene", "FightDemo", "--bot", "--seed", "3", "--screenshot-at", "4,2.5",
          "--out", "d"},
         nullptr},
        {{"--dev", "--frames", "300"}, nullptr},
        // Pictures are named to the millisecond: two times within one would share a file.
        {{"--headless", "--screenshot-at", "1.0001,1.0004", "--out", "d"},
         "at 1.0001 and 1.0004 s, which would both be named SCENE-1.000.png"},
        {{"--headless", "--screenshot-at", "3,0.0004,0", "--out", "d"}, "at 0 and 0.0004 s"},
        {{"--headless", "--screenshot-at", "2,1,2,1.0,1.001", "--out", "d"}, nullptr},
        // Real seconds after an "r", mixed with game seconds in any order.
        {{"--headless", "--screenshot-at", "r12.5,3,r0.5,r12.5", "--out", "d"}, nullptr},
        {{"--headless", "--screenshot-at", "1,r1", "--out", "d"}, nullptr},
        {{"--headless", "--screenshot-at", "r", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "R1", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "rr1", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "r-1", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "1r", "--out", "d"}, "--screenshot-at needs"},
        {{"--headless", "--screenshot-at", "r1,r1.0004", "--out", "d"},
         "at r1 and r1.0004 s, which would both be named SCENE-r1.000.png"},
        // A paused game can take a real-time mark past the game's end, never past the real one.
        {{"--headless", "--screenshot-at", "r30", "--out", "d", "--seconds", "2"}, nullptr},
        {{"--headless", "--screenshot-at", "r70", "--out", "d", "--seconds", "2"},
         "at r70, after the run's --real-seconds ends"},
        {{"--headless", "--screenshot-at", "1,r5", "--out", "d", "--real-seconds", "4"},
         "at r5, after the run's --real-seconds ends"},
        {{"--headless", "--screenshot-at", "5", "--out", "d", "--real-seconds", "4"},
         "at 5, after the run's --real-seconds ends: game time never runs ahead"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const char* a : c.args) shown += std::string(a) + " ";
        SCOPED_TRACE(shown);
        const front::AppParseResult r = Parse(c.args);
        if (c.error) {
            EXPECT_FALSE(r.options);
            EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
        } else {
            ASSERT_TRUE(r.options) << r.error;
        }
    }
    const auto shots = Parse(cases[12].args);
    ASSERT_TRUE(shots.options);
    EXPECT_EQ(shots.options->shotTimes,
              (std::vector<ShotMark>{ShotMark::Game(2.5), ShotMark::Game(4)}));  // in time order
    EXPECT_EQ(shots.options->run.seed, 3u);
    EXPECT_TRUE(shots.options->run.bot);
    EXPECT_GE(shots.options->run.seconds, 4);  // the run lasts to the last picture
    const auto window = Parse(cases[13].args);
    ASSERT_TRUE(window.options);
    EXPECT_EQ(window.options->frames, 300u);
    EXPECT_GT(window.options->run.seconds, 1e5);  // a window plays until it is closed
    // A time asked twice is one picture.
    const auto repeated = Parse(cases[16].args);
    ASSERT_TRUE(repeated.options);
    EXPECT_EQ(repeated.options->shotTimes,
              (std::vector<ShotMark>{ShotMark::Game(1), ShotMark::Game(1.001), ShotMark::Game(2)}));
    // Game marks first, then real ones; without --seconds the run lasts to the last of either.
    const auto mixed = Parse(cases[17].args);
    ASSERT_TRUE(mixed.options);
    EXPECT_EQ(
        mixed.options->shotTimes,
        (std::vector<ShotMark>{ShotMark::Game(3), ShotMark::Real(0.5), ShotMark::Real(12.5)}));
    EXPECT_GE(mixed.options->run.seconds, 12.5);
    EXPECT_LT(mixed.options->run.seconds, 12.6);
}

// ---- Picture files ----

// Whatever the scene is called, its pictures' names stay one plain name inside the folder.
TEST(PictureNameTest, KeepsOnlySafeCharactersAndThreeDecimals) {
    struct Case {
        std::string scene;
        ShotMark mark;
        std::string name;
    };
    const Case cases[] = {
        {"FightDemo", ShotMark::Game(0.5), "FightDemo-0.500.png"},
        {"Mission0", ShotMark::Game(12.5), "Mission0-12.500.png"},
        {"Gameplay", ShotMark::Real(12.5), "Gameplay-r12.500.png"},
        {"Mission3", ShotMark::Game(1000000), "Mission3-1000000.000.png"},
        {"Mission3", ShotMark::Real(0.0004), "Mission3-r0.000.png"},
        {"../../x", ShotMark::Game(1), "_._.._x-1.000.png"},
        {"/abs/x", ShotMark::Game(2.25), "_abs_x-2.250.png"},
        {".hidden", ShotMark::Game(0), "_hidden-0.000.png"},
        {"a b:c\\d\xc3\xa9", ShotMark::Game(0), "a_b_c_d__-0.000.png"},
        {"", ShotMark::Game(0), "scene-0.000.png"},
        {std::string(300, 'n'), ShotMark::Game(0), std::string(128, 'n') + "-0.000.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene.substr(0, 20));
        EXPECT_EQ(front::PictureName(c.scene, c.mark), c.name);
    }
}

// The client drawn into by code (tests, tools) keeps the same promises as the command line.
TEST(ScreenshotClientTest, ATimeAskedTwiceIsDrawnOnceAndTimesSharingANameAreRefused) {
    sim::Options o;
    o.screenWidth = 108;
    o.screenHeight = 240;
    o.seconds = 0.6;
    o.storeFile = (fs::temp_directory_path() /
                   ("ironcover_client_test_store-" + std::to_string(::getpid()) + ".txt"))
                      .string();
    const pictures::Run once = pictures::TakePictures(o, {0.5, 0.2, 0.5});
    EXPECT_EQ(once.code, 0) << once.errors;
    ASSERT_EQ(once.shots.size(), 2u);
    EXPECT_LT(once.shots[0].time, once.shots[1].time);

    const fs::path out =
        fs::temp_directory_path() / ("ironcover_client_test_out-" + std::to_string(::getpid()));
    fs::remove_all(out);
    front::ScreenshotClient client({ShotMark::Game(0.2), ShotMark::Game(0.2004)}, out);
    std::ostringstream sink, err;
    EXPECT_EQ(sim::Run(o, sink, err, {}, &client), 1);
    EXPECT_NE(err.str().find("at 0.2 and 0.2004 s, which would both be named SCENE-0.200.png"),
              std::string::npos)
        << err.str();
    EXPECT_FALSE(fs::exists(out / "Boot-0.200.png"));
    fs::remove_all(out);
    fs::remove(o.storeFile);
}

class ReplaceFileTest : public ::testing::Test {
protected:
    ReplaceFileTest()
        : dir(fs::temp_directory_path() / ("ironcover_replace_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir / "out");
        out = dir / "out";
    }
    ~ReplaceFileTest() override { fs::remove_all(dir); }
    static std::string Read(const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Names in the output folder other than `keep`: a temporary file left behind shows here.
    std::vector<std::string> Others(const std::string& keep) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(out))
            if (e.path().filename() != keep) names.push_back(e.path().filename().string());
        return names;
    }
    fs::path dir, out;
};

// What stood at the picture's name is replaced, never written through or waited on.
TEST_F(ReplaceFileTest, ReplacesWhatStandsAtTheNameWithoutFollowingIt) {
    const std::string bytes = std::string("\x89PNG\r\n", 6) + std::string(4000, 'p');
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> place;
    };
    const Case cases[] = {
        {"nothing", [](const fs::path&) {}},
        {"an older picture", [](const fs::path& at) { std::ofstream(at) << "old"; }},
        {"a link to a file of someone else's",
         [&](const fs::path& at) {
             std::ofstream(dir / "victim") << "keep me";
             fs::create_symlink(dir / "victim", at);
         }},
        {"a link to nothing", [&](const fs::path& at) { fs::create_symlink(dir / "nowhere", at); }},
        {"a FIFO", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path at = out / "Scene-1.000.png";
        c.place(at);
        // A reader on the FIFO, so that a writer opening it would not block the test: it would
        // write its bytes into the pipe (they fit) instead, and the FIFO would still be there.
        int reader = -1;
        if (fs::is_fifo(fs::symlink_status(at)))
            reader = ::open(at.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_EQ(front::ReplaceFile(out, "Scene-1.000.png", bytes), "");
        if (reader >= 0) ::close(reader);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(at)));
        EXPECT_EQ(Read(at), bytes);
        EXPECT_EQ(fs::status(at).permissions() & fs::perms::group_write, fs::perms::none);
        EXPECT_EQ(Others("Scene-1.000.png"), std::vector<std::string>{});
        if (fs::exists(dir / "victim")) {
            EXPECT_EQ(Read(dir / "victim"), "keep me");
        }
        fs::remove_all(out);
        fs::remove(dir / "victim");
        fs::create_directories(out);
    }
}

TEST_F(ReplaceFileTest, AFolderAtTheNameOrABadNameIsAnErrorThatLeavesNothingBehind) {
    fs::create_directories(out / "Scene-1.000.png" / "inside");
    EXPECT_EQ(front::ReplaceFile(out, "Scene-1.000.png", "bytes"),
              "cannot put it in place: is a directory");
    EXPECT_TRUE(fs::is_directory(out / "Scene-1.000.png" / "inside"));
    EXPECT_EQ(Others("Scene-1.000.png"), std::vector<std::string>{});
    for (const char* name : {"", ".", "..", "../x.png", "sub/x.png"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(front::ReplaceFile(out, name, "bytes").find("is not a plain file name"),
                  std::string::npos);
    }
    EXPECT_FALSE(fs::exists(dir / "x.png"));
    EXPECT_NE(front::ReplaceFile(dir / "missing", "x.png", "bytes").find("cannot open the folder"),
              std::string::npos);
}

// A temporary name already taken (here by a link planted to catch the write) is left alone and
// the next one is used.
TEST_F(ReplaceFileTest, ATakenTemporaryNameIsNeverOpened) {
    std::ofstream(dir / "victim") << "keep me";
    const std::string planted = ".Scene-1.000.png.tmp-" + std::to_string(::getpid()) + "-0";
    fs::create_symlink(dir / "victim", out / planted);
    EXPECT_EQ(front::ReplaceFile(out, "Scene-1.000.png", "picture"), "");
    EXPECT_EQ(Read(out / "Scene-1.000.png"), "picture");
    EXPECT_EQ(Read(dir / "victim"), "keep me");
    EXPECT_EQ(Others("Scene-1.000.png"), std::vector<std::string>{planted});
}

// ---- Pictures of the fight ----

// What the pictures of one bot-played fight showed, read at each picture from the world.
struct FightPictures {
    std::vector<front::Shot> shots;
    std::vector<std::vector<uint8_t>> pixels;
    std::vector<int32_t> playerStates;
    // Per picture: the marker's screen position (pixels, top row 0) while an enemy is marked.
    std::vector<std::optional<glm::vec2>> markers;
    // Per picture: screen position of the first enemy that is dead by then (its chest).
    std::vector<std::optional<glm::vec2>> fallen;
    int code = -1;
};

FightPictures ShootFight(const std::vector<double>& times, uint64_t seed = 1) {
    sim::Options o;
    o.scene = "FightDemo";
    o.bot = true;
    o.seed = seed;
    o.seconds = times.back() + 0.1;
    o.storeFile = (fs::temp_directory_path() /
                   ("ironcover_render_test_store-" + std::to_string(::getpid()) + ".txt"))
                      .string();
    fs::remove(o.storeFile);
    FightPictures out;
    pictures::Run run =
        pictures::TakePictures(o, times, [&](engine::World& world, const front::Shot& s) {
            const PlayerController* player = world.Find<PlayerController>();
            out.playerStates.push_back(player ? player->playerState : -1);
            engine::Camera* cam = engine::Camera::Main();
            auto onScreen = [&](const glm::vec3& p) -> std::optional<glm::vec2> {
                if (!cam) return std::nullopt;
                const glm::vec3 v = cam->WorldToScreenPoint(p);
                if (v.z <= 0) return std::nullopt;
                return glm::vec2(v.x, static_cast<float>(s.height) - v.y);
            };
            std::optional<glm::vec2> marker, fallen;
            for (EnemyHealth* e : world.FindAll<EnemyHealth>(true)) {
                if (!e->object().ActiveInHierarchy()) continue;
                if (e->enemyMarker && e->enemyMarker->ActiveInHierarchy() && !marker)
                    marker = onScreen(e->enemyMarker->transform().Position());
                if (e->isDead && !fallen) {
                    engine::SceneObject* chest =
                        world.FindByPath(e->object().Path() + "/Model/Hips");
                    fallen =
                        onScreen(chest ? chest->transform().Position() : e->transform().Position());
                }
            }
            out.markers.push_back(marker);
            out.fallen.push_back(fallen);
        });
    EXPECT_EQ(run.code, 0) << run.errors;
    out.code = run.code;
    out.shots = std::move(run.shots);
    out.pixels = std::move(run.pixels);
    for (std::size_t i = 0; i < out.shots.size(); ++i) out.shots[i].rgba = &out.pixels[i];
    return out;
}

std::vector<double> Every(double from, double to, double step) {
    std::vector<double> t;
    for (double x = from; x <= to + 1e-9; x += step) t.push_back(x);
    return t;
}

class FightPicturesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { fight_ = new FightPictures(ShootFight(Every(1, 14, 0.25))); }
    static void TearDownTestSuite() {
        delete fight_;
        fight_ = nullptr;
    }
    static FightPictures* fight_;
};
FightPictures* FightPicturesTest::fight_ = nullptr;

// In cover: a real picture with sky over ground, at the size the game renders at (three
// quarters of the default 1080x2400 screen).
TEST_F(FightPicturesTest, InCoverThePictureHasSkyAboveAndGroundBelow) {
    const FightPictures& f = *fight_;
    ASSERT_FALSE(f.shots.empty());
    std::size_t cover = f.shots.size();
    for (std::size_t i = 0; i < f.shots.size(); ++i)
        if (f.playerStates[i] == IsCrouch) {
            cover = i;
            break;
        }
    ASSERT_LT(cover, f.shots.size()) << "the player never reached cover";
    const front::Shot& s = f.shots[cover];
    EXPECT_EQ(s.width, 810);
    EXPECT_EQ(s.height, 1800);
    EXPECT_GT(Spread(s), 20) << "the picture is nearly flat";
    const Rgb sky = Band(s, 0, s.height / 20);
    EXPECT_GT(sky.b, sky.r) << "the top of the picture is not a blue sky";
    // Below the horizon, between the enemies' crates and the player's cover, sunlit sand, warmer
    // than the sky; the player and the cover fill the lower half.
    const Rgb ground = Band(s, s.height * 7 / 20, s.height * 8 / 20);
    EXPECT_GT(ground.r, ground.b + 20);
}

// Risen and firing: the aim assist's marker is drawn where it projects.
TEST_F(FightPicturesTest, TheMarkedEnemysMarkerIsWhereItProjects) {
    const FightPictures& f = *fight_;
    int checked = 0;
    for (std::size_t i = 0; i < f.shots.size(); ++i) {
        if (f.playerStates[i] != IsShooting || !f.markers[i]) continue;
        const front::Shot& s = f.shots[i];
        const glm::vec2 m = *f.markers[i];
        if (m.x < 10 || m.y < 10 || m.x > s.width - 10 || m.y > s.height - 10) continue;
        ++checked;
        int green = 0;
        for (int dy = -6; dy <= 6; ++dy)
            for (int dx = -6; dx <= 6; ++dx) {
                const Rgb p = Pixel(s, static_cast<int>(m.x) + dx, static_cast<int>(m.y) + dy);
                green += p.g > 150 && p.g > p.r + 60 && p.g > p.b + 40;
            }
        EXPECT_GT(green, 20) << "no marker green near (" << m.x << ", " << m.y << ") at " << s.time
                             << " s";
    }
    EXPECT_GT(checked, 0) << "the player never fired at a marked enemy on screen";
}

// A dying enemy falls: where it lies, the picture goes on changing for a moment.
TEST_F(FightPicturesTest, AFallingEnemyChangesThePictureWhereItIs) {
    const FightPictures& f = *fight_;
    std::size_t first = f.shots.size();
    for (std::size_t i = 0; i + 1 < f.shots.size(); ++i)
        if (f.fallen[i] && f.fallen[i + 1]) {
            first = i;
            break;
        }
    ASSERT_LT(first, f.shots.size()) << "no enemy died on screen";
    const front::Shot &a = f.shots[first], &b = f.shots[first + 1];
    const glm::vec2 at = *f.fallen[first];
    long changed = 0;
    for (int dy = -60; dy <= 60; dy += 2)
        for (int dx = -40; dx <= 40; dx += 2) {
            const int x = std::clamp(static_cast<int>(at.x) + dx, 0, a.width - 1);
            const int y = std::clamp(static_cast<int>(at.y) + dy, 0, a.height - 1);
            const Rgb p = Pixel(a, x, y), q = Pixel(b, x, y);
            changed += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b) > 30;
        }
    EXPECT_GT(changed, 10) << "nothing moved around the fallen enemy between " << a.time
                           << " s and " << b.time << " s";
}

// The same seed and the same play give the same pictures.
TEST(FightRepeatTest, TwoRunsGiveTheSamePictures) {
    const std::vector<double> times = {3, 6.5};
    const FightPictures a = ShootFight(times), b = ShootFight(times);
    ASSERT_EQ(a.shots.size(), times.size());
    ASSERT_EQ(b.shots.size(), times.size());
    for (std::size_t i = 0; i < times.size(); ++i) {
        ASSERT_EQ(a.pixels[i].size(), b.pixels[i].size());
        int worst = 0;
        for (std::size_t k = 0; k < a.pixels[i].size(); ++k)
            worst = std::max(worst, std::abs(int{a.pixels[i][k]} - int{b.pixels[i][k]}));
        EXPECT_LE(worst, 1) << "picture " << i;
    }
}

// ---- Pictures of a paused game ----

// FightDemo paused 2 s in by the pause button's own operation. Paused, game time stands still,
// so only real-time marks are reached after it.
class PausedFightTest : public ::testing::Test {
protected:
    PausedFightTest()
        : dir(fs::temp_directory_path() / ("ironcover_paused_" + std::to_string(::getpid()))) {
        fs::remove_all(dir);
        fs::create_directories(dir);
        std::ofstream(dir / "pause.json")
            << R"([{"t": 2, "call": "@GameStateManager1", "op": "GameStateManager1.LevelPaused"}])";
    }
    ~PausedFightTest() override { fs::remove_all(dir); }
    std::vector<const char*> Args(const std::string& marks) {
        held = {dir.string() + "/pause.json", dir.string() + "/store.txt", dir.string() + "/out",
                marks};
        return {"--headless",     "--scene", "FightDemo",     "--seconds",       "5",
                "--real-seconds", "6",       "--input",       held[0].c_str(),   "--store",
                held[1].c_str(),  "--out",   held[2].c_str(), "--screenshot-at", held[3].c_str()};
    }
    fs::path dir;
    std::vector<std::string> held;
};

TEST_F(PausedFightTest, ARealTimeMarkTakesThePausePanelWhileGameTimeStandsStill) {
    const front::AppParseResult parsed = Parse(Args("1,r4"));
    ASSERT_TRUE(parsed.options) << parsed.error;
    struct Seen {
        front::Shot shot;
        bool paused;
        float scale;
        int resumeFace = 0, resumePixels = 0;
    };
    std::vector<Seen> seen;
    front::ScreenshotClient client(parsed.options->shotTimes, parsed.options->outDir);
    client.onShot = [&](engine::World& world, const front::Shot& s) {
        Seen v{s, Utils::paused, world.time().TimeScale()};
        const engine::SceneObject* resume = world.FindByPath("Canvas/PausePanel/ResumeButton");
        const auto* face = resume ? resume->Get<engine::Image>() : nullptr;
        if (face) {
            const pictures::Area area = pictures::WidgetArea(world, *resume, s).Clipped(s);
            const Rgb colour = pictures::Bytes(face->color);
            v.resumePixels = area.Pixels();
            v.resumeFace =
                pictures::Count(s, area, [&](Rgb p) { return pictures::Distance(p, colour) < 36; });
        }
        seen.push_back(v);
    };
    std::ostringstream sink, err;
    EXPECT_EQ(sim::Run(parsed.options->run, sink, err, {}, &client), 0) << err.str();
    ASSERT_EQ(seen.size(), 2u);

    const Seen &before = seen[0], &paused = seen[1];
    EXPECT_EQ(before.shot.mark, ShotMark::Game(1));
    EXPECT_FALSE(before.paused);
    EXPECT_EQ(paused.shot.mark, ShotMark::Real(4));
    EXPECT_TRUE(paused.paused);
    EXPECT_FLOAT_EQ(paused.scale, 1e-5f);
    // Two real seconds into the pause the game has moved on by a fiftieth of a millisecond.
    EXPECT_GE(paused.shot.time, 2);
    EXPECT_LT(paused.shot.time, 2 + 1.0 / 60);
    EXPECT_GE(paused.shot.realTime, 4 - 1e-9);
    EXPECT_LT(paused.shot.realTime, 4 + 1.0 / 60);
    // The panel is on the picture: its resume button shows its face where it is laid out, which
    // it does not before the pause.
    ASSERT_GT(paused.resumePixels, 0);
    EXPECT_GT(paused.resumeFace, paused.resumePixels / 2);
    EXPECT_LT(before.resumeFace, before.resumePixels / 10);
    // Named after the mission showing, the real-time one with its "r".
    for (const char* name : {"FightDemo-1.000.png", "FightDemo-r4.000.png"})
        EXPECT_TRUE(fs::is_regular_file(dir / "out" / name)) << name;
    EXPECT_EQ(client.Missing(), std::vector<ShotMark>{});
}

// A game-time mark that the paused game never reaches is reported, and the run fails.
TEST_F(PausedFightTest, AGameMarkThePauseNeverReachesIsAFailedRun) {
    const front::AppParseResult parsed = Parse(Args("1,3,r3.5"));
    ASSERT_TRUE(parsed.options) << parsed.error;
    front::AppOptions o = *parsed.options;
    o.run.screenWidth = 108;
    o.run.screenHeight = 240;
    std::ostringstream out, err;
    EXPECT_EQ(front::RunHeadless(o, out, err), 1);
    EXPECT_NE(err.str().find("ironcover: the run ended at 2.000 game seconds (r6.000) before "
                             "the pictures at 3 were taken"),
              std::string::npos)
        << err.str();
    for (const char* name : {"FightDemo-1.000.png", "FightDemo-r3.500.png"})
        EXPECT_TRUE(fs::is_regular_file(dir / "out" / name)) << name;
    EXPECT_FALSE(fs::exists(dir / "out" / "FightDemo-3.000.png"));
}

// ---- The executable ----

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(FrontEndBinaryTest, WritesNamedPicturesAndRefusesBadFlags) {
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover_shots_test-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    const std::string bin = IRONCOVER_WINDOW_BINARY;
    // Each picture is named after the scene showing when it is taken: the boot hands over to the
    // menu 2 s in.
    EXPECT_EQ(Shell(bin + " --headless --screen 108x240 --store " + (dir / "store.txt").string() +
                    " --screenshot-at 3,0.5,r2.5 --out " + dir.string() + " > /dev/null 2>&1"),
              0);
    for (const char* name : {"Boot-0.500.png", "MainMenu-3.000.png", "MainMenu-r2.500.png"})
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    EXPECT_EQ(Shell(bin + " --headless --screenshot-at 1 > /dev/null 2>&1"), 2);
    EXPECT_EQ(Shell(bin + " --frames x > /dev/null 2>&1"), 2);
    fs::remove_all(dir);
}

// Whatever is in a picture's way is replaced and never followed or waited on; a picture that
// cannot be written is one error line and exit code 1, and leaves no temporary file behind.
TEST(FrontEndBinaryTest, PicturesReplaceWhatIsInTheirWayAndAFailedWriteExitsOne) {
    const fs::path dir =
        fs::temp_directory_path() / ("ironcover_shots_in_the_way-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "out");
    const std::string bin = IRONCOVER_WINDOW_BINARY;
    // The sanitizer builds' leak check would add its list of suppressions to the error lines.
    const std::string run = "LSAN_OPTIONS=\"${LSAN_OPTIONS}:print_suppressions=0\" timeout 60 " +
                            bin + " --headless --screen 108x240 --store " +
                            (dir / "store.txt").string() + " --out " + (dir / "out").string() +
                            " --screenshot-at ";
    const std::string errFile = (dir / "err.txt").string();
    auto errors = [&] {
        std::ifstream in(errFile);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    };
    auto temporaries = [&] {
        int n = 0;
        for (const auto& e : fs::directory_iterator(dir / "out"))
            n += e.path().filename().string().find(".tmp-") != std::string::npos;
        return n;
    };
    std::ofstream(dir / "victim") << "keep me";
    fs::create_symlink(dir / "victim", dir / "out" / "Boot-0.000.png");
    ASSERT_EQ(::mkfifo((dir / "out" / "Boot-0.500.png").c_str(), 0600), 0);
    EXPECT_EQ(Shell(run + "0,0.5,0.5 > /dev/null 2>" + errFile), 0);
    EXPECT_EQ(errors(), std::vector<std::string>{});
    for (const char* name : {"Boot-0.000.png", "Boot-0.500.png"})
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "out" / name))) << name;
    {
        std::ifstream in(dir / "victim");
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep me");
    }

    fs::create_directories(dir / "out" / "Boot-1.000.png");
    EXPECT_EQ(Shell(run + "1 > /dev/null 2>" + errFile), 1);
    EXPECT_EQ(errors(), std::vector<std::string>{"ironcover: cannot write " +
                                                 (dir / "out" / "Boot-1.000.png").string() +
                                                 ": cannot put it in place: is a directory"});
    EXPECT_EQ(temporaries(), 0);

    // A full disk, as a file size limit makes it: the write fails instead of the signal killing.
    // The driver's shader cache would hit the limit too and retry its writes; it stays off.
    EXPECT_EQ(Shell("trap '' XFSZ; ulimit -f 2; MESA_SHADER_CACHE_DISABLE=true " + run +
                    "2 > /dev/null 2>" + errFile),
              1);
    const std::vector<std::string> full = errors();
    ASSERT_EQ(full.size(), 1u);
    EXPECT_NE(full[0].find("cannot write " + (dir / "out" / "Boot-2.000.png").string() +
                           ": writing the temporary file"),
              std::string::npos)
        << full[0];
    EXPECT_NE(full[0].find("failed: file too large"), std::string::npos) << full[0];
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "out" / "Boot-2.000.png")));
    EXPECT_EQ(temporaries(), 0);
    fs::remove_all(dir);
}

// The window opens, draws 300 pictures and closes by itself, on a virtual display.
TEST(FrontEndBinaryTest, TheWindowRunsThreeHundredFramesUnderAVirtualDisplay) {
    if (Shell("command -v xvfb-run > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed (scripts/setup installs it)";
    const std::string bin = IRONCOVER_WINDOW_BINARY;
    // The display's client libraries leave a few allocations behind in modules they unload at
    // exit; the leak check (sanitizer builds) cannot name them, so it is left to the other tests.
    EXPECT_EQ(Shell("ASAN_OPTIONS=detect_leaks=0 timeout 300 xvfb-run -a -s \"-screen 0 "
                    "1280x1920x24\" " +
                    bin + " --frames 300 > /dev/null 2>&1"),
              0);
}

}  // namespace
