// Textures, materials and the built-in procedural pictures.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>

#include "platform/render/render.h"

namespace engine {

namespace {

// Shared source of texture ids. It starts at 1, so the first texture gets id 1, and being atomic
// it gives textures built on different threads different ids.
std::atomic<uint64_t> g_nextTextureId{1};

// Clamps x to the span from e0 to e1 as t from 0 to 1, then bends t so the slope is zero at both
// ends. e0 and e1 must differ because their difference is the divisor. Smooth(0.5, 0.72, 0.61) has
// t = 0.5 and returns 0.5.
float Smooth(float e0, float e1, float x) {
    float t = Mathf::Clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// Unsigned arithmetic wraps by definition, so the products may overflow. The same inputs give the
// same value on each run, which keeps the pictures repeatable.
uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

/// Value noise that wraps every `period` cells horizontally and vertically.
float Noise(float x, float y, int period, uint32_t seed) {
    int xi = static_cast<int>(std::floor(x)), yi = static_cast<int>(std::floor(y));
    float fx = x - xi, fy = y - yi;
    auto cell = [&](int cx, int cy) {
        cx = ((cx % period) + period) % period;
        cy = ((cy % period) + period) % period;
        return static_cast<float>(Hash(static_cast<uint32_t>(cx), static_cast<uint32_t>(cy), seed) & 0xFFFF) /
               65535.0f;
    };
    float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    float a = cell(xi, yi), b = cell(xi + 1, yi), c = cell(xi, yi + 1), d = cell(xi + 1, yi + 1);
    return (a + (b - a) * sx) + ((c + (d - c) * sx) - (a + (b - a) * sx)) * sy;
}

Image Radial(int size, const std::function<Color32(float r, float x, float y)>& f) {
    Image img(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float fx = (static_cast<float>(x) + 0.5f) / size * 2 - 1,
                  fy = (static_cast<float>(y) + 0.5f) / size * 2 - 1;
            img.Set(x, y, f(std::sqrt(fx * fx + fy * fy), fx, fy));
        }
    return img;
}

uint8_t U8(float v) {
    return static_cast<uint8_t>(std::lround(Mathf::Clamp01(v) * 255));
}

Image MakeBuiltIn(std::string_view name) {
    if (name == "dot")
        return Radial(64, [](float r, float, float) {
            float a = 1 - Smooth(0.0f, 1.0f, r);
            return Color32{255, 255, 255, U8(a * a)};
        });
    if (name == "spark")
        return Radial(64, [](float r, float x, float y) {
            float rays = std::exp(-std::fabs(x) * 18) * (1 - std::fabs(y)) +
                         std::exp(-std::fabs(y) * 18) * (1 - std::fabs(x));
            float core = std::pow(std::max(0.0f, 1 - r * 2.2f), 2.0f);
            return Color32{255, 255, 255, U8(rays + core)};
        });
    if (name == "streak")
        return Radial(32, [](float, float x, float y) {
            float a = std::exp(-x * x * 10) * (1 - y * y);
            return Color32{255, 255, 255, U8(a)};
        });
    if (name == "ring")
        return Radial(64, [](float r, float, float) {
            float a = std::exp(-(r - 0.75f) * (r - 0.75f) * 120);
            return Color32{255, 255, 255, U8(a)};
        });
    if (name == "smoke")
        return Radial(64, [](float r, float x, float y) {
            float n = Noise((x + 1) * 4, (y + 1) * 4, 8, 7);
            float a = (1 - Smooth(0.3f, 1.0f, r)) * (0.6f + 0.4f * n);
            return Color32{255, 255, 255, U8(a * 0.8f)};
        });
    if (name == "blob")
        return Radial(64, [](float r, float, float) {
            float a = 1 - Smooth(0.35f, 1.0f, r);
            return Color32{0, 0, 0, U8(a)};
        });
    if (name == "clouds") {
        // Wraps horizontally (the sky's longitude); cloud cover fades out towards the zenith in the shader.
        Image img(256, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 256; ++x) {
                float fx = static_cast<float>(x) / 256 * 16, fy = static_cast<float>(y) / 64 * 4;
                float n = 0.55f * Noise(fx, fy, 16, 3) + 0.3f * Noise(fx * 2, fy * 2, 32, 5) +
                          0.15f * Noise(fx * 4, fy * 4, 64, 9);
                float a = Smooth(0.5f, 0.72f, n);
                img.Set(x, y, {255, 255, 255, U8(a)});
            }
        return img;
    }
    if (name == "windows") {
        // One storey of a facade: wall, two windows; some windows lit.
        Image img(64, 64, {255, 255, 255, 255});
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                int cx = x % 32, cy = y % 32;
                bool glass = cx >= 6 && cx < 26 && cy >= 8 && cy < 26;
                if (!glass) continue;
                bool lit = Hash(static_cast<uint32_t>(x / 32), static_cast<uint32_t>(y / 32), 11) % 5 == 0;
                float shine = (cx + cy) % 14 < 2 ? 0.12f : 0.0f;
                Color32 c = lit ? Color32{255, 238, 170, 255}
                                : Color32{U8(0.45f + shine), U8(0.62f + shine), U8(0.80f + shine), 255};
                img.Set(x, y, c);
            }
        return img;
    }
    if (name == "road") {
        // Asphalt with a dashed lane line in the middle (one tile along z).
        Image img(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                float n = Noise(x * 0.5f, y * 0.5f, 32, 13) * 0.08f;
                uint8_t g = U8(0.36f + n);
                bool line = (x >= 30 && x < 34 && y < 40);
                img.Set(x, y, line ? Color32{240, 240, 230, 255} : Color32{g, g, U8(0.38f + n), 255});
            }
        return img;
    }
    if (name == "stripes") {
        Image img(32, 32);
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 32; ++x)
                img.Set(x, y, ((x + y) / 8) % 2 ? Color32{255, 255, 255, 255} : Color32{220, 40, 40, 255});
        return img;
    }
    if (name == "checker") {
        Image img(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                img.Set(x, y, (x + y) % 2 ? Color32{255, 255, 255, 255} : Color32{200, 200, 200, 255});
        return img;
    }
    return Image(4, 4, {255, 255, 255, 255});  // "white" and anything unknown
}

}  // namespace

Texture::Texture() : id_(g_nextTextureId++) {}

std::shared_ptr<Texture> Texture::FromImage(Image image, TextureFilter filter, TextureWrap wrap,
                                            bool mipmaps) {
    auto t = std::make_shared<Texture>();
    t->filter = filter;
    t->wrap = wrap;
    t->mipmaps = mipmaps;
    t->SetImage(std::move(image));
    return t;
}

std::shared_ptr<Texture> Texture::RenderTarget(int width, int height) {
    auto t = std::make_shared<Texture>();
    // Must be set before Resize, which does nothing on a texture without this flag.
    t->renderTarget_ = true;
    t->Resize(width, height);
    return t;
}

void Texture::SetImage(Image image) {
    if (renderTarget_) return;
    if (image.rgba.size() != static_cast<size_t>(std::max(image.width, 0)) * std::max(image.height, 0) * 4)
        image = Image(1, 1, {255, 0, 255, 255});
    width_ = image.width;
    height_ = image.height;
    image_ = std::move(image);
    ++version_;
    regionCount_ = 0;
}

void Texture::UpdateRegion(const Image& from, Region r) {
    if (renderTarget_ || from.width != width_ || from.height != height_ ||
        from.rgba.size() != image_.rgba.size())
        return;
    const int x0 = std::clamp(r.x, 0, width_), y0 = std::clamp(r.y, 0, height_);
    const int x1 = std::clamp(r.x + std::max(r.width, 0), x0, width_);
    const int y1 = std::clamp(r.y + std::max(r.height, 0), y0, height_);
    if (x1 == x0 || y1 == y0) return;
    const size_t row = static_cast<size_t>(width_) * 4;
    for (int y = y0; y < y1; ++y) {
        const size_t at = static_cast<size_t>(y) * row + static_cast<size_t>(x0) * 4;
        std::memcpy(&image_.rgba[at], &from.rgba[at], static_cast<size_t>(x1 - x0) * 4);
    }
    ++version_;
    if (regionCount_ == kRegionsKept) {
        std::move(regions_.begin() + 1, regions_.end(), regions_.begin());
        --regionCount_;
    }
    regions_[regionCount_++] = {version_, Region{x0, y0, x1 - x0, y1 - y0}};
}

bool Texture::ChangedSince(uint32_t version, Region& changed) const {
    if (version >= version_) {
        changed = {};
        return true;
    }
    // Every version after `version` must be one of the remembered boxes.
    if (regionCount_ == 0 || regions_[0].first > version + 1) return false;
    int x0 = width_, y0 = height_, x1 = 0, y1 = 0;
    for (size_t i = 0; i < regionCount_; ++i) {
        const auto& [madeVersion, r] = regions_[i];
        if (madeVersion <= version) continue;
        x0 = std::min(x0, r.x);
        y0 = std::min(y0, r.y);
        x1 = std::max(x1, r.x + r.width);
        y1 = std::max(y1, r.y + r.height);
    }
    changed = {x0, y0, x1 - x0, y1 - y0};
    return true;
}

// Sizes are held within 1 to 8192, so a request for 0 gives 1. The version rises even if the size
// is unchanged.
void Texture::Resize(int width, int height) {
    if (!renderTarget_) return;
    width_ = std::clamp(width, 1, 8192);
    height_ = std::clamp(height, 1, 8192);
    ++version_;
}

// Replaces the value in place if the name exists, so each name is stored once and the first match
// in GetFloat is the only one.
void Material::SetFloat(std::string_view n, float value) {
    for (auto& [k, v] : floats_)
        if (k == n) {
            v = value;
            return;
        }
    floats_.emplace_back(std::string(n), value);
}

float Material::GetFloat(std::string_view n, float fallback) const {
    for (auto& [k, v] : floats_)
        if (k == n) return v;
    return fallback;
}

void Material::SetColor(std::string_view n, Color value) {
    // This name is kept in the `color` member and not in the list. GetColor makes the same
    // exception, and both must stay in step.
    if (n == "_Color") {
        color = value;
        return;
    }
    for (auto& [k, v] : colors_)
        if (k == n) {
            v = value;
            return;
        }
    colors_.emplace_back(std::string(n), value);
}

Color Material::GetColor(std::string_view n, Color fallback) const {
    if (n == "_Color") return color;
    for (auto& [k, v] : colors_)
        if (k == n) return v;
    return fallback;
}

namespace Materials {

// Unlit, Transparent and BlobShadow are all built on this one, so a change here reaches them too.
MaterialPtr Lit(Color color, TexturePtr texture) {
    auto m = std::make_shared<Material>();
    m->name = "Lit";
    m->color = color;
    m->mainTexture = std::move(texture);
    return m;
}

MaterialPtr Unlit(Color color, TexturePtr texture) {
    auto m = Lit(color, std::move(texture));
    m->name = "Unlit";
    m->shader = ShaderKind::Unlit;
    return m;
}

MaterialPtr Transparent(Color color, TexturePtr texture) {
    auto m = Unlit(color, std::move(texture));
    m->name = "Transparent";
    m->blend = BlendMode::Alpha;
    // Without depth writes, a see-through surface does not block things drawn later behind it.
    m->depthWrite = false;
    m->renderQueue = 3000;
    return m;
}

MaterialPtr BlobShadow(float opacity) {
    auto m = Transparent({0, 0, 0, opacity}, BuiltInTexture("blob"));
    m->name = "BlobShadow";
    m->renderQueue = 2600;  // after the ground, before other transparent things
    return m;
}

MaterialPtr Sky(Color top, Color horizon, Color ground) {
    auto m = std::make_shared<Material>();
    m->name = "Sky";
    m->shader = ShaderKind::Sky;
    m->SetColor("_TopColor", top);
    m->SetColor("_HorizonColor", horizon);
    m->SetColor("_GroundColor", ground);
    m->SetFloat("_Rotation", 0);
    m->mainTexture = BuiltInTexture("clouds");
    m->fog = false;
    m->curved = false;
    m->depthWrite = false;
    m->renderQueue = 1000;
    return m;
}

// An unknown `look` still works, as BuiltInTexture then supplies a plain white picture.
MaterialPtr Particle(std::string_view look, BlendMode blend) {
    auto m = std::make_shared<Material>();
    m->name = "Particle";
    m->shader = ShaderKind::Particle;
    m->mainTexture = BuiltInTexture(look);
    m->blend = blend;
    m->depthWrite = false;
    m->cull = CullMode::Off;
    m->renderQueue = 3100;
    return m;
}

TexturePtr BuiltInTexture(std::string_view name) {
    static std::mutex mutex;
    static std::map<std::string, TexturePtr, std::less<>> cache;
    std::lock_guard lock(mutex);
    auto it = cache.find(name);
    if (it != cache.end()) return it->second;
    bool repeat =
        name == "clouds" || name == "windows" || name == "road" || name == "stripes" || name == "checker";
    TexturePtr t = Texture::FromImage(MakeBuiltIn(name), TextureFilter::Linear,
                                      repeat ? TextureWrap::Repeat : TextureWrap::Clamp, repeat);
    cache.emplace(std::string(name), t);
    return t;
}

}  // namespace Materials

}  // namespace engine
