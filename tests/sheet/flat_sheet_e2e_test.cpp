// Both flat worksheet writers end to end: a coloured source of several pages
// read back by ssconvert holds the source's text, line by line.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "flat_sheet_support.h"
#include "sheet/lotus_engine.h"
#include "sheet/quattro_pro_engine.h"

namespace lumetra::sheet {
namespace {

using namespace testing;

struct FlatSheetCase {
    const char* name;
    std::function<std::unique_ptr<TgtCustomSpreadSheetEngine>()> make;
    const char* extension;
    // Text beyond ASCII that the format's encoding holds.
    const char* special;
    // The code page the writer must choose for it (0: the format names none).
    int codePage = 0;
};

void PrintTo(const FlatSheetCase& c, std::ostream* os) {
    *os << c.name;
}

class FlatSheetReadBack : public ::testing::TestWithParam<FlatSheetCase> {};

TEST_P(FlatSheetReadBack, ColouredSourceReadsBackWithSsconvert) {
    LUMETRA_REQUIRE_TOOL("ssconvert", "to read the sheet back as CSV (gnumeric)");
    const FlatSheetCase& c = GetParam();
    TempDir dir;
    const std::vector<std::string> lines = SampleSource(c.special);
    const auto e = c.make();
    MakeQuiet(*e);
    e->SetFileName(dir / "sample");
    ASSERT_GE(RenderColouredSource(*e, lines, dir / ""), 2);
    EXPECT_EQ(e->UnencodableCharacters(), 0U);
    if (c.codePage != 0) EXPECT_EQ(e->UsedCodePage(), c.codePage);

    std::vector<std::string> read;
    for (const std::string& row :
         SsconvertRows(dir / (std::string("sample") + c.extension), dir / "sample.csv")) {
        if (!WithoutBlanks(row).empty()) read.push_back(WithoutBlanks(row));
    }
    std::vector<std::string> expected;
    for (const std::string& line : lines) {
        if (!WithoutBlanks(line).empty()) expected.push_back(WithoutBlanks(line));
    }
    EXPECT_EQ(read, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, FlatSheetReadBack,
    ::testing::Values(FlatSheetCase{"Lotus", [] { return std::make_unique<TgtLotusEngine>(); },
                                    ".WK1", "caf\xc3\xa9 \xd0\x96 \xe2\x82\xac"},
                      FlatSheetCase{"QuattroPro",
                                    [] { return std::make_unique<TgtQuattroProEngine>(); }, ".wb1",
                                    // "ã" and "©" are in ISO 8859-1, which gnumeric reads,
                                    // and not in 437: the notebook is written in 8859-1.
                                    "a\xc3\xa7\xc3\xa3o \xc2\xa9",
                                    TgtQuattroProEngine::kCodePageGnumeric}),
    [](const ::testing::TestParamInfo<FlatSheetCase>& info) { return info.param.name; });

}  // namespace
}  // namespace lumetra::sheet
