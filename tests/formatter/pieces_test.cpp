// Cutting sources into pieces: where a cut may go, and the context each
// piece carries.

#include "formatter/pieces.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumetra::formatter {
namespace {

PieceSettings Everywhere() {
    PieceSettings s;
    s.splitEverywhere = true;
    return s;
}

std::vector<std::string> Contents(std::string_view text, const PiecePlan& plan) {
    std::vector<std::string> out;
    for (const Piece& p : plan.pieces) out.emplace_back(text.substr(p.begin, p.end - p.begin));
    return out;
}

TEST(EstimateParserRuns, MultipliesTheLongestChainOfEachDepth) {
    struct Case {
        const char* text;
        long runs;
    };
    const Case cases[] = {
        {"int x;\n", 1},
        {"#if A\nint a;\n#elif B\nint b;\n#else\nint c;\n#endif\n", 3},
        // The longest chain at a depth counts, wherever it is.
        {"#if A\n#endif\n#if B\n#else\n#endif\n#if C\n#elif D\n#elif E\n#endif\n", 3},
        // Depth 0 has two branches, depth 1 three: six runs.
        {"#ifdef A\n#if B\n#elif C\n#else\n#endif\n#else\n#endif\n", 6},
        // Chains inside #if 0 count too.
        {"#if 0\n#if X\n#else\n#endif\n#endif\n", 2},
        // Directives in comments and strings are none.
        {"/*\n#if A\n#else\n#endif\n*/\nconst char* s = \"\\\n#if B\";\n", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(EstimateParserRuns(c.text), c.runs) << c.text;
}

TEST(PlanPieces, ASmallFileIsOnePiece) {
    const std::string text = "int a;\n\nint b;\n\nint c;\n";
    const PiecePlan plan = PlanPieces(text);
    ASSERT_EQ(plan.pieces.size(), 1u);
    EXPECT_EQ(plan.pieces[0].begin, 0u);
    EXPECT_EQ(plan.pieces[0].end, text.size());
    EXPECT_EQ(plan.cutPoints, 2u);
}

TEST(PlanPieces, CutsBetweenTopLevelDeclarations) {
    const std::string text =
        "int a;\n\n\nvoid f() {\n  int x;\n\n  x = 1;\n}\n\nstruct S {\n  int y;\n\n};\n";
    const PiecePlan plan = PlanPieces(text, Everywhere());
    EXPECT_EQ(Contents(text, plan),
              (std::vector<std::string>{"int a;", "void f() {\n  int x;\n\n  x = 1;\n}",
                                        "struct S {\n  int y;\n\n};\n"}));
    EXPECT_EQ(plan.pieces[1].blankLinesBefore, 2);
    EXPECT_EQ(plan.pieces[2].blankLinesBefore, 1);
    for (const Piece& p : plan.pieces) {
        EXPECT_TRUE(p.prefix.empty());
        EXPECT_TRUE(p.suffix.empty());
    }
}

// Each case holds one blank line that must not become a cut.
TEST(PlanPieces, NeverCutsWhereTheTextAroundWouldChange) {
    const char* const cases[] = {
        "void f() {\n  a();\n\n  b();\n}\n",             // inside a body
        "/* a comment\n\n   that goes on */\nint x;\n",  // inside a comment
        "const char* s = R\"x(\n\n)x\";\nint y;\n",      // inside a raw string
        "#define M(a) \\\n\nint z;\n",                   // after a continuation
        "int x;\n// about y\n\nint y;\n",                // after a comment line
        "// clang-format off\nint x;\n\nint y;\n",       // formatting is off
        "#if 0\nint x;\n\nint y;\n#endif\n",             // a branch never parsed
        "int f(int a,\n\n      int b);\n",               // inside parentheses
        "template <typename T>\n\nvoid g(T);\n",         // mid-declaration
        "struct S {\n}\n\n;\n",                          // the declaration goes on
        "using std::a;\n\nusing std::b;\n",              // using declarations sort
        "int x;\n\n}\n",                                 // unbalanced: no cut at all
        "namespace a {\n\nint x;\n}\n",                  // right after an opener
        "namespace a {\nint x;\n\n}\n",                  // right before a closer
        "int x =\n\n    5;\n",                           // inside an initialiser
        "int f(a, b)\nint a;\n\n{\n}\n",                 // before a body
    };
    for (const char* text : cases) {
        const PiecePlan plan = PlanPieces(text, Everywhere());
        EXPECT_EQ(plan.pieces.size(), 1u) << text;
    }
}

TEST(PlanPieces, ClangFormatOnEndsTheRegionWithoutCuts) {
    const std::string text = "// clang-format off\nint x;\n// clang-format on\nint y;\n\nint z;\n";
    EXPECT_EQ(PlanPieces(text, Everywhere()).pieces.size(), 2u);
}

TEST(PlanPieces, APieceInANamespaceCarriesItsOpenerAndCloser) {
    const std::string text =
        "namespace std _GLIBCXX_VISIBILITY(default)\n{\nint a;\n\nint b;\n} // namespace std\n";
    const PiecePlan plan = PlanPieces(text, Everywhere());
    ASSERT_EQ(plan.pieces.size(), 2u);
    EXPECT_EQ(plan.pieces[0].suffix, "}\n");
    EXPECT_EQ(plan.pieces[1].prefix, "namespace std _GLIBCXX_VISIBILITY(default)\n{\n");
    EXPECT_EQ(Contents(text, plan)[1], "int b;\n} // namespace std\n");
}

TEST(PlanPieces, APieceInsideConditionalsRepeatsTheirLines) {
    const std::string text =
        "#if defined(A) && \\\n    defined(B)\nint a;\n#elif C\nint c;\n\nint d;\n#endif\n";
    const PiecePlan plan = PlanPieces(text, Everywhere());
    ASSERT_EQ(plan.pieces.size(), 2u);
    EXPECT_EQ(plan.pieces[0].suffix, "#endif\n");
    // The #if with its continuation, then the branch the piece is in.
    EXPECT_EQ(plan.pieces[1].prefix, "#if defined(A) && \\\n    defined(B)\n#elif C\n");
    EXPECT_EQ(Contents(text, plan)[1], "int d;\n#endif\n");
}

// #ifdef __cplusplus / extern "C" { / #endif: the block is open only in the
// runs that take that branch, so pieces repeat the conditional around it.
TEST(PlanPieces, AnExternCOpenedInAClosedConditionalIsRepeatedWithIt) {
    const std::string text =
        "#ifdef __cplusplus\nextern \"C\" {\n#endif\nint a;\n\nint b;\n"
        "#ifdef __cplusplus\n}\n#endif\n";
    const PiecePlan plan = PlanPieces(text, Everywhere());
    ASSERT_EQ(plan.pieces.size(), 2u);
    EXPECT_EQ(plan.pieces[0].suffix, "#ifdef __cplusplus\n}\n#endif\n");
    EXPECT_EQ(plan.pieces[1].prefix, "#ifdef __cplusplus\nextern \"C\" {\n#endif\n");
}

TEST(PlanPieces, AnIncludeGuardWrapsEveryPieceWhenDirectivesAreIndented) {
    const std::string text =
        "// header\n#ifndef G_H\n#define G_H\nint a;\n\nint b;\n\nint c;\n#endif\n";
    PieceSettings s = Everywhere();
    s.indentsDirectives = true;
    const PiecePlan plan = PlanPieces(text, s);
    ASSERT_EQ(plan.pieces.size(), 3u);
    EXPECT_EQ(plan.pieces[0].prefix, "");
    EXPECT_EQ(plan.pieces[0].suffix, "#endif\n");
    EXPECT_EQ(plan.pieces[1].prefix, "#ifndef G_H\n#define G_H\n");
    EXPECT_EQ(plan.pieces[1].suffix, "#endif\n");
    EXPECT_EQ(plan.pieces[2].prefix, "#ifndef G_H\n#define G_H\n");
    EXPECT_EQ(plan.pieces[2].suffix, "");

    // Without indented directives the guard is an ordinary conditional.
    const PiecePlan plain = PlanPieces(text, Everywhere());
    EXPECT_EQ(plain.pieces[1].prefix, "#ifndef G_H\n");
    EXPECT_EQ(plain.pieces[1].suffix, "#endif\n");
}

// Without a guard in the file, a piece must not look like a guarded header.
TEST(PlanPieces, PiecesOfAnUnguardedFileCannotLookGuarded) {
    const std::string text = "int a;\n\n#ifndef X\n#define X\nint b;\n#endif\n";
    PieceSettings s = Everywhere();
    s.indentsDirectives = true;
    const PiecePlan plan = PlanPieces(text, s);
    ASSERT_EQ(plan.pieces.size(), 2u);
    EXPECT_EQ(plan.pieces[1].prefix, ";\n");
}

TEST(PlanPieces, PiecesCoverEveryLineInOrder) {
    std::string text;
    for (int i = 0; i < 50; ++i) {
        text += "#if V" + std::to_string(i % 3) + "\nint f" + std::to_string(i) +
                "() {\n  return 1;\n}\n#else\nint g();\n#endif\n\n";
    }
    const PiecePlan plan = PlanPieces(text, Everywhere());
    ASSERT_EQ(plan.pieces.size(), 50u);
    size_t at = 0;
    for (const Piece& p : plan.pieces) {
        EXPECT_EQ(text.find_first_not_of('\n', at), p.begin);
        EXPECT_LT(p.begin, p.end);
        at = p.end;
    }
    EXPECT_EQ(plan.pieces.back().end, text.size());
}

// The runs multiply over the whole file but stay small in each piece: this
// is what keeps clang-format from parsing a large file thousands of times.
TEST(PlanPieces, AFileWithManyBranchCombinationsIsCutIntoCheapPieces) {
    std::string text;
    for (int depth = 1; depth <= 6; ++depth) {
        for (int copy = 0; copy < (depth == 1 ? 1000 : 1); ++copy) {
            for (int d = 0; d < depth; ++d) text += "#if A" + std::to_string(d) + "\n";
            text += "int v" + std::to_string(depth * 10000 + copy) + ";\n";
            for (int d = 0; d < depth; ++d) text += "#elif B\n#elif C\n#endif\n";
            text += "\n";
        }
    }
    const PiecePlan plan = PlanPieces(text);
    EXPECT_EQ(plan.wholeFileRuns, 729);  // 3^6
    EXPECT_GT(plan.pieces.size(), 1u);
    long work = 0;
    for (const Piece& p : plan.pieces) work += p.runs * p.lines;
    EXPECT_LT(work, plan.wholeFileRuns * plan.lines / 10);
}

TEST(PlanPieces, CountsHowTheFileBindsPointers) {
    EXPECT_GT(PlanPieces("char *a;\nint *b;\nint* c;\n").pointerAlignmentVotes, 0);
    EXPECT_LT(PlanPieces("char* a;\nint* b = (int *)0;\nint* c;\n").pointerAlignmentVotes, 0);
    // Multiplication is no vote; macro bodies are.
    EXPECT_EQ(PlanPieces("int a = b * c;\nint d = e*f;\n").pointerAlignmentVotes, 0);
    EXPECT_GT(PlanPieces("#define NIL ((node_t *)0)\n").pointerAlignmentVotes, 0);
}

TEST(PlanPieces, TellsTemplateClosersFromShifts) {
    EXPECT_TRUE(PlanPieces("std::vector<std::vector<int>> v;\n").cpp11AngleBrackets);
    EXPECT_FALSE(PlanPieces("int x = y >> 2;\nint z = a>>b;\n").cpp11AngleBrackets);
    EXPECT_FALSE(
        PlanPieces("std::istream& operator>>(std::istream& i, T& t);\n").cpp11AngleBrackets);
    // The first parser run does not see a second branch.
    EXPECT_FALSE(PlanPieces("#if OLD\n#else\nA<B<C>> x;\n#endif\n").cpp11AngleBrackets);
}

}  // namespace
}  // namespace lumetra::formatter
