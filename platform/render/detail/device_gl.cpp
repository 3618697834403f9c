// The OpenGL backend, written to the GLES 3.0 / GLSL ES 3.00 subset so that desktop GL 3.3 core, GLES 3 and
// WebGL2 run the same code. Functions are resolved through libepoxy for whatever context is current.
#include <epoxy/gl.h>

#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "platform/log/log.h"
#include "platform/render/detail/device.h"

namespace engine::detail {

// Draws camera passes and a 2D overlay with OpenGL, keeping GPU copies of the meshes and textures
// they use. Init must succeed first, with a context current; each frame then runs BeginFrame, the
// passes, the overlay and EndFrame. DrawPass uploads a pass's instances in bulk and walks its
// items in order, while MeshFor and TextureFor create or refresh GPU copies by comparing version
// numbers. Those caches hold weak references, and a periodic Sweep deletes entries whose mesh or
// texture is gone. GL state carries over between calls, so each drawing step sets the state it
// depends on.
bool HasCurrentGlContext();

namespace {

// ------------------------------------------------------------------------------------------------ shaders

const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec2 aUV;
layout(location = 4) in vec4 iRow0;
layout(location = 5) in vec4 iRow1;
layout(location = 6) in vec4 iRow2;
layout(location = 7) in vec4 iColor;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec4 uBend;
uniform float uCurved;
uniform vec3 uLightDir;
uniform vec3 uLightColor;
uniform vec3 uAmbSky;
uniform vec3 uAmbGround;
uniform vec4 uFog;
uniform float uLit;
uniform vec4 uMatColor;
uniform vec4 uTexST;
out vec4 vColor;
out vec2 vUV;
out float vFog;
void main() {
    vec4 p = vec4(aPos, 1.0);
    vec3 wp = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
    vec3 c0 = vec3(iRow0.x, iRow1.x, iRow2.x);
    vec3 c1 = vec3(iRow0.y, iRow1.y, iRow2.y);
    vec3 c2 = vec3(iRow0.z, iRow1.z, iRow2.z);
    vec3 inv = 1.0 / max(vec3(dot(c0, c0), dot(c1, c1), dot(c2, c2)), vec3(1e-12));
    vec3 n = normalize(mat3(c0, c1, c2) * (aNormal * inv));
    if (uCurved > 0.5) {
        vec2 t = max(vec2(0.0), vec2(wp.z - uCamPos.z) - uBend.zw);
        wp.xy += uBend.xy * t * t * 0.001;
    }
    gl_Position = uViewProj * vec4(wp, 1.0);
    vec4 base = aColor * iColor * uMatColor;
    vec3 light = vec3(1.0);
    if (uLit > 0.5) {
        light = mix(uAmbGround, uAmbSky, n.y * 0.5 + 0.5) + uLightColor * max(dot(n, -uLightDir), 0.0);
    }
    vColor = vec4(base.rgb * light, base.a);
    float dist = length(wp - uCamPos);
    vFog = uFog.z > 0.5 ? clamp((uFog.y - dist) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0) : 1.0;
    vUV = aUV * uTexST.xy + uTexST.zw;
}
)";

// Init compiles this source four times, with and without TEXTURED and ALPHA_CUT. vFog is 1 where
// there is no fog and 0 where the fog colour has fully taken over; alpha is not affected by it.
const char* kMeshFragment = R"(
in vec4 vColor;
in vec2 vUV;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uFogColor;
uniform float uAlphaCut;
out vec4 fragColor;
void main() {
    vec4 c = vColor;
#ifdef TEXTURED
    c *= texture(uTex, vUV);
#endif
#ifdef ALPHA_CUT
    if (c.a < uAlphaCut) discard;
#endif
    c.rgb = mix(uFogColor, c.rgb, vFog);
    fragColor = c;
}
)";

// Builds one triangle from the vertex number alone, with corners (-1,-1), (3,-1) and (-1,3), which
// covers the whole viewport. Depth 1 puts it on the far plane, behind everything already drawn.
// DrawPass scales the right and up vectors by the half-angle tangents, so vDir at p = 1 follows
// the edge of the view.
const char* kSkyVertex = R"(
uniform vec3 uSkyRight;
uniform vec3 uSkyUp;
uniform vec3 uSkyForward;
out vec3 vDir;
void main() {
    vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
    gl_Position = vec4(p, 1.0, 1.0);
    vDir = uSkyForward + uSkyRight * p.x + uSkyUp * p.y;
}
)";

// d.y blends the horizon colour towards the top or the ground colour. The factor 0.15915494 is 1 /
// (2 pi), which maps the angle around the vertical axis to 0..1 for u. Only the texture's alpha is
// used, as the amount of white cloud, and it has faded out by h = 0.42.
const char* kSkyFragment = R"(
in vec3 vDir;
uniform vec3 uTop;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform float uRotation;
uniform sampler2D uTex;
uniform float uUseTex;
out vec4 fragColor;
void main() {
    vec3 d = normalize(vDir);
    float h = d.y;
    vec3 col = h > 0.0 ? mix(uHorizon, uTop, pow(clamp(h, 0.0, 1.0), 0.55))
                       : mix(uHorizon, uGround, pow(clamp(-h, 0.0, 1.0), 0.35));
    if (uUseTex > 0.5 && h > 0.0) {
        // Clouds on a band above the horizon, turned about the vertical axis.
        float c = cos(uRotation), s = sin(uRotation);
        vec2 xz = vec2(c * d.x - s * d.z, s * d.x + c * d.z);
        float u = atan(xz.x, xz.y) * 0.15915494 + 0.5;
        float v = clamp(h * 2.4, 0.0, 1.0);
        float a = texture(uTex, vec2(u, v)).a * smoothstep(0.0, 0.06, h) * (1.0 - smoothstep(0.25, 0.42, h));
        col = mix(col, vec3(1.0), a * 0.9);
    }
    fragColor = vec4(col, 1.0);
}
)";

// Mode 1 stretches the quad along its axis and turns its width towards the camera, mode 2 lays it
// flat in the xz plane, and other values face the camera. Corners run from -0.5 to 0.5, so an axis
// of (0,4,0) reaches 2 units up and 2 down. A zero axis in mode 1 falls back to the camera-facing
// form.
const char* kParticleVertex = R"(
layout(location = 0) in vec2 aCorner;
layout(location = 1) in vec4 iPosSize;
layout(location = 2) in vec4 iColor;
layout(location = 3) in vec4 iAxisRot;
uniform mat4 uViewProj;
uniform vec3 uCamPos;
uniform vec3 uCamRight;
uniform vec3 uCamUp;
uniform vec4 uBend;
uniform float uCurved;
uniform int uMode;
uniform vec4 uMatColor;
uniform vec4 uFog;
out vec4 vColor;
out vec2 vUV;
out float vFog;
void main() {
    vec3 c = iPosSize.xyz;
    float size = iPosSize.w;
    if (uCurved > 0.5) {
        vec2 t = max(vec2(0.0), vec2(c.z - uCamPos.z) - uBend.zw);
        c.xy += uBend.xy * t * t * 0.001;
    }
    vec3 p;
    vec3 axis = iAxisRot.xyz;
    if (uMode == 1 && dot(axis, axis) > 1e-8) {
        vec3 side = cross(axis, uCamPos - c);
        float sl = length(side);
        side = sl > 1e-6 ? side / sl : uCamRight;
        p = c + side * (aCorner.x * size) + axis * aCorner.y;
    } else {
        float cr = cos(iAxisRot.w), sr = sin(iAxisRot.w);
        vec2 k = vec2(cr * aCorner.x - sr * aCorner.y, sr * aCorner.x + cr * aCorner.y) * size;
        p = uMode == 2 ? c + vec3(k.x, 0.0, k.y) : c + uCamRight * k.x + uCamUp * k.y;
    }
    gl_Position = uViewProj * vec4(p, 1.0);
    vColor = iColor * uMatColor;
    vUV = aCorner + vec2(0.5);
    float dist = length(p - uCamPos);
    vFog = uFog.z > 0.5 ? clamp((uFog.y - dist) / max(uFog.y - uFog.x, 1e-4), 0.0, 1.0) : 1.0;
}
)";

// There is no untextured variant: a material without a texture samples the white pixel from
// TextureId, which leaves vColor unchanged.
const char* kParticleFragment = R"(
in vec4 vColor;
in vec2 vUV;
in float vFog;
uniform sampler2D uTex;
uniform vec3 uFogColor;
out vec4 fragColor;
void main() {
    vec4 c = vColor * texture(uTex, vUV);
    c.rgb = mix(uFogColor, c.rgb, vFog);
    fragColor = c;
}
)";

// Positions are in pixels from the bottom left. On a screen 480 wide, x = 120 becomes 120 / 480 *
// 2 - 1 = -0.5 in clip space.
const char* kOverlayVertex = R"(
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
uniform vec2 uScreen;
out vec2 vUV;
out vec4 vColor;
void main() {
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, 0.0, 1.0);
    vUV = aUV;
    vColor = aColor;
}
)";

const char* kOverlayFragment = R"(
in vec2 vUV;
in vec4 vColor;
uniform sampler2D uTex;
out vec4 fragColor;
void main() {
    fragColor = vColor * texture(uTex, vUV);
}
)";

// ----------------------------------------------------------------------------------------------- helpers

// Asking GL with no context current would abort inside libepoxy.
bool HasCurrentContext() {
    return HasCurrentGlContext();
}

// The vertex layout as uploaded. MeshFor describes these fields to attributes 0 to 3 of
// kMeshVertex, so a change here has to be carried through both.
struct MeshVertex {
    float pos[3];
    float normal[3];
    uint8_t color[4];
    float uv[2];
};
// 12 + 12 + 4 + 8 bytes, with no padding. The size is also the stride given to the attribute
// pointers.
static_assert(sizeof(MeshVertex) == 36);

struct GpuMesh {
    // Weak, so that the cache does not keep a mesh alive; Sweep reads its expiry as the sign to
    // free the buffers.
    std::weak_ptr<Mesh> owner;
    // The mesh version last uploaded. A difference from the mesh's own number makes MeshFor upload
    // again.
    uint32_t version = 0;
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLenum indexType = GL_UNSIGNED_SHORT;
    GLsizei indexCount = 0;
};

// The fbo and depth names stay 0 for ordinary pictures. BindTarget relies on that to tell what can
// be drawn into.
struct GpuTexture {
    std::weak_ptr<Texture> owner;
    uint32_t version = 0;
    GLuint texture = 0;
    GLuint fbo = 0;
    GLuint depth = 0;
    int width = 0, height = 0;
    TextureFilter filter = TextureFilter::Linear;
    TextureWrap wrap = TextureWrap::Clamp;
};

struct MeshProgram {
    GLuint id = 0;
    GLint viewProj, camPos, bend, curved, lightDir, lightColor, ambSky, ambGround, fog, lit, matColor, texST,
        tex, fogColor, alphaCut;
};

struct ParticleProgram {
    GLuint id = 0;
    GLint viewProj, camPos, camRight, camUp, bend, curved, mode, matColor, fog, tex, fogColor;
};

struct SkyProgram {
    GLuint id = 0;
    GLint right, up, forward, top, horizon, ground, rotation, tex, useTex;
};

struct OverlayProgram {
    GLuint id = 0;
    GLint screen, tex;
};

class GlDevice final : public Device {
public:
    ~GlDevice() override;
    bool Init(std::string& error) override;
    std::string Description() const override { return description_; }
    void BeginFrame(const TexturePtr& screenTarget, int width, int height) override;
    void DrawPass(const CameraPass& pass, RenderStats& stats) override;
    void DrawOverlay(const OverlayList& list, RenderStats& stats) override;
    Image Read(const TexturePtr& target) override;
    bool BeginRead(const TexturePtr& target) override;
    bool TakeRead(const TexturePtr& target, Image& out) override;
    void EndFrame() override;
    void Finish() override { glFinish(); }

private:
    GLuint Compile(const char* vs, const char* fs, const char* defines, std::string& error);
    GpuMesh* MeshFor(const MeshPtr& mesh);
    GpuTexture* TextureFor(const TexturePtr& texture);
    GLuint TextureId(const TexturePtr& texture);
    bool BindTarget(const TexturePtr& target);
    void ApplyMaterialState(const Material& m);
    void Sweep();

    bool ready_ = false;
    bool gles_ = false;
    std::string description_ = "OpenGL (not started)";
    MeshProgram mesh_[4];  // [textured * 2 + alpha cut]
    ParticleProgram particle_;
    SkyProgram sky_;
    OverlayProgram overlay_;
    GLuint instanceVbo_ = 0, particleVbo_ = 0, quadVbo_ = 0, particleVao_ = 0, skyVao_ = 0;
    GLuint overlayVao_ = 0, overlayVbo_ = 0, overlayIbo_ = 0;
    GLuint white_ = 0;
    std::unordered_map<uint64_t, GpuMesh> meshes_;
    std::unordered_map<uint64_t, GpuTexture> textures_;
    TexturePtr screenTarget_;
    int screenWidth_ = 1, screenHeight_ = 1;
    uint64_t frames_ = 0;
    std::vector<uint8_t> uploadRows_;  // the changed rows of a picture, bottom row first
    // Uploads since they were last counted into a frame's figures.
    int meshUploads_ = 0, textureUploads_ = 0;
    int64_t uploadBytes_ = 0;
    // Combinations of program, blending, depth and target drawn so far (a software renderer builds its
    // code for each one the first time it is drawn).
    std::unordered_set<uint32_t> drawStates_;
    void CountUploads(RenderStats& stats) {
        stats.meshUploads += meshUploads_;
        stats.textureUploads += textureUploads_;
        stats.uploadBytes += uploadBytes_;
        meshUploads_ = textureUploads_ = 0;
        uploadBytes_ = 0;
    }
    void CountDrawState(uint32_t key, RenderStats& stats) {
        if (drawStates_.insert(key).second) ++stats.firstDrawStates;
    }
    // The read under way: the fence after the target's drawing, and the target.
    GLsync readFence_ = nullptr;
    std::weak_ptr<Texture> readTarget_;
};

// Compiles both stages and links them, returning 0 with the GL log in `error` on failure. The
// header comes first because #version must precede everything else, and the defines go ahead of
// the body so that its #ifdef lines see them.
GLuint GlDevice::Compile(const char* vs, const char* fs, const char* defines, std::string& error) {
    const char* header = gles_ ? "#version 300 es\nprecision highp float;\nprecision highp int;\n"
                               : "#version 330 core\nprecision highp float;\nprecision highp int;\n";
    auto stage = [&](GLenum type, const char* body) -> GLuint {
        GLuint s = glCreateShader(type);
        const char* parts[3] = {header, defines, body};
        glShaderSource(s, 3, parts, nullptr);
        glCompileShader(s);
        GLint okay = 0;
        glGetShaderiv(s, GL_COMPILE_STATUS, &okay);
        if (!okay) {
            // Zero-filled and read with one byte to spare, so the text is terminated even if GL
            // writes nothing.
            char log[2048] = {0};
            glGetShaderInfoLog(s, sizeof log - 1, nullptr, log);
            error = std::string("shader does not compile: ") + log;
            glDeleteShader(s);
            return 0;
        }
        return s;
    };
    GLuint v = stage(GL_VERTEX_SHADER, vs);
    if (!v) return 0;
    GLuint f = stage(GL_FRAGMENT_SHADER, fs);
    if (!f) {
        // The vertex shader has already compiled by now and would otherwise be left behind.
        glDeleteShader(v);
        return 0;
    }
    GLuint p = glCreateProgram();
    glAttachShader(p, v);
    glAttachShader(p, f);
    glLinkProgram(p);
    // Attached shaders are only marked for deletion here; they go when the program is deleted, so
    // no later call has to track them.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint okay = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &okay);
    if (!okay) {
        char log[2048] = {0};
        glGetProgramInfoLog(p, sizeof log - 1, nullptr, log);
        error = std::string("shaders do not link: ") + log;
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

bool GlDevice::Init(std::string& error) {
    if (!HasCurrentContext()) {
        error = "no OpenGL context is current";
        return false;
    }
    gles_ = !epoxy_is_desktop_gl();
    int version = epoxy_gl_version();
    if ((gles_ && version < 30) || (!gles_ && version < 33)) {
        error = std::string("OpenGL ") + (gles_ ? "ES " : "") + std::to_string(version / 10) + "." +
                std::to_string(version % 10) + " is too old (needs 3.3 core or ES 3.0)";
        return false;
    }
    const char* ver = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const char* ren = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    description_ =
        std::string(gles_ ? "OpenGL ES " : "OpenGL ") + (ver ? ver : "?") + ", " + (ren ? ren : "?");

    for (int i = 0; i < 4; ++i) {
        std::string defines =
            std::string(i & 2 ? "#define TEXTURED 1\n" : "") + (i & 1 ? "#define ALPHA_CUT 1\n" : "");
        GLuint p = Compile(kMeshVertex, kMeshFragment, defines.c_str(), error);
        if (!p) return false;
        MeshProgram& m = mesh_[i];
        m.id = p;
        m.viewProj = glGetUniformLocation(p, "uViewProj");
        m.camPos = glGetUniformLocation(p, "uCamPos");
        m.bend = glGetUniformLocation(p, "uBend");
        m.curved = glGetUniformLocation(p, "uCurved");
        m.lightDir = glGetUniformLocation(p, "uLightDir");
        m.lightColor = glGetUniformLocation(p, "uLightColor");
        m.ambSky = glGetUniformLocation(p, "uAmbSky");
        m.ambGround = glGetUniformLocation(p, "uAmbGround");
        m.fog = glGetUniformLocation(p, "uFog");
        m.lit = glGetUniformLocation(p, "uLit");
        m.matColor = glGetUniformLocation(p, "uMatColor");
        m.texST = glGetUniformLocation(p, "uTexST");
        m.tex = glGetUniformLocation(p, "uTex");
        m.fogColor = glGetUniformLocation(p, "uFogColor");
        m.alphaCut = glGetUniformLocation(p, "uAlphaCut");
    }
    if (!(particle_.id = Compile(kParticleVertex, kParticleFragment, "", error))) return false;
    particle_.viewProj = glGetUniformLocation(particle_.id, "uViewProj");
    particle_.camPos = glGetUniformLocation(particle_.id, "uCamPos");
    particle_.camRight = glGetUniformLocation(particle_.id, "uCamRight");
    particle_.camUp = glGetUniformLocation(particle_.id, "uCamUp");
    particle_.bend = glGetUniformLocation(particle_.id, "uBend");
    particle_.curved = glGetUniformLocation(particle_.id, "uCurved");
    particle_.mode = glGetUniformLocation(particle_.id, "uMode");
    particle_.matColor = glGetUniformLocation(particle_.id, "uMatColor");
    particle_.fog = glGetUniformLocation(particle_.id, "uFog");
    particle_.tex = glGetUniformLocation(particle_.id, "uTex");
    particle_.fogColor = glGetUniformLocation(particle_.id, "uFogColor");
    if (!(sky_.id = Compile(kSkyVertex, kSkyFragment, "", error))) return false;
    sky_.right = glGetUniformLocation(sky_.id, "uSkyRight");
    sky_.up = glGetUniformLocation(sky_.id, "uSkyUp");
    sky_.forward = glGetUniformLocation(sky_.id, "uSkyForward");
    sky_.top = glGetUniformLocation(sky_.id, "uTop");
    sky_.horizon = glGetUniformLocation(sky_.id, "uHorizon");
    sky_.ground = glGetUniformLocation(sky_.id, "uGround");
    sky_.rotation = glGetUniformLocation(sky_.id, "uRotation");
    sky_.tex = glGetUniformLocation(sky_.id, "uTex");
    sky_.useTex = glGetUniformLocation(sky_.id, "uUseTex");
    if (!(overlay_.id = Compile(kOverlayVertex, kOverlayFragment, "", error))) return false;
    overlay_.screen = glGetUniformLocation(overlay_.id, "uScreen");
    overlay_.tex = glGetUniformLocation(overlay_.id, "uTex");

    glGenBuffers(1, &instanceVbo_);
    glGenBuffers(1, &particleVbo_);
    glGenBuffers(1, &quadVbo_);
    const float quad[] = {-0.5f, -0.5f, 0.5f, -0.5f, 0.5f, 0.5f, -0.5f, -0.5f, 0.5f, 0.5f, -0.5f, 0.5f};
    glBindBuffer(GL_ARRAY_BUFFER, quadVbo_);
    glBufferData(GL_ARRAY_BUFFER, sizeof quad, quad, GL_STATIC_DRAW);
    glGenVertexArrays(1, &particleVao_);
    glBindVertexArray(particleVao_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 8, nullptr);
    for (GLuint a = 1; a <= 3; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glGenVertexArrays(1, &skyVao_);
    glGenVertexArrays(1, &overlayVao_);
    glGenBuffers(1, &overlayVbo_);
    glGenBuffers(1, &overlayIbo_);
    glBindVertexArray(overlayVao_);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, overlayIbo_);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<void*>(offsetof(OverlayVertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(OverlayVertex),
                          reinterpret_cast<void*>(offsetof(OverlayVertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(OverlayVertex),
                          reinterpret_cast<void*>(offsetof(OverlayVertex, color)));
    glBindVertexArray(0);

    glGenTextures(1, &white_);
    glBindTexture(GL_TEXTURE_2D, white_);
    const uint8_t px[4] = {255, 255, 255, 255};
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, px);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Building the mipmaps of a picture the first time makes a software renderer prepare its code for it
    // (some 40 ms on llvmpipe): done once here, so that the first frame with a mipmapped picture (the
    // main scene's first) does not carry it.
    {
        GLuint warm = 0;
        glGenTextures(1, &warm);
        glBindTexture(GL_TEXTURE_2D, warm);
        const std::vector<uint8_t> pixels(8 * 8 * 4, 255);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        glGenerateMipmap(GL_TEXTURE_2D);
        glFinish();
        glDeleteTextures(1, &warm);
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    GLenum err = glGetError();
    if (err != GL_NO_ERROR) {
        error = "OpenGL error " + std::to_string(err) + " while starting";
        return false;
    }
    ready_ = true;
    return true;
}

GlDevice::~GlDevice() {
    if (!ready_ || !HasCurrentContext()) return;
    if (readFence_) glDeleteSync(readFence_);
    for (auto& [id, m] : meshes_) {
        glDeleteVertexArrays(1, &m.vao);
        glDeleteBuffers(1, &m.vbo);
        glDeleteBuffers(1, &m.ibo);
    }
    for (auto& [id, t] : textures_) {
        glDeleteTextures(1, &t.texture);
        if (t.fbo) glDeleteFramebuffers(1, &t.fbo);
        if (t.depth) glDeleteRenderbuffers(1, &t.depth);
    }
    GLuint buffers[] = {instanceVbo_, particleVbo_, quadVbo_, overlayVbo_, overlayIbo_};
    glDeleteBuffers(5, buffers);
    GLuint vaos[] = {particleVao_, skyVao_, overlayVao_};
    glDeleteVertexArrays(3, vaos);
    glDeleteTextures(1, &white_);
    for (auto& m : mesh_) glDeleteProgram(m.id);
    glDeleteProgram(particle_.id);
    glDeleteProgram(sky_.id);
    glDeleteProgram(overlay_.id);
}

GpuMesh* GlDevice::MeshFor(const MeshPtr& mesh) {
    auto [it, added] = meshes_.try_emplace(mesh->id());
    GpuMesh& g = it->second;
    if (!added && g.version == mesh->version()) return &g;
    if (added) {
        g.owner = mesh;
        glGenVertexArrays(1, &g.vao);
        glGenBuffers(1, &g.vbo);
        glGenBuffers(1, &g.ibo);
    }
    g.version = mesh->version();
    size_t n = mesh->positions.size();
    ++meshUploads_;
    uploadBytes_ += static_cast<int64_t>(n * sizeof(MeshVertex) + mesh->indices.size() * 4);
    std::vector<MeshVertex> verts(n);
    for (size_t i = 0; i < n; ++i) {
        MeshVertex& v = verts[i];
        const Vector3& p = mesh->positions[i];
        Vector3 nn = i < mesh->normals.size() ? mesh->normals[i] : Vector3{0, 1, 0};
        Color32 c = i < mesh->colors.size() ? mesh->colors[i] : Color32{255, 255, 255, 255};
        Vector2 uv = i < mesh->uvs.size() ? mesh->uvs[i] : Vector2{};
        v = {{p.x, p.y, p.z}, {nn.x, nn.y, nn.z}, {c.r, c.g, c.b, c.a}, {uv.x, uv.y}};
    }
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(verts.size() * sizeof(MeshVertex)), verts.data(),
                 GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    // Indices past the vertices would read outside the buffer: such a mesh draws nothing.
    bool valid = true;
    for (uint32_t i : mesh->indices)
        if (i >= n) valid = false;
    g.indexCount = valid ? static_cast<GLsizei>(mesh->indices.size() / 3 * 3) : 0;
    if (n <= 65535) {
        std::vector<uint16_t> idx(mesh->indices.begin(), mesh->indices.begin() + g.indexCount);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(idx.size() * 2), idx.data(),
                     GL_STATIC_DRAW);
        g.indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(g.indexCount * 4), mesh->indices.data(),
                     GL_STATIC_DRAW);
        g.indexType = GL_UNSIGNED_INT;
    }
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, pos)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, color)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, sizeof(MeshVertex),
                          reinterpret_cast<void*>(offsetof(MeshVertex, uv)));
    for (GLuint a = 4; a <= 7; ++a) {
        glEnableVertexAttribArray(a);
        glVertexAttribDivisor(a, 1);
    }
    glBindVertexArray(0);
    return &g;
}

GpuTexture* GlDevice::TextureFor(const TexturePtr& tex) {
    auto [it, added] = textures_.try_emplace(tex->id());
    GpuTexture& g = it->second;
    if (added) {
        g.owner = tex;
        glGenTextures(1, &g.texture);
    }
    bool changed = added || g.version != tex->version();
    glBindTexture(GL_TEXTURE_2D, g.texture);
    Texture::Region region;
    if (changed && !added && !tex->isRenderTarget() && g.width == tex->width() && g.height == tex->height() &&
        tex->ChangedSince(g.version, region)) {
        // Only some rows changed: those go up again, the rest stays.
        g.version = tex->version();
        changed = false;
        if (region.width > 0 && region.height > 0) {
            const Image& img = tex->image();
            const size_t row = static_cast<size_t>(region.width) * 4;
            uploadRows_.resize(row * static_cast<size_t>(region.height));
            // Rows from the bottom, as GL counts them.
            for (int y = 0; y < region.height; ++y)
                std::memcpy(&uploadRows_[static_cast<size_t>(region.height - 1 - y) * row],
                            &img.rgba[(static_cast<size_t>(region.y + y) * static_cast<size_t>(img.width) +
                                       static_cast<size_t>(region.x)) *
                                      4],
                            row);
            glTexSubImage2D(GL_TEXTURE_2D, 0, region.x, img.height - region.y - region.height, region.width,
                            region.height, GL_RGBA, GL_UNSIGNED_BYTE, uploadRows_.data());
            if (tex->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
            ++textureUploads_;
            uploadBytes_ += static_cast<int64_t>(uploadRows_.size());
        }
    }
    if (changed) {
        g.version = tex->version();
        g.width = tex->width();
        g.height = tex->height();
        if (tex->isRenderTarget()) {
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, g.width, g.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                         nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
            if (!g.fbo) glGenFramebuffers(1, &g.fbo);
            if (!g.depth) glGenRenderbuffers(1, &g.depth);
            glBindRenderbuffer(GL_RENDERBUFFER, g.depth);
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, g.width, g.height);
            glBindFramebuffer(GL_FRAMEBUFFER, g.fbo);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, g.texture, 0);
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, g.depth);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
                LogError("renderer: render target ", g.width, "x", g.height, " is incomplete");
            return &g;
        }
        // Pictures are stored top row first; GL counts rows from the bottom.
        const Image& img = tex->image();
        ++textureUploads_;
        uploadBytes_ += static_cast<int64_t>(img.rgba.size());
        size_t row = static_cast<size_t>(img.width) * 4;
        std::vector<uint8_t> flipped(img.rgba.size());
        for (int y = 0; y < img.height; ++y)
            std::memcpy(&flipped[static_cast<size_t>(img.height - 1 - y) * row],
                        &img.rgba[static_cast<size_t>(y) * row], row);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, img.width, img.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     flipped.data());
        if (tex->mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    }
    if (changed || g.filter != tex->filter || g.wrap != tex->wrap) {
        g.filter = tex->filter;
        g.wrap = tex->wrap;
        bool linear = tex->filter == TextureFilter::Linear;
        GLint minf = tex->mipmaps ? (linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST)
                                  : (linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minf);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
        GLint wrap = tex->wrap == TextureWrap::Repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    }
    return &g;
}

// A missing or empty texture yields the white pixel, so callers can bind the result without a
// check.
GLuint GlDevice::TextureId(const TexturePtr& tex) {
    if (!tex || tex->width() <= 0) return white_;
    return TextureFor(tex)->texture;
}

// Null selects the window's framebuffer. Returns false for a texture that is not a render target,
// as it has no framebuffer to bind.
bool GlDevice::BindTarget(const TexturePtr& target) {
    if (!target) {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        return true;
    }
    GpuTexture* g = TextureFor(target);
    if (!g->fbo) return false;
    glBindFramebuffer(GL_FRAMEBUFFER, g->fbo);
    return true;
}

void GlDevice::BeginFrame(const TexturePtr& screenTarget, int width, int height) {
    screenTarget_ = screenTarget;
    // At least 1 in each direction, because the overlay shader divides by the screen size.
    screenWidth_ = std::max(1, width);
    screenHeight_ = std::max(1, height);
    BindTarget(screenTarget_);
    glViewport(0, 0, screenWidth_, screenHeight_);
    // glClear obeys the scissor rectangle and the depth mask. Whatever the previous frame left
    // there could otherwise keep part of the screen or the depth from being cleared.
    glDisable(GL_SCISSOR_TEST);
    glDepthMask(GL_TRUE);
    glClearColor(0, 0, 0, 1);
    glClearDepthf(1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

/// The program (0-3 the mesh programs, 4 and up the particle modes), the material's blending, culling,
/// depth and picture sampling, and whether the pass draws into a picture.
uint32_t DrawStateKey(uint32_t program, const Material& m, const CameraPass& pass) {
    uint32_t key = program;
    key |= static_cast<uint32_t>(m.blend) << 4;
    key |= static_cast<uint32_t>(m.cull) << 7;
    key |= (m.depthTest ? 1u : 0u) << 9;
    key |= (m.depthWrite ? 1u : 0u) << 10;
    key |= (pass.target ? 1u : 0u) << 11;
    if (m.mainTexture) {
        key |= 1u << 12;
        key |= static_cast<uint32_t>(m.mainTexture->filter) << 13;
        key |= static_cast<uint32_t>(m.mainTexture->wrap) << 14;
        key |= (m.mainTexture->mipmaps ? 1u : 0u) << 15;
    }
    return key;
}

// Sets blending, culling and depth in full for each item, so nothing from the item before shows
// through.
void GlDevice::ApplyMaterialState(const Material& m) {
    switch (m.blend) {
        case BlendMode::Opaque:
            glDisable(GL_BLEND);
            break;
        case BlendMode::Alpha:
            glEnable(GL_BLEND);
            // Colour blends by source alpha while alpha accumulates coverage: 0.5 over 0.5 gives
            // 0.5 + 0.5 * 0.5 = 0.75. With the colour factors used for alpha too, it would come
            // out as 0.5.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case BlendMode::Additive:
            glEnable(GL_BLEND);
            // Adds the source scaled by its alpha and leaves the target's alpha as it was.
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE, GL_ZERO, GL_ONE);
            break;
        case BlendMode::Multiply:
            glEnable(GL_BLEND);
            // Source colour times the colour already there; the target's alpha is kept.
            glBlendFuncSeparate(GL_DST_COLOR, GL_ZERO, GL_ZERO, GL_ONE);
            break;
    }
    if (m.cull == CullMode::Off) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(m.cull == CullMode::Back ? GL_BACK : GL_FRONT);
    }
    if (m.depthTest) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    glDepthMask(m.depthWrite ? GL_TRUE : GL_FALSE);
}

void GlDevice::DrawPass(const CameraPass& pass, RenderStats& stats) {
    const TexturePtr& target = pass.target ? pass.target : screenTarget_;
    if (!BindTarget(target)) return;
    const int* vp = pass.viewport;
    glViewport(vp[0], vp[1], vp[2], vp[3]);
    // Our triangles are clockwise from the front (the z flip of the view keeps what is seen, so the
    // winding on screen is as in the left-handed world).
    glFrontFace(GL_CW);
    if (pass.clear != CameraClear::Nothing) {
        glEnable(GL_SCISSOR_TEST);
        glScissor(vp[0], vp[1], vp[2], vp[3]);
        glDepthMask(GL_TRUE);
        GLbitfield bits = GL_DEPTH_BUFFER_BIT;
        if (pass.clear == CameraClear::Sky || pass.clear == CameraClear::SolidColor) {
            const Color& c = pass.clearColor;
            glClearColor(c.r, c.g, c.b, c.a);
            bits |= GL_COLOR_BUFFER_BIT;
        }
        glClear(bits);
        glDisable(GL_SCISSOR_TEST);
    }

    // Everything this pass draws goes up in one buffer per kind.
    if (!pass.meshInstances.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(pass.meshInstances.size() * sizeof(MeshInstance)),
                     pass.meshInstances.data(), GL_STREAM_DRAW);
    }
    if (!pass.particleInstances.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
        glBufferData(GL_ARRAY_BUFFER,
                     static_cast<GLsizeiptr>(pass.particleInstances.size() * sizeof(ParticleInstance)),
                     pass.particleInstances.data(), GL_STREAM_DRAW);
    }
    const float fog[4] = {pass.fogStart, pass.fogEnd, pass.fog ? 1.0f : 0.0f, 0};
    const float bend[4] = {pass.bend[0], pass.bend[1], pass.bend[2], pass.bend[3]};
    const bool bent = bend[0] != 0 || bend[1] != 0;
    GLuint current = 0;
    glActiveTexture(GL_TEXTURE0);

    for (const DrawItem& item : pass.items) {
        const Material& mat = *item.material;
        if (item.kind == ItemKind::Sky) {
            glUseProgram(sky_.id);
            current = sky_.id;
            Vector3 r = pass.cameraRight * pass.tanHalfFovX, u = pass.cameraUp * pass.tanHalfFovY,
                    f = pass.cameraForward;
            glUniform3f(sky_.right, r.x, r.y, r.z);
            glUniform3f(sky_.up, u.x, u.y, u.z);
            glUniform3f(sky_.forward, f.x, f.y, f.z);
            Color top = mat.GetColor("_TopColor", {0.33f, 0.62f, 0.95f});
            Color hor = mat.GetColor("_HorizonColor", {0.8f, 0.91f, 1});
            Color gnd = mat.GetColor("_GroundColor", {0.55f, 0.65f, 0.75f});
            glUniform3f(sky_.top, top.r, top.g, top.b);
            glUniform3f(sky_.horizon, hor.r, hor.g, hor.b);
            glUniform3f(sky_.ground, gnd.r, gnd.g, gnd.b);
            glUniform1f(sky_.rotation, mat.GetFloat("_Rotation") * kDeg2Rad);
            glUniform1f(sky_.useTex, mat.mainTexture ? 1.0f : 0.0f);
            glBindTexture(GL_TEXTURE_2D, TextureId(mat.mainTexture));
            glUniform1i(sky_.tex, 0);
            glDisable(GL_BLEND);
            glDisable(GL_CULL_FACE);
            glEnable(GL_DEPTH_TEST);
            glDepthFunc(GL_LEQUAL);
            glDepthMask(GL_FALSE);
            CountDrawState((1u << 20) | (pass.target ? 1u : 0u), stats);
            glBindVertexArray(skyVao_);
            glDrawArrays(GL_TRIANGLES, 0, 3);
            ++stats.drawCalls;
            continue;
        }
        ApplyMaterialState(mat);
        Color fc = mat.blend == BlendMode::Additive ? Color{0, 0, 0, 1} : pass.fogColor;
        bool fogOn = pass.fog && mat.fog;
        const float matFog[4] = {fog[0], fog[1], fogOn ? 1.0f : 0.0f, 0};
        if (item.kind == ItemKind::Particles) {
            if (current != particle_.id) {
                glUseProgram(particle_.id);
                current = particle_.id;
            }
            const float* m = pass.viewProj.m;
            glUniformMatrix4fv(particle_.viewProj, 1, GL_FALSE, m);
            glUniform3f(particle_.camPos, pass.cameraPosition.x, pass.cameraPosition.y,
                        pass.cameraPosition.z);
            glUniform3f(particle_.camRight, pass.cameraRight.x, pass.cameraRight.y, pass.cameraRight.z);
            glUniform3f(particle_.camUp, pass.cameraUp.x, pass.cameraUp.y, pass.cameraUp.z);
            glUniform4fv(particle_.bend, 1, bend);
            glUniform1f(particle_.curved, bent && mat.curved ? 1.0f : 0.0f);
            glUniform1i(particle_.mode, static_cast<int>(item.particleMode));
            glUniform4f(particle_.matColor, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
            glUniform4fv(particle_.fog, 1, matFog);
            glUniform3f(particle_.fogColor, fc.r, fc.g, fc.b);
            glBindTexture(GL_TEXTURE_2D, TextureId(mat.mainTexture));
            glUniform1i(particle_.tex, 0);
            CountDrawState(DrawStateKey(4 + static_cast<uint32_t>(item.particleMode), mat, pass), stats);
            glBindVertexArray(particleVao_);
            glBindBuffer(GL_ARRAY_BUFFER, particleVbo_);
            size_t base = item.first * sizeof(ParticleInstance);
            glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                  reinterpret_cast<void*>(base));
            glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                  reinterpret_cast<void*>(base + 16));
            glVertexAttribPointer(3, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                                  reinterpret_cast<void*>(base + 32));
            glDrawArraysInstanced(GL_TRIANGLES, 0, 6, static_cast<GLsizei>(item.count));
            ++stats.drawCalls;
            stats.triangles += 2 * static_cast<int>(item.count);
            continue;
        }
        GpuMesh* g = MeshFor(item.mesh);
        if (!g->indexCount) continue;
        bool textured = mat.mainTexture != nullptr;
        const MeshProgram& prog = mesh_[(textured ? 2 : 0) + (mat.alphaCutoff > 0 ? 1 : 0)];
        if (current != prog.id) {
            glUseProgram(prog.id);
            current = prog.id;
            // Per-pass values; set whenever this program becomes current.
            glUniformMatrix4fv(prog.viewProj, 1, GL_FALSE, pass.viewProj.m);
            glUniform3f(prog.camPos, pass.cameraPosition.x, pass.cameraPosition.y, pass.cameraPosition.z);
            glUniform4fv(prog.bend, 1, bend);
            Vector3 ld = pass.lightDirection;
            glUniform3f(prog.lightDir, ld.x, ld.y, ld.z);
            glUniform3f(prog.lightColor, pass.lightColor.r, pass.lightColor.g, pass.lightColor.b);
            glUniform3f(prog.ambSky, pass.ambientSky.r, pass.ambientSky.g, pass.ambientSky.b);
            glUniform3f(prog.ambGround, pass.ambientGround.r, pass.ambientGround.g, pass.ambientGround.b);
            glUniform1i(prog.tex, 0);
        }
        glUniform1f(prog.curved, bent && mat.curved ? 1.0f : 0.0f);
        glUniform4fv(prog.fog, 1, matFog);
        glUniform3f(prog.fogColor, fc.r, fc.g, fc.b);
        glUniform1f(prog.lit, mat.shader == ShaderKind::Lit ? 1.0f : 0.0f);
        glUniform4f(prog.matColor, mat.color.r, mat.color.g, mat.color.b, mat.color.a);
        glUniform4f(prog.texST, mat.textureScale.x, mat.textureScale.y, mat.textureOffset.x,
                    mat.textureOffset.y);
        glUniform1f(prog.alphaCut, mat.alphaCutoff);
        if (textured) glBindTexture(GL_TEXTURE_2D, TextureId(mat.mainTexture));
        CountDrawState(DrawStateKey(static_cast<uint32_t>(&prog - mesh_), mat, pass), stats);
        glBindVertexArray(g->vao);
        glBindBuffer(GL_ARRAY_BUFFER, instanceVbo_);
        size_t base = item.first * sizeof(MeshInstance);
        for (GLuint a = 0; a < 4; ++a)
            glVertexAttribPointer(4 + a, 4, GL_FLOAT, GL_FALSE, sizeof(MeshInstance),
                                  reinterpret_cast<void*>(base + a * 16));
        glDrawElementsInstanced(GL_TRIANGLES, g->indexCount, g->indexType, nullptr,
                                static_cast<GLsizei>(item.count));
        ++stats.drawCalls;
        stats.triangles += g->indexCount / 3 * static_cast<int>(item.count);
    }
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    CountUploads(stats);
}

void GlDevice::DrawOverlay(const OverlayList& list, RenderStats& stats) {
    if (list.vertices.empty() || list.indices.empty()) return;
    BindTarget(screenTarget_);
    glViewport(0, 0, screenWidth_, screenHeight_);
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glUseProgram(overlay_.id);
    glUniform2f(overlay_.screen, static_cast<float>(screenWidth_), static_cast<float>(screenHeight_));
    glUniform1i(overlay_.tex, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindVertexArray(overlayVao_);
    glBindBuffer(GL_ARRAY_BUFFER, overlayVbo_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.vertices.size() * sizeof(OverlayVertex)),
                 list.vertices.data(), GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(list.indices.size() * 4),
                 list.indices.data(), GL_STREAM_DRAW);
    for (const OverlayBatch& b : list.batches) {
        if (b.indexCount == 0) continue;
        if (b.clip[2] >= 0) {
            glEnable(GL_SCISSOR_TEST);
            glScissor(b.clip[0], b.clip[1], std::max(0, b.clip[2]), std::max(0, b.clip[3]));
        } else {
            glDisable(GL_SCISSOR_TEST);
        }
        glBindTexture(GL_TEXTURE_2D, TextureId(b.texture));
        CountDrawState((1u << 21) | (b.clip[2] >= 0 ? 1u : 0u), stats);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(b.indexCount), GL_UNSIGNED_INT,
                       reinterpret_cast<void*>(static_cast<size_t>(b.firstIndex) * 4));
        ++stats.drawCalls;
        ++stats.overlayDrawCalls;
    }
    glDisable(GL_SCISSOR_TEST);
    glBindVertexArray(0);
    glDepthMask(GL_TRUE);
    CountUploads(stats);
}

// Reads pixels back with the top row first. It waits for the GPU to finish the drawing before it,
// and returns an empty image for a texture that is not a render target.
Image GlDevice::Read(const TexturePtr& target) {
    int w = screenWidth_, h = screenHeight_;
    if (target) {
        w = target->width();
        h = target->height();
    }
    if (!BindTarget(target)) return {};
    // Desktop GL can be told to read the front buffer, so the back one, where the frame was drawn,
    // is named explicitly.
    if (!target && !gles_) glReadBuffer(GL_BACK);
    Image img(w, h);
    std::vector<uint8_t> raw(static_cast<size_t>(w) * h * 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    size_t row = static_cast<size_t>(w) * 4;
    // GL delivers the bottom row first. With h = 4, image row 0 is taken from raw row 3.
    for (int y = 0; y < h; ++y)
        std::memcpy(&img.rgba[static_cast<size_t>(y) * row], &raw[static_cast<size_t>(h - 1 - y) * row], row);
    return img;
}

bool GlDevice::BeginRead(const TexturePtr& target) {
    if (!target || !TextureFor(target)->fbo) return false;
    // Only a fence now: the pixels are read once the drawing before it is done, so that reading them never
    // waits for the drawing.
    if (readFence_) glDeleteSync(readFence_);
    // No flush here: the frame's own flush hands the drawing over, and the fence is looked at without one.
    readFence_ = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    readTarget_ = target;
    return readFence_ != nullptr;
}

bool GlDevice::TakeRead(const TexturePtr& target, Image& out) {
    if (!readFence_ || readTarget_.lock() != target) return false;
    const GLenum state = glClientWaitSync(readFence_, 0, 0);
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED) return false;
    glDeleteSync(readFence_);
    readFence_ = nullptr;
    out = Read(target);
    return !out.empty();
}

// Frees the GPU copies of meshes and textures that no longer exist. erase returns the next
// iterator, so the loops advance by hand only when an entry stays.
void GlDevice::Sweep() {
    for (auto it = meshes_.begin(); it != meshes_.end();) {
        if (it->second.owner.expired()) {
            glDeleteVertexArrays(1, &it->second.vao);
            glDeleteBuffers(1, &it->second.vbo);
            glDeleteBuffers(1, &it->second.ibo);
            it = meshes_.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = textures_.begin(); it != textures_.end();) {
        if (it->second.owner.expired()) {
            glDeleteTextures(1, &it->second.texture);
            if (it->second.fbo) glDeleteFramebuffers(1, &it->second.fbo);
            if (it->second.depth) glDeleteRenderbuffers(1, &it->second.depth);
            it = textures_.erase(it);
        } else {
            ++it;
        }
    }
}

void GlDevice::EndFrame() {
    // Runs on every 120th frame, so the buffers of a released mesh can stay allocated for up to
    // that long.
    if (++frames_ % 120 == 0) Sweep();
    // Leaves the window's framebuffer bound, so drawing done after the frame does not end up in
    // the last render target.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace

std::unique_ptr<Device> MakeGlDevice() {
    return std::make_unique<GlDevice>();
}

}  // namespace engine::detail
