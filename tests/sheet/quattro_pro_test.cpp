// The QuattroPro writer: its records byte for byte (fonts, palette, styles,
// cells), labels cut at 250 bytes, numbers and currency, the 16-place
// palette, label text in the reader's encoding and the sheet's limits (whole
// documents read back with ssconvert: flat_sheet_e2e_test.cpp).

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "flat_sheet_support.h"
#include "sheet/quattro_pro_engine.h"

namespace lumetra::sheet {
namespace {

using namespace testing;

// Record numbers as ParseRecords reports them; RecordsOf filters the file by them.
constexpr std::uint16_t kLabel = 0x000F;
constexpr std::uint16_t kNumber = 0x000E;
constexpr std::uint16_t kStyle = 0x00CE;
constexpr std::uint16_t kFont = 0x00CF;
constexpr std::uint16_t kPalette = 0x00E8;

// Keeps the records of one number in file order, so index i is the i-th such record written.
std::vector<Record> RecordsOf(const std::vector<Record>& all, std::uint16_t number) {
    std::vector<Record> out;
    for (const Record& r : all) {
        if (r.number == number) out.push_back(r);
    }
    return out;
}

// A FONT body: the size in two bytes, low byte first, then a flags byte, a zero and the name,
// zero-padded to 36 bytes; a name longer than 32 characters would be cut.
std::string FontBody(int size, int flags, const std::string& name) {
    std::string body = Bytes({size & 0xFF, size >> 8, flags, 0}) + name;
    body.resize(36, '\0');
    return body;
}

// Pins the whole file for one bold Arial 10 label, including the default font and style written
// ahead of the cell's own.
TEST(QuattroProWriter, SingleLabelFileByteForByte) {
    TgtQuattroProEngine e;
    const std::string file = OnePage(e, [&] {
        e.Font().Name = "Arial";
        e.Font().Size = 10;
        e.Font().Style = platform::FontStyle::Bold;
        e.CellTextOut(0, 0, ckText, 0, u"x");
    });
    std::string expected;
    expected += Bytes({0x00, 0x00, 0x02, 0x00, 0x01, 0x10});  // BOF
    // FONT: the engine's default font, then the cell's.
    expected += Bytes({0xCF, 0x00, 0x24, 0x00}) + FontBody(8, 0x00, "Tahoma");
    // The cell's own font: size 10, and flags 0x01 for the Bold style set above.
    expected += Bytes({0xCF, 0x00, 0x24, 0x00}) + FontBody(10, 0x01, "Arial");
    // PALETTE: white (registered first); black, the window text, at place 3.
    expected += Bytes({0xE8, 0x00, 0x40, 0x00, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0});
    // The palette body is 64 bytes, 16 places of 4 bytes each; places the document never uses stay
    // zero.
    expected += std::string(56, '\0');
    // STYLE: the default style, then the cell's (format 2, left, white on
    // white with the font's colour 3 in the top nibble).
    expected +=
        Bytes({0xCE, 0x00, 0x0C, 0x00, 0x02, 0x01, 0x00, 0x31, 0x01, 0x00, 0xFF, 0, 0, 0, 0, 0});
    expected +=
        Bytes({0xCE, 0x00, 0x0C, 0x00, 0x02, 0x01, 0x00, 0x31, 0x02, 0x00, 0xFF, 0, 0, 0, 0, 0});
    expected += Bytes({0xCA, 0x00, 0x01, 0x00, 0x00});
    // LABEL: column, 0, row, style (entry 1 + 1) << 3, prefix 0, text, 0.
    expected +=
        Bytes({0x0F, 0x00, 0x09, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 'x', 0x00});
    expected += Bytes({0xCB, 0x00, 0x01, 0x00, 0x00});
    expected += Bytes({0x01, 0x00, 0x00, 0x00});  // EOF
    EXPECT_EQ(file, expected);
    EXPECT_EQ(e.FileExtension(), "wb1");
    EXPECT_TRUE(e.Capabilities() == engine::TgtCapabilities{engine::TgtCapability::Text});
}

// Label text is cut to 250 bytes, and the trailing zero is always kept after the cut.
TEST(QuattroProWriter, LabelsAreCutAt250BytesAndKeepTheirZero) {
    for (const std::size_t length : {249U, 250U, 251U, 400U}) {
        SCOPED_TRACE(length);
        TgtQuattroProEngine e;
        const std::u16string text(length, u'q');
        const std::string file = OnePage(e, [&] { e.CellTextOut(0, 0, ckText, 0, text); });
        const std::vector<Record> labels = RecordsOf(ParseRecords(file), kLabel);
        ASSERT_EQ(labels.size(), 1U);
        // For example, with 400 characters 250 are kept, and the body is 7 header bytes + 250 +
        // the zero = 258.
        const std::size_t kept = std::min<std::size_t>(length, 250);
        ASSERT_EQ(labels[0].body.size(), kept + 8);
        EXPECT_EQ(labels[0].body.substr(7, kept), std::string(kept, 'q'));
        EXPECT_EQ(labels[0].body.back(), '\0');
    }
}

TEST(QuattroProWriter, NumbersAreNumberRecordsAndCurrencyStaysALabel) {
    TgtQuattroProEngine e;
    e.SpreadSheetPreferences().AutoFormatCells = true;
    // Default locale, so "1,234.5" reads as a US number.
    e.NumberLocale = TgtNumberLocale{};
    const std::string file = OnePage(e, [&] {
        e.TextOut(0, 0, u"1,234.5");
        e.TextOut(0, 30, u"$12.50");
        e.TextOut(0, 60, u"12:30");
        // The date cell goes to row 6 with the ckDate kind and alignment 2, giving a text that
        // auto-format alone would not classify.
        e.CellTextOut(6, 0, ckDate, 2, u"2024-01-02");
    });
    const std::vector<Record> all = ParseRecords(file);
    const std::vector<Record> numbers = RecordsOf(all, kNumber);
    const std::vector<Record> labels = RecordsOf(all, kLabel);
    const std::vector<Record> styles = RecordsOf(all, kStyle);
    // Only "1,234.5" becomes a number record; currency, time and date stay labels whose styles
    // carry the format.
    ASSERT_EQ(numbers.size(), 1U);
    // A number body is 14 bytes, with the double at offset 6.
    ASSERT_EQ(numbers[0].body.size(), 14U);
    double value = 0;
    std::memcpy(&value, numbers[0].body.data() + 6, sizeof value);
    EXPECT_DOUBLE_EQ(value, 1234.5);
    ASSERT_EQ(labels.size(), 3U);
    // The format code of each cell's style: number 0, currency 48, time 12,
    // date 8 (with the centred alignment the caller chose).
    const auto styleOf = [&](const Record& cell) {
        // The style field at offset 4, shifted right 3, minus 1, indexes the STYLE records: for
        // example 0x10 >> 3 = 2, giving styles[1], because styles[0] is the default style.
        return styles.at((U16At(cell.body, 4) >> 3) - 1).body;
    };
    EXPECT_EQ(styleOf(numbers[0])[0], 0);
    EXPECT_EQ(styleOf(labels[0])[0], 48);
    EXPECT_EQ(labels[0].body.substr(7, 6), "$12.50");
    EXPECT_EQ(styleOf(labels[1])[0], 12);
    EXPECT_EQ(styleOf(labels[2])[0], 8);
    // Byte 1 of the date cell's style holds the alignment 2 that was passed to CellTextOut.
    EXPECT_EQ(styleOf(labels[2])[1], 2);
}

TEST(QuattroProWriter, BlackTakesPlaceThreeAndColoursBeyondThePaletteTakePlaceZero) {
    // LibreOffice Calc shows place 3 as black whatever the palette says.
    TgtQuattroProEngine e;
    std::vector<TColor> colours;
    // Twenty distinct colours, for example 0x010203 for i = 0 and 0x020406 for i = 1.
    for (int i = 0; i < 20; ++i) colours.push_back(static_cast<TColor>(0x010203 * (i + 1)));
    const std::string file = OnePage(e, [&] {
        for (std::size_t i = 0; i < colours.size(); ++i) {
            e.Font().Color = colours[i];
            e.CellTextOut(static_cast<int>(i), 0, ckText, 0, u"c");
        }
        e.Font().Color = platform::clBlack;
        e.CellTextOut(30, 0, ckText, 0, u"black");
    });
    const std::vector<Record> all = ParseRecords(file);
    const std::vector<Record> palette = RecordsOf(all, kPalette);
    ASSERT_EQ(palette.size(), 1U);
    ASSERT_EQ(palette[0].body.size(), 64U);
    // White, then the cells' colours in order around black at place 3, up
    // to place 15.
    std::vector<std::size_t> expectedPlace;  // of colours[i]
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const std::size_t entry = i + 1;
        // Entry i + 1, because white takes place 0; entries from 3 on shift up one to skip black's
        // place; anything that would reach 16 gets 0. For example i = 1 gives 2, i = 2 gives 4, i
        // = 13 gives 15 and i = 14 gives 0.
        expectedPlace.push_back(entry < 3 ? entry : entry + 1 < 16 ? entry + 1 : 0);
    }
    EXPECT_EQ(palette[0].body.substr(0, 4), Bytes({0xFF, 0xFF, 0xFF, 0}));
    // Place 3, bytes 12 to 15, holds black.
    EXPECT_EQ(palette[0].body.substr(12, 4), Bytes({0, 0, 0, 0}));
    for (std::size_t i = 0; i < colours.size(); ++i) {
        if (expectedPlace[i] == 0) continue;
        const platform::Rgb rgb = platform::ColorToRgb(colours[i]);
        // Each palette place stores red, green, blue and a zero byte.
        EXPECT_EQ(palette[0].body.substr(expectedPlace[i] * 4, 4), Bytes({rgb.r, rgb.g, rgb.b, 0}))
            << i;
    }
    const std::vector<Record> labels = RecordsOf(all, kLabel);
    const std::vector<Record> styles = RecordsOf(all, kStyle);
    ASSERT_EQ(labels.size(), 21U);
    // A cell's font colour is the top nibble of the 16-bit value at offset 2 of its style body.
    const auto fontColour = [&](const Record& cell) {
        return static_cast<std::size_t>(U16At(styles.at((U16At(cell.body, 4) >> 3) - 1).body, 2) >>
                                        12);
    };
    for (std::size_t i = 0; i < colours.size(); ++i) {
        EXPECT_EQ(fontColour(labels[i]), expectedPlace[i]) << i;
    }
    EXPECT_EQ(expectedPlace[1], 2U);
    EXPECT_EQ(expectedPlace[2], 4U);
    EXPECT_EQ(expectedPlace[13], 15U);
    EXPECT_EQ(expectedPlace[14], 0U);  // came too late for the palette
    // The last label, the black cell, uses place 3 without needing a palette entry of its own.
    EXPECT_EQ(fontColour(labels[20]), 3U);
    // Twenty-two fonts: the default one plus one for each of the 21 differently coloured cells.
    EXPECT_EQ(RecordsOf(all, kFont).size(), 22U);
}

// The writer picks whichever reader code page holds more of the label's text: 437 or 28591 (ISO
// 8859-1).
TEST(QuattroProWriter, LabelTextIsInTheReadersCodePageThatHoldsMoreOfIt) {
    // LibreOffice Calc reads .wb1 text as code page 437, gnumeric as ISO
    // 8859-1; every character beyond ASCII written shows right in one.
    struct Case {
        const char* name;
        std::u16string text;
        int codePage;
        std::string bytes;
        std::size_t lost;
        std::size_t misread;
    };
    const Case cases[] = {
        {"in both: Calc's", u"caf\u00e9", 437, "caf\x82", 0, 1},
        {"in both, other byte", u"\u00ff", 437, "\x98", 0, 1},
        {"more in 8859-1", u"a\u00e7\u00e3o \u00a9", 28591, "a\xe7\xe3o \xa9", 0, 3},
        {"only in 437", u"\u03c0\u2264", 437, "\xe3\xf3", 0, 2},
        {"in neither", u"\u20ac\u0416x", 437, "??x", 2, 0},
        {"beyond the basic plane", u"\U0001F600", 437, "?", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TgtQuattroProEngine e;
        const std::string file = OnePage(e, [&] { e.CellTextOut(0, 0, ckText, 0, c.text); });
        const std::vector<Record> labels = RecordsOf(ParseRecords(file), kLabel);
        ASSERT_EQ(labels.size(), 1U);
        EXPECT_EQ(labels[0].body.substr(7, labels[0].body.size() - 8), c.bytes);
        // The chosen code page is reported so callers can see which reader will show the text
        // right.
        EXPECT_EQ(e.UsedCodePage(), c.codePage);
        EXPECT_EQ(e.UnencodableCharacters(), c.lost);
        EXPECT_EQ(e.MisreadCharacters(), c.misread);
    }
}

// As with Lotus, an out-of-range cell is refused at EndDoc, and no file is written.
TEST(QuattroProWriter, RowsAndColumnsPastTheSheetAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        int row;
        int column;
        bool fits;
    };
    const int lastRow = TgtQuattroProEngine::kLastRow;
    const int lastColumn = TgtQuattroProEngine::kLastColumn;
    for (const Case& c : {
             // The last row and the last column together still fit.
             Case{"last cell", lastRow, lastColumn, true},
             Case{"row past what LibreOffice Calc reads", lastRow + 1, 0, false},
             Case{"row 40000, in 16 bits", 40000, 0, false},
             Case{"row past the 16-bit field", 70000, 0, false},
             Case{"column past the 8-bit field", 0, lastColumn + 1, false},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TgtQuattroProEngine e;
        MakeQuiet(e);
        e.SetFileName(dir / "big");
        e.BeginDoc();
        // A first cell at 0,0 makes the far cell the second label.
        e.CellTextOut(0, 0, ckText, 0, u"first");
        e.CellTextOut(c.row, c.column, ckText, 0, u"last");
        if (c.fits) {
            e.EndDoc();
            const std::vector<Record> labels =
                RecordsOf(ParseRecords(ReadFile(dir / "big.wb1")), kLabel);
            ASSERT_EQ(labels.size(), 2U);
            // The column is the single byte at offset 0, and the row is the 16-bit value at offset
            // 2.
            EXPECT_EQ(static_cast<unsigned char>(labels[1].body[0]), c.column);
            EXPECT_EQ(U16At(labels[1].body, 2), c.row);
            continue;
        }
        try {
            e.EndDoc();
            ADD_FAILURE() << "no error";
        } catch (const ESheetLimitError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find("Quattro Pro"), std::string::npos) << what;
            // The message names the capacity that was exceeded: "holds 256" for columns and "holds
            // 32768" for rows.
            EXPECT_NE(what.find(c.column > lastColumn ? "holds 256" : "holds 32768"),
                      std::string::npos)
                << what;
        }
        // A refusal ends the document and leaves the folder empty.
        EXPECT_FALSE(e.DocumentInProgress());
        EXPECT_TRUE(dir.Files().empty()) << "a file was left behind";
    }
}

}  // namespace
}  // namespace lumetra::sheet
