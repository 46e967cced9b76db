#pragma once
// The measuring half of page layout: what each character format needs
// (font, metrics, advances) at one resolution, and the breaking of text into
// lines.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/gdi/font_system.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/log_font.h"
#include "platform/richedit/document.h"

namespace lumetra::richedit::detail {

// One character format realised at one resolution.
struct FormatMetrics {
    std::shared_ptr<const gdi::Font> font;
    gdi::FontSystem* fonts = nullptr;  // links the faces for what `font` lacks
    std::size_t fontId = 0;            // index into FormatTable::LogFonts()
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    // Bars below (underline) or above (strike-out) the baseline: the offset
    // of the bar's top from the baseline, downwards, and its thickness.
    std::int32_t underlineOffset = 0;
    std::int32_t underlineSize = 1;
    std::int32_t strikeOffset = 0;
    std::int32_t strikeSize = 1;
    bool underline = false;
    bool strikeOut = false;
    gdi::ColorRef textColor = 0;
    std::optional<gdi::ColorRef> highlight;
    std::array<std::int32_t, 128> asciiAdvance{};  // U+0000..U+007F

    // The advance of a character as it is drawn: in the font, or where the
    // font has no glyph for it, in the linked face (the canvas draws it so).
    std::int32_t Advance(char32_t c) const {
        if (c < 128) return asciiAdvance[c];
        const std::uint16_t glyph = font->GlyphIndex(c);
        return glyph != 0 ? font->GlyphAdvance(glyph) : LinkedAdvance(c);
    }
    std::int32_t LinkedAdvance(char32_t c) const;
    // The face that draws a character the font lacks; nullptr when the font
    // has it or no face does.
    const gdi::LinkedFace* Linked(char32_t c) const { return fonts->LinkedFont(*font, c); }
};

// The metrics of every format of a document. Rebuilt only when the formats
// or the resolution change, so a paging loop resolves each font once.
class FormatTable {
  public:
    explicit FormatTable(gdi::FontSystem& fonts) : fonts_(fonts) {}

    // Makes the table describe the document's formats at `ppi`: at once
    // when the document's content and the resolution are those of the last
    // call, so a paging loop pays for it once. Throws gdi::FontError.
    void Update(const Document& document, int ppi);
    void Clear();

    const FormatMetrics& operator[](std::size_t format) const { return metrics_[format]; }
    gdi::FontSystem& Fonts() const { return fonts_; }
    // The distinct logical fonts of the formats (formats differing only in
    // colour share one).
    const std::vector<gdi::LogFont>& LogFonts() const { return logFonts_; }

  private:
    gdi::FontSystem& fonts_;
    int ppi_ = 0;
    std::uint64_t contentId_ = 0;
    std::vector<CharFormat> formats_;
    std::vector<FormatMetrics> metrics_;
    std::vector<gdi::LogFont> logFonts_;
};

// The logical font a format is drawn with at `ppi`: no underline or
// strike-out flag (layout draws those bars itself).
gdi::LogFont LogFontOf(const CharFormat& format, int ppi);

// One line as the breaker found it. Positions are document positions.
struct Line {
    std::size_t firstRun = 0;  // the run holding `start`
    std::int32_t start = 0;
    std::int32_t end = 0;      // after the break (or the hanging blanks)
    std::int32_t drawEnd = 0;  // characters from here on are not drawn
    std::int32_t ascent = 0;
    std::int32_t descent = 0;
    std::int64_t width = 0;  // the x of drawEnd
};

// Breaks a document's text into lines. Next() measures from a position to
// the line's end, looking at most one word past it; the x of every
// character and its advance stay available until the next call.
class LineBreaker {
  public:
    LineBreaker(const Document& document, const FormatTable& formats)
        : document_(document), formats_(formats) {}

    // The line starting at `start` (< limit), at most up to `limit`, in a
    // line `width` pixels wide, tab stops converted at `ppi`.
    Line Next(std::int32_t start, std::int32_t limit, std::int64_t width, int ppi);

    // For the characters of the last line, by position - start: the x from
    // the line's left edge (one more entry: the x after the last one
    // measured) and the whole-pixel advance (0 for characters not drawn and
    // for the second half of a surrogate pair).
    const std::vector<std::int64_t>& Offsets() const { return offsets_; }
    const std::vector<int>& Advances() const { return advances_; }

    // The index of the run holding `pos`, starting from the last one found.
    std::size_t RunAt(std::int32_t pos);

  private:
    std::int64_t TabWidth(std::int64_t x, int ppi) const;

    const Document& document_;
    const FormatTable& formats_;
    std::size_t runHint_ = 0;
    std::vector<std::int64_t> offsets_;
    std::vector<int> advances_;
};

// Characters that end a piece of drawn text and are not drawn themselves:
// breaks, tabs, other C0 controls and the optional hyphen.
constexpr bool IsDrawn(char16_t c) {
    return c >= 0x20 && c != 0x7F && c != 0x00AD;
}

}  // namespace lumetra::richedit::detail
