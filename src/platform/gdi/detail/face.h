#pragma once
// One font face opened with FreeType, with what every size of it shares: the
// OS/2, hhea, head and post values in font units, the unscaled advances, the
// character map and the names.

#include <ft2build.h>
#include FT_FREETYPE_H

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/font_system.h"

namespace lumetra::gdi::detail {

// An FT_Library. FreeType wants face creation and destruction on one library
// serialised, so both go through its mutex.
class FreeTypeLibrary {
  public:
    FreeTypeLibrary();
    ~FreeTypeLibrary();
    FreeTypeLibrary(const FreeTypeLibrary&) = delete;
    FreeTypeLibrary& operator=(const FreeTypeLibrary&) = delete;

    FT_Library Get() const { return library_; }
    std::mutex& Mutex() { return mutex_; }

  private:
    FT_Library library_ = nullptr;
    std::mutex mutex_;
};

// The face-wide values, in font units.
struct FaceValues {
    std::uint16_t unitsPerEm = 1000;
    // OS/2 (zero when the face has none)
    std::uint16_t os2Version = 0;
    bool hasOs2 = false;
    std::int16_t xAvgCharWidth = 0;
    std::uint16_t weightClass = 400;
    std::uint16_t fsType = 0;
    std::uint16_t fsSelection = 0;
    std::array<std::uint8_t, 10> panose{};
    std::uint16_t firstCharIndex = 0;
    std::uint16_t lastCharIndex = 0;
    std::int16_t typoAscender = 0, typoDescender = 0, typoLineGap = 0;
    std::uint16_t winAscent = 0, winDescent = 0;
    std::uint32_t codePageRange1 = 0;
    std::int16_t xHeight = 0, capHeight = 0;
    std::uint16_t defaultChar = 0, breakChar = 32;
    std::int16_t subscriptXSize = 0, subscriptYSize = 0, subscriptXOffset = 0, subscriptYOffset = 0;
    std::int16_t superscriptXSize = 0, superscriptYSize = 0, superscriptXOffset = 0,
                 superscriptYOffset = 0;
    std::int16_t strikeoutSize = 0, strikeoutPosition = 0;
    // hhea
    std::int16_t ascender = 0, descender = 0, lineGap = 0;
    std::uint16_t advanceWidthMax = 0;
    std::int16_t caretSlopeRise = 1, caretSlopeRun = 0;
    // head
    std::int16_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::uint16_t macStyle = 0;
    std::uint16_t lowestRecPPEM = 0;
    // post
    std::int32_t italicAngle = 0;  // 16.16
    std::int16_t underlinePosition = 0, underlineThickness = 0;
    bool isFixedPitch = false;
};

class Face {
  public:
    // Throws FontError when the file cannot be opened as an OpenType face.
    Face(std::shared_ptr<FreeTypeLibrary> library, const std::string& file, int index);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    const std::string& File() const { return file_; }
    int Index() const { return index_; }
    const FaceValues& Values() const { return values_; }
    bool IsTrueType() const { return trueType_; }
    bool IsBold() const;
    bool IsItalic() const;
    bool HasSymbolMap() const { return symbolMap_; }

    std::uint32_t GlyphCount() const { return static_cast<std::uint32_t>(advances_.size()); }
    // hmtx advance of each glyph, font units.
    const std::vector<std::uint16_t>& UnitAdvances() const { return advances_; }
    // Glyph of every BMP code unit (65536 entries; 0 = missing).
    const std::uint16_t* BmpGlyphs() const { return bmp_.data(); }
    std::uint16_t GlyphIndex(char32_t c) const;
    const std::vector<CharGlyph>& CharMap() const { return charMap_; }
    char32_t CharForGlyph(std::uint16_t glyph) const;

    const std::vector<std::uint8_t>& Charsets() const { return charsets_; }
    const std::string& FamilyName() const { return family_; }
    const std::string& StyleName() const { return style_; }
    const std::string& FullName() const { return fullName_; }

    // Font data by tag (see Font::GetFontData).
    std::vector<std::uint8_t> LoadData(std::uint32_t tag) const;
    // xMin and xMax of a glyph outline, font units; nullopt when it cannot
    // be loaded.
    std::optional<std::pair<std::int32_t, std::int32_t>> GlyphXBounds(std::uint16_t glyph) const;

  private:
    void ReadValues();
    void ReadCharMap();
    void ReadNames();
    std::int16_t GlyphTop(char32_t c) const;
    std::vector<std::uint8_t> LoadTable(std::uint32_t tag) const;

    std::shared_ptr<FreeTypeLibrary> library_;
    std::string file_;
    int index_;
    FT_Face face_ = nullptr;
    mutable std::mutex mutex_;  // FT_Face calls after construction

    FaceValues values_;
    bool trueType_ = false;
    bool symbolMap_ = false;
    std::vector<std::uint16_t> advances_;
    std::vector<std::uint16_t> bmp_;
    std::vector<CharGlyph> charMap_;
    std::vector<char32_t> glyphChars_;
    std::vector<std::uint8_t> charsets_;
    std::string family_, style_, fullName_;
};

}  // namespace lumetra::gdi::detail
