// The game in a window: a portrait GLFW window with an OpenGL ES 3.0 context, the mouse as a
// finger, and the lifecycle of a phone app (focus loss and minimising pause a mission, Escape is
// the back button).
#include <GLES3/gl3.h>
#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <ostream>

#include "app/sim/bot.h"
#include "app/sim/stop_signal.h"
#include "app/window/front_end.h"
#include "core/utils.h"
#include "engine/audio/openal_audio.h"
#include "engine/gfx/gl_renderer.h"
#include "engine/gfx/letterbox.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"
#include "engine/ui/keyboard.h"
#include "level/game_state_manager1.h"

namespace front {

namespace {

using Clock = std::chrono::steady_clock;

// Portrait, as the phones the game is made for: 9 wide to 20 high.
constexpr int kAspectW = 9, kAspectH = 20;
// Share of the screen's usable height the window takes at first.
constexpr float kScreenShare = 0.9f;
// Real seconds of game steps the loop catches up at most after a stall (a dragged window).
constexpr double kMaxBacklog = 0.25;

class WindowClient : public sim::FrameClient {
public:
    WindowClient(const AppOptions& o, GLFWwindow* w) : options_(o), window_(w) {}
    ~WindowClient() override {
        // The sources must stop reporting to the device before it goes.
        if (sound_) engine::Audio::SetDevice(nullptr);
        sound_.reset();
        renderer_.reset();
    }

    bool Begin(engine::World& world, std::string& error) override {
        world_ = &world;
        renderer_ = engine::gfx::GlRenderer::Create(world.config().assetsDir, &error);
        if (!renderer_) return false;
        // Without a sound card this is a silent device that has said so once.
        sound_ = engine::OpenALAudio::Open(world.config().assetsDir);
        engine::Audio::SetDevice(sound_.get());
        glfwSetWindowUserPointer(window_, this);
        glfwSetMouseButtonCallback(window_, [](GLFWwindow* w, int button, int action, int) {
            if (button == GLFW_MOUSE_BUTTON_LEFT) Self(w).OnButton(action == GLFW_PRESS);
        });
        glfwSetCursorPosCallback(window_, [](GLFWwindow* w, double, double) { Self(w).OnMove(); });
        glfwSetWindowFocusCallback(window_, [](GLFWwindow* w, int focused) {
            if (!focused) Self(w).ToBackground();
        });
        glfwSetWindowIconifyCallback(window_, [](GLFWwindow* w, int iconified) {
            Self(w).iconified_ = iconified != 0;
            if (iconified) Self(w).ToBackground();
        });
        glfwSetKeyCallback(window_, [](GLFWwindow* w, int key, int, int action, int) {
            if (action == GLFW_PRESS) Self(w).OnKey(key);
        });
        last_ = Clock::now();
        return true;
    }

    bool BeforeFrame(engine::World&) override {
        const double step = options_.run.step;
        for (;;) {
            glfwPollEvents();
            // Between two steps the loop only draws; a stop signal ends it here too.
            if (glfwWindowShouldClose(window_) || done_ || sim::StopSignal()) return false;
            if (iconified_) {
                // Like a phone app in the background: no steps, no pictures.
                glfwWaitEventsTimeout(0.25);
                last_ = Clock::now();
                backlog_ = 0;
                continue;
            }
            const Clock::time_point now = Clock::now();
            backlog_ = std::min(backlog_ + std::chrono::duration<double>(now - last_).count(),
                                kMaxBacklog);
            last_ = now;
            if (backlog_ >= step) {
                backlog_ -= step;
                return true;
            }
            Present();
            if (options_.frames && ++presented_ >= *options_.frames) return false;
        }
    }

    bool AfterFrame(engine::World&) override { return true; }

private:
    static WindowClient& Self(GLFWwindow* w) {
        return *static_cast<WindowClient*>(glfwGetWindowUserPointer(w));
    }

    void Present() {
        int fw = 0, fh = 0;
        glfwGetFramebufferSize(window_, &fw, &fh);
        letterbox_.Present(*renderer_, *world_, world_->platform().ScreenWidth(),
                           world_->platform().ScreenHeight(), fw, fh);
        glfwSwapBuffers(window_);
    }

    // The cursor in game pixels, origin bottom left; false outside the picture.
    bool Cursor(glm::vec2& out) const {
        double cx = 0, cy = 0;
        glfwGetCursorPos(window_, &cx, &cy);
        int ww = 0, wh = 0, fw = 0, fh = 0;
        glfwGetWindowSize(window_, &ww, &wh);
        glfwGetFramebufferSize(window_, &fw, &fh);
        if (ww <= 0 || wh <= 0) return false;
        // Window coordinates to framebuffer pixels (they differ on dense screens), then flipped.
        return letterbox_.ToGame(cx * fw / ww, fh - cy * fh / wh, out);
    }

    void OnButton(bool down) {
        glm::vec2 p;
        const bool inside = Cursor(p);
        if (down && inside && !held_) {
            held_ = true;
            sim::Touch(*world_, engine::PointerEvent::Kind::Press, p);
        } else if (!down && held_) {
            held_ = false;
            sim::Touch(*world_, engine::PointerEvent::Kind::Release, p);
        }
    }

    void OnMove() {
        glm::vec2 p;
        if (!held_) return;
        Cursor(p);
        sim::Touch(*world_, engine::PointerEvent::Kind::Drag, p);
    }

    // A mission pauses when the app leaves the screen, and shows its pause panel on return.
    void ToBackground() {
        if (held_) OnButton(false);
        if (InMission() && !Utils::paused)
            world_->Guard("window", [] { GameStateManager1::Instance->LevelPaused(); });
    }

    static bool InMission() { return static_cast<bool>(GameStateManager1::Instance); }

    void OnKey(int key) {
        if (key == GLFW_KEY_ESCAPE) {
            // The phone's back button: pause or resume a mission; leave the game from the menu.
            if (!InMission()) {
                world_->platform().Quit();
                done_ = true;
            } else if (Utils::paused) {
                world_->Guard("window", [] { GameStateManager1::Instance->Resume(); });
            } else {
                world_->Guard("window", [] { GameStateManager1::Instance->LevelPaused(); });
            }
            return;
        }
        if (!options_.dev) return;
        if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z)
            engine::Keyboard::PressKey(static_cast<char>('A' + (key - GLFW_KEY_A)));
        else if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9)
            engine::Keyboard::PressKey(static_cast<char>('0' + (key - GLFW_KEY_0)));
    }

    const AppOptions& options_;
    GLFWwindow* window_;
    engine::World* world_ = nullptr;
    std::unique_ptr<engine::gfx::GlRenderer> renderer_;
    std::unique_ptr<engine::OpenALAudio> sound_;
    engine::gfx::Letterbox letterbox_;
    Clock::time_point last_;
    double backlog_ = 0;
    uint64_t presented_ = 0;
    bool held_ = false, iconified_ = false, done_ = false;
};

GLFWwindow* OpenWindow(std::string& error) {
    glfwDefaultWindowHints();
    glfwWindowHint(GLFW_CLIENT_API, GLFW_OPENGL_ES_API);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 0);
    glfwWindowHint(GLFW_RESIZABLE, GLFW_TRUE);
    int width = 405, height = 900;
    if (GLFWmonitor* m = glfwGetPrimaryMonitor()) {
        int x = 0, y = 0, w = 0, h = 0;
        glfwGetMonitorWorkarea(m, &x, &y, &w, &h);
        if (w > 0 && h > 0) {
            height = static_cast<int>(h * kScreenShare);
            width = height * kAspectW / kAspectH;
            if (width > w * kScreenShare) {
                width = static_cast<int>(w * kScreenShare);
                height = width * kAspectH / kAspectW;
            }
        }
    }
    GLFWwindow* window = glfwCreateWindow(width, height, "Ironcover", nullptr, nullptr);
    if (!window) {
        // Some drivers offer OpenGL ES only through EGL.
        glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
        window = glfwCreateWindow(width, height, "Ironcover", nullptr, nullptr);
    }
    if (!window) {
        const char* why = nullptr;
        glfwGetError(&why);
        error = std::string("cannot open a window with OpenGL ES 3.0: ") + (why ? why : "unknown");
        return nullptr;
    }
    glfwSetWindowAspectRatio(window, kAspectW, kAspectH);
    glfwMakeContextCurrent(window);
    glfwSwapInterval(1);
    return window;
}

}  // namespace

int RunWindow(const AppOptions& options, std::ostream& out, std::ostream& err,
              sim::AllocationCounter allocations) {
    if (!glfwInit()) {
        const char* why = nullptr;
        glfwGetError(&why);
        err << "ironcover: no display to open a window on (" << (why ? why : "unknown")
            << "); --headless draws pictures without one\n";
        return 1;
    }
    std::string error;
    GLFWwindow* window = OpenWindow(error);
    if (!window) {
        err << "ironcover: " << error << "\n";
        glfwTerminate();
        return 1;
    }
    AppOptions o = options;
    // The window's pixels are the device's native screen unless the command line names one.
    int fw = 0, fh = 0;
    glfwGetFramebufferSize(window, &fw, &fh);
    const sim::Options defaults;
    if (o.run.screenWidth == defaults.screenWidth && o.run.screenHeight == defaults.screenHeight &&
        fw > 0 && fh > 0) {
        o.run.screenWidth = fw;
        o.run.screenHeight = fh;
    }
    int code = 0;
    {
        WindowClient client(o, window);
        code = sim::Run(o.run, out, err, allocations, &client);
    }
    glfwDestroyWindow(window);
    glfwTerminate();
    return code;
}

}  // namespace front
