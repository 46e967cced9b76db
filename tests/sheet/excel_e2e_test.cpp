// Whole documents: RTF laid out page by page by the rich-text control onto
// the Excel writer, the workbook read back by xlrd and by ssconvert.

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "engine/rich_render.h"
#include "excel_readers.h"
#include "excel_records.h"
#include "platform/richedit/document.h"
#include "sheet/excel_engine.h"
#include "support/quiet_engine.h"

namespace lumetra::sheet {
namespace {

using engine::TgtUnitType;

// xlrd's view of a workbook: per sheet, per non-empty row, the cells'
// texts joined by one blank; then "#font" lines for the cells asked about.
const char* const kDumpProgram = R"(import os, sys, xlrd
b = xlrd.open_workbook(sys.argv[1], formatting_info=True, logfile=open(os.devnull, 'w'))
out = []
for s in b.sheets():
    out.append('#sheet ' + s.name)
    for r in range(s.nrows):
        cells = [str(v) for v in s.row_values(r) if str(v).strip() != '']
        if cells:
            out.append(' '.join(cells))
    for r in range(s.nrows):
        for c in range(s.ncols):
            v = s.cell_value(r, c)
            if v in sys.argv[2:]:
                f = b.font_list[b.xf_list[s.cell_xf_index(r, c)].font_index]
                rgb = b.colour_map.get(f.colour_index)
                out.append('#font %s %s %d %s' % (v, f.name, f.bold, rgb))
sys.stdout.buffer.write(('\n'.join(out) + '\n').encode('utf-8'))
)";

// Squeezes each run of blanks into one and drops the blanks at both ends, so that how a reader
// spaces or splits cells does not matter. For example, "  a   b " gives "a b": the leading blanks
// are skipped while out is empty, the second and third blank after "a" are skipped because out
// already ends in a blank, and the trailing blank is popped at the end.
std::string Collapse(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += c;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Bundles an engine with an in-memory sink. The constructor silences the engine and points its
// output at the sink, so the finished workbook is read from sink.Data().
struct Export {
    TgtExcelEngine engine;
    engine::MemorySink sink;
    Export() {
        lumetra::testing::MakeQuiet(engine);
        lumetra::testing::WriteIntoMemory(engine, sink);
    }
    // Lays the RTF out on pages of the given height, as the application
    // does (text area from 25, 25).
    void Run(const std::string& rtf, double pageHeight = 0) {
        // Only a positive height switches to custom paper; with the default 0 the engine keeps its
        // own page size.
        if (pageHeight > 0) {
            engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
            engine.Page().SetHeight(pageHeight);
        }
        richedit::Document doc;
        doc.LoadFromBytes(rtf);
        engine.BeginDoc();
        // The text area starts at (25, 25) and is given the page's own width and height.
        engine::RenderRichEdit(engine, doc, 0, 25, 25, engine.Page().Width(),
                               engine.Page().Height(), -1, platform::clWhite);
        // EndDoc finishes the workbook, and only then is the sink read by the test.
        engine.EndDoc();
    }
};

// Builds RTF with one font, Courier New at 10 points, and a colour table in which \cf2 is red
// (255, 0, 0) and \cf3 is green (0, 128, 0). `extra` goes in raw before the lines, so it must
// carry its own \par. Each line becomes one paragraph.
std::string LinesRtf(const std::vector<std::string>& lines, const std::string& extra) {
    std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}"
        "\\f0\\fs20 ";
    rtf += extra;
    for (const std::string& line : lines) rtf += line + "\\par\n";
    return rtf + "}";
}

// Splits text at newlines. A trailing newline adds no empty last line: "a\nb\n" gives {"a", "b"}.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(ExcelEndToEnd, EveryLineInItsCellsInReadingOrderWithItsFontAndColour) {
    LUMETRA_REQUIRE_XLRD();
    LUMETRA_REQUIRE_SSCONVERT();
    std::vector<std::string> lines;
    // All 130 lines must land in one worksheet, because the expected dump holds a single "#sheet"
    // line.
    for (int i = 1; i <= 130; ++i) {
        lines.push_back("int value" + std::to_string(i) + " = compute(" + std::to_string(i) + ");");
    }
    Export x;
    // The extra paragraph is the first line of the document: "redbold" in red bold, then " green"
    // in green.
    x.Run(LinesRtf(lines, "{\\cf2\\b redbold}{\\cf3  green}\\par\n"));
    EXPECT_GE(x.engine.SheetNames().size(), 1U);

    xlstest::TempDir dir;
    const std::string file = dir / "doc.xls";
    xlstest::WriteFile(file, x.sink.Data());
    std::string out;
    // The arguments after the file name are the cell values whose font the dump reports, here
    // "redbold" and "green".
    ASSERT_EQ(xlstest::RunPython(dir, kDumpProgram, file + " redbold green", out), 0) << out;
    std::vector<std::string> got = Split(out);

    // Expected dump: the sheet header, the coloured line, the 130 lines in reading order, then the
    // two "#font" lines. The colour comes out as xlrd's RGB tuple, and bold as 1 or 0.
    std::vector<std::string> expected = {"#sheet Sheet1", "redbold green"};
    for (const std::string& l : lines) expected.push_back(l);
    expected.push_back("#font redbold Courier New 1 (255, 0, 0)");
    expected.push_back("#font green Courier New 0 (0, 128, 0)");
    // A line may be split over several cells, whose texts can start or end with blanks. Collapsing
    // the row lines leaves one blank between words, while the "#font" lines keep their exact form.
    for (std::string& g : got) {
        if (g.rfind("#", 0) != 0) g = Collapse(g);
    }
    EXPECT_EQ(got, expected);

    // ssconvert: the same lines, the cells of a row separated by commas.
    ASSERT_EQ(
        xlstest::RunCommand("ssconvert " + file + " " + dir / "doc.csv" + " >/dev/null 2>&1", out),
        0);
    std::vector<std::string> csv;
    for (std::string row : Split(xlstest::ReadFile(dir / "doc.csv"))) {
        std::string joined;
        // Commas and quotes become blanks, so a CSV row reduces to the same words as the xlrd row.
        for (char c : row) joined += (c == ',' || c == '"') ? ' ' : c;
        joined = Collapse(joined);
        // Rows with no text are dropped, as the xlrd dump skips empty rows.
        if (!joined.empty() && joined != " ") csv.push_back(joined);
    }
    // The CSV has no sheet header and no font lines: the first element and the last two are
    // dropped from the xlrd expectation.
    std::vector<std::string> expectedCsv(expected.begin() + 1, expected.end() - 2);
    EXPECT_EQ(csv, expectedCsv);
}

TEST(ExcelEndToEnd, TextInTheCodePageReadsBackInBothReaders) {
    LUMETRA_REQUIRE_XLRD();
    LUMETRA_REQUIRE_SSCONVERT();
    struct Case {
        int codePage;
        std::string rtfText;  // \uN escapes
        std::string utf8;
    };
    const Case cases[] = {
        {1252, "caf\\u233?", "café"},
        {1251, "\\u1055?\\u1088?\\u1080?\\u1074?\\u1077?\\u1090?", "Привет"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        Export x;
        // The code page is set before the document begins, so the workbook's bytes and its
        // CODEPAGE record use it.
        x.engine.CodePage = c.codePage;
        x.Run(LinesRtf({c.rtfText}, ""));
        EXPECT_EQ(x.engine.UnencodableCharacters(), 0U);
        xlstest::TempDir dir;
        const std::string file = dir / "cp.xls";
        xlstest::WriteFile(file, x.sink.Data());
        std::string out;
        ASSERT_EQ(xlstest::RunPython(dir, kDumpProgram, file, out), 0) << out;
        // With no font arguments the dump holds just the sheet header and the one row.
        EXPECT_EQ(Split(out), (std::vector<std::string>{"#sheet Sheet1", c.utf8}));
        ASSERT_EQ(xlstest::RunCommand(
                      "ssconvert " + file + " " + dir / "cp.csv" + " >/dev/null 2>&1", out),
                  0);
        // ssconvert writes UTF-8, so the first CSV row must equal the text exactly.
        EXPECT_EQ(Split(xlstest::ReadFile(dir / "cp.csv")).at(0), c.utf8);
    }
}

// A document longer than a worksheet holds: the pages go on in further
// worksheets and no line is lost.
TEST(ExcelEndToEnd, ADocumentLongerThanAWorksheetSplitsAndLosesNoLine) {
    LUMETRA_REQUIRE_XLRD();
    std::vector<std::string> lines;
    for (int i = 1; i <= 17500; ++i) lines.push_back("L" + std::to_string(i));
    Export x;
    // Pages are 30000 tall in the page's own units, so many pages go into each worksheet.
    x.Run(LinesRtf(lines, ""), 30000);
    ASSERT_GE(x.engine.SheetNames().size(), 2U);

    const xlstest::Workbook w = xlstest::ReadWorkbook(x.sink.Data());
    for (std::size_t s = 0; s < w.sheets.size(); ++s) {
        // LABEL records (0x0204) are checked directly in the BIFF stream, apart from any reader:
        // the row field at offset 0 never passes kExcelLastRow in any sheet.
        for (const xlstest::BiffRec& r : w.Find(s, 0x0204)) EXPECT_LE(r.U16(0), kExcelLastRow);
    }
    xlstest::TempDir dir;
    const std::string file = dir / "long.xls";
    xlstest::WriteFile(file, x.sink.Data());
    std::string out;
    ASSERT_EQ(xlstest::RunPython(dir, kDumpProgram, file, out), 0) << out;
    std::vector<std::string> got;
    int sheets = 0;
    // The "#sheet" headers are counted and dropped. The rows of all sheets, taken in order, must
    // then equal the input lines, which shows no line is lost, repeated or moved across the sheet
    // boundary.
    for (const std::string& l : Split(out)) {
        if (l.rfind("#sheet", 0) == 0) {
            ++sheets;
        } else {
            got.push_back(l);
        }
    }
    // xlrd must see exactly as many sheets as the engine named.
    EXPECT_EQ(sheets, static_cast<int>(x.engine.SheetNames().size()));
    EXPECT_EQ(got, lines);
}

}  // namespace
}  // namespace lumetra::sheet
