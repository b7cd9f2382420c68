// Widgets drawn offscreen and read back: where their pixels land, what fills cover, that text
// stays inside its rectangle, and that missing pictures and fonts show instead of crashing.
#include "engine/gfx/ui_renderer.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/gfx/headless_context.h"
#include "engine/scene/assets.h"
#include "engine/scene/world.h"
#include "engine/ui/ui.h"
#include "support/allocation_counter.h"
#include "support/world_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::gfx::HeadlessContext;
using engine::gfx::UiRenderer;

struct Rgba {
    int r, g, b, a;
};

// A frame read back, addressed with GL's origin (bottom left) like the canvas's screen pixels.
struct Frame {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    Rgba At(int x, int y) const {
        const uint8_t* p = &px[(static_cast<std::size_t>(h - 1 - y) * w + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

// Pixels counted as drawn: far enough from the cleared background.
constexpr Rgba kBackground{51, 77, 102, 255};
bool Drawn(Rgba p) {
    return std::abs(p.r - kBackground.r) + std::abs(p.g - kBackground.g) +
               std::abs(p.b - kBackground.b) >
           12;
}

struct Bounds {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;  // inclusive pixel bounds of drawn pixels
    int count = 0;
};
Bounds DrawnBounds(const Frame& f) {
    Bounds b;
    for (int y = 0; y < f.h; ++y)
        for (int x = 0; x < f.w; ++x)
            if (Drawn(f.At(x, y))) {
                b.x0 = std::min(b.x0, x);
                b.y0 = std::min(b.y0, y);
                b.x1 = std::max(b.x1, x);
                b.y1 = std::max(b.y1, y);
                ++b.count;
            }
    return b;
}

// Every drawn pixel inside `rect` (inclusive pixel bounds).
void ExpectWithin(const Bounds& ink, const Bounds& rect) {
    EXPECT_GE(ink.x0, rect.x0);
    EXPECT_LE(ink.x1, rect.x1);
    EXPECT_GE(ink.y0, rect.y0);
    EXPECT_LE(ink.y1, rect.y1);
}

class UiDrawTest : public ::testing::Test {
protected:
    static constexpr int kW = 120, kH = 240;

    void SetUp() override {
        std::string error;
        context = HeadlessContext::Create(kW, kH, &error);
        ASSERT_TRUE(context) << error;
        engine::WorldConfig config = testing_support::TestConfig();
        config.screenWidth = kW;
        config.screenHeight = kH;
        world = std::make_unique<engine::World>(config);
        world->AddObserver(&capture);
        // Twice the screen: every canvas unit is half a pixel.
        canvasObject = world->CreateObject("Canvas");
        canvas = canvasObject->AddBehaviour<engine::Canvas>();
        canvas->referenceResolution = {2 * kW, 2 * kH};
        renderer = UiRenderer::Create(IRONCOVER_ASSETS_DIR);
    }
    void TearDown() override {
        renderer.reset();
        if (world) world->RemoveObserver(&capture);
        world.reset();
    }

    // A widget centred on its parent at `pos` (canvas units) of `size`.
    engine::SceneObject* Widget(const std::string& name, glm::vec2 pos, glm::vec2 size,
                                engine::SceneObject* parent = nullptr) {
        engine::SceneObject* o = world->CreateObject(name, parent ? parent : canvasObject);
        auto* rect = o->AddBehaviour<engine::RectTransform>();
        rect->anchoredPosition = pos;
        rect->sizeDelta = size;
        return o;
    }
    engine::Image* ImageWidget(glm::vec2 pos, glm::vec2 size, glm::vec4 color,
                               engine::SceneObject* parent = nullptr) {
        auto* image = Widget("Image", pos, size, parent)->AddBehaviour<engine::Image>();
        image->color = color;
        return image;
    }
    engine::Text* TextWidget(glm::vec2 pos, glm::vec2 size, const std::string& text) {
        auto* t = Widget("Text", pos, size)->AddBehaviour<engine::Text>();
        t->text = text;
        return t;
    }

    Frame Render(int w = kW, int h = kH) {
        if (w != context->Width() || h != context->Height()) context->Resize(w, h);
        glClearColor(kBackground.r / 255.0f, kBackground.g / 255.0f, kBackground.b / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->Draw(*world, w, h);
        return {w, h, context->ReadPixels()};
    }

    int ErrorsContaining(const std::string& part) const {
        int n = 0;
        for (const auto& l : capture.log)
            n += l.level == engine::LogLevel::Error && l.text.find(part) != std::string::npos;
        return n;
    }

    std::unique_ptr<HeadlessContext> context;
    std::unique_ptr<engine::World> world;
    testing_support::Capture capture;
    engine::SceneObject* canvasObject = nullptr;
    engine::Canvas* canvas = nullptr;
    std::unique_ptr<UiRenderer> renderer;
};

// The canvas's own scaling decides where a widget lands, also on a framebuffer of another size
// than the screen the canvas lays out on.
TEST_F(UiDrawTest, AnImageLandsOnItsRectangleAsTheCanvasScalesIt) {
    struct Case {
        int screenW, screenH, fbW, fbH;
        float match;
        Bounds expected;  // inclusive pixel bounds
    };
    // The image: 80 x 40 canvas units, its centre 40 right of and 60 below the canvas centre.
    const Case cases[] = {
        // Scale 0.5 either way: 40 x 20 pixels centred at (80, 90).
        {120, 240, 120, 240, 0.5f, {60, 80, 99, 99, 800}},
        // A square screen: matched on the width the scale is 1, on the height 0.5.
        {240, 240, 240, 240, 0.0f, {120, 40, 199, 79, 3200}},
        {240, 240, 240, 240, 1.0f, {120, 80, 159, 99, 800}},
        // The framebuffer twice the screen: everything twice as large.
        {120, 240, 240, 480, 0.5f, {120, 160, 199, 199, 3200}},
    };
    ImageWidget({40, -60}, {80, 40}, {1, 0.5f, 0, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screenW << "x" << c.screenH << " match " << c.match);
        world->platform().SetResolution(c.screenW, c.screenH, false);
        canvas->matchWidthOrHeight = c.match;
        const Frame f = Render(c.fbW, c.fbH);
        const Bounds b = DrawnBounds(f);
        EXPECT_EQ(b.x0, c.expected.x0);
        EXPECT_EQ(b.y0, c.expected.y0);
        EXPECT_EQ(b.x1, c.expected.x1);
        EXPECT_EQ(b.y1, c.expected.y1);
        EXPECT_EQ(b.count, c.expected.count);
        const Rgba p = f.At((b.x0 + b.x1) / 2, (b.y0 + b.y1) / 2);
        EXPECT_EQ(p.r, 255);
        EXPECT_NEAR(p.g, 128, 1);
        EXPECT_EQ(p.b, 0);
        EXPECT_EQ(renderer->DrawCalls(), 1);
    }
}

TEST_F(UiDrawTest, FillsCoverTheirShareFromTheirEdgeOrClockwiseFromTwelve) {
    struct Case {
        const char* method;
        float amount;
        float share;  // of the rectangle's pixels
        // Where every drawn pixel must lie, as a share of the rectangle (left, bottom, right, top)
        float x0, y0, x1, y1;
    };
    const Case cases[] = {
        {"horizontal", 0.25f, 0.25f, 0, 0, 0.25f, 1}, {"vertical", 0.5f, 0.5f, 0, 0, 1, 0.5f},
        {"radial", 0.25f, 0.25f, 0.5f, 0.5f, 1, 1},  // the top-right quarter
        {"radial", 0.5f, 0.5f, 0.5f, 0, 1, 1},       // the right half
        {"radial", 0.625f, 0.625f, 0, 0, 1, 1},      // right half and the bottom-left eighth
        {"radial", 0.0f, 0.0f, 0, 0, 0, 0},           {"none", 0.3f, 1.0f, 0, 0, 1, 1},
    };
    // 100 x 100 pixels at the screen centre.
    engine::Image* image = ImageWidget({0, 0}, {200, 200}, {1, 1, 1, 1});
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.method << " " << c.amount);
        image->fillMethod = c.method;
        image->SetFillAmount(c.amount);
        const Frame f = Render();
        const Bounds b = DrawnBounds(f);
        EXPECT_NEAR(b.count / 10000.0, c.share, 0.015);
        if (b.count == 0) continue;
        EXPECT_GE(b.x0, 10 + static_cast<int>(c.x0 * 100) - 1);
        EXPECT_GE(b.y0, 70 + static_cast<int>(c.y0 * 100) - 1);
        EXPECT_LE(b.x1, 10 + static_cast<int>(c.x1 * 100));
        EXPECT_LE(b.y1, 70 + static_cast<int>(c.y1 * 100));
    }
}

// A rectangle of 100 x 20 pixels: text that fits is drawn where its alignment puts it; text that
// does not is shrunk with best fit, or cut; nothing ever lands outside the rectangle.
TEST_F(UiDrawTest, TextStaysInsideItsRectangle) {
    struct Case {
        const char* text;
        float fontSize;
        bool bestFit;
        const char* alignment;
        const char* overflow;
        // What the ink must reach: within 3 pixels of the rectangle's left or right edge.
        bool nearLeft, nearRight;
    };
    const Case cases[] = {
        {"OK", 24, false, "left", "wrap", true, false},
        {"OK", 24, false, "right", "wrap", false, true},
        {"OK", 24, false, "center", "wrap", false, false},
        {"MISSION COMPLETE, ALL TARGETS DOWN", 32, false, "center", "overflow", true, true},  // cut
        {"MISSION COMPLETE, ALL TARGETS DOWN", 32, true, "center", "overflow", true, true},   // fit
        {"TWO\nLINES AND A VERY LONG ONE", 30, false, "left", "overflow", true, true},
        {"UNBREAKABLEWORDFORTHISBOX", 30, false, "center", "wrap", true, true},  // cut, not broken
        {"GRÜẞE €5 … \xff\xfe", 16, false, "center", "wrap", false, false},  // odd and bad bytes
    };
    engine::Text* text = TextWidget({0, 0}, {200, 40}, "");
    text->color = {1, 1, 1, 1};
    const int x0 = 10, x1 = 109, y0 = 110, y1 = 129;  // the rectangle, inclusive pixels
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        text->text = c.text;
        text->fontSize = c.fontSize;
        text->resizeTextForBestFit = c.bestFit;
        text->resizeTextMinSize = 4;
        text->resizeTextMaxSize = c.fontSize;
        text->alignment = c.alignment;
        text->horizontalOverflow = c.overflow;
        const Frame f = Render();
        const Bounds b = DrawnBounds(f);
        ASSERT_GT(b.count, 20);
        ExpectWithin(b, {x0, y0, x1, y1});
        EXPECT_EQ(b.x0 - x0 <= 3, c.nearLeft) << b.x0;
        EXPECT_EQ(x1 - b.x1 <= 3, c.nearRight) << b.x1;
        if (std::string(c.alignment) == "center") {
            EXPECT_NEAR((b.x0 + b.x1) / 2.0, 60, 3) << "centred";
        }
    }
    // Best fit shrinks the line to the rectangle's width; the cut one keeps its height.
    text->text = "MISSION COMPLETE, ALL TARGETS DOWN";
    text->horizontalOverflow = "overflow";
    text->fontSize = text->resizeTextMaxSize = 32;
    text->resizeTextForBestFit = true;
    const Bounds shrunk = DrawnBounds(Render());
    text->resizeTextForBestFit = false;
    const Bounds cut = DrawnBounds(Render());
    EXPECT_LT(shrunk.y1 - shrunk.y0, (cut.y1 - cut.y0) / 2);
    EXPECT_GE(shrunk.x1 - shrunk.x0, 80);
}

// Rows of ink separated by empty rows: the lines a text shows.
int InkBands(const Frame& f) {
    int bands = 0;
    bool previous = false;
    for (int y = 0; y < f.h; ++y) {
        bool ink = false;
        for (int x = 0; x < f.w && !ink; ++x) ink = Drawn(f.At(x, y));
        bands += ink && !previous;
        previous = ink;
    }
    return bands;
}

// A rectangle of 100 x 80 pixels. Wrapped text breaks at spaces and shows every word, best fit
// grows it to the largest size that still fits wrapped, and whatever cannot fit (a word wider
// than the rectangle, more lines than its height) is cut at the rectangle.
TEST_F(UiDrawTest, WrappedTextShowsEveryWordInsideItsRectangle) {
    constexpr const char* kNotice = "WE SHOW ADS AND COUNT HOW THE GAME IS PLAYED";
    struct Case {
        const char* text;
        float fontSize;
        bool bestFit;
        const char* overflow;
        int minBands, maxBands;  // lines seen
        bool whole;              // every word's ink shows as much as it does drawn alone
        bool cutAtSides;         // ink up to both sides of the rectangle
    };
    const Case cases[] = {
        {kNotice, 20, false, "wrap", 3, 6, true, false},
        {kNotice, 20, false, "overflow", 1, 1, false, true},  // one line, cut at the sides
        {kNotice, 60, false, "wrap", 2, 4, false, false},     // more lines than fit: cut
        {kNotice, 60, true, "wrap", 2, 6, true, false},       // shrunk until it fits
        {"A\n\nB", 20, false, "wrap", 2, 2, true, false},     // an empty line stays
        // A word wider than the rectangle takes a line of its own and is cut there, as alone.
        {"CUT SUPERCALIFRAGILISTICEXPIALIDOCIOUS", 30, false, "wrap", 2, 2, true, true},
    };
    engine::Text* text = TextWidget({0, 0}, {200, 160}, "");
    text->color = {1, 1, 1, 1};
    text->resizeTextMinSize = 4;
    const int x0 = 10, x1 = 109, y0 = 80, y1 = 159;  // the rectangle, inclusive pixels
    const auto inkOf = [&](const std::string& s, float size, const char* overflow) {
        text->text = s;
        text->fontSize = text->resizeTextMaxSize = size;
        text->horizontalOverflow = overflow;
        return DrawnBounds(Render()).count;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " " << c.fontSize << " " << c.overflow);
        text->resizeTextForBestFit = c.bestFit;
        text->text = c.text;
        text->fontSize = text->resizeTextMaxSize = c.fontSize;
        text->horizontalOverflow = c.overflow;
        const Frame f = Render();
        const Bounds b = DrawnBounds(f);
        ASSERT_GT(b.count, 20);
        ExpectWithin(b, {x0, y0, x1, y1});
        EXPECT_GE(InkBands(f), c.minBands);
        EXPECT_LE(InkBands(f), c.maxBands);
        if (c.cutAtSides) {
            EXPECT_LE(b.x0 - x0, 1);
            EXPECT_LE(x1 - b.x1, 1);
        }
        if (c.bestFit) {
            // Larger than the size that fits it on one line, and all of it inside: the height
            // it fills is more than half the rectangle's.
            text->horizontalOverflow = "overflow";
            const Bounds oneLine = DrawnBounds(Render());
            EXPECT_GT(b.count, 2 * oneLine.count);
            EXPECT_GT(b.y1 - b.y0, 40);
            continue;
        }
        // The ink of every word drawn alone at the same size, against the whole text's.
        const std::string all = c.text;
        int words = 0;
        text->resizeTextForBestFit = false;
        for (std::size_t at = 0; at < all.size();) {
            const std::size_t end = std::min(all.find_first_of(" \n", at), all.size());
            if (end > at) words += inkOf(all.substr(at, end - at), c.fontSize, "overflow");
            at = end + 1;
        }
        if (c.whole)
            EXPECT_NEAR(b.count, words, words * 0.05);
        else
            EXPECT_LT(b.count, words * 0.9);
    }
}

TEST_F(UiDrawTest, CanvasGroupAlphaMultipliesDownTheTree) {
    struct Case {
        float groupAlpha, innerGroupAlpha, imageAlpha;
        int expected;  // red channel of white drawn over black, 0..255
    };
    const Case cases[] = {
        {1, 1, 1, 255},      {0.5f, 1, 1, 128}, {0.5f, 0.5f, 1, 64},
        {0.5f, 1, 0.5f, 64}, {0, 1, 1, -1},  // nothing drawn at all
    };
    ImageWidget({0, 0}, {300, 300}, {0, 0, 0, 1});  // a black backdrop, drawn first
    engine::SceneObject* panel = Widget("Panel", {0, 0}, {200, 200});
    auto* group = panel->AddBehaviour<engine::CanvasGroup>();
    engine::SceneObject* inner = Widget("Inner", {0, 0}, {200, 200}, panel);
    auto* innerGroup = inner->AddBehaviour<engine::CanvasGroup>();
    engine::Image* image = ImageWidget({0, 0}, {100, 100}, {1, 1, 1, 1}, inner);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.groupAlpha << " " << c.innerGroupAlpha << " " << c.imageAlpha);
        group->alpha = c.groupAlpha;
        innerGroup->alpha = c.innerGroupAlpha;
        image->color.a = c.imageAlpha;
        const Frame f = Render();
        const Rgba p = f.At(60, 120);
        if (c.expected < 0)
            EXPECT_EQ(p.r, 0);
        else
            EXPECT_NEAR(p.r, c.expected, 2);
    }
}

// Held down a button reads darker, and one that takes no taps reads dimmed; its label with it.
TEST_F(UiDrawTest, AButtonShowsItsPressedAndSwitchedOffStates) {
    engine::Image* face = ImageWidget({0, 0}, {160, 80}, {0.8f, 0.8f, 0.8f, 1});
    auto* button = face->object().AddBehaviour<engine::Button>();
    engine::Image* label = ImageWidget({0, 0}, {40, 20}, {1, 1, 1, 1}, &face->object());
    label->raycastTarget = false;
    const auto sample = [&] {
        const Frame f = Render();
        return std::pair{f.At(45, 120).r, f.At(60, 120).r};  // face, label
    };
    const auto [face0, label0] = sample();
    EXPECT_NEAR(face0, 204, 1);
    EXPECT_EQ(label0, 255);

    world->QueuePointer({engine::PointerEvent::Kind::Press, {60, 120}, 0});
    world->Frame(1.0 / 60);
    const auto [facePressed, labelPressed] = sample();
    EXPECT_LT(facePressed, face0 - 30);
    EXPECT_LT(labelPressed, label0 - 30);
    world->QueuePointer({engine::PointerEvent::Kind::Release, {60, 120}, 0});
    world->Frame(1.0 / 60);
    EXPECT_EQ(sample().first, face0);

    button->interactable = false;
    const auto [faceOff, labelOff] = sample();
    EXPECT_LT(faceOff, face0 - 30);
    EXPECT_LT(labelOff, label0 - 30);
}

// One log line per missing file, however often it is drawn, and a magenta checker where the
// picture or text would be.
TEST_F(UiDrawTest, MissingPictureAndFontShowAPlaceholderAndLogOnce) {
    engine::Assets::AddPicture({"ghost", "no-such-atlas.png", {1, 1, 1, 1}});
    auto* image = ImageWidget({-60, 0}, {80, 80}, {1, 1, 1, 1});
    image->sprite = {engine::Assets::FindPicture("ghost")};
    const auto magenta = [](const Frame& f, int x, int y) {
        for (int dx = 0; dx < 16; ++dx) {  // a checker: some cell in reach is bright magenta
            const Rgba p = f.At(x + dx, y);
            if (p.r > 240 && p.g < 16 && p.b > 240) return true;
        }
        return false;
    };
    Frame f = Render();
    f = Render();
    EXPECT_TRUE(magenta(f, 22, 120));
    EXPECT_EQ(ErrorsContaining("no-such-atlas.png"), 1);

    // A renderer over an assets folder without a font.
    const fs::path empty =
        fs::temp_directory_path() / ("ironcover-no-font-" + std::to_string(::getpid()));
    fs::create_directories(empty);
    renderer = UiRenderer::Create(empty);
    fs::remove_all(empty);
    EXPECT_EQ(ErrorsContaining("DejaVuSans-Bold.ttf"), 1);
    image->object().SetActive(false);
    TextWidget({0, 0}, {100, 40}, "SCORE");
    f = Render();
    EXPECT_TRUE(magenta(f, 36, 120));
    const Bounds b = DrawnBounds(f);
    EXPECT_GE(b.x0, 35);
    EXPECT_LE(b.x1, 84);
}

// A HUD's worth of widgets from the atlas and the font shares one draw call, and a steady frame
// allocates nothing.
TEST_F(UiDrawTest, AFullOverlayIsOneDrawCallAndAllocatesNothingOnceWarm) {
    for (int i = 0; i < 12; ++i) {
        engine::Image* coin = ImageWidget({-100 + 18.0f * i, 150}, {16, 16}, {1, 1, 1, 1});
        coin->sprite = {engine::Assets::FindPicture(i % 2 ? "coin" : "pause")};
        ImageWidget({-100 + 18.0f * i, 100}, {16, 16}, {0, 1, 0, 0.5f});
        TextWidget({0, -20.0f * i}, {200, 20}, "ROUND " + std::to_string(i));
    }
    auto* reload = ImageWidget({0, -300}, {50, 50}, {1, 1, 1, 1});
    reload->fillMethod = "radial";
    reload->SetFillAmount(0.3f);
    Render();
    Render();
    EXPECT_EQ(renderer->DrawCalls(), 1);
    testing_support::AllocationCounter counter;
    renderer->Draw(*world, kW, kH);
    EXPECT_EQ(counter.Count(), 0);
}

// The game's own HUD, drawn once to a picture a person can look at.
TEST_F(UiDrawTest, TheGameplayHudDrawsInAHandfulOfCalls) {
    constexpr int w = 540, h = 1200;
    world->RemoveObserver(&capture);
    world.reset();
    engine::WorldConfig config = testing_support::TestConfig();
    config.screenWidth = w;
    config.screenHeight = h;
    world = std::make_unique<engine::World>(config);
    world->AddObserver(&capture);
    // The fight demo adds the play scene; ten seconds in, the player is in cover with soldiers
    // in sight and their bars up.
    ASSERT_NE(world->LoadSceneNow("FightDemo"), nullptr);
    for (int i = 0; i < 10 * 60; ++i) world->Frame(1.0 / 60);
    renderer = UiRenderer::Create(IRONCOVER_ASSETS_DIR);
    const Frame f = Render(w, h);
    EXPECT_LE(renderer->DrawCalls(), 4);
    EXPECT_GT(DrawnBounds(f).count, 1000);
    EXPECT_EQ(ErrorsContaining("picture"), 0);
    EXPECT_EQ(ErrorsContaining("font"), 0);
    std::string error;
    const fs::path dir = fs::temp_directory_path();
    EXPECT_TRUE(engine::gfx::WritePng(dir / "ironcover-gameplay-hud.png", w, h, f.px, &error))
        << error;
    // The soldiers' bars are drawn first on the play canvas: the fader's bars and every panel
    // cover them.
    engine::SceneObject* bars = world->FindByPath("Gameplay:Canvas/HealthbarRoot");
    ASSERT_NE(bars, nullptr);
    EXPECT_GT(bars->ChildCount(), 0u);
    EXPECT_EQ(bars->Parent()->Children().front(), bars);
    // The pause panel over it, with one switch on and one off.
    engine::SceneObject* pause = world->FindByPath("Gameplay:Canvas/PausePanel");
    ASSERT_NE(pause, nullptr);
    pause->SetActive(true);
    for (const auto& [name, on] : {std::pair{"MusicToggle", true}, std::pair{"SFXToggle", false}})
        world->FindByPath(std::string("Gameplay:Canvas/PausePanel/") + name)
            ->Get<engine::Toggle>()
            ->SetIsOnWithoutNotify(on);
    const Frame paused = Render(w, h);
    EXPECT_LE(renderer->DrawCalls(), 4);
    EXPECT_TRUE(
        engine::gfx::WritePng(dir / "ironcover-gameplay-pause.png", w, h, paused.px, &error))
        << error;
}

}  // namespace
