// The .wk1 and .wb1 files as LibreOffice Calc reads them: every row the
// writers allow, and the colours of a coloured source. Calc takes seconds to
// start, so the suite writes its files first and has them read in one call.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "excel_readers.h"
#include "flat_sheet_support.h"
#include "libreoffice_calc.h"
#include "sheet/lotus_engine.h"
#include "sheet/quattro_pro_engine.h"

namespace lumetra::sheet {
namespace {

using namespace testing;

// A cell as read_fods.py prints it.
struct CalcCell {
    int row = 0;
    int column = 0;
    std::string text;
    std::string colour;  // #rrggbb or "auto"
    bool bold = false;
};

std::vector<CalcCell> ParseCells(const std::string& listing) {
    std::vector<CalcCell> cells;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string field; std::getline(fields, field, '\t');) f.push_back(field);
        if (f.size() != 5) continue;
        cells.push_back({std::stoi(f[0]), std::stoi(f[1]), f[2], f[3], f[4] == "1"});
    }
    return cells;
}

// A comment first: its colour takes a palette place before the keywords'.
const std::vector<std::string> kColouredLines = {
    "// note",
    "int main() {",
    "    return 0; // done",
    "}",
};

class CalcReads : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!HaveLibreOfficeCalc()) return;
        folder_ = new TempDir;
        const TempDir& dir = *folder_;
        // A cell in the first and in the last row each writer allows.
        {
            TgtLotusEngine e;
            MakeQuiet(e);
            e.SetFileName(dir / "rows-wk1");
            e.BeginDoc();
            e.CellTextOut(0, 0, ckText, 0, u"first");
            e.CellTextOut(TgtLotusEngine::kLastRow, 1, ckText, 0, u"last");
            e.EndDoc();
        }
        {
            TgtQuattroProEngine e;
            MakeQuiet(e);
            e.SetFileName(dir / "rows-wb1");
            e.BeginDoc();
            e.CellTextOut(0, 0, ckText, 0, u"first");
            e.CellTextOut(TgtQuattroProEngine::kLastRow, 1, ckText, 0, u"last");
            e.EndDoc();
        }
        {
            TgtQuattroProEngine e;
            MakeQuiet(e);
            e.SetFileName(dir / "coloured-wb1");
            RenderColouredSource(e, kColouredLines, dir / "");
        }
        const std::vector<std::string> files = {dir / "rows-wk1.WK1", dir / "rows-wb1.wb1",
                                                dir / "coloured-wb1.wb1"};
        for (const auto& [stem, xml] : CalcFods(files, dir / "calc")) {
            std::ofstream(dir / (stem + ".fods")) << xml;
            std::string listing;
            xlstest::RunCommand("/usr/bin/python3 " LUMETRA_SOURCE_DIR
                                "/tests/sheet/read_fods.py '" +
                                    (dir / (stem + ".fods")) + "'",
                                listing);
            read_[stem] = ParseCells(listing);
        }
    }
    static void TearDownTestSuite() {
        delete folder_;
        folder_ = nullptr;
        read_.clear();
    }
    void SetUp() override {
        if (!HaveLibreOfficeCalc()) GTEST_SKIP() << kNoCalc;
    }
    // The cells Calc read from one file; fails the test when it read none.
    static const std::vector<CalcCell>& Read(const std::string& stem) {
        static const std::vector<CalcCell> none;
        const auto it = read_.find(stem);
        if (it == read_.end()) {
            ADD_FAILURE() << "Calc did not read " << stem;
            return none;
        }
        return it->second;
    }

    static TempDir* folder_;
    static std::map<std::string, std::vector<CalcCell>> read_;
};

TempDir* CalcReads::folder_ = nullptr;
std::map<std::string, std::vector<CalcCell>> CalcReads::read_;

TEST_F(CalcReads, TheLastRowTheWritersAllowIsRead) {
    for (const std::string stem : {"rows-wk1", "rows-wb1"}) {
        SCOPED_TRACE(stem);
        const std::vector<CalcCell>& cells = Read(stem);
        ASSERT_EQ(cells.size(), 2U);
        EXPECT_EQ(cells[0].text, "first");
        EXPECT_EQ(cells[1].text, "last");
        EXPECT_EQ(cells[1].row, TgtLotusEngine::kLastRow);
        EXPECT_EQ(cells[1].column, 1);
    }
    static_assert(TgtLotusEngine::kLastRow == TgtQuattroProEngine::kLastRow);
}

TEST_F(CalcReads, NotebookColoursShowAsTheSchemeHasThem) {
    // The default scheme: keywords bold and blue, comments grey, numbers
    // green, the rest black. The keywords' blue comes fourth (after white,
    // black and the comment's grey), where Calc would show black.
    const std::vector<CalcCell>& cells = Read("coloured-wb1");
    ASSERT_FALSE(cells.empty());
    std::map<std::string, CalcCell> byText;
    for (const CalcCell& c : cells) byText[c.text] = c;
    for (const char* keyword : {"int", "return"}) {
        SCOPED_TRACE(keyword);
        ASSERT_TRUE(byText.count(keyword)) << "no cell " << keyword;
        EXPECT_EQ(byText[keyword].colour, "#0000ff");
        EXPECT_TRUE(byText[keyword].bold);
    }
    EXPECT_EQ(byText["// note"].colour, "#808080");
    EXPECT_EQ(byText["0"].colour, "#008000");
    ASSERT_TRUE(byText.count("}"));
    EXPECT_EQ(byText["}"].colour, "#000000");
    EXPECT_FALSE(byText["}"].bold);
}

}  // namespace
}  // namespace lumetra::sheet
