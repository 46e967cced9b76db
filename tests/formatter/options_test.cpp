// The formatter's command line and option file.

#include "formatter/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.h"

namespace lumetra::formatter {
namespace {

using lumetra::testing::TempDir;

TEST(ParseOptionFile, TakesTheItemsOfTheListRoad) {
    FormatterJob job;
    // In an option file, -bak- turns backups on, and -file- lines add paths in the order written,
    // even with a leading blank. Every other line starting with a dash becomes an option without
    // its dash, with the file name and 1-based line as its origin.
    ParseOptionFile(
        "-bak-\r\n -file-\"/tmp/b b.cpp\"\r\n -file-\"/tmp/a.cpp\"\r\n\r\n-IndentWidth4\r\n"
        "-no-SortIncludes0\r\n-BasedOnStyle\"LLVM\"\r\n",
        "x.cfg", job);
    EXPECT_TRUE(job.backup);
    EXPECT_EQ(job.files, (std::vector<std::string>{"/tmp/b b.cpp", "/tmp/a.cpp"}));
    ASSERT_EQ(job.options.size(), 3u);
    EXPECT_EQ(job.options[0].text, "IndentWidth4");
    EXPECT_EQ(job.options[0].origin, "x.cfg:5");
    EXPECT_EQ(job.options[1].text, "no-SortIncludes0");
    // The options keep the file's order: the base style, written last, stays last here.
    EXPECT_EQ(job.options[2].text, "BasedOnStyle\"LLVM\"");
    EXPECT_TRUE(job.messages.empty());
}

TEST(ParseOptionFile, ReportsWhatItIgnores) {
    FormatterJob job;
    // Three ignored lines, each reported with a message: a line that is no option, a nested
    // -in_cfg-, and a -file- with an empty path.
    ParseOptionFile("garbage\n-in_cfg-\"other.cfg\"\n-file-\"\"\n", "x.cfg", job);
    EXPECT_TRUE(job.options.empty());
    EXPECT_TRUE(job.files.empty());
    ASSERT_EQ(job.messages.size(), 3u);
    EXPECT_EQ(job.messages[0], "x.cfg:1: not an option, ignored: garbage");
    EXPECT_NE(job.messages[1].find("-in_cfg- inside an option file"), std::string::npos);
    EXPECT_NE(job.messages[2].find("without a path"), std::string::npos);
}

TEST(ParseOptionFile, APathMayHoldQuotes) {
    FormatterJob job;
    ParseOptionFile(" -file-\"/tmp/say \"hi\".cpp\"\n", "x.cfg", job);
    // Only the outer quotes are removed; the inner pair stays in the path.
    EXPECT_EQ(job.files, std::vector<std::string>{"/tmp/say \"hi\".cpp"});
}

TEST(ParseCommandLine, ReadsTheOptionFileAndPutsCommandLineOptionsLast) {
    TempDir dir;
    const std::string cfg = dir / "s.cfg";
    std::ofstream(cfg) << "\r\n-IndentWidth4\r\n -file-\"" + (dir / "a.cpp") + "\"\r\n";
    // Files named on the command line come before those of the option file. Options from the
    // command line go after the file's, so they are applied after it.
    const FormatterJob job =
        ParseCommandLine({"-ColumnLimit100", "-in_cfg-" + cfg, "-file-" + (dir / "w.cpp")});
    EXPECT_EQ(job.configFile, cfg);
    EXPECT_EQ(job.files, (std::vector<std::string>{dir / "w.cpp", dir / "a.cpp"}));
    ASSERT_EQ(job.options.size(), 2u);
    EXPECT_EQ(job.options[0].text, "IndentWidth4");
    EXPECT_EQ(job.options[1].text, "ColumnLimit100");
    // With no -bak- anywhere, backups stay off.
    EXPECT_FALSE(job.backup);
}

TEST(ParseCommandLine, AMissingOptionFileIsReportedAndTheFilesStay) {
    // A bare argument is taken as a file. The unknown switch and the unreadable option file each
    // add a message, the unknown argument reported first although it is written last.
    const FormatterJob job = ParseCommandLine({"-in_cfg-/no/such.cfg", "a.cpp", "--frobnicate"});
    EXPECT_EQ(job.files, std::vector<std::string>{"a.cpp"});
    ASSERT_EQ(job.messages.size(), 2u);
    EXPECT_NE(job.messages[0].find("unknown argument --frobnicate"), std::string::npos);
    EXPECT_NE(job.messages[1].find("/no/such.cfg"), std::string::npos);
}

// A file named twice would get a second backup holding the first result.
TEST(ParseCommandLine, NamesOfOneFileCountOnce) {
    TempDir dir;
    std::ofstream(dir / "a.cpp") << "int x;\n";
    std::filesystem::create_symlink(dir / "a.cpp", dir / "link.cpp");
    // One file is named three ways: plainly, through ./ and through a symlink. Only the first
    // spelling stays, and -bak- counts even when written last.
    const FormatterJob job = ParseCommandLine(
        {dir / "a.cpp", "-file-" + dir.Path() + "/./a.cpp", dir / "link.cpp", "-bak-"});
    EXPECT_EQ(job.files, std::vector<std::string>{dir / "a.cpp"});
    EXPECT_TRUE(job.backup);
}

TEST(SplitOption, TakesTheLongestKnownNameAndTheValueAsWritten) {
    // SplitOption picks the longest known name the text starts with, so IndentWidth4 matches
    // IndentWidth, not Indent. The rest of the text is the value, with surrounding double quotes
    // removed and quoted set, and a no- prefix sets negated.
    const std::vector<std::string> known = {"IndentWidth",
                                            "Indent",
                                            "SortIncludes",
                                            "BasedOnStyle",
                                            "Cpp11BracedListStyle",
                                            "AccessModifierOffset",
                                            "BraceWrapping.AfterFunction"};
    struct Case {
        std::string text;
        std::string name;
        std::string value;
        bool quoted;
        bool negated;
    };
    // SortIncludesTrue keeps "True" as written rather than turning it into 1. An empty pair of
    // quotes gives an empty value that is still quoted.
    const Case cases[] = {
        {"IndentWidth4", "IndentWidth", "4", false, false},
        {"no-SortIncludes0", "SortIncludes", "0", false, true},
        {"SortIncludes1", "SortIncludes", "1", false, false},
        {"BasedOnStyle\"LLVM\"", "BasedOnStyle", "LLVM", true, false},
        {"Cpp11BracedListStyle1", "Cpp11BracedListStyle", "1", false, false},
        {"AccessModifierOffset-4", "AccessModifierOffset", "-4", false, false},
        {"BraceWrapping.AfterFunction1", "BraceWrapping.AfterFunction", "1", false, false},
        {"SortIncludesTrue", "SortIncludes", "True", false, false},
        {"BasedOnStyle\"\"", "BasedOnStyle", "", true, false},
    };
    for (const Case& c : cases) {
        StyleOption o;
        ASSERT_TRUE(SplitOption(RawOption{c.text, "t"}, known, o)) << c.text;
        EXPECT_EQ(o.name, c.name) << c.text;
        EXPECT_EQ(o.value, c.value) << c.text;
        EXPECT_EQ(o.quoted, c.quoted) << c.text;
        EXPECT_EQ(o.negated, c.negated) << c.text;
    }
    StyleOption o;
    // An unknown name fails but still leaves the whole text in name, for the message that reports
    // it.
    EXPECT_FALSE(SplitOption(RawOption{"Frobnicate3", "t"}, known, o));
    EXPECT_EQ(o.name, "Frobnicate3");
}

// NumericValueProblem returns an empty string for a value in range, and otherwise the text of the
// refusal. Each numeric option has its own inclusive range, and some ranges allow negatives.
TEST(NumericValueProblem, RefusesValuesOutsideTheirRangeAndNamesIt) {
    struct Case {
        std::string name;
        std::string value;
        std::string problem;
    };
    // +8 passes with its sign. A number too long for any integer type counts as out of range, not
    // as no number. 1000 and 10000 pass, so the limits are inclusive.
    const Case cases[] = {
        {"IndentWidth", "4", ""},
        {"IndentWidth", "+8", ""},
        {"IndentWidth", "1000", ""},
        {"IndentWidth", "1001", "1001 is out of range (allowed 0..1000)"},
        {"IndentWidth", "100000000", "100000000 is out of range (allowed 0..1000)"},
        {"IndentWidth", "-1", "-1 is out of range (allowed 0..1000)"},
        {"IndentWidth", "99999999999999999999999",
         "99999999999999999999999 is out of range (allowed 0..1000)"},
        {"IndentWidth", "4x", "\"4x\" is not a whole number (allowed 0..1000)"},
        {"ColumnLimit", "10000", ""},
        {"ColumnLimit", "10001", "10001 is out of range (allowed 0..10000)"},
        {"TabWidth", "0", "0 is out of range (allowed 1..1000)"},
        {"AccessModifierOffset", "-4", ""},
        {"PPIndentWidth", "-1", ""},
        {"SpacesInLineCommentPrefix.Maximum", "-1", ""},
        {"PenaltyExcessCharacter", "1000000", ""},
        {"PenaltyExcessCharacter", "1000001", "1000001 is out of range (allowed 0..1000000)"},
        {"BasedOnStyle", "100000000", ""},  // no number: no range
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NumericValueProblem(c.name, c.value), c.problem) << c.name << " " << c.value;
    }
}

}  // namespace
}  // namespace lumetra::formatter
