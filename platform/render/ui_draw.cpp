// Drawing the UI canvases: each element's mesh (built by the UI model) moved to screen pixels, coloured by
// its tint and group alpha, textured by its sprite, raw image or the text atlas, clipped by its masks.
#include <filesystem>
#include <mutex>
#include <unordered_map>

#include "platform/log/log.h"
#include "platform/render/detail/text_engine.h"
#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace engine {

namespace {

// Entries are weak, so being listed here does not keep a texture alive. The mutex guards the map
// in both TextureId and FindTexture.
struct TextureRegistry {
    std::mutex mutex;
    std::unordered_map<uint32_t, std::weak_ptr<Texture>> byId;
};
TextureRegistry& Textures() {
    static TextureRegistry r;
    return r;
}

struct NameHash {
    using is_transparent = void;
    size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};
struct NamedSprites {
    std::mutex mutex;
    std::unordered_map<std::string, TexturePtr, NameHash, std::equal_to<>> byName;
};
NamedSprites& Named() {
    static NamedSprites n;
    return n;
}

}  // namespace

// Turns a texture into the plain number that UI elements store, and notes it so that FindTexture
// can turn the number back. Null gives 0, which FindTexture maps back to null. Passing the same
// texture again just overwrites its entry.
uint32_t UiPainter::TextureId(const TexturePtr& texture) {
    if (!texture) return 0;
    auto id = static_cast<uint32_t>(texture->id());
    auto& r = Textures();
    std::lock_guard lock(r.mutex);
    r.byId[id] = texture;
    // Dead entries are swept out only once the map has passed 4096: with 4097 entries of which
    // 4000 have expired, 97 remain. The one just added stays, because the caller still holds its
    // texture.
    if (r.byId.size() > 4096) std::erase_if(r.byId, [](const auto& e) { return e.second.expired(); });
    return id;
}

TexturePtr UiPainter::FindTexture(uint32_t id) {
    if (id == 0) return nullptr;
    auto& r = Textures();
    std::lock_guard lock(r.mutex);
    auto it = r.byId.find(id);
    // An entry can outlive its texture; lock() then gives null, the same answer as for an unknown
    // id.
    return it == r.byId.end() ? nullptr : it->second.lock();
}

struct UiPainter::Impl {
    World& world;
    UiPainterSettings settings;
    std::unordered_map<std::string, TexturePtr> sprites;
    std::unordered_map<std::string, bool> missing;  // names already reported
    detail::TextEngineImpl* text = nullptr;         // the shared one
    // Scratch buffers, refilled for every graphic drawn; nothing in them is meant to last beyond
    // the AddTriangles call.
    ui::UIMesh mesh;
    std::vector<OverlayVertex> verts;
    std::vector<ui::Canvas*> canvases;  // kept between frames so painting allocates nothing

    Impl(World& w, UiPainterSettings s) : world(w), settings(std::move(s)) {}

    TexturePtr Sprite(const std::string& name) {
        if (TexturePtr named = NamedSprite(name)) return named;
        auto it = sprites.find(name);
        if (it != sprites.end()) return it->second;
        TexturePtr tex;
        if (!settings.iconDir.empty() && name.find("..") == std::string::npos &&
            name.find('/') == std::string::npos) {
            std::filesystem::path file = std::filesystem::path(settings.iconDir) / (name + ".svg");
            std::error_code ec;
            if (std::filesystem::exists(file, ec)) {
                std::string error;
                Image img = RasterizeSvg(file.string(), settings.iconSize, &error);
                if (!img.empty())
                    tex = Texture::FromImage(std::move(img), TextureFilter::Linear, TextureWrap::Clamp, true);
                else
                    LogWarning("ui: icon ", file.string(), ": ", error);
            }
        }
        if (!tex && !missing[name]) {
            missing[name] = true;
            LogWarning("ui: no sprite named '", name, "'");
        }
        sprites[name] = tex;
        return tex;
    }
};

namespace {

/// The process's one text engine, made on first use and kept to the end (texts measure the same way with
/// and without a screen).
detail::TextEngineImpl& SharedTextEngine(const std::string& fontDir) {
    // The font folder of the first call decides; the argument of later calls is ignored.
    static detail::TextEngineImpl* engine = new detail::TextEngineImpl(fontDir);
    return *engine;
}

}  // namespace

void UiPainter::InstallTextEngine(const std::string& fontDir) {
    detail::TextEngineImpl& engine = SharedTextEngine(fontDir);
    // An engine that is already installed stays, so a program may set its own before the first
    // painter is made.
    if (!ui::GetTextEngine()) ui::SetTextEngine(&engine);
}

UiPainter::UiPainter(World& world, UiPainterSettings settings) : impl_(new Impl(world, std::move(settings))) {
    // Settings were moved into impl_ above, so they are read from there and not from the emptied
    // parameter.
    impl_->text = &SharedTextEngine(impl_->settings.fontDir);
    InstallTextEngine(impl_->settings.fontDir);
}

UiPainter::~UiPainter() = default;

void UiPainter::SetNamedSprite(const std::string& name, TexturePtr texture) {
    NamedSprites& n = Named();
    std::lock_guard lock(n.mutex);
    if (texture)
        n.byName[name] = std::move(texture);
    else
        n.byName.erase(name);
}

TexturePtr UiPainter::NamedSprite(std::string_view name) {
    NamedSprites& n = Named();
    std::lock_guard lock(n.mutex);
    auto it = n.byName.find(name);
    return it == n.byName.end() ? nullptr : it->second;
}

void UiPainter::AddSprite(std::string name, TexturePtr texture) {
    impl_->sprites[std::move(name)] = std::move(texture);
}

TexturePtr UiPainter::FindSprite(std::string_view name) {
    return impl_->Sprite(std::string(name));
}

// Size in texture pixels, or zero when there is no such sprite. Asking can load the icon, since it
// goes through the same lookup as painting.
Vector2 UiPainter::SpriteSize(std::string_view name) {
    TexturePtr t = FindSprite(name);
    return t ? Vector2{static_cast<float>(t->width()), static_cast<float>(t->height())} : Vector2{};
}

void UiPainter::Paint(OverlayList& list, int screenWidth, int screenHeight) {
    Impl& im = *impl_;
    bool haveEvents = ui::EventSystem::Of(im.world) != nullptr;
    ui::Canvas::RootCanvases(im.world, im.canvases);
    for (ui::Canvas* canvas : im.canvases) {
        Vector2 size{static_cast<float>(screenWidth), static_cast<float>(screenHeight)};
        if (!haveEvents && !(canvas->screenSize() == size)) canvas->SetScreenSize(size);
        // With an event system the layout is brought up to date at the end of every frame.
        if (!haveEvents) canvas->UpdateLayout();
        ui::VisitDrawOrder(*canvas, [&](GameObject& go) {
            for (const auto& comp : go.components()) {
                auto* g = dynamic_cast<ui::Graphic*>(comp.get());
                if (!g || !g->isActiveAndEnabled()) continue;
                Color mult = g->RenderMultiplier();
                if (mult.a <= 0.001f) continue;
                im.mesh.Clear();
                g->BuildMesh(im.mesh);
                if (im.mesh.vertices.empty() || im.mesh.indices.empty()) continue;

                TexturePtr tex;
                ui::Rect uvRect{0, 0, 1, 1};
                bool pixelRect = false;
                if (auto* image = dynamic_cast<ui::Image*>(g)) {
                    const ui::Sprite& sp = image->sprite;
                    if (sp.texture)
                        tex = FindTexture(sp.texture);
                    else if (!sp.name.empty())
                        tex = im.Sprite(sp.name);
                    if (tex && sp.rect.width > 0 && sp.rect.height > 0) {
                        uvRect = sp.rect;
                        pixelRect = true;
                    }
                } else if (auto* raw = dynamic_cast<ui::RawImage*>(g)) {
                    tex = FindTexture(raw->texture);
                    if (!tex) continue;  // a raw image shows its texture or nothing
                } else if (dynamic_cast<ui::Text*>(g)) {
                    tex = im.text->Atlas();
                }
                float uScale = uvRect.width, vScale = uvRect.height, uOff = uvRect.x, vOff = uvRect.y;
                if (pixelRect && tex) {
                    float tw = static_cast<float>(std::max(1, tex->width())),
                          th = static_cast<float>(std::max(1, tex->height()));
                    uScale /= tw;
                    vScale /= th;
                    uOff /= tw;
                    vOff /= th;
                }

                // Clip by the masks above (their screen rectangles intersected).
                std::array<int, 4> clip{0, 0, -1, -1};
                float cx0 = -1e9f, cy0 = -1e9f, cx1 = 1e9f, cy1 = 1e9f;
                bool clipped = false;
                for (const Transform* t = &go.transform(); t; t = t->Parent()) {
                    auto* mask = t->gameObject()->GetComponent<ui::RectMask>();
                    if (!mask || !mask->isActiveAndEnabled()) continue;
                    auto* rt = t->gameObject()->GetComponent<ui::RectTransform>();
                    if (!rt) continue;
                    ui::Rect r = rt->ScreenRect();
                    cx0 = std::max(cx0, r.x);
                    cy0 = std::max(cy0, r.y);
                    cx1 = std::min(cx1, r.xMax());
                    cy1 = std::min(cy1, r.yMax());
                    clipped = true;
                }
                if (clipped) {
                    if (cx1 <= cx0 || cy1 <= cy0) continue;
                    clip = {static_cast<int>(std::floor(cx0)), static_cast<int>(std::floor(cy0)),
                            static_cast<int>(std::ceil(cx1 - std::floor(cx0))),
                            static_cast<int>(std::ceil(cy1 - std::floor(cy0)))};
                }

                const Matrix4x4& m = go.transform().LocalToWorldMatrix();
                im.verts.clear();
                for (const ui::UIVertex& v : im.mesh.vertices) {
                    Vector3 p = m.MultiplyPoint(v.position);
                    Color c = v.color.ToColor();
                    OverlayVertex o;
                    o.x = p.x;
                    o.y = p.y;
                    o.u = uOff + v.uv.x * uScale;
                    o.v = vOff + v.uv.y * vScale;
                    o.color = Color32::From({c.r * mult.r, c.g * mult.g, c.b * mult.b, c.a * mult.a});
                    im.verts.push_back(o);
                }
                list.AddTriangles(tex, im.verts, im.mesh.indices, clip);
            }
            return true;
        });
    }
}

}  // namespace engine
