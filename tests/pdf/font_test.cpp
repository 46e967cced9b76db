/*
 * Tests TgtPDFFont and the TrueType subsetter: how a font is classified and named, the metrics it
 * measures, the PDF objects that Write emits into a PdfFile over a memory sink, the glyph-code
 * strings of composite fonts, and the subset font files. Subset files are read back with small
 * big-endian readers of the sfnt table directory and reopened through gdi::FontSystem. Each font
 * is built with the object number it will use for itself, and WriteFont reserves that number
 * first, so the font's other objects are numbered after it. Finally, WriteDocument builds whole
 * one-page PDFs by hand, which qpdf, pdffonts, pdftotext and pdftoppm read back.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/output_file.h"
#include "pdf/detail/pdf_file.h"
#include "pdf/detail/pdf_font.h"
#include "platform/codepage.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::pdf {
namespace {

using platform::FontStyle;
using platform::FontStyles;

// One font system at 96 pixels per inch, built on first use and shared by every test, so faces are
// looked up only once.
gdi::FontSystem& Fonts() {
    static gdi::FontSystem fonts(96);
    return fonts;
}

// A description at 10 points with the default charset and no style, unless the caller gives
// others.
engine::TFont MakeFont(const std::string& name, FontStyles style = {},
                       int charset = gdi::DEFAULT_CHARSET, int size = 10) {
    engine::TFont f;
    f.Name = name;
    f.Size = size;
    f.Style = style;
    f.Charset = charset;
    return f;
}

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The objects a font writes, with the font itself numbered 6.
std::string WriteFont(TgtPDFFont& font, const TgtFontWriteOptions& options, bool compress = false) {
    // Compression is used only when asked for, and then at maximum level. Index 0 given to Write
    // makes the resource name /F0.
    engine::MemorySink sink;
    PdfFile file(sink, TgtCompression{compress, TgtCompressionLevel::clMaxCompress});
    file.NextObjectNumber();  // 6, the font's own
    font.Write(file, 0, options);
    return Text(sink.Data());
}

// Big-endian reads through at(), so reading past the end throws instead of reading stray memory.
std::uint32_t U16(const std::vector<std::uint8_t>& d, std::size_t at) {
    return (std::uint32_t{d.at(at)} << 8) | d.at(at + 1);
}
std::uint32_t U32(const std::vector<std::uint8_t>& d, std::size_t at) {
    return (U16(d, at) << 16) | U16(d, at + 2);
}

struct Table {
    std::uint32_t tag, checkSum, offset, length;
};
// The table count is at offset 4. Each 16-byte record starts at 12 + 16i, so the third record is
// at 44. A record holds the tag, checksum, offset and length.
std::vector<Table> Directory(const std::vector<std::uint8_t>& font) {
    std::vector<Table> tables;
    for (std::uint32_t i = 0; i < U16(font, 4); ++i) {
        const std::size_t at = 12 + i * 16;
        tables.push_back({U32(font, at), U32(font, at + 4), U32(font, at + 8), U32(font, at + 12)});
    }
    return tables;
}
// Packs up to four characters high byte first, the way sfnt tags are stored, so Tag("head") can be
// compared with a record's tag.
std::uint32_t Tag(std::string_view tag) {
    std::uint32_t v = 0;
    for (const char ch : tag) v = (v << 8) | static_cast<unsigned char>(ch);
    return v;
}
// Throws when the table is absent, which fails the test that asked for it.
const Table& Find(const std::vector<Table>& tables, std::string_view tag) {
    for (const Table& t : tables)
        if (t.tag == Tag(tag)) return t;
    throw std::runtime_error("no table " + std::string(tag));
}
// Adds big-endian 32-bit words, wrapping modulo 2^32. A trailing partial word is left out, so
// callers pad to four bytes first.
std::uint32_t FileSum(const std::vector<std::uint8_t>& d) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i + 4 <= d.size(); i += 4) sum += U32(d, i);
    return sum;
}
// Offsets of a glyph's data in a font's glyf table.
std::pair<std::uint32_t, std::uint32_t> GlyphSpan(const std::vector<std::uint8_t>& font,
                                                  std::uint32_t glyph) {
    const auto tables = Directory(font);
    const Table& loca = Find(tables, "loca");
    // indexToLocFormat sits at offset 50 of head. 1 means 32-bit loca entries; otherwise the
    // entries are 16-bit and hold half the offset, hence the doubling. Entries glyph and glyph + 1
    // bound the data, and equal values mean an empty glyph.
    const bool longOffsets = U16(font, Find(tables, "head").offset + 50) == 1;
    if (longOffsets)
        return {U32(font, loca.offset + glyph * 4), U32(font, loca.offset + glyph * 4 + 4)};
    return {U16(font, loca.offset + glyph * 2) * 2, U16(font, loca.offset + glyph * 2 + 2) * 2};
}

// A copy of a font file without the named tables.
std::vector<std::uint8_t> WithoutTables(const std::vector<std::uint8_t>& font,
                                        const std::vector<std::string>& drop) {
    // Tables are copied in their original order. Each directory record keeps its source checksum
    // and gets a new offset.
    std::vector<Table> kept;
    for (const Table& t : Directory(font)) {
        const std::string tag{char(t.tag >> 24), char(t.tag >> 16), char(t.tag >> 8), char(t.tag)};
        if (std::find(drop.begin(), drop.end(), tag) == drop.end()) kept.push_back(t);
    }
    std::vector<std::uint8_t> out;
    auto put16 = [&](std::uint32_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    auto put32 = [&](std::uint32_t v) {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };
    // sfnt version 1.0, the table count, and zeros for the three search fields.
    put32(0x00010000);
    put16(static_cast<std::uint32_t>(kept.size()));
    put16(0);
    put16(0);
    put16(0);
    // Data starts right after the 12-byte header and the 16-byte records. Each table begins on a
    // four-byte boundary: a 13-byte table, for example, moves the next offset by 16.
    std::uint32_t offset = 12 + static_cast<std::uint32_t>(kept.size()) * 16;
    for (const Table& t : kept) {
        put32(t.tag);
        put32(t.checkSum);
        put32(offset);
        put32(t.length);
        offset += (t.length + 3) / 4 * 4;
    }
    for (const Table& t : kept) {
        out.insert(out.end(), font.begin() + t.offset, font.begin() + t.offset + t.length);
        while (out.size() % 4) out.push_back(0);
    }
    return out;
}

// The folder is made once per process and shared by the files this test binary saves.
std::string TempPath(const std::string& name) {
    // One folder of this process's own: runs side by side never share a file.
    static const lumetra::testing::TempDir dir;
    return dir / name;
}

void Save(const std::string& path, const std::vector<std::uint8_t>& data) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()),
              static_cast<std::streamsize>(data.size()));
}

// The same font file opened as a face of its own.
std::shared_ptr<const gdi::Font> LoadFile(const std::string& path) {
    // FaceSource::File makes the face come from that file instead of the installed fonts. The
    // height of -100 is the size that CharAdvance is later compared at.
    gdi::LogFont lf;
    lf.height = -100;
    gdi::FaceMatch match;
    match.file = path;
    match.source = gdi::FaceSource::File;
    return Fonts().CreateFont(lf, match);
}

// ---------------------------------------------------------------------------
// Measuring and naming

TEST(PdfFont, KindsAndBaseNames) {
    // Kind 0 is the TrueType form and kind 2 the standard-font form. A TrueType base name drops
    // the spaces and adds ",Bold", ",Italic" or ",BoldItalic". checkCharset is the second
    // constructor argument; with it false, Symbol stays TrueType but keeps the plain name with no
    // style suffix.
    const struct {
        const char* face;
        FontStyles style;
        int charset;
        bool checkCharset;
        int kind;
        const char* baseName;
    } cases[] = {
        {"Courier New", {}, gdi::DEFAULT_CHARSET, true, 0, "CourierNew"},
        {"Courier New", FontStyle::Bold, gdi::DEFAULT_CHARSET, true, 0, "CourierNew,Bold"},
        {"Courier New", FontStyle::Italic, gdi::ANSI_CHARSET, true, 0, "CourierNew,Italic"},
        {"Arial", FontStyles(FontStyle::Bold) | FontStyle::Italic, gdi::DEFAULT_CHARSET, true, 0,
         "Arial,BoldItalic"},
        {"Times New Roman", {}, gdi::DEFAULT_CHARSET, false, 0, "TimesNewRoman"},
        // The raster face: a standard font by its family (swiss) and style.
        {"MS Sans Serif", {}, gdi::DEFAULT_CHARSET, true, 2, "Helvetica"},
        {"MS Sans Serif", FontStyle::Bold, gdi::DEFAULT_CHARSET, true, 2, "Helvetica-Bold"},
        {"MS Sans Serif", FontStyle::Italic, gdi::DEFAULT_CHARSET, true, 2, "Helvetica-Oblique"},
        {"MS Sans Serif", FontStyles(FontStyle::Bold) | FontStyle::Italic, gdi::DEFAULT_CHARSET,
         true, 2, "Helvetica-BoldOblique"},
        {"MS Sans Serif", {}, gdi::SYMBOL_CHARSET, true, 2, "ZapfDingbats"},
        // The face does not cover the symbol charset: not TrueType for the
        // PDF, and named as the standard font it is.
        {"Symbol", {}, gdi::SYMBOL_CHARSET, true, 2, "Symbol"},
        {"Symbol", {}, gdi::SYMBOL_CHARSET, false, 0, "Symbol"},
        {"Symbol", FontStyle::Bold, gdi::SYMBOL_CHARSET, false, 0, "Symbol"},
    };
    // The flags after the description are checkCharset, subsetting, the object number 6 and
    // composite form. None of these cases asks for composite form, and none becomes composite.
    for (const auto& c : cases) {
        TgtPDFFont font(MakeFont(c.face, c.style, c.charset), c.checkCharset, false, 6, false,
                        Fonts());
        EXPECT_EQ(font.Info().Kind, c.kind) << c.face << " " << int(c.style.Bits());
        EXPECT_EQ(font.BaseFontName(), c.baseName) << c.face << " " << int(c.style.Bits());
        EXPECT_FALSE(font.Composite()) << c.face;
    }
}

TEST(PdfFont, CourierNewMetrics) {
    TgtPDFFont font(MakeFont("Courier New"), true, false, 6, false, Fonts());
    const TgtPDFFontInfo& info = font.Info();
    EXPECT_TRUE(info.FixedPitch);
    // PDF flag bits: 1 fixed pitch + 2 serif + 32 nonsymbolic = 35.
    EXPECT_EQ(info.Flags, 35);  // fixed pitch, serif, non-symbolic
    // Widths hold one entry per code from 32 to 255, which is 224 entries.
    for (int w : info.Widths) EXPECT_EQ(w, 600);
    EXPECT_EQ(info.MaxWidth, 600);  // the space, measured
    EXPECT_EQ(info.BBoxLeft, -250);
    EXPECT_EQ(info.BBoxRight, 600);
    EXPECT_EQ(info.BBoxTop, info.Ascent);
    EXPECT_EQ(info.BBoxBottom, info.Descent);
    EXPECT_EQ(info.Ascent % 72, 0);
    EXPECT_GT(info.Ascent, 0);
    EXPECT_LT(info.Descent, 0);
    EXPECT_EQ(info.StemWidth, 78);
    EXPECT_EQ(info.ItalicAngle, 0);

    // Subsetting measures all 224 codes; a monospaced face still gives 600.
    TgtPDFFont subset(MakeFont("Courier New"), true, true, 6, false, Fonts());
    // The third argument turns on subsetting, which measures every code.
    for (int w : subset.Info().Widths) EXPECT_EQ(w, 600);
}

TEST(PdfFont, ProportionalWidthsAndItalics) {
    TgtPDFFont arial(MakeFont("Arial"), true, false, 6, false, Fonts());
    const auto& w = arial.Info().Widths;
    // Liberation Sans has Arial's advances: space 278, "W" 944, "i" 222,
    // the euro (0x80) 556.
    EXPECT_EQ(w[' ' - 32], 278);
    // Widths are indexed by code minus 32, so 'W' (87) is entry 55.
    EXPECT_EQ(w['W' - 32], 944);
    EXPECT_EQ(w['i' - 32], 222);
    EXPECT_EQ(w[0x80 - 32], 556);
    EXPECT_FALSE(arial.Info().FixedPitch);
    EXPECT_EQ(arial.Info().Flags, 32);
    EXPECT_EQ(arial.Info().MaxWidth % 72, 0);

    TgtPDFFont italic(MakeFont("Times New Roman", FontStyle::Italic), true, false, 6, false,
                      Fonts());
    // 2 serif + 32 nonsymbolic + 64 italic. The italic angle is negative because the face slants
    // right.
    EXPECT_EQ(italic.Info().Flags, 2 + 32 + 64);
    EXPECT_LT(italic.Info().ItalicAngle, 0);
}

// Matching compares the name without case, and compares style and charset exactly. The second
// argument must equal the font's composite form.
TEST(PdfFont, MatchesIgnoresCaseButNotStyleCharsetOrForm) {
    TgtPDFFont font(MakeFont("Courier New", FontStyle::Bold), true, false, 6, false, Fonts());
    EXPECT_TRUE(font.Matches(MakeFont("courier new", FontStyle::Bold), false));
    // Underline and size are not part of a PDF font.
    EXPECT_TRUE(
        font.Matches(MakeFont("Courier New", FontStyles(FontStyle::Bold) | FontStyle::Underline,
                              gdi::DEFAULT_CHARSET, 30),
                     false));
    EXPECT_FALSE(font.Matches(MakeFont("Courier New"), false));
    EXPECT_FALSE(
        font.Matches(MakeFont("Courier New", FontStyle::Bold, gdi::RUSSIAN_CHARSET), false));
    EXPECT_FALSE(font.Matches(MakeFont("Courier New", FontStyle::Bold), true));
}

// ---------------------------------------------------------------------------
// Objects

TEST(PdfFont, SimpleTrueTypeObjects) {
    // Without embedding, the font writes two objects: the simple TrueType font 6 and its
    // descriptor 7, with nothing after the descriptor.
    TgtPDFFont font(MakeFont("Courier New"), true, false, 6, false, Fonts());
    const std::string out = WriteFont(font, {});
    std::string widths;
    // 224 widths of 600, separated by single spaces with none in front.
    for (int k = 0; k < 224; ++k) widths += k ? " 600" : "600";
    EXPECT_EQ(out.substr(0, out.find("endobj")),
              "6 0 obj\r\n<<\r\n/Type /Font/Subtype /TrueType/Name /F0/BaseFont /CourierNew "
              "/Encoding /WinAnsiEncoding/FirstChar 32/LastChar 255/Widths [" +
                  widths + "]/FontDescriptor 7 0 R\r\n>>\r\n");
    const auto& i = font.Info();
    // The box is built from -250, the descent, 600 and the ascent. CapHeight repeats the ascent,
    // and StemH and StemV are both 78.
    const std::string d =
        "7 0 obj\r\n<<\r\n/Type /FontDescriptor/FontName /CourierNew /Flags 35"
        "/FontBBox[-250 " +
        std::to_string(i.Descent) + " 600 " + std::to_string(i.Ascent) + "]/Ascent " +
        std::to_string(i.Ascent) + "/Descent " + std::to_string(i.Descent) + "/CapHeight " +
        std::to_string(i.Ascent) + "/AvgWidth " + std::to_string(i.AvgWidth) +
        "/MaxWidth 600/MissingWidth 600/StemH 78/StemV 78/ItalicAngle 0\r\n>>"
        "\r\nendobj\r\n";
    EXPECT_NE(out.find(d), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(d));

    // Only the /Encoding name changes with the option.
    TgtFontWriteOptions mac;
    mac.Encoding = TgtPDFFontEncoding::feMacRomanEncoding;
    EXPECT_NE(WriteFont(font, mac).find(" /Encoding /MacRomanEncoding/FirstChar"),
              std::string::npos);
}

// Embedding writes /FontFile2 as object 8. Only subsetting adds the prefix to both /BaseFont and
// /FontName. Exclusion turns off both the program and the prefix.
TEST(PdfFont, EmbeddingPrefixAndExclusion) {
    using E = TgtTTFontEmbedding;
    const struct {
        E embedding;
        bool excluded;
        bool fontFile;
        bool prefix;
    } cases[] = {
        {E::etfNone, false, false, false}, {E::etfFull, false, true, false},
        {E::etfSubset, false, true, true}, {E::etfSubset, true, false, false},
        {E::etfFull, true, false, false},
    };
    for (const auto& c : cases) {
        // The subset flag is passed to the constructor only when subsetting is wanted and not
        // excluded, as the document would pass it.
        TgtPDFFont font(MakeFont("Arial"), true, c.embedding == E::etfSubset && !c.excluded, 6,
                        false, Fonts());
        font.AddUsed(u"Hi");
        const std::string out = WriteFont(font, {c.embedding, c.excluded});
        const auto tag = ::testing::Message() << int(c.embedding) << " " << c.excluded;
        EXPECT_EQ(out.find("/FontFile2 8 0 R") != std::string::npos, c.fontFile) << tag;
        EXPECT_EQ(out.find("/BaseFont /WYOIAS+Arial ") != std::string::npos, c.prefix) << tag;
        EXPECT_EQ(out.find("/FontName /WYOIAS+Arial ") != std::string::npos, c.prefix) << tag;
        if (c.fontFile) {
            // "/Length1 n" then the length as a number (compression off).
            const auto at = out.find("8 0 obj\r\n<<\r\n/Length1 ");
            ASSERT_NE(at, std::string::npos) << tag;
            // "8 0 obj\r\n<<\r\n/Length1 " is 22 bytes, so at + 21 lands on its final space. stoul
            // skips that space before reading the number.
            const auto length1 = std::stoul(out.substr(at + 21));
            // Uncompressed, /Length is written directly and equals /Length1.
            EXPECT_NE(out.find("/Length\r\n" + std::to_string(length1) + "\r\n>>\r\nstream\r\n"),
                      std::string::npos)
                << tag;
        }
    }
}

TEST(PdfFont, CompressedProgramHasLengthObject) {
    TgtPDFFont font(MakeFont("Courier New"), true, false, 6, false, Fonts());
    // With compression on, /Length1 keeps the uncompressed program size. /Length becomes a
    // reference to object 9, which is written after the stream.
    const std::string out = WriteFont(font, {TgtTTFontEmbedding::etfFull, false}, true);
    const std::vector<std::uint8_t> whole = font.FontProgram(TgtTTFontEmbedding::etfFull);
    EXPECT_NE(out.find("8 0 obj\r\n<<\r\n/Length1 " + std::to_string(whole.size()) +
                       "/Length\r\n9 0 R/Filter/FlateDecode\r\n>>\r\nstream\r\n"),
              std::string::npos);
    // The length object follows the stream and holds its byte count.
    const auto data = out.find("stream\r\n") + 8;
    // The data runs from after "stream\r\n" to the CRLF that comes before "endstream". The first
    // stream in the output is the font program.
    const auto end = out.find("\r\nendstream");
    EXPECT_NE(out.find("endobj\r\n9 0 obj\r\n" + std::to_string(end - data) + "\r\nendobj\r\n"),
              std::string::npos);
    // And the data inflates to the font file.
    std::vector<std::uint8_t> inflated(whole.size());
    uLongf size = static_cast<uLongf>(inflated.size());
    // The buffer is exactly the program's size. Data that inflated to anything larger fails with
    // an error instead of Z_OK.
    ASSERT_EQ(uncompress(inflated.data(), &size, reinterpret_cast<const Bytef*>(out.data() + data),
                         end - data),
              Z_OK);
    EXPECT_EQ(inflated, whole);
}

TEST(PdfFont, StandardType1Objects) {
    // Measures the face itself, but writes the standard Helvetica name with its metrics, and no
    // program even when a subset is asked for.
    TgtPDFFont font(MakeFont("MS Sans Serif"), true, false, 6, false, Fonts());
    // Never embedded, whatever is asked.
    const std::string out = WriteFont(font, {TgtTTFontEmbedding::etfSubset, false});
    EXPECT_TRUE(out.starts_with(
        "6 0 obj\r\n<<\r\n/Type /Font/Subtype /Type1/Name /F0/BaseFont /Helvetica/Encoding "
        "/WinAnsiEncoding/FirstChar 32/LastChar 255/Widths ["))
        << out;
    EXPECT_NE(out.find("]/FontDescriptor 7 0 R\r\n>>\r\nendobj\r\n7 0 obj\r\n<<\r\n/Type "
                       "/FontDescriptor/FontName /Helvetica/Flags 32/FontBBox[-250 "),
              std::string::npos);
    // A standard font's stems are written as 0.
    EXPECT_NE(out.find("/StemH 0/StemV 0\r\n>>\r\nendobj\r\n"), std::string::npos);
    EXPECT_EQ(out.find("FontFile"), std::string::npos);
    EXPECT_EQ(out.find("WYOIAS"), std::string::npos);

    // Not Western: named only.
    TgtPDFFont russian(MakeFont("MS Sans Serif", {}, gdi::RUSSIAN_CHARSET), true, false, 6, false,
                       Fonts());
    EXPECT_FALSE(russian.Composite());
    // For a non-Western charset only the short font dictionary is written: no widths, no
    // descriptor, and "/Type/Font" without a space.
    EXPECT_EQ(WriteFont(russian, {}),
              "6 0 obj\r\n<<\r\n/Type/Font/Subtype /Type1/Name /F0/BaseFont /Helvetica/Encoding "
              "/WinAnsiEncoding\r\n>>\r\nendobj\r\n");
}

TEST(PdfFont, CyrillicIsCompositeIdentityH) {
    TgtPDFFont font(MakeFont("Arial", {}, gdi::RUSSIAN_CHARSET), true, false, 6, false, Fonts());
    ASSERT_EQ(font.Info().Kind, 0);
    ASSERT_TRUE(font.Composite());
    // GlyphCodes gives four hex digits per character, so six Cyrillic letters give 24 digits.
    const std::string codes = font.GlyphCodes(u"Привет");
    ASSERT_EQ(codes.size(), 24u);
    EXPECT_EQ(codes.find_first_not_of("0123456789ABCDEF"), std::string::npos);

    // Embedded as a subset even when no embedding is asked for: readers
    // that substitute nothing show such text only from the program.
    const std::string out = WriteFont(font, {});
    // Numbers in order: /ToUnicode 7, descendant 8, descriptor 9, program
    // 10, the map's length 11.
    EXPECT_TRUE(out.starts_with(
        "6 0 obj\r\n<<\r\n/Type/Font/Subtype/Type0/Name/F0/BaseFont/WYOIAS+Arial/Encoding/"
        "Identity-H/ToUnicode 7 0 R/DescendantFonts [8 0 R]\r\n>>\r\nendobj\r\n8 0 obj\r\n<<\r\n"
        "/Type/Font/Subtype/CIDFontType2/BaseFont/WYOIAS+Arial/FontDescriptor 9 0 R/CIDSystemInfo"
        "\r\n<<\r\n/Registry<41646F6265>/Ordering<4964656E74697479>/Supplement 0\r\n>>\r\n/W ["))
        << out.substr(0, 400);
    // CIDToGIDMap is Identity, so each code in the text is the glyph index itself.
    EXPECT_NE(out.find("/CIDToGIDMap/Identity>>\r\nendobj\r\n9 0 obj\r\n<<\r\n/Type/FontDescriptor"
                       "/FontName/WYOIAS+Arial/Flags 32/FontBBox [-250 "),
              std::string::npos);
    // The /ToUnicode stream is object 7. Its length is object 11, written last.
    EXPECT_NE(out.find("/StemV 78/ItalicAngle 0/FontFile2 10 0 R\r\n>>\r\nendobj\r\n7 0 obj\r\n<<"
                       "\r\n/Length\r\n11 0 R\r\n>>\r\nstream\r\n%!PS-Adobe-3.0 Resource-CMap\r\n"),
              std::string::npos);
    // Widths of the six glyphs shown, and of nothing else: "first [w ...]".
    const std::size_t w = out.find("/W [") + 4;
    std::istringstream entries(out.substr(w, out.find("]/DW", w) - w));
    std::map<unsigned, int> written;
    for (unsigned first = 0; entries >> first;) {
        std::string width;
        entries >> width;  // "[w", or "[w]" for a run of one
        for (unsigned g = first;; ++g) {
            const bool last = width.back() == ']';
            // The leading '[' is skipped. stoi stops at a trailing ']', so "[500]" reads as 500.
            written[g] = std::stoi(width.substr(width.front() == '[' ? 1 : 0));
            if (last || !(entries >> width)) break;
        }
    }
    std::map<unsigned, int> expected;
    // Expected widths come only from the glyphs in codes, so any width written for an unused glyph
    // makes the two maps differ.
    for (std::size_t k = 0; k < codes.size(); k += 4) {
        const auto glyph = static_cast<std::uint16_t>(std::stoul(codes.substr(k, 4), nullptr, 16));
        expected[glyph] = font.GlyphWidth(glyph);
        EXPECT_GT(expected[glyph], 400);
    }
    EXPECT_EQ(written, expected);
    // The map of what was shown: "П" is U+041F.
    const std::string pe = codes.substr(0, 4);
    // Six bfchar entries, one per letter shown. The first maps the glyph code of "П" to its
    // character.
    EXPECT_NE(out.find("6 beginbfchar\r\n<" + pe + "> <041F>\r\n"), std::string::npos) << out;
    EXPECT_NE(out.find("endbfchar\r\nendcmap\r\n"), std::string::npos);
    EXPECT_NE(out.find("%%EndResource\r\n%%EOF\r\nendstream\r\nendobj\r\n11 0 obj\r\n"),
              std::string::npos);
}

TEST(PdfFont, CompositeStringsGoThroughTheEncryptionHook) {
    TgtPDFFont font(MakeFont("Arial", {}, gdi::RUSSIAN_CHARSET), true, false, 6, false, Fonts());
    engine::MemorySink sink;
    PdfFile file(sink, TgtCompression{false});
    // The first hook works on stream bytes and does nothing here. The second replaces each string
    // with its first character followed by the object number, which shows which object a string
    // was encrypted for.
    file.SetEncryptionHooks([](std::vector<std::uint8_t>&, int) {},
                            [](std::string_view text, int number) {
                                return std::string(text.substr(0, 1)) + std::to_string(number);
                            });
    file.NextObjectNumber();
    // Index 3 makes the resource name /F3.
    font.Write(file, 3, {});
    const std::string out = Text(sink.Data());
    // "A8" and "I8": encrypted for the descendant, 8.
    EXPECT_NE(out.find("/Registry<4138>/Ordering<4938>/Supplement 0"), std::string::npos) << out;
    EXPECT_NE(out.find("/Name/F3/"), std::string::npos);
}

TEST(PdfFont, WesternFaceInCompositeForm) {
    // The fifth argument forces composite form on a Western face. Matching then accepts only
    // requests that ask for composite form.
    TgtPDFFont font(MakeFont("Courier New"), true, false, 6, true, Fonts());
    EXPECT_TRUE(font.Composite());
    EXPECT_TRUE(font.Matches(MakeFont("Courier New"), true));
    EXPECT_FALSE(font.Matches(MakeFont("Courier New"), false));
    const std::string arrow = font.GlyphCodes(u"→");
    ASSERT_EQ(arrow.size(), 4u);
    // In composite form, every embedding option, etfNone included, still writes a program with the
    // prefixed name.
    for (const auto embedding : {TgtTTFontEmbedding::etfNone, TgtTTFontEmbedding::etfFull,
                                 TgtTTFontEmbedding::etfSubset}) {
        const std::string out = WriteFont(font, {embedding});
        EXPECT_NE(out.find("/Subtype/Type0"), std::string::npos);
        // The glyph's own advance, as the text is placed by it: 6 points at
        // 10 points (not the 576 of a width never measured).
        EXPECT_NE(out.find(">>\r\n/W [" + std::to_string(std::stoul(arrow, nullptr, 16)) +
                           " [600] ]/DW 600/CIDToGIDMap/Identity"),
                  std::string::npos)
            << out.substr(0, 600);
        EXPECT_NE(out.find("/FontFile2 "), std::string::npos);
        EXPECT_NE(out.find("/BaseFont/WYOIAS+CourierNew"), std::string::npos);
    }
    // A subsetting document measures every code; the face stays 600 wide.
    TgtPDFFont subset(MakeFont("Courier New"), true, true, 6, true, Fonts());
    // A monospaced face keeps 600 as its widest code even when every code is measured, and /DW
    // follows that value.
    EXPECT_EQ(subset.Info().MaxWidth, 600);
    EXPECT_NE(WriteFont(subset, {TgtTTFontEmbedding::etfSubset}).find("]/DW 600/"),
              std::string::npos);
}

// Courier New glyphs are 600 units wide, which is 6 points at size 10. An advance that differs
// from this becomes a TJ adjustment in thousandths of the size.
TEST(PdfFont, SpacedGlyphCodesFollowTheTextsAdvances) {
    TgtPDFFont font(MakeFont("Courier New"), true, false, 6, true, Fonts());
    const std::string a = font.GlyphCodes(u"a"), b = font.GlyphCodes(u"b");
    // Codes of their own past the glyphs, as GlyphCodes gives them.
    const std::string lacked = font.GlyphCodes(u"\uE123");
    // Codes past the face's glyphs are handed out in order of first use, so the order of these
    // calls decides which code each character gets.
    const std::string emoji = font.GlyphCodes(u"\U0001F600");
    const struct {
        std::u16string text;
        std::vector<double> advances;
        double unit;  // points per advance unit
        std::string expected;
    } cases[] = {
        // Advances equal to the widths: one run, no adjustment.
        {u"ab", {6, 6}, 1, "[<" + a + b + ">]"},
        // Pixels at 96 PPI: 8 px are 6 pt.
        {u"ab", {8, 8}, 0.75, "[<" + a + b + ">]"},
        // A wider advance pulls the next glyph right (a negative number).
        {u"ab", {6.5, 6}, 1, "[<" + a + ">-50.0000<" + b + ">]"},
        // A character the map lacks keeps its code (the text layer holds
        // it) and its room.
        {u"a\uE123b", {6, 6, 6}, 1, "[<" + a + lacked + b + ">]"},
        {u"\uE123b", {6, 6}, 1, "[<" + lacked + b + ">]"},
        // A surrogate pair has two advances that count as one character's.
        {u"\U0001F600b", {3, 3, 6}, 1, "[<" + emoji + b + ">]"},
        // A control character is dropped but its room kept.
        {u"\u0001b", {6, 6}, 1, "[-600.0000<" + b + ">]"},
    };
    for (const auto& c : cases) {
        // Starts with "x" to show that the codes are appended to the string, not written over it.
        std::string out = "x";
        font.AppendGlyphCodesSpaced(out, c.text, c.advances, c.unit, 10);
        EXPECT_EQ(out, "x" + c.expected) << platform::Utf16ToUtf8(c.text);
    }
}

TEST(PdfFont, GlyphCodesKeepWhatTheMapLacksAsCodesPastTheGlyphs) {
    TgtPDFFont font(MakeFont("Arial", {}, gdi::RUSSIAN_CHARSET), true, true, 6, false, Fonts());
    const std::shared_ptr<const gdi::Font> face =
        Fonts().CreateFont(gdi::LogFontFromDesc(MakeFont("Arial"), 96));
    // "%04X" gives four uppercase hex digits, zero-padded, the same form that GlyphCodes uses.
    char hex[8];
    std::snprintf(hex, sizeof hex, "%04X", face->GlyphIndex(U'A'));
    const std::string a = hex;
    std::snprintf(hex, sizeof hex, "%04X", face->GlyphIndex(U' '));
    const std::string space = hex;
    EXPECT_EQ(font.GlyphCodes(u"A"), a);
    EXPECT_EQ(font.GlyphCodes(u"A A"), a + space + a);
    // Beyond the BMP (a pair) and a private-use code, which the face lacks:
    // codes of their own past the face's glyphs, the same code each time; a
    // lone surrogate and a control are no characters and are dropped.
    std::snprintf(hex, sizeof hex, "%04X", face->GlyphCount());
    const std::string first = hex;
    std::snprintf(hex, sizeof hex, "%04X", face->GlyphCount() + 1);
    const std::string second = hex;
    // The emoji appears twice and reuses its first code. The lone high surrogate and U+0001
    // produce nothing.
    EXPECT_EQ(font.GlyphCodes(u"\U0001F600A\xD800\uE123\x01\U0001F600"),
              first + a + second + first);
    EXPECT_EQ(font.GlyphCodes(u""), "");
    // The text layer has them: the /ToUnicode map gives each its character.
    const std::string out = WriteFont(font, {});
    // The /ToUnicode map gives the first extra code the surrogate pair D83D DE00 and the second
    // the private-use U+E123.
    EXPECT_NE(out.find("<" + first + "> <D83DDE00>\r\n"), std::string::npos);
    EXPECT_NE(out.find("<" + second + "> <E123>\r\n"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Subsets

struct SubsetOfA : ::testing::Test {
    void SetUp() override {
        // Built with subsetting on. The same font also produces the whole program, so both files
        // can be compared table by table.
        font = std::make_unique<TgtPDFFont>(MakeFont("Arial"), true, true, 6, false, Fonts());
        face = Fonts().CreateFont(gdi::LogFontFromDesc(MakeFont("Arial"), 96));
        // The space is not kept in a subset, so glyph 0 and the glyph of 'A' are the only outlines
        // that stay.
        font->AddUsed(u"A A");
        whole = font->FontProgram(TgtTTFontEmbedding::etfFull);
        subset = font->FontProgram(TgtTTFontEmbedding::etfSubset);
    }
    std::unique_ptr<TgtPDFFont> font;
    std::shared_ptr<const gdi::Font> face;
    std::vector<std::uint8_t> whole, subset;
};

TEST_F(SubsetOfA, KeepsTheTenTablesAndOnlyTheUsedGlyphs) {
    ASSERT_FALSE(subset.empty());
    // Keeping one outline cuts the file to less than a quarter of the whole font.
    EXPECT_LT(subset.size(), whole.size() / 4);
    EXPECT_EQ(U32(subset, 0), 0x00010000u);
    EXPECT_EQ(U16(subset, 4), 10u);
    // The search fields for 10 tables: searchRange 16 × 8 = 128, entrySelector log2(8) = 3,
    // rangeShift 160 - 128 = 32.
    EXPECT_EQ(U16(subset, 6), 128u);
    EXPECT_EQ(U16(subset, 8), 3u);
    EXPECT_EQ(U16(subset, 10), 32u);
    const auto tables = Directory(subset);
    // Directory records are sorted by tag.
    const char* order[] = {"cmap", "cvt ", "fpgm", "glyf", "head",
                           "hhea", "hmtx", "loca", "maxp", "prep"};
    for (std::size_t k = 0; k < 10; ++k) EXPECT_EQ(tables[k].tag, Tag(order[k]));
    // Copied tables keep their data; the rebuilt ones carry their checksums.
    const auto source = Directory(whole);
    for (const char* tag : {"cmap", "maxp"}) {
        const Table& s = Find(source, tag);
        const Table& t = Find(tables, tag);
        EXPECT_EQ(t.length, s.length) << tag;
        EXPECT_TRUE(std::equal(subset.begin() + t.offset, subset.begin() + t.offset + t.length,
                               whole.begin() + s.offset))
            << tag;
    }
    for (const Table& t : tables) {
        EXPECT_EQ(t.offset % 4, 0u);
        // head is skipped because its checksum is not summed like the other tables. Every other
        // table's recorded checksum must equal the sum of its zero-padded data.
        if (t.tag == gdi::TableTag("head")) continue;
        std::uint32_t sum = 0;
        std::vector<std::uint8_t> data(subset.begin() + t.offset,
                                       subset.begin() + t.offset + t.length);
        while (data.size() % 4) data.push_back(0);
        sum = FileSum(data);
        EXPECT_EQ(sum, t.checkSum);
    }

    // loca: one entry more than glyphs, in the head's format.
    const std::uint32_t numGlyphs = U16(subset, Find(tables, "maxp").offset + 4);
    EXPECT_EQ(numGlyphs, face->GlyphCount());
    const bool longOffsets = U16(subset, Find(tables, "head").offset + 50) == 1;
    EXPECT_EQ(Find(tables, "loca").length, (numGlyphs + 1) * (longOffsets ? 4u : 2u));

    const std::uint32_t glyphA = face->GlyphIndex(U'A');
    // hmtx: every advance stays; only the kept glyphs keep a side bearing.
    const Table& hmtx = Find(tables, "hmtx");
    const Table& sourceHmtx = Find(source, "hmtx");
    // numberOfHMetrics is at offset 34 of hhea. Each long metric is 4 bytes, an advance followed
    // by a side bearing.
    const std::uint32_t metrics = U16(subset, Find(tables, "hhea").offset + 34);
    ASSERT_EQ(hmtx.length, sourceHmtx.length);
    for (std::uint32_t g = 0; g < metrics; ++g) {
        EXPECT_EQ(U16(subset, hmtx.offset + g * 4), U16(whole, sourceHmtx.offset + g * 4)) << g;
        const std::uint32_t bearing = U16(subset, hmtx.offset + g * 4 + 2);
        if (g == glyphA || g == 0)
            EXPECT_EQ(bearing, U16(whole, sourceHmtx.offset + g * 4 + 2)) << g;
        else
            EXPECT_EQ(bearing, 0u) << g;
    }
    for (std::uint32_t g = 0; g < numGlyphs; ++g) {
        const auto [from, to] = GlyphSpan(subset, g);
        if (g == glyphA || g == 0) {
            const auto [wf, wt] = GlyphSpan(whole, g);
            EXPECT_EQ(to - from, wt - wf) << g;
            EXPECT_GT(to, from) << g;
        } else {
            // Every glyph that was dropped keeps its index but has zero-length data.
            ASSERT_EQ(from, to) << "glyph " << g << " should be empty";
        }
    }
    // The whole file sums to the magic number.
    EXPECT_EQ(FileSum(subset), 0xB1B0AFBAu);
}

TEST_F(SubsetOfA, LoadsInFreeTypeWithTheAGlyph) {
    const std::string path = TempPath("subset_a.ttf");
    Save(path, subset);
    // Opened through FreeType as a font file of its own, independent of the installed face.
    const auto loaded = LoadFile(path);
    EXPECT_EQ(loaded->GlyphIndex(U'A'), face->GlyphIndex(U'A'));
    EXPECT_EQ(loaded->GlyphCount(), face->GlyphCount());
    EXPECT_GT(loaded->GetCharAbcWidths(U'A').abcB, 1u);  // an outline
    const gdi::AbcWidth b = loaded->GetCharAbcWidths(U'B');
    // abcB is the black-box width, so 0 means 'B' has no outline left.
    EXPECT_EQ(b.abcB, 0u);  // no outline left
    gdi::LogFont lf = gdi::LogFontFromDesc(MakeFont("Arial"), 96);
    lf.height = -100;
    // hmtx advances stay, so 'B' still advances as far as in the installed face at the same
    // height.
    EXPECT_EQ(loaded->CharAdvance(U'B'), Fonts().CreateFont(lf)->CharAdvance(U'B'))
        << "metrics stay";
    std::filesystem::remove(path);
}

TEST(PdfFontSubset, FontWithoutHintingTables) {
    TgtPDFFont font(MakeFont("Arial"), true, true, 6, false, Fonts());
    const auto face = Fonts().CreateFont(gdi::LogFontFromDesc(MakeFont("Arial"), 96));
    const auto bare =
        WithoutTables(font.FontProgram(TgtTTFontEmbedding::etfFull), {"cvt ", "fpgm", "prep"});
    // SubsetTrueType takes one flag per glyph index; only 'x' is marked.
    std::vector<bool> used(face->GlyphCount(), false);
    used[face->GlyphIndex(U'x')] = true;
    const auto subset = SubsetTrueType(bare, used);
    ASSERT_FALSE(subset.empty());
    // The three hinting tables are dropped, leaving 7: searchRange 16 × 4 = 64, entrySelector 2,
    // rangeShift 112 - 64 = 48.
    EXPECT_EQ(U16(subset, 4), 7u);
    EXPECT_EQ(U16(subset, 6), 64u);
    EXPECT_EQ(U16(subset, 8), 2u);
    EXPECT_EQ(U16(subset, 10), 48u);
    EXPECT_EQ(FileSum(subset), 0xB1B0AFBAu);
    const std::string path = TempPath("subset_bare.ttf");
    Save(path, subset);
    EXPECT_EQ(LoadFile(path)->GlyphIndex(U'x'), face->GlyphIndex(U'x'));
    std::filesystem::remove(path);
}

TEST(PdfFontSubset, KeepsCompositeGlyphsWithTheirComponents) {
    TgtPDFFont font(MakeFont("Arial"), true, true, 6, false, Fonts());
    const auto face = Fonts().CreateFont(gdi::LogFontFromDesc(MakeFont("Arial"), 96));
    const auto whole = font.FontProgram(TgtTTFontEmbedding::etfFull);
    const std::uint32_t glyf = Find(Directory(whole), "glyf").offset;
    // A composite glyph that a character (not the space, which a subset
    // leaves out) maps to, and its first component.
    std::uint32_t composite = 0, component = 0;
    // Glyph 0 is skipped. The search ends at the first composite glyph that has a usable character
    // and a component with an outline.
    for (std::uint32_t g = 1; g < face->GlyphCount() && !composite; ++g) {
        const auto [from, to] = GlyphSpan(whole, g);
        const char32_t c = face->CharForGlyph(static_cast<std::uint16_t>(g));
        // A negative numberOfContours (high bit set) marks a composite glyph. Characters up to the
        // space are left out, and so are characters beyond the BMP, because AddUsed is given one
        // UTF-16 unit.
        if (to <= from || !(U16(whole, glyf + from) & 0x8000) || c <= U' ' || c >= 0x10000) {
            continue;
        }
        // The first component's glyph index follows the 10-byte glyph header and the 2-byte
        // component flags, at offset 12.
        const std::uint32_t first = U16(whole, glyf + from + 12);
        const auto [cf, ct] = GlyphSpan(whole, first);
        if (ct > cf) {  // a component with an outline of its own
            composite = g;
            component = first;
        }
    }
    ASSERT_NE(composite, 0u) << "the face has no composite glyph";
    ASSERT_NE(component, composite);

    const char32_t c = face->CharForGlyph(static_cast<std::uint16_t>(composite));
    font.AddUsed(std::u16string(1, static_cast<char16_t>(c)));
    const auto subset = font.FontProgram(TgtTTFontEmbedding::etfSubset);
    // Only the composite glyph's character is used. Its component must still be kept, even though
    // no character in the text maps to it.
    ASSERT_LT(subset.size(), whole.size() / 4);
    for (const std::uint32_t g : {composite, component}) {
        const auto [from, to] = GlyphSpan(subset, g);
        const auto [wf, wt] = GlyphSpan(whole, g);
        EXPECT_EQ(to - from, wt - wf) << g;
        EXPECT_GT(to, from) << g;
    }
    EXPECT_EQ(FileSum(subset), 0xB1B0AFBAu);
    const std::string path = TempPath("subset_composite.ttf");
    Save(path, subset);
    const auto loaded = LoadFile(path);
    EXPECT_GT(loaded->GetCharAbcWidths(c).abcB, 1u);  // an outline
    std::filesystem::remove(path);

    // A component beyond the glyph count is damage: no subset.
    std::vector<std::uint8_t> patched = whole;
    const std::uint32_t at = glyf + GlyphSpan(patched, composite).first + 12;
    // Sets the component index to 0xFFFF, past the glyph count.
    patched[at] = patched[at + 1] = 0xFF;
    std::vector<bool> used(face->GlyphCount(), false);
    used[composite] = true;
    // The unpatched font still subsets, so the empty result below comes only from the bad
    // component.
    EXPECT_FALSE(SubsetTrueType(whole, used).empty());
    EXPECT_TRUE(SubsetTrueType(patched, used).empty());
    EXPECT_TRUE(SubsetTrueType({}, {true}).empty());
    // A file with the OTTO signature has CFF outlines and no glyf table, so it gets no subset.
    const std::vector<std::uint8_t> cff = {'O', 'T', 'T', 'O', 0, 0};
    EXPECT_TRUE(SubsetTrueType(cff, {true}).empty());
    // Forty bytes hold the header and part of the first records only.
    const std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 40);
    EXPECT_TRUE(SubsetTrueType(cut, {true}).empty());
}

// ---------------------------------------------------------------------------
// Whole documents read back by qpdf and poppler

using lumetra::testing::HaveTool;
using lumetra::testing::RunTool;

// The input of one generated document: the face, whether composite form is forced, the embedding
// asked for, and the text to show.
struct Document {
    engine::TFont font;
    bool composite = false;
    TgtTTFontEmbedding embedding = TgtTTFontEmbedding::etfNone;
    std::u16string text;
};

// A one-page PDF showing `text` in one font, written to path.
void WriteDocument(const Document& doc, const std::string& path) {
    // Writes objects out of number order on purpose. Numbers 1 to 5 are given by hand, while the
    // font, page and content take numbers from NextObjectNumber.
    engine::MemorySink sink;
    PdfFile file(sink, TgtCompression{});
    file.Write("%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
    file.WriteObject("/Type/Catalog/Pages 2 0 R\r\n", 1);
    // The font's number is taken before the page's and the content's. Write takes the numbers of
    // the font's other objects later, when it is called.
    const int fontNumber = file.NextObjectNumber();
    TgtPDFFont font(doc.font, true, doc.embedding == TgtTTFontEmbedding::etfSubset, fontNumber,
                    doc.composite, Fonts());
    std::string shown;
    // A composite font shows hex glyph codes. A simple font records the characters used, then
    // shows their Windows-1252 bytes as an escaped literal string.
    if (font.Composite()) {
        shown = "<" + font.GlyphCodes(doc.text) + ">";
    } else {
        font.AddUsed(doc.text);
        std::string bytes;
        for (char16_t c : doc.text) bytes += static_cast<char>(platform::CodePointToCp1252(c));
        shown = "(" + EscapeLiteral(bytes) + ")";
    }
    const int page = file.NextObjectNumber();
    const int content = file.NextObjectNumber();
    // A US Letter page, 612 by 792 points.
    file.WriteObject("/Type/Page/Parent 2 0 R/MediaBox [0 0 612 792]/Resources 5 0 R/Contents " +
                         PdfFile::Ref(content) + "\r\n",
                     page);
    // 24-point text placed one inch from the left and 92 points below the top.
    const std::string ops = "BT /F0 24 Tf 72 700 Td " + shown + " Tj ET";
    file.WriteDataStream(
        "", std::span(reinterpret_cast<const std::uint8_t*>(ops.data()), ops.size()), content);
    file.WriteObject("/Type/Pages/Count 1/Kids [" + PdfFile::Ref(page) + "]\r\n", 2);
    // The page's resources name the font /F0, which is the name Write gives it for index 0.
    file.WriteObject("/Font <</F0 " + PdfFile::Ref(fontNumber) + " >>\r\n/ProcSet 4 0 R\r\n", 5);
    file.WriteObject("[/PDF /Text]", 4);
    font.Write(file, 0, {doc.embedding, false});
    file.WriteObject("/Producer " + file.TextString(u"font test", 3) + "\r\n", 3);
    // Size counts the free entry 0 as well as every object, hence ObjectCount() + 1.
    file.WriteCrossReferenceAndTrailer("/Root 1 0 R/Info 3 0 R/Size " +
                                       std::to_string(file.ObjectCount() + 1));
    Save(path, sink.Data());
}

TEST(PdfFontReaders, DocumentsReadBack) {
    LUMETRA_REQUIRE_TOOL("qpdf", "to check the files' structure");
    LUMETRA_REQUIRE_TOOL("pdffonts", "to list the fonts each file embeds");
    LUMETRA_REQUIRE_TOOL("pdftotext", "to read the text back through the fonts");
    using E = TgtTTFontEmbedding;
    const struct {
        const char* name;
        Document doc;
        const char* type;  // pdffonts' type column
        const char* emb;
        const char* sub;
    } cases[] = {
        {"simple_none",
         {MakeFont("Courier New"), false, E::etfNone, u"Hello, World"},
         "TrueType",
         "no",
         "no"},
        {"simple_full",
         {MakeFont("Courier New"), false, E::etfFull, u"Hello, World"},
         "TrueType",
         "yes",
         "no"},
        {"simple_subset",
         {MakeFont("Arial"), false, E::etfSubset, u"Caf\u00e9 \u20ac5"},
         "TrueType",
         "yes",
         "yes"},
        // A composite font is a subset whatever is asked.
        {"cyrillic_none",
         {MakeFont("Arial", {}, gdi::RUSSIAN_CHARSET), false, E::etfNone, u"Привет"},
         "CID TrueType",
         "yes",
         "yes"},
        {"cyrillic_full",
         {MakeFont("Arial", {}, gdi::RUSSIAN_CHARSET), false, E::etfFull, u"Привет"},
         "CID TrueType",
         "yes",
         "yes"},
        {"cyrillic_subset",
         {MakeFont("Arial", {}, gdi::RUSSIAN_CHARSET), false, E::etfSubset, u"Привет мир"},
         "CID TrueType",
         "yes",
         "yes"},
        // A line of one gap as wide as a proportional space reads to poppler
        // as letter-spaced text; the monospaced space is wide enough.
        {"forced_full",
         {MakeFont("Courier New"), true, E::etfFull, u"→ ü"},
         "CID TrueType",
         "yes",
         "yes"},
        {"forced_subset",
         {MakeFont("Courier New"), true, E::etfSubset, u"→ ü"},
         "CID TrueType",
         "yes",
         "yes"},
        {"forced_proportional",
         {MakeFont("Verdana"), true, E::etfSubset, u"Grüße → Straße"},
         "CID TrueType",
         "yes",
         "yes"},
        {"forced_none",
         {MakeFont("Courier New"), true, E::etfNone, u"a → b"},
         "CID TrueType",
         "yes",
         "yes"},
    };
    // Each case writes its own file, checks it with qpdf, reads the font's row from pdffonts,
    // reads the text back twice, renders it when the font is embedded, then removes it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = TempPath(std::string("font_") + c.name + ".pdf");
        WriteDocument(c.doc, path);

        const auto check = RunTool("qpdf --check '" + path + "'");
        EXPECT_EQ(check.status, 0) << check.text;
        EXPECT_NE(check.text.find("No syntax or stream encoding errors"), std::string::npos)
            << check.text;

        const std::string fonts = RunTool("pdffonts '" + path + "'").text;
        // The search for a newline starts before the final one, so the slice is the last row, the
        // only font's row.
        const std::string line = fonts.substr(fonts.rfind("\n", fonts.size() - 2) + 1);
        EXPECT_NE(line.find(std::string(" ") + c.type + " "), std::string::npos) << fonts;
        // The row is split at runs of spaces. The type column can hold a space, as in "CID
        // TrueType", so emb and sub are counted from the end: they are the fifth and fourth
        // columns from the right.
        std::vector<std::string> cols;
        for (std::size_t at = 0; at < line.size();) {
            const std::size_t start = line.find_first_not_of(" \n", at);
            if (start == std::string::npos) break;
            const std::size_t end = line.find_first_of(" \n", start);
            cols.push_back(line.substr(start, end - start));
            at = end == std::string::npos ? line.size() : end;
        }
        ASSERT_GE(cols.size(), 7u) << fonts;
        EXPECT_EQ(cols[cols.size() - 5], c.emb) << fonts;
        EXPECT_EQ(cols[cols.size() - 4], c.sub) << fonts;
        // Only subset fonts carry the "WYOIAS+" prefix.
        EXPECT_EQ(cols[0].starts_with("WYOIAS+"), std::string(c.sub) == "yes") << fonts;

        // Trailing newlines and form feeds are stripped, then the text must equal the shown text
        // exactly, both in default layout and in -raw order.
        std::string text = RunTool("pdftotext -enc UTF-8 '" + path + "' -").text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
        EXPECT_EQ(text, platform::Utf16ToUtf8(c.doc.text));
        text = RunTool("pdftotext -raw -enc UTF-8 '" + path + "' -").text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\f')) text.pop_back();
        EXPECT_EQ(text, platform::Utf16ToUtf8(c.doc.text)) << "raw";

        // The page renders without complaint.
        if (HaveTool("pdftoppm") && std::string(c.emb) == "yes") {
            // A font that is not embedded is left out of this step. The render must print nothing.
            const auto render =
                RunTool("pdftoppm -r 20 -png '" + path + "' '" + TempPath("render") + "'");
            EXPECT_EQ(render.text, "");
        }
        std::filesystem::remove(path);
    }
}

}  // namespace
}  // namespace lumetra::pdf
