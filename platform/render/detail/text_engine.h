// The text engine behind ui::Text: fonts (FreeType faces with HarfBuzz fonts), fallback chains, bidi
// paragraphs (FriBidi), shaping (HarfBuzz), line breaking and alignment, and a glyph atlas.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/render/render.h"
#include "platform/ui/ui.h"

namespace engine::detail {

/// One glyph placed by a layout: canvas units relative to the text's rectangle origin.
struct PlacedGlyph {
    int font = 0;  // index into the engine's faces
    uint32_t glyph = 0;
    uint32_t cluster = 0;  // code point index in its paragraph
    int line = 0;
    float x = 0, y = 0;  // pen position of the glyph origin (baseline)
    Color color;
};

struct TextLayout {
    std::vector<PlacedGlyph> glyphs;
    std::vector<float> lineWidths;
    float lineHeight = 0;
    float width = 0;   // widest line
    float height = 0;  // lines x line height
    int fontSize = 0;  // the size used (after best fit)
    int rtlParagraphs = 0;
};

class TextEngineImpl final : public ui::TextEngine {
public:
    explicit TextEngineImpl(std::string fontDir);
    ~TextEngineImpl() override;

    void BuildMesh(const ui::Text& text, const ui::RichText& parsed, ui::Rect rect, ui::UIMesh& out) override;
    Vector2 PreferredSize(const ui::Text& text, const ui::RichText& parsed, float wrapWidth) override;

    /// Lays a text out: lines wrap at `wrapWidth` when positive. With `byDirection`, a right-to-left
    /// paragraph takes left alignment as right and right as left (its reading start is on the right).
    TextLayout Layout(const ui::Font& font, ui::FontStyle style, int fontSize, float lineSpacing,
                      const ui::RichText& parsed, float wrapWidth, ui::TextAnchor alignment, float boxWidth,
                      bool byDirection = false);
    /// The glyph atlas (white with coverage in alpha), brought up to date.
    TexturePtr Atlas();
    /// Path of the face the engine uses for a font (after lookup and fallback), for tests.
    std::string ResolvedFontPath(const ui::Font& font);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::detail
