// BIFF5 record writers against exact bytes.

#include "sheet/detail/biff.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumetra::sheet::detail {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the body's view into a byte vector so the tests can compare it with literal bytes through
// EXPECT_EQ.
Bytes Of(const BiffBody& body) {
    return {body.View().begin(), body.View().end()};
}

// Runs WriteRecord into an empty buffer, so the result is exactly one record: the 4-byte header
// followed by the body.
Bytes Record(BiffRecord number, const BiffBody& body) {
    Bytes out;
    WriteRecord(out, number, body);
    return out;
}

TEST(BiffRecord, HeaderIsNumberAndLengthLittleEndian) {
    EXPECT_EQ(Record(BiffRecord::Eof, BiffBody()), (Bytes{0x0A, 0x00, 0x00, 0x00}));
    // BOF's number 0x0809 shows as 09 08 and its 8-byte body as 08 00; the version and the kind
    // (05 00 for workbook globals, 10 00 for a worksheet) follow.
    EXPECT_EQ(Record(BiffRecord::Bof, BofBody(kBiff5Version, kBofWorkbookGlobals)),
              (Bytes{0x09, 0x08, 0x08, 0x00, 0x00, 0x05, 0x05, 0x00, 0x6B, 0x12, 0xCC, 0x07}));
    EXPECT_EQ(Record(BiffRecord::Bof, BofBody(0x0000, kBofWorksheet)),
              (Bytes{0x09, 0x08, 0x08, 0x00, 0x00, 0x00, 0x10, 0x00, 0x6B, 0x12, 0xCC, 0x07}));

    Bytes out;
    // A body of exactly kMaxRecordBody bytes is still written and sets the length field to FF FF;
    // one byte more throws length_error.
    WriteRecord(out, BiffRecord::Continue, Bytes(kMaxRecordBody, 1));
    EXPECT_EQ(out.size(), kMaxRecordBody + 4);
    EXPECT_EQ(out[2], 0xFF);
    EXPECT_EQ(out[3], 0xFF);
    EXPECT_THROW(WriteRecord(out, BiffRecord::Continue, Bytes(kMaxRecordBody + 1, 1)),
                 std::length_error);
}

TEST(BiffRecord, FontBodies) {
    struct Case {
        const char* what;
        BiffFont font;
        Bytes expected;
    };
    // Height is left at its default, which the expected bytes show as 200 twips (C8 00).
    BiffFont plain;
    plain.Name = "Arial";
    plain.ColorIndex = 8;
    BiffFont styled;
    styled.HeightTwips = 10 * 20;
    styled.Bold = styled.Italic = styled.Underline = styled.StrikeOut = true;
    styled.ColorIndex = 0x0A;
    styled.Charset = 204;
    styled.Name = "Courier New";
    // Bold shows both in the flags (0x0B) and as weight 0x02BC against 0x0190; underline lands in
    // byte 10, and charset 204 in byte 12 as 0xCC. Every body is 15 bytes plus one byte per name
    // character.
    const Case cases[] = {
        {"plain", plain, {0xC8, 0x00, 0x00, 0x00, 0x08, 0x00, 0x90, 0x01, 0x00, 0x00,
                          0x00, 0x00, 0x00, 0x00, 0x05, 'A',  'r',  'i',  'a',  'l'}},
        {"every style", styled, {0xC8, 0x00, 0x0B, 0x00, 0x0A, 0x00, 0xBC, 0x02, 0x00,
                                 0x00, 0x01, 0x00, 0xCC, 0x00, 0x0B, 'C',  'o',  'u',
                                 'r',  'i',  'e',  'r',  ' ',  'N',  'e',  'w'}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes body = Of(FontBody(c.font));
        EXPECT_EQ(body, c.expected);
        EXPECT_EQ(body.size(), 15 + c.font.Name.size());
    }
}

TEST(BiffRecord, CellXfBodies) {
    struct Case {
        const char* what;
        CellXf xf;
        Bytes expected;
    };
    CellXf plain;
    plain.FontRef = 5;
    plain.NumberFormat = 0;
    plain.Alignment = XfAlignment(4, false);
    // The two fill colours are packed into one 16-bit value, written little-endian as 8A 20 at
    // bytes 8..9; without a fill they read C0 20.
    CellXf filled;
    filled.FontRef = 6;
    filled.NumberFormat = 2;
    filled.Alignment = XfAlignment(1, true);
    filled.FillColors = 0x2000 | 0x8A;
    filled.FillPattern = FillPattern(engine::TBrushStyle::bsSolid);
    CellXf thin;
    thin.Border = true;
    thin.BorderStyle = 1;
    thin.BorderColor = 8;
    thin.FillColors = 0x20C0;
    // Starts from the thin border and changes only its style, colour and pattern. Byte 10 then
    // holds pattern 15 in its low bits (0x0F) together with border bits (0x40 for thin, 0xC0 for
    // hair).
    CellXf hairOverCross = thin;
    hairOverCross.BorderStyle = 7;
    hairOverCross.BorderColor = 0x7F;
    hairOverCross.FillPattern = FillPattern(engine::TBrushStyle::bsCross);
    const Case cases[] = {
        {"general, no fill",
         plain,
         {0x05, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        {"right, wrapped, solid fill",
         filled,
         {0x06, 0x00, 0x02, 0x00, 0x01, 0x00, 0x0B, 0x00, 0x8A, 0x20, 0x01, 0x00, 0x00, 0x00, 0x00,
          0x00}},
        // Bytes 10..15 of the thin border in colour 8: 40 10 49 10 08 04.
        {"thin border",
         thin,
         {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x20, 0x40, 0x10, 0x49, 0x10, 0x08,
          0x04}},
        // Every bit of the style and colour fields, next to pattern 15.
        {"hair border in colour 127 over a cross pattern",
         hairOverCross,
         {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xC0, 0x20, 0xCF, 0xFF, 0xFF, 0xFF, 0xFF,
          0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Of(CellXfBody(c.xf)), c.expected);
    }
    // The style XF differs from cell XFs in bytes 4..5: F5 FF instead of 01 00.
    EXPECT_EQ(Of(StyleXfBody()), (Bytes{0x00, 0x00, 0x00, 0x00, 0xF5, 0xFF, 0x20, 0xF4, 0xC0, 0x00,
                                        0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(BiffRecord, AlignmentAndPatternCodes) {
    struct Align {
        std::uint8_t code;
        bool wrap;
        std::uint8_t expected;
    };
    // Codes 0 to 4 map to 1, 3, 2, 1, 0, and wrapping adds 8. For example, code 1 maps to 3, and 3
    // + 8 = 11.
    for (const Align& a :
         {Align{0, false, 1}, Align{1, false, 3}, Align{2, false, 2}, Align{3, false, 1},
          Align{4, false, 0}, Align{4, true, 8}, Align{1, true, 11}}) {
        EXPECT_EQ(XfAlignment(a.code, a.wrap), a.expected) << int{a.code} << " " << a.wrap;
    }
    using engine::TBrushStyle;
    const std::pair<TBrushStyle, std::uint8_t> patterns[] = {
        {TBrushStyle::bsSolid, 1},       {TBrushStyle::bsClear, 0},
        {TBrushStyle::bsHorizontal, 11}, {TBrushStyle::bsVertical, 12},
        {TBrushStyle::bsFDiagonal, 7},   {TBrushStyle::bsBDiagonal, 8},
        {TBrushStyle::bsCross, 15},      {TBrushStyle::bsDiagCross, 9},
    };
    for (const auto& [style, code] : patterns) EXPECT_EQ(FillPattern(style), code);
}

TEST(BiffRecord, SheetAndCellBodies) {
    // The 32-bit stream position is little-endian, followed by two zero bytes, a one-byte name
    // length and the name.
    EXPECT_EQ(Of(BoundSheetBody(0x01020304, "Sheet1")),
              (Bytes{0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x06, 'S', 'h', 'e', 'e', 't', '1'}));
    // Column 3 is both the first and the last column; width 2560 is written as 00 0A, followed by
    // XF 0x0F.
    EXPECT_EQ(Of(ColInfoBody(3, 2560)),
              (Bytes{0x03, 0x00, 0x03, 0x00, 0x00, 0x0A, 0x0F, 0x00, 0x00, 0x00, 0x00}));
    // Row, column and XF index come first, then 1234.5 as a little-endian IEEE double.
    EXPECT_EQ(Of(NumberBody(1, 2, 16, 1234.5)), (Bytes{0x01, 0x00, 0x02, 0x00, 0x10, 0x00, 0x00,
                                                       0x00, 0x00, 0x00, 0x00, 0x4A, 0x93, 0x40}));
    EXPECT_EQ(Of(LabelBody(0x0102, 7, 17, "ab")),
              (Bytes{0x02, 0x01, 0x07, 0x00, 0x11, 0x00, 0x02, 0x00, 'a', 'b'}));

    // Text is cut to 255 bytes.
    const std::string longText(300, 'x');
    // 300 characters give a 16-bit length of 255 (FF 00) and only 255 text bytes after the 8-byte
    // head.
    const Bytes label = Of(LabelBody(0, 0, 16, longText));
    ASSERT_EQ(label.size(), 8U + 255U);
    EXPECT_EQ(label[6], 0xFF);
    EXPECT_EQ(label[7], 0x00);
}

}  // namespace
}  // namespace lumetra::sheet::detail
