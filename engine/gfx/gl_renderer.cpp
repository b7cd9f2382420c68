/*
 * Turns the active behaviours of a world into one OpenGL ES picture per RenderFrame call. Create
 * builds the shader programs, meshes, buffers and shadow map, and State owns them along with the
 * lists refilled for each frame. Within a frame, Gather sorts behaviours into opaque, transparent
 * and sprite lists, and RenderFrame packs the mesh instances into a single buffer that the shadow,
 * opaque and glass draws all read by offset. The order of the passes matters: shadow map, opaque
 * meshes, sky, glass, sprites, overlay, each relying on the depth buffer and GL state the earlier
 * ones leave. All of it, the destructor included, needs the context current.
 */
#include "engine/gfx/gl_renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "engine/gfx/primitives.h"
#include "engine/gfx/shader.h"
#include "engine/gfx/ui_renderer.h"
#include "engine/motion/particles.h"
#include "engine/scene/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/scene/view.h"
#include "engine/scene/world.h"

namespace engine::gfx {

// Named rather than anonymous: the renderer's state holds these types.
namespace drawing {

// ---- Shaders ----

constexpr const char* kMeshVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
layout(location = 6) in vec4 aColor;
layout(location = 7) in vec4 aEmission;
uniform mat4 uViewProj;
uniform mat4 uLightViewProj;
out vec3 vWorld;
out vec3 vNormal;
out vec4 vColor;
out vec4 vEmission;
out vec4 vShadow;
void main() {
    mat4 m = mat4(aM0, aM1, aM2, aM3);
    vec4 w = m * vec4(aPos, 1.0);
    // The inverse transpose of a rotation times a scale, without inverting a matrix.
    vec3 s2 = vec3(dot(aM0.xyz, aM0.xyz), dot(aM1.xyz, aM1.xyz), dot(aM2.xyz, aM2.xyz));
    vNormal = mat3(m) * (aNormal / max(s2, vec3(1e-8)));
    vWorld = w.xyz;
    vColor = aColor;
    vEmission = aEmission;
    vShadow = uLightViewProj * w;
    gl_Position = uViewProj * w;
}
)";

constexpr const char* kMeshFragment = R"(#version 300 es
precision highp float;
precision highp sampler2DShadow;
in vec3 vWorld;
in vec3 vNormal;
in vec4 vColor;
in vec4 vEmission;
in vec4 vShadow;
uniform vec3 uToLight;
uniform vec3 uLightColor;
uniform vec3 uAmbient;
uniform vec3 uCamPos;
uniform vec3 uFogColor;
uniform vec2 uFog;
uniform float uSpecular;
uniform float uTwoSided;
uniform float uShadowOn;
uniform sampler2DShadow uShadowMap;
out vec4 outColor;
void main() {
    vec3 n = normalize(vNormal);
    vec3 v = normalize(uCamPos - vWorld);
    if (uTwoSided > 0.5 && dot(n, v) < 0.0) n = -n;
    float lit = 1.0;
    if (uShadowOn > 0.5) {
        vec3 p = vShadow.xyz / vShadow.w * 0.5 + 0.5;
        if (p.x > 0.0 && p.x < 1.0 && p.y > 0.0 && p.y < 1.0 && p.z < 1.0)
            lit = mix(0.35, 1.0, texture(uShadowMap, vec3(p.xy, p.z - 0.0015)));
    }
    float ndl = max(dot(n, uToLight), 0.0);
    vec3 h = normalize(uToLight + v);
    float highlight = pow(max(dot(n, h), 0.0), 32.0) * uSpecular * step(0.0, ndl) * lit;
    // Light from the sky above, less from the ground below.
    vec3 ambient = uAmbient * (0.8 + 0.2 * n.y);
    vec3 c = vColor.rgb * (ambient + uLightColor * ndl * lit) + uLightColor * highlight;
    c += vEmission.rgb * vEmission.a;
    float f = clamp((length(uCamPos - vWorld) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    outColor = vec4(mix(c, uFogColor, f), vColor.a);
}
)";

// Uses the same attribute locations as the mesh shader, so the shadow pass can draw from the same
// vertex and instance buffers. The position must be worked out just as vShadow is there, or the
// depths compared would not belong to the same point.
constexpr const char* kDepthVertex = R"(#version 300 es
layout(location = 0) in vec3 aPos;
layout(location = 2) in vec4 aM0;
layout(location = 3) in vec4 aM1;
layout(location = 4) in vec4 aM2;
layout(location = 5) in vec4 aM3;
uniform mat4 uLightViewProj;
void main() {
    gl_Position = uLightViewProj * (mat4(aM0, aM1, aM2, aM3) * vec4(aPos, 1.0));
}
)";

// Empty because the rasteriser writes the depth by itself, but an ES program does not link without
// a fragment shader.
constexpr const char* kDepthFragment = R"(#version 300 es
precision mediump float;
void main() {}
)";

// One triangle larger than the screen, made from gl_VertexID with no vertex buffer: its corners at
// 3 lie outside, and the part within -1..1 covers the whole viewport. With z equal to w the depth
// comes out as exactly 1.0, the far plane.
constexpr const char* kSkyVertex = R"(#version 300 es
const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
out vec2 vNdc;
void main() {
    vNdc = corners[gl_VertexID];
    gl_Position = vec4(vNdc, 1.0, 1.0);
}
)";

// Finds the view ray by taking the pixel's point on the far plane back to world space and
// subtracting the camera position. At or below the horizon the colour is uHorizon; above it the
// power of 0.55 brings in uTop quickly, so a ray with dir.y = 0.25 is already about 47% uTop. The
// last term adds a glow around the direction of the light.
constexpr const char* kSkyFragment = R"(#version 300 es
precision highp float;
in vec2 vNdc;
uniform mat4 uInvViewProj;
uniform vec3 uCamPos;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uToLight;
uniform vec3 uLightColor;
out vec4 outColor;
void main() {
    vec4 far = uInvViewProj * vec4(vNdc, 1.0, 1.0);
    vec3 dir = normalize(far.xyz / far.w - uCamPos);
    vec3 c = mix(uHorizon, uTop, pow(clamp(dir.y, 0.0, 1.0), 0.55));
    c += uLightColor * 0.35 * pow(max(dot(dir, uToLight), 0.0), 48.0);
    outColor = vec4(c, 1.0);
}
)";

// Particles and tracers share one sprite: a quad spanned by two world vectors per instance.
constexpr const char* kSpriteVertex = R"(#version 300 es
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 aFrom;
layout(location = 2) in vec4 aTo;
layout(location = 3) in vec4 aColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec2 vCorner;
out vec4 vColor;
void main() {
    vec3 p;
    float halfWidth = aFrom.w * 0.5;
    if (aTo.w > 0.5) {
        // A streak: along the motion, widened across it as the camera sees it.
        vec3 along = aTo.xyz - aFrom.xyz;
        p = mix(aFrom.xyz, aTo.xyz, aCorner.x * 0.5 + 0.5);
        vec3 across = cross(along, uCamPos - p);
        float n = length(across);
        across = n > 1e-6 ? across / n : uCamRight;
        p += across * halfWidth * aCorner.y;
        vColor = vec4(aColor.rgb, aColor.a * (aCorner.x * 0.5 + 0.5));
        vCorner = vec2(0.0, aCorner.y);
    } else {
        p = aFrom.xyz + (uCamRight * aCorner.x + uCamUp * aCorner.y) * halfWidth;
        vColor = aColor;
        vCorner = aCorner;
    }
    float f = clamp((length(uCamPos - p) - uFog.x) / max(uFog.y - uFog.x, 0.001), 0.0, 1.0);
    vColor.rgb = mix(vColor.rgb, uFogColor, f);
    gl_Position = uViewProj * vec4(p, 1.0);
}
)";

// Full alpha out to 0.55 of the radius, then a soft edge down to zero at 1. A streak arrives with
// vCorner.x = 0, so the same formula softens it only across its width. Nearly invisible fragments
// are dropped before blending.
constexpr const char* kSpriteFragment = R"(#version 300 es
precision mediump float;
in vec2 vCorner;
in vec4 vColor;
out vec4 outColor;
void main() {
    float a = vColor.a * (1.0 - smoothstep(0.55, 1.0, length(vCorner)));
    if (a < 0.01) discard;
    outColor = vec4(vColor.rgb, a);
}
)";

// One primitive drawn: its world matrix, colour and emission (rgb, and a = strength).
struct Instance {
    // The matrix comes first because InstanceAttributes and DrawInstances address the struct as
    // six consecutive vec4: four matrix columns, colour, emission.
    glm::mat4 model;
    glm::vec4 color;
    glm::vec4 emission;
};
// The attribute offsets are counted in whole vec4, so padding or a new field would shift what the
// shaders read: 16 + 4 + 4 = 24 floats, 96 bytes.
static_assert(sizeof(Instance) == 24 * sizeof(float));

// Carries its own kind, since sorting by depth mixes the kinds that the opaque lists keep apart.
struct Transparent {
    Instance instance;
    Primitive kind;
    float depth;  // distance from the camera along its view
};

// The per-instance input of the sprite shader. For a streak both ends count and the alpha rises
// from zero at `from` to full at `to`; for a round sprite `from` is the centre and the xyz of `to`
// is unused.
struct Sprite {
    glm::vec4 from;  // xyz; w = width (particles: size)
    glm::vec4 to;    // xyz; w = 1 for a streak, 0 for a round sprite
    glm::vec4 color;
};
// Three vec4 with no gaps, as the attribute loop in Create assumes.
static_assert(sizeof(Sprite) == 12 * sizeof(float));

// A growing stream buffer: reallocated only when the data outgrows it.
struct StreamBuffer {
    GLuint id = 0;
    // Bytes currently allocated in GL; it only grows.
    std::size_t capacity = 0;
    // Replaces the whole content and leaves the buffer bound to GL_ARRAY_BUFFER, which Create
    // relies on when it sets up the sprite attributes. The buffer keeps its id when it is
    // reallocated, so vertex arrays that refer to it stay valid.
    void Upload(const void* data, std::size_t bytes) {
        glBindBuffer(GL_ARRAY_BUFFER, id);
        if (bytes > capacity) {
            // Doubling keeps reallocations rare while a scene fills up: from 49152 bytes, a
            // request for 60000 allocates 98304.
            capacity = std::max(bytes, capacity * 2);
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr,
                         GL_STREAM_DRAW);
        } else {
            // Orphaned, so the driver need not wait for last frame's draws.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(capacity), nullptr,
                         GL_STREAM_DRAW);
        }
        // With null data the call only reserves room, as Create does. An empty list passes zero
        // bytes and possibly a null pointer, and is skipped too.
        if (bytes && data)
            glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(bytes), data);
    }
};

struct Mesh {
    // Both vertex arrays read the same vbo and ibo; `vao` serves the mesh program and `depthVao`
    // the shadow pass.
    GLuint vao = 0, depthVao = 0, vbo = 0, ibo = 0;
    // Number of indices, not triangles; they are 16-bit, which the draw call has to match.
    GLsizei indexCount = 0;
};

// The look used while no scene carries one.
const SceneLook& DefaultLook() {
    // Built on the first call and kept until the program ends, so the reference may be held for a
    // whole frame.
    static const SceneLook look;
    return look;
}

// Side of the square shadow map in texels. The texture, the shadow viewport and the texel size
// worked out in RenderFrame all have to agree on it.
constexpr int kShadowSize = 1024;
// Strength of the emission colour while the keyword is on: a hit reads as a flash of it.
constexpr float kEmissionFlash = 0.85f;

// Locations in the mesh program. Create fills them by position, so the order of the fields must
// match the order of its initialiser.
struct Uniforms {
    GLint viewProj, lightViewProj, toLight, lightColor, ambient, camPos, fogColor, fog, specular,
        twoSided, shadowOn, shadowMap;
};

}  // namespace drawing

using namespace drawing;

// The GL objects live from Create to Release, while the lists are emptied and refilled each frame
// and keep their memory in between.
struct GlRenderer::State {
    GLuint meshProgram = 0, depthProgram = 0, skyProgram = 0, spriteProgram = 0;
    Uniforms u{};
    // A location of -1 is what GL gives for a uniform that is not found, and setting a uniform at
    // -1 is silently ignored.
    GLint depthLightViewProj = -1;
    GLint skyInvViewProj = -1, skyCamPos = -1, skyTop = -1, skyHorizon = -1, skyToLight = -1,
          skyLightColor = -1;
    GLint spViewProj = -1, spCamPos = -1, spCamRight = -1, spCamUp = -1, spFogColor = -1,
          spFog = -1;
    std::array<Mesh, kPrimitiveCount> meshes{};
    StreamBuffer instanceBuffer, spriteBuffer;
    GLuint skyVao = 0, spriteVao = 0, quadVbo = 0;
    GLuint shadowTexture = 0, shadowFbo = 0;

    // One list per primitive kind, indexed by the enum's value, so that each list can become one
    // instanced draw.
    std::array<std::vector<Instance>, kPrimitiveCount> opaque;
    std::vector<Transparent> transparent;
    std::vector<Instance> packed;  // transparent instances in drawing order
    std::vector<Sprite> sprites;
    std::vector<std::string> unknownMeshes;  // said once each
    // May be null, in which case frames are drawn without the overlay.
    std::unique_ptr<UiRenderer> ui;
    bool overlay = true;
    // Reset by Gather and added to by each draw after it, so Gather has to run before the frame's
    // first draw call.
    RenderStats stats;

    // `look` is both input and output: it is set to the first SceneLook found and stays as passed
    // in when there is none.
    void Gather(World& world, const glm::vec3& camPos, const glm::vec3& camForward,
                const SceneLook*& look);
    // `first` and `count` select a run of instances in the buffer that was last uploaded.
    void DrawInstances(GLuint vao, Primitive kind, GLsizei first, GLsizei count);
    void ShadowPass(const glm::mat4& lightViewProj);
    void Release();
};

namespace {

// Describes Instance to the vertex array that is bound at the time. A mat4 takes four locations,
// one per column, so c = 0..3 fill locations 2 to 5, and c = 4 gives location 6 at byte 64, the
// colour.
void InstanceAttributes(GLuint buffer) {
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    for (int c = 0; c < 6; ++c) {
        const GLuint loc = static_cast<GLuint>(2 + c);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              reinterpret_cast<const void*>(sizeof(glm::vec4) * c));
        // Advances once per instance instead of once per vertex.
        glVertexAttribDivisor(loc, 1);
    }
}

}  // namespace

// Makes no GL calls; the work that can fail is in Create.
GlRenderer::GlRenderer() : s_(std::make_unique<State>()) {}

// Deletes GL objects, so the context they were made in must still be current.
GlRenderer::~GlRenderer() {
    s_->Release();
}

// On any failure `r` goes out of scope and its destructor releases whatever was made so far.
std::unique_ptr<GlRenderer> GlRenderer::Create(const std::filesystem::path& assetsDir,
                                               std::string* error) {
    std::unique_ptr<GlRenderer> r(new GlRenderer());
    State& s = *r->s_;
    s.meshProgram = BuildProgram(kMeshVertex, kMeshFragment, error);
    // Each program is built only if the one before it was, so `error` keeps the message of the
    // first failure and a non-zero spriteProgram means that all four exist.
    s.depthProgram = s.meshProgram ? BuildProgram(kDepthVertex, kDepthFragment, error) : 0;
    s.skyProgram = s.depthProgram ? BuildProgram(kSkyVertex, kSkyFragment, error) : 0;
    s.spriteProgram = s.skyProgram ? BuildProgram(kSpriteVertex, kSpriteFragment, error) : 0;
    if (!s.spriteProgram) return nullptr;

    const GLuint mp = s.meshProgram;
    s.u = {glGetUniformLocation(mp, "uViewProj"), glGetUniformLocation(mp, "uLightViewProj"),
           glGetUniformLocation(mp, "uToLight"),  glGetUniformLocation(mp, "uLightColor"),
           glGetUniformLocation(mp, "uAmbient"),  glGetUniformLocation(mp, "uCamPos"),
           glGetUniformLocation(mp, "uFogColor"), glGetUniformLocation(mp, "uFog"),
           glGetUniformLocation(mp, "uSpecular"), glGetUniformLocation(mp, "uTwoSided"),
           glGetUniformLocation(mp, "uShadowOn"), glGetUniformLocation(mp, "uShadowMap")};
    // Locations belong to one program: uLightViewProj in the depth program is looked up separately
    // from the one in the mesh program.
    s.depthLightViewProj = glGetUniformLocation(s.depthProgram, "uLightViewProj");
    s.skyInvViewProj = glGetUniformLocation(s.skyProgram, "uInvViewProj");
    s.skyCamPos = glGetUniformLocation(s.skyProgram, "uCamPos");
    s.skyTop = glGetUniformLocation(s.skyProgram, "uTop");
    s.skyHorizon = glGetUniformLocation(s.skyProgram, "uHorizon");
    s.skyToLight = glGetUniformLocation(s.skyProgram, "uToLight");
    s.skyLightColor = glGetUniformLocation(s.skyProgram, "uLightColor");
    s.spViewProj = glGetUniformLocation(s.spriteProgram, "uViewProj");
    s.spCamPos = glGetUniformLocation(s.spriteProgram, "uCamPos");
    s.spCamRight = glGetUniformLocation(s.spriteProgram, "uCamRight");
    s.spCamUp = glGetUniformLocation(s.spriteProgram, "uCamUp");
    s.spFogColor = glGetUniformLocation(s.spriteProgram, "uFogColor");
    s.spFog = glGetUniformLocation(s.spriteProgram, "uFog");

    // The ids have to exist before the mesh loop, because a vertex array records which buffer each
    // attribute reads. The storage itself can follow later.
    glGenBuffers(1, &s.instanceBuffer.id);
    glGenBuffers(1, &s.spriteBuffer.id);
    for (int k = 0; k < kPrimitiveCount; ++k) {
        // The vertices are interleaved as three floats of position and three of normal, hence the
        // stride of six floats below.
        const MeshData data = BuildPrimitive(static_cast<Primitive>(k));
        Mesh& m = s.meshes[static_cast<std::size_t>(k)];
        glGenBuffers(1, &m.vbo);
        glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(data.vertices.size() * sizeof(float)),
                     data.vertices.data(), GL_STATIC_DRAW);
        glGenBuffers(1, &m.ibo);
        m.indexCount = static_cast<GLsizei>(data.indices.size());
        // The depth vertex array gets the normal and colour attributes too, though the depth
        // shader does not read them; that way both are set up by the same code.
        for (GLuint* vao : {&m.vao, &m.depthVao}) {
            glGenVertexArrays(1, vao);
            glBindVertexArray(*vao);
            glBindBuffer(GL_ARRAY_BUFFER, m.vbo);
            glEnableVertexAttribArray(0);
            glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float),
                                  reinterpret_cast<const void*>(3 * sizeof(float)));
            // The index buffer binding is stored in the vertex array, so it is made while the
            // array is bound, once for each of the two.
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, m.ibo);
            // The indices are uploaded on the first pass only; the second array just refers to the
            // filled buffer.
            if (vao == &m.vao)
                glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                             static_cast<GLsizeiptr>(data.indices.size() * sizeof(uint16_t)),
                             data.indices.data(), GL_STATIC_DRAW);
            InstanceAttributes(s.instanceBuffer.id);
        }
    }
    for (auto& list : s.opaque) list.reserve(256);
    s.transparent.reserve(32);
    s.packed.reserve(512);
    s.sprites.reserve(1024);

    // Has no attributes, as the sky shader makes its own corners.
    glGenVertexArrays(1, &s.skyVao);
    // Corners in triangle strip order, from -1 to 1, which the sprite shader scales by half the
    // width.
    const float quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenBuffers(1, &s.quadVbo);
    glBindBuffer(GL_ARRAY_BUFFER, s.quadVbo);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenVertexArrays(1, &s.spriteVao);
    glBindVertexArray(s.spriteVao);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(float), nullptr);
    // Reserves room and also binds the sprite buffer, so the pointers below read from it. Corner
    // attribute 0 was set before this line and goes on reading the quad.
    s.spriteBuffer.Upload(nullptr, 1024 * sizeof(Sprite));
    for (int a = 0; a < 3; ++a) {
        const GLuint loc = static_cast<GLuint>(1 + a);
        glEnableVertexAttribArray(loc);
        glVertexAttribPointer(loc, 4, GL_FLOAT, GL_FALSE, sizeof(Sprite),
                              reinterpret_cast<const void*>(sizeof(glm::vec4) * a));
        glVertexAttribDivisor(loc, 1);
    }
    // Unbound so that later buffer calls cannot alter the sprite array.
    glBindVertexArray(0);
    // Room for a busy fight, so the first frames do not grow the buffers.
    s.instanceBuffer.Upload(nullptr, 512 * sizeof(Instance));

    glGenTextures(1, &s.shadowTexture);
    glBindTexture(GL_TEXTURE_2D, s.shadowTexture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, kShadowSize, kShadowSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    // Linear comparison filtering: four taps softening the edge, for free where supported.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // Makes a lookup return the result of the depth comparison, as sampler2DShadow requires,
    // rather than the depth itself. With LEQUAL, 1 means lit.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &s.shadowFbo);
    glBindFramebuffer(GL_FRAMEBUFFER, s.shadowFbo);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, s.shadowTexture, 0);
    // The framebuffer has a depth attachment only, so drawing and reading of colour are switched
    // off.
    const GLenum none = GL_NONE;
    glDrawBuffers(1, &none);
    glReadBuffer(GL_NONE);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    // Unbound before the check is acted on, so that the failing path does not leave it bound
    // either.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (!complete) {
        if (error) *error = "the shadow map's framebuffer is incomplete";
        return nullptr;
    }
    // The result is not checked: a renderer without an overlay is still returned.
    s.ui = UiRenderer::Create(assetsDir);
    return r;
}

// Takes effect from the next RenderFrame.
void GlRenderer::SetOverlay(bool on) {
    s_->overlay = on;
}

// A copy of the counts of the latest frame.
RenderStats GlRenderer::Stats() const {
    return s_->stats;
}

// Also handles a State that is only partly built: ids not yet created are 0, and GL ignores
// deleting 0.
void GlRenderer::State::Release() {
    for (Mesh& m : meshes) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteVertexArrays(1, &m.depthVao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    glDeleteBuffers(1, &instanceBuffer.id);
    glDeleteBuffers(1, &spriteBuffer.id);
    glDeleteBuffers(1, &quadVbo);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteVertexArrays(1, &spriteVao);
    glDeleteTextures(1, &shadowTexture);
    glDeleteFramebuffers(1, &shadowFbo);
    for (GLuint p : {meshProgram, depthProgram, skyProgram, spriteProgram}) glDeleteProgram(p);
}

void GlRenderer::State::Gather(World& world, const glm::vec3& camPos, const glm::vec3& camForward,
                               const SceneLook*& look) {
    // Clearing keeps the capacity, so a steady scene soon stops allocating.
    for (auto& list : opaque) list.clear();
    transparent.clear();
    sprites.clear();
    stats = {};
    world.ForEachActive([&](Behaviour& b) {
        if (auto* r = dynamic_cast<MeshRenderer*>(&b)) {
            // Set beforehand because an unknown name is only logged, and the drawing goes on with
            // this kind.
            Primitive kind = Primitive::Cube;
            if (!PrimitiveFromName(r->mesh, kind) &&
                std::find(unknownMeshes.begin(), unknownMeshes.end(), r->mesh) ==
                    unknownMeshes.end()) {
                unknownMeshes.push_back(r->mesh);
                Log::Warn("renderer: no mesh \"" + r->mesh + "\" on \"" + r->object().Path() +
                          "\"; drawn as a cube");
            }
            const Material& m = r->material;
            Instance in;
            // Read from right to left: the unit primitive is scaled by size, moved by center in
            // the object's own space, then placed in the world. With size (2,1,1) and center
            // (0,1,0), the point (0.5,0,0) becomes (1,1,0) before the object's transform applies.
            in.model =
                glm::scale(glm::translate(r->transform().LocalToWorld(), r->center), r->size);
            in.color = m.color;
            // Either the flag or the keyword turns emission on. Otherwise the whole vector is zero
            // and the shader adds nothing.
            const bool flash = m.emission || m.IsKeywordEnabled("_EMISSION");
            in.emission =
                flash ? glm::vec4(glm::vec3(m.emissionColor), kEmissionFlash) : glm::vec4(0);
            // Anything noticeably below full alpha is blended and sorted: 0.99 goes to the glass,
            // 0.9995 counts as opaque.
            if (m.color.a < 0.999f) {
                // The fourth column is the translation, here the primitive's centre. Glass is
                // therefore sorted by its centres, not by its nearest faces.
                const glm::vec3 at(in.model[3]);
                transparent.push_back({in, kind, glm::dot(at - camPos, camForward)});
            } else {
                opaque[static_cast<std::size_t>(kind)].push_back(in);
            }
        } else if (auto* p = dynamic_cast<ParticleSystem*>(&b)) {
            for (const Particle& q : p->Particles()) {
                // A lifetime of zero counts as already over, which avoids the division and gives a
                // fade of 0. At age 0.75 of a lifetime of 1, the fade is 2 * 0.25 = 0.5.
                const float life = q.lifetime > 0 ? q.age / q.lifetime : 1;
                // Fades over the last half of its life.
                const float fade = std::clamp(2 * (1 - life), 0.0f, 1.0f);
                sprites.push_back({glm::vec4(q.position, q.size), glm::vec4(0),
                                   glm::vec4(glm::vec3(q.color), q.color.a * fade)});
            }
            stats.particles += p->particleCount();
        } else if (auto* t = dynamic_cast<TrailRenderer*>(&b)) {
            glm::vec3 from, to;
            // A trail that has no segment adds no sprite and is not counted.
            if (t->Segment(from, to)) {
                sprites.push_back({glm::vec4(from, t->width), glm::vec4(to, 1), t->color});
                ++stats.trails;
            }
        } else if (auto* l = dynamic_cast<SceneLook*>(&b)) {
            // The first look visited wins; later ones are ignored.
            if (!look) look = l;
        }
    });
}

// Needs the instance buffer uploaded and the right program in use. It changes the attribute
// pointers stored in `vao`, so each call sets them anew and no offset carries over from an earlier
// draw.
void GlRenderer::State::DrawInstances(GLuint vao, Primitive kind, GLsizei first, GLsizei count) {
    if (count <= 0) return;
    const Mesh& m = meshes[static_cast<std::size_t>(kind)];
    glBindVertexArray(vao);
    // The instance attributes start at `first`: re-pointed rather than one buffer per batch.
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer.id);
    // ES 3.0 has no draw call that takes a base instance, so the offset goes into the pointers:
    // first = 10 and c = 2 give 10 * 96 + 2 * 16 = 992 bytes.
    for (int c = 0; c < 6; ++c)
        glVertexAttribPointer(
            static_cast<GLuint>(2 + c), 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
            reinterpret_cast<const void*>(sizeof(Instance) * static_cast<std::size_t>(first) +
                                          sizeof(glm::vec4) * c));
    glDrawElementsInstanced(GL_TRIANGLES, m.indexCount, GL_UNSIGNED_SHORT, nullptr, count);
    ++stats.drawCalls;
}

void GlRenderer::RenderFrame(World& world, const RenderTarget& target) {
    State& s = *s_;
    // May be null. The meshes, glass and sprites are then skipped, while the sky and the overlay
    // are still drawn with identity matrices and a camera at the origin.
    Camera* cam = Camera::Main();
    const glm::vec3 camPos = cam ? cam->transform().Position() : glm::vec3(0);
    const glm::vec3 camForward = cam ? cam->transform().Forward() : glm::vec3(0, 0, 1);
    const SceneLook* found = nullptr;
    s.Gather(world, camPos, camForward, found);
    const SceneLook& look = found ? *found : DefaultLook();
    // A target of zero height would otherwise divide by zero.
    const float aspect = target.height > 0
                             ? static_cast<float>(target.width) / static_cast<float>(target.height)
                             : 1.0f;

    // lightDirection is the way the light travels, while the shaders want the way towards it. A
    // direction of almost zero length cannot be normalised and becomes light from straight above.
    glm::vec3 toLight = -look.lightDirection;
    toLight = glm::length(toLight) > 1e-6f ? glm::normalize(toLight) : glm::vec3(0, 1, 0);

    // Everything opaque goes in one buffer, kind after kind, then the sorted glass.
    std::array<GLsizei, kPrimitiveCount + 1> firsts{};
    // Kind k occupies firsts[k] up to firsts[k + 1]. Counts of 3, 0 and 2 give 0, 3, 3, 5; the
    // last entry is both the number of opaque instances and the start of the glass.
    s.packed.clear();
    for (int k = 0; k < kPrimitiveCount; ++k) {
        firsts[static_cast<std::size_t>(k)] = static_cast<GLsizei>(s.packed.size());
        const auto& list = s.opaque[static_cast<std::size_t>(k)];
        s.packed.insert(s.packed.end(), list.begin(), list.end());
    }
    firsts[kPrimitiveCount] = static_cast<GLsizei>(s.packed.size());
    // Blending needs the farthest first, since glass writes no depth that could sort it out later.
    std::sort(s.transparent.begin(), s.transparent.end(),
              [](const Transparent& a, const Transparent& b) { return a.depth > b.depth; });
    for (const Transparent& t : s.transparent) s.packed.push_back(t.instance);
    // Uploaded once, before the shadow pass, because that pass and both mesh passes read the same
    // buffer.
    s.instanceBuffer.Upload(s.packed.data(), s.packed.size() * sizeof(Instance));
    s.stats.instances = static_cast<int>(s.packed.size());

    glm::mat4 view(1), proj(1);
    if (cam) {
        view = cam->ViewMatrix();
        proj = cam->ProjectionMatrix(aspect);
    }
    const glm::mat4 viewProj = proj * view;

    // The sun's view: a square around the part of the world ahead of the camera, its centre held
    // to whole texels so that shadows do not crawl as the camera moves.
    const bool shadows = look.shadows && cam && firsts[kPrimitiveCount] > 0;
    glm::mat4 lightViewProj(1);
    // Left out when the look has shadows off, when there is no camera to centre on, or when
    // nothing opaque could cast one. uShadowOn is then 0, so the shader does not read the map's
    // old content.
    if (shadows) {
        // With a shadowDistance of 50 the square is centred 25 ahead of the camera and reaches 30
        // to each side. The lower limit of 1 keeps the projection from collapsing.
        const float radius = std::max(look.shadowDistance * 0.6f, 1.0f);
        glm::vec3 centre = camPos + camForward * (look.shadowDistance * 0.5f);
        // lookAt breaks down when the up vector is parallel to the view, so a nearly vertical sun
        // uses the z axis instead.
        const glm::vec3 up = std::abs(toLight.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
        glm::mat4 lightView = glm::lookAtRH(centre + toLight * 100.0f, centre, up);
        const float texel = 2 * radius / kShadowSize;
        glm::vec4 c = lightView * glm::vec4(centre, 1);
        const glm::vec2 snapped = glm::floor(glm::vec2(c) / texel) * texel;
        lightView = glm::translate(glm::mat4(1), glm::vec3(snapped - glm::vec2(c), 0)) * lightView;
        // The light's eye is 100 units from the centre, so the planes at 1 and 200 take in 99
        // units towards the sun and 100 beyond the centre.
        lightViewProj = glm::orthoRH_NO(-radius, radius, -radius, radius, 1.0f, 200.0f) * lightView;
        s.ShadowPass(lightViewProj);
    }

    // Must come after the shadow pass, which leaves its own framebuffer and viewport set.
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, target.width, target.height);
    glDisable(GL_BLEND);
    glEnable(GL_DEPTH_TEST);
    // LEQUAL rather than LESS: the sky's depth of 1.0 equals the cleared value and would otherwise
    // fail the test.
    glDepthFunc(GL_LEQUAL);
    // glClear obeys the depth mask, so writing has to be on before the clear below.
    glDepthMask(GL_TRUE);
    glClearColor(look.skyHorizon.r, look.skyHorizon.g, look.skyHorizon.b, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    if (cam) {
        glUseProgram(s.meshProgram);
        glUniformMatrix4fv(s.u.viewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
        glUniformMatrix4fv(s.u.lightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
        glUniform3fv(s.u.toLight, 1, glm::value_ptr(toLight));
        glUniform3fv(s.u.lightColor, 1, glm::value_ptr(look.lightColor));
        glUniform3fv(s.u.ambient, 1, glm::value_ptr(look.ambientColor));
        glUniform3fv(s.u.camPos, 1, glm::value_ptr(camPos));
        glUniform3fv(s.u.fogColor, 1, glm::value_ptr(look.fogColor));
        glUniform2f(s.u.fog, look.fogStart, look.fogEnd);
        glUniform1f(s.u.specular, look.specular);
        glUniform1f(s.u.shadowOn, shadows ? 1.0f : 0.0f);
        // The shadow texture stays on unit 0 through the sky pass, so the glass can read it
        // without binding it again.
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, s.shadowTexture);
        glUniform1i(s.u.shadowMap, 0);

        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        glFrontFace(GL_CW);
        for (int k = 0; k < kPrimitiveCount; ++k) {
            const auto kind = static_cast<Primitive>(k);
            const std::size_t i = static_cast<std::size_t>(k);
            const GLsizei n = firsts[i + 1] - firsts[i];
            if (n <= 0) continue;
            // Shapes seen from both sides are drawn without culling, and uTwoSided makes the
            // shader turn the normal towards the camera. Culling is switched back on for the next
            // kind.
            if (IsTwoSided(kind)) glDisable(GL_CULL_FACE);
            glUniform1f(s.u.twoSided, IsTwoSided(kind) ? 1.0f : 0.0f);
            s.DrawInstances(s.meshes[i].vao, kind, firsts[i], n);
            if (IsTwoSided(kind)) glEnable(GL_CULL_FACE);
        }
    }

    // The sky fills only what nothing covered: it lies on the far plane.
    glDisable(GL_CULL_FACE);
    // Stays off through the sky, glass and sprites: they are still hidden by opaque meshes but do
    // not hide what is blended after them.
    glDepthMask(GL_FALSE);
    glUseProgram(s.skyProgram);
    const glm::mat4 invViewProj = glm::inverse(viewProj);
    glUniformMatrix4fv(s.skyInvViewProj, 1, GL_FALSE, glm::value_ptr(invViewProj));
    glUniform3fv(s.skyCamPos, 1, glm::value_ptr(camPos));
    glUniform3fv(s.skyTop, 1, glm::value_ptr(look.skyTop));
    glUniform3fv(s.skyHorizon, 1, glm::value_ptr(look.skyHorizon));
    glUniform3fv(s.skyToLight, 1, glm::value_ptr(toLight));
    glUniform3fv(s.skyLightColor, 1, glm::value_ptr(look.lightColor));
    glBindVertexArray(s.skyVao);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    ++s.stats.drawCalls;

    if (cam) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        // Glass, far to near, in runs of one kind; its back faces stay hidden.
        if (!s.transparent.empty()) {
            glEnable(GL_CULL_FACE);
            glUseProgram(s.meshProgram);
            // The glass follows the opaque instances in the buffer, in the sorted order.
            GLsizei at = firsts[kPrimitiveCount];
            // Only neighbours of the same kind share a draw. Kinds A A B A take three calls, of 2,
            // 1 and 1 instances; joining the two runs of A would break the order from far to near.
            for (std::size_t i = 0; i < s.transparent.size();) {
                std::size_t j = i;
                while (j < s.transparent.size() && s.transparent[j].kind == s.transparent[i].kind)
                    ++j;
                const Primitive kind = s.transparent[i].kind;
                // The other uniforms still hold from the opaque pass, because they belong to the
                // program; this one may have been left at another kind's value.
                glUniform1f(s.u.twoSided, IsTwoSided(kind) ? 1.0f : 0.0f);
                s.DrawInstances(s.meshes[static_cast<std::size_t>(kind)].vao, kind, at,
                                static_cast<GLsizei>(j - i));
                at += static_cast<GLsizei>(j - i);
                i = j;
            }
        }
        glDisable(GL_CULL_FACE);
        if (!s.sprites.empty()) {
            s.spriteBuffer.Upload(s.sprites.data(), s.sprites.size() * sizeof(Sprite));
            glUseProgram(s.spriteProgram);
            // The camera's own axes span the round sprites, so they face the screen.
            const glm::vec3 right = cam->transform().Right(), up = cam->transform().Up();
            glUniformMatrix4fv(s.spViewProj, 1, GL_FALSE, glm::value_ptr(viewProj));
            glUniform3fv(s.spCamPos, 1, glm::value_ptr(camPos));
            glUniform3fv(s.spCamRight, 1, glm::value_ptr(right));
            glUniform3fv(s.spCamUp, 1, glm::value_ptr(up));
            glUniform3fv(s.spFogColor, 1, glm::value_ptr(look.fogColor));
            glUniform2f(s.spFog, look.fogStart, look.fogEnd);
            glBindVertexArray(s.spriteVao);
            // Four corners per sprite and one call for all of them, in the order they were
            // gathered.
            glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(s.sprites.size()));
            ++s.stats.drawCalls;
        }
    }
    // Puts back plain state for the overlay: no depth test, and depth writing on again.
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    if (s.overlay && s.ui) {
        s.ui->Draw(world, target.width, target.height);
        s.stats.drawCalls += s.ui->DrawCalls();
    }
}

// Draws the opaque lists only, so glass casts no shadow. RenderFrame must already have uploaded
// the instances.
void GlRenderer::State::ShadowPass(const glm::mat4& lightViewProj) {
    glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo);
    glViewport(0, 0, kShadowSize, kShadowSize);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glClear(GL_DEPTH_BUFFER_BIT);
    // Both sides cast, so a flat two-sided shape throws a shadow whichever way it faces the sun.
    glDisable(GL_CULL_FACE);
    glEnable(GL_POLYGON_OFFSET_FILL);
    // Pushes the stored depth slightly away from the light, more on steep slopes, so that lit
    // surfaces do not shade themselves in stripes.
    glPolygonOffset(2.0f, 4.0f);
    glUseProgram(depthProgram);
    glUniformMatrix4fv(depthLightViewProj, 1, GL_FALSE, glm::value_ptr(lightViewProj));
    // Recomputes the offsets of RenderFrame's `firsts` by adding up the list sizes, so both have
    // to walk the kinds in the same order. Empty lists draw nothing.
    GLsizei first = 0;
    for (int k = 0; k < kPrimitiveCount; ++k) {
        const auto n = static_cast<GLsizei>(opaque[static_cast<std::size_t>(k)].size());
        DrawInstances(meshes[static_cast<std::size_t>(k)].depthVao, static_cast<Primitive>(k),
                      first, n);
        first += n;
    }
    // Left on, it would shift the depths of the main picture too.
    glDisable(GL_POLYGON_OFFSET_FILL);
}

}  // namespace engine::gfx
