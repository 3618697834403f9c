// Drawing the world: meshes, textures, materials, cameras, lights, particles, the curved world and fog.
//
// Index
//   Image, WritePng, ReadPng        RGBA pixels (top row first) and PNG files
//   Mesh, Primitives                vertex data; box, wedge, cylinder, sphere, capsule, quad, plane builders
//   Texture                         pictures and render targets (with pixel read-back)
//   Material, Materials             shader kind, colour, texture, blending, named properties; built-in looks
//   RenderSettings                  per world: ambient light, fog start/end, sky material
//   MeshRenderer                    draws a mesh with a material at its object's transform
//   Camera, Light                   perspective/orthographic views with layer masks; the directional light
//   CurvedWorld                     the four bend parameters of the curved-world vertex stage
//   ParticleSystem                  burst and continuous emitters drawn as billboards or stretched streaks
//   Renderer                        draws every camera of a world (OpenGL or the null backend), UI overlay
//   ModelLibrary                    models built from primitives described in JSON (characters on a skeleton)
//   UiPainter                       draws the UI canvases (texts, images, icons) over the 3D view
//   OffscreenContext                a GL context without a window (EGL), for headless drawing
//
//   engine::OffscreenContext::Create({}, &why);     // or a window (platform/window) makes the context
//   engine::Renderer renderer(world, {});            // after the context is current
//   auto* cam = world.CreateObject("Camera")->AddComponent<engine::Camera>();
//   auto* box = world.CreateObject("Box")->AddComponent<engine::MeshRenderer>();
//   box->mesh = engine::Primitives::Shared(engine::Primitives::Box({1, 1, 1}));
//   box->material = engine::Materials::Lit(engine::Color(1, 0, 0));
//   renderer.Render();                                 // all cameras, then the overlay
//   engine::Image shot = renderer.ReadScreen();
//
// Space. The world is left-handed (+x right, +y up, +z ahead); a camera looks along its +z. The renderer
// flips z in its view transform for OpenGL; nothing in the world is mirrored. Triangles are front-facing
// when Cross(b - a, c - a) points out of the face (clockwise as the viewer sees them).
//
// Drawing. Each camera (by depth, then creation order) draws the enabled renderers on active objects whose
// layer is in its culling mask and whose bounds (bent like the vertices) touch its view. Opaque renderers
// are grouped by material and mesh, each group one instanced draw; transparent ones (and particles) go back
// to front, consecutive equal pairs sharing a draw. The sky is drawn behind everything for cameras that
// clear to the sky. Lighting and fog are computed per vertex (a bright low-poly look that software
// rasterisers draw quickly).
//
// Curved world. With an active CurvedWorld component, every material with `curved` set moves each vertex
// by an amount that grows with the square of its distance d ahead of the camera (world z):
//   x += horizontalBend * max(0, d - horizontalBias)^2 / 1000
//   y += verticalBend   * max(0, d - verticalBias)^2 / 1000
// so a bend of -2 lowers a point 100 ahead by 20 units (with bias 0).
//
// Ownership. Meshes, textures and materials are shared (std::shared_ptr); components hold them. GPU copies
// are made on first use and dropped once the last holder lets go. Everything runs on the game thread.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/math/math.h"
#include "platform/scene/scene.h"

namespace engine {

// --------------------------------------------------------------------------------------------------- Image

struct Color32 {
    uint8_t r = 0, g = 0, b = 0, a = 255;
    constexpr bool operator==(const Color32&) const = default;
    static Color32 From(Color c);
    Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

/// RGBA pixels, 8 bits per channel, rows from the top.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;  ///< width * height * 4 bytes

    Image() = default;
    Image(int w, int h, Color32 fill = {0, 0, 0, 0});
    bool empty() const { return width <= 0 || height <= 0; }
    /// Pixel at column x, row y counted from the top; (0,0,0,0) outside.
    Color32 At(int x, int y) const;
    /// Pixel in screen coordinates: origin bottom left, y up (as the UI and pointer events count).
    Color32 AtScreen(int x, int y) const { return At(x, height - 1 - y); }
    void Set(int x, int y, Color32 c);
    /// Number of different colours (stops counting at `limit`).
    int CountColors(int limit = 1 << 20) const;
};

/// Writes an 8-bit RGBA PNG. False (with a reason) when the file cannot be written.
bool WritePng(const Image& image, const std::string& path, std::string* error = nullptr);
/// Reads a PNG file into RGBA; nullopt (with a reason) for a missing or damaged file.
std::optional<Image> ReadPng(const std::string& path, std::string* error = nullptr);
/// Decodes PNG bytes into RGBA; nullopt for damaged data.
std::optional<Image> DecodePng(const uint8_t* data, size_t size, std::string* error = nullptr);

// ---------------------------------------------------------------------------------------------------- Mesh

struct Bounds {
    Vector3 center{};
    Vector3 extents{};  ///< half sizes
};

/// Triangles with per-vertex normal, colour and texture coordinate. Change the arrays, then MarkChanged().
class Mesh {
public:
    Mesh();
    Mesh(const Mesh& o);
    Mesh& operator=(const Mesh& o);
    Mesh(Mesh&&) noexcept = default;
    Mesh& operator=(Mesh&&) noexcept = default;

    std::string name;
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;   ///< one per position
    std::vector<Color32> colors;    ///< one per position (white when empty)
    std::vector<Vector2> uvs;       ///< one per position (zero when empty)
    std::vector<uint32_t> indices;  ///< three per triangle

    /// Appends `other` moved by `m` (normals turned with it) and tinted by `tint`.
    void Append(const Mesh& other, const Matrix4x4& m = {}, Color tint = Color::White());
    /// Recomputes the bounds and tells the renderer to upload the arrays again.
    void MarkChanged();
    const Bounds& bounds() const { return bounds_; }
    int VertexCount() const { return static_cast<int>(positions.size()); }
    int TriangleCount() const { return static_cast<int>(indices.size() / 3); }
    uint64_t id() const { return id_; }
    uint32_t version() const { return version_; }
    /// Fills missing normals/colours/uvs with defaults; false when an index points past the vertices.
    bool Validate();

private:
    uint64_t id_;
    uint32_t version_ = 1;
    Bounds bounds_;
};
using MeshPtr = std::shared_ptr<Mesh>;

/// Mesh builders. Every shape is centred on the origin, coloured `color`, with outward normals.
namespace Primitives {
Mesh Box(Vector3 size, Color color = Color::White());
/// A ramp: the bottom is size.x by size.z; the top rises from 0 at -z to size.y at +z.
Mesh Wedge(Vector3 size, Color color = Color::White());
/// Upright (along y); a different top radius makes a cone or a frustum.
Mesh Cylinder(float radius, float height, int segments = 12, Color color = Color::White(),
              float topRadius = -1);
Mesh Sphere(float radius, int segments = 12, int rings = 8, Color color = Color::White());
/// Upright capsule of total height `height` (at least 2 * radius).
Mesh Capsule(float radius, float height, int segments = 12, int rings = 8, Color color = Color::White());
/// Facing -z (towards a camera behind it), size.x wide and size.y high, uvs 0..1.
Mesh Quad(Vector2 size = {1, 1}, Color color = Color::White());
/// Facing up (+y), size.x wide and size.y deep, uvs 0..1 (optionally repeated `tiles` times).
Mesh Plane(Vector2 size = {1, 1}, Color color = Color::White(), Vector2 tiles = {1, 1});
/// A shared copy for renderers.
MeshPtr Shared(Mesh mesh);
}  // namespace Primitives

// ------------------------------------------------------------------------------------------------- Texture

enum class TextureFilter : uint8_t { Nearest, Linear };
enum class TextureWrap : uint8_t { Clamp, Repeat };

/// A box of a picture's pixels, x and y from the top left.
struct TextureRegion {
    int x = 0, y = 0, width = 0, height = 0;
};

/// A picture the renderer samples, or a render target that cameras draw into (and whose pixels can be read).
class Texture {
public:
    /// A picture; `image` rows from the top.
    static std::shared_ptr<Texture> FromImage(Image image, TextureFilter filter = TextureFilter::Linear,
                                              TextureWrap wrap = TextureWrap::Clamp, bool mipmaps = false);
    /// A render target of w x h pixels (clamped to 1..8192) with a depth buffer.
    static std::shared_ptr<Texture> RenderTarget(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool isRenderTarget() const { return renderTarget_; }
    /// The picture (empty for render targets).
    const Image& image() const { return image_; }
    /// Replaces the picture (sizes may change); ignored for render targets.
    void SetImage(Image image);
    using Region = TextureRegion;
    /// Copies the box `r` of `from`, a picture of this one's size, into this picture: the backend then
    /// sends only those rows again instead of the whole picture. Ignored for render targets, another size
    /// or an empty box; the box is cut to the picture.
    void UpdateRegion(const Image& from, Region r);
    /// The box holding every change made after `version` (as version() counted), when all of them were
    /// UpdateRegion calls still remembered; false when the whole picture must be sent.
    bool ChangedSince(uint32_t version, Region& changed) const;
    /// Changes a render target's size (its contents are lost).
    void Resize(int width, int height);
    TextureFilter filter = TextureFilter::Linear;
    TextureWrap wrap = TextureWrap::Clamp;
    bool mipmaps = false;
    uint64_t id() const { return id_; }
    uint32_t version() const { return version_; }

    Texture();

private:
    uint64_t id_;
    uint32_t version_ = 1;
    int width_ = 0;
    int height_ = 0;
    bool renderTarget_ = false;
    Image image_;
    // The last few region updates (the version each one made, and its box); a new picture forgets them.
    static constexpr size_t kRegionsKept = 8;
    std::array<std::pair<uint32_t, Region>, kRegionsKept> regions_{};
    size_t regionCount_ = 0;
};
using TexturePtr = std::shared_ptr<Texture>;

// ------------------------------------------------------------------------------------------------ Material

enum class ShaderKind : uint8_t {
    Unlit,     ///< colour x vertex colour x texture
    Lit,       ///< as Unlit, lit by the directional light and the ambient light
    Sky,       ///< the sky behind everything: colours "_TopColor", "_HorizonColor", "_GroundColor",
               ///< clouds from the texture, turned about y by "_Rotation" degrees
    Particle,  ///< particle billboards (Unlit, always transparent)
};
enum class BlendMode : uint8_t { Opaque, Alpha, Additive, Multiply };
enum class CullMode : uint8_t { Back, Front, Off };

/// How a surface looks. Shared by renderers; changes show from the next frame.
class Material {
public:
    std::string name;
    ShaderKind shader = ShaderKind::Lit;
    Color color = Color::White();
    TexturePtr mainTexture;
    Vector2 textureScale{1, 1};
    Vector2 textureOffset{0, 0};
    BlendMode blend = BlendMode::Opaque;
    CullMode cull = CullMode::Back;
    bool depthWrite = true;
    bool depthTest = true;
    bool fog = true;        ///< takes the world's fog
    bool curved = true;     ///< bent by the curved world
    float alphaCutoff = 0;  ///< fragments with less alpha are dropped (0: none)
    /// Draw order: below 2500 opaque (front to back by group), from 2500 on transparent (back to front).
    int renderQueue = 2000;

    /// Named values ("_Rotation" of the sky). "_Color" is `color`.
    void SetFloat(std::string_view name, float value);
    float GetFloat(std::string_view name, float fallback = 0) const;
    void SetColor(std::string_view name, Color value);
    Color GetColor(std::string_view name, Color fallback = Color::White()) const;
    bool isTransparent() const { return blend != BlendMode::Opaque || renderQueue >= 2500; }

private:
    std::vector<std::pair<std::string, float>> floats_;
    std::vector<std::pair<std::string, Color>> colors_;
};
using MaterialPtr = std::shared_ptr<Material>;

/// Ready-made materials and textures (new objects on every call unless said otherwise).
namespace Materials {
MaterialPtr Lit(Color color = Color::White(), TexturePtr texture = nullptr);
MaterialPtr Unlit(Color color = Color::White(), TexturePtr texture = nullptr);
/// Transparent unlit (alpha blended, no depth writes).
MaterialPtr Transparent(Color color, TexturePtr texture = nullptr);
/// A soft dark disc for blob shadows under characters (use on a Plane mesh).
MaterialPtr BlobShadow(float opacity = 0.45f);
/// A bright sky with slow clouds; turn it with SetFloat("_Rotation", degrees).
MaterialPtr Sky(Color top = {0.33f, 0.62f, 0.95f}, Color horizon = {0.80f, 0.91f, 1.0f},
                Color ground = {0.55f, 0.65f, 0.75f});
/// Particle looks: "dot" (soft round), "spark" (four-point star), "streak" (soft line), "ring", "smoke".
MaterialPtr Particle(std::string_view look, BlendMode blend = BlendMode::Additive);
/// Shared textures, made once per process: "white", "dot", "spark", "streak", "ring", "smoke", "blob",
/// "clouds", "windows" (a storey of a facade), "road" (asphalt with a dashed line), "stripes" (warning
/// stripes), "checker".
TexturePtr BuiltInTexture(std::string_view name);
}  // namespace Materials

// ------------------------------------------------------------------------------------------- RenderSettings

/// The world's light and fog; one per world.
struct RenderSettings {
    Color ambientSky{0.58f, 0.62f, 0.70f};     ///< ambient light from above
    Color ambientGround{0.38f, 0.36f, 0.34f};  ///< ambient light from below
    bool fog = false;
    Color fogColor{0.80f, 0.91f, 1.0f};
    float fogStartDistance = 70;  ///< world units from the camera where fog begins
    float fogEndDistance = 130;   ///< world units from the camera where fog is complete
    MaterialPtr skybox;           ///< drawn by cameras that clear to the sky; none: clear colour

    static RenderSettings& Of(World& world);
};

// -------------------------------------------------------------------------------------------- Components

/// Handle of a component in the renderer's lists (reset when copied).
struct RenderSlot {
    int index = -1;
    RenderSlot() = default;
    RenderSlot(const RenderSlot&) {}
    RenderSlot& operator=(const RenderSlot&) { return *this; }
};

/// Draws `mesh` with `material` at the object's transform.
class MeshRenderer : public Behaviour<MeshRenderer> {
public:
    MeshPtr mesh;
    MaterialPtr material;
    Color color = Color::White();  ///< tint for this renderer only, multiplies the material colour
    int sortingOrder = 0;          ///< among transparent renderers: higher draws later

    void OnEnable() override;
    void OnDisable() override;
    /// World-space bounds of the mesh (unbent).
    Bounds WorldBounds() const;

    RenderSlot slot;
};

enum class CameraClear : uint8_t { Sky, SolidColor, DepthOnly, Nothing };

struct ViewportRect {
    float x = 0, y = 0, width = 1, height = 1;  ///< fractions of the target, origin bottom left
};

/// A view of the world. Looks along its object's +z.
class Camera : public Behaviour<Camera> {
public:
    float fieldOfView = 60;      ///< vertical, degrees
    float nearClipPlane = 0.3f;  ///< world units
    float farClipPlane = 1000;   ///< world units
    bool orthographic = false;
    float orthographicSize = 5;  ///< half the view height in world units
    CameraClear clearFlags = CameraClear::Sky;
    Color backgroundColor{0.19f, 0.30f, 0.47f};
    uint32_t cullingMask = 0xFFFFFFFFu;  ///< bit n set: draws layer n
    float depth = 0;                     ///< cameras draw in increasing depth
    TexturePtr targetTexture;            ///< null: the screen
    ViewportRect rect;
    bool curvedWorld = true;  ///< applies the world's bend to this view

    void OnEnable() override;
    void OnDisable() override;

    /// Pixel size of what it draws into (the target texture, else the screen).
    int PixelWidth() const;
    int PixelHeight() const;
    float Aspect() const;
    /// World to camera space (left-handed, looking along +z).
    Matrix4x4 WorldToCameraMatrix() const;
    /// Camera space to OpenGL clip space, including the z flip.
    Matrix4x4 ProjectionMatrix() const;
    /// Screen pixels (origin bottom left) and z = distance along the view; bend not applied.
    Vector3 WorldToScreenPoint(Vector3 world) const;
    /// Viewport fractions (0..1) and z = distance along the view.
    Vector3 WorldToViewportPoint(Vector3 world) const;
    /// The point at viewport fractions (x, y) and distance z along the view.
    Vector3 ViewportToWorldPoint(Vector3 viewport) const;
    /// The first enabled camera on an active object tagged "MainCamera", else the first camera; null when
    /// none.
    static Camera* Main(World& world);
    /// Bit of a layer index for culling masks.
    static constexpr uint32_t LayerBit(int layer) { return layer >= 0 && layer < 32 ? 1u << layer : 0u; }

    RenderSlot slot;
};

/// The directional light: shines along its object's +z. The first active one lights the world.
class Light : public Behaviour<Light> {
public:
    Color color = Color::White();
    float intensity = 1;
    void OnEnable() override;
    void OnDisable() override;
    RenderSlot slot;
};

/// The curved-world controller: the first active one sets the bend of every curved material.
class CurvedWorld : public Behaviour<CurvedWorld> {
public:
    float horizontalBend = 0;  ///< sideways offset per squared distance (x / 1000 units)
    float verticalBend = 0;    ///< upward offset per squared distance (x / 1000 units)
    float horizontalBias = 0;  ///< world units ahead of the camera before the sideways bend starts
    float verticalBias = 0;    ///< world units ahead of the camera before the vertical bend starts
    void OnEnable() override;
    void OnDisable() override;
    /// The bend offset of a world point seen from a camera at `cameraPosition`.
    Vector3 Offset(Vector3 world, Vector3 cameraPosition) const;
    /// The active controller of a world, null when none (no bend).
    static const CurvedWorld* Active(World& world);
    RenderSlot slot;
};

// ----------------------------------------------------------------------------------------------- Particles

/// A value drawn uniformly between min and max.
struct ParticleRange {
    float min = 0, max = 0;
    constexpr ParticleRange() = default;
    constexpr ParticleRange(float v) : min(v), max(v) {}
    constexpr ParticleRange(float a, float b) : min(a), max(b) {}
};
enum class ParticleShape : uint8_t {
    Point,       ///< from the origin in random directions
    Sphere,      ///< inside a sphere of `radius`, outwards
    Hemisphere,  ///< the upper half (+y) of the sphere
    Cone,        ///< from a disc of `radius` along local +z, spreading by `angle` degrees
    Box,         ///< inside a box of `boxSize`, along local +z
    Circle,      ///< on a flat ring of `radius` in the local xz plane, outwards
};
enum class ParticleRenderMode : uint8_t {
    Billboard,   ///< squares facing the camera
    Stretched,   ///< streaks along the velocity (speed lines)
    Horizontal,  ///< flat squares lying in the xz plane
};
struct ParticleBurst {
    float time = 0;  ///< seconds into the cycle
    int count = 10;
};

/// A particle emitter: continuous (`rateOverTime`) and bursts. Simulated in Update with scaled time.
class ParticleSystem : public Behaviour<ParticleSystem> {
public:
    // Main.
    float duration = 1;  ///< seconds of one emission cycle
    bool loop = true;
    bool playOnAwake = true;           ///< plays whenever the object becomes active
    float startDelay = 0;              ///< seconds
    ParticleRange startLifetime{1};    ///< seconds
    ParticleRange startSpeed{5};       ///< world units per second
    ParticleRange startSize{1};        ///< world units
    ParticleRange startRotation{0};    ///< degrees
    ParticleRange angularVelocity{0};  ///< degrees per second
    Color startColor = Color::White();
    std::optional<Color> startColor2;  ///< when set, each particle takes a random blend of the two
    Color endColor = Color::White();   ///< tint reached at the end of its life
    float gravityModifier = 0;         ///< times 9.81 units/s^2 downwards
    float drag = 0;                    ///< fraction of the speed lost per second
    bool worldSpace = true;            ///< particles stay where they were born when the emitter moves
    bool useUnscaledTime = false;
    int maxParticles = 256;
    // Emission.
    float rateOverTime = 10;  ///< particles per second
    std::vector<ParticleBurst> bursts;
    // Shape.
    ParticleShape shape = ParticleShape::Sphere;
    float radius = 0.5f;
    float angle = 25;  ///< degrees, cone spread
    Vector3 boxSize{1, 1, 1};
    // Over the lifetime.
    float endSize = 1;     ///< size multiplier at the end of life (linear from 1)
    float fadeIn = 0;      ///< fraction of the life spent fading in
    float fadeOut = 0.5f;  ///< fraction of the life spent fading out
    // Drawing.
    ParticleRenderMode renderMode = ParticleRenderMode::Billboard;
    float lengthScale = 1;    ///< stretched: length in sizes
    float velocityScale = 0;  ///< stretched: extra length per unit of speed
    MaterialPtr material;     ///< null: an additive soft dot

    /// Starts (or restarts) emission from the beginning of the cycle.
    void Play();
    /// Stops emitting; live particles finish their lives unless `clear`.
    void Stop(bool clear = false);
    void Clear();
    /// Emits `count` particles at once.
    void Emit(int count);
    /// Emitting (or waiting for its start delay).
    bool IsPlaying() const { return playing_; }
    /// Emitting or still showing particles.
    bool IsAlive() const { return playing_ || !particles_.empty(); }
    int ParticleCount() const { return static_cast<int>(particles_.size()); }
    /// Start delay + duration + the longest life: how long one cycle shows.
    float TotalDuration() const { return startDelay + duration + startLifetime.max; }
    /// Advances by `seconds` (Update calls it with the frame time).
    void Simulate(float seconds);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void Update() override;

    struct Particle {
        Vector3 position;  // world or local, after `worldSpace`
        Vector3 velocity;
        Color color;
        float size = 1;
        float rotation = 0;  // degrees
        float spin = 0;      // degrees per second
        float age = 0;
        float life = 1;
    };
    const std::vector<Particle>& particles() const { return particles_; }
    /// World-space bounds of the live particles (valid after Simulate).
    const Bounds& ParticleBounds() const { return bounds_; }

    RenderSlot slot;

private:
    void Spawn(int count);
    float Rand01();
    float Draw(ParticleRange r) { return r.min + (r.max - r.min) * Rand01(); }

    std::vector<Particle> particles_;
    bool playing_ = false;
    float cycleTime_ = 0;
    float delayLeft_ = 0;
    float emitCarry_ = 0;
    size_t nextBurst_ = 0;
    uint32_t rng_ = 0;
    Bounds bounds_;
};

// ------------------------------------------------------------------------------------------------ Renderer

enum class RenderBackend : uint8_t {
    Null,    ///< gathers, culls and batches but draws nothing (tests without a display)
    OpenGL,  ///< needs a current GL 3.3 core or GLES 3.0 context
};

struct RendererSettings {
    RenderBackend backend = RenderBackend::OpenGL;
    int screenWidth = 480;   ///< pixels of the screen target
    int screenHeight = 800;  ///< pixels of the screen target
};

struct RenderStats {
    int cameras = 0;
    int drawCalls = 0;  ///< every draw the backend issued (sky, batches, particles, overlay)
    int instances = 0;  ///< meshes drawn
    int triangles = 0;
    int particles = 0;
    int culled = 0;  ///< renderers outside every view
    int overlayDrawCalls = 0;
    int meshUploads = 0;         ///< meshes handed to the backend (first drawn or changed)
    int textureUploads = 0;      ///< pictures handed to the backend (first drawn or changed)
    int64_t uploadBytes = 0;     ///< of both
    int firstDrawStates = 0;     ///< draws in a combination of shader, blending and depth never drawn before
    double cpuMilliseconds = 0;  ///< time spent in Render() on this thread
    double gatherMilliseconds = 0;  ///< of which culling, sorting, batching and filling the overlay (ours)
    double submitMilliseconds = 0;  ///< of which handing the batches to the backend (GL calls)
};

/// 2D drawing in screen pixels (origin bottom left) over the world, for the UI.
struct OverlayVertex {
    float x = 0, y = 0;  ///< pixels
    float u = 0, v = 0;  ///< texture coordinates, v up
    Color32 color;
};
struct OverlayBatch {
    TexturePtr texture;  ///< null: white
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
    /// Scissor in pixels (x, y, width, height), origin bottom left; width < 0: none.
    std::array<int, 4> clip{0, 0, -1, -1};
};
struct OverlayList {
    std::vector<OverlayVertex> vertices;
    std::vector<uint32_t> indices;
    std::vector<OverlayBatch> batches;
    void Clear();
    /// Adds a textured quad (corners in pixels, counter-clockwise from bottom left) with one colour
    /// per corner; joins the last batch when texture and clip match.
    void AddQuad(const TexturePtr& texture, const std::array<Vector2, 4>& corners,
                 const std::array<Vector2, 4>& uvs, const std::array<Color32, 4>& colors,
                 std::array<int, 4> clip = {0, 0, -1, -1});
    /// Adds a fan or any triangles of vertices; joins the last batch when texture and clip match.
    void AddTriangles(const TexturePtr& texture, const std::vector<OverlayVertex>& vertices,
                      const std::vector<uint32_t>& indices, std::array<int, 4> clip = {0, 0, -1, -1});
};

class Renderer {
public:
    /// With the OpenGL backend, a GL context must be current; check ok() afterwards.
    explicit Renderer(World& world, RendererSettings settings = {});
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;

    bool ok() const;
    /// Why the backend could not start (empty when ok).
    const std::string& error() const { return error_; }
    RenderBackend backend() const { return settings_.backend; }
    /// One line about the GPU ("OpenGL 4.5 core, llvmpipe ...", "null").
    std::string Description() const;

    /// The screen's size in pixels (the window's drawable size, or the offscreen target's).
    void SetScreenSize(int width, int height);
    int screenWidth() const { return settings_.screenWidth; }
    int screenHeight() const { return settings_.screenHeight; }
    /// Draws the screen into this render target instead of the window (headless); null: the window.
    void SetScreenTarget(TexturePtr target);
    const TexturePtr& screenTarget() const { return screenTarget_; }

    /// Called once per Render() after the cameras, to fill the overlay drawn on top of the screen.
    void SetOverlay(std::function<void(OverlayList&)> fill) { overlay_ = std::move(fill); }

    /// Draws every active camera (render-target cameras first), then the overlay.
    RenderStats Render();
    /// Draws one camera now (into its target texture or the screen).
    RenderStats RenderCamera(Camera& camera);
    /// Waits until the backend has finished everything drawn so far (for timing).
    void Finish();
    /// Pixels of the screen (rows from the top); empty with the null backend.
    Image ReadScreen();
    /// Pixels of a render target; empty with the null backend or for a non-target.
    Image ReadPixels(const TexturePtr& target);
    /// Starts reading a render target's pixels without waiting for what is drawn into it (one read at a
    /// time: a new one replaces the last). False with the null backend or for a non-target.
    bool BeginReadPixels(const TexturePtr& target);
    /// The pixels of the read begun last for `target` (rows from the top) once the GPU has them; false
    /// while they are not there yet, and after they were taken.
    bool TakeReadPixels(const TexturePtr& target, Image& out);
    const RenderStats& lastStats() const { return stats_; }

    struct Impl;

private:
    World& world_;
    RendererSettings settings_;
    TexturePtr screenTarget_;
    std::function<void(OverlayList&)> overlay_;
    std::unique_ptr<Impl> impl_;
    std::string error_;
    RenderStats stats_;
};

// --------------------------------------------------------------------------------------------- ModelLibrary

/// Models built from primitives, described in JSON files (the format is in content/models/README.md).
/// Parts with the same bone and look are merged into one mesh per model, shared by every copy, so copies
/// of a model draw instanced. Characters stand on the shared humanoid skeleton: bones are child objects
/// named as in HumanoidBones(), so clips that turn bones by name drive every character.
class ModelLibrary {
public:
    ModelLibrary();
    ~ModelLibrary();
    ModelLibrary(const ModelLibrary&) = delete;
    ModelLibrary& operator=(const ModelLibrary&) = delete;

    /// Reads every *.json file of a folder (in name order); returns how many models it holds now. Bad
    /// files or models are logged and skipped.
    int LoadDirectory(const std::string& folder);
    /// Reads the models of one JSON text; false (with the reasons) when anything in it is malformed (the
    /// well-formed models are kept).
    bool LoadText(std::string_view json, std::string_view sourceName = "<text>",
                  std::string* error = nullptr);
    bool Has(std::string_view name) const;
    std::vector<std::string> Names() const;

    /// Builds a copy of the model as an object tree named `name` under `parent` (null: at the root); null
    /// (logged) when the model is unknown or cannot be built.
    GameObject* Instantiate(World& world, std::string_view name, Transform* parent = nullptr) const;
    /// Adds the model's renderers, bones, named children and effects to an existing object.
    bool BuildInto(GameObject& target, std::string_view name) const;
    /// Builds a model to fill a box of `size` world units centred on `target`'s origin: for objects that are
    /// a unit cube (or ramp wedge) scaled to their size, like the track's pieces. A child "Look" undoes the
    /// target's own scale and holds the copies; a model with "fit" data is stretched from its design size
    /// and laid again every "repeat" units along the axes that have one. `color` fills the model's "$color"
    /// slot. A name without a model draws the plain box (or wedge) in `color`. Returns the Look child.
    GameObject* BuildFitted(GameObject& target, std::string_view name, Vector3 size,
                            Color color = Color::White(), bool wedge = false) const;
    /// Bounds of the model's meshes in its own space (rest pose).
    std::optional<Bounds> ModelBounds(std::string_view name) const;
    /// The shared material a model's look resolves to (e.g. "BGFakeCity"), null when none is named so.
    MaterialPtr NamedMaterial(std::string_view materialName) const;

    /// Bone names of the humanoid skeleton, parents before children.
    static const std::vector<std::string>& HumanoidBones();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// ------------------------------------------------------------------------------------------------ UiPainter

struct UiPainterSettings {
    std::string iconDir;  ///< folder of SVG icons: sprite "coin" is iconDir/coin.svg (empty: none)
    std::string fontDir = "/usr/share/fonts";  ///< where the Noto and DejaVu fonts are looked for
    int iconSize = 128;                        ///< pixels of the longer side an icon is rasterised at
};

/// Draws the UI canvases of a world (platform/ui) over the 3D view: the meshes the UI builds (images,
/// nine slices, fills, raw images, per-vertex colours) with their sprites, and texts shaped with HarfBuzz
/// and FriBidi from FreeType glyphs. Installs the process's ui::TextEngine.
class UiPainter {
public:
    /// Installs the text engine (FreeType, HarfBuzz, FriBidi) that ui::Text measures and lays out with, once
    /// for the process, unless another one is installed. A program calls it before building its UI, so that
    /// texts measure the same with or without a screen; a UiPainter calls it too.
    static void InstallTextEngine(const std::string& fontDir = "/usr/share/fonts");

    explicit UiPainter(World& world, UiPainterSettings settings = {});
    ~UiPainter();
    UiPainter(const UiPainter&) = delete;
    UiPainter& operator=(const UiPainter&) = delete;

    /// Adds the canvases in drawing order to `list`, for a screen of the given pixels.
    void Paint(OverlayList& list, int screenWidth, int screenHeight);
    /// Sprites by name: SVG icons from iconDir are rasterised the first time they are asked for; pictures
    /// added here take precedence.
    void AddSprite(std::string name, TexturePtr texture);
    TexturePtr FindSprite(std::string_view name);
    /// Sprites by name for every painter of the process, made at run time (a downloaded avatar): an
    /// ui::Sprite naming one shows this texture, ahead of the painters' own sprites and icons. Setting a
    /// name again replaces its texture; a null texture removes the name. Safe from any thread.
    static void SetNamedSprite(const std::string& name, TexturePtr texture);
    /// The texture set under a name by SetNamedSprite; null when there is none.
    static TexturePtr NamedSprite(std::string_view name);
    /// Pixel size of a sprite's picture ((0, 0) when there is none): what ui::Sprite::rect should span,
    /// and what nine-slice borders are measured in.
    Vector2 SpriteSize(std::string_view name);

    /// The id under which the UI refers to a texture (RawImage::texture, Sprite::texture); 0 for null.
    static uint32_t TextureId(const TexturePtr& texture);
    /// The texture of an id while something still holds it; null otherwise.
    static TexturePtr FindTexture(uint32_t id);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

/// Rasterises an SVG file (librsvg) to RGBA with the longer side `size` pixels; empty when it cannot.
Image RasterizeSvg(const std::string& path, int size, std::string* error = nullptr);
/// The same from SVG text.
Image RasterizeSvgData(std::string_view svg, int size, std::string* error = nullptr);

// ------------------------------------------------------------------------------------------- Offscreen

struct OffscreenSettings {
    bool gles = false;  ///< a GLES 3.0 context instead of desktop GL 3.3 core
};

/// A GL context without a window or display (EGL on Mesa's surfaceless platform, or a pbuffer).
/// Draw into a render target (Renderer::SetScreenTarget).
class OffscreenContext {
public:
    /// Null (with the reason) when no such context can be made on this machine.
    static std::unique_ptr<OffscreenContext> Create(const OffscreenSettings& settings, std::string* why);
    ~OffscreenContext();
    bool MakeCurrent();
    bool isGles() const;

    struct Impl;

private:
    explicit OffscreenContext(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine
