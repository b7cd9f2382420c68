#pragma once
// An OpenGL ES 3.0 context with no window and no display server: tests, screenshots and
// benchmarks draw into an offscreen framebuffer and read the pixels back.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace engine::gfx {

class HeadlessContext {
public:
    // Makes the context current on this thread with a colour+depth framebuffer of the given
    // size bound for drawing. Null with `error` set when the machine offers no such context.
    static std::unique_ptr<HeadlessContext> Create(int width, int height, std::string* error);
    ~HeadlessContext();
    HeadlessContext(const HeadlessContext&) = delete;
    HeadlessContext& operator=(const HeadlessContext&) = delete;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // Rebuilds the framebuffer at a new size (contents are lost).
    void Resize(int width, int height);
    // The offscreen framebuffer (bound after Create and Resize).
    unsigned Framebuffer() const { return fbo_; }
    // The framebuffer's pixels as RGBA8, top row first (as image files store them).
    std::vector<uint8_t> ReadPixels() const;

private:
    HeadlessContext() = default;
    void BuildFramebuffer();
    void ReleaseFramebuffer();

    void* display_ = nullptr;
    void* context_ = nullptr;
    unsigned fbo_ = 0, color_ = 0, depth_ = 0;
    int width_ = 0, height_ = 0;
};

// Encodes RGBA8 pixels (top row first) as the bytes of a PNG file into `png`. False with `error`
// set when the buffer does not match the size or the encoder fails.
bool EncodePng(int width, int height, const std::vector<uint8_t>& rgba, std::vector<uint8_t>& png,
               std::string* error);

// Writes RGBA8 pixels (top row first) as a PNG. False with `error` set on failure.
bool WritePng(const std::filesystem::path& file, int width, int height,
              const std::vector<uint8_t>& rgba, std::string* error);

}  // namespace engine::gfx
