#pragma once
// TgtPDFFont: one font resource of a PDF document.
//
// Made by the writer's RenderText the first time a face/charset/bold/italic
// combination is used; measures the font through the platform's font system
// at 1000 points (so pixel metrics * 72 / PPI are thousandths of an em),
// decides what kind of PDF font it becomes, and at the end of the document
// writes its dictionaries and, when embedding is asked for, the font program
// (whole, or a subset of the glyphs the document used).
//
// The four outcomes:
//   TrueType, simple      /TrueType, /Encoding, 224 widths, descriptor,
//                         optional /FontFile2
//   TrueType, composite   /Type0 /Identity-H over a /CIDFontType2 with glyph
//                         widths, descriptor, optional /FontFile2, /ToUnicode
//   other, Western        /Type1: a standard-14 name or the face name, widths
//   other, not Western    /Type1 without widths (its text is not drawn)
// A font is composite when its charset is not Western, or when the writer
// asks for the composite form of a Western face (text that Windows-1252
// cannot hold).
//
// Western: ANSI_CHARSET, SYMBOL_CHARSET or DEFAULT_CHARSET (our ANSI code page
// for PDF text is Windows-1252).

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/types.h"
#include "pdf/settings.h"
#include "platform/gdi/font_system.h"

namespace lumetra::pdf {

class PdfFile;

enum class TgtPDFFontEncoding : std::uint8_t {
    feWinAnsiEncoding,
    feMacRomanEncoding,
    feMacExpertEncoding,
    feStandardEncoding,
    fePDFDocEncoding,
};
// "WinAnsiEncoding", "MacRomanEncoding", ...
std::string_view EncodingName(TgtPDFFontEncoding encoding);

// Metrics in thousandths of the font size unless noted.
struct TgtPDFFontInfo {
    int ObjectNumber = 0;
    std::array<int, 224> Widths;  // codes 32..255
    int Flags = 0;
    int BBoxLeft = -250, BBoxBottom = 900, BBoxRight = 1000, BBoxTop = -200;
    int Ascent = 800, Descent = -200, CapHeight = 700;
    int AvgWidth = 576, MaxWidth = 576;
    int StemWidth = 0;
    int ItalicAngle = 0;
    // In points, for the font's own size.
    double StrikeoutThickness = 0, StrikeoutPosition = 0;
    double UnderlineThickness = 0, UnderlinePosition = -1;
    int Kind = 2;  // 0 TrueType, 1 variable-pitch vector device font, 2 other
    bool FixedPitch = false;

    TgtPDFFontInfo() { Widths.fill(600); }
};

// What EndDocument tells a font when it writes it.
struct TgtFontWriteOptions {
    TgtTTFontEmbedding Embedding = TgtTTFontEmbedding::etfNone;
    bool Excluded = false;  // the face is in FontEmbedExcludeList
    TgtPDFFontEncoding Encoding = TgtPDFFontEncoding::feWinAnsiEncoding;
};

class TgtPDFFont {
  public:
    // font: the item's font (face already matched to the installed name);
    // checkCharset: kind 0 also requires the face to support the charset;
    // subset: the document embeds subsets (etfSubset and not excluded);
    // composite: write a Western face in its composite form.
    TgtPDFFont(const engine::TFont& font, bool checkCharset, bool subset, int objectNumber,
               bool composite = false, gdi::FontSystem& fonts = gdi::FontSystem::Instance());
    ~TgtPDFFont();
    TgtPDFFont(const TgtPDFFont&) = delete;
    TgtPDFFont& operator=(const TgtPDFFont&) = delete;

    const engine::TFont& Font() const { return font_; }
    const TgtPDFFontInfo& Info() const { return info_; }
    int ObjectNumber() const { return info_.ObjectNumber; }
    const std::string& BaseFontName() const { return baseName_; }
    bool IsTrueType() const { return info_.Kind == 0; }
    bool Composite() const { return composite_; }
    bool Subset() const { return subset_; }

    // Same face name (ignoring case), charset, bold, italic and form.
    bool Matches(const engine::TFont& font, bool composite) const;

    // Four uppercase hex digits per character the character map knows; a
    // character the face has no glyph for gets a code past the face's glyphs
    // (it draws nothing, and the /ToUnicode map keeps the character); C0
    // controls and unpaired surrogates are dropped. When subsetting, each character but the space
    // is recorded as used.
    std::string GlyphCodes(std::u16string_view text);
    // Appends the operand of TJ for a run whose characters advance by
    // `advances` times `unit` points (one advance per UTF-16 unit; a
    // surrogate pair's two add up) at font size `size`: the glyph codes as
    // GlyphCodes gives them, each followed by the adjustment that moves the
    // next one to where the text puts it.
    void AppendGlyphCodesSpaced(std::string& out, std::u16string_view text,
                                std::span<const double> advances, double unit, double size);
    // A glyph's width in the composite form (/W), thousandths of the size.
    int GlyphWidth(std::uint16_t glyph) const;
    // Records the characters of a text as used (subsetting only).
    void AddUsed(std::u16string_view text);

    // The font program: the whole file (etfFull) or the subset (etfSubset,
    // when it can be built and is non-empty and smaller than the whole). A
    // composite font's program is always the subset of the glyphs shown.
    std::vector<std::uint8_t> FontProgram(TgtTTFontEmbedding embedding);

    // Writes the font object (its number), its descriptor, and as its kind
    // needs the descendant, /ToUnicode map and program; index is the
    // resource name's number (/F index).
    void Write(PdfFile& file, int index, const TgtFontWriteOptions& options);

  private:
    struct Impl;
    // The code a character is shown with: its glyph, or for a character the
    // face has no glyph for, a code of its own past the glyphs; 0 for C0
    // controls and unpaired surrogates, which are dropped.
    std::uint16_t CodeFor(char32_t c);
    // The text of the /ToUnicode stream: the glyphs shown (or, when none
    // were, the whole character map) to their characters.
    std::string ToUnicodeCMap() const;
    engine::TFont font_;
    TgtPDFFontInfo info_;
    std::string baseName_;
    bool subset_ = false;
    bool composite_ = false;
    std::unique_ptr<Impl> impl_;
};

// The subset program of step 4 of the subsetting rules: the ten tables
// (cmap, cvt, fpgm, glyf, head, hhea, hmtx, loca, maxp, prep) of `font`
// with only the glyphs of `usedGlyphs`, and the components of those that
// are composite, kept in glyf; every glyph keeps its id, the others become
// empty. Empty when the font cannot be subset (the file is not TrueType or
// its glyph data is damaged).
std::vector<std::uint8_t> SubsetTrueType(std::span<const std::uint8_t> font,
                                         const std::vector<bool>& usedGlyphs);

}  // namespace lumetra::pdf
