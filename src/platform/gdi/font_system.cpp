/*
 * Turns GDI-style LOGFONT requests into font files found through fontconfig, and builds Font
 * objects that report Windows-style metrics scaled from the face's own values. CreateFont first
 * looks up the exact LOGFONT, then resolves the face name (MatchFaceLocked, then Resolve), opens
 * the face file once per file and index (OpenFace), and shares one Font per resolved file, pixel
 * size and style flags (CreateFontLocked). LinkedFont looks for another installed face that covers
 * a character the font lacks, and caches the answer per font in pages of 256 code points. All
 * caches sit behind mutex_; methods whose names end in Locked expect the caller to already hold
 * it.
 */
#include "platform/gdi/font_system.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>

#include "platform/codepage.h"
#include "platform/gdi/detail/face.h"
#include "platform/gdi/detail/fontconfig.h"
#include "platform/screen.h"

namespace lumetra::gdi {

namespace {

// PixelsPerEm clamps both negative (em) heights and cell heights to this many pixels.
constexpr int kMaxPixelsPerEm = 16384;
// At 96 ppi this gives MulDiv(12, 96, 72) = 16 pixels per em.
constexpr int kDefaultPoints = 12;  // a LOGFONT height of 0
// A weight at or above this counts as bold. It decides simulated emboldening and the bold flag in
// the link-candidate cache key.
constexpr std::int32_t FW_SEMIBOLD = 600;

// Windows faces that are not installed here, and the family that stands in.
// Liberation's three families have the metrics of the Windows ones exactly;
// the rest only look alike. "Symbol" is listed so that fontconfig never picks
// a PostScript (CFF) symbol face, which could not be embedded as TrueType.
struct Substitute {
    // Matched after trimming and ASCII case folding, so "arial " finds the Arial entry.
    std::u16string_view windowsFace;
    std::string_view family;
    // Copied to FaceMatch::rasterOnWindows. That value clears the vector and TrueType pitch bits
    // and is part of the font cache key.
    bool raster;  // a bitmap font on Windows
};
// Each Windows name appears only once, so the order of the linear search in FindSubstitute never
// decides a match.
constexpr Substitute kSubstitutes[] = {
    {u"Courier New", "Liberation Mono", false},
    {u"Times New Roman", "Liberation Serif", false},
    {u"Arial", "Liberation Sans", false},
    {u"Tahoma", "DejaVu Sans", false},
    {u"Verdana", "DejaVu Sans", false},
    {u"MS Sans Serif", "DejaVu Sans", true},
    {u"Microsoft Sans Serif", "DejaVu Sans", false},
    {u"MS Shell Dlg", "DejaVu Sans", false},
    {u"MS Shell Dlg 2", "DejaVu Sans", false},
    {u"Symbol", "DejaVu Sans", false},
};

// Only A–Z fold; non-ASCII letters must match exactly.
char16_t LowerAscii(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// The size test comes first so that the three-iterator std::equal never reads past the end of b.
bool SameFaceName(std::u16string_view a, std::u16string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(),
                      [](char16_t x, char16_t y) { return LowerAscii(x) == LowerAscii(y); });
}

// Cuts at the first NUL and then strips spaces only (not tabs). The result views the caller's
// storage.
std::u16string_view TrimFaceName(std::u16string_view name) {
    const auto zero = name.find(u'\0');  // a name read from a fixed-size record
    if (zero != std::u16string_view::npos) name = name.substr(0, zero);
    while (!name.empty() && name.front() == u' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == u' ') name.remove_suffix(1);
    return name;
}

// Used as the matches_ cache key, so "ARIAL" and " Arial" share one cached resolution.
std::u16string LowerFaceName(std::u16string_view name) {
    std::u16string lower(TrimFaceName(name));
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

const Substitute* FindSubstitute(std::u16string_view faceName) {
    const std::u16string_view name = TrimFaceName(faceName);
    for (const Substitute& s : kSubstitutes)
        if (SameFaceName(s.windowsFace, name)) return &s;
    return nullptr;
}

bool SameFamily(const std::string& a, std::string_view b) {
    return platform::SameTextAscii(a, b);
}

// The first TrueType candidate that `accept` takes, else the first CFF one.
template <class Accept>
const detail::FcCandidate* Pick(const std::vector<detail::FcCandidate>& candidates, Accept accept) {
    // Remembers the first accepted CFF candidate, returned only if no accepted TrueType candidate
    // comes after it. Other formats are never picked. With [CFF A, TrueType B] both accepted, the
    // result is B; with nothing accepted, nullptr.
    const detail::FcCandidate* cff = nullptr;
    for (const detail::FcCandidate& c : candidates) {
        if (!accept(c)) continue;
        if (c.format == "TrueType") return &c;
        if (c.format == "CFF" && !cff) cff = &c;
    }
    return cff;
}

// Simulation is turned on only when a style is wanted and the face lacks it. A bold face asked for
// at normal weight is used as it is.
FaceMatch MakeMatch(const detail::FcCandidate& c, std::string family, FaceSource source,
                    bool wantBold, bool wantItalic) {
    FaceMatch m;
    m.file = c.file;
    m.index = c.index;
    m.family = std::move(family);
    m.simulateBold = wantBold && !c.bold;
    m.simulateItalic = wantItalic && !c.italic;
    m.source = source;
    return m;
}

// Three stages: the Windows substitute table, then the requested family itself, then whatever
// fontconfig ranks first, with a second sans-serif query as the last resort.
FaceMatch Resolve(detail::Fontconfig& fontconfig, std::u16string_view faceName, std::int32_t weight,
                  bool italic) {
    // The weight arrives already clamped to 1..1000 by MatchFaceLocked.
    const bool wantBold = weight >= FW_SEMIBOLD;
    const std::u16string_view name = TrimFaceName(faceName);

    if (const Substitute* sub = FindSubstitute(name)) {
        const std::string family(sub->family);
        const auto candidates = fontconfig.SortedCandidates(family, weight, italic);
        const auto* c = Pick(candidates, [&](const detail::FcCandidate& cand) {
            return std::any_of(cand.families.begin(), cand.families.end(),
                               [&](const std::string& f) { return SameFamily(f, family); });
        });
        if (c) {
            FaceMatch m = MakeMatch(*c, family, FaceSource::Substitute, wantBold, italic);
            m.rasterOnWindows = sub->raster;
            return m;
        }
        // The stand-in is not installed: fontconfig's own aliases may still
        // know the Windows name.
    }

    // An empty name queries "sans-serif" but skips the name filter and goes straight to the
    // fallback.
    const std::string requested = platform::Utf16ToUtf8(name);
    const auto candidates =
        fontconfig.SortedCandidates(requested.empty() ? "sans-serif" : requested, weight, italic);
    if (!requested.empty()) {
        const auto* c = Pick(candidates, [&](const detail::FcCandidate& cand) {
            return std::any_of(cand.families.begin(), cand.families.end(),
                               [&](const std::string& f) { return SameFamily(f, requested); });
        });
        if (c) {
            // The reported family is the candidate's own spelling of the name. A request for
            // "dejavu sans" reports the family as the candidate writes it.
            const auto it =
                std::find_if(c->families.begin(), c->families.end(),
                             [&](const std::string& f) { return SameFamily(f, requested); });
            return MakeMatch(*c, *it, FaceSource::Requested, wantBold, italic);
        }
    }
    // An unknown name: fontconfig's order ends in the configured default
    // (sans-serif) families; the first TrueType face among them.
    auto any = [](const detail::FcCandidate&) { return true; };
    // Any format filter still applies inside Pick: TrueType first, then CFF.
    const detail::FcCandidate* c = Pick(candidates, any);
    // Declared at this scope because c may point into it until MakeMatch copies the fields at the
    // return.
    std::vector<detail::FcCandidate> sans;
    if (!c) {
        sans = fontconfig.SortedCandidates("sans-serif", weight, italic);
        c = Pick(sans, any);
    }
    // Only when neither list holds a TrueType or CFF face. An empty request shows as "" in the
    // message.
    if (!c)
        throw FontError("No scalable TrueType or OpenType font is installed (asked for \"" +
                        requested + "\")");
    // The family may be empty here; CreateFontLocked then fills it from the opened face.
    return MakeMatch(*c, c->families.empty() ? std::string() : c->families.front(),
                     FaceSource::Fallback, wantBold, italic);
}

// value * ppem / unitsPerEm, rounded to the nearest integer, halves away from 0.
std::int32_t Scale(std::int64_t value, int ppem, int unitsPerEm) {
    // q = (2|n| + upem) / (2 upem) rounds |n| / upem half up, and the sign is restored afterwards.
    // Example: 1000 units at ppem 16, upem 2048 → n = 16000, q = 34048 / 4096 = 8. The value −1000
    // gives −8. unitsPerEm must be positive.
    const std::int64_t n = value * ppem;
    const std::int64_t q = (std::llabs(n) * 2 + unitsPerEm) / (2 * std::int64_t{unitsPerEm});
    return static_cast<std::int32_t>(n < 0 ? -q : q);
}

// Follows LOGFONT height rules: negative is the em size, so −16 gives 16 pixels; the height is
// negated in 64 bits so INT32_MIN cannot overflow.
int PixelsPerEm(std::int32_t height, const detail::FaceValues& v, int ppi) {
    if (height < 0)
        return static_cast<int>(std::min<std::int64_t>(-std::int64_t{height}, kMaxPixelsPerEm));
    // Zero asks for the 12-point default at the system ppi.
    if (height == 0) return platform::MulDiv(kDefaultPoints, ppi, 72);
    // A cell height: the em that makes win ascent + descent that tall.
    int cell = v.winAscent + v.winDescent;
    // Without usable win metrics, a positive height is read as the em size.
    if (cell <= 0) cell = v.unitsPerEm;
    const std::int64_t ppem =
        (std::int64_t{height} * v.unitsPerEm * 2 + cell) / (2 * std::int64_t{cell});
    return static_cast<int>(std::clamp<std::int64_t>(ppem, 1, kMaxPixelsPerEm));
}

// The family nibble GDI derives from the PANOSE classification.
std::uint8_t FamilyFromPanose(const std::array<std::uint8_t, 10>& panose) {
    // PANOSE family-kind values; panose[1] is the serif style and panose[3] the proportion.
    constexpr std::uint8_t kLatinText = 2, kLatinHandWritten = 3, kLatinDecorative = 4,
                           kLatinSymbol = 5;
    constexpr std::uint8_t kMonospaced = 9;
    switch (panose[0]) {
        case kLatinText:
            // Monospaced Latin text is FF_MODERN whatever its serif style.
            if (panose[3] == kMonospaced) return FF_MODERN;
            switch (panose[1]) {
                // PANOSE 0 means any and 1 means no fit, so no family can be told.
                case 0:
                case 1:
                    return FF_DONTCARE;
                case 11:  // normal sans
                case 12:  // obtuse sans
                case 13:  // perpendicular sans
                    return FF_SWISS;
                // Every other serif style (2–10, 14 and up) counts as roman.
                default:
                    return FF_ROMAN;
            }
        case kLatinHandWritten:
            return FF_SCRIPT;
        case kLatinDecorative:
        case kLatinSymbol:
            return FF_DECORATIVE;
        default:
            return FF_DONTCARE;
    }
}

// Keeps an explicit request only if the face supports it, else prefers ANSI, else the face's first
// charset. Example: SHIFTJIS asked of a face listing {ANSI, SYMBOL} → ANSI.
std::uint8_t ChooseCharset(std::uint8_t requested, const std::vector<std::uint8_t>& supported) {
    auto has = [&](std::uint8_t cs) {
        return std::find(supported.begin(), supported.end(), cs) != supported.end();
    };
    if (requested != DEFAULT_CHARSET && has(requested)) return requested;
    if (has(ANSI_CHARSET)) return ANSI_CHARSET;
    return supported.front();
}

// TEXTMETRICW characters are 16-bit, so 0x10000 and above report as 0xFFFF.
char16_t ClampChar(std::uint32_t c) {
    return static_cast<char16_t>(std::min<std::uint32_t>(c, 0xFFFF));
}

}  // namespace

// ---------------------------------------------------------------------------
// Font

Font::Font(const LogFont& logFont, std::shared_ptr<const detail::Face> face, int pixelsPerEm,
           const FaceMatch& match, int ppi)
    : face_(std::move(face)),
      match_(match),
      ppem_(pixelsPerEm),
      weight_(logFont.weight),
      italic_(logFont.italic != 0),
      bmpGlyphs_(face_->BmpGlyphs()) {
    // Every metric is computed once here from font-unit values in the face, scaled by ppem /
    // unitsPerEm with Scale's rounding.
    const detail::FaceValues& v = face_->Values();
    const int upem = v.unitsPerEm;
    auto scale = [&](std::int64_t value) { return Scale(value, ppem_, upem); };
    // The extra pixel is added to each glyph advance, to the average width and to the maximum
    // width.
    const int bolder = match_.simulateBold ? 1 : 0;  // GDI widens emboldened glyphs by a pixel

    // advances_ is indexed by glyph id. Example: 1139 units at ppem 16, upem 2048 → 9 pixels, or
    // 10 when bold is simulated.
    const auto& units = face_->UnitAdvances();
    advances_.resize(units.size());
    std::transform(units.begin(), units.end(), advances_.begin(),
                   [&](std::uint16_t u) { return scale(u) + bolder; });

    // Text metrics.
    tm_.tmAscent = scale(v.winAscent);
    tm_.tmDescent = scale(v.winDescent);
    tm_.tmHeight = tm_.tmAscent + tm_.tmDescent;
    tm_.tmInternalLeading = tm_.tmHeight - ppem_;
    // The hhea line gap less what the win metrics already hold beyond the
    // hhea ascender and descender.
    const int gap = v.lineGap - ((v.winAscent + v.winDescent) - (v.ascender - v.descender));
    tm_.tmExternalLeading = std::max(0, scale(std::max(0, gap)));
    // GlyphAdvance already includes the bold pixel, so the 'x' fallback is not widened twice.
    if (v.xAvgCharWidth > 0)
        tm_.tmAveCharWidth = scale(v.xAvgCharWidth) + bolder;
    else
        tm_.tmAveCharWidth = GlyphAdvance(face_->GlyphIndex(U'x'));
    tm_.tmMaxCharWidth = v.advanceWidthMax > 0
                             ? scale(v.advanceWidthMax) + bolder
                             : *std::max_element(advances_.begin(), advances_.end());
    // Simulated bold reports FW_BOLD; otherwise the face's own weight class is reported, not the
    // requested weight.
    tm_.tmWeight = match_.simulateBold ? FW_BOLD : v.weightClass;
    tm_.tmDigitizedAspectX = ppi;
    tm_.tmDigitizedAspectY = ppi;
    std::uint32_t first = v.firstCharIndex, last = v.lastCharIndex;
    // Symbol-mapped faces place their codes in the 0xF000 page. Example: 0xF020..0xF0FF reports as
    // 0x20..0xFF.
    if (face_->HasSymbolMap() && first >= 0xF000) {
        first -= 0xF000;
        last = last >= 0xF000 ? last - 0xF000 : last;
    }
    tm_.tmFirstChar = ClampChar(first);
    tm_.tmLastChar = ClampChar(last);
    tm_.tmDefaultChar = ClampChar(v.defaultChar);
    tm_.tmBreakChar = ClampChar(v.breakChar);
    tm_.tmItalic = face_->IsItalic() || match_.simulateItalic ? 1 : 0;
    tm_.tmUnderlined = logFont.underline ? 1 : 0;
    tm_.tmStruckOut = logFont.strikeOut ? 1 : 0;
    // Fixed pitch is known from the post flag or from PANOSE Latin text with monospaced
    // proportion.
    const bool fixedPitch = v.isFixedPitch || (v.panose[0] == 2 && v.panose[3] == 9);
    // In GDI a set TMPF_FIXED_PITCH bit means variable pitch, hence the inverted choice.
    std::uint8_t pitch = fixedPitch ? 0 : TMPF_FIXED_PITCH;
    if (!match_.rasterOnWindows) pitch |= TMPF_VECTOR | (face_->IsTrueType() ? TMPF_TRUETYPE : 0);
    tm_.tmPitchAndFamily = pitch | FamilyFromPanose(v.panose);
    // Same rule as CreateFontLocked's cache key, so fonts sharing a key report the same charset.
    tm_.tmCharSet = ChooseCharset(logFont.charSet, face_->Charsets());

    // Outline text metrics.
    otm_.otmTextMetrics = tm_;
    std::copy(v.panose.begin(), v.panose.end(), otm_.otmPanoseNumber);
    otm_.otmfsSelection = v.fsSelection;
    otm_.otmfsType = v.fsType;
    otm_.otmsCharSlopeRise = v.caretSlopeRise;
    otm_.otmsCharSlopeRun = v.caretSlopeRun;
    // 16.16 degrees to tenths, rounded.
    otm_.otmItalicAngle = Scale(v.italicAngle, 10, 65536);
    otm_.otmEMSquare = v.unitsPerEm;
    otm_.otmAscent = scale(v.typoAscender);
    otm_.otmDescent = scale(v.typoDescender);
    otm_.otmLineGap = static_cast<std::uint32_t>(std::max(0, scale(v.typoLineGap)));
    otm_.otmsCapEmHeight = static_cast<std::uint32_t>(std::max(0, scale(v.capHeight)));
    otm_.otmsXHeight = static_cast<std::uint32_t>(std::max(0, scale(v.xHeight)));
    // Given as left xMin, top yMax, right xMax, bottom yMin, in y-up units, so top lies above
    // bottom.
    otm_.otmrcFontBox = Rect{scale(v.xMin), scale(v.yMax), scale(v.xMax), scale(v.yMin)};
    otm_.otmMacAscent = scale(v.ascender);
    otm_.otmMacDescent = scale(v.descender);
    otm_.otmMacLineGap = static_cast<std::uint32_t>(std::max(0, scale(v.lineGap)));
    otm_.otmusMinimumPPEM = v.lowestRecPPEM;
    otm_.otmptSubscriptSize = Point{scale(v.subscriptXSize), scale(v.subscriptYSize)};
    otm_.otmptSubscriptOffset = Point{scale(v.subscriptXOffset), scale(v.subscriptYOffset)};
    otm_.otmptSuperscriptSize = Point{scale(v.superscriptXSize), scale(v.superscriptYSize)};
    otm_.otmptSuperscriptOffset = Point{scale(v.superscriptXOffset), scale(v.superscriptYOffset)};
    otm_.otmsStrikeoutSize = static_cast<std::uint32_t>(std::max(0, scale(v.strikeoutSize)));
    otm_.otmsStrikeoutPosition = scale(v.strikeoutPosition);
    otm_.otmsUnderscoreSize = scale(v.underlineThickness);
    otm_.otmsUnderscorePosition = scale(v.underlinePosition);
    otm_.otmpFamilyName = face_->FamilyName();
    // The face name reported is the family name, not the full name.
    otm_.otmpFaceName = face_->FamilyName();
    otm_.otmpStyleName = face_->StyleName();
    otm_.otmpFullName = face_->FullName();
}

Font::~Font() = default;

bool Font::IsTrueType() const {
    return face_->IsTrueType();
}

const std::string& Font::FamilyName() const {
    return face_->FamilyName();
}

// BMP characters use the bmpGlyphs_ table taken from the face at construction; others ask the
// face. Glyph 0 means unmapped, which LinkedFont relies on.
std::uint16_t Font::GlyphIndex(char32_t c) const {
    return c < 0x10000 ? bmpGlyphs_[c] : face_->GlyphIndex(c);
}

// An out-of-range glyph id falls back to glyph 0's advance.
std::int32_t Font::GlyphAdvance(std::uint16_t glyph) const {
    return glyph < advances_.size() ? advances_[glyph] : advances_.front();
}

std::uint32_t Font::GlyphCount() const {
    return face_->GlyphCount();
}

std::vector<std::int32_t> Font::GetCharWidths(char32_t first, char32_t last) const {
    std::vector<std::int32_t> widths;
    // The range is inclusive, so 'A'..'C' gives 3 widths. A reversed range, or one past U+10FFFF,
    // gives an empty vector.
    if (last < first || last > 0x10FFFF) return widths;
    widths.reserve(last - first + 1);
    for (char32_t c = first; c <= last; ++c) widths.push_back(CharAdvance(c));
    return widths;
}

// The sum is kept in 64 bits and clamped to [0, INT32_MAX] so long strings cannot wrap.
std::int32_t Font::TextWidth(std::u16string_view text) const {
    // The hot path of layout: two array reads per BMP character.
    const std::int32_t* advances = advances_.data();
    std::int64_t width = 0;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char16_t unit = text[i];
        if (!platform::IsHighSurrogate(unit) && !platform::IsLowSurrogate(unit)) {
            width += advances[bmpGlyphs_[unit]];
            continue;
        }
        // A surrogate pair is one character; an unpaired surrogate is a
        // character of its own that no face maps.
        std::size_t next = i;
        // DecodeUtf16 moves next past what it consumed; two units consumed means a valid pair.
        const char32_t c = platform::DecodeUtf16(text, next);
        if (next - i == 2) {
            width += CharAdvance(c);
            // Skips the low surrogate of the pair.
            ++i;
        } else {
            // A lone surrogate is looked up by its own code unit in the BMP table.
            width += advances[bmpGlyphs_[unit]];
        }
    }
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(width, 0, std::numeric_limits<std::int32_t>::max()));
}

Size Font::GetTextExtent(std::u16string_view text) const {
    // The height is always tmHeight, even for empty text.
    return Size{TextWidth(text), tm_.tmHeight};
}

// A is the scaled left bearing, B the ink width (at least 1, plus 1 when bold), and C the rest of
// the advance. Example: advance 9, ink from 1 to 7 pixels → 1, 6, 2.
AbcWidth Font::GetCharAbcWidths(char32_t c) const {
    const std::uint16_t glyph = GlyphIndex(c);
    const std::int32_t advance = GlyphAdvance(glyph);
    const auto bounds = face_->GlyphXBounds(glyph);
    if (!bounds || bounds->second <= bounds->first)  // no outline: all advance
        return AbcWidth{0, 0, advance};
    const int upem = face_->Values().unitsPerEm;
    const std::int32_t a = Scale(bounds->first, ppem_, upem);
    const std::int32_t b =
        std::max(1, Scale(bounds->second, ppem_, upem) - a + (match_.simulateBold ? 1 : 0));
    return AbcWidth{a, static_cast<std::uint32_t>(b), advance - a - b};
}

const std::vector<CharGlyph>& Font::CharacterMap() const {
    return face_->CharMap();
}

char32_t Font::CharForGlyph(std::uint16_t glyph) const {
    return face_->CharForGlyph(glyph);
}

std::vector<std::uint8_t> Font::GetFontData(std::uint32_t tag) const {
    return face_->LoadData(tag);
}

const std::vector<std::uint8_t>& Font::Charsets() const {
    return face_->Charsets();
}

// ---------------------------------------------------------------------------
// FontSystem

// What font linking has found so far.
struct FontSystem::LinkCache {
    // kUnknown means not yet asked, kNone means asked with no face found; any other value indexes
    // faces.
    static constexpr std::int32_t kUnknown = -2, kNone = -1;
    using Block = std::array<std::int32_t, 256>;  // index into faces, or kNone / kUnknown
    struct PerFont {
        // Points into the candidates map below; std::map nodes do not move, so the pointer stays
        // valid as other keys are added.
        const std::vector<detail::LinkCandidate>* candidates = nullptr;
        // Allocated lazily per page: U+4E2D lives in block 0x4E, slot 0x2D.
        std::map<char32_t, std::unique_ptr<Block>> blocks;  // by code point / 256
    };
    // Keyed by identity: realised fonts live as long as the font system.
    std::map<const Font*, PerFont> fonts;
    // fontconfig's list per family, bold and italic.
    std::map<std::tuple<std::string, bool, bool>, std::vector<detail::LinkCandidate>> candidates;
    // Only ever appended to, so the indexes stored in blocks stay valid.
    std::vector<std::unique_ptr<LinkedFace>> faces;
};

// A non-positive ppi falls back to 96. fontconfig is opened only on first use.
FontSystem::FontSystem(int ppi)
    : ppi_(ppi > 0 ? ppi : 96),
      library_(std::make_shared<detail::FreeTypeLibrary>()),
      links_(std::make_unique<LinkCache>()) {}

FontSystem::FontSystem() : FontSystem(platform::ScreenPixelsPerInch()) {}

FontSystem::~FontSystem() = default;

FontSystem& FontSystem::Instance() {
    // Built on first call at the screen's ppi; C++ guarantees this static is initialised once even
    // when threads race.
    static FontSystem instance;
    return instance;
}

std::shared_ptr<const detail::Face> FontSystem::OpenFace(const std::string& file, int index) {
    // operator[] inserts an empty slot. On failure it is erased, so a later call tries the file
    // again instead of returning null.
    auto& slot = faces_[{file, index}];
    if (!slot) {
        try {
            slot = std::make_shared<const detail::Face>(library_, file, index);
        } catch (...) {
            faces_.erase({file, index});
            throw;
        }
    }
    return slot;
}

detail::Fontconfig& FontSystem::FontconfigLocked() {
    if (!fontconfig_) fontconfig_ = std::make_unique<detail::Fontconfig>();
    return *fontconfig_;
}

FaceMatch FontSystem::MatchFaceLocked(std::u16string_view faceName, std::int32_t weight,
                                      bool italic) {
    // Zero or negative weights mean FW_NORMAL. Example: 0 → 400, 5000 → 1000.
    weight = std::clamp<std::int32_t>(weight <= 0 ? FW_NORMAL : weight, 1, 1000);
    MatchKey key{LowerFaceName(faceName), weight, italic};
    if (auto it = matches_.find(key); it != matches_.end()) return it->second;
    // Resolve throws before emplace, so failed lookups are never cached.
    FaceMatch match = Resolve(FontconfigLocked(), faceName, weight, italic);
    matches_.emplace(std::move(key), match);
    return match;
}

FaceMatch FontSystem::MatchFace(std::u16string_view faceName, std::int32_t weight, bool italic) {
    std::lock_guard lock(mutex_);
    return MatchFaceLocked(faceName, weight, italic);
}

// The key holds the file, size and style flags but not the name. Different LOGFONTs that resolve
// alike share one Font.
std::shared_ptr<const Font> FontSystem::CreateFontLocked(const LogFont& logFont, FaceMatch match) {
    auto face = OpenFace(match.file, match.index);
    // Only fallback matches can arrive with an empty family.
    if (match.family.empty()) match.family = face->FamilyName();
    const int ppem = PixelsPerEm(logFont.height, face->Values(), ppi_);
    const std::uint8_t charset = ChooseCharset(logFont.charSet, face->Charsets());
    FontKey key{match.file,
                match.index,
                ppem,
                match.simulateBold,
                match.simulateItalic,
                match.rasterOnWindows,
                static_cast<std::uint8_t>(logFont.underline ? 1 : 0),
                static_cast<std::uint8_t>(logFont.strikeOut ? 1 : 0),
                charset};
    // An empty slot is filled here. If the Font constructor throws, the slot stays null and the
    // next call builds it again.
    auto& slot = fonts_[key];
    if (!slot) slot = std::make_shared<const Font>(logFont, std::move(face), ppem, match, ppi_);
    return slot;
}

bool FontSystem::LogFontLess::operator()(const LogFont& a, const LogFont& b) const {
    // Lexicographic order over every field via std::tie, so LOGFONTs differing in any field get
    // separate realised_ entries.
    const auto fields = [](const LogFont& f) {
        return std::tie(f.height, f.width, f.escapement, f.orientation, f.weight, f.italic,
                        f.underline, f.strikeOut, f.charSet, f.outPrecision, f.clipPrecision,
                        f.quality, f.pitchAndFamily, f.faceName);
    };
    return fields(a) < fields(b);
}

std::shared_ptr<const Font> FontSystem::CreateFont(const LogFont& logFont) {
    std::lock_guard lock(mutex_);
    // Two cache levels: the exact LOGFONT here, then the resolved key in CreateFontLocked.
    if (const auto it = realised_.find(logFont); it != realised_.end()) return it->second;
    std::shared_ptr<const Font> font = CreateFontLocked(
        logFont, MatchFaceLocked(logFont.faceName, logFont.weight, logFont.italic != 0));
    realised_.emplace(logFont, font);
    return font;
}

// A caller-supplied match skips name resolution and the realised_ cache.
std::shared_ptr<const Font> FontSystem::CreateFont(const LogFont& logFont, const FaceMatch& face) {
    std::lock_guard lock(mutex_);
    return CreateFontLocked(logFont, face);
}

std::vector<std::uint8_t> FontSystem::FaceCharsets(std::u16string_view faceName) {
    std::lock_guard lock(mutex_);
    // Always the normal-weight, upright face for the name.
    const FaceMatch match = MatchFaceLocked(faceName, FW_NORMAL, false);
    return OpenFace(match.file, match.index)->Charsets();
}

const LinkedFace* FontSystem::LinkedFont(const Font& font, char32_t c) {
    // Control characters, surrogate code points and values past U+10FFFF never link.
    if (c < 0x20 || c == 0x7F || platform::IsHighSurrogate(c) || platform::IsLowSurrogate(c) ||
        c > 0x10FFFF) {
        return nullptr;
    }
    // Characters the font maps itself return before the lock is taken.
    if (font.GlyphIndex(c) != 0) return nullptr;
    std::lock_guard lock(mutex_);
    LinkCache::PerFont& perFont = links_->fonts[&font];
    std::unique_ptr<LinkCache::Block>& block = perFont.blocks[c >> 8];
    if (!block) {
        block = std::make_unique<LinkCache::Block>();
        block->fill(LinkCache::kUnknown);
    }
    std::int32_t& slot = (*block)[c & 0xFF];
    // Each character is resolved at most once per font; "none" is cached too.
    if (slot == LinkCache::kUnknown) {
        const LinkedFace* face = ResolveLinkLocked(font, c);
        if (!face) {
            slot = LinkCache::kNone;
        } else {
            // ResolveLinkLocked returns only pointers held in faces, so the search finds it and
            // its index is stored.
            auto& faces = links_->faces;
            const auto it = std::find_if(faces.begin(), faces.end(),
                                         [&](const auto& f) { return f.get() == face; });
            slot = static_cast<std::int32_t>(it - faces.begin());
        }
    }
    return slot == LinkCache::kNone ? nullptr : links_->faces[static_cast<std::size_t>(slot)].get();
}

// Walks fontconfig's link candidates for the font's family. Candidates are skipped if they lack
// coverage for c or are the font's own file and index; each remaining family name is tried until
// one yields a usable Font.
const LinkedFace* FontSystem::ResolveLinkLocked(const Font& font, char32_t c) {
    const std::int32_t weight = font.RequestedWeight();
    const bool italic = font.RequestedItalic();
    LinkCache::PerFont& perFont = links_->fonts[&font];
    // The list is cached per lowercase family, bold flag and italic, then attached to this font.
    if (!perFont.candidates) {
        const std::string& family =
            font.Match().family.empty() ? font.FamilyName() : font.Match().family;
        const std::tuple<std::string, bool, bool> key{platform::AnsiLowerCase(family),
                                                      weight >= FW_SEMIBOLD, italic};
        auto it = links_->candidates.find(key);
        if (it == links_->candidates.end()) {
            it = links_->candidates
                     .emplace(key, FontconfigLocked().LinkCandidates(family, weight, italic))
                     .first;
        }
        perFont.candidates = &it->second;
    }
    for (const detail::LinkCandidate& candidate : *perFont.candidates) {
        if (!candidate.coverage.Has(c)) continue;
        if (candidate.file == font.FilePath() && candidate.index == font.FaceIndex()) continue;
        for (const std::string& family : candidate.families) {
            // The face is found again by this name wherever the LOGFONT goes
            // (EMF readers, the PDF writer), so the name must fit a LOGFONT
            // and lead back to a face that has the glyph.
            const std::u16string faceName = platform::Utf8ToUtf16(family);
            // The name must fit a LOGFONT: 1 to kLfFaceSize − 1 code units.
            if (faceName.empty() || faceName.size() >= kLfFaceSize) continue;
            FaceMatch match;
            try {
                match = MatchFaceLocked(faceName, weight, italic);
            } catch (const FontError&) {
                continue;
            }
            // Only names that resolve to themselves are used, never substitutes or fallbacks, so
            // reading the name back finds this family.
            if (match.source != FaceSource::Requested) continue;
            LogFont lf;
            // The negative height gives the linked font the same pixels per em as the base font.
            lf.height = -font.PixelsPerEm();
            lf.weight = weight;
            lf.italic = italic ? 1 : 0;
            lf.underline = font.Metrics().tmUnderlined;
            lf.strikeOut = font.Metrics().tmStruckOut;
            lf.charSet = font.Metrics().tmCharSet;
            lf.faceName = faceName;
            std::shared_ptr<const Font> linked;
            try {
                linked = CreateFontLocked(lf, match);
            } catch (const FontError&) {
                continue;
            }
            if (!linked->IsTrueType() || linked->GlyphIndex(c) == 0) continue;
            // A symbol face's text is read back as 8-bit codes from an EMF.
            const auto& charsets = linked->Charsets();
            if (std::find(charsets.begin(), charsets.end(), SYMBOL_CHARSET) != charsets.end())
                continue;
            // Reuses an existing entry for the same Font and name, so many characters share one
            // LinkedFace and one index.
            for (const auto& known : links_->faces) {
                if (known->font == linked && known->faceName == faceName) return known.get();
            }
            auto face = std::make_unique<LinkedFace>();
            face->font = std::move(linked);
            face->faceName = faceName;
            face->charSet = face->font->Metrics().tmCharSet;
            links_->faces.push_back(std::move(face));
            return links_->faces.back().get();
        }
    }
    return nullptr;
}

std::vector<std::string> FontSystem::InstalledFaces() {
    std::vector<std::string> families;
    {
        // The lock covers only the fontconfig query; sorting works on the local copy.
        std::lock_guard lock(mutex_);
        families = FontconfigLocked().ScalableFamilies();
    }
    auto lower = [](const std::string& s) { return platform::AnsiLowerCase(s); };
    // Case-insensitive order with exact order as the tie-break, so case variants end up adjacent
    // and the uppercase-first spelling leads.
    std::sort(families.begin(), families.end(), [&](const std::string& a, const std::string& b) {
        const std::string la = lower(a), lb = lower(b);
        return la != lb ? la < lb : a < b;
    });
    // std::unique keeps the first of each case-insensitive run: "Arial" survives over "arial".
    families.erase(std::unique(families.begin(), families.end(),
                               [](const std::string& a, const std::string& b) {
                                   return platform::SameTextAscii(a, b);
                               }),
                   families.end());
    return families;
}

std::optional<std::string_view> FontSystem::WindowsFaceSubstitute(std::u16string_view faceName) {
    if (const Substitute* s = FindSubstitute(faceName)) return s->family;
    return std::nullopt;
}

}  // namespace lumetra::gdi
