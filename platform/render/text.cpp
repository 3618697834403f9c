// Texts: fonts with fallback chains, bidi paragraphs, shaping, line breaking, alignment and a glyph atlas.
//
// A paragraph (one line of the rich text) is split into code points with their run colours, given bidi
// levels by FriBidi, and cut into shaping runs of one level and one font (the first font of the chain that
// has the character; marks and spaces stay with the character before). Each run is shaped by HarfBuzz
// with the whole paragraph as context, so that Arabic letters join across colour changes. Lines are broken
// at spaces (and between CJK characters) by the logical advances, then each line's runs are put in visual
// order (bidi rule L2) and placed.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <fribidi.h>
#include <hb.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <unordered_map>

#include "platform/log/log.h"
#include "platform/render/detail/text_engine.h"

namespace engine::detail {

namespace {

// Turns a text component and its parsed runs into textured quads, and keeps the glyph images those
// quads sample. BuildMesh gets glyph positions in canvas units from Layout, fetches atlas slots
// from Glyph at the on-screen pixel size, and then writes the quads; PreferredSize needs Layout
// alone. Faces, font chains, the atlas and finished meshes live in one Impl and are reused between
// calls. Newly drawn glyphs reach the texture when Atlas() runs after the meshes are built. The
// atlas generation ties each cached mesh to the atlas its uvs were computed for.
constexpr int kAtlasStart = 1024;
// The atlas doubles from the start size up to this one; once it is full at this size, it is
// emptied and filled again.
constexpr int kAtlasMax = 2048;

std::u32string DecodeUtf8(std::string_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp = 0xFFFD;
        // The lead byte gives the sequence length: 0xC3 >> 5 is 6, so two bytes follow the
        // pattern. A stray continuation byte or a sequence cut off by the end of the string yields
        // 0xFFFD and advances one byte, so the loop always moves on.
        int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + static_cast<size_t>(n) > s.size()) {
            ++i;
            out.push_back(0xFFFD);
            continue;
        }
        if (n == 1) {
            cp = c;
        } else {
            // The mask keeps the payload bits of the lead byte. For C3 A9, 0xC3 & 0x1F is 3, and
            // (3 << 6) | 0x29 gives 0xE9.
            cp = c & (0x7F >> n);
            bool ok = true;
            for (int k = 1; k < n; ++k) {
                unsigned char d = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
                if ((d >> 6) != 2) ok = false;
                cp = (cp << 6) | (d & 0x3F);
            }
            if (!ok) cp = 0xFFFD;
        }
        i += static_cast<size_t>(n);
        out.push_back(cp);
    }
    return out;
}

bool IsCjk(char32_t c) {
    return (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) || (c >= 0xF900 && c <= 0xFAFF) ||
           (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFF);
}
bool IsSpace(char32_t c) {
    return c == 0x20 || c == 0x3000 || c == 0xA0 || c == '\t';
}
/// Marks and joiners that belong with the character before them.
bool IsAttached(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0x064B && c <= 0x065F) || c == 0x0670 ||
           (c >= 0x06D6 && c <= 0x06ED) || (c >= 0x1AB0 && c <= 0x1AFF) || (c >= 0x1DC0 && c <= 0x1DFF) ||
           (c >= 0x20D0 && c <= 0x20FF) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xFE20 && c <= 0xFE2F) ||
           c == 0x200C || c == 0x200D;
}

// A plain record that is copied into the faces vector. It has no destructor of its own; Impl
// releases the two handles.
struct Face {
    std::string path;
    int index = 0;
    FT_Face ft = nullptr;
    hb_font_t* hb = nullptr;
    float upem = 1000;
    float ascender = 0, descender = 0, lineGap = 0;  // font units
    // Pixel size last set on the FreeType face, which holds one current size at a time; -1 forces
    // the first call to set it.
    int sizeSet = -1;
};

// Everything that changes a glyph's bitmap. The same glyph at another pixel size or style takes
// its own atlas slot, while colour is left out because it is applied per vertex.
struct GlyphKey {
    int font;
    uint32_t glyph;
    int px;
    int style;
    bool operator==(const GlyphKey&) const = default;
};
struct GlyphKeyHash {
    size_t operator()(const GlyphKey& k) const {
        return (static_cast<size_t>(k.glyph) * 73856093u) ^ (static_cast<size_t>(k.font) * 19349663u) ^
               (static_cast<size_t>(k.px) * 83492791u) ^ static_cast<size_t>(k.style);
    }
};
struct GlyphSlot {
    int x = 0, y = 0, w = 0, h = 0;  // atlas pixels (rows from the top)
    int left = 0, top = 0;           // bearing in pixels
};

struct ShapedGlyph {
    int font;
    uint32_t glyph;
    // Index into the paragraph's code points, not into the run, so it can address the colour,
    // advance and line range directly.
    uint32_t cluster;
    float advance;  // canvas units
    float dx, dy;
};

struct Run {
    int start, end;  // code points [start, end)
    int level;
    int font;
    std::vector<ShapedGlyph> glyphs;  // visual order within the run
};

}  // namespace

struct TextEngineImpl::Impl {
    std::string fontDir;
    FT_Library ft = nullptr;
    std::vector<Face> faces;
    // Failures are remembered too, so a font that cannot be opened is tried once and not on every
    // layout.
    std::map<std::pair<std::string, int>, int> faceByKey;  // (path, index) -> faces slot, -1 when unloadable
    std::map<std::string, std::string> fileIndex;          // file name -> path under fontDir
    bool indexed = false;
    std::map<std::pair<std::string, int>, std::vector<int>> chains;  // requested font -> face chain
    std::map<std::string, bool> reported;

    // Atlas.
    Image atlas;
    TexturePtr atlasTexture;
    bool atlasDirty = true;  // the whole atlas is new (emptied or grown)
    // The box of glyphs added since the atlas texture was last brought up to date (x0 > x1: none).
    int changedX0 = INT_MAX, changedY0 = INT_MAX, changedX1 = 0, changedY1 = 0;
    int shelfX = 1, shelfY = 1, shelfH = 0;
    uint32_t atlasGeneration = 1;
    uint32_t resets = 0;  // times the atlas was emptied (slots handed out before are gone)
    std::unordered_map<GlyphKey, GlyphSlot, GlyphKeyHash> glyphs;

    // Laid-out meshes by their inputs.
    struct CachedMesh {
        ui::UIMesh mesh;
        uint32_t generation;
    };
    std::unordered_map<std::string, CachedMesh> meshCache;
    hb_buffer_t* buffer = nullptr;

    // HarfBuzz fonts and FreeType faces go before the FreeType library, because FT_Done_FreeType
    // would also destroy faces that are still open and leave their handles dangling.
    ~Impl() {
        if (buffer) hb_buffer_destroy(buffer);
        for (Face& f : faces) {
            if (f.hb) hb_font_destroy(f.hb);
            if (f.ft) FT_Done_Face(f.ft);
        }
        if (ft) FT_Done_FreeType(ft);
    }

    std::string FindFile(const std::string& name) {
        std::error_code ec;
        if (name.find('/') != std::string::npos)
            return std::filesystem::exists(name, ec) ? name : std::string();
        if (!indexed) {
            indexed = true;
            for (auto it = std::filesystem::recursive_directory_iterator(fontDir, ec);
                 !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
                if (it->is_regular_file(ec))
                    fileIndex.emplace(it->path().filename().string(), it->path().string());
        }
        auto it = fileIndex.find(name);
        return it == fileIndex.end() ? std::string() : it->second;
    }

    int LoadFace(const std::string& path, int index) {
        auto key = std::make_pair(path, index);
        if (auto it = faceByKey.find(key); it != faceByKey.end()) return it->second;
        int slot = -1;
        FT_Face face = nullptr;
        if (!path.empty() && ft && FT_New_Face(ft, path.c_str(), index, &face) == 0) {
            hb_blob_t* blob = hb_blob_create_from_file(path.c_str());
            hb_face_t* hface = hb_face_create(blob, static_cast<unsigned>(index));
            hb_blob_destroy(blob);
            Face f;
            f.path = path;
            f.index = index;
            f.ft = face;
            f.hb = hb_font_create(hface);
            hb_face_destroy(hface);
            f.upem = face->units_per_EM > 0 ? static_cast<float>(face->units_per_EM) : 1000.0f;
            hb_font_set_scale(f.hb, static_cast<int>(f.upem), static_cast<int>(f.upem));
            // OS/2 typographic metrics where the font has them (HarfBuzz reads them).
            hb_font_extents_t ext{};
            if (hb_font_get_h_extents(f.hb, &ext)) {
                f.ascender = static_cast<float>(ext.ascender);
                f.descender = static_cast<float>(ext.descender);
                f.lineGap = static_cast<float>(ext.line_gap);
            } else {
                f.ascender = face->ascender;
                f.descender = face->descender;
                f.lineGap = static_cast<float>(face->height - face->ascender + face->descender);
            }
            slot = static_cast<int>(faces.size());
            faces.push_back(f);
        } else if (!reported[path]) {
            reported[path] = true;
            LogWarning("text: cannot open font ", path.empty() ? std::string("(none)") : path, " face ",
                       index);
        }
        faceByKey[key] = slot;
        return slot;
    }

    /// The requested face first, then faces that cover Latin, Cyrillic, Vietnamese, Arabic and CJK.
    const std::vector<int>& Chain(const ui::Font& font) {
        auto key = std::make_pair(font.name, font.face);
        if (auto it = chains.find(key); it != chains.end()) return it->second;
        std::vector<int> chain;
        auto add = [&](const std::string& file, int index) {
            std::string path = FindFile(file);
            if (path.empty()) return;
            int slot = LoadFace(path, index);
            if (slot >= 0 && std::find(chain.begin(), chain.end(), slot) == chain.end())
                chain.push_back(slot);
        };
        std::string lower = font.name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        bool bold = lower.find("bold") != std::string::npos;
        if (!font.name.empty()) {
            add(font.name, font.face);
            if (chain.empty() && !reported["font:" + font.name]) {
                reported["font:" + font.name] = true;
                LogWarning("text: font ", font.name, " not found; using Noto Sans");
            }
        }
        int cjkFace = lower.find("cjk") != std::string::npos ? std::clamp(font.face, 0, 4) : 0;
        add(bold ? "NotoSans-Bold.ttf" : "NotoSans-Regular.ttf", 0);
        add(bold ? "NotoSansArabic-Bold.ttf" : "NotoSansArabic-Regular.ttf", 0);
        add(bold ? "NotoSansCJK-Bold.ttc" : "NotoSansCJK-Regular.ttc", cjkFace);
        add(bold ? "DejaVuSans-Bold.ttf" : "DejaVuSans.ttf", 0);
        return chains.emplace(key, std::move(chain)).first->second;
    }

    bool HasGlyph(int face, char32_t c) {
        hb_codepoint_t g = 0;
        return hb_font_get_nominal_glyph(faces[static_cast<size_t>(face)].hb, c, &g) && g != 0;
    }

    void ResetAtlas(int size) {
        // All pixels are white with zero alpha. Glyph writes only the alpha byte, so colour comes
        // from the vertices alone and filtering at glyph edges does not mix in a dark fringe.
        atlas = Image(size, size, {255, 255, 255, 0});
        glyphs.clear();
        shelfX = shelfY = 1;
        shelfH = 0;
        ++atlasGeneration;
        ++resets;
        // Cached meshes hold uvs of slots that no longer exist, so they have to go together with
        // the glyph map.
        meshCache.clear();
        atlasDirty = true;
    }

    /// Places a w x h box in the atlas; false when it is full.
    bool Allocate(int w, int h, int& x, int& y) {
        if (atlas.empty()) ResetAtlas(kAtlasStart);
        if (shelfX + w + 1 > atlas.width) {
            shelfX = 1;
            shelfY += shelfH + 1;
            shelfH = 0;
        }
        if (shelfY + h + 1 > atlas.height || w + 2 > atlas.width) return false;
        x = shelfX;
        y = shelfY;
        shelfX += w + 1;
        shelfH = std::max(shelfH, h);
        return true;
    }

    /// The atlas slot of a glyph, rasterised on first use; null when it cannot be drawn.
    const GlyphSlot* Glyph(int font, uint32_t glyph, int px, int style) {
        GlyphKey key{font, glyph, px, style};
        if (auto it = glyphs.find(key); it != glyphs.end()) return &it->second;
        Face& f = faces[static_cast<size_t>(font)];
        if (f.sizeSet != px) {
            FT_Set_Pixel_Sizes(f.ft, 0, static_cast<FT_UInt>(px));
            f.sizeSet = px;
        }
        if (FT_Load_Glyph(f.ft, glyph, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return nullptr;
        FT_GlyphSlot gs = f.ft->glyph;
        if (gs->format == FT_GLYPH_FORMAT_OUTLINE) {
            if (style & 1) FT_Outline_Embolden(&gs->outline, px * 3);  // 26.6 units: about px/20 pixels
            if (style & 2) {
                FT_Matrix shear{0x10000, 0x3000, 0, 0x10000};
                FT_Outline_Transform(&gs->outline, &shear);
            }
        }
        if (FT_Render_Glyph(gs, FT_RENDER_MODE_NORMAL) != 0) return nullptr;
        const FT_Bitmap& bm = gs->bitmap;
        GlyphSlot slot;
        slot.w = static_cast<int>(bm.width);
        slot.h = static_cast<int>(bm.rows);
        slot.left = gs->bitmap_left;
        slot.top = gs->bitmap_top;
        if (slot.w > 0 && slot.h > 0) {
            if (!Allocate(slot.w, slot.h, slot.x, slot.y)) {
                // Full: grow once, else start over (cached layouts are dropped with it).
                int size = atlas.width < kAtlasMax ? atlas.width * 2 : kAtlasMax;
                if (size > atlas.width) {
                    Image bigger(size, size, {255, 255, 255, 0});
                    for (int y = 0; y < atlas.height; ++y)
                        std::memcpy(&bigger.rgba[static_cast<size_t>(y) * size * 4],
                                    &atlas.rgba[static_cast<size_t>(y) * atlas.width * 4],
                                    static_cast<size_t>(atlas.width) * 4);
                    atlas = std::move(bigger);
                    ++atlasGeneration;  // uvs change with the size
                    meshCache.clear();
                    shelfX = 1;
                    shelfY += shelfH + 1;
                    shelfH = 0;
                } else {
                    ResetAtlas(kAtlasMax);
                }
                if (!Allocate(slot.w, slot.h, slot.x, slot.y)) return nullptr;
            }
            for (int y = 0; y < slot.h; ++y)
                for (int x = 0; x < slot.w; ++x) {
                    uint8_t a = bm.buffer[static_cast<ptrdiff_t>(y) * bm.pitch + x];
                    atlas.rgba[(static_cast<size_t>(slot.y + y) * atlas.width +
                                static_cast<size_t>(slot.x + x)) *
                                   4 +
                               3] = a;
                }
            changedX0 = std::min(changedX0, slot.x);
            changedY0 = std::min(changedY0, slot.y);
            changedX1 = std::max(changedX1, slot.x + slot.w);
            changedY1 = std::max(changedY1, slot.y + slot.h);
        }
        return &glyphs.emplace(key, slot).first->second;
    }

    // ------------------------------------------------------------------------------------------ layout

    TextLayout Layout(const ui::Font& font, ui::FontStyle style, int fontSize, float lineSpacing,
                      const ui::RichText& parsed, float wrapWidth, ui::TextAnchor alignment, float boxWidth,
                      bool byDirection) {
        TextLayout out;
        out.fontSize = fontSize;
        const std::vector<int>& chain = Chain(font);
        if (chain.empty() || fontSize <= 0) return out;
        const Face& primary = faces[static_cast<size_t>(chain[0])];
        float scale = static_cast<float>(fontSize) / primary.upem;
        out.lineHeight = (primary.ascender - primary.descender + primary.lineGap) * scale * lineSpacing;
        float ascent = primary.ascender * scale;
        (void)style;

        int lineCount = std::max(1, parsed.lineCount);
        std::vector<std::vector<const ui::TextRun*>> paragraphs(static_cast<size_t>(lineCount));
        for (const ui::TextRun& r : parsed.runs)
            if (r.line >= 0 && r.line < lineCount) paragraphs[static_cast<size_t>(r.line)].push_back(&r);

        int outLine = 0;
        for (const auto& para : paragraphs) {
            std::u32string cps;
            std::vector<Color> colors;
            for (const ui::TextRun* r : para) {
                std::u32string part = DecodeUtf8(r->text);
                for (char32_t c : part) {
                    if (c < 0x20 && c != '\t') continue;
                    cps.push_back(c);
                    colors.push_back(r->color);
                }
            }
            int n = static_cast<int>(cps.size());
            if (n == 0) {
                out.lineWidths.push_back(0);
                ++outLine;
                continue;
            }
            // Bidi levels.
            std::vector<FriBidiCharType> types(static_cast<size_t>(n));
            std::vector<FriBidiBracketType> brackets(static_cast<size_t>(n));
            std::vector<FriBidiLevel> levels(static_cast<size_t>(n), 0);
            const FriBidiChar* text = reinterpret_cast<const FriBidiChar*>(cps.data());
            fribidi_get_bidi_types(text, n, types.data());
            fribidi_get_bracket_types(text, n, types.data(), brackets.data());
            FriBidiParType base = FRIBIDI_PAR_ON;
            if (!fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), n, &base, levels.data()))
                std::fill(levels.begin(), levels.end(), 0);
            bool rtlPara = FRIBIDI_IS_RTL(base);
            if (rtlPara) ++out.rtlParagraphs;

            // Font per code point.
            std::vector<int> fontOf(static_cast<size_t>(n), chain[0]);
            for (int i = 0; i < n; ++i) {
                char32_t c = cps[static_cast<size_t>(i)];
                if (i > 0 &&
                    (IsAttached(c) || (IsSpace(c) && HasGlyph(fontOf[static_cast<size_t>(i - 1)], c)))) {
                    fontOf[static_cast<size_t>(i)] = fontOf[static_cast<size_t>(i - 1)];
                    continue;
                }
                int chosen = chain[0];
                for (int f : chain)
                    if (HasGlyph(f, c)) {
                        chosen = f;
                        break;
                    }
                fontOf[static_cast<size_t>(i)] = chosen;
            }
            // Runs of one level and one font, shaped with the paragraph as context.
            std::vector<Run> runs;
            for (int i = 0; i < n;) {
                int j = i + 1;
                while (j < n && levels[static_cast<size_t>(j)] == levels[static_cast<size_t>(i)] &&
                       fontOf[static_cast<size_t>(j)] == fontOf[static_cast<size_t>(i)])
                    ++j;
                runs.push_back({i, j, levels[static_cast<size_t>(i)], fontOf[static_cast<size_t>(i)], {}});
                i = j;
            }
            std::vector<float> advance(static_cast<size_t>(n), 0.0f);  // logical advance per code point
            for (Run& run : runs) {
                Face& f = faces[static_cast<size_t>(run.font)];
                float s = static_cast<float>(fontSize) / f.upem;
                if (!buffer) buffer = hb_buffer_create();
                hb_buffer_clear_contents(buffer);
                hb_buffer_add_utf32(buffer, reinterpret_cast<const uint32_t*>(cps.data()), n,
                                    static_cast<unsigned>(run.start), run.end - run.start);
                hb_buffer_set_direction(buffer, (run.level & 1) ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
                hb_buffer_guess_segment_properties(buffer);
                hb_shape(f.hb, buffer, nullptr, 0);
                unsigned count = 0;
                hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buffer, &count);
                hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buffer, &count);
                for (unsigned k = 0; k < count; ++k) {
                    ShapedGlyph g{run.font,
                                  info[k].codepoint,
                                  info[k].cluster,
                                  pos[k].x_advance * s,
                                  pos[k].x_offset * s,
                                  pos[k].y_offset * s};
                    run.glyphs.push_back(g);
                    if (g.cluster < static_cast<uint32_t>(n)) advance[g.cluster] += g.advance;
                }
            }

            // Line breaks by logical advances.
            std::vector<std::pair<int, int>> lines;  // [start, end) code points
            if (wrapWidth > 0) {
                int start = 0;
                while (start < n) {
                    float w = 0;
                    int lastBreak = -1;  // break before this index
                    int i = start;
                    for (; i < n; ++i) {
                        char32_t c = cps[static_cast<size_t>(i)];
                        if (i > start && (IsSpace(c) || IsCjk(c) || IsCjk(cps[static_cast<size_t>(i - 1)])))
                            lastBreak = i;
                        if (!IsSpace(c) && w + advance[static_cast<size_t>(i)] > wrapWidth + 0.01f &&
                            i > start)
                            break;
                        w += advance[static_cast<size_t>(i)];
                    }
                    if (i >= n) {
                        lines.push_back({start, n});
                        break;
                    }
                    int cut = lastBreak > start ? lastBreak : i;
                    lines.push_back({start, cut});
                    start = cut;
                    while (start < n && IsSpace(cps[static_cast<size_t>(start)]))
                        ++start;  // spaces at a break vanish
                }
            } else {
                lines.push_back({0, n});
            }

            for (auto [a, b] : lines) {
                // Runs of this line in visual order (L2: reverse sequences at each level from the highest
                // down to the lowest odd level).
                std::vector<int> order;
                int maxLevel = 0, minOdd = 255;
                for (int r = 0; r < static_cast<int>(runs.size()); ++r) {
                    const Run& run = runs[static_cast<size_t>(r)];
                    if (run.end <= a || run.start >= b) continue;
                    order.push_back(r);
                    maxLevel = std::max(maxLevel, run.level);
                    if (run.level & 1) minOdd = std::min(minOdd, run.level);
                }
                for (int level = maxLevel; level >= minOdd && level > 0; --level) {
                    for (size_t i = 0; i < order.size();) {
                        if (runs[static_cast<size_t>(order[i])].level >= level) {
                            size_t j = i;
                            while (j < order.size() && runs[static_cast<size_t>(order[j])].level >= level)
                                ++j;
                            std::reverse(order.begin() + static_cast<ptrdiff_t>(i),
                                         order.begin() + static_cast<ptrdiff_t>(j));
                            i = j;
                        } else {
                            ++i;
                        }
                    }
                }
                // Trailing spaces (in logical order) do not count for alignment.
                int trimEnd = b;
                while (trimEnd > a && IsSpace(cps[static_cast<size_t>(trimEnd - 1)])) --trimEnd;
                float pen = 0;
                size_t firstGlyph = out.glyphs.size();
                for (int r : order) {
                    for (const ShapedGlyph& g : runs[static_cast<size_t>(r)].glyphs) {
                        if (static_cast<int>(g.cluster) < a || static_cast<int>(g.cluster) >= trimEnd)
                            continue;
                        PlacedGlyph p;
                        p.font = g.font;
                        p.glyph = g.glyph;
                        p.cluster = g.cluster;
                        p.line = outLine;
                        p.x = pen + g.dx;
                        p.y = g.dy;
                        p.color = colors[std::min(static_cast<size_t>(g.cluster), colors.size() - 1)];
                        out.glyphs.push_back(p);
                        pen += g.advance;
                    }
                }
                float lineWidth = pen;
                out.width = std::max(out.width, lineWidth);
                out.lineWidths.push_back(lineWidth);
                // Horizontal alignment within boxWidth (left edge at 0).
                int column = static_cast<int>(alignment) % 3;
                if (byDirection && rtlPara) column = 2 - column;
                float shift = column == 0   ? 0
                              : column == 1 ? (boxWidth - lineWidth) * 0.5f
                                            : boxWidth - lineWidth;
                float baseline = -ascent - static_cast<float>(outLine) * out.lineHeight;
                for (size_t k = firstGlyph; k < out.glyphs.size(); ++k) {
                    out.glyphs[k].x += shift;
                    out.glyphs[k].y += baseline;
                }
                ++outLine;
            }
        }
        out.height = static_cast<float>(outLine) * out.lineHeight;
        return out;
    }
};

TextEngineImpl::TextEngineImpl(std::string fontDir) : impl_(new Impl) {
    impl_->fontDir = fontDir.empty() ? "/usr/share/fonts" : std::move(fontDir);
    if (FT_Init_FreeType(&impl_->ft) != 0) {
        // With a null library LoadFace fails for every font, chains stay empty and Layout returns
        // no glyphs, so the engine keeps running without text.
        impl_->ft = nullptr;
        LogError("text: FreeType does not start");
    }
}

TextEngineImpl::~TextEngineImpl() = default;

TextLayout TextEngineImpl::Layout(const ui::Font& font, ui::FontStyle style, int fontSize, float lineSpacing,
                                  const ui::RichText& parsed, float wrapWidth, ui::TextAnchor alignment,
                                  float boxWidth, bool byDirection) {
    return impl_->Layout(font, style, fontSize, lineSpacing, parsed, wrapWidth, alignment, boxWidth,
                         byDirection);
}

// Gives the file of the first face in the chain, which is a fallback font when the requested one
// could not be loaded, or an empty string when there is no face at all.
std::string TextEngineImpl::ResolvedFontPath(const ui::Font& font) {
    const auto& chain = impl_->Chain(font);
    return chain.empty() ? std::string() : impl_->faces[static_cast<size_t>(chain[0])].path;
}

TexturePtr TextEngineImpl::Atlas() {
    Impl& im = *impl_;
    if (im.atlas.empty()) im.ResetAtlas(kAtlasStart);
    if (!im.atlasTexture) im.atlasTexture = Texture::FromImage(Image(1, 1, {255, 255, 255, 0}));
    const bool sameSize =
        im.atlasTexture->width() == im.atlas.width && im.atlasTexture->height() == im.atlas.height;
    if (im.atlasDirty || !sameSize) {
        im.atlasTexture->SetImage(im.atlas);
    } else if (im.changedX0 < im.changedX1 && im.changedY0 < im.changedY1) {
        // New glyphs only: their rows are copied and sent, not the whole atlas.
        im.atlasTexture->UpdateRegion(
            im.atlas, {im.changedX0, im.changedY0, im.changedX1 - im.changedX0, im.changedY1 - im.changedY0});
    }
    im.atlasDirty = false;
    im.changedX0 = im.changedY0 = INT_MAX;
    im.changedX1 = im.changedY1 = 0;
    return im.atlasTexture;
}

namespace {

int StyleBits(ui::FontStyle s) {
    switch (s) {
        case ui::FontStyle::Bold:
            return 1;
        case ui::FontStyle::Italic:
            return 2;
        case ui::FontStyle::BoldAndItalic:
            return 3;
        default:
            return 0;
    }
}

// Estimates how many screen pixels one canvas unit covers, so that glyphs are rasterised at the
// size they appear. The canvas's own transform scale is divided out because ScaleFactor is already
// counted: factor 1.5, text scale 3 and canvas scale 1.5 give 1.5 * 2 = 3. Values that are tiny or
// not finite fall back to 1.
float ScaleOf(const ui::Text& text) {
    auto* rt = text.rectTransform();
    ui::Canvas* canvas = rt ? rt->RootCanvas() : nullptr;
    float s = canvas ? canvas->ScaleFactor() : 1.0f;
    // The text's own scale (and its parents') also enlarges it on screen.
    Vector3 ls = text.transform().LossyScale();
    float own = std::max(std::fabs(ls.x), std::fabs(ls.y));
    if (canvas) {
        Vector3 cs = canvas->transform().LossyScale();
        float c = std::max(std::fabs(cs.x), std::fabs(cs.y));
        if (c > 1e-6f) own /= c;
    }
    s *= own > 1e-3f ? own : 1.0f;
    return std::isfinite(s) && s > 0.05f ? s : 1.0f;
}

template <class T>
void Put(std::string& key, const T& v) {
    // Appends the raw bytes, so it suits plain values only; a type holding a pointer would be
    // compared by address and not by content.
    key.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace

void TextEngineImpl::BuildMesh(const ui::Text& text, const ui::RichText& parsed, ui::Rect rect,
                               ui::UIMesh& out) {
    Impl& im = *impl_;
    if (parsed.runs.empty()) return;
    float scale = ScaleOf(text);
    bool wrap = text.horizontalOverflow == ui::HorizontalWrapMode::Wrap;
    bool truncate = text.verticalOverflow == ui::VerticalWrapMode::Truncate;

    std::string key = text.text();
    key.push_back('\0');
    key += text.font.name;
    Put(key, text.font.face);
    Put(key, text.fontSize);
    Put(key, text.fontStyle);
    Put(key, text.alignment);
    Put(key, text.alignByDirection);
    Put(key, text.lineSpacing);
    Put(key, text.richText);
    Put(key, wrap);
    Put(key, truncate);
    Put(key, text.resizeTextForBestFit);
    Put(key, text.resizeTextMinSize);
    Put(key, text.resizeTextMaxSize);
    Put(key, rect);
    Put(key, scale);
    for (const ui::TextRun& r : parsed.runs) Put(key, r.color);
    if (auto it = im.meshCache.find(key);
        it != im.meshCache.end() && it->second.generation == im.atlasGeneration) {
        out.vertices.insert(out.vertices.end(), it->second.mesh.vertices.begin(),
                            it->second.mesh.vertices.end());
        uint32_t base = static_cast<uint32_t>(out.vertices.size() - it->second.mesh.vertices.size());
        for (uint32_t i : it->second.mesh.indices) out.indices.push_back(base + i);
        return;
    }

    float wrapWidth = wrap ? std::max(1.0f, rect.width) : 0.0f;
    int size = std::clamp(text.fontSize, 1, 500);
    TextLayout layout;
    if (text.resizeTextForBestFit) {
        // The largest size between the limits whose lines fit the rectangle.
        int lo = std::max(1, text.resizeTextMinSize), hi = std::max(lo, text.resizeTextMaxSize);
        int best = lo;
        while (lo <= hi) {
            int mid = (lo + hi) / 2;
            TextLayout l = im.Layout(text.font, text.fontStyle, mid, text.lineSpacing, parsed, wrapWidth,
                                     text.alignment, rect.width, text.alignByDirection);
            bool fits = l.height <= rect.height + 0.5f && (wrap || l.width <= rect.width + 0.5f);
            if (fits) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        size = best;
    }
    layout = im.Layout(text.font, text.fontStyle, size, text.lineSpacing, parsed, wrapWidth, text.alignment,
                       rect.width, text.alignByDirection);

    // Lines that do not fit are dropped when truncating (the first line always shows).
    int visibleLines = static_cast<int>(layout.lineWidths.size());
    if (truncate && layout.lineHeight > 0)
        visibleLines = std::max(
            1,
            std::min(visibleLines, static_cast<int>(std::floor((rect.height + 0.5f) / layout.lineHeight))));
    float shownHeight = static_cast<float>(visibleLines) * layout.lineHeight;
    int row = static_cast<int>(text.alignment) / 3;  // 0 upper, 1 middle, 2 lower
    float top = row == 0   ? rect.yMax()
                : row == 1 ? rect.y + (rect.height + shownHeight) * 0.5f
                           : rect.y + shownHeight;

    ui::UIMesh mesh;
    int px = std::clamp(static_cast<int>(std::lround(static_cast<float>(size) * scale)), 2, 400);
    float inv = static_cast<float>(size) / static_cast<float>(px);  // canvas units per atlas pixel
    int style = StyleBits(text.fontStyle);
    // Glyphs go into the atlas first: it may grow, which changes every uv.
    std::vector<const GlyphSlot*> slots(layout.glyphs.size(), nullptr);
    for (int attempt = 0; attempt < 2; ++attempt) {
        uint32_t resets = im.resets;
        for (size_t i = 0; i < layout.glyphs.size(); ++i)
            if (layout.glyphs[i].line < visibleLines)
                slots[i] = im.Glyph(layout.glyphs[i].font, layout.glyphs[i].glyph, px, style);
        if (resets == im.resets) break;  // else the atlas was emptied on the way: place them all again
    }
    uint32_t generation = im.atlasGeneration;
    float aw = static_cast<float>(im.atlas.width), ah = static_cast<float>(im.atlas.height);
    for (size_t i = 0; i < layout.glyphs.size(); ++i) {
        const PlacedGlyph& g = layout.glyphs[i];
        const GlyphSlot* s = slots[i];
        if (!s || s->w == 0 || g.line >= visibleLines) continue;
        // Snap the pen to whole atlas pixels so glyphs stay crisp at the reference scale.
        float x0 = rect.x + std::round(g.x / inv) * inv + static_cast<float>(s->left) * inv;
        float y1 = top + std::round(g.y / inv) * inv + static_cast<float>(s->top) * inv;
        float x1 = x0 + static_cast<float>(s->w) * inv, y0 = y1 - static_cast<float>(s->h) * inv;
        // Atlas rows count from the top; texture v counts from the bottom.
        float u0 = static_cast<float>(s->x) / aw, u1 = static_cast<float>(s->x + s->w) / aw;
        float v1 = 1.0f - static_cast<float>(s->y) / ah, v0 = 1.0f - static_cast<float>(s->y + s->h) / ah;
        ui::Color32 c = ui::Color32::From(g.color);
        mesh.AddQuad({{x0, y0, 0}, c, {u0, v0}}, {{x0, y1, 0}, c, {u0, v1}}, {{x1, y1, 0}, c, {u1, v1}},
                     {{x1, y0, 0}, c, {u1, v0}});
    }
    if (generation == im.atlasGeneration) {
        if (im.meshCache.size() > 2048) im.meshCache.clear();
        im.meshCache[key] = {mesh, generation};
    }
    uint32_t base = static_cast<uint32_t>(out.vertices.size());
    out.vertices.insert(out.vertices.end(), mesh.vertices.begin(), mesh.vertices.end());
    for (uint32_t i : mesh.indices) out.indices.push_back(base + i);
}

Vector2 TextEngineImpl::PreferredSize(const ui::Text& text, const ui::RichText& parsed, float wrapWidth) {
    TextLayout l = impl_->Layout(text.font, text.fontStyle, std::clamp(text.fontSize, 1, 500),
                                 text.lineSpacing, parsed, wrapWidth, ui::TextAnchor::UpperLeft, 0, false);
    return {std::ceil(l.width), std::ceil(l.height)};
}

}  // namespace engine::detail
