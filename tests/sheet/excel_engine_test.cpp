// The Excel writer driven through the drawing API: the records of the
// globals and worksheets, cell rows across pages and worksheets, the cell
// text rules, sheet names, code pages and the row and column limits. The
// files are also read back by xlrd and ssconvert where that proves more.

#include "sheet/excel_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/errors.h"
#include "excel_readers.h"
#include "excel_records.h"
#include "platform/codepage.h"
#include "support/quiet_engine.h"

namespace lumetra::sheet {
namespace {

using engine::TgtUnitType;
using xlstest::BiffRec;
using xlstest::Workbook;

// BIFF record numbers that the tests look for in the globals and worksheets. Records 0x0027 and
// 0x0028 are written as bare numbers where they are used.
constexpr std::uint16_t kBof = 0x0809, kEof = 0x000A, kCodePage = 0x0042, kWindow1 = 0x003D,
                        kFont = 0x0031, kXf = 0x00E0, kStyle = 0x0293, kPalette = 0x0092,
                        kBoundSheet = 0x0085, kColInfo = 0x007D, kDimensions = 0x0200,
                        kWindow2 = 0x023E, kLeftMargin = 0x0026, kBottomMargin = 0x0029,
                        kPrintGridLines = 0x002B, kNumber = 0x0203, kLabel = 0x0204;

// Fixed separators make the number parsing in CellTextRules independent of the machine's locale.
// With them, "1,234.50" reads as 1234.5, while "1,23" does not parse as a number.
TgtNumberLocale UsLocale() {
    TgtNumberLocale l;
    l.DecimalSeparator = u'.';
    l.ThousandSeparator = u',';
    l.DateSeparator = u'/';
    l.TimeSeparator = u':';
    l.CurrencyString = u"$";
    return l;
}

// An engine writing into memory, in pixels, with no dialog.
struct Doc {
    TgtExcelEngine engine;
    engine::MemorySink sink;
    std::vector<int> rowOffsets;  // after each page

    Doc() {
        lumetra::testing::MakeQuiet(engine);
        lumetra::testing::WriteIntoMemory(engine, sink);
        engine.NumberLocale = UsLocale();
        // Records RowOffset after each page ends. EndDoc ends the last page too, so two pages give
        // two entries. The lambda captures `this`, so a Doc must not be copied or moved after
        // construction.
        engine.OnAfterEndPage = [this](engine::TgtCustomDocumentEngine&) {
            rowOffsets.push_back(engine.RowOffset());
        };
    }
    // Parses whatever the sink holds, so it is meaningful only after EndDoc.
    Workbook Read() const { return xlstest::ReadWorkbook(sink.Data()); }
    // Rounds y divided by the row unit to the nearest row. With a row unit of 16, for example, y =
    // 48 gives 3 and y = 20 gives 1.
    int Row(double y) const { return static_cast<int>(std::lround(y / engine.RowUnit())); }
};

// Cells of a worksheet as (row, column, text) for labels.
struct Cell {
    int row, column;
    std::string text;
    // Equality compares all three fields, so a label in the wrong row or column fails the match.
    friend bool operator==(const Cell&, const Cell&) = default;
};
// Lets gtest print cells when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Cell& c) {
    return os << "(" << c.row << "," << c.column << ",\"" << c.text << "\")";
}
// Takes each LABEL record in record order: row from offset 0, column from offset 2, text through
// LabelText. NUMBER cells are not included.
std::vector<Cell> Labels(const Workbook& w, std::size_t sheet) {
    std::vector<Cell> cells;
    for (const BiffRec& r : w.Find(sheet, kLabel)) {
        cells.push_back({r.U16(0), r.U16(2), xlstest::LabelText(r)});
    }
    return cells;
}

TEST(ExcelEngine, TwoPagesGoIntoOneWorksheetInRecordOrder) {
    Doc d;
    d.engine.BeginDoc();
    d.engine.TextOut(0, 0, u"first");
    d.engine.TextOut(0, 48, u"second");
    // NewPage ends page one; the rows it used become the offset for page two's rows in the same
    // worksheet.
    d.engine.NewPage();
    d.engine.TextOut(0, 16, u"third");
    const int rowA = d.Row(0), rowB = d.Row(48), rowC = d.Row(16);
    d.engine.EndDoc();
    // Two entries: one from NewPage and one from the page that EndDoc closes.
    ASSERT_EQ(d.rowOffsets.size(), 2U);

    const Workbook w = d.Read();
    ASSERT_EQ(w.sheets.size(), 1U);
    EXPECT_EQ(w.names, (std::vector<std::string>{"Sheet1"}));
    EXPECT_EQ(d.engine.SheetNames(), (std::vector<std::u16string>{u"Sheet1"}));

    // Globals: BOF, CODEPAGE, WINDOW1, 4 + 1 FONT, 15 + 1 + 1 XF, STYLE,
    // PALETTE, BOUNDSHEET, EOF.
    std::vector<std::uint16_t> globals = {kBof, kCodePage, kWindow1};
    globals.insert(globals.end(), 5, kFont);
    globals.insert(globals.end(), 17, kXf);
    globals.insert(globals.end(), {kStyle, kPalette, kBoundSheet, kEof});
    EXPECT_EQ(xlstest::Numbers(w.globals), globals);
    EXPECT_EQ(w.globals[0].body,
              (std::vector<std::uint8_t>{0x00, 0x05, 0x05, 0x00, 0x6B, 0x12, 0xCC, 0x07}));
    // With CodePage left unset, the CODEPAGE record holds 1252.
    EXPECT_EQ(w.globals[1].U16(0), 1252);
    EXPECT_EQ(w.globals[2].body,
              (std::vector<std::uint8_t>{0x00, 0x00, 0x69, 0x00, 0x9F, 0x33, 0x5D, 0x1B, 0x38, 0x00,
                                         0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x58, 0x02}));
    // STYLE Normal.
    EXPECT_EQ(w.FindGlobal(kStyle)[0].body, (std::vector<std::uint8_t>{0x00, 0x80, 0x00, 0xFF}));

    // The worksheet: BOF, DIMENSIONS, WINDOW2, the labels, EOF.
    EXPECT_EQ(
        xlstest::Numbers(w.sheets[0]),
        (std::vector<std::uint16_t>{kBof, kDimensions, kWindow2, kLabel, kLabel, kLabel, kEof}));
    EXPECT_EQ(w.sheets[0][0].body,
              (std::vector<std::uint8_t>{0x00, 0x00, 0x10, 0x00, 0x6B, 0x12, 0xCC, 0x07}));
    EXPECT_EQ(w.sheets[0][1].body, (std::vector<std::uint8_t>{0, 0, 1, 0, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(w.sheets[0][2].body, (std::vector<std::uint8_t>{0xB6, 0x02, 0, 0, 0, 0, 0, 0, 0, 0}));
    // Page two's rows start at page one's final RowOffset, so "third", drawn at y 16, lands at
    // offset + Row(16).
    const int offset = d.rowOffsets[0];
    EXPECT_EQ(
        Labels(w, 0),
        (std::vector<Cell>{{rowA, 0, "first"}, {rowB, 0, "second"}, {offset + rowC, 0, "third"}}));
    // The page's rows: the page height in lines at least.
    EXPECT_GE(offset, static_cast<int>(std::lround(std::round(d.engine.Page().HeightPx()) /
                                                   d.engine.LineHeight())));
    // Every cell names cell XF 16, the one cell format.
    for (const BiffRec& r : w.Find(0, kLabel)) EXPECT_EQ(r.U16(4), 16);
}

TEST(ExcelEngine, PagesPerWorksheetStartsEachSheetAtRowZeroAndSelectsTheFirstOnly) {
    Doc d;
    // With one page per worksheet, each page opens a new sheet and starts again at row 0.
    d.engine.ExcelPreferences().PagesPerWorksheet = 1;
    d.engine.ExcelPreferences().PrintGridLines = true;
    d.engine.ExcelPreferences().PageMargins = true;
    d.engine.Page().SetRightMargin(96);   // one inch
    d.engine.Page().SetBottomMargin(48);  // half an inch
    // A width set before BeginDoc is dropped, so only column 2 gets a COLINFO record.
    d.engine.SetColumnWidth(1, 20);       // ignored while idle
    d.engine.BeginDoc();
    // A width set during the document is repeated as a COLINFO record in every worksheet.
    d.engine.SetColumnWidth(2, 12.5);
    for (int p = 0; p < 3; ++p) {
        if (p > 0) d.engine.NewPage();
        d.engine.TextOut(0, 0, u"page " + std::u16string(1, static_cast<char16_t>(u'1' + p)));
    }
    d.engine.EndDoc();

    const Workbook w = d.Read();
    ASSERT_EQ(w.sheets.size(), 3U);
    EXPECT_EQ(w.names, (std::vector<std::string>{"Sheet1", "Sheet2", "Sheet3"}));
    for (std::size_t s = 0; s < 3; ++s) {
        SCOPED_TRACE(s);
        std::vector<std::uint16_t> expected = {kBof, kColInfo, kDimensions};
        // Only the first sheet carries WINDOW2, which is how it alone ends up selected.
        if (s == 0) expected.push_back(kWindow2);
        // The four margin records are there because PageMargins is on, and PRINTGRIDLINES because
        // PrintGridLines is on; the margins are written in inches.
        expected.insert(expected.end(), {kLeftMargin, 0x0027, 0x0028, kBottomMargin,
                                         kPrintGridLines, kLabel, kEof});
        EXPECT_EQ(xlstest::Numbers(w.sheets[s]), expected);
        const std::string text = "page " + std::to_string(s + 1);
        EXPECT_EQ(Labels(w, s), (std::vector<Cell>{{0, 0, text}}));
        EXPECT_EQ(w.Find(s, kColInfo)[0].body,
                  (std::vector<std::uint8_t>{2, 0, 2, 0, 0x80, 0x0C, 15, 0, 0, 0, 0}));
        EXPECT_EQ(w.Find(s, kLeftMargin)[0].Double(0), 0.0);
        EXPECT_EQ(w.Find(s, 0x0027)[0].Double(0), 1.0);
        EXPECT_EQ(w.Find(s, 0x0028)[0].Double(0), 0.0);
        EXPECT_EQ(w.Find(s, kBottomMargin)[0].Double(0), 0.5);
        EXPECT_EQ(w.Find(s, kPrintGridLines)[0].body, (std::vector<std::uint8_t>{1, 0}));
    }
}

TEST(ExcelEngine, CellTextRules) {
    struct Case {
        const char16_t* text;
        bool autoFormat;
        std::uint16_t record;
        std::string label;     // for a LABEL
        double value;          // for a NUMBER
        std::uint16_t format;  // of the cell's XF
    };
    // Without autoFormat every text becomes a trimmed LABEL. A trailing minus moves to the front
    // only when the rest reads as a number, so "a-" and a lone "-" are kept as they are. With
    // autoFormat, numbers become NUMBER records carrying a format index. "12:30" and "1,23" stay
    // labels, "12:30" still getting format 19.
    const Case cases[] = {
        {u"  plain text  ", false, kLabel, "plain text", 0, 0},
        {u"123-", false, kLabel, "-123", 0, 0},
        {u"1,234.5-", false, kLabel, "-1,234.5", 0, 0},
        {u"a-", false, kLabel, "a-", 0, 0},
        {u"-", false, kLabel, "-", 0, 0},
        {u"1,234.50", false, kLabel, "1,234.50", 0, 0},
        {u"1,234.50", true, kNumber, "", 1234.5, 2},
        {u"42", true, kNumber, "", 42, 1},
        {u"123-", true, kNumber, "", -123, 1},
        {u"(7.25)", true, kNumber, "", -7.25, 2},
        {u"1.5e3", true, kNumber, "", 1500, 2},
        {u"$1,234.00", true, kNumber, "", 1234, 5},
        {u"12:30", true, kLabel, "12:30", 0, 19},
        {u"1,23", true, kLabel, "1,23", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::Utf16ToUtf8(c.text));
        Doc d;
        // AutoFormatCells decides whether the engine tries to read the text as a number.
        d.engine.SpreadSheetPreferences().AutoFormatCells = c.autoFormat;
        d.engine.BeginDoc();
        d.engine.TextOut(0, 0, c.text);
        d.engine.EndDoc();
        const Workbook w = d.Read();
        ASSERT_EQ(w.sheets.size(), 1U);
        const std::vector<BiffRec> cells = w.Find(0, c.record);
        ASSERT_EQ(cells.size(), 1U);
        if (c.record == kLabel) {
            EXPECT_EQ(xlstest::LabelText(cells[0]), c.label);
        } else {
            // A NUMBER record holds its value as a double at offset 6.
            EXPECT_EQ(cells[0].Double(6), c.value);
        }
        // The cell's XF index sits at offset 4 of the cell record, and the XF's format index at
        // offset 2 of the XF.
        const std::vector<BiffRec> xfs = w.Xfs();
        ASSERT_LT(cells[0].U16(4), xfs.size());
        EXPECT_EQ(xfs[cells[0].U16(4)].U16(2), c.format);
    }
}

// Cells placed by CellTextOut keep their kind, alignment and wrapping;
// borders go on every cell format; the default palette is written whole
// and fonts name their colour's place in it.
TEST(ExcelEngine, CellFormatsBordersAndTheDefaultPalette) {
    Doc d;
    d.engine.SpreadSheetPreferences().UseDefaultPalette = true;
    d.engine.CellBorder.Enabled = true;
    d.engine.CellBorder.Style = TgtCellBorderStyle::cbsThin;
    d.engine.CellBorder.Color = 0x000000;  // black: palette index 0
    d.engine.BeginDoc();
    d.engine.Font().Color = 0x0000FF;  // red: palette index 2
    // The cell is placed by row 3 and column 2 rather than by coordinates. The date kind gives
    // format 15, and the other arguments give the alignment byte checked below.
    d.engine.CellTextOut(3, 2, true, ckDate, 2, u"1 Jan 2024");
    d.engine.EndDoc();

    const Workbook w = d.Read();
    const std::vector<BiffRec> labels = w.Find(0, kLabel);
    ASSERT_EQ(labels.size(), 1U);
    EXPECT_EQ(labels[0].U16(0), 3);
    EXPECT_EQ(labels[0].U16(2), 2);
    const std::vector<BiffRec> xfs = w.Xfs();
    // The XF count stays at 17, the same as in a plain document.
    ASSERT_EQ(xfs.size(), 17U);
    const BiffRec& xf = xfs[labels[0].U16(4)];
    EXPECT_EQ(xf.U16(2), 15);            // a date
    EXPECT_EQ(xf.body[6], 2 | 0x08);     // centred, wrapped
    EXPECT_EQ(xf.body[11], 0x10);        // bottom: thin, colour 8
    EXPECT_EQ(xf.U32(12), 0x04081049U);  // top, left, right: thin, colour 8
    // XF 15, which this cell does not name, carries the same borders, since borders go on every
    // cell format.
    EXPECT_EQ(xfs[15].U32(12), 0x04081049U);
    // Font index 4 has no record: index 5 is the fifth FONT record.
    const BiffRec font = w.FindGlobal(kFont).at(xf.U16(0) - 1U);
    // A font's colour index is its palette position plus 8: red at position 2 gives 10, just as
    // black at position 0 gives colour 8 in the border bits.
    EXPECT_EQ(font.U16(4), 2 + 8);
    const BiffRec palette = w.FindGlobal(kPalette).at(0);
    // PALETTE starts with its count, 56. Position 2 is the four bytes from offset 2 + 4 * 2: red,
    // green, blue, then 0.
    ASSERT_EQ(palette.U16(0), 56);
    EXPECT_EQ(std::vector<std::uint8_t>(palette.body.begin() + 2 + 4 * 2,
                                        palette.body.begin() + 2 + 4 * 3),
              (std::vector<std::uint8_t>{255, 0, 0, 0}));
}

TEST(ExcelEngine, LongTextIsCutTo255BytesAtAWholeCharacter) {
    struct Case {
        int codePage;
        std::u16string text;
        std::string label;
    };
    // Two bytes a character in 932: 127 of them fit, the 128th would be cut
    // in half.
    std::string kanji;
    // 127 two-byte characters make 254 bytes; the 128th would make 256, over the 255 limit.
    for (int i = 0; i < 127; ++i) kanji += "\x93\xfa";
    // In 1252, 300 x's cut to 255. In 932, 200 kanji cut to 254 bytes, because half a character is
    // never kept. With a leading x they fill exactly 1 + 254 = 255.
    for (const Case& c : {
             Case{1252, std::u16string(300, u'x'), std::string(255, 'x')},
             Case{932, std::u16string(200, u'\u65e5'), kanji},
             Case{932, u"x" + std::u16string(200, u'\u65e5'), "x" + kanji},
         }) {
        SCOPED_TRACE(c.label.size());
        Doc d;
        d.engine.CodePage = c.codePage;
        d.engine.BeginDoc();
        d.engine.TextOut(0, 0, c.text);
        d.engine.EndDoc();
        const std::vector<Cell> cells = Labels(d.Read(), 0);
        ASSERT_EQ(cells.size(), 1U);
        EXPECT_EQ(cells[0].text, c.label);
        // Cutting a long text does not count as an unencodable character.
        EXPECT_EQ(d.engine.UnencodableCharacters(), 0U);
    }
}

TEST(ExcelEngine, SheetNamesFromTheEventFallBackWhenTaken) {
    Doc d;
    d.engine.ExcelPreferences().PagesPerWorksheet = 1;
    std::vector<int> asked;
    // The event gets the default name "SheetN" and the sheet number, counted from 1. The name it
    // leaves behind is used unless an earlier sheet already has it.
    d.engine.OnNeedSheetName = [&](TgtCustomExcelEngine&, std::u16string& name, int sheetNo) {
        asked.push_back(sheetNo);
        EXPECT_EQ(name, platform::Utf8ToUtf16("Sheet" + std::to_string(sheetNo)));
        // Sheet 2 asks for the first one's name; sheet 3 differs in case.
        const char16_t* names[] = {u"Données", u"Données", u"données"};
        name = names[sheetNo - 1];
    };
    d.engine.BeginDoc();
    for (int p = 0; p < 3; ++p) {
        if (p > 0) d.engine.NewPage();
        d.engine.TextOut(0, 0, u"x");
    }
    d.engine.EndDoc();
    EXPECT_EQ(asked, (std::vector<int>{1, 2, 3}));
    // Sheet 2's repeated name falls back to its default, "Sheet2", while "données", which differs
    // only in case, is kept as given.
    EXPECT_EQ(d.engine.SheetNames(),
              (std::vector<std::u16string>{u"Données", u"Sheet2", u"données"}));
    // In the workbook's code page (1252: é is E9).
    EXPECT_EQ(d.Read().names, (std::vector<std::string>{"Donn\xE9"
                                                        "es",
                                                        "Sheet2",
                                                        "donn\xE9"
                                                        "es"}));
}

TEST(ExcelEngine, TheFileComesThroughTheAtomicWriterUnderTheEnginesName) {
    xlstest::TempDir dir;
    TgtExcelEngine engine;
    lumetra::testing::MakeQuiet(engine);
    // The engine replaces the extension, so "book.txt" is written as "book.xls".
    engine.SetFileName(dir / "book.txt");
    engine.BeginDoc();
    engine.TextOut(0, 0, u"hello");
    // Nothing appears at the final path until EndDoc completes.
    EXPECT_FALSE(std::filesystem::exists(dir / "book.xls"));
    engine.EndDoc();
    ASSERT_TRUE(std::filesystem::exists(dir / "book.xls"));
    const Workbook w = xlstest::ReadWorkbook(xlstest::ReadFileBytes(dir / "book.xls"));
    EXPECT_EQ(Labels(w, 0), (std::vector<Cell>{{0, 0, "hello"}}));
}

// A sink that takes `room` bytes and then fails, as a full disk does.
class FailingSink : public engine::OutputSink {
  public:
    // room_ is the number of bytes the sink still accepts before it fails.
    explicit FailingSink(std::size_t room) : room_(room) {}
    using engine::OutputSink::Write;
    void Write(std::span<const std::uint8_t> bytes) override {
        // A write larger than the remaining room throws without taking any part of it; with room 0
        // the first non-empty write fails.
        if (bytes.size() > room_) throw Error("no space left on the device");
        room_ -= bytes.size();
    }

  private:
    std::size_t room_;
};

TEST(ExcelEngine, AFailingStreamFailsTheDocument) {
    // The three rooms make the output fail at different points of the file.
    for (const std::size_t room : {std::size_t{0}, std::size_t{512}, std::size_t{6000}}) {
        SCOPED_TRACE(room);
        FailingSink sink(room);
        Doc d;
        // UserStream sends the engine's output to this sink instead of the memory sink.
        d.engine.UserStream = &sink;
        d.engine.BeginDoc();
        d.engine.TextOut(0, 0, u"text");
        EXPECT_THROW(d.engine.EndDoc(), Error);
        // After the throw no document is in progress, so BeginDoc can be called again.
        EXPECT_FALSE(d.engine.DocumentInProgress());
        // The engine takes the next document as usual.
        d.engine.UserStream = &d.sink;
        d.engine.BeginDoc();
        d.engine.TextOut(0, 0, u"again");
        d.engine.EndDoc();
        EXPECT_EQ(Labels(d.Read(), 0), (std::vector<Cell>{{0, 0, "again"}}));
    }
}

// The code page names the bytes: CODEPAGE holds it, and both readers turn
// the cells back into the text that was written.
TEST(ExcelEngine, CodePagesReadBackByXlrdAndSsconvert) {
    LUMETRA_REQUIRE_XLRD();
    LUMETRA_REQUIRE_SSCONVERT();
    struct Case {
        int codePage;
        std::u16string text;
        std::string utf8;
        std::string bytes;
    };
    // `bytes` is the LABEL text expected in the case's code page; `utf8` is what the readers must
    // give back.
    const Case cases[] = {
        {1252, u"café crème", "café crème", "caf\xE9 cr\xE8me"},
        {1251, u"Привет мир", "Привет мир", "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        xlstest::TempDir dir;
        Doc d;
        d.engine.CodePage = c.codePage;
        d.engine.BeginDoc();
        d.engine.TextOut(0, 0, c.text);
        d.engine.EndDoc();
        EXPECT_EQ(d.engine.UnencodableCharacters(), 0U);
        const Workbook w = d.Read();
        // The CODEPAGE record holds the engine's code page number.
        EXPECT_EQ(w.FindGlobal(kCodePage)[0].U16(0), c.codePage);
        EXPECT_EQ(Labels(w, 0), (std::vector<Cell>{{0, 0, c.bytes}}));

        const std::string file = dir / "cp.xls";
        xlstest::WriteFile(file, d.sink.Data());
        std::string out;
        // Opened without formatting_info; the first cell is printed as UTF-8 with no trailing
        // newline, so `out` must equal the text exactly.
        ASSERT_EQ(xlstest::RunPython(
                      dir,
                      "import os, sys, xlrd\n"
                      "b = xlrd.open_workbook(sys.argv[1], logfile=open(os.devnull, 'w'))\n"
                      "s = b.sheet_by_index(0)\n"
                      "sys.stdout.buffer.write(s.cell_value(0, 0).encode('utf-8'))\n",
                      file + " 2>/dev/null", out),
                  0)
            << out;
        EXPECT_EQ(out, c.utf8);
        ASSERT_EQ(xlstest::RunCommand(
                      "ssconvert " + file + " " + dir / "cp.csv" + " >/dev/null 2>&1", out),
                  0);
        // Here the CSV only has to contain the text somewhere.
        EXPECT_NE(xlstest::ReadFile(dir / "cp.csv").find(c.utf8), std::string::npos);
    }
}

// ---------------------------------------------------------------------------
// Limits

// The layout units of a document (the same for every document).
struct Units {
    double row, column;
};
// Opens and closes a throwaway document to read RowUnit and ColumnUnit, because PageSize needs
// them before the engine under test begins its own document.
Units MeasureUnits() {
    Doc d;
    d.engine.BeginDoc();
    const Units u{d.engine.RowUnit(), d.engine.ColumnUnit()};
    d.engine.EndDoc();
    return u;
}

// Pages tall enough for `rows` rows of text and wide enough for `columns`
// columns (runs outside a page are not drawn).
void PageSize(engine::TgtCustomDocumentEngine& e, int rows, int columns = 10) {
    const Units u = MeasureUnits();
    e.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    // The top of the last row, at (rows - 1) * row, must lie inside the page, hence the extra 1.
    // With a row unit of 16 and 7000 rows, the height is 111985.
    e.Page().SetHeight((rows - 1) * u.row + 1);
    e.Page().SetWidth(columns * u.column + 1);
}

// A page of `rows` text rows: one run at the top row and one at the last.
void TallPage(Doc& d, int rows, const std::u16string& tag) {
    // Runs at the top row and the last row make the page span exactly `rows` rows.
    const double y = (rows - 1) * d.engine.RowUnit();
    d.engine.TextOut(0, 0, tag + u" top");
    d.engine.TextOut(0, y, tag + u" bottom");
}

TEST(ExcelEngine, APageThatWouldCrossTheLastRowStartsANewWorksheet) {
    Doc d;
    const int rows = 7000;
    PageSize(d.engine, rows);
    d.engine.BeginDoc();
    TallPage(d, rows, u"p1");
    d.engine.NewPage();
    TallPage(d, rows, u"p2");
    d.engine.NewPage();
    // Two pages take 14000 rows and fit in 16384; a third would end at row 20999, so it moves to a
    // new worksheet.
    TallPage(d, rows, u"p3");  // 21000 rows in all
    d.engine.EndDoc();

    const Workbook w = d.Read();
    ASSERT_EQ(w.sheets.size(), 2U);
    EXPECT_EQ(d.engine.SheetNames(), (std::vector<std::u16string>{u"Sheet1", u"Sheet2"}));
    // Pages 1 and 2 in the first sheet, page 3 from row 0 of the second.
    const std::vector<Cell> first = Labels(w, 0);
    ASSERT_EQ(first.size(), 4U);
    EXPECT_EQ(first[0], (Cell{0, 0, "p1 top"}));
    EXPECT_EQ(first[1], (Cell{rows - 1, 0, "p1 bottom"}));
    EXPECT_EQ(first[2].text, "p2 top");
    EXPECT_EQ(first[3].text, "p2 bottom");
    // Page two keeps its own row spacing after the offset.
    EXPECT_EQ(first[3].row - first[2].row, rows - 1);
    EXPECT_LE(first[3].row, kExcelLastRow);
    EXPECT_EQ(Labels(w, 1), (std::vector<Cell>{{0, 0, "p3 top"}, {rows - 1, 0, "p3 bottom"}}));
}

TEST(ExcelEngine, ThePageThatJustFitsStaysInTheSheet) {
    // Two pages whose rows end exactly on the last row, then one more row.
    Doc d;
    // Two such pages fill rows 0..16383 exactly, so the second ends on kExcelLastRow and stays;
    // then "c", a single row, goes to sheet 2.
    PageSize(d.engine, 8192);  // 8192 rows a page
    d.engine.BeginDoc();
    TallPage(d, 8192, u"a");
    d.engine.NewPage();
    TallPage(d, 8192, u"b");  // rows 8192..16383
    d.engine.NewPage();
    d.engine.TextOut(0, 0, u"c");
    d.engine.EndDoc();
    const Workbook w = d.Read();
    ASSERT_EQ(w.sheets.size(), 2U);
    const std::vector<Cell> first = Labels(w, 0);
    ASSERT_EQ(first.size(), 4U);
    EXPECT_EQ(first[3], (Cell{kExcelLastRow, 0, "b bottom"}));
    EXPECT_EQ(Labels(w, 1), (std::vector<Cell>{{0, 0, "c"}}));
}

TEST(ExcelEngine, LimitsThatNoWorksheetCanHoldThrowAndLeaveNoFile) {
    struct Case {
        const char* what;
        int rows;       // of a page
        double column;  // of a run, in columns
        const char* message;
    };
    // A page of kExcelLastRow + 2 rows fits in no worksheet and its error names 16384; a run at
    // column kExcelLastColumn + 1 is past every sheet and its error names 256.
    const Case cases[] = {
        {"a page taller than a worksheet", kExcelLastRow + 2, 0, "16384"},
        {"a run beyond the last column", 1, kExcelLastColumn + 1, "256"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        xlstest::TempDir dir;
        TgtExcelEngine engine;
        lumetra::testing::MakeQuiet(engine);
        // The page is widened to reach the run's column, since runs outside a page are not drawn.
        PageSize(engine, c.rows, static_cast<int>(c.column) + 1);
        engine.SetFileName(dir / "big");
        engine.BeginDoc();
        engine.TextOut(0, 0, u"top");
        // "end" goes at the case's column and on the page's last row.
        engine.TextOut(c.column * engine.ColumnUnit(), (c.rows - 1) * engine.RowUnit(), u"end");
        try {
            engine.EndDoc();
            ADD_FAILURE() << "no error";
        } catch (const ESheetLimitError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_FALSE(engine.DocumentInProgress());
        // After the failed EndDoc the directory is empty: the failure leaves no file behind, whole
        // or partial.
        EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
    }
}

// What xlrd and ssconvert accept: rows 0..16383 and columns 0..255; the
// corners of a worksheet written as such read back there.
TEST(ExcelEngine, TheLastRowAndColumnReadBack) {
    LUMETRA_REQUIRE_XLRD();
    LUMETRA_REQUIRE_SSCONVERT();
    Doc d;
    // The page is exactly kExcelLastRow + 1 rows tall and kExcelLastColumn + 1 columns wide, so
    // "corner" falls on the last cell of the worksheet.
    PageSize(d.engine, kExcelLastRow + 1, kExcelLastColumn + 1);
    d.engine.BeginDoc();
    d.engine.TextOut(0, 0, u"origin");
    d.engine.TextOut(kExcelLastColumn * d.engine.ColumnUnit(), kExcelLastRow * d.engine.RowUnit(),
                     u"corner");
    d.engine.EndDoc();
    xlstest::TempDir dir;
    const std::string file = dir / "corner.xls";
    xlstest::WriteFile(file, d.sink.Data());
    std::string out;
    ASSERT_EQ(
        xlstest::RunPython(dir,
                           "import os, sys, xlrd\n"
                           "s = xlrd.open_workbook(sys.argv[1], logfile=open(os.devnull, 'w'))"
                           ".sheet_by_index(0)\n"
                           "print(s.nrows, s.ncols, s.cell_value(s.nrows - 1, s.ncols - 1))\n",
                           file + " 2>/dev/null", out),
        0)
        << out;
    // xlrd counts 16384 rows and 256 columns, and the value in the last cell is "corner".
    EXPECT_EQ(out, "16384 256 corner\n");
    ASSERT_EQ(xlstest::RunCommand("ssconvert " + file + " " + dir / "c.csv" + " 2>&1", out), 0);
    const std::string csv = xlstest::ReadFile(dir / "c.csv");
    // ssconvert writes one line for each of the 16384 rows, and the last line ends in the corner
    // cell after a comma.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 16384);
    EXPECT_EQ(csv.substr(csv.size() - 8), ",corner\n");
}

}  // namespace
}  // namespace lumetra::sheet
