// The spreadsheet frame on small hand-made pages: layout units, the cell
// layout of text runs, page rows, the registries and the code-page text.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::sheet {
namespace {

using engine::RoundToInt;
using engine::TgtUnitType;

// A spreadsheet engine that keeps every cell it is handed.
class CellProbe : public TgtCustomSpreadSheetEngine {
  public:
    struct Cell {
        std::string text;
        std::string ansi;  // the text as the writer would write it
        int row = 0;       // absolute (Row + RowOffset)
        int column = 0;
        int page = 0;
        double x = 0;
    };

    CellProbe() {
        SetFileExtension("probe");
        Preferences().ShowSetupDialog = false;
        Preferences().OpenAfterCreate = false;
        SetMeasurementUnit(TgtUnitType::muPixels);
        Font().Name = "Arial";
        Font().Size = 10;
    }

    std::vector<Cell> Cells;

    using TgtCustomSpreadSheetEngine::CellAttribIndex;
    using TgtCustomSpreadSheetEngine::CellAttribs;
    using TgtCustomSpreadSheetEngine::Colors;
    using TgtCustomSpreadSheetEngine::ColumnWidths;
    using TgtCustomSpreadSheetEngine::FontIndex;
    using TgtCustomSpreadSheetEngine::Fonts;
    using TgtCustomSpreadSheetEngine::ToAnsi;

    // The cell of the first run with this text.
    const Cell& At(const std::string& text) const {
        for (const Cell& c : Cells) {
            if (c.text == text) return c;
        }
        ADD_FAILURE() << "no cell " << text;
        static const Cell none{};
        return none;
    }
    bool Has(const std::string& text) const {
        return std::any_of(Cells.begin(), Cells.end(),
                           [&](const Cell& c) { return c.text == text; });
    }

  protected:
    void RenderText(const engine::TgtTextItem& item) override {
        const auto& cell = dynamic_cast<const TgtFmTextItem&>(item);
        Cells.push_back({platform::Utf16ToUtf8(item.Lines.at(0)), ToAnsi(item.Lines.at(0)),
                         cell.Row + RowOffset(), cell.Column, CurrentPage(), item.X});
    }
};

// A run to lay out: text at (x, y) in pixels on one page.
struct RunAt {
    double x;
    double y;
    const char16_t* text;
};

void Lay(CellProbe& e, std::initializer_list<RunAt> runs) {
    e.BeginDoc();
    ASSERT_TRUE(e.DocumentInProgress());
    for (const RunAt& r : runs) e.TextOut(r.x, r.y, r.text);
    e.EndDoc();
}

double Width(CellProbe& e, std::u16string_view text) {
    return e.TextExtent(text, e.Font()).cx;
}

// ---------------------------------------------------------------------------

TEST(SpreadsheetFrame, LayoutUnitsComeFromTheLetterAInArial10) {
    CellProbe e;
    TFont arial;
    arial.Name = "Arial";
    arial.Size = 10;
    arial.Style = {};
    const gdi::Size a = e.TextExtent(u"a", arial);
    // Liberation Sans stands in for Arial with its metrics: 7 x 15 at 96 PPI.
    RecordProperty("a_in_arial_10", std::to_string(a.cx) + "x" + std::to_string(a.cy));
    ASSERT_GT(a.cx, 0);
    ASSERT_GT(a.cy, 0);

    e.Formatting.ScaleX = 2.0F;
    e.Formatting.ScaleY = 0.5F;
    e.BeginDoc();
    EXPECT_DOUBLE_EQ(e.ColumnUnit(), a.cx * 8.43 * 2.0);
    EXPECT_DOUBLE_EQ(e.RowUnit(), a.cy * 0.5);
    EXPECT_DOUBLE_EQ(e.LineHeight(), a.cy);
    EXPECT_EQ(e.RowOffset(), 0);
    e.EndDoc();
}

TEST(SpreadsheetFrame, ColumnsFollowTheColumnUnit) {
    CellProbe e;
    Lay(e, {{0, 0, u"left"}, {120, 100, u"far"}});
    EXPECT_EQ(e.At("left").column, 0);
    EXPECT_EQ(e.At("far").column, RoundToInt(120 / e.ColumnUnit()));
    EXPECT_EQ(e.At("far").row, RoundToInt(100 / e.RowUnit()));
}

TEST(SpreadsheetFrame, RunsWithinOneColumnUnitShareTheBand) {
    CellProbe e;
    // On different lines, with a run of another column between them in Y
    // order (next to each other, runs at different X would split the band).
    Lay(e, {{10, 0, u"a"}, {300, 20, u"z"}, {30, 40, u"b"}});
    EXPECT_EQ(e.At("a").column, 0);
    EXPECT_EQ(e.At("b").column, 0);
}

TEST(SpreadsheetFrame, RightAlignedGroupWidensTheBandToItsEdge) {
    // A band opened at X=0; two followers whose right edges meet move the
    // band's end there, so a run just past that edge opens the next column.
    // When the edges differ the band keeps its width and the run stays.
    for (const bool aligned : {true, false}) {
        SCOPED_TRACE(aligned ? "edges equal" : "edges differ");
        CellProbe e;
        const double wLong = Width(e, u"12345");
        const double wShort = Width(e, u"6");
        const double edge = 2 + wLong;
        const double shortX = aligned ? edge - wShort : 3;
        ASSERT_LT(edge + 1, e.TextExtent(u"a", e.Font()).cx * 8.43);
        // Each line ends in a far column, so no line's runs split the band.
        Lay(e, {{0, 0, u"x"},
                {300, 0, u"|"},
                {2, 20, u"12345"},
                {300, 20, u"|"},
                {shortX, 40, u"6"},
                {300, 40, u"|"},
                {edge + 1, 60, u"after"}});
        EXPECT_EQ(e.At("after").column, aligned ? 1 : 0);
        EXPECT_EQ(e.At("12345").column, 0);
    }
}

TEST(SpreadsheetFrame, TwoRunsOfOneLineInOneBandSplitTheColumn) {
    CellProbe e;
    const double w = Width(e, u"int");
    Lay(e, {{0, 0, u"int"}, {w, 0, u" main"}, {200, 0, u"far"}, {5, 30, u"next"}});
    EXPECT_EQ(e.At("int").column, 0);
    EXPECT_EQ(e.At(" main").column, 1);
    EXPECT_EQ(e.At(" main").row, e.At("int").row);
    // The columns to the right moved one place.
    EXPECT_EQ(e.At("far").column, RoundToInt(200 / e.ColumnUnit()) + 1);
    // A run of the band left of the dividing edge stays in the column.
    EXPECT_EQ(e.At("next").column, 0);
}

TEST(SpreadsheetFrame, RunsOfALineInALinkedFaceGetCellsOfTheirOwn) {
    // Glyphs the chosen face lacks are drawn in a linked face, whose run may
    // sit a pixel or two above the line's other runs. Each run of the line
    // still needs its own cell, in the line's row, in reading order.
    struct Case {
        const char* name;
        double lift;         // how much higher the linked run sits
        int linked;          // which of the four runs sits apart
        bool overlapsRight;  // the run after it starts inside it
    };
    const Case cases[] = {
        {"one pixel, middle", 1, 1, false}, {"two pixels, middle", 2, 1, false},
        {"one pixel, first", 1, 0, false},  {"one pixel, last", 1, 3, false},
        {"below, middle", -1, 1, false},    {"overlapping, middle", 1, 1, true},
    };
    const std::u16string texts[] = {u"k = ", u"\"", u"\u65E5\u672C\u8A9E", u"\";"};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CellProbe e;
        e.BeginDoc();
        double x = 0;
        for (int i = 0; i < 4; ++i) {
            const std::u16string& text = texts[i];
            const double y = 40 - (i == c.linked ? c.lift : 0);
            e.TextOut(x, y, text);
            x += Width(e, text);
            if (c.overlapsRight && i == c.linked) x -= 3;
        }
        e.EndDoc();
        ASSERT_EQ(e.Cells.size(), 4U);
        std::vector<const CellProbe::Cell*> byX;
        for (const auto& cell : e.Cells) byX.push_back(&cell);
        std::sort(byX.begin(), byX.end(), [](auto* a, auto* b) { return a->x < b->x; });
        for (std::size_t i = 1; i < byX.size(); ++i) {
            EXPECT_EQ(byX[i]->row, byX[0]->row) << byX[i]->text;
            EXPECT_GT(byX[i]->column, byX[i - 1]->column) << byX[i]->text;
        }
    }
}

TEST(SpreadsheetFrame, RunAboveThePreviousMiddleSharesItsRow) {
    // The previous run is Arial 10 (15 pixels high, middle at 7.5).
    struct Case {
        double y;
        bool sameRow;
    };
    for (const Case c : {Case{5, true}, Case{7, true}, Case{8, false}, Case{12, false}}) {
        SCOPED_TRACE(c.y);
        CellProbe e;
        ASSERT_GT(e.TextExtent(u"first", e.Font()).cy / 2.0, 7);
        ASSERT_LT(c.y, e.TextExtent(u"a", e.Font()).cy);  // inside the row band
        Lay(e, {{0, 0, u"first"}, {300, c.y, u"second"}});
        EXPECT_EQ(e.At("second").row, e.At("first").row + (c.sameRow ? 0 : 1));
    }
}

TEST(SpreadsheetFrame, RowAndColumnSpacing) {
    CellProbe e;
    e.Formatting.RowSpacing = 1;
    e.Formatting.ColumnSpacing = 0;
    const double h = e.TextExtent(u"a", e.Font()).cy;
    Lay(e, {{0, 0, u"r0"}, {0, h, u"r1"}, {0, 2 * h, u"r2"}, {300, 0, u"c300"}, {700, 0, u"c700"}});
    EXPECT_EQ(e.At("r0").row, 0);
    EXPECT_EQ(e.At("r1").row, 2);
    EXPECT_EQ(e.At("r2").row, 4);
    // Used columns renumbered without gaps.
    EXPECT_EQ(e.At("r0").column, 0);
    EXPECT_EQ(e.At("c300").column, 1);
    EXPECT_EQ(e.At("c700").column, 2);
}

TEST(SpreadsheetFrame, RunsWithoutTextGetNoCell) {
    CellProbe e;
    Lay(e, {{0, 0, u"   "}, {0, 30, u"text"}, {0, 500, u" \t "}});
    ASSERT_EQ(e.Cells.size(), 1U);
    EXPECT_EQ(e.Cells[0].text, "text");
    EXPECT_EQ(e.MaxRow(), -1);  // reset by EndPage
}

TEST(SpreadsheetFrame, SharedCellsStayTogetherUnlessMultiPassSeparatesThem) {
    for (const bool multiPass : {false, true}) {
        SCOPED_TRACE(multiPass);
        CellProbe e;
        e.SpreadSheetPreferences().MultiPass = multiPass;
        Lay(e, {{0, 0, u"one"}, {0, 0, u"two"}, {300, 0, u"right"}});
        const int right = RoundToInt(300 / e.ColumnUnit());
        EXPECT_EQ(e.At("one").column, 0);
        EXPECT_EQ(e.At("two").column, multiPass ? 1 : 0);
        EXPECT_EQ(e.At("right").column, multiPass ? right + 1 : right);
        EXPECT_EQ(e.At("two").row, e.At("one").row);
    }
}

TEST(SpreadsheetFrame, ApplyAlignmentAnchorsRightJustifiedRunsAtTheirRightEdge) {
    // Two right-justified runs ending at the same edge, their left edges more
    // than a column apart: anchored at the right they share a column.
    for (const bool apply : {false, true}) {
        SCOPED_TRACE(apply);
        CellProbe e;
        e.SpreadSheetPreferences().ApplyAlignment = apply;
        const double wLong = Width(e, u"1234567890123");
        const double wShort = Width(e, u"7");
        ASSERT_GT(wLong - wShort, e.TextExtent(u"a", e.Font()).cx * 8.43);
        e.BeginDoc();
        e.SetTextJustification(1);
        e.TextOut(300 - wLong, 0, u"1234567890123");
        e.TextOut(300 - wShort, 30, u"7");
        e.EndDoc();
        EXPECT_EQ(e.At("7").column == e.At("1234567890123").column, apply);
        // The runs keep their place on the page.
        EXPECT_DOUBLE_EQ(e.At("7").x, 300 - wShort);
        EXPECT_DOUBLE_EQ(e.At("1234567890123").x, 300 - wLong);
    }
}

TEST(SpreadsheetFrame, RunsAboveOrLeftOfThePageLandInTheFirstRowAndColumn) {
    // The drawing API drops such runs; a page metafile's text may start
    // there.
    CellProbe e;
    e.BeginDoc();
    auto item = std::make_unique<engine::TgtTextItem>();
    item->X = -5;
    item->Y = -3;
    item->Lines = {u"edge"};
    item->Font = e.Font();
    e.QueueItem(std::move(item));
    e.EndDoc();
    EXPECT_EQ(e.At("edge").row, 0);
    EXPECT_EQ(e.At("edge").column, 0);
}

TEST(SpreadsheetFrame, PagesFollowEachOtherBelowTheirLastRow) {
    CellProbe e;
    e.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    e.Page().SetHeight(1123);
    e.BeginDoc();
    e.TextOut(0, 0, u"page1");
    e.NewPage();
    e.TextOut(0, 0, u"page2");
    e.CellTextOut(200, 0, ckText, kAlignGeneral, u"deep");  // row 200 of page 2
    e.NewPage();
    e.TextOut(0, 0, u"page3");
    e.EndDoc();

    const int pageRows = RoundToInt(1123 / e.LineHeight());
    // The usual case: a page adds its height in lines, plus one.
    EXPECT_EQ(e.At("page1").row, 0);
    EXPECT_EQ(e.At("page2").row, pageRows + 1);
    // A page whose rows go deeper than its height adds its last row + 1.
    EXPECT_EQ(e.At("deep").row, pageRows + 1 + 200);
    EXPECT_EQ(e.At("page3").row, pageRows + 1 + 201);
}

TEST(SpreadsheetFrame, CellTextOutPlacesTheRunInItsCell) {
    CellProbe e;
    e.SpreadSheetPreferences().WordWrap = true;
    e.BeginDoc();
    e.CellTextOut(3, 4, ckInteger, 1, u"42");
    e.CellTextOut(5, 6, false, ckText, 2, u"x");
    const auto& list = e.CurrentPageItem()->TextItems;
    ASSERT_EQ(list.size(), 2U);
    const auto& first = dynamic_cast<const TgtSheetTextItem&>(*list[0]);
    const auto& second = dynamic_cast<const TgtSheetTextItem&>(*list[1]);
    EXPECT_EQ(first.Row, 3);
    EXPECT_EQ(first.Column, 4);
    EXPECT_DOUBLE_EQ(first.X, 4 * e.ColumnUnit());
    EXPECT_DOUBLE_EQ(first.Y, 3 * e.RowUnit());
    EXPECT_EQ(first.CellKind, ckInteger);
    EXPECT_EQ(first.HorzAlign, 1);
    EXPECT_TRUE(first.WordWrap);  // from the preferences
    EXPECT_FALSE(second.WordWrap);
    EXPECT_EQ(first.Font, e.Font());
    e.EndDoc();
    EXPECT_EQ(e.At("42").row, 3);
    EXPECT_EQ(e.At("42").column, 4);
    EXPECT_EQ(e.At("x").column, 6);

    // Idle: nothing happens.
    e.CellTextOut(0, 0, ckText, 0, u"idle");
    e.SetColumnWidth(1, 10);
    EXPECT_FALSE(e.Has("idle"));
}

TEST(SpreadsheetFrame, ColumnWidthsAreRecordedWhileADocumentIsOpen) {
    CellProbe e;
    e.BeginDoc();
    e.SetColumnWidth(2, 12.5);
    ASSERT_EQ(e.ColumnWidths().size(), 1U);
    EXPECT_EQ(e.ColumnWidths()[0].Column, 2);
    EXPECT_DOUBLE_EQ(e.ColumnWidths()[0].Width, 12.5);
    e.EndDoc();
    EXPECT_TRUE(e.ColumnWidths().empty());
}

// ---------------------------------------------------------------------------
// Registries

TEST(SpreadsheetRegistries, ColoursAreCollectedInOrder) {
    CellProbe e;
    e.BeginDoc();
    EXPECT_EQ(e.ColorIndex(platform::clRed), 0);
    EXPECT_EQ(e.ColorIndex(platform::clBlue), 1);
    EXPECT_EQ(e.ColorIndex(platform::clRed), 0);
    // Keys are the colour's text, so a system colour is its own entry.
    EXPECT_EQ(e.ColorIndex(platform::clWindowText), 2);
    EXPECT_EQ(e.ColorIndex(platform::clBlack), 3);
    EXPECT_EQ(e.Colors().size(), 4U);
    e.EndDoc();
}

TEST(SpreadsheetRegistries, DefaultPaletteLooksUpRgbAndGrows) {
    CellProbe e;
    e.SpreadSheetPreferences().UseDefaultPalette = true;
    e.BeginDoc();
    ASSERT_EQ(TgtCustomSpreadSheetEngine::DefaultPalette().size(), 56U);
    EXPECT_EQ(e.ColorIndex(platform::clBlack), 0);
    EXPECT_EQ(e.ColorIndex(platform::clWindowText), 0);  // black after mapping
    EXPECT_EQ(e.ColorIndex(platform::clWindow), 1);      // white
    EXPECT_EQ(e.ColorIndex(platform::clRed), 2);
    EXPECT_EQ(e.ColorIndex(0x800000), 10);  // the first of its two places
    EXPECT_EQ(e.ColorIndex(0x333333), 55);
    EXPECT_EQ(e.ColorIndex(0x123456), 56);  // appended
    EXPECT_EQ(e.ColorIndex(0x123456), 56);
    EXPECT_EQ(e.Colors().size(), 57U);
    e.EndDoc();
}

TEST(SpreadsheetRegistries, FontsAreKeptOnceAndWindowColouredTextBecomesWindowText) {
    CellProbe e;
    e.BeginDoc();
    TFont a;
    a.Name = "Courier New";
    a.Size = 10;
    a.Color = platform::clNavy;
    a.Style = platform::FontStyle::Bold;
    TFont b = a;
    b.Style = platform::FontStyles(platform::FontStyle::Italic) | platform::FontStyle::StrikeOut;
    TFont white = a;
    white.Color = platform::clWhite;

    EXPECT_EQ(e.FontIndex(a), 0);
    EXPECT_EQ(e.FontIndex(b), 1);
    EXPECT_EQ(e.FontIndex(a), 0);
    EXPECT_EQ(e.FontIndex(white), 2);
    ASSERT_EQ(e.Fonts().size(), 3U);
    EXPECT_EQ(e.Fonts()[0].Key, "Courier New 10 clNavy Bold");
    EXPECT_EQ(e.Fonts()[1].Key, "Courier New 10 clNavy Italic StrikeOut");
    EXPECT_EQ(e.Fonts()[2].Font.Color, platform::clWindowText);
    // Each new font registered its colour: navy once, then window text.
    ASSERT_EQ(e.Colors().size(), 2U);
    EXPECT_EQ(e.Colors()[0], platform::clNavy);
    EXPECT_EQ(e.Colors()[1], platform::clWindowText);
    e.EndDoc();
}

TEST(SpreadsheetRegistries, CellAttributesAreDistinctFormats) {
    CellProbe e;
    e.BeginDoc();
    TBrush yellow;
    yellow.Color = platform::clYellow;
    EXPECT_EQ(e.CellAttribIndex(1, 4, false, nullptr, 0), 0);
    EXPECT_EQ(e.CellAttribIndex(1, 4, false, nullptr, 0), 0);
    EXPECT_EQ(e.CellAttribIndex(1, 4, true, nullptr, 0), 1);
    EXPECT_EQ(e.CellAttribIndex(1, 4, false, &yellow, 0), 2);
    // Joined without separators these two keys are the same text; they
    // still are two formats.
    EXPECT_EQ(e.CellAttribIndex(1, 2, false, nullptr, 12), 3);
    EXPECT_EQ(e.CellAttribIndex(12, 1, false, nullptr, 2), 4);
    EXPECT_EQ(e.CellAttribIndex(1, 2, false, nullptr, 12), 3);
    ASSERT_EQ(e.CellAttribs().size(), 5U);
    EXPECT_EQ(e.CellAttribs()[2].Brush, yellow);
    EXPECT_TRUE(e.CellAttribs()[1].WordWrap);
    EXPECT_EQ(e.CellAttribs()[4].FontRef, 12);
    // The brush colour was registered.
    ASSERT_EQ(e.Colors().size(), 1U);
    EXPECT_EQ(e.Colors()[0], platform::clYellow);
    e.EndDoc();
}

// ---------------------------------------------------------------------------
// Text in the code page

TEST(SpreadsheetText, ToAnsiCountsWhatTheCodePageCannotHold) {
    CellProbe e;
    e.BeginDoc();
    EXPECT_EQ(e.ToAnsi(u"caf\u00e9"), "caf\xe9");
    EXPECT_EQ(e.ToAnsi(u"\u0416x\u0416"), "?x?");
    EXPECT_EQ(e.ToAnsi(u"\U0001F600"), "?");  // one character, one "?"
    EXPECT_EQ(e.UnencodableCharacters(), 3U);
    EXPECT_EQ(e.FirstUnencodable(), U'\u0416');
    e.EndDoc();

    e.CodePage = 1251;
    e.BeginDoc();  // counts start again
    EXPECT_EQ(e.UnencodableCharacters(), 0U);
    EXPECT_EQ(e.ToAnsi(u"\u0416"), "\xc6");
    EXPECT_EQ(e.UnencodableCharacters(), 0U);
    e.EndDoc();
}

TEST(SpreadsheetText, AnAutomaticCodePageIsChosenFromTheWholeDocument) {
    const struct {
        std::u16string first, later;
        int codePage;
        std::size_t unencodable;
    } cases[] = {
        {u"int x;", u"int y;", 1252, 0},
        {u"// caf\u00e9", u"int y;", 1252, 0},
        // The Cyrillic of the last page decides for the first page too.
        {u"int x;", u"// \u041f\u0440\u0438", 1251, 0},
        {u"// \u03b1\u03b2", u"int y;", 1253, 0},
        // Nothing holds both: the larger part wins, the rest is counted.
        {u"// caf\u00e9", u"// \u041f\u0440\u0438", 1251, 1},
    };
    for (const auto& c : cases) {
        CellProbe e;
        e.CodePage = TgtCustomSpreadSheetEngine::kAutomaticCodePage;
        e.BeginDoc();
        e.TextOut(0, 0, c.first);
        e.NewPage();
        e.TextOut(0, 0, c.later);
        e.EndDoc();
        EXPECT_EQ(e.UsedCodePage(), c.codePage) << platform::Utf16ToUtf8(c.later);
        EXPECT_EQ(e.UnencodableCharacters(), c.unencodable);
        ASSERT_EQ(e.Cells.size(), 2U);
        EXPECT_EQ(e.Cells[1].ansi, platform::EncodeSingleByte(c.later, c.codePage));
    }
    // A code page given is kept, whatever the text.
    CellProbe e;
    e.CodePage = 1250;
    e.BeginDoc();
    e.TextOut(0, 0, u"\u041f");
    e.EndDoc();
    EXPECT_EQ(e.UsedCodePage(), 1250);
    EXPECT_EQ(e.UnencodableCharacters(), 1U);
}

}  // namespace
}  // namespace lumetra::sheet
