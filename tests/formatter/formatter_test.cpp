// CodeFormatter against the clang-format program, and pieces against the
// whole file.

#include "formatter/formatter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../cli/run_cli.h"
#include "platform/paths.h"
#include "support/temp_dir.h"

namespace lumetra::formatter {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::TempDir;

// Wraps each option text as a RawOption with the origin "test", the form the formatter also
// receives from an option file.
std::vector<RawOption> Options(const std::vector<std::string>& texts) {
    std::vector<RawOption> out;
    for (const std::string& t : texts) out.push_back(RawOption{t, "test"});
    return out;
}

// Builds a formatter from the options and fails the test on any message about them, then formats
// code under the given file name. pieces turns on splitEverywhere so the file is cut at every
// allowed point, and report, when given, receives the formatter's counts.
std::string FormatWith(const std::vector<std::string>& options, const std::string& code,
                       const std::string& file = "test.cpp", bool pieces = false,
                       FormatReport* report = nullptr) {
    std::vector<std::string> messages;
    CodeFormatter formatter(Options(options), messages);
    // googletest evaluates the streamed text only when the check fails, so front() is reached only
    // when messages is non-empty.
    EXPECT_TRUE(messages.empty()) << messages.front();
    if (pieces) {
        PieceSettings s;
        s.splitEverywhere = true;
        formatter.SetPieceSettings(s);
    }
    return formatter.Format(code, file, report);
}

// A libstdc++ header of the machine: real code, a few thousand lines.
std::string LibstdcxxHeader(const std::string& name) {
    // The error_code keeps a missing /usr/include/c++ from throwing. The loop then runs zero
    // times, and the empty result makes callers skip.
    std::error_code ec;
    // Takes the first directory entry that holds bits/name. Directory order is unspecified, so
    // when several versions are installed any one of them may be picked.
    for (const auto& dir : fs::directory_iterator("/usr/include/c++", ec)) {
        const fs::path p = dir.path() / "bits" / name;
        if (fs::exists(p)) return p.string();
    }
    return {};
}

TEST(CodeFormatter, FormatsAsTheClangFormatProgramDoes) {
    const std::string header = LibstdcxxHeader("stl_list.h");
    if (header.empty()) GTEST_SKIP() << "no libstdc++ header, the real code the test formats";
    LUMETRA_REQUIRE_TOOL("clang-format", "as the program whose output the formatter must match");
    TempDir dir;
    const std::string code = platform::ReadFileBytes(header);
    // Option text follows the option file's form: the name directly followed by a quoted value,
    // with no separator.
    for (const std::string style : {"LLVM", "Google", "GNU", "Mozilla", "WebKit"}) {
        const auto expected =
            testing::RunProgram("clang-format", {"--style=" + style, header}, dir.Path());
        ASSERT_EQ(expected.status, 0) << expected.err;
        // The header's own path is passed as the file name, so the formatter and the program see
        // the same name.
        EXPECT_EQ(FormatWith({"BasedOnStyle\"" + style + "\""}, code, header), expected.out)
            << style;
    }
}

// Top-level declarations between blank lines, in namespaces, extern "C"
// blocks and conditionals: every place where a file can be cut.
const char* const kSample = R"(// A sample with every kind of context.
#ifndef SAMPLE_H
#define SAMPLE_H

#include <vector>
#include <map>
#include "local.h"
#include "support/tools.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct node { struct node *next; int value; } node_t;

int   list_length(const node_t* head);   // counts
int list_sum(const node_t *head);        /* adds */

#if defined(_WIN32)
#define EXPORT __declspec(dllexport)

#elif defined(__GNUC__)
#  define EXPORT __attribute__((visibility("default")))

#else
#define EXPORT
#endif

#ifdef __cplusplus
}
#endif

namespace lib {
namespace detail {

template <typename T> struct holder { std::vector<std::vector<T>> rows; T* first; };

inline int twice(int x) { return x*2; }

}  // namespace detail

class Widget {
 public:
  Widget(int w, int h) : width_(w), height_(h) {}
  int area() const { return width_*height_; }
 private:
  int width_, height_;
};

#if LIB_OLD_API
int legacy(int a,int b);

int legacy2(void);
#else
int modern(int a, int b);

int modern2();
#endif

enum class Colour { red, green,
  blue };

}  // namespace lib

#endif  // SAMPLE_H
)";

// For each of eleven option sets, formatting the sample in pieces must equal formatting it whole.
// More than five pieces must be reported, so the cut points are really used.
TEST(CodeFormatter, PiecesFormatAsTheWholeFileDoes) {
    const std::vector<std::vector<std::string>> styles = {
        {"BasedOnStyle\"LLVM\""},
        {"BasedOnStyle\"Google\""},
        {"BasedOnStyle\"Chromium\""},
        {"BasedOnStyle\"GNU\""},
        {"BasedOnStyle\"Mozilla\""},
        {"BasedOnStyle\"WebKit\""},
        {"BasedOnStyle\"Microsoft\""},
        {"BasedOnStyle\"LLVM\"", "IndentPPDirectives\"AfterHash\""},
        {"BasedOnStyle\"LLVM\"", "IndentPPDirectives\"BeforeHash\"", "NamespaceIndentation\"All\""},
        {"BasedOnStyle\"LLVM\"", "BreakBeforeBraces\"Allman\"", "IndentWidth4"},
        {"BasedOnStyle\"LLVM\"", "MaxEmptyLinesToKeep3",
         "AlignConsecutiveDeclarations\"Consecutive\""},
    };
    for (const auto& style : styles) {
        FormatReport report;
        const std::string whole = FormatWith(style, kSample);
        // style.back() is the last option of the set, which is enough to tell the sets apart when
        // a check fails.
        EXPECT_EQ(FormatWith(style, kSample, "sample.h", true, &report), whole) << style.back();
        EXPECT_GT(report.pieces, 5u) << style.back();
    }
    // And a real header, in pieces inside its namespace.
    const std::string header = LibstdcxxHeader("stl_list.h");
    // Without the header only the sample half of this test runs.
    if (header.empty()) return;
    const std::string code = platform::ReadFileBytes(header);
    for (const std::string style : {"LLVM", "Google"}) {
        const std::vector<std::string> options{"BasedOnStyle\"" + style + "\""};
        FormatReport report;
        EXPECT_EQ(FormatWith(options, code, header, true, &report),
                  FormatWith(options, code, header))
            << style;
        // The real header must split into more than twenty pieces in each style.
        EXPECT_GT(report.pieces, 20u) << style;
    }
}

// Seven options go in and six messages come out. IndentWidth8 is the only one accepted, and it
// gives the eight-space steps below.
TEST(CodeFormatter, OptionsItCannotTakeAreReportedAndLeftOut) {
    std::vector<std::string> messages;
    CodeFormatter formatter(
        Options({"Frobnicate1", "IndentWidth\"wide\"", "BasedOnStyle\"Nope\"", "Language\"Java\"",
                 "IndentWidth8", "ColumnLimit100000000", "UseTab\"Sometimes\""}),
        messages);
    // The messages are not in input order. The two unknown names come first, then the base style,
    // then the refused or ignored values in the order written.
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_NE(messages[0].find("unknown option \"Frobnicate1\""), std::string::npos);
    EXPECT_NE(messages[1].find("unknown option \"Language"), std::string::npos);
    EXPECT_NE(messages[2].find("unknown base style \"Nope\""), std::string::npos);
    EXPECT_NE(messages[3].find("IndentWidth refused: \"wide\" is not a whole number (allowed "
                               "0..1000)"),
              std::string::npos)
        << messages[3];
    // A width that would make clang-format build lines of a hundred million
    // blanks is refused before it gets there.
    EXPECT_NE(messages[4].find("ColumnLimit refused: 100000000 is out of range (allowed 0..10000)"),
              std::string::npos)
        << messages[4];
    EXPECT_NE(messages[5].find("value \"Sometimes\" of UseTab ignored"), std::string::npos);
    // The refused IndentWidth"wide" leaves the later IndentWidth8 in force.
    EXPECT_EQ(formatter.Format("int main(){if(1){return 0;}}\n", "a.cpp"),
              "int main() {\n        if (1) {\n                return 0;\n        }\n}\n");
}

TEST(CodeFormatter, TheBaseStyleComesFirstWhereverItIsWritten) {
    // IndentWidth8, written first, survives the Google base written after it, because the base is
    // applied first and the other options on top. The two spaces before the trailing comment come
    // from the Google base.
    EXPECT_EQ(FormatWith({"IndentWidth8", "BasedOnStyle\"Google\""}, "void f(){x(); // c\n}\n"),
              "void f() {\n        x();  // c\n}\n");
}

TEST(CodeFormatter, TakesBooleansAsOneAndZeroAndNestedOptions) {
    const std::string includes = "#include <b.h>\n#include <a.h>\n";
    // SortIncludes1 turns the boolean on, so the two includes are sorted.
    EXPECT_EQ(FormatWith({"SortIncludes1"}, includes), "#include <a.h>\n#include <b.h>\n");
    // no-SortIncludes0 leaves sorting off, so the includes keep their order.
    EXPECT_EQ(FormatWith({"no-SortIncludes0"}, includes), includes);
    // A dotted name sets one field of a nested option. With Custom braces, AfterFunction puts the
    // function's brace on its own line, while the struct's brace stays on its line.
    EXPECT_EQ(FormatWith({"BreakBeforeBraces\"Custom\"", "BraceWrapping.AfterFunction1",
                          "AllowShortFunctionsOnASingleLine\"None\""},
                         "void f() { g(); h(); }\nstruct S { int x; };\n", "a.cpp"),
              "void f()\n{\n  g();\n  h();\n}\nstruct S {\n  int x;\n};\n");
    // The value is read with its sign: an offset of -4 against an indent of 4 puts public: at
    // column 0.
    EXPECT_EQ(
        FormatWith({"AccessModifierOffset-4", "IndentWidth4"}, "class C {\npublic:\nint x;\n};\n"),
        "class C {\npublic:\n    int x;\n};\n");
}

TEST(CodeFormatter, KeepsTheFilesLineEndingInPiecesToo) {
    // The CRLF endings survive both whole-file and piece formatting, and the two blank lines
    // before int c become one.
    const std::string crlf = "int  a;\r\n\r\nint  b;\r\n\r\n\r\nint c ;\r\n";
    const std::string expected = "int a;\r\n\r\nint b;\r\n\r\nint c;\r\n";
    EXPECT_EQ(FormatWith({}, crlf), expected);
    EXPECT_EQ(FormatWith({}, crlf, "a.cpp", true), expected);
}

TEST(CodeFormatter, APieceThatWouldTakeTooLongIsLeftAsItWas) {
    std::vector<std::string> messages;
    CodeFormatter formatter({}, messages);
    // A work budget of 1 is less than even this two-line file needs. Its only piece is returned
    // untouched, with one warning naming the lines left.
    formatter.SetMaxPieceWork(1);
    FormatReport report;
    EXPECT_EQ(formatter.Format("int  x ;\nint  y ;\n", "a.cpp", &report), "int  x ;\nint  y ;\n");
    ASSERT_EQ(report.warnings.size(), 1u);
    EXPECT_NE(report.warnings[0].find("lines 1-3 left as they were"), std::string::npos);
}

TEST(CodeFormatter, AnEmptyFileStaysEmpty) {
    // An empty input yields empty output.
    EXPECT_EQ(FormatWith({}, ""), "");
}

// 3^7 combinations of branches: clang-format alone would parse the whole
// file 2187 times; in pieces each part is parsed a few times.
TEST(CodeFormatter, FormatsAFileWithThousandsOfBranchCombinationsInPieces) {
    // Builds 400 one-level functions and one function each for depths 2 to 7. Each level nests an
    // #if with an #elif and an #else, three branches, so the deepest function alone gives 3^7 =
    // 2187 combinations.
    std::string code;
    for (int depth = 1; depth <= 7; ++depth) {
        for (int copy = 0; copy < (depth == 1 ? 400 : 1); ++copy) {
            code += "int f" + std::to_string(depth * 1000 + copy) + "(int x){\n";
            for (int d = 0; d < depth; ++d) code += "#if A" + std::to_string(d) + "\n";
            code += "return x+1;\n";
            for (int d = 0; d < depth; ++d)
                code += "#elif B\nreturn x-1;\n#else\nreturn x;\n#endif\n";
            code += "}\n\n";
        }
    }
    FormatReport report;
    const std::string out = FormatWith({"BasedOnStyle\"LLVM\""}, code, "many.c", false, &report);
    // wholeFileRuns is the count estimated for the uncut file. The work done in pieces must stay
    // under 2187 × 100 = 218700.
    EXPECT_EQ(report.wholeFileRuns, 2187);
    EXPECT_GT(report.pieces, 1u);
    EXPECT_LT(report.work, 2187L * 100);
    // The first function still comes out formatted in LLVM style, with its #if kept at column 0.
    EXPECT_NE(out.find("int f1000(int x) {\n#if A0\n  return x + 1;\n"), std::string::npos);
}

TEST(CodeFormatter, DescribesItsStyle) {
    std::vector<std::string> messages;
    const CodeFormatter formatter(Options({"BasedOnStyle\"Mozilla\"", "IndentWidth3"}), messages);
    // StyleText lists the effective style: the IndentWidth set here, and a value inherited from
    // the Mozilla base.
    const std::string text = formatter.StyleText();
    EXPECT_NE(text.find("IndentWidth:     3"), std::string::npos) << text;
    EXPECT_NE(text.find("AlwaysBreakAfterReturnType: TopLevel"), std::string::npos);
}

}  // namespace
}  // namespace lumetra::formatter
