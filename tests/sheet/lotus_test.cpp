// The Lotus 1-2-3 writer: its records byte for byte, numbers, label text in
// the reader's encoding and the sheet's limits (whole documents read back
// with ssconvert: flat_sheet_e2e_test.cpp).

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "flat_sheet_support.h"
#include "sheet/lotus_engine.h"

namespace lumetra::sheet {
namespace {

using namespace testing;

constexpr std::uint16_t kLabel = 0x000F;
constexpr std::uint16_t kNumber = 0x000E;

// Reads an 8-byte double from `body` at byte offset `at` in the host's byte order; memcpy lets the
// offset be unaligned, as offset 5 of a number record is.
double DoubleAt(const std::string& body, std::size_t at) {
    double v = 0;
    std::memcpy(&v, body.data() + at, sizeof v);
    return v;
}

// Pins a whole one-label file, so any change to record order, record lengths, margin values or the
// label layout fails here; the left and top margins set below are the L and T values of the
// MARGINS record.
TEST(LotusWriter, SingleLabelFileByteForByte) {
    TgtLotusEngine e;
    MakeQuiet(e);
    e.Page().SetLeftMargin(30);
    e.Page().SetTopMargin(20);
    // CellTextOut places "x" straight in row 0, column 0 as plain text (ckText), bypassing the
    // layout's positions.
    const std::string file = OnePage(e, [&] { e.CellTextOut(0, 0, ckText, 0, u"x"); });
    // A4 is 1122.5 pixels high at 96 PPI.
    const std::string expected = Bytes({
        0x00, 0x00, 0x02, 0x00, 0x04, 0x04,                                      // BOF
        0x28, 0x00, 0x0A, 0x00,                                                  // MARGINS
        0x1E, 0x00, 0x00, 0x00, 0x63, 0x04, 0x14, 0x00, 0x00, 0x00,              // L R H T B
        0x0F, 0x00, 0x08, 0x00, 0xF5, 0x00, 0x00, 0x00, 0x00, 0x1B, 0x78, 0x00,  // LABEL
        0x01, 0x00, 0x00, 0x00,                                                  // EOF
    });
    EXPECT_EQ(file, expected);
    // The writer reports its own extension and only the Text capability.
    EXPECT_EQ(e.FileExtension(), "WK1");
    EXPECT_TRUE(e.Capabilities() == engine::TgtCapabilities{engine::TgtCapability::Text});
}

// Two pages go into one sheet: the second page's rows continue below the first page's rows instead
// of starting a new sheet.
TEST(LotusWriter, TwoPagesFollowEachOtherInOneSheet) {
    TempDir dir;
    TgtLotusEngine e;
    MakeQuiet(e);
    // The name ends in ".txt", yet the file is read back as two.WK1, so the writer replaces the
    // extension with its own.
    e.SetFileName(dir / "two.txt");
    e.BeginDoc();
    e.TextOut(0, 0, u"first");
    e.TextOut(0, 30, u"second");
    e.NewPage();
    e.TextOut(0, 0, u"third");
    e.EndDoc();

    const std::vector<Record> records = ParseRecords(ReadFile(dir / "two.WK1"));
    // Six records: BOF, MARGINS, the three labels and an empty EOF; the next checks confirm the
    // first two and the last.
    ASSERT_EQ(records.size(), 6U);
    EXPECT_EQ(records.front().number, 0x0000);
    EXPECT_EQ(records[1].number, 0x0028);
    EXPECT_EQ(records.back().number, 0x0001);
    EXPECT_TRUE(records.back().body.empty());
    std::vector<std::pair<std::string, int>> labels;
    for (const Record& r : records) {
        if (r.number != kLabel) continue;
        // Label body layout is format, column, row, prefix, text, zero: the text runs from offset
        // 6 up to the trailing zero (size - 7 bytes), and the row is the 16-bit value at offset 3.
        labels.emplace_back(r.body.substr(6, r.body.size() - 7), U16At(r.body, 3));
    }
    // Rows the first page takes, the rounded page height divided by the line height; the second
    // page's first run is expected at row pageRows + 1.
    const int pageRows = engine::RoundToInt(1123 / e.LineHeight());
    ASSERT_EQ(labels.size(), 3U);
    EXPECT_EQ(labels[0], std::make_pair(std::string("first"), 0));
    EXPECT_EQ(labels[1], std::make_pair(std::string("second"), 2));
    EXPECT_EQ(labels[2], std::make_pair(std::string("third"), pageRows + 1));
}

// With AutoFormatCells on, text that reads as a number becomes a number record with a format byte,
// and everything else stays a label.
TEST(LotusWriter, NumbersWithAutoFormatAndLabelsOtherwise) {
    struct Case {
        const char16_t* text;
        std::uint16_t record;
        std::uint8_t format;
        double value;
    };
    TgtLotusEngine e;
    e.SpreadSheetPreferences().AutoFormatCells = true;
    // The default-constructed locale gives US separators, so "-1,234" is grouped thousands and "$"
    // is the currency.
    e.NumberLocale = TgtNumberLocale{};
    const Case cases[] = {
        {u"42", kNumber, 0x80, 42},       {u"-1,234", kNumber, 0x80, -1234},
        {u"3.14", kNumber, 0x82, 3.14},   {u"1e3", kNumber, 0x80, 1000},
        {u"$12.50", kNumber, 0xA0, 12.5}, {u"12:30", kLabel, 0xF5, 0},
        {u"int x;", kLabel, 0xF5, 0},
    };
    // Each case gets its own line, 30 pixels apart, so the cell records come out in the order of
    // `cases`.
    const std::string file = OnePage(e, [&] {
        int row = 0;
        for (const Case& c : cases) e.TextOut(0, 30.0 * row++, c.text);
    });
    std::vector<Record> cells;
    for (const Record& r : ParseRecords(file)) {
        if (r.number == kLabel || r.number == kNumber) cells.push_back(r);
    }
    ASSERT_EQ(cells.size(), std::size(cases));
    for (std::size_t i = 0; i < cells.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cells[i].number, cases[i].record);
        // The first body byte is the cell's format byte for both record kinds.
        EXPECT_EQ(static_cast<std::uint8_t>(cells[i].body[0]), cases[i].format);
        if (cases[i].record == kNumber) {
            // A number body is 13 bytes: the value is a double at offset 5, and 5 + 8 = 13.
            ASSERT_EQ(cells[i].body.size(), 13U);
            EXPECT_DOUBLE_EQ(DoubleAt(cells[i].body, 5), cases[i].value);
        }
    }
}

// Label bytes in the reader's encoding: `lost` counts characters written as "?", `misread` counts
// those Calc would show wrongly; the 300-character case shows a long label is written whole.
TEST(LotusWriter, LabelTextIsLmbcsAndLongLabelsAreNotCut) {
    struct Case {
        std::u16string text;
        std::string bytes;
        std::size_t lost;
        std::size_t misread;  // by LibreOffice Calc, which reads 850 and no groups
    };
    const Case cases[] = {
        {u"caf\u00e9", "caf\x82", 0, 0},                       // code page 850
        {u"\u00f8\u00f0", "\x9b\xd0", 0, 0},                   // 850, not 437
        {u"\u0416", Bytes({0x14, 0x04, 0x16}), 0, 1},          // group 0x14: UTF-16 big-endian
        {u"\u20ac", Bytes({0x14, 0x20, 0xAC}), 0, 1},          // not in 850
        {u"a\tb", Bytes({'a', 0x14, 0x00, 0x09, 'b'}), 0, 1},  // a control is no group byte
        {u"\U0001F600!", "?!", 1, 0},                          // beyond the basic plane
        {std::u16string(300, u'w'), std::string(300, 'w'), 0, 0},
    };
    for (const Case& c : cases) {
        TgtLotusEngine e;
        const std::string file = OnePage(e, [&] { e.CellTextOut(0, 0, ckText, 0, c.text); });
        const std::vector<Record> records = ParseRecords(file);
        // Four records: BOF, MARGINS, the single label and EOF, so the label is records[2].
        ASSERT_EQ(records.size(), 4U);
        const std::string& body = records[2].body;
        EXPECT_EQ(body.substr(6, body.size() - 7), c.bytes);
        EXPECT_EQ(body.back(), '\0');
        EXPECT_EQ(e.UnencodableCharacters(), c.lost);
        EXPECT_EQ(e.MisreadCharacters(), c.misread);
    }
}

// "<%Title%>" expands to the document title, and a run with empty text produces no record at all.
TEST(LotusWriter, VariablesAreExpandedAndEmptyRunsWriteNothing) {
    TgtLotusEngine e;
    e.DocInfo().Title = u"Report";
    const std::string file = OnePage(e, [&] {
        e.CellTextOut(0, 0, ckText, 0, u"<%Title%>");
        e.CellTextOut(1, 0, ckText, 0, u"");
    });
    const std::vector<Record> records = ParseRecords(file);
    // Only one label besides BOF, MARGINS and EOF: the empty run wrote nothing.
    ASSERT_EQ(records.size(), 4U);
    // The expanded title occupies the six text bytes starting at offset 6.
    EXPECT_EQ(records[2].body.substr(6, 6), "Report");
}

// The frame's line height: the letter "a" of Arial 10 pt.
double LineHeightOf(engine::TgtCustomDocumentEngine& e) {
    // Measures the height of "a" in Arial 10 pt through the engine's own TextExtent, so the rows a
    // page takes match its layout.
    TFont arial;
    arial.Name = "Arial";
    arial.Size = 10;
    return e.TextExtent(u"a", arial).cy;
}

// A page as high as `rows` text lines: the rows of the next page begin
// after them.
void TallPage(engine::TgtCustomDocumentEngine& e, double lineHeight, int rows) {
    // A custom paper height of exactly `rows` line heights makes the page take `rows` rows; it
    // must be set before BeginDoc.
    e.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    e.Page().SetHeight(lineHeight * rows);
}

// Limits are checked at EndDoc: a cell past the last row or column throws ESheetLimitError, ends
// the document and leaves no file.
TEST(LotusWriter, RowsAndColumnsPastTheSheetAreRefusedBeforeAnythingIsWritten) {
    struct Case {
        const char* name;
        int pageRows;  // rows the first page takes
        int column;    // of the run on the second page
        bool fits;
    };
    const int last = TgtLotusEngine::kLastRow;
    // With pageRows rows on the first page, "bottom" lands at row pageRows + 1: last - 1 gives row
    // kLastRow and fits, while last gives kLastRow + 1 and is refused.
    for (const Case& c : {
             Case{"last row", last - 1, 0, true},
             Case{"one row too many", last, 0, false},
             Case{"in 16 bits, past what LibreOffice Calc reads", 40000, 0, false},
             Case{"far past the 16-bit row", 70000, 0, false},
             Case{"last column", 10, TgtLotusEngine::kLastColumn, true},
             Case{"one column too many", 10, TgtLotusEngine::kLastColumn + 1, false},
         }) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        TgtLotusEngine e;
        MakeQuiet(e);
        e.SetFileName(dir / "big");
        TallPage(e, LineHeightOf(e), c.pageRows);
        e.BeginDoc();
        e.TextOut(0, 0, u"top");
        e.NewPage();
        e.CellTextOut(0, c.column, ckText, 0, u"bottom");
        if (c.fits) {
            e.EndDoc();
            const std::vector<Record> records = ParseRecords(ReadFile(dir / "big.WK1"));
            // Five records: BOF, MARGINS, "top", "bottom", EOF; records[3] is "bottom", with the
            // column at offset 1 and the row at offset 3.
            ASSERT_EQ(records.size(), 5U);
            EXPECT_EQ(U16At(records[3].body, 3), c.pageRows + 1);
            EXPECT_EQ(U16At(records[3].body, 1), c.column);
            continue;
        }
        // The cell methods accept out-of-range cells; the refusal comes only from EndDoc, and its
        // message names the format and the capacity that was exceeded, columns giving "holds 256"
        // and rows "holds 32768".
        try {
            e.EndDoc();
            ADD_FAILURE() << "no error";
        } catch (const ESheetLimitError& error) {
            const std::string what = error.what();
            EXPECT_NE(what.find("Lotus 1-2-3"), std::string::npos) << what;
            EXPECT_NE(what.find(c.column > 255 ? "holds 256" : "holds 32768"), std::string::npos)
                << what;
        }
        // After the refusal no document is left in progress and the folder holds no file, not even
        // a partial one.
        EXPECT_FALSE(e.DocumentInProgress());
        EXPECT_TRUE(dir.Files().empty()) << "a file was left behind";
    }
}

// A refused document must not replace or remove a file that already has its output name.
TEST(LotusWriter, RefusedDocumentLeavesAnEarlierFileOfTheSameNameAlone) {
    TempDir dir;
    { std::ofstream(dir / "keep.WK1") << "earlier"; }
    TgtLotusEngine e;
    MakeQuiet(e);
    e.SetFileName(dir / "keep");
    e.BeginDoc();
    // Row kLastRow + 1 is set directly, without a tall page, so only the row check is hit.
    e.CellTextOut(TgtLotusEngine::kLastRow + 1, 0, ckText, 0, u"deep");
    EXPECT_THROW(e.EndDoc(), ESheetLimitError);
    // The earlier file keeps its content and stays the folder's only file.
    EXPECT_EQ(ReadFile(dir / "keep.WK1"), "earlier");
    EXPECT_EQ(dir.Files().size(), 1U);
}

}  // namespace
}  // namespace lumetra::sheet
