// End-to-end tests of `lumetra-cli convert --to xls|wk1|wb1`, read back by
// xlrd and by gnumeric's ssconvert: every character of the source in its
// cells in reading order, worksheets, fonts and colours, text beyond ASCII,
// and sources longer than a sheet holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "../sheet/libreoffice_calc.h"
#include "convert_fixture.h"
#include "run_cli.h"

namespace lumetra {
namespace {

namespace fs = std::filesystem;
using testing::CliResult;
using testing::HaveTool;
using testing::ReadFile;
using testing::RunCli;
using testing::RunProgram;

// Drops spaces, tabs, CR, LF and form feeds, so text split across cells or rows compares equal to
// its source. For example, "int a;\n" becomes "inta;".
std::string WithoutSpace(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != '\f') out += c;
    }
    return out;
}

// Calc's CSV without its quoting, separators and white space.
std::string WithoutCsv(const std::string& csv) {
    std::string out;
    for (std::size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        // A doubled quote inside a quoted field stands for one quote; every other quote and every
        // comma is dropped. For example, "a,""b""" gives a"b".
        if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"') {
            out += '"';
            ++i;
        } else if (c != '"' && c != ',') {
            out += c;
        }
    }
    // Commas that belong to the text are lost as well, which is why callers pass both sides of a
    // comparison through this function.
    return WithoutSpace(out);
}

// A worksheet as read_sheet.py prints it.
struct Sheet {
    std::string name;
    // rows[i] and cells[i] describe the same row, because ParseSheets pushes to both together.
    std::vector<int> rows;                        // row numbers with text
    std::vector<std::vector<std::string>> cells;  // their cells in column order
};

// Each "#sheet NAME" line starts a new sheet. Every later line is a row number followed by its
// cells, separated by tabs; lines before the first sheet are ignored. For example, "7\tint\ta;"
// adds row 7 with the cells "int" and "a;".
std::vector<Sheet> ParseSheets(const std::string& text) {
    std::vector<Sheet> sheets;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("#sheet ", 0) == 0) {
            sheets.push_back({line.substr(7), {}, {}});
            continue;
        }
        if (sheets.empty()) continue;
        std::vector<std::string> fields;
        std::size_t start = 0;
        for (;;) {
            const std::size_t tab = line.find('\t', start);
            // On the last field, tab is npos, so the substring runs to the end of the line.
            fields.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos) break;
            start = tab + 1;
        }
        // std::stoi throws when the first field is not a number, which fails the test.
        sheets.back().rows.push_back(std::stoi(fields.front()));
        sheets.back().cells.emplace_back(fields.begin() + 1, fields.end());
    }
    return sheets;
}

// Every cell's text, sheet after sheet, row after row, without white space.
std::string AllText(const std::vector<Sheet>& sheets) {
    // Cells come out in the order the reader printed them, so text placed out of reading order no
    // longer matches the source.
    std::string text;
    for (const Sheet& s : sheets) {
        for (const auto& row : s.cells) {
            for (const std::string& cell : row) text += WithoutSpace(cell);
        }
    }
    return text;
}

// Reads a workbook back through read_sheet.py in one of two ways: xlrd directly, or ssconvert's
// CSV export. Both paths end in the same list of Sheet.
class ConvertSheet : public testing::ConvertFixture {
  protected:
    std::vector<Sheet> ReadXlrd(const std::string& file) {
        // These are EXPECT checks rather than ASSERT, so the parsed sheets still reach the caller.
        // Any WARNING from xlrd fails the test even when the read succeeded.
        const CliResult r = RunProgram(testing::kSystemPython, {Reader(), "xlrd", file}, dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.find("WARNING"), std::string::npos) << "xlrd: " << r.out;
        return ParseSheets(r.out);
    }
    // ssconvert's CSV of every sheet of `file`, parsed.
    std::vector<Sheet> ReadSsconvert(const std::string& file) {
        // With -S, ssconvert writes one CSV for each sheet and fills in %n with that sheet's
        // number.
        const std::string pattern = Path("csv") + "/out.%n.csv";
        // Emptied first, so CSVs from a workbook read earlier in the same test aren't mixed in.
        fs::remove_all(Path("csv"));
        fs::create_directories(Path("csv"));
        const CliResult c =
            RunProgram("ssconvert", {"-S", "-T", "Gnumeric_stf:stf_csv", file, pattern}, dir_);
        EXPECT_EQ(c.status, 0) << c.err;
        std::vector<std::string> args = {Reader(), "csv"};
        std::vector<std::string> csvs;
        for (const auto& e : fs::directory_iterator(Path("csv"))) csvs.push_back(e.path());
        // Shorter names sort first, so out.9.csv comes before out.10.csv, as sheet 9 comes before
        // sheet 10. Names of equal length compare as text.
        std::sort(csvs.begin(), csvs.end(), [](const std::string& a, const std::string& b) {
            // out.N.csv in sheet order.
            return a.size() != b.size() ? a.size() < b.size() : a < b;
        });
        args.insert(args.end(), csvs.begin(), csvs.end());
        const CliResult r = RunProgram(testing::kSystemPython, args, dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        return ParseSheets(r.out);
    }
    static std::string Reader() { return LUMETRA_SOURCE_DIR "/tests/cli/read_sheet.py"; }
};

// Every character of the header, less white space, must come back in order. xlrd reads only the
// .xls; ssconvert reads all three formats.
TEST_F(ConvertSheet, SystemHeaderComesBackInReadingOrder) {
    const std::string source = testing::StlAlgoHeader();
    if (source.empty()) GTEST_SKIP() << "no libstdc++ headers";
    const std::string expected = WithoutSpace(ReadFile(source));
    const bool xlrd = testing::HavePythonModule("xlrd");
    const bool gnumeric = HaveTool("ssconvert");
    if (!xlrd && !gnumeric) {
        GTEST_SKIP() << "neither the python3 module xlrd nor ssconvert is installed; the test "
                        "needs one to read the sheet back";
    }
    for (const char* format : {"xls", "wk1", "wb1"}) {
        SCOPED_TRACE(format);
        const std::string out = Path(std::string("stl_algo.") + format);
        const CliResult r = Convert(format, {"-o", out, source});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");  // ASCII: nothing to warn about
        if (xlrd && std::string(format) == "xls") {
            const std::vector<Sheet> sheets = ReadXlrd(out);
            ASSERT_EQ(sheets.size(), 1U);
            EXPECT_EQ(sheets[0].name, "Sheet1");
            EXPECT_EQ(AllText(sheets), expected);
        }
        if (gnumeric) EXPECT_EQ(AllText(ReadSsconvert(out)), expected);
    }
}

TEST_F(ConvertSheet, KeywordCellsCarryTheSchemesFontAndColour) {
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back");
    const std::string source = Write("k.cpp", "int main() {\n    return 0;\n}\n");
    const std::string out = Path("k.xls");
    ASSERT_EQ(Convert("xls", {"-o", out, source}).status, 0);
    // The font mode reports the font of the cell holding the given text. Everything from " cell="
    // on is cut off, so only the font is compared.
    const CliResult keyword =
        RunProgram(testing::kSystemPython, {Reader(), "font", out, "return"}, dir_);
    // The default scheme shows keywords bold and blue in Courier New.
    EXPECT_EQ(keyword.out.substr(0, keyword.out.find(" cell=")),
              "Courier New bold=1 italic=0 colour=0000FF")
        << keyword.out << keyword.err;
    // "main() {" holds no keyword, so its cell must not be bold.
    const CliResult plain =
        RunProgram(testing::kSystemPython, {Reader(), "font", out, "main() {"}, dir_);
    EXPECT_NE(plain.out.find("bold=0"), std::string::npos) << plain.out;
    EXPECT_NE(keyword.out, plain.out);
}

// 130 lines with one page on each worksheet give at least three worksheets, named Sheet1, Sheet2,
// and so on.
TEST_F(ConvertSheet, OneWorksheetPerPageWhenAsked) {
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back");
    std::string text;
    for (int i = 0; i < 130; ++i) text += "int line" + std::to_string(i) + ";\n";
    const std::string source = Write("pages.cpp", text);
    const std::string out = Path("pages.xls");
    ASSERT_EQ(Convert("xls", {"--pages-per-sheet", "1", "-o", out, source}).status, 0);
    const std::vector<Sheet> sheets = ReadXlrd(out);
    ASSERT_GE(sheets.size(), 3U);
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        EXPECT_EQ(sheets[i].name, "Sheet" + std::to_string(i + 1));
        ASSERT_FALSE(sheets[i].rows.empty());
        // Every worksheet starts as the first: the page's top margin in rows.
        EXPECT_EQ(sheets[i].rows.front(), sheets[0].rows.front());
    }
    // The top margin is a few rows, not zero and not a page's worth.
    EXPECT_LT(sheets[0].rows.front(), 5);
    // All worksheets joined in order must give the source, so no line is lost or repeated at a
    // page break.
    EXPECT_EQ(AllText(sheets), WithoutSpace(text));
}

TEST_F(ConvertSheet, LongerThanASheetSplitsOrIsRefused) {
    // Eleven rows a line: past the last row of any of the three formats
    // without a source of tens of thousands of lines.
    std::string text;
    // With --row-spacing 10, each line takes 11 rows, so 7000 lines need 77,000 rows. That is past
    // the 65,536 rows a 16-bit field can number.
    for (int i = 0; i < 7000; ++i) text += "x" + std::to_string(i) + "\n";
    const std::string source = Write("long.cpp", text);
    if (testing::HavePythonModule("xlrd")) {
        const std::string out = Path("long.xls");
        const CliResult r = Convert("xls", {"--row-spacing", "10", "-o", out, source});
        ASSERT_EQ(r.status, 0) << r.err;
        const std::vector<Sheet> sheets = ReadXlrd(out);
        // The .xls goes on over further worksheets instead of failing.
        EXPECT_GE(sheets.size(), 2U);
        EXPECT_EQ(AllText(sheets), WithoutSpace(text)) << "no line lost or overwritten";
    }
    // 4000 lines take about 43,000 rows: within the 16-bit row field, past the
    // 32,768 rows LibreOffice Calc reads of a .wk1 or .wb1 file.
    std::string shorter;
    for (int i = 0; i < 4000; ++i) shorter += "x" + std::to_string(i) + "\n";
    const std::string shorterSource = Write("shorter.cpp", shorter);
    // Both sources must be refused. The shorter one fits the 16-bit row field, so what is enforced
    // is the 32,768 rows Calc reads.
    for (const char* format : {"wk1", "wb1"}) {
        for (const std::string& input : {source, shorterSource}) {
            SCOPED_TRACE(std::string(format) + " " + input);
            const std::string out = Path(fs::path(input).stem().string() + "." + format);
            const CliResult r = Convert(format, {"--row-spacing", "10", "-o", out, input});
            // The error is exit status 1 with a message that names the source and the limit, and
            // no partial file is left.
            EXPECT_EQ(r.status, 1);
            EXPECT_NE(r.err.find(fs::path(input).filename().string()), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("holds 32768"), std::string::npos) << r.err;
            EXPECT_FALSE(fs::exists(out)) << "nothing written";
        }
    }
}

// Each text fits within one code page, so nothing is replaced, no warning is printed, and every
// reader gets the text back unchanged.
TEST_F(ConvertSheet, TextBeyondAsciiReadsBackAsWritten) {
    const bool xlrd = testing::HavePythonModule("xlrd");
    const bool gnumeric = HaveTool("ssconvert");
    if (!xlrd && !gnumeric) {
        GTEST_SKIP() << "neither the python3 module xlrd nor ssconvert is installed; the test "
                        "needs one to read the sheet back";
    }
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"french", "// café crème\nint x;\n"},
        {"russian", "// Привет, мир\nint y;\n"},
        {"greek", "// Καλημέρα\nint z;\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = Write(std::string(c.name) + ".cpp", c.text);
        const std::string out = Path(std::string(c.name) + ".xls");
        const CliResult r = Convert("xls", {"-o", out, source});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "") << "every character has a place in one code page";
        if (xlrd) EXPECT_EQ(AllText(ReadXlrd(out)), WithoutSpace(c.text));
        if (gnumeric) EXPECT_EQ(AllText(ReadSsconvert(out)), WithoutSpace(c.text));
    }
}

TEST_F(ConvertSheet, JapaneseChineseAndKoreanGoIntoXlsInTheirCodePages) {
    const bool xlrd = testing::HavePythonModule("xlrd");
    const bool gnumeric = testing::HaveTool("ssconvert");
    const bool calc = sheet::testing::HaveLibreOfficeCalc();
    if (!xlrd && !gnumeric && !calc) GTEST_SKIP() << "no reader of .xls (xlrd, ssconvert, soffice)";
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> options;
        std::string warning;  // a part of it; empty: none
    };
    // Each case must pass without a warning, whether under the automatic code page or one given
    // with --code-page, except the last. That case forces 932 on a character that code page lacks.
    const Case cases[] = {
        {"japanese", "// 日本語のコメント\nint a;\n", {}, ""},
        {"chinese", "// 简体中文说明 注释\nint b;\n", {}, ""},
        {"korean", "// 한국어 주석\nint c;\n", {}, ""},
        {"traditional", "// 繁體中文說明\nint d;\n", {"--code-page", "950"}, ""},
        {"mixed", "// 日本語の注释\nint e;\n", {}, ""},
        {"japanese-given",
         "// 日本語の注释\nint f;\n",
         {"--code-page", "932"},
         "1 character has no place in code page 932, the one character set this .xls file "
         "holds, and was written as '?' (the first is U+91CA)"},
    };
    std::vector<std::string> outputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(std::string(c.name) + ".xls");
        std::vector<std::string> args = c.options;
        args.insert(args.end(), {"-o", out, Write(std::string(c.name) + ".cpp", c.text)});
        const CliResult r = Convert("xls", args);
        ASSERT_EQ(r.status, 0) << r.err;
        // Only japanese-given carries a warning. Its one character U+91CA, 释, comes back as '?',
        // so its expected text is spelled out here.
        const std::string expected =
            c.warning.empty() ? c.text : std::string("// 日本語の注?\nint f;\n");
        if (c.warning.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        }
        if (xlrd) EXPECT_EQ(AllText(ReadXlrd(out)), WithoutSpace(expected));
        if (gnumeric) EXPECT_EQ(AllText(ReadSsconvert(out)), WithoutSpace(expected));
        // The outputs are collected so that CalcCsv reads them all in one call, keyed by each
        // output's name without the extension.
        outputs.push_back(out);
    }
    if (!calc) return;
    const std::map<std::string, std::string> read = sheet::testing::CalcCsv(outputs, Path("calc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = read.find(c.name);
        ASSERT_NE(it, read.end()) << "Calc could not read it";
        // Both sides go through WithoutCsv, so quotes and commas dropped from Calc's CSV are
        // dropped from the expected text too.
        EXPECT_EQ(WithoutCsv(it->second),
                  WithoutCsv(c.warning.empty() ? c.text : "// 日本語の注?\nint f;\n"));
    }
}

TEST_F(ConvertSheet, RunsInLinkedFacesKeepCellsOfTheirOwn) {
    // CJK and Arabic glyphs come from faces linked to Courier New; their
    // runs must not take the cell of a neighbouring quote mark.
    const bool xlrd = testing::HavePythonModule("xlrd");
    const bool gnumeric = testing::HaveTool("ssconvert");
    if (!xlrd && !gnumeric) GTEST_SKIP() << "neither xlrd nor ssconvert";
    const std::string cjk = "const char *k = \"日本語\"; // 中文 注释\n";
    const std::string arabic = "const char *s = \"مرحبا\"; // \"x\"\n";
    const std::string cjkSource = Write("cjk.cpp", cjk);
    const std::string arabicSource = Write("arabic.cpp", arabic);
    if (gnumeric) {
        // LMBCS holds every character: all of them come back.
        for (const auto& [source, text] : {std::pair{cjkSource, cjk}, {arabicSource, arabic}}) {
            // Only ssconvert reads .wk1 here, so the .wk1 round trip is checked only when it is
            // present.
            const CliResult r = Convert("wk1", {"-o", Path("t.wk1"), source});
            ASSERT_EQ(r.status, 0) << r.err;
            EXPECT_EQ(AllText(ReadSsconvert(Path("t.wk1"))), WithoutSpace(text));
        }
    }
    // Windows-1256 holds the Arabic line.
    const CliResult r = Convert("xls", {"-o", Path("a.xls"), arabicSource});
    ASSERT_EQ(r.status, 0) << r.err;
    if (xlrd) EXPECT_EQ(AllText(ReadXlrd(Path("a.xls"))), WithoutSpace(arabic));
    if (gnumeric) EXPECT_EQ(AllText(ReadSsconvert(Path("a.xls"))), WithoutSpace(arabic));
    if (gnumeric) {
        // Every character counted as written as "?" shows as one.
        const CliResult q = Convert("wb1", {"-o", Path("t.wb1"), cjkSource});
        ASSERT_EQ(q.status, 0) << q.err;
        // 日本語, 中文 and 注释 make seven characters. The source has no '?' of its own, so exactly seven
        // must show, one for each character counted in the warning.
        EXPECT_NE(q.err.find("7 characters have no place"), std::string::npos) << q.err;
        const std::string got = AllText(ReadSsconvert(Path("t.wb1")));
        EXPECT_EQ(std::count(got.begin(), got.end(), '?'), 7) << got;
    }
}

TEST_F(ConvertSheet, LotusAndQuattroProTextReadsBackOrIsWarnedAbout) {
    // Neither format names a code page, and the readers differ: for .wk1
    // gnumeric reads LMBCS and LibreOffice Calc code page 850 alone; for .wb1
    // gnumeric reads ISO 8859-1 and Calc code page 437. What one of them
    // shows wrongly is said.
    const bool gnumeric = testing::HaveTool("ssconvert");
    const bool calc = sheet::testing::HaveLibreOfficeCalc();
    if (!gnumeric && !calc) GTEST_SKIP() << "neither ssconvert nor soffice (LibreOffice Calc)";
    struct Case {
        const char* name;  // also the output's name
        const char* format;
        std::string text;
        std::string warning;   // a part of it; empty: no warning
        std::string gnumeric;  // what gnumeric shows
        std::string calc;      // what Calc shows
    };
    const std::string french = "// café crème\nint x;\n";
    const std::string portuguese = "// ação ©\nint p;\n";
    const std::string russian = "// Привет, мир\nint y;\n";
    const std::string emoji = "// ok \xF0\x9F\x98\x80\n";
    // The counts in the warnings follow from the texts: Привет, мир has 6 + 3 = 9 letters outside
    // ASCII; café crème has é and è, which is 2; ação © has ç, ã and ©, which is 3.
    const Case cases[] = {
        {"wk1-french", "wk1", french, "", french, french},
        {"wk1-russian", "wk1", russian,
         "9 characters show right in gnumeric only; LibreOffice Calc reads .wk1 text as code "
         "page 850 (the first is U+041F)",
         russian, ""},
        {"wk1-emoji", "wk1", emoji,
         "1 character has no place in LMBCS, the one character set this .wk1 file holds, and "
         "was written as '?' (the first is U+1F600)",
         "// ok ?\n", "// ok ?\n"},
        // As many held by code page 437 as by 8859-1: Calc's, which also
        // shows the notebook's colours.
        {"wb1-french", "wb1", french,
         "2 characters show right in LibreOffice Calc only; gnumeric reads .wb1 text as ISO "
         "8859-1 (the first is U+00E9)",
         "", french},
        {"wb1-portuguese", "wb1", portuguese,
         "3 characters show right in gnumeric only; LibreOffice Calc reads .wb1 text as code "
         "page 437 (the first is U+00E7)",
         portuguese, ""},
        {"wb1-russian", "wb1", russian,
         "9 characters have no place in code page 437, the one character set this .wb1 file "
         "holds, and were written as '?' (the first is U+041F)",
         "// ??????, ???\nint y;\n", "// ??????, ???\nint y;\n"},
    };
    std::vector<std::string> outputs;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Path(std::string(c.name) + "." + c.format);
        const CliResult r =
            Convert(c.format, {"-o", out, Write(std::string(c.name) + ".cpp", c.text)});
        ASSERT_EQ(r.status, 0) << r.err;
        // An empty warning demands empty stderr; otherwise only the given part of the warning is
        // searched for.
        if (c.warning.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
        }
        // An empty expected text skips that reader, because the warning already says it shows the
        // text wrongly.
        if (gnumeric && !c.gnumeric.empty()) {
            EXPECT_EQ(AllText(ReadSsconvert(out)), WithoutSpace(c.gnumeric));
        }
        outputs.push_back(out);
    }
    if (!calc) return;
    const std::map<std::string, std::string> read = sheet::testing::CalcCsv(outputs, Path("calc"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto it = read.find(c.name);
        ASSERT_NE(it, read.end()) << "Calc could not read it";
        if (!c.calc.empty()) EXPECT_EQ(WithoutCsv(it->second), WithoutCsv(c.calc));
    }
}

TEST_F(ConvertSheet, TextNoCodePageHoldsIsWrittenWithAWarning) {
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back");
    const std::string text = "// café\n// Привет\n";
    const std::string source = Write("mixed.cpp", text);
    const std::string out = Path("mixed.xls");
    const CliResult r = Convert("xls", {"-o", out, source});
    ASSERT_EQ(r.status, 0) << r.err;
    // The warning names the source in double quotes and says the lost characters were written as
    // '?'.
    EXPECT_NE(r.err.find("warning: \"" + source + "\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("written as '?'"), std::string::npos) << r.err;
    const std::string got = AllText(ReadXlrd(out));
    EXPECT_NE(got.find('?'), std::string::npos) << got;
    // The code page chosen holds the larger part (the six Cyrillic letters).
    EXPECT_NE(got.find("Привет"), std::string::npos) << got;

    // A code page given by the user is kept, with the same warning.
    const CliResult forced = Convert("xls", {"--code-page", "1252", "-o", out, source});
    // The same mixed.xls is overwritten, so the read below sees the conversion that used the given
    // code page. Windows-1252 holds é, so café now comes back whole.
    ASSERT_EQ(forced.status, 0) << forced.err;
    EXPECT_NE(forced.err.find("no place in Windows-1252, the one character set this .xls file "
                              "holds"),
              std::string::npos)
        << forced.err;
    EXPECT_NE(AllText(ReadXlrd(out)).find("café"), std::string::npos);
}

// With --auto-format, a line that is only a number becomes a numeric cell, which xlrd prints as
// the float 12345.0. Without the option, the same line stays the label 12345.
TEST_F(ConvertSheet, AutoFormatMakesNumbersNumericCells) {
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back");
    const std::string source = Write("n.txt", "12345\n");
    const std::string out = Path("n.xls");
    ASSERT_EQ(Convert("xls", {"--auto-format", "-o", out, source}).status, 0);
    const std::vector<Sheet> sheets = ReadXlrd(out);
    ASSERT_EQ(sheets.size(), 1U);
    ASSERT_EQ(sheets[0].cells.size(), 1U);
    EXPECT_EQ(sheets[0].cells[0], std::vector<std::string>{"12345.0"});  // a NUMBER cell

    ASSERT_EQ(Convert("xls", {"-o", out, source}).status, 0);
    EXPECT_EQ(ReadXlrd(out)[0].cells[0], std::vector<std::string>{"12345"});  // a label
}

TEST_F(ConvertSheet, SpacingOptionsPlaceRowsAndColumns) {
    LUMETRA_REQUIRE_PYTHON_MODULE("xlrd", "to read the workbook back");
    const std::string source = Write("s.cpp", "int a;\nint b;\nint c;\n");
    const std::string out = Path("s.xls");
    ASSERT_EQ(
        Convert("xls", {"--row-spacing", "1", "--column-spacing", "0", "-o", out, source}).status,
        0);
    const std::vector<Sheet> sheets = ReadXlrd(out);
    ASSERT_EQ(sheets.size(), 1U);
    ASSERT_EQ(sheets[0].rows.size(), 3U);
    // --row-spacing 1 leaves one empty row between source lines, so the numbers of rows with text
    // go up by 2.
    EXPECT_EQ(sheets[0].rows[1] - sheets[0].rows[0], 2);
    EXPECT_EQ(sheets[0].rows[2] - sheets[0].rows[1], 2);
    EXPECT_EQ(AllText(sheets), WithoutSpace("int a;int b;int c;"));
}

TEST_F(ConvertSheet, WrongOptionsAreUsageErrors) {
    const std::string source = Write("x.cpp", "int x;\n");
    struct Case {
        const char* format;
        std::vector<std::string> args;
        const char* message;
    };
    // An option given to a format it doesn't serve, or a value out of range, is a usage error.
    // Several messages are given only as their start, such as the list of code pages.
    const Case cases[] = {
        {"pdf", {"--pages-per-sheet", "2"}, "--pages-per-sheet is for --to xls, not --to pdf"},
        {"wk1", {"--grid-lines"}, "--grid-lines is for --to xls, not --to wk1"},
        {"html", {"--auto-format"}, "--auto-format is for --to xls, wk1 or wb1, not --to html"},
        {"xls", {"--pages-per-sheet", "-1"}, "--pages-per-sheet needs a whole number from 0"},
        {"xls", {"--column-spacing", "257"}, "--column-spacing needs a whole number from 0 to 256"},
        {"xls", {"--code-page", "65001"}, "--code-page needs one of auto, 1250"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        std::vector<std::string> args = c.args;
        args.push_back(source);
        ExpectUsageError(c.format, args, c.message);
    }
}

// Without -o, each source becomes one workbook named by its stem with no page number, unlike the
// picture formats: a.cpp gives a.xls and b.h gives b.xls.
TEST_F(ConvertSheet, BatchNamesEachOutputAfterItsSource) {
    const std::string a = Write("a.cpp", "int a;\n");
    const std::string b = Write("b.h", "int b;\n");
    for (const char* format : {"xls", "wk1", "wb1"}) {
        SCOPED_TRACE(format);
        const CliResult r = Convert(format, {a, b});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(fs::exists(Path(std::string("a.") + format)));
        EXPECT_TRUE(fs::exists(Path(std::string("b.") + format)));
    }
}

}  // namespace
}  // namespace lumetra
