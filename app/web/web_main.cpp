// The game in a phone's browser: the runner's world drawn with WebGL 2 on the page's canvas, a
// finger (or the desktop's mouse) as the touch, the save in the browser's storage, and the
// lifecycle of a phone app: the page going hidden pauses a mission as an app switch does. The
// browser owns the loop, so the run goes one picture at a time through sim::Session.
#include <GLES3/gl3.h>
#include <emscripten/emscripten.h>
#include <emscripten/html5.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "app/sim/bot.h"
#include "app/sim/sim.h"
#include "app/sim/widget_lookup.h"
#include "core/utils.h"
#include "engine/audio/openal_audio.h"
#include "engine/gfx/gl_renderer.h"
#include "engine/gfx/letterbox.h"
#include "engine/platform/settings_store.h"
#include "engine/platform/settings_store_browser.h"
#include "engine/scene/world.h"
#include "level/game_state_manager1.h"

namespace {

constexpr const char* kCanvas = "#canvas";
// The key the save lives under in the browser's storage.
constexpr const char* kSaveKey = "ironcover.save";
// Real seconds of game steps a picture catches up at most after a stall (a hidden tab's return).
constexpr double kMaxBacklog = 0.25;
// The browser plays until the page closes; the runner's bound on game time only has to be far.
constexpr double kPlaySeconds = 1'000'000;

// clang-format off: JavaScript, which the formatter would split inside its operators.

// The page's status line, over the canvas until the first picture; an error stays.
EM_JS(void, ic_page_status, (const char* text, int error), {
    if (Module.ironcoverStatus) Module.ironcoverStatus(UTF8ToString(text), !!error);
});

// Reached from the page's gestures: browsers hold sound back until the player has touched the
// page, so the first touch wakes the audio context that was made before it.
EM_JS(void, ic_resume_audio, (), {
    if (typeof AL != 'undefined' && AL.currentCtx && AL.currentCtx.audioCtx &&
        AL.currentCtx.audioCtx.state != 'running')
        AL.currentCtx.audioCtx.resume();
});

// 0: no sound device; 1: held back (suspended); 2: playing.
EM_JS(int, ic_audio_state, (), {
    if (typeof AL == 'undefined' || !AL.currentCtx || !AL.currentCtx.audioCtx) return 0;
    return AL.currentCtx.audioCtx.state == 'running' ? 2 : 1;
});

// How many times faster than real time the game runs (the page's address may ask for up to 8,
// for tests that play a whole mission); 1 otherwise.
EM_JS(int, ic_page_speed, (), {
    const v = Module.ironcoverSpeed | 0;
    return v >= 1 && v <= 8 ? v : 1;
});

EM_JS(void, ic_first_picture, (), {
    if (Module.ironcoverFirstPicture) Module.ironcoverFirstPicture();
});

// clang-format on

// Past two device pixels to a CSS pixel a phone's screen looks no sharper, and a 2.6 one would
// draw 70 % more pixels for nothing.
constexpr double kMaxPixelRatio = 2;

// The canvas's size in CSS pixels and the device's pixels per CSS pixel.
struct CanvasSize {
    double cssW = 0, cssH = 0, ratio = 1;
    int Width(double r) const { return std::max(1, static_cast<int>(std::lround(cssW * r))); }
    int Height(double r) const { return std::max(1, static_cast<int>(std::lround(cssH * r))); }
    int Width() const { return Width(ratio); }
    int Height() const { return Height(ratio); }
};

CanvasSize MeasureCanvas() {
    CanvasSize c;
    emscripten_get_element_css_size(kCanvas, &c.cssW, &c.cssH);
    c.ratio = emscripten_get_device_pixel_ratio();
    if (!(c.ratio > 0)) c.ratio = 1;
    return c;
}

// The sound the runner traces and the sound the player hears: every event goes to both.
class BothDevices : public engine::AudioDevice {
public:
    BothDevices(engine::AudioDevice& traced, engine::AudioDevice& heard)
        : traced_(traced), heard_(heard) {}
    void Record(const engine::AudioEvent& e) override {
        traced_.Record(e);
        heard_.Record(e);
    }
    void Follow(const engine::AudioSource& s) override {
        traced_.Follow(s);
        heard_.Follow(s);
    }
    void Forget(const engine::AudioSource& s) override {
        traced_.Forget(s);
        heard_.Forget(s);
    }
    void Detached() override {
        traced_.Detached();
        heard_.Detached();
    }

private:
    engine::AudioDevice& traced_;
    engine::AudioDevice& heard_;
};

class Page : public sim::FrameClient {
public:
    bool Begin(engine::World& world, std::string& error) override {
        world_ = &world;
        EmscriptenWebGLContextAttributes attrs;
        emscripten_webgl_init_context_attributes(&attrs);
        attrs.majorVersion = 2;
        attrs.minorVersion = 0;
        attrs.alpha = false;
        attrs.depth = false;  // the picture is drawn offscreen and only scaled onto the canvas
        attrs.antialias = false;
        context_ = emscripten_webgl_create_context(kCanvas, &attrs);
        if (context_ <= 0) {
            error = "this browser offers no WebGL 2, which the game draws with";
            return false;
        }
        emscripten_webgl_make_context_current(context_);
        Resize();
        renderer_ = engine::gfx::GlRenderer::Create(world.config().assetsDir, &error);
        if (!renderer_) return false;
        sound_ = engine::OpenALAudio::Open(world.config().assetsDir);
        both_ = std::make_unique<BothDevices>(engine::Audio::Device(), *sound_);
        engine::Audio::SetDevice(both_.get());
        // Written every frame that changed it, so a tab that is killed loses at most that frame.
        world.store().SetFlushInterval(0);

        emscripten_set_touchstart_callback(kCanvas, this, true, OnTouch);
        emscripten_set_touchmove_callback(kCanvas, this, true, OnTouch);
        emscripten_set_touchend_callback(kCanvas, this, true, OnTouch);
        emscripten_set_touchcancel_callback(kCanvas, this, true, OnTouch);
        emscripten_set_mousedown_callback(kCanvas, this, true, OnMouse);
        emscripten_set_mousemove_callback(kCanvas, this, true, OnMouse);
        emscripten_set_mouseup_callback(kCanvas, this, true, OnMouse);
        emscripten_set_mouseleave_callback(kCanvas, this, true, OnMouse);
        emscripten_set_visibilitychange_callback(this, true, OnVisibility);
        emscripten_set_resize_callback(EMSCRIPTEN_EVENT_TARGET_WINDOW, this, true, OnResize);
        return true;
    }
    bool BeforeFrame(engine::World&) override { return true; }
    bool AfterFrame(engine::World&) override { return true; }

    // One picture of the browser's: the game steps the frames that real time has made due, then
    // is drawn once.
    void Picture(sim::Session& session, double nowMs) {
        if (lastMs_ > 0)
            backlog_ =
                std::min(backlog_ + speed_ * (nowMs - lastMs_) / 1000.0, speed_ * kMaxBacklog);
        lastMs_ = nowMs;
        while (backlog_ >= step_ && !over_) {
            backlog_ -= step_;
            const auto start = std::chrono::steady_clock::now();
            if (!session.Frame()) over_ = true;
            stepSeconds +=
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            ++steps;
        }
        if (over_) return;
        Present();
    }

    void SetStep(double step) { step_ = step; }
    void SetSpeed(int speed) { speed_ = speed; }
    bool Over() const { return over_; }
    engine::World* World() const { return world_; }
    // Pictures drawn, frames stepped and the real seconds those steps took.
    uint64_t pictures = 0;
    uint64_t steps = 0;
    double stepSeconds = 0;

    // A point on the canvas in CSS pixels from its top left, and back, in game pixels.
    bool CssToGame(double x, double y, glm::vec2& out) const {
        return letterbox_.ToGame(x * size_.ratio, size_.Height() - y * size_.ratio, out);
    }
    glm::vec2 GameToCss(glm::vec2 game) const {
        const glm::vec2 f = letterbox_.ToFramebuffer(game);
        return {static_cast<float>(f.x / size_.ratio),
                static_cast<float>((size_.Height() - f.y) / size_.ratio)};
    }

private:
    void Present() {
        emscripten_webgl_make_context_current(context_);
        letterbox_.Present(*renderer_, *world_, world_->platform().ScreenWidth(),
                           world_->platform().ScreenHeight(), size_.Width(), size_.Height());
        if (pictures++ == 0) ic_first_picture();
    }

    // The canvas's drawing buffer follows its CSS size at the device's own pixel density.
    void Resize() {
        size_ = MeasureCanvas();
        emscripten_set_canvas_element_size(kCanvas, size_.Width(), size_.Height());
    }

    void Press(double x, double y) {
        ic_resume_audio();
        glm::vec2 p;
        if (held_ || !CssToGame(x, y, p)) return;
        held_ = true;
        sim::Touch(*world_, engine::PointerEvent::Kind::Press, p);
    }
    void Drag(double x, double y) {
        glm::vec2 p;
        if (!held_) return;
        CssToGame(x, y, p);
        sim::Touch(*world_, engine::PointerEvent::Kind::Drag, p);
    }
    void Release(double x, double y) {
        glm::vec2 p;
        if (!held_) return;
        held_ = false;
        CssToGame(x, y, p);
        sim::Touch(*world_, engine::PointerEvent::Kind::Release, p);
    }

    // One finger plays: the first one down, until it lifts; the others are ignored. Handled
    // touches are not passed on, so the browser sends no mouse events after them.
    static EM_BOOL OnTouch(int type, const EmscriptenTouchEvent* e, void* self) {
        Page& page = *static_cast<Page*>(self);
        for (int i = 0; i < e->numTouches; ++i) {
            const EmscriptenTouchPoint& t = e->touches[i];
            if (!t.isChanged) continue;
            if (type == EMSCRIPTEN_EVENT_TOUCHSTART && !page.held_) {
                page.finger_ = t.identifier;
                page.Press(t.targetX, t.targetY);
            } else if (page.held_ && t.identifier == page.finger_) {
                if (type == EMSCRIPTEN_EVENT_TOUCHMOVE)
                    page.Drag(t.targetX, t.targetY);
                else if (type == EMSCRIPTEN_EVENT_TOUCHEND || type == EMSCRIPTEN_EVENT_TOUCHCANCEL)
                    page.Release(t.targetX, t.targetY);
            }
        }
        return EM_TRUE;
    }

    static EM_BOOL OnMouse(int type, const EmscriptenMouseEvent* e, void* self) {
        Page& page = *static_cast<Page*>(self);
        if (type == EMSCRIPTEN_EVENT_MOUSEDOWN && e->button == 0)
            page.Press(e->targetX, e->targetY);
        else if (type == EMSCRIPTEN_EVENT_MOUSEMOVE)
            page.Drag(e->targetX, e->targetY);
        else if (type == EMSCRIPTEN_EVENT_MOUSEUP || type == EMSCRIPTEN_EVENT_MOUSELEAVE)
            page.Release(e->targetX, e->targetY);
        return EM_TRUE;
    }

    // A mission pauses when the page leaves the screen (another tab, the phone's home button),
    // and shows its pause panel on return; the save is written through at once.
    static EM_BOOL OnVisibility(int, const EmscriptenVisibilityChangeEvent* e, void* self) {
        Page& page = *static_cast<Page*>(self);
        if (!e->hidden || !page.world_ || page.over_) return EM_FALSE;
        if (page.held_) page.Release(0, 0);
        if (GameStateManager1::Instance && !Utils::paused)
            page.world_->Guard("page", [] { GameStateManager1::Instance->LevelPaused(); });
        page.world_->store().Flush();
        return EM_FALSE;
    }

    static EM_BOOL OnResize(int, const EmscriptenUiEvent*, void* self) {
        static_cast<Page*>(self)->Resize();
        return EM_FALSE;
    }

    engine::World* world_ = nullptr;
    EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context_ = 0;
    std::unique_ptr<engine::gfx::GlRenderer> renderer_;
    std::unique_ptr<engine::OpenALAudio> sound_;
    std::unique_ptr<BothDevices> both_;
    engine::gfx::Letterbox letterbox_;
    CanvasSize size_;
    double step_ = 1.0 / 60.0;
    int speed_ = 1;
    double lastMs_ = 0, backlog_ = 0;
    bool held_ = false, over_ = false;
    int finger_ = -1;
};

struct App {
    Page page;
    std::unique_ptr<sim::Session> session;
};
App* g_app = nullptr;

void OnPicture(void*) {
    App& app = *g_app;
    app.page.Picture(*app.session, emscripten_get_now());
    if (!app.page.Over()) return;
    emscripten_cancel_main_loop();
    const int code = app.session->Finish();
    app.session.reset();
    ic_page_status(code == 0 ? "The game has ended. Reload the page to play again."
                             : "The game stopped with an error (see the console). Reload the "
                               "page to play again.",
                   code != 0);
}

}  // namespace

// The page's console: what a test or a curious player can ask the running game. Screen points
// are CSS pixels from the canvas's top left.
extern "C" {

// 0: the widget at `path` is not there or hidden; 1: it shows; 2: a tap at its centre would
// press it now. `xy` gets its centre.
EMSCRIPTEN_KEEPALIVE int ic_widget(const char* path, float* xy) {
    engine::World* world = g_app ? g_app->page.World() : nullptr;
    if (!world || !path || !sim::Showing(*world, path)) return 0;
    if (const auto centre = sim::WidgetCentre(*world, path)) {
        const glm::vec2 css = g_app->page.GameToCss(*centre);
        xy[0] = css.x;
        xy[1] = css.y;
    }
    return sim::Reachable(*world, path) ? 2 : 1;
}

// The saved integer under `key`, or `fallback`.
EMSCRIPTEN_KEEPALIVE int ic_store_int(const char* key, int fallback) {
    engine::World* world = g_app ? g_app->page.World() : nullptr;
    return world && key ? world->store().GetInt(key, fallback) : fallback;
}

EMSCRIPTEN_KEEPALIVE int ic_audio() {
    return ic_audio_state();
}

// Pictures drawn, frames stepped, and the mean real microseconds a frame's step took.
EMSCRIPTEN_KEEPALIVE void ic_figures(double* out) {
    if (!g_app) return;
    const Page& p = g_app->page;
    out[0] = static_cast<double>(p.pictures);
    out[1] = static_cast<double>(p.steps);
    out[2] = p.steps ? p.stepSeconds * 1e6 / static_cast<double>(p.steps) : 0;
}

}  // extern "C"

int main(int argc, char** argv) {
    const sim::ParseResult parsed = sim::ParseArgs(argc, argv);
    if (!parsed.options) {
        std::cerr << "ironcover: " << (parsed.error.empty() ? "no arguments" : parsed.error) << "\n"
                  << sim::Usage();
        ic_page_status(
            "The page's address asks for something the game does not know (see the "
            "console).",
            1);
        return 1;
    }
    sim::Options options = *parsed.options;
    options.program = "ironcover";
    options.assetsDir = "/assets";
    options.storage = [] { return engine::MakeBrowserStorage(kSaveKey); };
    if (!options.secondsGiven) {
        options.seconds = kPlaySeconds;
        options.realSeconds = kPlaySeconds;
    }
    // The game's screen is the canvas at (up to two of) the device's pixels, and the boot
    // scene's resolution scaler draws it at its share of that; the canvas shows it at the
    // device's own.
    const CanvasSize canvas = MeasureCanvas();
    if (!options.screenGiven) {
        const double ratio = std::min(canvas.ratio, kMaxPixelRatio);
        options.screenWidth = canvas.Width(ratio);
        options.screenHeight = canvas.Height(ratio);
    }
    g_app = new App();  // lives as long as the page
    g_app->page.SetStep(options.step);
    g_app->page.SetSpeed(ic_page_speed());
    int code = 0;
    g_app->session = sim::Session::Start(options, std::cout, std::cerr, code, {}, &g_app->page);
    if (!g_app->session) {
        ic_page_status("The game cannot start (see the console).", 1);
        return code;
    }
    // One step of the game per picture the browser asks for, at the display's own rate.
    emscripten_set_main_loop_arg(OnPicture, nullptr, 0, false);
    return 0;
}
