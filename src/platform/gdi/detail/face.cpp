/*
 * Opens one sfnt face through FreeType and, while constructing it, reads everything later callers
 * need regardless of size: table values, unscaled advances, a code-point-to-glyph map with a flat
 * BMP array and a glyph-to-character array, preferred names and charsets. The constructor runs
 * ReadValues, ReadCharMap and ReadNames in that order, then derives advances, missing cap and x
 * heights (which need the char map) and charsets (which need symbolMap_). Creating and releasing
 * the FT_Face lock the shared library's mutex. LoadData and GlyphXBounds lock the face's own mutex
 * because they load into the FT_Face after construction.
 */
#include "platform/gdi/detail/face.h"

#include FT_TRUETYPE_TABLES_H
#include FT_SFNT_NAMES_H
#include FT_ADVANCES_H
#include FT_TRUETYPE_IDS_H

#include <algorithm>
#include <span>

#include "platform/codepage.h"
#include "platform/gdi/sfnt.h"

namespace lumetra::gdi::detail {

using sfnt::CharsetsFromCodePageRange;
using sfnt::ExtractCollectionFace;
using sfnt::ReadU32;

namespace {

// One bmp_ entry per BMP code unit. Code points below this are answered from the array, and the
// rest by binary search of charMap_.
constexpr std::size_t kBmpSize = 0x10000;
// IsItalic accepts either the italic or the oblique fsSelection bit.
constexpr std::uint16_t kFsSelectionItalic = 1u << 0;
constexpr std::uint16_t kFsSelectionOblique = 1u << 9;
constexpr std::uint16_t kMacStyleBold = 1u << 0;
constexpr std::uint16_t kMacStyleItalic = 1u << 1;
// An OS/2 face counts as bold from this weight up, so 600 is bold and 500 is not.
constexpr std::uint16_t kWeightSemiBold = 600;

// FT_Error_String can return null, and then the numeric code is reported instead.
std::string FreeTypeMessage(FT_Error error) {
    const char* text = FT_Error_String(error);
    return text ? text : "FreeType error " + std::to_string(error);
}

// A name record's text as UTF-8: UTF-16BE for the Unicode and Windows
// platforms, single bytes (read as Windows-1252) for the Macintosh one.
std::string DecodeName(const FT_SfntName& name) {
    if (name.platform_id == TT_PLATFORM_APPLE_UNICODE ||
        name.platform_id == TT_PLATFORM_MICROSOFT) {
        std::u16string text;
        text.reserve(name.string_len / 2);
        // Each big-endian byte pair becomes one code unit (bytes 0x00 0x41 give U+0041), and an
        // odd trailing byte is dropped.
        for (FT_UInt i = 0; i + 1 < name.string_len; i += 2)
            text.push_back(static_cast<char16_t>((name.string[i] << 8) | name.string[i + 1]));
        return platform::Utf16ToUtf8(text);
    }
    // Only Macintosh Roman names get here, because NameRank rejects other platforms before
    // DecodeName is called.
    std::string bytes(reinterpret_cast<const char*>(name.string), name.string_len);
    return platform::Cp1252ToUtf8(bytes);
}

// Lower ranks are preferred: Windows English (United States), any Windows
// language, Unicode, Macintosh English.
int NameRank(const FT_SfntName& name) {
    if (name.platform_id == TT_PLATFORM_MICROSOFT)
        return name.language_id == TT_MS_LANGID_ENGLISH_UNITED_STATES ? 0 : 1;
    if (name.platform_id == TT_PLATFORM_APPLE_UNICODE) return 2;
    if (name.platform_id == TT_PLATFORM_MACINTOSH && name.encoding_id == TT_MAC_ID_ROMAN &&
        name.language_id == TT_MAC_LANGID_ENGLISH)
        return 3;
    // Other platforms, encodings or languages rank -1, and ReadNames skips them.
    return -1;
}

}  // namespace

// A failed start throws, so every FreeTypeLibrary holds a live FT_Library.
FreeTypeLibrary::FreeTypeLibrary() {
    if (FT_Error error = FT_Init_FreeType(&library_))
        throw FontError("Cannot start FreeType: " + FreeTypeMessage(error));
}

FreeTypeLibrary::~FreeTypeLibrary() {
    FT_Done_FreeType(library_);
}

Face::Face(std::shared_ptr<FreeTypeLibrary> library, const std::string& file, int index)
    : library_(std::move(library)), file_(file), index_(index) {
    {
        std::lock_guard lock(library_->Mutex());
        // Face creation is serialised on the shared library's mutex.
        if (FT_Error error = FT_New_Face(library_->Get(), file.c_str(), index, &face_)) {
            face_ = nullptr;
            throw FontError("Cannot open font \"" + file + "\" (face " + std::to_string(index) +
                            "): " + FreeTypeMessage(error));
        }
    }
    // Bitmap-only and non-sfnt formats are rejected. The face is released under the library lock
    // before throwing.
    if (!FT_IS_SFNT(face_) || !FT_IS_SCALABLE(face_)) {
        std::lock_guard lock(library_->Mutex());
        FT_Done_Face(face_);
        face_ = nullptr;
        throw FontError("Font \"" + file + "\" is not a TrueType or OpenType face");
    }
    FT_ULong glyfLength = 0;
    // With a null buffer FreeType only reports the length, so success just means a glyf table
    // exists.
    trueType_ = FT_Load_Sfnt_Table(face_, TableTag("glyf"), 0, nullptr, &glyfLength) == 0;
    ReadValues();
    ReadCharMap();
    ReadNames();

    // At least one element keeps units.data() valid, so a face with zero glyphs reports GlyphCount
    // 1 with advance 0.
    const FT_Long glyphs = std::max<FT_Long>(face_->num_glyphs, 1);
    std::vector<FT_Fixed> units(static_cast<std::size_t>(glyphs), 0);
    // FT_LOAD_NO_SCALE yields font units. If the call fails, every advance is 0.
    if (FT_Get_Advances(face_, 0, static_cast<FT_UInt>(face_->num_glyphs), FT_LOAD_NO_SCALE,
                        units.data()) != 0)
        std::fill(units.begin(), units.end(), 0);
    advances_.resize(units.size());
    std::transform(units.begin(), units.end(), advances_.begin(), [](FT_Fixed v) {
        // Values are clamped to 16 bits, so a negative advance gives 0 and 70000 gives 65535.
        return static_cast<std::uint16_t>(std::clamp<FT_Fixed>(v, 0, 0xFFFF));
    });

    // Faces before OS/2 version 2 have no cap and x heights: the outlines of
    // "H" and "x" give them.
    if (values_.capHeight <= 0) values_.capHeight = GlyphTop(U'H');
    if (values_.xHeight <= 0) values_.xHeight = GlyphTop(U'x');

    // ulCodePageRange1 exists only from OS/2 version 1, so older tables give no charsets here.
    charsets_ = values_.os2Version >= 1 ? CharsetsFromCodePageRange(values_.codePageRange1)
                                        : std::vector<std::uint8_t>{};
    // A symbol cmap overrides any code page bits. If no charset is found, ANSI is used.
    if (symbolMap_) charsets_ = {SYMBOL_CHARSET};
    if (charsets_.empty()) charsets_ = {ANSI_CHARSET};
}

Face::~Face() {
    if (face_) {
        std::lock_guard lock(library_->Mutex());
        FT_Done_Face(face_);
    }
}

bool Face::IsBold() const {
    // With OS/2, only the weight class decides. macStyle is used only when the face has no OS/2
    // table.
    if (values_.hasOs2) return values_.weightClass >= kWeightSemiBold;
    return (values_.macStyle & kMacStyleBold) != 0;
}

bool Face::IsItalic() const {
    // If the OS/2 bits are clear, macStyle's italic bit can still make the face italic.
    if (values_.hasOs2 && (values_.fsSelection & (kFsSelectionItalic | kFsSelectionOblique)))
        return true;
    return (values_.macStyle & kMacStyleItalic) != 0;
}

void Face::ReadValues() {
    FaceValues& v = values_;
    if (auto* head = static_cast<TT_Header*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HEAD))) {
        // A zero unitsPerEm is replaced by 1000, the struct's default.
        v.unitsPerEm = head->Units_Per_EM ? head->Units_Per_EM : 1000;
        v.xMin = static_cast<std::int16_t>(head->xMin);
        v.yMin = static_cast<std::int16_t>(head->yMin);
        v.xMax = static_cast<std::int16_t>(head->xMax);
        v.yMax = static_cast<std::int16_t>(head->yMax);
        v.macStyle = head->Mac_Style;
        v.lowestRecPPEM = head->Lowest_Rec_PPEM;
    }
    if (auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(face_, FT_SFNT_HHEA))) {
        v.ascender = hhea->Ascender;
        v.descender = hhea->Descender;
        v.lineGap = hhea->Line_Gap;
        v.advanceWidthMax = hhea->advance_Width_Max;
        v.caretSlopeRise = hhea->caret_Slope_Rise;
        v.caretSlopeRun = hhea->caret_Slope_Run;
    }
    if (auto* post = static_cast<TT_Postscript*>(FT_Get_Sfnt_Table(face_, FT_SFNT_POST))) {
        v.italicAngle = static_cast<std::int32_t>(post->italicAngle);
        v.underlinePosition = post->underlinePosition;
        v.underlineThickness = post->underlineThickness;
        v.isFixedPitch = post->isFixedPitch != 0;
    }
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face_, FT_SFNT_OS2));
    // FreeType marks a missing OS/2 table with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
        v.hasOs2 = true;
        v.os2Version = os2->version;
        v.xAvgCharWidth = os2->xAvgCharWidth;
        v.weightClass = os2->usWeightClass;
        v.fsType = os2->fsType;
        v.fsSelection = os2->fsSelection;
        std::copy(std::begin(os2->panose), std::end(os2->panose), v.panose.begin());
        v.firstCharIndex = os2->usFirstCharIndex;
        v.lastCharIndex = os2->usLastCharIndex;
        v.typoAscender = os2->sTypoAscender;
        v.typoDescender = os2->sTypoDescender;
        v.typoLineGap = os2->sTypoLineGap;
        v.winAscent = os2->usWinAscent;
        v.winDescent = os2->usWinDescent;
        v.codePageRange1 = static_cast<std::uint32_t>(os2->ulCodePageRange1);
        v.subscriptXSize = os2->ySubscriptXSize;
        v.subscriptYSize = os2->ySubscriptYSize;
        v.subscriptXOffset = os2->ySubscriptXOffset;
        v.subscriptYOffset = os2->ySubscriptYOffset;
        v.superscriptXSize = os2->ySuperscriptXSize;
        v.superscriptYSize = os2->ySuperscriptYSize;
        v.superscriptXOffset = os2->ySuperscriptXOffset;
        v.superscriptYOffset = os2->ySuperscriptYOffset;
        v.strikeoutSize = os2->yStrikeoutSize;
        v.strikeoutPosition = os2->yStrikeoutPosition;
        // Older tables leave xHeight and capHeight at 0, and the constructor then measures them
        // from "x" and "H".
        if (os2->version >= 2) {
            v.xHeight = os2->sxHeight;
            v.capHeight = os2->sCapHeight;
            v.defaultChar = os2->usDefaultChar;
            v.breakChar = os2->usBreakChar;
        }
    } else {
        // A face without OS/2 (some Macintosh fonts): the hhea values stand in.
        v.winAscent = static_cast<std::uint16_t>(std::max<int>(v.ascender, 0));
        v.winDescent = static_cast<std::uint16_t>(std::max<int>(-v.descender, 0));
        v.typoAscender = v.ascender;
        v.typoDescender = v.descender;
        v.typoLineGap = v.lineGap;
        // Mac bold gives weight 700, otherwise 400.
        v.weightClass = (v.macStyle & kMacStyleBold) ? 700 : 400;
        v.strikeoutSize = v.underlineThickness;
        // The strikeout sits at a quarter em, for example 512 for 2048 units per em.
        v.strikeoutPosition = static_cast<std::int16_t>(v.unitsPerEm / 4);
    }
    // If both win metrics are still zero, the head bounding box is used. For example, yMax 1900
    // and yMin -500 give 1900 and 500.
    if (v.winAscent == 0 && v.winDescent == 0) {
        v.winAscent = static_cast<std::uint16_t>(std::max<int>(v.yMax, 0));
        v.winDescent = static_cast<std::uint16_t>(std::max<int>(-v.yMin, 0));
    }
}

void Face::ReadCharMap() {
    // Unicode first (FreeType prefers the full-repertoire subtable); a face
    // with only a Windows symbol subtable also answers 0x20..0xFF through its
    // 0xF020..0xF0FF entries, as GDI maps symbol fonts.
    if (FT_Select_Charmap(face_, FT_ENCODING_UNICODE) != 0) {
        // symbolMap_ is set only when no Unicode cmap exists and a Windows symbol cmap does.
        if (FT_Select_Charmap(face_, FT_ENCODING_MS_SYMBOL) == 0) symbolMap_ = true;
    }
    // A negative glyph count is treated as 0.
    const auto numGlyphs = static_cast<FT_UInt>(std::max<FT_Long>(face_->num_glyphs, 0));
    bmp_.assign(kBmpSize, 0);
    if (face_->charmap) {
        FT_UInt glyph = 0;
        // FreeType ends the walk by returning glyph 0.
        for (FT_ULong code = FT_Get_First_Char(face_, &glyph); glyph != 0;
             code = FT_Get_Next_Char(face_, code, &glyph)) {
            // Dropping glyph indices at or above numGlyphs keeps glyphChars_[cg.glyph] in bounds.
            // Codes beyond U+10FFFF are also dropped.
            if (glyph >= numGlyphs || code > 0x10FFFF) continue;
            charMap_.push_back({static_cast<char32_t>(code), static_cast<std::uint16_t>(glyph)});
            if (code < kBmpSize) bmp_[code] = static_cast<std::uint16_t>(glyph);
        }
    }
    // Sorting by code lets GlyphIndex binary-search the map and lets glyphChars_ take the lowest
    // code per glyph.
    std::sort(charMap_.begin(), charMap_.end(),
              [](const CharGlyph& a, const CharGlyph& b) { return a.code < b.code; });
    // For example, the symbol entry 0xF041 fills bmp_[0x41] unless that slot already has a glyph.
    if (symbolMap_) {
        for (const CharGlyph& cg : charMap_)
            if (cg.code >= 0xF000 && cg.code <= 0xF0FF && bmp_[cg.code - 0xF000] == 0)
                bmp_[cg.code - 0xF000] = cg.glyph;
    }
    // Glyphs that no character reaches keep 0.
    glyphChars_.assign(numGlyphs, 0);
    for (const CharGlyph& cg : charMap_)  // ascending, so the first is the lowest
        if (glyphChars_[cg.glyph] == 0) glyphChars_[cg.glyph] = cg.code;
}

void Face::ReadNames() {
    // 99 is worse than any accepted rank, so the first usable record for each name ID is taken.
    int familyRank = 99, styleRank = 99, fullRank = 99;
    const FT_UInt count = FT_Get_Sfnt_Name_Count(face_);
    for (FT_UInt i = 0; i < count; ++i) {
        FT_SfntName name;
        if (FT_Get_Sfnt_Name(face_, i, &name) != 0) continue;
        const int rank = NameRank(name);
        if (rank < 0) continue;
        // A record replaces the current text only when its rank is strictly better and it decodes
        // to non-empty text, so among equal ranks the first record wins.
        auto take = [&](std::string& target, int& best) {
            if (rank >= best) return;
            std::string text = DecodeName(name);
            if (text.empty()) return;
            target = std::move(text);
            best = rank;
        };
        switch (name.name_id) {
            case TT_NAME_ID_FONT_FAMILY:
                take(family_, familyRank);
                break;
            case TT_NAME_ID_FONT_SUBFAMILY:
                take(style_, styleRank);
                break;
            case TT_NAME_ID_FULL_NAME:
                take(fullName_, fullRank);
                break;
            default:
                break;
        }
    }
    // Without a usable name record, FreeType's own family and style names are used.
    if (family_.empty() && face_->family_name) family_ = face_->family_name;
    if (style_.empty() && face_->style_name) style_ = face_->style_name;
    // For example, family "Arial" with style "Bold" gives "Arial Bold", and style "Regular" gives
    // just the family.
    if (fullName_.empty()) fullName_ = style_ == "Regular" ? family_ : family_ + " " + style_;
}

// Gives the unscaled top of the character's outline above the baseline, or 0 if the character is
// missing or fails to load. It runs during construction without taking mutex_.
std::int16_t Face::GlyphTop(char32_t c) const {
    const std::uint16_t glyph = GlyphIndex(c);
    if (glyph == 0 || FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return 0;
    return static_cast<std::int16_t>(face_->glyph->metrics.horiBearingY);
}

std::uint16_t Face::GlyphIndex(char32_t c) const {
    // BMP code points use the flat array. Others are found by lower_bound over the code-sorted
    // charMap_, with 0 when absent.
    if (c < kBmpSize) return bmp_[c];
    auto it = std::lower_bound(charMap_.begin(), charMap_.end(), c,
                               [](const CharGlyph& cg, char32_t code) { return cg.code < code; });
    return it != charMap_.end() && it->code == c ? it->glyph : 0;
}

char32_t Face::CharForGlyph(std::uint16_t glyph) const {
    // Glyphs beyond the reverse map give 0, the same as a glyph with no character.
    return glyph < glyphChars_.size() ? glyphChars_[glyph] : 0;
}

std::vector<std::uint8_t> Face::LoadTable(std::uint32_t tag) const {
    FT_ULong length = 0;
    // The first call only asks the length and the second fills the buffer. A missing or empty
    // table gives an empty vector.
    if (FT_Load_Sfnt_Table(face_, tag, 0, nullptr, &length) != 0 || length == 0) return {};
    std::vector<std::uint8_t> data(length);
    if (FT_Load_Sfnt_Table(face_, tag, 0, data.data(), &length) != 0) return {};
    data.resize(length);
    return data;
}

std::vector<std::uint8_t> Face::LoadData(std::uint32_t tag) const {
    // The lock serialises table reads on the shared FT_Face.
    std::lock_guard lock(mutex_);
    if (tag != 0 && tag != kWholeCollection) return LoadTable(tag);
    // Tag 0 makes FreeType read the whole file, which for a collection is
    // every face: the face then gets a file of its own.
    std::vector<std::uint8_t> file = LoadTable(0);
    // A file counts as a collection only when its first four bytes equal kWholeCollection.
    const bool collection = file.size() >= 4 && ReadU32(file, 0) == kWholeCollection;
    // Asking for the whole collection from a file that is not one gives empty data.
    if (tag == kWholeCollection) return collection ? file : std::vector<std::uint8_t>{};
    if (!collection) return file;
    // A single face is cut out of the collection by this face's index.
    return ExtractCollectionFace(file, static_cast<std::uint32_t>(index_));
}

std::optional<std::pair<std::int32_t, std::int32_t>> Face::GlyphXBounds(std::uint16_t glyph) const {
    std::lock_guard lock(mutex_);
    // xMin is horiBearingX and xMax is horiBearingX plus width, both unscaled and unhinted. The
    // face mutex guards the shared glyph slot.
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) return {};
    const FT_Glyph_Metrics& m = face_->glyph->metrics;
    return std::pair{static_cast<std::int32_t>(m.horiBearingX),
                     static_cast<std::int32_t>(m.horiBearingX + m.width)};
}

}  // namespace lumetra::gdi::detail
