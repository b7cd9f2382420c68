/*
 * Provides an OpenGL ES 3 context with no window, drawing into a framebuffer of its own, and saves
 * pictures as PNG. Create opens the EGL display, makes the context current and builds the
 * framebuffer; Resize rebuilds it, and ReadPixels copies it out with the top row first, the layout
 * in which EncodePng and WritePng hand rows to stb. The GL methods work on whatever context is
 * current, so this one must be current when they are called. The PNG functions need no context.
 */
#include "engine/gfx/headless_context.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl3.h>
#include <stb_image_write.h>

#include <cstring>

namespace engine::gfx {

namespace {

#ifndef EGL_PLATFORM_SURFACELESS_MESA
#define EGL_PLATFORM_SURFACELESS_MESA 0x31DD
#endif

// eglGetError reports the latest EGL call on this thread and resets the code, so call this right
// after the failure, before any other EGL call.
std::string EglError(const char* what) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s failed (EGL error 0x%04x)", what, eglGetError());
    return buf;
}

}  // namespace

std::unique_ptr<HeadlessContext> HeadlessContext::Create(int width, int height,
                                                         std::string* error) {
    auto fail = [&](std::string why) -> std::unique_ptr<HeadlessContext> {
        if (error) *error = std::move(why);
        return nullptr;
    };
    // Checked before EGL is touched, so a bad size leaves nothing to undo.
    if (width < 1 || height < 1) return fail("framebuffer size must be at least 1x1");
    // Mesa's surfaceless platform needs no X server and no GPU: llvmpipe draws in software.
    auto getPlatformDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (!getPlatformDisplay) return fail("EGL offers no platform displays");
    EGLDisplay dpy =
        getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (dpy == EGL_NO_DISPLAY) return fail(EglError("eglGetPlatformDisplayEXT(surfaceless)"));
    if (!eglInitialize(dpy, nullptr, nullptr)) return fail(EglError("eglInitialize"));
    // From here on a failure destroys `ctx`, whose destructor cleans up; before this there is no
    // context to free.
    std::unique_ptr<HeadlessContext> ctx(new HeadlessContext);
    ctx->display_ = dpy;
    if (!eglBindAPI(EGL_OPENGL_ES_API)) return fail(EglError("eglBindAPI"));
    // No surface at all: the default asks for window surfaces, which this platform has none of.
    const EGLint configAttribs[] = {EGL_SURFACE_TYPE, 0, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT,
                                    EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    // EGL can succeed and still find no matching config, so the count is checked as well.
    if (!eglChooseConfig(dpy, configAttribs, &config, 1, &count) || count < 1)
        return fail(EglError("eglChooseConfig(OpenGL ES 3)"));
    const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0,
                                     EGL_NONE};
    EGLContext c = eglCreateContext(dpy, config, EGL_NO_CONTEXT, contextAttribs);
    if (c == EGL_NO_CONTEXT) return fail(EglError("eglCreateContext"));
    // Stored at once, so the destructor also destroys the context if a later step fails.
    ctx->context_ = c;
    if (!eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, c))
        return fail(EglError("eglMakeCurrent"));
    // BuildFramebuffer takes its size from these members, so they are set first.
    ctx->width_ = width;
    ctx->height_ = height;
    ctx->BuildFramebuffer();
    // Tests the new framebuffer, which BuildFramebuffer leaves bound.
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
        return fail("the offscreen framebuffer is incomplete");
    return ctx;
}

HeadlessContext::~HeadlessContext() {
    auto dpy = static_cast<EGLDisplay>(display_);
    // The order matters: the GL objects are deleted while the context is current, then it is
    // detached, then destroyed.
    if (context_) {
        ReleaseFramebuffer();
        eglMakeCurrent(dpy, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        eglDestroyContext(dpy, static_cast<EGLContext>(context_));
    }
    // The display is left initialised: EGL hands the same one to every caller in the process,
    // and terminating it unloads the driver, whose buffers then read as leaks.
}

// Expects the size to be set and any earlier framebuffer released, since the ids are overwritten.
// Leaves the new framebuffer bound with the viewport covering it.
void HeadlessContext::BuildFramebuffer() {
    glGenFramebuffers(1, &fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glGenRenderbuffers(1, &color_);
    glBindRenderbuffer(GL_RENDERBUFFER, color_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, color_);
    glGenRenderbuffers(1, &depth_);
    glBindRenderbuffer(GL_RENDERBUFFER, depth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width_, height_);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth_);
    glViewport(0, 0, width_, height_);
}

void HeadlessContext::ReleaseFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (color_) glDeleteRenderbuffers(1, &color_);
    if (depth_) glDeleteRenderbuffers(1, &depth_);
    // Zeroed so that a second call deletes nothing twice.
    fbo_ = color_ = depth_ = 0;
}

// A size below 1 is ignored and the old framebuffer stays. Otherwise the picture is lost, as the
// storage is made anew.
void HeadlessContext::Resize(int width, int height) {
    if (width < 1 || height < 1) return;
    ReleaseFramebuffer();
    width_ = width;
    height_ = height;
    BuildFramebuffer();
}

std::vector<uint8_t> HeadlessContext::ReadPixels() const {
    const std::size_t row = static_cast<std::size_t>(width_) * 4;
    std::vector<uint8_t> pixels(row * static_cast<std::size_t>(height_));
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    // Rows are written without padding, as the size of `pixels` assumes.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // GL's rows start at the bottom.
    std::vector<uint8_t> flipped(pixels.size());
    // With a height of 4, output row 0 comes from GL's row 3 and row 3 from row 0.
    for (int y = 0; y < height_; ++y)
        std::memcpy(flipped.data() + static_cast<std::size_t>(y) * row,
                    pixels.data() + static_cast<std::size_t>(height_ - 1 - y) * row, row);
    return flipped;
}

namespace {
// Four bytes per pixel, so 2x2 needs exactly 16. Widening before multiplying keeps a large picture
// from overflowing int. `error` may be null.
bool MatchesSize(int width, int height, const std::vector<uint8_t>& rgba, std::string* error) {
    if (width < 1 || height < 1 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        if (error) *error = "pixel buffer does not match the picture's size";
        return false;
    }
    return true;
}
}  // namespace

bool EncodePng(int width, int height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& png,
               std::string* error) {
    // Emptied first, and again if the encoder fails, so a false result leaves no partial data.
    png.clear();
    if (!MatchesSize(width, height, rgba, error)) return false;
    // Adds to the end because stb may deliver the data in several pieces. It captures nothing, so
    // that it converts to the plain function pointer stb takes; the vector comes through
    // `context`.
    auto append = [](void* context, void* data, int size) {
        auto& out = *static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + size);
    };
    if (!stbi_write_png_to_func(append, &png, width, height, 4, rgba.data(), width * 4)) {
        png.clear();
        if (error) *error = "the PNG encoder failed";
        return false;
    }
    return true;
}

bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string* error) {
    // Checked before the file is opened, so a mismatched buffer does not touch an existing file.
    if (!MatchesSize(width, height, rgba, error)) return false;
    if (!stbi_write_png(file.c_str(), width, height, 4, rgba.data(), width * 4)) {
        if (error) *error = "cannot write " + file.string();
        return false;
    }
    return true;
}

}  // namespace engine::gfx
