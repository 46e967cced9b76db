// Rows of the hostile-case table: spreadsheets that would lose text in the
// readers people open them with.

#include <algorithm>
#include <string>
#include <vector>

#include "hostile_case.h"

namespace lumetra::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// The text of the cells of `file` as gnumeric reads them, without white
// space.
std::string GnumericText(const HostileFolder& dir, const std::string& file) {
    const CliResult r = dir.Run("ssconvert", {"-T", "Gnumeric_stf:stf_assistant", "-O",
                                              "separator=| quoting-mode=never", file, "fd://1"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::string text;
    for (const char c : r.out) {
        if (c != '|' && c != ' ' && c != '\n' && c != '\r') text += c;
    }
    return text;
}

const HostileCase kSheetCases[] = {
    // Runs in faces linked for CJK and Arabic glyphs sit apart from their
    // line's other runs; a line crowded with them loses none of its text.
    {"RunsInLinkedFacesNeverShareACell",
     [](const HostileFolder& dir) {
         if (!testing::HaveTool("ssconvert"))
             GTEST_SKIP() << "ssconvert (gnumeric) reads the files";
         std::string line = "s =";
         for (int i = 0; i < 3; ++i) {
             line += " \"日本\"+\"مرحبا\"+'中'";
         }
         dir.Write("crowded.cpp", line + "\n");
         const CliResult r = dir.Cli({"convert", "--to", "wk1", "crowded.cpp"});
         ASSERT_EQ(r.status, 0) << r.err;
         std::string expected;
         for (const char c : line) {
             if (c != ' ') expected += c;
         }
         EXPECT_EQ(GnumericText(dir, "crowded.wk1"), expected);
     }},
    // A source longer than LibreOffice Calc reads of a .wk1 or .wb1 (it stops
    // at row 32768, silently) is refused, and the file of that name the
    // user had stays as it was.
    {"SheetsLongerThanCalcReadsAreRefusedAndTheOldFileKept",
     [](const HostileFolder& dir) {
         std::string text;
         for (int i = 0; i < 25000; ++i) text += "int v" + std::to_string(i) + ";\n";
         dir.Write("long.cpp", text);
         for (const char* format : {"wk1", "wb1"}) {
             SCOPED_TRACE(format);
             const std::string out = std::string("long.") + format;
             dir.Write(out, "the user's own file\n");
             const CliResult r = dir.Cli({"convert", "--to", format, "long.cpp"});
             EXPECT_EQ(r.status, 1) << r.err;
             EXPECT_TRUE(Contains(r.err, "long.cpp")) << r.err;
             EXPECT_TRUE(Contains(r.err, "holds 32768. Nothing was written.")) << r.err;
             EXPECT_EQ(dir.Read(out), "the user's own file\n");
         }
         EXPECT_EQ(dir.Leftovers(), std::vector<std::string>{});
     }},
};

INSTANTIATE_TEST_SUITE_P(Sheets, HostileCases, ::testing::ValuesIn(kSheetCases), HostileCaseName);

}  // namespace
}  // namespace lumetra::testing
