#include "pdf/detail/pdf_font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>

#include "pdf/detail/format.h"
#include "pdf/detail/pdf_file.h"
#include "platform/codepage.h"
#include "platform/gdi/sfnt.h"
#include "platform/screen.h"

namespace lumetra::pdf {

namespace {

using gdi::TableTag;

// The prefix of a subset font's name. Any six capitals will do (PDF 1.4,
// 5.5.3); the same tag for every subset keeps output deterministic.
constexpr std::string_view kSubsetPrefix = "WYOIAS+";

constexpr std::string_view kStandardNames[] = {
    "Times-Roman", "Times-Bold",     "Times-Italic",      "Times-BoldItalic",
    "Helvetica",   "Helvetica-Bold", "Helvetica-Oblique", "Helvetica-BoldOblique",
    "Courier",     "Courier-Bold",   "Courier-Oblique",   "Courier-BoldOblique",
    "Symbol",      "ZapfDingbats"};

// The sfnt container's reading and writing.
using gdi::sfnt::AppendU16;
using gdi::sfnt::AppendU32;
using gdi::sfnt::PadTo4;
using gdi::sfnt::PutU32;
using gdi::sfnt::ReadS16;
using gdi::sfnt::ReadTableDirectory;
using gdi::sfnt::ReadU16;
using gdi::sfnt::ReadU32;
using gdi::sfnt::TableChecksum;
using gdi::sfnt::TableRecord;

// The (glyph id, code point) pairs of the Windows Unicode BMP subtable
// (platform 3, encoding 1, format 4) of a cmap table, segment by segment.
// Code points that map to the missing glyph are left out: nothing can be
// shown or copied through them.
std::vector<std::pair<std::uint16_t, char32_t>> ReadUnicodeMap(std::span<const std::uint8_t> cmap) {
    std::vector<std::pair<std::uint16_t, char32_t>> map;
    const std::uint32_t subtables = ReadU16(cmap, 2);
    std::size_t sub = 0;
    for (std::uint32_t i = 0; i < subtables; ++i) {
        const std::size_t at = 4 + std::size_t{i} * 8;
        if (ReadU16(cmap, at) == 3 && ReadU16(cmap, at + 2) == 1) {
            sub = ReadU32(cmap, at + 4);
            break;
        }
    }
    if (sub == 0 || ReadU16(cmap, sub) != 4) return map;
    const std::size_t segments = ReadU16(cmap, sub + 6) / 2;
    const std::size_t ends = sub + 14;
    const std::size_t starts = ends + segments * 2 + 2;
    const std::size_t deltas = starts + segments * 2;
    const std::size_t rangeOffsets = deltas + segments * 2;
    for (std::size_t s = 0; s < segments; ++s) {
        const std::uint32_t start = ReadU16(cmap, starts + s * 2);
        const std::uint32_t end = ReadU16(cmap, ends + s * 2);
        const std::uint32_t delta = ReadU16(cmap, deltas + s * 2);
        const std::size_t rangeOffsetAt = rangeOffsets + s * 2;
        const std::uint32_t rangeOffset = ReadU16(cmap, rangeOffsetAt);
        for (std::uint32_t c = start; c <= end && c != 0xFFFF; ++c) {
            std::uint32_t glyph;
            if (rangeOffset == 0) {
                glyph = (c + delta) & 0xFFFF;
            } else {
                // idRangeOffset counts bytes from its own slot into glyphIdArray.
                glyph = ReadU16(cmap, rangeOffsetAt + rangeOffset + (c - start) * 2);
                if (glyph != 0) glyph = (glyph + delta) & 0xFFFF;
            }
            if (glyph != 0) map.emplace_back(static_cast<std::uint16_t>(glyph), c);
        }
    }
    return map;
}

// Advance widths in thousandths of an em from head, hhea and hmtx, for glyph
// ids 0 to numberOfHMetrics - 1.
std::vector<int> ReadGlyphWidths(std::span<const std::uint8_t> head,
                                 std::span<const std::uint8_t> hhea,
                                 std::span<const std::uint8_t> hmtx) {
    std::vector<int> widths;
    const std::uint32_t unitsPerEm = ReadU16(head, 18);
    const std::uint32_t metrics = ReadU16(hhea, 34);
    if (unitsPerEm == 0) return widths;
    for (std::uint32_t g = 0; g < metrics && std::size_t{g} * 4 + 2 <= hmtx.size(); ++g) {
        // Rounded: a 1229-unit advance of a 2048-unit em is 600.1 -> 600.
        widths.push_back(static_cast<int>(
            (std::uint64_t{ReadU16(hmtx, std::size_t{g} * 4)} * 2000 + unitsPerEm) /
            (2 * unitsPerEm)));
    }
    return widths;
}

std::string Hex4(std::uint32_t v) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string s(4, '0');
    for (int i = 3; i >= 0; --i, v >>= 4) s[static_cast<std::size_t>(i)] = kDigits[v & 15];
    return s;
}

// A byte string as a PDF name's characters: what may not stand in a name
// (white space, delimiters, '#', bytes outside 0x21..0x7E) as #xx.
std::string NameChars(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        if (b < 0x21 || b > 0x7E ||
            std::string_view("()<>[]{}/%#").find(ch) != std::string_view::npos) {
            static constexpr char kDigits[] = "0123456789ABCDEF";
            out += '#';
            out += kDigits[b >> 4];
            out += kDigits[b & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// UTF-16BE hex digits of a code point, for a ToUnicode entry.
std::string Utf16Hex(char32_t c) {
    std::u16string units;
    platform::AppendUtf16(units, c);
    std::string hex;
    for (const char16_t unit : units) hex += Hex4(unit);
    return hex;
}

bool IsWesternCharset(int charset) {
    return charset == gdi::ANSI_CHARSET || charset == gdi::SYMBOL_CHARSET ||
           charset == gdi::DEFAULT_CHARSET;
}

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

}  // namespace

std::string_view EncodingName(TgtPDFFontEncoding encoding) {
    switch (encoding) {
        case TgtPDFFontEncoding::feWinAnsiEncoding:
            return "WinAnsiEncoding";
        case TgtPDFFontEncoding::feMacRomanEncoding:
            return "MacRomanEncoding";
        case TgtPDFFontEncoding::feMacExpertEncoding:
            return "MacExpertEncoding";
        case TgtPDFFontEncoding::feStandardEncoding:
            return "StandardEncoding";
        case TgtPDFFontEncoding::fePDFDocEncoding:
            return "PDFDocEncoding";
    }
    return "WinAnsiEncoding";
}

struct TgtPDFFont::Impl {
    gdi::FontSystem* fonts = nullptr;
    std::shared_ptr<const gdi::Font> measured;  // the face at 1000 points
    bool compositeAsked = false;
    // The character map in cmap order, and its inverse for the BMP.
    std::vector<std::pair<std::uint16_t, char32_t>> map;
    std::vector<std::uint16_t> glyphOf;
    std::vector<int> glyphWidths;
    // Glyphs of the used characters (but the space), for the subset.
    std::vector<bool> usedGlyphs;
    // Every glyph the text has shown, with the character it showed first,
    // for the /ToUnicode map.
    std::vector<std::pair<std::uint16_t, char32_t>> shown;
    std::vector<bool> isShown;

    void Record(std::uint16_t glyph, char32_t c, bool subset) {
        if (glyph >= isShown.size()) {
            isShown.resize(glyph + 1u, false);
            usedGlyphs.resize(glyph + 1u, false);
        }
        if (!isShown[glyph]) {
            isShown[glyph] = true;
            shown.emplace_back(glyph, c);
        }
        if (subset && c != U' ') usedGlyphs[glyph] = true;
    }
    // Characters the face has no glyph for (no installed face had one when
    // the page was drawn): codes past the face's glyphs, one per character,
    // so the /ToUnicode map still gives each its own character.
    std::map<char32_t, std::uint16_t> missing;

    std::uint16_t Glyph(char32_t c) const {
        if (c < glyphOf.size()) return glyphOf[c];
        // Beyond the BMP: the face's full Unicode map (cmap format 12).
        return c > 0xFFFF && measured ? measured->GlyphIndex(c) : 0;
    }
    std::uint16_t MissingCode(char32_t c) {
        if (const auto it = missing.find(c); it != missing.end()) return it->second;
        const std::size_t code = measured->GlyphCount() + missing.size();
        if (code > 0xFFFF) return 0;
        missing.emplace(c, static_cast<std::uint16_t>(code));
        return static_cast<std::uint16_t>(code);
    }
};

TgtPDFFont::TgtPDFFont(const engine::TFont& font, bool checkCharset, bool subset, int objectNumber,
                       bool composite, gdi::FontSystem& fonts)
    : font_(font), subset_(subset), impl_(std::make_unique<Impl>()) {
    info_.ObjectNumber = objectNumber;
    impl_->fonts = &fonts;
    impl_->compositeAsked = composite;
    const int ppi = fonts.PixelsPerInch();

    // Until measured otherwise (fonts that are not TrueType keep these).
    info_.StrikeoutThickness = font_.Size / 20.0;
    info_.StrikeoutPosition = std::abs(platform::MulDiv(font_.Size, ppi, 72)) / 5.0;
    info_.UnderlineThickness = font_.Size / 10.0;
    info_.UnderlinePosition = -1;

    engine::TFont big = font_;
    big.Size = 1000;
    impl_->measured = fonts.CreateFont(gdi::LogFontFromDesc(big, ppi));
    const gdi::Font& f = *impl_->measured;
    const gdi::TextMetric& tm = f.Metrics();
    const std::uint8_t pitch = tm.tmPitchAndFamily;

    // Kind.
    bool trueType = (pitch & gdi::TMPF_TRUETYPE) && f.IsTrueType();
    if (trueType && checkCharset) {
        // Our ANSI code page for PDF text is 1252, whose charset is ANSI.
        const int wanted =
            font_.Charset == gdi::DEFAULT_CHARSET ? gdi::ANSI_CHARSET : font_.Charset;
        const auto charsets = fonts.FaceCharsets(platform::Utf8ToUtf16(font_.Name));
        trueType = std::find(charsets.begin(), charsets.end(), wanted) != charsets.end();
    }
    constexpr std::uint8_t kDeviceVector =
        gdi::TMPF_FIXED_PITCH | gdi::TMPF_VECTOR | gdi::TMPF_DEVICE;
    info_.Kind = trueType ? 0 : (pitch & kDeviceVector) == kDeviceVector ? 1 : 2;
    info_.FixedPitch = !(pitch & gdi::TMPF_FIXED_PITCH);
    composite_ = info_.Kind == 0 && (composite || !IsWesternCharset(font_.Charset));

    // Widths of the Windows-1252 codes 32..255, in thousandths of an em.
    auto points = [&](std::int32_t pixels) { return Round(pixels * 72.0 / ppi); };
    // A fixed-pitch face's widest glyph is its space (also when subsetting,
    // which measures every code below).
    if (info_.FixedPitch) info_.MaxWidth = points(f.GetTextExtent(u" ").cx);
    if (!info_.FixedPitch || subset_) {
        for (int code = 32; code <= 255; ++code) {
            const char32_t c = platform::Cp1252ToCodePoint(static_cast<unsigned char>(code));
            std::u16string one;
            if (c < 0x10000) one = std::u16string(1, static_cast<char16_t>(c));
            info_.Widths[static_cast<std::size_t>(code - 32)] = points(f.GetTextExtent(one).cx);
        }
    }

    // Flags (PDF 1.4, 5.7.1).
    info_.Flags = (info_.FixedPitch ? 1 : 0) | ((pitch & 0x10) ? 2 : 0) |
                  (font_.Charset == gdi::SYMBOL_CHARSET ? 4 : 32) | ((pitch & 0x40) ? 8 : 0) |
                  (tm.tmItalic ? 64 : 0);

    // Whole multiples of 72: the pixel values divided by the pixels per
    // inch in integers first.
    info_.Ascent = (tm.tmAscent / ppi) * 72;
    info_.Descent = -(std::abs(tm.tmDescent) / ppi) * 72;
    info_.CapHeight = info_.Ascent;
    info_.AvgWidth = (tm.tmAveCharWidth / ppi) * 72;
    if (!info_.FixedPitch) info_.MaxWidth = (tm.tmMaxCharWidth / ppi) * 72;
    info_.BBoxLeft = -250;
    info_.BBoxBottom = info_.Descent;
    info_.BBoxRight = info_.MaxWidth;
    info_.BBoxTop = info_.Ascent;

    if (info_.Kind == 0) {
        const gdi::OutlineTextMetric& otm = f.OutlineMetrics();
        info_.ItalicAngle = otm.otmItalicAngle / 10;
        info_.StemWidth = 78;
        const double size = font_.Size;
        auto scaled = [&](double pixels) {
            return static_cast<double>(Round(size * (pixels / ppi * 72) / 1000));
        };
        info_.StrikeoutThickness = scaled(otm.otmsStrikeoutSize);
        info_.StrikeoutPosition = scaled(otm.otmsStrikeoutPosition);
        info_.UnderlineThickness = scaled(otm.otmsUnderscoreSize);
        info_.UnderlinePosition = scaled(otm.otmsUnderscorePosition) - 1;
    }

    // Base font name.
    const bool bold = font_.Style.Has(platform::FontStyle::Bold);
    const bool italic = font_.Style.Has(platform::FontStyle::Italic);
    if (info_.Kind != 2) {
        std::string name = font_.Name;
        std::erase(name, ' ');
        if (font_.Name != "Symbol" && (bold || italic)) {
            name += ',';
            if (bold) name += "Bold";
            if (italic) name += "Italic";
        }
        baseName_ = NameChars(name);
    } else {
        const auto standard = std::find(std::begin(kStandardNames), std::end(kStandardNames),
                                        std::string_view(font_.Name));
        if (standard != std::end(kStandardNames)) {
            baseName_ = *standard;
        } else if (font_.Charset == gdi::SYMBOL_CHARSET) {
            baseName_ = "ZapfDingbats";
        } else {
            // The charset rule that picks "Symbol" applies only where the
            // ANSI code page is not 1252; ours is.
            int n = -1;
            if (info_.FixedPitch || (pitch & 0x30) == 0x30) n = 11;
            if (pitch & 0x10) n = 3;
            if (pitch & 0x20) n = 7;
            if (!tm.tmItalic) n -= 2;
            if (tm.tmWeight < gdi::FW_BOLD) n -= 1;
            baseName_ = n < 0 ? NameChars(font_.Name) : std::string(kStandardNames[n]);
        }
    }

    // The character map and glyph widths, for glyph codes and subsets.
    if (info_.Kind == 0 && (composite_ || subset_)) {
        impl_->map = ReadUnicodeMap(f.GetFontData(TableTag("cmap")));
        impl_->glyphOf.assign(0x10000, 0);
        for (auto it = impl_->map.rbegin(); it != impl_->map.rend(); ++it)
            impl_->glyphOf[it->second] = it->first;  // the first pair of a code point wins
        impl_->glyphWidths =
            ReadGlyphWidths(f.GetFontData(TableTag("head")), f.GetFontData(TableTag("hhea")),
                            f.GetFontData(TableTag("hmtx")));
        impl_->usedGlyphs.assign(f.GlyphCount(), false);
        impl_->isShown.assign(f.GlyphCount(), false);
    }
}

TgtPDFFont::~TgtPDFFont() = default;

bool TgtPDFFont::Matches(const engine::TFont& font, bool composite) const {
    return platform::SameTextAscii(font.Name, font_.Name) && font.Charset == font_.Charset &&
           font.Style.Has(platform::FontStyle::Bold) ==
               font_.Style.Has(platform::FontStyle::Bold) &&
           font.Style.Has(platform::FontStyle::Italic) ==
               font_.Style.Has(platform::FontStyle::Italic) &&
           composite == impl_->compositeAsked;
}

std::uint16_t TgtPDFFont::CodeFor(char32_t c) {
    const std::uint16_t glyph = impl_->Glyph(c);
    if (glyph != 0 || c < 0x20 || platform::IsHighSurrogate(c) || platform::IsLowSurrogate(c)) {
        return glyph;
    }
    return impl_->MissingCode(c);
}

std::string TgtPDFFont::GlyphCodes(std::u16string_view text) {
    std::string codes;
    codes.reserve(text.size() * 4);
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = platform::DecodeUtf16(text, i);
        const std::uint16_t glyph = CodeFor(c);
        if (glyph == 0) continue;
        codes += Hex4(glyph);
        impl_->Record(glyph, c, subset_);
    }
    return codes;
}

int TgtPDFFont::GlyphWidth(std::uint16_t glyph) const {
    const std::vector<int>& widths = impl_->glyphWidths;
    if (widths.empty()) return info_.MaxWidth;
    // Glyphs past the last horizontal metric share its advance (hmtx).
    return glyph < widths.size() ? widths[glyph] : widths.back();
}

void TgtPDFFont::AppendGlyphCodesSpaced(std::string& out, std::u16string_view text,
                                        std::span<const double> advances, double unit,
                                        double size) {
    out += '[';
    bool open = false;  // inside a <...> run of codes
    // Thousandths of the size the next code must move by, beyond what the
    // previous glyph's width moved: it goes out only before a code, as one
    // number (two numbers in a row would need a separator).
    double adjustment = 0;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t start = i;
        const char32_t c = platform::DecodeUtf16(text, i);
        double advance = 0;
        for (std::size_t k = start; k < i && k < advances.size(); ++k)
            advance += advances[k] * unit;
        const std::uint16_t glyph = CodeFor(c);
        if (glyph == 0) {
            // Not shown, but the text after it still starts where the line
            // puts it.
            adjustment -= 1000.0 * advance / size;
            continue;
        }
        impl_->Record(glyph, c, subset_);
        if (std::abs(adjustment) >= 0.00005) {
            if (open) out += '>';
            open = false;
            AppendPDFNumber(out, adjustment);
        }
        if (!open) out += '<';
        open = true;
        out += Hex4(glyph);
        // A reader moves on by the glyph's width; the line by its advance.
        adjustment = GlyphWidth(glyph) - 1000.0 * advance / size;
    }
    if (open) out += '>';
    out += ']';
}

void TgtPDFFont::AddUsed(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const char32_t c = platform::DecodeUtf16(text, i);
        if (const std::uint16_t glyph = impl_->Glyph(c)) impl_->Record(glyph, c, subset_);
    }
}

std::vector<std::uint8_t> TgtPDFFont::FontProgram(TgtTTFontEmbedding embedding) {
    if (embedding == TgtTTFontEmbedding::etfNone && !composite_) return {};
    std::shared_ptr<const gdi::Font> source = impl_->measured;
    if (font_.Name == "Symbol") {
        // The symbol face's file in its symbol character set.
        gdi::LogFont lf = gdi::LogFontFromDesc(font_, impl_->fonts->PixelsPerInch());
        lf.width = source->CharAdvance(U'W');
        lf.weight = gdi::FW_NORMAL;
        lf.italic = 0;
        lf.charSet = gdi::SYMBOL_CHARSET;
        source = impl_->fonts->CreateFont(lf);
    }
    std::vector<std::uint8_t> whole = source->GetFontData(0);
    std::vector<bool> used;
    if (composite_) {
        // Readers that substitute nothing for a composite font show its
        // text only from the program: always the glyphs the text showed.
        used = impl_->isShown;
    } else {
        if (embedding != TgtTTFontEmbedding::etfSubset || !subset_) return whole;
        used = impl_->usedGlyphs;
    }
    if (used.empty()) used.push_back(false);
    used[0] = true;  // .notdef: what a reader shows for a code the font lacks
    std::vector<std::uint8_t> subset = SubsetTrueType(whole, used);
    if (!subset.empty() && subset.size() < whole.size()) return subset;
    return whole;
}

void TgtPDFFont::Write(PdfFile& file, int index, const TgtFontWriteOptions& options) {
    const TgtPDFFontInfo& in = info_;
    const std::string i = std::to_string(index);
    const std::string encoding(EncodingName(options.Encoding));
    const bool embed =
        in.Kind == 0 && options.Embedding != TgtTTFontEmbedding::etfNone && !options.Excluded;
    const std::string prefix(options.Embedding == TgtTTFontEmbedding::etfSubset && !options.Excluded
                                 ? kSubsetPrefix
                                 : "");
    auto n = [](int v) { return std::to_string(v); };
    auto widths = [&] {
        std::string w;
        for (std::size_t k = 0; k < in.Widths.size(); ++k) {
            if (k) w += ' ';
            w += n(in.Widths[k]);
        }
        return w;
    };
    const bool western = IsWesternCharset(font_.Charset);

    // The font program stream: /Length1 is the program's own size.
    auto writeProgram = [&](int number) {
        const std::vector<std::uint8_t> program = FontProgram(options.Embedding);
        file.WriteDataStream("/Length1 " + n(static_cast<int>(program.size())), program, number);
    };

    if (in.Kind == 0 && !composite_) {
        // Simple TrueType font (PDF 1.4, 5.5.2) and its descriptor (5.7).
        const int d = file.NextObjectNumber();
        file.WriteObject("/Type /Font/Subtype /TrueType/Name /F" + i + "/BaseFont /" + prefix +
                             baseName_ + " /Encoding /" + encoding +
                             "/FirstChar 32/LastChar 255/Widths [" + widths() +
                             "]/FontDescriptor " + PdfFile::Ref(d) + "\r\n",
                         in.ObjectNumber);
        std::string desc =
            "/Type /FontDescriptor/FontName /" + prefix + baseName_ + " /Flags " + n(in.Flags) +
            "/FontBBox[" + n(in.BBoxLeft) + " " + n(in.BBoxBottom) + " " + n(in.BBoxRight) + " " +
            n(in.BBoxTop) + "]/Ascent " + n(in.Ascent) + "/Descent " + n(in.Descent) +
            "/CapHeight " + n(in.CapHeight) + "/AvgWidth " + n(in.AvgWidth) + "/MaxWidth " +
            n(in.MaxWidth) + "/MissingWidth " + n(in.MaxWidth) + "/StemH " + n(in.StemWidth) +
            "/StemV " + n(in.StemWidth) + "/ItalicAngle " + n(in.ItalicAngle);
        int p = 0;
        if (embed) {
            p = file.NextObjectNumber();
            desc += "/FontFile2 " + PdfFile::Ref(p);
        }
        file.WriteObject(desc + "\r\n", d);
        if (p) writeProgram(p);
        return;
    }

    if (in.Kind != 0) {
        if (!western) {
            // A font we cannot draw this text in: named only.
            file.WriteObject("/Type/Font/Subtype /Type1/Name /F" + i + "/BaseFont /" + baseName_ +
                                 "/Encoding /" + encoding + "\r\n",
                             in.ObjectNumber);
            return;
        }
        // Type 1 font by name, never embedded (5.5.1).
        const int d = file.NextObjectNumber();
        file.WriteObject("/Type /Font/Subtype /Type1/Name /F" + i + "/BaseFont /" + baseName_ +
                             "/Encoding /" + encoding + "/FirstChar 32/LastChar 255/Widths [" +
                             widths() + "]/FontDescriptor " + PdfFile::Ref(d) + "\r\n",
                         in.ObjectNumber);
        file.WriteObject("/Type /FontDescriptor/FontName /" + baseName_ + "/Flags " + n(in.Flags) +
                             "/FontBBox[" + n(in.BBoxLeft) + " " + n(in.BBoxBottom) + " " +
                             n(in.BBoxRight) + " " + n(in.BBoxTop) + "]/Ascent " + n(in.Ascent) +
                             "/Descent " + n(in.Descent) + "/CapHeight " + n(in.CapHeight) +
                             "/AvgWidth " + n(in.AvgWidth) + "/MaxWidth " + n(in.MaxWidth) +
                             "/StemH " + n(in.StemWidth) + "/StemV " + n(in.StemWidth) + "\r\n",
                         d);
        return;
    }

    // Composite font: Type0 over a CIDFontType2 with glyph ids as CIDs
    // (5.6), its descriptor, the /ToUnicode map (5.9) and the program.
    // Its program always goes in, as a subset (unless the face is one never
    // to embed): a reader that does not substitute shows such text only
    // from the embedded glyphs.
    const int t = file.NextObjectNumber();
    const int c = file.NextObjectNumber();
    const int d = file.NextObjectNumber();
    const int p = options.Excluded ? 0 : file.NextObjectNumber();
    const std::string tag(p ? kSubsetPrefix : "");

    file.WriteObject("/Type/Font/Subtype/Type0/Name/F" + i + "/BaseFont/" + tag + baseName_ +
                         "/Encoding/Identity-H/ToUnicode " + PdfFile::Ref(t) +
                         "/DescendantFonts [" + PdfFile::Ref(c) + "]\r\n",
                     in.ObjectNumber);

    std::string cid = "/Type/Font/Subtype/CIDFontType2/BaseFont/" + tag + baseName_ +
                      "/FontDescriptor " + PdfFile::Ref(d) + "/CIDSystemInfo\r\n<<\r\n/Registry" +
                      HexString(file.EncryptString("Adobe", c)) + "/Ordering" +
                      HexString(file.EncryptString("Identity", c)) + "/Supplement 0\r\n>>\r\n";
    {
        // The widths of the glyphs shown, from the font's own advances (what
        // a reader places them by), as runs of consecutive ids:
        // "first [w1 w2 ...]".
        std::string w;
        const std::vector<bool>& shown = impl_->isShown;
        for (std::size_t first = 1; first < shown.size();) {
            if (!shown[first]) {
                ++first;
                continue;
            }
            w += n(static_cast<int>(first)) + " [";
            std::size_t g = first;
            for (; g < shown.size() && shown[g]; ++g) {
                if (g != first) w += ' ';
                w += n(GlyphWidth(static_cast<std::uint16_t>(g)));
            }
            w += "] ";
            first = g;
        }
        cid += "/W [" + w + "]";
    }
    cid += "/DW " + n(in.MaxWidth) + "/CIDToGIDMap/Identity";
    file.WriteObject(cid, c);

    std::string desc = "/Type/FontDescriptor/FontName/" + tag + baseName_ + "/Flags " +
                       n(in.Flags) + "/FontBBox [" + n(in.BBoxLeft) + " " + n(in.BBoxBottom) + " " +
                       n(in.BBoxRight) + " " + n(in.BBoxTop) + "]/Ascent " + n(in.Ascent) +
                       "/Descent " + n(in.Descent) + "/CapHeight " + n(in.CapHeight) +
                       "/AvgWidth " + n(in.AvgWidth) + "/MaxWidth " + n(in.MaxWidth) +
                       "/MissingWidth " + n(in.MaxWidth) + "/StemV " + n(in.StemWidth) +
                       "/ItalicAngle " + n(in.ItalicAngle);
    if (p) desc += "/FontFile2 " + PdfFile::Ref(p);
    file.WriteObject(desc + "\r\n", d);

    // The /ToUnicode stream; its length follows it as an object of its own.
    const std::string text = ToUnicodeCMap();
    std::vector<std::uint8_t> data =
        file.Compress(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    file.EncryptStream(data, t);
    const int length = file.NextObjectNumber();
    file.WriteObject("/Length\r\n" + PdfFile::Ref(length) +
                         (file.Compression().Enabled ? "/Filter/FlateDecode" : "") + "\r\n",
                     t, false);
    file.WriteStream(data);
    file.WriteObject(n(static_cast<int>(data.size())), length);

    if (p) writeProgram(p);
}

std::string TgtPDFFont::ToUnicodeCMap() const {
    // The glyphs the text showed; a font that has shown nothing maps its
    // whole character map.
    std::vector<std::pair<std::uint16_t, char32_t>> entries = impl_->shown;
    if (entries.empty()) {
        std::vector<bool> seen;
        for (const auto& [glyph, c] : impl_->map) {
            if (glyph >= seen.size()) seen.resize(glyph + 1u, false);
            if (seen[glyph]) continue;
            seen[glyph] = true;
            entries.emplace_back(glyph, c);
        }
    }
    if (entries.empty()) return {};
    // A bfchar map (PDF 1.4, 5.9.2; Adobe technical note 5411): code = glyph
    // id, two bytes, to the character's UTF-16BE.
    std::string s =
        "%!PS-Adobe-3.0 Resource-CMap\r\n"
        "%%DocumentNeededResources: ProcSet (CIDInit)\r\n"
        "%%IncludeResource: ProcSet (CIDInit)\r\n"
        "%%BeginResource: CMap (Identity-H)\r\n"
        "%%Title: (Identity-H Adobe Identity 0)\r\n"
        "%%Version: 10.001\r\n"
        "%%EndComments\r\n"
        "\r\n"
        "/CIDInit /ProcSet findresource begin\r\n"
        "\r\n"
        "12 dict begin\r\n"
        "\r\n"
        "begincmap\r\n"
        "\r\n"
        "/CIDSystemInfo 3 dict dup begin\r\n"
        "/Registry (Adobe) def\r\n"
        "/Ordering (Identity) def\r\n"
        "/Supplement 0 def\r\n"
        "end def\r\n"
        "\r\n"
        "/CMapName /Identity-H def\r\n"
        "/CMapVersion 10.001 def\r\n"
        "/CMapType 2 def\r\n"
        "\r\n"
        "/WMode 0 def\r\n"
        "\r\n"
        "1 begincodespacerange\r\n"
        "<0000> <FFFF>\r\n"
        "endcodespacerange\r\n";
    // At most 100 entries a block, as the CMap format asks.
    for (std::size_t k = 0; k < entries.size(); k += 100) {
        const std::size_t end = std::min(entries.size(), k + 100);
        s += "\r\n" + std::to_string(end - k) + " beginbfchar\r\n";
        for (std::size_t e = k; e < end; ++e)
            s += "<" + Hex4(entries[e].first) + "> <" + Utf16Hex(entries[e].second) + ">\r\n";
        s += "endbfchar\r\n";
    }
    s += "endcmap\r\n"
         "CMapName currentdict /CMap defineresource pop\r\n"
         "end\r\n"
         "end\r\n"
         "\r\n"
         "%%EndResource\r\n"
         "%%EOF";
    return s;
}

std::vector<std::uint8_t> SubsetTrueType(std::span<const std::uint8_t> font,
                                         const std::vector<bool>& usedGlyphs) {
    static constexpr std::uint32_t kKept[] = {
        TableTag("cmap"), TableTag("cvt "), TableTag("fpgm"), TableTag("glyf"), TableTag("head"),
        TableTag("hhea"), TableTag("hmtx"), TableTag("loca"), TableTag("maxp"), TableTag("prep")};
    const auto directory = ReadTableDirectory(font);
    if (!directory) return {};
    auto find = [&](std::uint32_t tag) -> const TableRecord* {
        for (const TableRecord& r : *directory)
            if (r.tag == tag) return &r;
        return nullptr;
    };
    const TableRecord* glyf = find(TableTag("glyf"));
    const TableRecord* loca = find(TableTag("loca"));
    const TableRecord* head = find(TableTag("head"));
    const TableRecord* maxp = find(TableTag("maxp"));
    if (!glyf || !loca || !head || !maxp || head->length < 54 || maxp->length < 6) return {};
    auto table = [&](const TableRecord& r) { return font.subspan(r.offset, r.length); };

    const std::uint32_t numGlyphs = ReadU16(table(*maxp), 4);
    const bool longOffsets = ReadS16(table(*head), 50) == 1;
    const auto oldLoca = table(*loca);
    const auto oldGlyf = table(*glyf);
    auto glyphRange = [&](std::uint32_t g) -> std::pair<std::size_t, std::size_t> {
        if (longOffsets) return {ReadU32(oldLoca, g * 4), ReadU32(oldLoca, g * 4 + 4)};
        return {ReadU16(oldLoca, g * 2) * 2, ReadU16(oldLoca, g * 2 + 2) * 2};
    };

    // A composite glyph draws its components by glyph id: they are kept
    // too (ids do not change, so its references stay right).
    std::vector<bool> keep(numGlyphs, false);
    std::vector<std::uint32_t> pending;
    for (std::uint32_t g = 0; g < numGlyphs && g < usedGlyphs.size(); ++g) {
        if (usedGlyphs[g]) {
            keep[g] = true;
            pending.push_back(g);
        }
    }
    while (!pending.empty()) {
        const std::uint32_t g = pending.back();
        pending.pop_back();
        const auto [from, to] = glyphRange(g);
        if (to <= from) continue;
        if (to > oldGlyf.size()) return {};
        const auto data = oldGlyf.subspan(from, to - from);
        if (ReadS16(data, 0) >= 0) continue;
        // The component records (TrueType 'glyf', composite glyph
        // description): flags, glyph index, arguments, transform.
        constexpr std::uint32_t kArgsAreWords = 0x0001, kHaveScale = 0x0008,
                                kMoreComponents = 0x0020, kHaveXYScale = 0x0040,
                                kHaveTwoByTwo = 0x0080;
        std::size_t at = 10;
        std::uint32_t flags = 0;
        do {
            if (at + 4 > data.size()) return {};
            flags = ReadU16(data, at);
            const std::uint32_t component = ReadU16(data, at + 2);
            if (component >= numGlyphs) return {};
            if (!keep[component]) {
                keep[component] = true;
                pending.push_back(component);
            }
            at += 4 + ((flags & kArgsAreWords) ? 4 : 2);
            if (flags & kHaveScale) at += 2;
            if (flags & kHaveXYScale) at += 4;
            if (flags & kHaveTwoByTwo) at += 8;
        } while (flags & kMoreComponents);
    }

    // The new glyf and loca: kept glyphs copied, the others empty.
    std::vector<std::uint8_t> newGlyf, newLoca;
    auto addLoca = [&] {
        if (longOffsets)
            AppendU32(newLoca, static_cast<std::uint32_t>(newGlyf.size()));
        else
            AppendU16(newLoca, static_cast<std::uint32_t>(newGlyf.size() / 2));
    };
    for (std::uint32_t g = 0; g < numGlyphs; ++g) {
        addLoca();
        if (!keep[g]) continue;
        const auto [from, to] = glyphRange(g);
        if (to <= from) continue;  // an empty glyph (the space)
        if (to > oldGlyf.size()) return {};
        const auto data = oldGlyf.subspan(from, to - from);
        newGlyf.insert(newGlyf.end(), data.begin(), data.end());
        while (newGlyf.size() % (longOffsets ? 4 : 2)) newGlyf.push_back(0);
    }
    addLoca();
    if (!longOffsets && newGlyf.size() / 2 > 0xFFFF) return {};

    // The kept tables the font has, in the order of their tags.
    struct Out {
        std::uint32_t tag, checkSum;
        std::span<const std::uint8_t> data;
    };
    // hmtx keeps every advance (the ids stay) but only the kept glyphs'
    // left side bearings: the empty glyphs' zeros compress to nearly nothing.
    std::vector<std::uint8_t> newHmtx;
    const TableRecord* hmtx = find(TableTag("hmtx"));
    const TableRecord* hhea = find(TableTag("hhea"));
    if (hmtx && hhea) {
        const auto old = table(*hmtx);
        newHmtx.assign(old.begin(), old.end());
        const std::uint32_t metrics = ReadU16(table(*hhea), 34);
        for (std::uint32_t g = 0; g < numGlyphs; ++g) {
            if (keep[g]) continue;
            // A long metric's bearing follows its advance; past the long
            // metrics the bearings stand alone.
            const std::size_t at =
                g < metrics ? std::size_t{g} * 4 + 2 : std::size_t{metrics} * 4 + (g - metrics) * 2;
            if (at + 2 <= newHmtx.size()) newHmtx[at] = newHmtx[at + 1] = 0;
        }
    }

    std::vector<Out> out;
    for (const std::uint32_t tag : kKept) {
        if (tag == TableTag("glyf"))
            out.push_back({tag, TableChecksum(newGlyf), newGlyf});
        else if (tag == TableTag("loca"))
            out.push_back({tag, TableChecksum(newLoca), newLoca});
        else if (tag == TableTag("hmtx") && hmtx && hhea)
            out.push_back({tag, TableChecksum(newHmtx), newHmtx});
        else if (const TableRecord* r = find(tag))
            out.push_back({tag, r->checksum, table(*r)});
    }

    const auto count = static_cast<std::uint32_t>(out.size());
    std::uint32_t entrySelector = 0;
    while ((2u << entrySelector) <= count) ++entrySelector;
    const std::uint32_t searchRange = 16u << entrySelector;

    std::vector<std::uint8_t> file;
    AppendU32(file, 0x00010000);
    AppendU16(file, count);
    AppendU16(file, searchRange);
    AppendU16(file, entrySelector);
    AppendU16(file, count * 16 - searchRange);
    std::size_t offset = 12 + std::size_t{count} * 16;
    for (const Out& t : out) {
        AppendU32(file, t.tag);
        AppendU32(file, t.checkSum);
        AppendU32(file, static_cast<std::uint32_t>(offset));
        AppendU32(file, static_cast<std::uint32_t>(t.data.size()));
        offset += (t.data.size() + 3) / 4 * 4;
    }
    std::size_t headAt = 0;
    for (const Out& t : out) {
        if (t.tag == TableTag("head")) headAt = file.size();
        file.insert(file.end(), t.data.begin(), t.data.end());
        PadTo4(file);
    }
    // checkSumAdjustment (head offset 8): zero while the file is summed.
    PutU32(file, headAt + 8, 0);
    PutU32(file, headAt + 8, 0xB1B0AFBAu - TableChecksum(file));
    return file;
}

}  // namespace lumetra::pdf
