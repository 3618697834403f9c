// Graphics: the mesh of images and raw images, texts and their colour tags, vertex-colour modifiers.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>

#include "platform/ui/detail/ui_detail.h"
#include "platform/ui/ui.h"

namespace engine::ui {

using detail::IsProperty;

// --------------------------------------------------------------------------------------------- Rich text

namespace {

struct NamedColor {
    std::string_view name;
    // Packed as 0xRRGGBB with no alpha; ParseColorValue shifts the channels out and makes each
    // named colour opaque.
    uint32_t rgb;
};
// The colour names texts may use in tags.
constexpr std::array<NamedColor, 23> kColorNames{{
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

// ASCII tag and colour names are compared byte by byte. The cast to unsigned char matters because
// std::tolower is undefined for negative values, which UTF-8 bytes would give where char is
// signed.
bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// Needs at <= text.size(): the subtraction is unsigned and would wrap for a larger position.
// Checking the remaining length first lets a prefix cut off by the end of the text give false.
bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
    return text.size() - at >= prefix.size() && EqualsNoCase(text.substr(at, prefix.size()), prefix);
}

// Returns -1 for anything that is not a hex digit, so callers can test the sign.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// Accepts a colour name in any case, #RRGGBB or #RRGGBBAA, optionally inside one pair of matching
// quotes. For example "#ff000080" gives the bytes 255, 0, 0, 128. Anything else gives nullopt,
// including short hex forms and values with spaces around them, which lets ParseRichText keep the
// tag as text.
std::optional<Color> ParseColorValue(std::string_view value) {
    // The length test stops a lone quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    if (!value.empty() && value[0] == '#') {
        std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
        // Alpha starts at 255, so the six-digit form, which fills three bytes, comes out opaque.
        uint8_t bytes[4] = {0, 0, 0, 255};
        for (size_t i = 0; i < hex.size(); i += 2) {
            // The length is 6 or 8 here, so hex[i + 1] is in range on each step.
            int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
            if (hi < 0 || lo < 0) return std::nullopt;
            bytes[i / 2] = static_cast<uint8_t>(hi * 16 + lo);
        }
        return Color32(bytes[0], bytes[1], bytes[2], bytes[3]).ToColor();
    }
    for (const NamedColor& n : kColorNames)
        if (EqualsNoCase(value, n.name))
            return Color32(static_cast<uint8_t>(n.rgb >> 16), static_cast<uint8_t>(n.rgb >> 8),
                           static_cast<uint8_t>(n.rgb), 255)
                .ToColor();
    return std::nullopt;
}

RichText ParseRichText(std::string_view text, Color baseColor, bool richText) {
    RichText out;
    std::vector<Color> stack;
    std::string current;
    int line = 0;
    auto flush = [&] {
        if (current.empty()) return;
        TextRun run;
        run.text = std::move(current);
        current.clear();
        run.line = line;
        run.tagged = !stack.empty();
        if (run.tagged) {
            run.color = stack.back();
            run.color.a *= baseColor.a;
        } else {
            run.color = baseColor;
        }
        out.plain += run.text;
        out.runs.push_back(std::move(run));
    };
    size_t i = 0;
    while (i < text.size()) {
        char c = text[i];
        if (c == '\n' || (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) {
            flush();
            out.plain += '\n';
            ++line;
            i += c == '\r' ? 2 : 1;
            continue;
        }
        if (richText && c == '<') {
            if (StartsWithNoCase(text, i, "<color=")) {
                size_t close = text.find('>', i);
                size_t nextOpen = text.find('<', i + 1);
                if (close != std::string_view::npos &&
                    (nextOpen == std::string_view::npos || close < nextOpen)) {
                    std::string_view value = text.substr(i + 7, close - (i + 7));
                    if (auto color = ParseColorValue(value)) {
                        flush();
                        stack.push_back(*color);
                        i = close + 1;
                        continue;
                    }
                }
            } else if (StartsWithNoCase(text, i, "</color>") && !stack.empty()) {
                flush();
                stack.pop_back();
                i += 8;
                continue;
            }
        }
        current += c;
        ++i;
    }
    flush();
    out.lineCount = line + 1;
    return out;
}

// ------------------------------------------------------------------------------------------------ UTF-8

namespace detail {

std::string CleanUtf8(std::string_view text, bool keepNewlines) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        auto b = static_cast<unsigned char>(text[i]);
        uint32_t cp = 0;
        size_t len = 0;
        if (b < 0x80) {
            cp = b;
            len = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            len = 4;
        }
        bool valid = len > 0 && i + len <= text.size();
        for (size_t k = 1; valid && k < len; ++k) {
            auto cb = static_cast<unsigned char>(text[i + k]);
            if ((cb & 0xC0) != 0x80)
                valid = false;
            else
                cp = (cp << 6) | (cb & 0x3F);
        }
        if (valid) {
            // Overlong forms, surrogates and values past U+10FFFF are not characters.
            if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
                (cp >= 0xD800 && cp <= 0xDFFF))
                valid = false;
        }
        if (!valid) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        bool control = cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp <= 0x9F);
        if (!control || (keepNewlines && cp == '\n')) out.append(text.substr(i, len));
        i += len;
    }
    return out;
}

// Returns how many bytes the first count characters take, without cutting a sequence in half. For
// "a", a two-byte character and "b", a count of 2 gives 3. A count beyond the end gives the full
// size.
size_t Utf8PrefixBytes(std::string_view text, size_t count) {
    size_t i = 0, n = 0;
    while (i < text.size() && n < count) {
        // Stepping over the first byte unconditionally guarantees progress even if the text begins
        // with a continuation byte.
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
        ++n;
    }
    return i;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters in valid
// UTF-8.
size_t Utf8Length(std::string_view text) {
    size_t n = 0;
    for (char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace detail

// ----------------------------------------------------------------------------------------------- Graphic

RectTransform* Graphic::rectTransform() const {
    return detail::OwnRect(*this, rect_, rectGeneration_);
}

void Graphic::OnEnable() {
    detail::Enlist(*gameObject(), &detail::ObjectEntry::graphics, this);
}
void Graphic::OnDisable() {
    detail::Delist(*gameObject(), &detail::ObjectEntry::graphics, this);
}
void Graphic::OnDestroy() {
    detail::Forget(*gameObject());
}

float Graphic::GroupAlpha() const {
    float a = 1;
    detail::ForEachGroup(*gameObject(), [&](const CanvasGroup& g) { a *= Mathf::Clamp01(g.alpha); });
    return a;
}

// Covers tint and group alpha only. The graphic's own color is already in the vertices from
// PopulateMesh, and adding it here would apply it twice.
Color Graphic::RenderMultiplier() const {
    Color m = tint;
    m.a *= GroupAlpha();
    return m;
}

// Rebuilds the mesh from empty, so the caller can reuse one UIMesh. Enabled modifiers then run in
// component order, each working on what the one before left, so reordering components can change
// the result.
void Graphic::BuildMesh(UIMesh& out) const {
    out.Clear();
    PopulateMesh(out);
    for (const auto& c : gameObject()->components()) {
        auto* modifier = dynamic_cast<MeshModifier*>(c.get());
        if (modifier && c->isActiveAndEnabled()) modifier->ModifyMesh(out);
    }
}

void Graphic::PopulateMesh(UIMesh& out) const {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->LocalRect();
    Color32 c = Color32::From(color);
    out.AddQuad({{r.x, r.y, 0}, c, {0, 0}}, {{r.x, r.yMax(), 0}, c, {0, 1}},
                {{r.xMax(), r.yMax(), 0}, c, {1, 1}}, {{r.xMax(), r.y, 0}, c, {1, 0}});
}

// Tests the rectangle, not the mesh, so the undrawn part of a partly filled image still counts as
// hit.
bool Graphic::HitTest(Vector2 screen) const {
    RectTransform* rt = rectTransform();
    return rt && rt->ContainsScreenPoint(screen);
}

// The result says whether the property was recognised, so a derived class can try its own names
// first and pass the rest on to here. Values are stored without clamping.
bool Graphic::SetAnimatedFloat(std::string_view property, float value) {
    std::string_view t = TypeName();
    if (IsProperty(property, t, "color.r")) return color.r = value, true;
    if (IsProperty(property, t, "color.g")) return color.g = value, true;
    if (IsProperty(property, t, "color.b")) return color.b = value, true;
    if (IsProperty(property, t, "color.a") || IsProperty(property, t, "alpha")) return color.a = value, true;
    return false;
}

// ------------------------------------------------------------------------------------------------- Image

void Image::SetFillAmount(float amount) {
    // NaN is ignored and the previous amount kept, so PopulateMesh can rely on a value from 0 to
    // 1.
    if (std::isnan(amount)) return;
    fillAmount_ = Mathf::Clamp01(amount);
}

Vector2 Image::PreferredSize() const {
    // A negative size means no preference; GetLayoutSizes skips it.
    if (!sprite) return {-1, -1};
    return sprite.rect.size();
}

bool Image::SetAnimatedFloat(std::string_view property, float value) {
    if (IsProperty(property, "Image", "fillAmount")) {
        SetFillAmount(value);
        return true;
    }
    return Graphic::SetAnimatedFloat(property, value);
}

namespace {

// Derives the UV from where the point lies within r: with r.x 10 and width 100, x = 35 gives u =
// 0.25. A side of zero length gives 0 instead of a division by zero.
UIVertex Vert(Rect r, float x, float y, Color32 c) {
    float u = r.width != 0 ? (x - r.x) / r.width : 0;
    float v = r.height != 0 ? (y - r.y) / r.height : 0;
    return {{x, y, 0}, c, {u, v}};
}

// UVs are measured against full while the corners come from part, so a partial fill crops the
// picture instead of squeezing it.
void AddRectQuad(UIMesh& out, Rect full, Rect part, Color32 c) {
    out.AddQuad(Vert(full, part.x, part.y, c), Vert(full, part.x, part.yMax(), c),
                Vert(full, part.xMax(), part.yMax(), c), Vert(full, part.xMax(), part.y, c));
}

// Where a ray from `c` (inside or on the edge of `r`) at angle `a` leaves the rectangle.
Vector2 RayToEdge(Rect r, Vector2 c, float a) {
    float dx = std::cos(a), dy = std::sin(a);
    float best = std::numeric_limits<float>::max();
    auto consider = [&](float t) {
        // Distances near zero belong to an edge that c itself lies on, which happens for fans from
        // a corner or a side. Taking them would end the ray where it starts.
        if (t > 1e-6f && t < best) best = t;
    };
    // Directions almost parallel to a side are skipped, since rounding leaves cos and sin slightly
    // off zero and the division would give a meaningless huge distance.
    if (dx > 1e-7f) consider((r.xMax() - c.x) / dx);
    if (dx < -1e-7f) consider((r.x - c.x) / dx);
    if (dy > 1e-7f) consider((r.yMax() - c.y) / dy);
    if (dy < -1e-7f) consider((r.y - c.y) / dy);
    if (best == std::numeric_limits<float>::max()) return c;
    // The clamp removes rounding error that could put the point just outside the rectangle.
    return {std::clamp(c.x + dx * best, r.x, r.xMax()), std::clamp(c.y + dy * best, r.y, r.yMax())};
}

// A fan from `c` over the angles a0 .. a0 + sweep (radians; negative = clockwise), cut by the rectangle.
void AddFan(UIMesh& out, Rect r, Vector2 c, float a0, float sweep, Color32 color) {
    const float twoPi = 2 * kPi;
    float dir = sweep < 0 ? -1.0f : 1.0f;
    float span = std::fabs(sweep);
    // Each entry pairs an outline point with its angular distance from a0, measured in the
    // direction of the sweep. Rectangle corners inside the sweep join the two end points so that
    // the triangles follow the outline. For a 100 by 100 square, a fan from the bottom left
    // starting at 90 degrees and sweeping -67.5 gets (0, 100), the corner (100, 100) and about
    // (100, 41): two triangles.
    std::vector<std::pair<float, Vector2>> points{{0.0f, RayToEdge(r, c, a0)}};
    const Vector2 corners[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
    for (Vector2 k : corners) {
        Vector2 d = k - c;
        // A corner that coincides with the centre has no direction.
        if (d.Magnitude() < 1e-6f) continue;
        // fmod keeps the sign of its input, hence the correction below. Going clockwise from -90
        // degrees, a corner at 135 gives -225, which becomes 135.
        float u = std::fmod((std::atan2(d.y, d.x) - a0) * dir, twoPi);
        if (u < 0) u += twoPi;
        // Corners at either end are left out because the end rays already supply those points;
        // repeating them would add triangles with no area.
        if (u > 1e-5f && u < span - 1e-5f) points.push_back({u, k});
    }
    points.push_back({span, RayToEdge(r, c, a0 + sweep)});
    // Corners were added in a fixed order, but the fan needs them in sweep order or its triangles
    // would overlap.
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Indices are offset by the vertices already in the mesh.
    auto base = static_cast<uint32_t>(out.vertices.size());
    out.vertices.push_back(Vert(r, c.x, c.y, color));
    for (const auto& p : points) out.vertices.push_back(Vert(r, p.second.x, p.second.y, color));
    for (uint32_t i = 1; i < points.size(); ++i) {
        out.indices.push_back(base);
        out.indices.push_back(base + i);
        out.indices.push_back(base + i + 1);
    }
}

}  // namespace

void Image::PopulateMesh(UIMesh& out) const {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->LocalRect();
    Color32 c = Color32::From(color);
    if (type == ImageType::Sliced && sprite && sprite.border != SpriteBorder{}) {
        float ppu = pixelsPerUnit > 0 ? pixelsPerUnit : 1;
        float l = sprite.border.left / ppu, rr = sprite.border.right / ppu;
        float b = sprite.border.bottom / ppu, t = sprite.border.top / ppu;
        // Borders wider than the element shrink in proportion.
        if (l + rr > r.width && l + rr > 0) {
            float k = r.width / (l + rr);
            l *= k;
            rr *= k;
        }
        if (b + t > r.height && b + t > 0) {
            float k = r.height / (b + t);
            b *= k;
            t *= k;
        }
        float sw = sprite.rect.width > 0 ? sprite.rect.width : 1,
              sh = sprite.rect.height > 0 ? sprite.rect.height : 1;
        const float xs[4] = {r.x, r.x + l, r.xMax() - rr, r.xMax()};
        const float ys[4] = {r.y, r.y + b, r.yMax() - t, r.yMax()};
        const float us[4] = {0, sprite.border.left / sw, 1 - sprite.border.right / sw, 1};
        const float vs[4] = {0, sprite.border.bottom / sh, 1 - sprite.border.top / sh, 1};
        for (int iy = 0; iy < 3; ++iy)
            for (int ix = 0; ix < 3; ++ix) {
                if (xs[ix + 1] <= xs[ix] || ys[iy + 1] <= ys[iy]) continue;
                out.AddQuad({{xs[ix], ys[iy], 0}, c, {us[ix], vs[iy]}},
                            {{xs[ix], ys[iy + 1], 0}, c, {us[ix], vs[iy + 1]}},
                            {{xs[ix + 1], ys[iy + 1], 0}, c, {us[ix + 1], vs[iy + 1]}},
                            {{xs[ix + 1], ys[iy], 0}, c, {us[ix + 1], vs[iy]}});
            }
        return;
    }
    if (type != ImageType::Filled) {
        AddRectQuad(out, r, r, c);
        return;
    }
    float f = fillAmount_;
    if (f <= 0) return;
    const float deg = kDeg2Rad;
    switch (fillMethod) {
        case FillMethod::Horizontal: {
            Rect part = r;
            part.width = r.width * f;
            if (fillOrigin == 1) part.x = r.xMax() - part.width;
            AddRectQuad(out, r, part, c);
            return;
        }
        case FillMethod::Vertical: {
            Rect part = r;
            part.height = r.height * f;
            if (fillOrigin == 1) part.y = r.yMax() - part.height;
            AddRectQuad(out, r, part, c);
            return;
        }
        case FillMethod::Radial90: {
            if (f >= 1) return AddRectQuad(out, r, r, c);
            const Vector2 corner[4] = {{r.x, r.y}, {r.x, r.yMax()}, {r.xMax(), r.yMax()}, {r.xMax(), r.y}};
            const float bisector[4] = {45, -45, -135, 135};
            int o = std::clamp(fillOrigin, 0, 3);
            float start = fillClockwise ? bisector[o] + 45 : bisector[o] - 45;
            float sweep = (fillClockwise ? -90.0f : 90.0f) * f;
            AddFan(out, r, corner[o], start * deg, sweep * deg, c);
            return;
        }
        case FillMethod::Radial180: {
            if (f >= 1) return AddRectQuad(out, r, r, c);
            Vector2 mid = r.center();
            const Vector2 edge[4] = {{mid.x, r.y}, {r.x, mid.y}, {mid.x, r.yMax()}, {r.xMax(), mid.y}};
            const float normal[4] = {90, 0, -90, 180};
            int o = std::clamp(fillOrigin, 0, 3);
            float start = fillClockwise ? normal[o] + 90 : normal[o] - 90;
            float sweep = (fillClockwise ? -180.0f : 180.0f) * f;
            AddFan(out, r, edge[o], start * deg, sweep * deg, c);
            return;
        }
        case FillMethod::Radial360: {
            if (f >= 1) return AddRectQuad(out, r, r, c);
            const float origin[4] = {-90, 0, 90, 180};
            int o = std::clamp(fillOrigin, 0, 3);
            float sweep = (fillClockwise ? -360.0f : 360.0f) * f;
            AddFan(out, r, r.center(), origin[o] * deg, sweep * deg, c);
            return;
        }
    }
}

void RawImage::PopulateMesh(UIMesh& out) const {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Rect r = rt->LocalRect();
    Color32 c = Color32::From(color);
    Rect uv = uvRect;
    out.AddQuad({{r.x, r.y, 0}, c, {uv.x, uv.y}}, {{r.x, r.yMax(), 0}, c, {uv.x, uv.yMax()}},
                {{r.xMax(), r.yMax(), 0}, c, {uv.xMax(), uv.yMax()}},
                {{r.xMax(), r.y, 0}, c, {uv.xMax(), uv.y}});
}

// -------------------------------------------------------------------------------------------------- Text

namespace {
// Not owned: whoever sets the engine must keep it alive until another engine or null replaces it.
TextEngine* g_textEngine = nullptr;
}

void SetTextEngine(TextEngine* engine) {
    g_textEngine = engine;
}
TextEngine* GetTextEngine() {
    return g_textEngine;
}

void Text::SetText(std::string text) {
    text_ = std::move(text);
}

// Parses again only when the text, colour or richText flag differs from the last parse. The colour
// is part of the key because the runs store finished colours. The returned reference points at the
// cache, so a later call after a change alters what it refers to.
const RichText& Text::Parsed() const {
    if (!parsedValid_ || parsedFrom_ != text_ || !(parsedColor_ == color) || parsedRich_ != richText) {
        parsed_ = ParseRichText(text_, color, richText);
        parsedFrom_ = text_;
        parsedColor_ = color;
        parsedRich_ = richText;
        parsedValid_ = true;
    }
    return parsed_;
}

// Without an engine the size is -1, which layout ignores. When wrapping, the answer depends on the
// element's present width, so the width has to be settled before the height is asked for;
// LayoutPass::Run finishes the horizontal axis first.
Vector2 Text::PreferredSize() const {
    if (!g_textEngine) return {-1, -1};
    float wrap = 0;
    if (horizontalOverflow == HorizontalWrapMode::Wrap)
        if (RectTransform* rt = rectTransform()) wrap = rt->Size().x;
    return g_textEngine->PreferredSize(*this, Parsed(), wrap);
}

void Text::PopulateMesh(UIMesh& out) const {
    RectTransform* rt = rectTransform();
    if (!g_textEngine || !rt || text_.empty()) return;
    g_textEngine->BuildMesh(*this, Parsed(), rt->LocalRect(), out);
}

bool Text::SetAnimatedFloat(std::string_view property, float value) {
    if (IsProperty(property, "Text", "fontSize")) {
        // Clamping before rounding keeps the value within int range. A non-finite value is
        // ignored, yet the property still counts as handled.
        if (std::isfinite(value)) fontSize = Mathf::RoundToInt(std::clamp(value, 0.0f, 10000.0f));
        return true;
    }
    return Graphic::SetAnimatedFloat(property, value);
}

}  // namespace engine::ui
