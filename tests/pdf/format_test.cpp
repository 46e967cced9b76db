/*
 * Unit tests for the PDF writer's low-level formatting. They cover numbers with four decimals
 * whatever the locale, colour triples, hex and UTF-16 text strings, and literal-string escaping
 * that expands tabs. Deflate output at three levels is checked by inflating it with zlib's
 * uncompress. A PdfFile numbers objects, records their offsets and writes the cross-reference
 * table and trailer. Each test builds its input inline and compares exact output text.
 */
#include "pdf/detail/format.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <clocale>

#include "pdf/detail/pdf_file.h"

namespace lumetra::pdf {
namespace {

TEST(PdfFormat, NumbersHaveFourDecimalsAndAPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{595.27559, "595.2756"}, {0, "0.0000"},          {-12.5, "-12.5000"},
                 {-0.00001, "0.0000"},    {1e7, "10000000.0000"}, {0.75, "0.7500"}};
    // Values round to four places, so -0.00001 prints as 0.0000 with no minus sign.
    for (const auto& c : cases) EXPECT_EQ(FormatPDFNumber(c.value), c.text) << c.value;
    // A locale with a decimal comma changes nothing.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        EXPECT_EQ(FormatPDFNumber(1.5), "1.5000");
        // The C locale is restored so that later tests format numbers unaffected.
        std::setlocale(LC_NUMERIC, "C");
    }
}

TEST(PdfFormat, Colours) {
    // Red is the low byte: 0xFF gives 1.0000, green 0x80 gives 128/255 = 0.5020, and blue 0x00
    // gives 0.0000.
    EXPECT_EQ(FormatPDFColor(0x000080FF), "1.0000 0.5020 0.0000");
    EXPECT_EQ(FormatPDFColor(platform::clWhite), "1.0000 1.0000 1.0000");
    EXPECT_EQ(FormatPDFColor(platform::clBlack), "0.0000 0.0000 0.0000");
}

TEST(PdfFormat, HexAndTextStrings) {
    EXPECT_EQ(HexString(std::string_view("Adobe")), "<41646F6265>");
    EXPECT_EQ(HexString(std::string_view("\x00\xff", 2)), "<00FF>");
    // Text strings are UTF-16 big-endian after the FE FF byte-order mark.
    EXPECT_EQ(TextStringBytes(u"A\u00e9"), std::string("\xFE\xFF\x00\x41\x00\xE9", 6));
}

TEST(PdfFormat, LiteralEscapesAndTabs) {
    EXPECT_EQ(EscapeLiteral("a(b)c\\d"), "a\\(b\\)c\\\\d");
    EXPECT_EQ(EscapeLiteral("\b\f\r\n"), "\\b\\f\\r\\n");
    // A tab pads to the next multiple of eight columns: "ab" fills two columns, so six spaces
    // follow it.
    EXPECT_EQ(EscapeLiteral("\tx"), "        x");
    EXPECT_EQ(EscapeLiteral("ab\tx"), "ab      x");
    EXPECT_EQ(EscapeLiteral("12345678\tx"), "12345678        x");
    // Backspace and form feed take no column.
    EXPECT_EQ(EscapeLiteral("\ba\tx"), "\\ba       x");
}

TEST(PdfFormat, DeflateLevelsRoundTrip) {
    const std::string text(5000, 'a');
    const std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    for (auto level : {TgtCompressionLevel::clFastest, TgtCompressionLevel::clNormal,
                       TgtCompressionLevel::clMaxCompress}) {
        const auto z = Deflate(bytes, level);
        std::vector<std::uint8_t> back(text.size());
        uLongf size = back.size();
        ASSERT_EQ(uncompress(back.data(), &size, z.data(), z.size()), Z_OK);
        EXPECT_EQ(std::string(back.begin(), back.end()), text);
        // Fastest stores the 5000 bytes uncompressed and adds block headers, so the output grows,
        // while the other levels shrink the run of one letter below 100 bytes.
        if (level == TgtCompressionLevel::clFastest) {
            EXPECT_GT(z.size(), text.size());  // stored blocks
        } else {
            EXPECT_LT(z.size(), 100u);
        }
    }
}

TEST(PdfFile, ObjectsOffsetsAndCrossReference) {
    engine::MemorySink sink;
    PdfFile file(sink, TgtCompression{});
    file.Write("%PDF-1.4\r\n");
    EXPECT_EQ(file.NextObjectNumber(), 6);
    file.WriteObject("/Type/Catalog/Pages 2 0 R\r\n", 1);
    file.WriteObject("[/PDF]", 4);
    file.RecordOffset(4, 999);  // the first record counts
    file.WriteCrossReferenceAndTrailer("/Size 7");
    const std::string out(sink.Data().begin(), sink.Data().end());
    EXPECT_NE(out.find("1 0 obj\r\n<<\r\n/Type/Catalog/Pages 2 0 R\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("4 0 obj\r\n[/PDF]\r\nendobj\r\n"), std::string::npos);
    // Object 1 starts right after the ten-byte header, at offset 10; the next check shows object
    // 2, never written, listed as a free entry.
    EXPECT_NE(out.find("xref\r\n0 7\r\n0000000000 65535 f\r\n0000000010 00000 n\r\n"),
              std::string::npos);
    EXPECT_NE(out.find("0000000010 00000 n\r\n0000000000 65535 f\r\n"), std::string::npos);
    EXPECT_EQ(out.substr(out.size() - 5), "%%EOF");
}

}  // namespace
}  // namespace lumetra::pdf
