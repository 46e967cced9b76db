#pragma once
// Fonts and their metrics, as the GDI font functions give them: a logical font
// resolves to a face file (a fixed table for the common Windows faces, then
// fontconfig), and a realised font answers text metrics, outline metrics,
// glyph advances, text extents, the character map and the font's tables
// (FreeType reads the file).
//
// Metrics follow GDI's rules for TrueType faces: ascent and descent are the
// OS/2 usWinAscent/usWinDescent scaled to the pixel em and rounded, a negative
// LOGFONT height is the em in pixels, a positive one the cell height; every
// glyph advance is the hmtx advance scaled to the pixel em and rounded on its
// own, so an extent is the sum of whole-pixel advances, as on a Windows screen.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/geometry.h"
#include "platform/gdi/log_font.h"

namespace lumetra::gdi {

namespace detail {
class Face;
class FreeTypeLibrary;
class Fontconfig;
}  // namespace detail

// Character sets (LOGFONT lfCharSet, TEXTMETRIC tmCharSet), beyond the three
// of log_font.h.
inline constexpr std::uint8_t SHIFTJIS_CHARSET = 128, HANGUL_CHARSET = 129, JOHAB_CHARSET = 130,
                              GB2312_CHARSET = 134, CHINESEBIG5_CHARSET = 136, GREEK_CHARSET = 161,
                              TURKISH_CHARSET = 162, VIETNAMESE_CHARSET = 163, HEBREW_CHARSET = 177,
                              ARABIC_CHARSET = 178, BALTIC_CHARSET = 186, RUSSIAN_CHARSET = 204,
                              THAI_CHARSET = 222, EASTEUROPE_CHARSET = 238;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch font
// (GDI's inverted name).
inline constexpr std::uint8_t TMPF_FIXED_PITCH = 0x01, TMPF_VECTOR = 0x02, TMPF_TRUETYPE = 0x04,
                              TMPF_DEVICE = 0x08;

// A table tag as FreeType and the file spell it, big-endian: TableTag("head")
// is 0x68656164. (GDI's GetFontData takes the bytes in the other order.)
constexpr std::uint32_t TableTag(const char (&tag)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(tag[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(tag[3]));
}
// GetFontData(kWholeCollection) is the whole .ttc file of a collection face.
inline constexpr std::uint32_t kWholeCollection = TableTag("ttcf");

// The fields of TEXTMETRICW, in pixels.
struct TextMetric {
    std::int32_t tmHeight = 0;  // ascent + descent
    std::int32_t tmAscent = 0;
    std::int32_t tmDescent = 0;
    std::int32_t tmInternalLeading = 0;  // height - em
    std::int32_t tmExternalLeading = 0;
    std::int32_t tmAveCharWidth = 0;
    std::int32_t tmMaxCharWidth = 0;
    std::int32_t tmWeight = FW_NORMAL;
    std::int32_t tmOverhang = 0;
    std::int32_t tmDigitizedAspectX = 96;
    std::int32_t tmDigitizedAspectY = 96;
    char16_t tmFirstChar = 0;
    char16_t tmLastChar = 0;
    char16_t tmDefaultChar = 0;
    char16_t tmBreakChar = 0;
    std::uint8_t tmItalic = 0;
    std::uint8_t tmUnderlined = 0;
    std::uint8_t tmStruckOut = 0;
    std::uint8_t tmPitchAndFamily = 0;  // TMPF_* bits | FF_* family
    std::uint8_t tmCharSet = ANSI_CHARSET;
};

// The fields of OUTLINETEXTMETRICW that describe a TrueType face, in pixels at
// the font's em unless noted; the names are UTF-8.
struct OutlineTextMetric {
    TextMetric otmTextMetrics;
    std::uint8_t otmPanoseNumber[10] = {};
    std::uint32_t otmfsSelection = 0;  // OS/2 fsSelection
    std::uint32_t otmfsType = 0;       // OS/2 fsType (embedding licence)
    std::int32_t otmsCharSlopeRise = 1;
    std::int32_t otmsCharSlopeRun = 0;
    std::int32_t otmItalicAngle = 0;  // tenths of a degree, negative leaning right
    std::uint32_t otmEMSquare = 0;    // font units per em
    std::int32_t otmAscent = 0;       // OS/2 sTypoAscender
    std::int32_t otmDescent = 0;      // OS/2 sTypoDescender (negative)
    std::uint32_t otmLineGap = 0;     // OS/2 sTypoLineGap
    std::uint32_t otmsCapEmHeight = 0;
    std::uint32_t otmsXHeight = 0;
    Rect otmrcFontBox;  // head bounding box, y up: top = yMax, bottom = yMin
    std::int32_t otmMacAscent = 0;
    std::int32_t otmMacDescent = 0;
    std::uint32_t otmMacLineGap = 0;
    std::uint32_t otmusMinimumPPEM = 0;
    Point otmptSubscriptSize;
    Point otmptSubscriptOffset;
    Point otmptSuperscriptSize;
    Point otmptSuperscriptOffset;
    std::uint32_t otmsStrikeoutSize = 0;
    std::int32_t otmsStrikeoutPosition = 0;
    std::int32_t otmsUnderscoreSize = 0;
    std::int32_t otmsUnderscorePosition = 0;
    std::string otmpFamilyName;  // name ID 1
    std::string otmpFaceName;    // the name a LOGFONT selects the face by (the family)
    std::string otmpStyleName;   // name ID 2
    std::string otmpFullName;    // name ID 4
};

// GDI's ABC widths of one character: a + b + c is its advance.
struct AbcWidth {
    std::int32_t abcA = 0;
    std::uint32_t abcB = 0;
    std::int32_t abcC = 0;
};

struct CharGlyph {
    char32_t code = 0;
    std::uint16_t glyph = 0;
};

// Where a logical font's face name led.
enum class FaceSource : std::uint8_t {
    Requested,   // fontconfig has the requested family
    Substitute,  // our table of Windows faces named the family
    Fallback,    // unknown name: the sans fallback
    File,        // the caller named the file
};

struct FaceMatch {
    std::string file;
    int index = 0;                // face in a collection
    std::string family;           // the face's family, UTF-8
    bool simulateBold = false;    // bold asked, the file is not bold
    bool simulateItalic = false;  // italic asked, the file is upright
    // The Windows face this stands in for was a raster font: the metrics report
    // neither TMPF_TRUETYPE nor TMPF_VECTOR, as GDI does for it.
    bool rasterOnWindows = false;
    FaceSource source = FaceSource::Requested;
};

// A font could not be found or read.
class FontError : public Error {
  public:
    using Error::Error;
};

// A realised font: one face at one pixel em, with its style simulations.
// Immutable once made, so any thread may measure with it; it keeps its face
// (and the FreeType library) alive. Made by FontSystem, shared and cached, so
// two LOGFONTs naming the same face and size get the same Font.
//
// Scaling: a font-unit value v becomes v * em / unitsPerEm rounded to the
// nearest pixel (halves away from zero), every glyph advance on its own. A
// simulated bold (bold asked, no bold file) widens every advance, the average
// and the maximum width by one pixel, as GDI's emboldening does; a simulated
// italic only sets tmItalic. lfWidth, escapement and orientation do not change
// the metrics.
class Font {
  public:
    // Use FontSystem::CreateFont.
    Font(const LogFont& logFont, std::shared_ptr<const detail::Face> face, int pixelsPerEm,
         const FaceMatch& match, int ppi);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const FaceMatch& Match() const { return match_; }
    const std::string& FilePath() const { return match_.file; }
    int FaceIndex() const { return match_.index; }
    const std::string& FamilyName() const;  // the face's family (name ID 1)
    bool SimulatedBold() const { return match_.simulateBold; }
    bool SimulatedItalic() const { return match_.simulateItalic; }
    int PixelsPerEm() const { return ppem_; }
    // A TrueType outline face (glyf table); false for CFF outlines.
    bool IsTrueType() const;

    const TextMetric& Metrics() const { return tm_; }
    const OutlineTextMetric& OutlineMetrics() const { return otm_; }

    // Glyph of a character; 0 (the missing glyph) when the face has none.
    std::uint16_t GlyphIndex(char32_t c) const;
    // Whether every code unit of a text is a BMP character the face has (a
    // surrogate never is): the one-pass test of font linking's common case.
    bool HasEveryUnit(std::u16string_view text) const {
        for (const char16_t unit : text)
            if (bmpGlyphs_[unit] == 0) return false;
        return true;
    }
    std::int32_t GlyphAdvance(std::uint16_t glyph) const;
    std::int32_t CharAdvance(char32_t c) const { return GlyphAdvance(GlyphIndex(c)); }
    std::uint32_t GlyphCount() const;

    // GetCharWidth32: the advances of first..last; empty when last < first.
    std::vector<std::int32_t> GetCharWidths(char32_t first, char32_t last) const;
    // GetTextExtentPoint32: cx = the sum of the advances (surrogate pairs are
    // one character), cy = tmHeight. No kerning, as GDI.
    Size GetTextExtent(std::u16string_view text) const;
    std::int32_t TextWidth(std::u16string_view text) const;
    AbcWidth GetCharAbcWidths(char32_t c) const;

    // Every (code point, glyph) of the face's Unicode map, by code point.
    const std::vector<CharGlyph>& CharacterMap() const;
    // The lowest code point mapped to a glyph; 0 when none is.
    char32_t CharForGlyph(std::uint16_t glyph) const;

    // GetFontData: tag 0 is the whole font file. A face of a collection gets a
    // standalone TrueType file made of its own tables (what an embedder needs);
    // kWholeCollection gives the .ttc itself. Any other tag is that table.
    // Empty when the table (or the file) is absent.
    std::vector<std::uint8_t> GetFontData(std::uint32_t tag) const;

    // The Windows character sets the face covers (OS/2 ulCodePageRange1).
    const std::vector<std::uint8_t>& Charsets() const;

    // The weight and italic flag of the LOGFONT that made the font.
    std::int32_t RequestedWeight() const { return weight_; }
    bool RequestedItalic() const { return italic_; }

  private:
    std::shared_ptr<const detail::Face> face_;
    FaceMatch match_;
    int ppem_;
    std::int32_t weight_;
    bool italic_;
    TextMetric tm_;
    OutlineTextMetric otm_;
    std::vector<std::int32_t> advances_;  // per glyph, whole pixels
    const std::uint16_t* bmpGlyphs_;      // the face's 65536 BMP entries
};

// A face that draws the characters another font lacks (font linking).
struct LinkedFace {
    std::shared_ptr<const Font> font;        // at the linking font's em, weight and slant
    std::u16string faceName;                 // the LOGFONT face name that selects it
    std::uint8_t charSet = DEFAULT_CHARSET;  // for its LOGFONT: one the face has
};

// Resolves logical fonts to faces and hands out realised fonts, cached by
// (file, face index, pixel em, simulations, underline, strike-out, charset).
// One process-wide instance (Instance()); tests may make their own. Every
// member may be called from any thread: the caches sit behind a mutex, and
// each instance has its own FreeType library and its own fontconfig
// configuration (loaded on first use), so instances share nothing.
//
// Face resolution: our table of Windows faces first (Courier New, Times New
// Roman, Arial -> Liberation Mono, Serif, Sans; Tahoma, Verdana, MS Sans Serif,
// Symbol and the dialog faces -> DejaVu Sans), then fontconfig's best face of
// the family, TrueType (glyf) preferred over CFF; a name fontconfig does not
// know gets its first TrueType face of the default (sans-serif) families.
// Weight >= 600 asks for bold; the bold and italic files are used when the
// family has them, otherwise the style is simulated.
//
// Pixel em of a LOGFONT height: negative, its magnitude; positive, the cell
// height over the face's win ascent + descent, rounded (tmHeight may then
// differ from it by a pixel); zero, 12 points at this system's pixels per inch.
class FontSystem {
  public:
    explicit FontSystem(int ppi);
    FontSystem();  // at the screen's pixels per inch
    ~FontSystem();
    FontSystem(const FontSystem&) = delete;
    FontSystem& operator=(const FontSystem&) = delete;

    static FontSystem& Instance();

    int PixelsPerInch() const { return ppi_; }

    // CreateFontIndirect: never null. Throws FontError when no scalable face
    // can be found at all or the chosen file cannot be read.
    std::shared_ptr<const Font> CreateFont(const LogFont& logFont);
    // The same on a face the caller names (a file that need not be installed);
    // its simulation and raster flags are taken as given.
    std::shared_ptr<const Font> CreateFont(const LogFont& logFont, const FaceMatch& face);

    // Where a face name, weight and italic flag lead.
    FaceMatch MatchFace(std::u16string_view faceName, std::int32_t weight, bool italic);

    // The character sets of a face by name (its regular style), as listing the
    // face's fonts for every character set gives them.
    std::vector<std::uint8_t> FaceCharsets(std::u16string_view faceName);

    // Font linking. The face that draws `c` where `font` has no glyph for it:
    // the first face in fontconfig's order of preference for the font's
    // family, weight and slant whose charset has `c` and that is a TrueType
    // (glyf) outline face, realised at the font's em, weight and slant, with
    // the face name a LOGFONT selects it by (a family that resolves back to
    // a face with the glyph). nullptr when the font has the glyph, for C0
    // controls, DEL, surrogates and code points past U+10FFFF, and when no
    // installed face has the character (the font's missing glyph is drawn).
    // `font` must be one this font system made (the cache knows fonts by
    // identity, and they live as long as the font system).
    // The answer is cached per font and block of 256 code points, and the
    // pointer stays valid for the life of the font system; the same font and
    // character always give the same face, so measuring and drawing agree.
    const LinkedFace* LinkedFont(const Font& font, char32_t c);

    // The families of the installed scalable fonts, UTF-8, sorted ignoring
    // ASCII case, without duplicates.
    std::vector<std::string> InstalledFaces();

    // The family our table puts in place of a Windows face name, if any.
    static std::optional<std::string_view> WindowsFaceSubstitute(std::u16string_view faceName);

  private:
    std::shared_ptr<const detail::Face> OpenFace(const std::string& file, int index);
    FaceMatch MatchFaceLocked(std::u16string_view faceName, std::int32_t weight, bool italic);
    std::shared_ptr<const Font> CreateFontLocked(const LogFont& logFont, FaceMatch match);
    detail::Fontconfig& FontconfigLocked();
    const LinkedFace* ResolveLinkLocked(const Font& font, char32_t c);

    // What makes two realised fonts differ: the face, the pixel em, the
    // simulations and the LOGFONT fields the metrics report.
    using FontKey = std::tuple<std::string, int, int, bool, bool, bool, std::uint8_t, std::uint8_t,
                               std::uint8_t>;
    using MatchKey = std::tuple<std::u16string, std::int32_t, bool>;

    int ppi_;
    std::mutex mutex_;
    std::shared_ptr<detail::FreeTypeLibrary> library_;
    std::unique_ptr<detail::Fontconfig> fontconfig_;  // loaded on first use
    std::map<std::pair<std::string, int>, std::shared_ptr<const detail::Face>> faces_;
    std::map<MatchKey, FaceMatch> matches_;
    std::map<FontKey, std::shared_ptr<const Font>> fonts_;
    // The font each logical font was realised as: a layout or a page asks
    // for the same few fonts over and over, and this answers without
    // matching and opening the face again.
    struct LogFontLess {
        bool operator()(const LogFont& a, const LogFont& b) const;
    };
    std::map<LogFont, std::shared_ptr<const Font>, LogFontLess> realised_;
    struct LinkCache;
    std::unique_ptr<LinkCache> links_;
};

}  // namespace lumetra::gdi
