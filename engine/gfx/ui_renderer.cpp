#include "engine/gfx/ui_renderer.h"

#include <GLES3/gl3.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/gfx/shader.h"
#include "engine/gfx/text.h"
#include "engine/scene/log.h"
#include "engine/scene/world.h"
#include "engine/ui/overlay.h"
#include "engine/ui/ui.h"

namespace engine::gfx {

namespace {

constexpr float kPressedShade = 0.7f;    // colour factor of a button while a finger holds it
constexpr float kDisabledShade = 0.75f;  // colour and alpha factors of a widget that takes no
constexpr float kDisabledAlpha = 0.5f;   // taps, so it reads as switched off
constexpr const char* kFontFile = "fonts/DejaVuSans-Bold.ttf";

// What a vertex's fragment shows. A whole frame of widgets can share one draw call because the
// icon atlas and the font sit on two texture units and each vertex says which one it reads.
enum Mode : uint8_t { kPicture = 0, kGlyph = 1, kFlat = 2, kPlaceholder = 3 };

// One corner of a triangle as the GPU reads it; the attribute pointers set in the constructor
// depend on this layout, so the two must change together.
struct Vertex {
    float x, y;  // framebuffer pixels, origin bottom left
    float u, v;
    uint8_t r, g, b, a;
    // The spare bytes fill the struct up to a multiple of four, keeping the floats of the next
    // vertex aligned.
    uint8_t mode, unused[3];
};
// Four floats, four colour bytes, the mode and three spare bytes make 16 + 4 + 1 + 3 = 24. This
// size is also the stride passed to GL.
static_assert(sizeof(Vertex) == 24);

// A part of a texture: (u0, v0) at the top left, (u1, v1) at the bottom right.
struct Uv {
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
};

// A rectangle in framebuffer pixels with y up, after ToFramebuffer, whereas UIRect holds canvas
// units here.
struct Box {
    glm::vec2 min, max;
};

struct Texture {
    GLuint id = 0;
    int width = 0, height = 0;
};

// A run of consecutive vertices drawn by one call. Its texture can be filled in after the batch
// has begun, as long as no earlier vertex in it needed a different one.
struct Batch {
    GLuint texture;  // unit 0; 0 while nothing in the batch reads it
    GLint first;
    GLsizei count;
};

// What the walk down a canvas carries: canvas-group alpha and the shade of pressed or switched
// off controls, both multiplying down the tree.
struct Inherited {
    // Both start at 1, the neutral factor. The walk passes this struct by value, so a change
    // reaches an object and its descendants but not its siblings.
    float alpha = 1;
    float shade = 1;
};

// Pixels from 0 to the framebuffer size map to clip space from -1 to 1: at a width of 1920, x =
// 480 gives 480 / 1920 * 2 - 1 = -0.5. The mode arrives as a float, so 0.5 is added before
// truncation, and it is passed on flat because integers cannot be interpolated.
const char* kVertexShader = R"(#version 300 es
layout(location = 0) in vec2 a_position;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_color;
layout(location = 3) in float a_mode;
uniform vec2 u_framebuffer;
out vec2 v_uv;
out vec4 v_color;
flat out int v_mode;
void main() {
    v_uv = a_uv;
    v_color = a_color;
    v_mode = int(a_mode + 0.5);
    gl_Position = vec4(a_position / u_framebuffer * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Pictures are premultiplied on upload and blending is premultiplied, so filtered edges of
// icons never show a dark fringe. Text is a distance field with a thin dark rim that keeps it
// legible over a bright scene.
const char* kFragmentShader = R"(#version 300 es
precision mediump float;
uniform sampler2D u_picture;
uniform sampler2D u_font;
in vec2 v_uv;
in vec4 v_color;
flat in int v_mode;
out vec4 o_color;
const float kRim = 0.12;
void main() {
    vec4 tint = vec4(v_color.rgb * v_color.a, v_color.a);
    float d = texture(u_font, v_uv).r;
    float w = max(fwidth(d) * 0.7, 0.004);
    if (v_mode == 0) {
        o_color = texture(u_picture, v_uv) * tint;
    } else if (v_mode == 1) {
        vec4 ink = tint * smoothstep(0.5 - w, 0.5 + w, d);
        float rim = 0.6 * v_color.a * smoothstep(0.5 - kRim - w, 0.5 - kRim + w, d);
        o_color = ink + vec4(0.0, 0.0, 0.0, rim) * (1.0 - ink.a);
    } else if (v_mode == 2) {
        o_color = tint;
    } else {
        vec2 cell = floor(gl_FragCoord.xy / 8.0);
        float dark = mod(cell.x + cell.y, 2.0);
        o_color = mix(vec4(1.0, 0.0, 1.0, 1.0), vec4(0.15, 0.0, 0.15, 1.0), dark) * v_color.a;
    }
}
)";

// Uploads 8-bit pixels as a new texture and leaves it bound on the active unit, so callers unbind
// it themselves.
GLuint MakeTexture(GLenum internal, GLenum format, int w, int h, const void* pixels, bool mips) {
    GLuint t = 0;
    glGenTextures(1, &t);
    glBindTexture(GL_TEXTURE_2D, t);
    // Rows are tightly packed. With GL's default alignment of 4, a one-channel atlas whose width
    // is not a multiple of four would be read skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(internal), w, h, 0, format, GL_UNSIGNED_BYTE,
                 pixels);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // A mipmap filter on a texture without its mip levels would make it incomplete and unusable
    // for sampling, so the filter follows `mips`.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                    mips ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    // The smaller levels are computed from level 0, so this has to follow the upload.
    if (mips) glGenerateMipmap(GL_TEXTURE_2D);
    return t;
}

// Clamping comes first so that a bright colour saturates instead of wrapping: 1.2 becomes 255,
// while 306 cut to a byte would be 50. Halves round up, so 0.5 gives 128.
uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// The GL state this renderer changes, left at OpenGL's defaults when it is done (blending, culling
// and scissoring off, the default blend function, no program, vertex array, buffer or texture
// unit but the first), whatever it was before. Not read back and restored: in a browser every
// query of WebGL state waits for the GPU process, and a dozen a frame took most of the frame.
// The 3D pass sets all it needs itself, and nothing else draws between the two.
class LeftAtDefaults {
public:
    LeftAtDefaults() = default;
    ~LeftAtDefaults() {
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glBlendFunc(GL_ONE, GL_ZERO);
        glBlendEquation(GL_FUNC_ADD);
        glUseProgram(0);
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glActiveTexture(GL_TEXTURE0);
    }
    LeftAtDefaults(const LeftAtDefaults&) = delete;
    LeftAtDefaults& operator=(const LeftAtDefaults&) = delete;
};

class GlUiRenderer : public UiRenderer {
public:
    // Builds everything that outlives a frame: program, vertex format, fallback texture and font.
    // A failed shader or font is logged and leaves an object that can still be called.
    explicit GlUiRenderer(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {
        std::string error;
        program_ = BuildProgram(kVertexShader, kFragmentShader, &error);
        // The program stays 0 in this case, and Submit then returns before touching GL.
        if (!program_) Log::Error("widget drawing is off: its shader does not build: " + error);
        glUseProgram(program_);
        // Sampler units are stored in the program, so setting them once here is enough: pictures
        // on unit 0, the font on unit 1.
        glUniform1i(glGetUniformLocation(program_, "u_picture"), 0);
        glUniform1i(glGetUniformLocation(program_, "u_font"), 1);
        framebufferUniform_ = glGetUniformLocation(program_, "u_framebuffer");
        glUseProgram(0);

        glGenVertexArrays(1, &vao_);
        glGenBuffers(1, &vbo_);
        // The vertex array records the buffer bound at the time of each glVertexAttribPointer
        // call, so both are bound before the attributes are described.
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        // With a buffer bound, GL takes the pointer argument as a byte offset into it, hence the
        // cast from a number.
        const auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, x)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(Vertex), at(offsetof(Vertex, u)));
        glEnableVertexAttribArray(2);
        // Normalised, so a byte of 255 reaches the shader as 1.0.
        glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                              at(offsetof(Vertex, r)));
        glEnableVertexAttribArray(3);
        // Not normalised, so mode 3 reaches the shader as 3.0 and can be compared with the enum's
        // numbers.
        glVertexAttribPointer(3, 1, GL_UNSIGNED_BYTE, GL_FALSE, sizeof(Vertex),
                              at(offsetof(Vertex, mode)));
        glBindVertexArray(0);
        glBindBuffer(GL_ARRAY_BUFFER, 0);

        const uint8_t white[4] = {255, 255, 255, 255};
        // Bound on unit 0 for batches that hold no picture, so that the sampler has a complete
        // texture to refer to.
        white_ = MakeTexture(GL_RGBA8, GL_RGBA, 1, 1, white, false);
        const std::filesystem::path fontFile = assetsDir_ / kFontFile;
        font_ = Font::Load(fontFile, &error);
        if (font_) {
            // Mip levels keep the distance field smooth when text is drawn much smaller than the
            // size it was baked at.
            fontTexture_ = MakeTexture(GL_R8, GL_RED, font_->AtlasWidth(), font_->AtlasHeight(),
                                       font_->Atlas().data(), true);
        } else {
            Log::Error("font " + fontFile.string() + " cannot be used (" + error +
                       "); texts are drawn as placeholders");
            // The shader samples the font unit for every fragment, even flat ones, so a single
            // texel stands in when there is no atlas.
            const uint8_t none = 0;
            fontTexture_ = MakeTexture(GL_R8, GL_RED, 1, 1, &none, false);
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        // Room for 682 quads of six vertices before the first reallocation; clearing the vector
        // keeps whatever capacity it has reached.
        vertices_.reserve(4096);
        batches_.reserve(16);
        canvases_.reserve(8);
    }

    ~GlUiRenderer() override {
        // An entry with id 0 records a file that could not be read and owns no GL texture.
        for (auto& [file, t] : textures_)
            if (t.id) glDeleteTextures(1, &t.id);
        glDeleteTextures(1, &white_);
        glDeleteTextures(1, &fontTexture_);
        glDeleteBuffers(1, &vbo_);
        glDeleteVertexArrays(1, &vao_);
        glDeleteProgram(program_);
    }

    int DrawCalls() const override { return drawCalls_; }

    void Draw(World& world, int framebufferWidth, int framebufferHeight) override {
        // The counter and lists are reset before the size check, so a frame with an empty
        // framebuffer reports zero draw calls instead of the previous count.
        drawCalls_ = 0;
        vertices_.clear();
        batches_.clear();
        if (framebufferWidth <= 0 || framebufferHeight <= 0) return;
        // The ratio is taken per axis: a 1280 x 720 screen on a 1920 x 1080 framebuffer gives 1.5
        // for both. A screen size of zero counts as 1 to avoid dividing by zero.
        const Platform& platform = world.platform();
        // The canvases lay out on the platform's screen; the framebuffer may be another size.
        toFramebuffer_ = {static_cast<float>(framebufferWidth) /
                              static_cast<float>(std::max(1, platform.ScreenWidth())),
                          static_cast<float>(framebufferHeight) /
                              static_cast<float>(std::max(1, platform.ScreenHeight()))};
        // Kept in a member because Walk asks it which object is being pressed.
        events_ = &world.Service<UIEventSystem>();
        // These raw pointers are collected anew for each frame, since a canvas may be gone by the
        // next one.
        canvases_.clear();
        for (const Ref<Canvas>& c : events_->Canvases())
            if (Canvas* canvas = c.get(); canvas && canvas->ActiveAndEnabled())
                canvases_.push_back(canvas);
        // Stable by hand: std::stable_sort may allocate a buffer every frame.
        for (std::size_t i = 1; i < canvases_.size(); ++i)
            for (std::size_t j = i;
                 j > 0 && canvases_[j - 1]->sortingOrder > canvases_[j]->sortingOrder; --j)
                std::swap(canvases_[j - 1], canvases_[j]);
        // There is no depth test, so what is drawn later covers what came before. Orders 2, 0, 2
        // are drawn as 0, 2, 2, with the two equal ones in the order the event system lists them.
        for (Canvas* c : canvases_) DrawCanvas(*c);
        // Comes after the canvases so that it covers them, and replaces the canvas mapping they
        // used.
        DrawOverlay(world);
        Submit(framebufferWidth, framebufferHeight);
    }

private:
    // ---- walking the widgets ----

    void DrawCanvas(Canvas& canvas) {
        // The canvas's own mapping to screen pixels (it is affine), then on to the framebuffer.
        const glm::vec2 origin = canvas.CanvasToScreen(glm::vec2(0));
        // Mapping (0,0) and (1,1) is enough to recover offset and scale per axis. With an offset
        // of (100, 50), a scale of 2 and a framebuffer factor of 1.5, the origin is (150, 75) and
        // the scale 3, so canvas point (10, 10) lands on (180, 105).
        const glm::vec2 unit = canvas.CanvasToScreen(glm::vec2(1)) - origin;
        canvasOrigin_ = origin * toFramebuffer_;
        canvasScale_ = unit * toFramebuffer_;
        // The loop starts at the parent because Walk applies the canvas object's own groups;
        // starting at the object itself would fade it twice. Ancestors contribute alpha here but
        // no shade.
        Inherited inherited;
        // A canvas inside a faded panel fades with it.
        for (const SceneObject* o = canvas.object().Parent(); o; o = o->Parent())
            ApplyGroups(*o, inherited);
        Walk(canvas.object(), inherited, true);
    }

    // Enabled groups multiply: two of 0.5 leave 0.25. Each alpha is clamped first, so a group
    // cannot make its content more opaque than it was.
    static void ApplyGroups(const SceneObject& o, Inherited& inherited) {
        for (const auto& b : o.Behaviours())
            if (auto* g = dynamic_cast<const CanvasGroup*>(b.get()); g && g->Enabled())
                inherited.alpha *= std::clamp(g->alpha, 0.0f, 1.0f);
    }

    // Draws an object, then its children, so children appear over their parent. The object's
    // behaviours are gone through twice: the first pass settles alpha and shade from the controls,
    // the second draws, so an image listed before its button is shaded all the same.
    void Walk(const SceneObject& o, Inherited inherited, bool canvasRoot) {
        // Leaving here drops the whole subtree, children included.
        if (!o.ActiveSelf()) return;
        ApplyGroups(o, inherited);
        // Written as a negation so that NaN stops the walk as well as zero.
        if (!(inherited.alpha > 0)) return;
        for (const auto& b : o.Behaviours()) {
            // Tested before the canvas check, so a disabled nested canvas is no boundary and its
            // content is drawn as part of the outer one.
            if (!b->Enabled()) continue;
            // A nested canvas draws on its own, in its own order and units.
            if (!canvasRoot && dynamic_cast<const Canvas*>(b.get())) return;
            bool interactable = true, control = false;
            if (auto* button = dynamic_cast<const Button*>(b.get())) {
                control = true;
                interactable = button->IsInteractable();
            } else if (auto* toggle = dynamic_cast<const Toggle*>(b.get())) {
                control = true;
                interactable = toggle->IsInteractable();
            }
            if (!control) continue;
            // Being switched off takes precedence over being pressed. A disabled button inside a
            // group of alpha 0.5 ends with alpha 0.25 and shade 0.75, and its children inherit
            // both.
            if (!interactable) {
                inherited.alpha *= kDisabledAlpha;
                inherited.shade *= kDisabledShade;
            } else if (events_->IsPressed(o)) {
                inherited.shade *= kPressedShade;
            }
        }
        // An object without a rectangle draws nothing itself, but its children are still visited.
        if (const RectTransform* rect = o.Get<RectTransform>()) {
            for (const auto& b : o.Behaviours()) {
                if (!b->Enabled()) continue;
                if (auto* image = dynamic_cast<const Image*>(b.get()))
                    DrawImage(*image, *rect, inherited);
                else if (auto* text = dynamic_cast<const Text*>(b.get()))
                    DrawText(*text, *rect, inherited);
            }
        }
        for (const SceneObject* child : o.Children()) Walk(*child, inherited, false);
    }

    // Shade darkens the colour and leaves alpha alone, while inherited alpha affects opacity only.
    // The result is not premultiplied; the fragment shader does that.
    static glm::vec4 Tinted(glm::vec4 color, const Inherited& inherited) {
        return {glm::vec3(color) * inherited.shade, color.a * inherited.alpha};
    }

    // ---- images ----

    void DrawImage(const Image& image, const RectTransform& rt, const Inherited& inherited) {
        // In canvas units. An empty or inverted rectangle is dropped here, which also keeps Radial
        // from dividing by a zero size.
        const UIRect r = rt.CanvasRect();
        if (!(r.max.x > r.min.x && r.max.y > r.min.y)) return;
        const Picture* picture = image.sprite.get();
        glm::vec4 color = image.color;
        if (picture) color *= picture->color;
        color = Tinted(color, inherited);
        if (!(color.a > 0)) return;
        // Without a picture, or with one that names no file, the image is a plain coloured
        // rectangle. A named file that cannot be shown gives the placeholder pattern instead.
        Mode mode = kFlat;
        GLuint texture = 0;
        Uv uv;
        if (picture && !picture->file.empty()) {
            if (const Texture* t = TextureOf(*picture, uv)) {
                mode = kPicture;
                texture = t->id;
            } else {
                mode = kPlaceholder;
            }
        }
        // "none" is tested before the amount, so such an image is drawn whole even at fill 0.
        // Partial fills cut the picture rather than squeeze it: at 0.25 a horizontal fill of a
        // 200-unit rectangle is 50 wide and shows the left quarter of the texture range.
        const float fill = image.FillAmount();
        const std::string& method = image.fillMethod;
        if (method == "none" || fill >= 1) {
            Quad(r, uv, color, mode, texture);
        } else if (!(fill > 0)) {
            return;
        } else if (method == "horizontal") {
            // From the left edge.
            Quad({r.min, {r.min.x + r.Size().x * fill, r.max.y}},
                 {uv.u0, uv.v0, uv.u0 + (uv.u1 - uv.u0) * fill, uv.v1}, color, mode, texture);
        } else if (method == "vertical") {
            // From the bottom edge.
            Quad({r.min, {r.max.x, r.min.y + r.Size().y * fill}},
                 {uv.u0, uv.v1 + (uv.v0 - uv.v1) * fill, uv.u1, uv.v1}, color, mode, texture);
        } else {
            // Any other method name ends up here, with a fill strictly between 0 and 1.
            Radial(r, uv, fill, color, mode, texture);
        }
    }

    // The sector of `r` that starts at twelve o'clock and runs clockwise over `fill` of a turn,
    // as a fan around the centre: one triangle per rectangle side it crosses.
    void Radial(const UIRect& r, const Uv& uv, float fill, glm::vec4 color, Mode mode,
                GLuint texture) {
        const glm::vec2 c = r.Center(), half = r.Size() * 0.5f;
        const float sweep = fill * 2 * std::numbers::pi_v<float>;
        // For a 200 x 100 rectangle this is about 26.6 degrees, which puts the corners at 63.4,
        // 116.6, 243.4 and 296.6 degrees clockwise from the top. A fill of 0.5 sweeps 180 degrees,
        // passes the first two and gives three triangles.
        const float cornerAngle = std::atan2(half.y, half.x);
        const float pi = std::numbers::pi_v<float>;
        // Clockwise from twelve o'clock, where each corner lies.
        const float corners[4] = {pi / 2 - cornerAngle, pi / 2 + cornerAngle,
                                  3 * pi / 2 - cornerAngle, 3 * pi / 2 + cornerAngle};
        const glm::vec2 cornerAt[4] = {
            {r.max.x, r.max.y}, {r.max.x, r.min.y}, {r.min.x, r.min.y}, {r.min.x, r.max.y}};
        // Casts a ray from the centre at a clockwise offset and stops at the nearer of the
        // vertical and horizontal sides. A direction parallel to a side gets a huge distance to
        // it, so the other side decides.
        const auto edgeAt = [&](float offset) {
            const float a = pi / 2 - offset;
            const glm::vec2 d{std::cos(a), std::sin(a)};
            const float tx = std::abs(d.x) > 1e-6f ? half.x / std::abs(d.x) : 1e30f;
            const float ty = std::abs(d.y) > 1e-6f ? half.y / std::abs(d.y) : 1e30f;
            return c + d * std::min(tx, ty);
        };
        // Canvas y grows up while v grows down the texture, so the bottom edge maps to v1 and the
        // top to v0.
        const auto uvAt = [&](glm::vec2 p) {
            const glm::vec2 t = (p - r.min) / r.Size();
            return glm::vec2(uv.u0 + (uv.u1 - uv.u0) * t.x, uv.v1 + (uv.v0 - uv.v1) * t.y);
        };
        const std::size_t first = BeginBatch(mode, texture);
        glm::vec2 previous = edgeAt(0);
        // Adds the triangle from the centre to the last two rim points and moves on. These run
        // clockwise while quads run counterclockwise, which is one reason Submit turns face
        // culling off.
        const auto fan = [&](glm::vec2 next) {
            for (glm::vec2 p : {c, previous, next}) Push(ToFramebuffer(p), uvAt(p), color, mode);
            previous = next;
        };
        // The comparison is strict because the closing call below adds the end point itself; a
        // corner exactly at the sweep would otherwise give an empty triangle.
        for (int i = 0; i < 4; ++i)
            if (corners[i] < sweep) fan(cornerAt[i]);
        fan(edgeAt(sweep));
        EndBatch(first);
    }

    // The texture and part of it that show `picture`; null when it cannot be shown (logged once).
    const Texture* TextureOf(const Picture& picture, Uv& uv) {
        // Entries are keyed by the picture's address and hold a copy of its file and rect, which
        // is how a change at the same address is noticed.
        auto it = pictures_.find(&picture);
        // Pictures can be replaced in place; a changed entry is looked up again.
        if (it == pictures_.end() || it->second.file != picture.file ||
            it->second.rect != picture.rect) {
            // The texture starts as null and the entry is stored even if it stays so. A picture
            // that cannot be shown is therefore not looked up or logged again until its file or
            // rect changes.
            PictureEntry e{picture.file, picture.rect, nullptr, {}};
            const Texture& t = TextureFile(picture.file);
            if (t.id) {
                glm::vec4 px = picture.rect;
                // A rect without a positive width or height stands for the whole file.
                if (px.z <= 0 || px.w <= 0) px = {0, 0, t.width, t.height};
                if (px.x + px.z <= static_cast<float>(t.width) &&
                    px.y + px.w <= static_cast<float>(t.height)) {
                    // Pointers to the values of an unordered_map survive rehashing, and textures_
                    // erases nothing while the renderer lives.
                    e.texture = &t;
                    const float w = static_cast<float>(t.width), h = static_cast<float>(t.height);
                    // Pixels become fractions of the file: a rect at (64, 0) of size 64 x 64 in a
                    // 256 x 128 file gives u from 0.25 to 0.5 and v from 0 to 0.5.
                    e.uv = {px.x / w, px.y / h, (px.x + px.z) / w, (px.y + px.w) / h};
                } else {
                    Log::Error("picture \"" + picture.name + "\": its rect reaches outside " +
                               picture.file + " (" + std::to_string(t.width) + " x " +
                               std::to_string(t.height) + "); drawn as a placeholder");
                }
            }
            it = pictures_.insert_or_assign(&picture, std::move(e)).first;
        }
        uv = it->second.uv;
        return it->second.texture;
    }

    const Texture& TextureFile(const std::string& file) {
        if (auto it = textures_.find(file); it != textures_.end()) return it->second;
        // The entry is created before the file is read. If reading fails it keeps id 0, so the
        // disk is not tried again every frame.
        Texture& t = textures_[file];
        const std::filesystem::path path = assetsDir_ / "pictures" / file;
        int w = 0, h = 0, channels = 0;
        // The last argument asks for four channels whatever the file holds, which is what the loop
        // below and the RGBA upload rely on.
        unsigned char* pixels = stbi_load(path.c_str(), &w, &h, &channels, 4);
        if (!pixels) {
            Log::Error("picture file " + path.string() + " cannot be read (" +
                       stbi_failure_reason() + "); its pictures are drawn as placeholders");
            return t;
        }
        // Premultiplied, so that filtering blends colour and coverage together.
        for (int i = 0; i < w * h; ++i) {
            unsigned char* p = pixels + 4 * i;
            // Adding 127 rounds to the nearest value: colour 100 with alpha 130 gives 13127 / 255
            // = 51, where plain division would give 50. Alpha itself is left as it is.
            for (int k = 0; k < 3; ++k)
                p[k] = static_cast<unsigned char>((p[k] * p[3] + 127) / 255);
        }
        t.id = MakeTexture(GL_RGBA8, GL_RGBA, w, h, pixels, true);
        t.width = w;
        t.height = h;
        glBindTexture(GL_TEXTURE_2D, 0);
        // glTexImage2D has already copied the pixels, so the decoded image can go.
        stbi_image_free(pixels);
        return t;
    }

    // ---- texts ----

    void DrawText(const Text& text, const RectTransform& rt, const Inherited& inherited) {
        const UIRect r = rt.CanvasRect();
        if (!(r.max.x > r.min.x && r.max.y > r.min.y)) return;
        const glm::vec4 color = Tinted(text.color, inherited);
        if (!(color.a > 0) || text.text.empty()) return;
        if (!font_) {
            Quad(r, {}, color, kPlaceholder, 0);
            return;
        }
        const bool wrap = text.horizontalOverflow == "wrap";
        // The layout keeps a view of the string, so the text must stay unchanged until DrawLines
        // has finished.
        layout_.Measure(*font_, text.text);
        float size = text.fontSize;
        if (text.resizeTextForBestFit)
            size = layout_.BestFit(r.Size().x, r.Size().y, text.resizeTextMinSize,
                                   text.resizeTextMaxSize, wrap);
        // Checked before the division below.
        if (!(size > 0)) return;
        // BestFit has already broken the lines for the size it chose, so only a fixed size needs
        // this. The width is converted to ems: 300 units at size 20 are 15 ems.
        if (!text.resizeTextForBestFit) layout_.Break(r.Size().x / size, wrap);
        DrawLines(r, size, color, text.alignment);
    }

    // The lines laid out last, at `size`, centred vertically in `r` and aligned in it; whatever
    // still does not fit is cut at the rectangle, glyph by glyph.
    void DrawLines(const UIRect& r, float size, glm::vec4 color, std::string_view alignment) {
        const Box clip{ToFramebuffer(r.min), ToFramebuffer(r.max)};
        const float top = r.Center().y + layout_.Height() * size * 0.5f;
        int index = 0;
        // All lines share one batch. If every glyph is clipped away it adds no vertices, and
        // Submit skips a batch that ends up empty.
        const std::size_t first = BeginBatch(kGlyph, 0);
        for (const TextLayout::Line& line : layout_.Lines()) {
            // With top 100, size 20, ascent 0.9 and a line advance of 1.2, the baselines are at 82
            // and 58.
            const float baseline = top - font_->Ascent() * size -
                                   static_cast<float>(index++) * font_->LineAdvance() * size;
            const float width = line.width * size;
            // Any alignment other than "left" and "right" is centred.
            float pen = alignment == "left"    ? r.min.x
                        : alignment == "right" ? r.max.x - width
                                               : r.Center().x - width * 0.5f;
            // Reset per line, so no kerning is applied across a line break.
            const Glyph* previous = nullptr;
            // The index has no step of its own here; NextCodepoint moves it past the bytes it
            // reads.
            for (std::size_t i = 0; i < line.text.size();) {
                const Glyph& g = font_->Find(NextCodepoint(line.text, i));
                if (previous) pen += font_->Kerning(*previous, g) * size;
                previous = &g;
                // A space has no quad but still moves the pen below.
                if (g.Visible())
                    ClippedQuad({ToFramebuffer({pen + g.x0 * size, baseline + g.y0 * size}),
                                 ToFramebuffer({pen + g.x1 * size, baseline + g.y1 * size})},
                                {g.u0, g.v0, g.u1, g.v1}, clip, color, kGlyph);
                pen += g.advance * size;
            }
        }
        EndBatch(first);
    }

    // ---- the overlay ----

    // The overlay's rectangles over every canvas, in the same batch: screen pixels with y
    // turned up, so the widgets' quads and texts serve them unchanged.
    void DrawOverlay(World& world) {
        const std::vector<OverlayRect>& rects = OverlayOf(world).Rects();
        if (rects.empty()) return;
        canvasOrigin_ = glm::vec2(0);
        // Overlay coordinates are already screen pixels, so the scale to the framebuffer is all
        // that remains.
        canvasScale_ = toFramebuffer_;
        const auto sh = static_cast<float>(world.platform().ScreenHeight());
        for (const OverlayRect& o : rects) {
            // The overlay measures y downwards from the top. On a screen 720 high, y = 20 and h =
            // 100 become the range 600 to 700.
            const UIRect r{{o.x, sh - o.y - o.h}, {o.x + o.w, sh - o.y}};
            if (!(o.w > 0 && o.h > 0)) continue;
            Quad(r, {}, o.color, kFlat, 0);
            DrawOverlayLabel(o, r);
        }
    }

    // A label laid out by the rectangle's shape: short ones (banners) keep the tag beside the
    // texts and an icon at the left, tall ones keep the tag above them and an icon over them.
    void DrawOverlayLabel(const OverlayRect& o, const UIRect& r) {
        // Most proportions below derive from the shorter side, with limits taken from the width,
        // so the label scales with its rectangle.
        const float s = std::min(o.w, o.h);
        float edge = 0;
        if (o.border.a > 0) {
            // A 400 x 100 rectangle gives min(2, 1.6), rounded to 2; small ones still get one
            // pixel.
            edge = std::max(1.0f, std::round(std::min(s * 0.02f, o.w * 0.004f)));
            const glm::vec2 lo = r.min, hi = r.max;
            Quad({lo, {hi.x, lo.y + edge}}, {}, o.border, kFlat, 0);
            Quad({{lo.x, hi.y - edge}, hi}, {}, o.border, kFlat, 0);
            // The side strips stop short of the top and bottom ones, so a translucent border is
            // not blended twice in the corners.
            Quad({{lo.x, lo.y + edge}, {lo.x + edge, hi.y - edge}}, {}, o.border, kFlat, 0);
            Quad({{hi.x - edge, lo.y + edge}, {hi.x, hi.y - edge}}, {}, o.border, kFlat, 0);
        }
        const float pad = edge + s * 0.12f;
        UIRect content{r.min + pad, r.max - pad};
        // The limit is half the width: 400 x 100 is a banner, 400 x 250 is tall.
        const bool tall = o.h > o.w * 0.5f;
        if (o.tag[0]) {
            // The tag sits in the top right corner. For a 400 x 100 rectangle it is min(24, 18) =
            // 18 high and 30.6 wide.
            const float h = std::min(s * 0.24f, o.w * 0.045f), w = h * 1.7f;
            const float inset = edge + h * 0.4f;
            const UIRect tag{{r.max.x - inset - w, r.max.y - inset - h},
                             {r.max.x - inset, r.max.y - inset}};
            // The fill is the border's colour, or the ink slightly faded when there is no border.
            // The tag's text then takes the rectangle's own colour to stand out from it.
            Quad(tag, {}, o.border.a > 0 ? o.border : o.ink * glm::vec4(1, 1, 1, 0.85f), kFlat, 0);
            DrawFitted(o.tag, tag, h * 0.62f, o.color);
            // A banner gives up the tag's width on both sides, not just the right, so its texts
            // stay centred.
            if (tall)
                content.max.y = std::min(content.max.y, tag.min.y - pad);
            else
                content = {{content.min.x + w, content.min.y}, {content.max.x - w, content.max.y}};
        }
        // A tall rectangle's icon stands over the texts, and the three are centred as one block.
        const Texture* icon = nullptr;
        Uv uv;
        // An icon that cannot be shown leaves this null, and the label is laid out as if it had
        // none.
        if (o.icon) icon = TextureOf(*o.icon, uv);
        float above = 0, iconSide = 0;
        if (icon) {
            const glm::vec2 size = content.Size();
            if (tall) {
                iconSide = std::min(size.x, size.y) * 0.3f;
                above = iconSide + pad * 0.5f;
            } else {
                // In a banner the icon is a square of the full content height, and the texts move
                // right to make room. It is drawn at once because its place does not depend on the
                // text sizes.
                iconSide = size.y;
                Quad({content.min, content.min + iconSide}, uv, glm::vec4(1), kPicture, icon->id);
                content.min.x += iconSide + pad;
            }
        }
        const glm::vec2 box = content.Size() - glm::vec2(0, above);
        if (!font_ || !(box.x > 0 && box.y > 0)) return;
        // Both lines are sized before either is drawn: the pair is centred as one block.
        const float titleMax = std::min(s * 0.3f, o.w * 0.075f);
        // With a detail line present the title may use at most 60 % of the height, so the detail
        // keeps a share.
        const float title =
            o.title[0] ? Fit(o.title, box.x, box.y * (o.detail[0] ? 0.6f : 1), titleMax) : 0;
        // Read before the detail is fitted, because that call replaces the layout's content.
        const float titleHeight = title > 0 ? layout_.Height() * title : 0;
        const float gap = title > 0 && o.detail[0] ? titleMax * 0.35f : 0;
        // The detail gets the height the title really used subtracted, not its 60 % limit. A
        // negative remainder is treated as zero by Fit.
        const float detail =
            o.detail[0] ? Fit(o.detail, box.x, box.y - titleHeight - gap, titleMax * 0.6f) : 0;
        const float detailHeight = detail > 0 ? layout_.Height() * detail : 0;
        // With no icon, a title of 30, a gap of 10 and a detail of 20 form a block of 60. Centred
        // on 100 it starts at 130, so the title spans 100 to 130 and the detail 70 to 90.
        const float blockTop =
            content.Center().y + (above + titleHeight + gap + detailHeight) * 0.5f;
        if (icon && tall) {
            const glm::vec2 c{content.Center().x, blockTop - iconSide * 0.5f};
            Quad({c - iconSide * 0.5f, c + iconSide * 0.5f}, uv, glm::vec4(1), kPicture, icon->id);
        }
        const float top = blockTop - above;
        if (title > 0)
            DrawSized(o.title, {{content.min.x, top - titleHeight}, {content.max.x, top}}, title,
                      o.ink);
        if (detail > 0) {
            const float y = top - titleHeight - gap;
            DrawSized(o.detail, {{content.min.x, y - detailHeight}, {content.max.x, y}}, detail,
                      o.ink * glm::vec4(1, 1, 1, 0.7f));
        }
    }

    // The size at which `text` fits `width` x `height`, up to `maxSize`; its lines laid out for it.
    // One line while it still reads well, else broken at spaces.
    float Fit(std::string_view text, float width, float height, float maxSize) {
        layout_.Measure(*font_, text);
        height = std::max(height, 0.0f);
        // Tries one line between 30 % and 100 % of `maxSize` and accepts it from 60 % up. For a
        // maximum of 30, a single line of 18 is kept, while one of 12 leads to a second try with
        // wrapping between 9 and 30. Whichever is returned last has left its own lines in the
        // layout.
        const float line = layout_.BestFit(width, height, maxSize * 0.3f, maxSize, false);
        if (line >= maxSize * 0.6f) return line;
        return layout_.BestFit(width, height, maxSize * 0.3f, maxSize, true);
    }

    void DrawFitted(std::string_view text, const UIRect& r, float maxSize, glm::vec4 color) {
        if (!font_) return;
        const float size = Fit(text, r.Size().x, r.Size().y, maxSize);
        if (size > 0) DrawLines(r, size, color, "center");
    }

    // `text` at a size found before, laid out again for it (the layout holds one text at a time).
    void DrawSized(std::string_view text, const UIRect& r, float size, glm::vec4 color) {
        layout_.Measure(*font_, text);
        // Fit does not report whether it wrapped, so that is worked out again: unbroken first,
        // then wrapped if too wide. The 0.1 % tolerance keeps rounding from wrapping a line that
        // was sized to fill the width exactly.
        layout_.Break(r.Size().x / size, false);
        if (layout_.Widest() * size > r.Size().x * 1.001f) layout_.Break(r.Size().x / size, true);
        DrawLines(r, size, color, "center");
    }

    // ---- vertices and batches ----

    glm::vec2 ToFramebuffer(glm::vec2 canvasPoint) const {
        return canvasOrigin_ + canvasPoint * canvasScale_;
    }

    // The box serves as its own clip, so nothing is cut, but a rectangle without area adds no
    // vertices.
    void Quad(const UIRect& r, const Uv& uv, glm::vec4 color, Mode mode, GLuint texture) {
        const std::size_t first = BeginBatch(mode, texture);
        const Box box{ToFramebuffer(r.min), ToFramebuffer(r.max)};
        ClippedQuad(box, uv, box, color, mode);
        EndBatch(first);
    }

    // `box` cut to `clip`, with its texture coordinates cut in proportion.
    void ClippedQuad(const Box& box, const Uv& uv, const Box& clip, glm::vec4 color, Mode mode) {
        // The overlap of both boxes; a glyph entirely outside the clip has none and is dropped on
        // the next line.
        const glm::vec2 lo = glm::max(box.min, clip.min), hi = glm::min(box.max, clip.max);
        if (!(hi.x > lo.x && hi.y > lo.y)) return;
        const glm::vec2 size = box.max - box.min;
        // Texture coordinates follow the cut: if a box from 0 to 10 is clipped at 4, u starts 40 %
        // of the way from u0 to u1.
        const auto u = [&](float x) { return uv.u0 + (uv.u1 - uv.u0) * (x - box.min.x) / size.x; };
        const auto v = [&](float y) { return uv.v1 + (uv.v0 - uv.v1) * (y - box.min.y) / size.y; };
        const glm::vec2 a{lo.x, lo.y}, b{hi.x, lo.y}, c{hi.x, hi.y}, d{lo.x, hi.y};
        const glm::vec2 ta{u(lo.x), v(lo.y)}, tb{u(hi.x), v(lo.y)}, tc{u(hi.x), v(hi.y)},
            td{u(lo.x), v(hi.y)};
        // Two triangles, a-b-c and a-c-d, sharing the diagonal; there is no index buffer, so two
        // corners are stored twice.
        Push(a, ta, color, mode);
        Push(b, tb, color, mode);
        Push(c, tc, color, mode);
        Push(a, ta, color, mode);
        Push(c, tc, color, mode);
        Push(d, td, color, mode);
    }

    void Push(glm::vec2 p, glm::vec2 t, glm::vec4 color, Mode mode) {
        vertices_.push_back({p.x,
                             p.y,
                             t.x,
                             t.y,
                             Byte(color.r),
                             Byte(color.g),
                             Byte(color.b),
                             Byte(color.a),
                             mode,
                             {0, 0, 0}});
    }

    // Starts drawing with `texture` on unit 0 (pictures need it; everything else draws with any):
    // a new draw call only when the running one holds another picture texture.
    std::size_t BeginBatch(Mode mode, GLuint texture) {
        // A batch without a picture adopts the first one that arrives. Flat, picture A, glyph,
        // picture B therefore makes two batches: the first three together, then B. Quads keep
        // their order, which blending depends on.
        const bool needs = mode == kPicture;
        if (batches_.empty() ||
            (needs && batches_.back().texture && batches_.back().texture != texture))
            batches_.push_back({needs ? texture : 0, static_cast<GLint>(vertices_.size()), 0});
        else if (needs)
            batches_.back().texture = texture;
        // EndBatch needs this index to count what was pushed. Pairs must not be nested, or the
        // inner vertices would be counted twice.
        return vertices_.size();
    }

    void EndBatch(std::size_t first) {
        batches_.back().count += static_cast<GLsizei>(vertices_.size() - first);
    }

    void Submit(int width, int height) {
        if (vertices_.empty() || !program_) return;
        LeftAtDefaults leave;
        glViewport(0, 0, width, height);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_SCISSOR_TEST);
        glEnable(GL_BLEND);
        glBlendEquation(GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        glUseProgram(program_);
        glUniform2f(framebufferUniform_, static_cast<float>(width), static_cast<float>(height));
        glBindVertexArray(vao_);
        glBindBuffer(GL_ARRAY_BUFFER, vbo_);
        const std::size_t bytes = vertices_.size() * sizeof(Vertex);
        // Grown to the largest frame and orphaned each frame, so the driver never waits on the
        // previous frame's vertices.
        vboBytes_ = std::max(vboBytes_, bytes);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vboBytes_), nullptr, GL_STREAM_DRAW);
        glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), vertices_.data());
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(GL_TEXTURE_2D, fontTexture_);
        glActiveTexture(GL_TEXTURE0);
        for (const Batch& b : batches_) {
            if (b.count == 0) continue;
            glBindTexture(GL_TEXTURE_2D, b.texture ? b.texture : white_);
            glDrawArrays(GL_TRIANGLES, b.first, b.count);
            ++drawCalls_;
        }
        glBindTexture(GL_TEXTURE_2D, 0);
    }

    // What was found for a picture, along with the file and rect it was found for. A null texture
    // means it is drawn as a placeholder.
    struct PictureEntry {
        std::string file;
        glm::vec4 rect;
        const Texture* texture;
        Uv uv;
    };

    std::filesystem::path assetsDir_;
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0, fontTexture_ = 0;
    GLint framebufferUniform_ = -1;
    // The largest upload so far, in bytes; it never shrinks.
    std::size_t vboBytes_ = 0;
    // Null when the font could not be loaded; text code checks this before laying anything out.
    std::shared_ptr<const Font> font_;
    std::unordered_map<std::string, Texture> textures_;  // by file; id 0: unreadable
    std::unordered_map<const Picture*, PictureEntry> pictures_;

    // Per frame, kept to reuse their storage.
    std::vector<Vertex> vertices_;
    std::vector<Batch> batches_;
    std::vector<Canvas*> canvases_;
    TextLayout layout_;
    // Set at the start of each drawn frame, before any canvas is walked.
    UIEventSystem* events_ = nullptr;
    // The last two belong to the canvas being drawn, or to the overlay; ToFramebuffer reads them,
    // so they must match the units of the rectangles passed in.
    glm::vec2 toFramebuffer_{1}, canvasOrigin_{0}, canvasScale_{1};
    int drawCalls_ = 0;
};

}  // namespace

// Returns an object even if the shader or font failed to load; such failures show up in the log,
// not in the result.
std::unique_ptr<UiRenderer> UiRenderer::Create(const std::filesystem::path& assetsDir) {
    return std::make_unique<GlUiRenderer>(assetsDir);
}

}  // namespace engine::gfx
