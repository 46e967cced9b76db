/*
 * Tests the syntax parser's colouring against schemes written as scheme text. The tests cover
 * C-like parameterized cases, keyword case, unusual state words, the token callback, nested
 * blocks, and decorated numbers and identifiers. Each expected Line holds the line's runs as
 * inclusive byte ranges with an attribute number, such as "2-5:2", together with the state word
 * the line ends in. The block tests also read the state word's top byte, which names one of the
 * scheme's block stacks and is 0 when none is open.
 */
#include "syntax/parser.h"

#include <gtest/gtest.h>

#include "scheme_fixture.h"

namespace lumetra::syntax {
namespace {

using testing::Colour;
using testing::Line;
using testing::ParserFor;
using testing::SchemeText;

// Attribute numbers of the C-like test scheme.
enum {
    // The FI settings and FontID values in the schemes below use these numbers.
    kText = 1,
    kComment = 2,
    kString = 3,
    kKeyword = 4,
    kInt = 5,
    kFloat = 6,
    kHex = 7,
    kDirective = 8,
    kSymbol = 9,
    kIdent = 10
};

// extra is placed before the closing end, so callers can add settings, and caseSensitive adds
// CaseSensitive = True. In the scheme text a quote inside quotes is doubled, so '''' is one quote;
// the meta symbol is a backslash.
std::string CBlock(bool caseSensitive = false, const std::string& extra = "") {
    return std::string("item\n Name = 'Default'\n ID = 0\n") +
           (caseSensitive ? " CaseSensitive = True\n" : "") + R"(
 FIText = 1
 FIIntNum = 5
 FIFloatNum = 6
 FIHexNum = 7
 FIDirective = 8
 FISymbol = 9
 FIIdentifier = 10
 UseMetaSymbol = True
 MetaSymbol = '\'
 UseSymbols = True
 UseLineDirectives = True
 LineDirectivePrefix = '#'
 UseComments = True
 UseSingleLineComments = True
 UseMultiLineComments = True
 UseStrings = True
 UseSingleLineStrings = True
 UseNumbers = True
 UsePrefixedNumbers = True
 UseIdentifiers = True
 UseKeywords = True
 SingleLineCommentDelimiters = <item FontID = 2 LeftDelimiter = '//' end>
 MultiLineCommentDelimiters = <item FontID = 2 LeftDelimiter = '/*' RightDelimiter = '*/' end>
 SingleLineStringDelimiters = <item FontID = 3 LeftDelimiter = '''' RightDelimiter = '''' end>
 NumPrefixes = <item LeftDelimiter = '0x' end>
 KeywordSets = <item FontID = 4 Name = 'kw' Keywords = 'if,int' end>
)" + extra +
           "end\n";
}

// name labels the instantiated test, and expected has one Line for each entry of lines, in order.
struct Case {
    const char* name;
    std::vector<std::string> lines;
    std::vector<Line> expected;
};

class CLikeColouring : public ::testing::TestWithParam<Case> {};

TEST_P(CLikeColouring, ColoursAndCarriesState) {
    auto parser = ParserFor(SchemeText(CBlock()));
    EXPECT_EQ(Colour(*parser, GetParam().lines), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, CLikeColouring,
    ::testing::Values(
        Case{"CommentAcrossLines",
             {"a /* b", "c */ d"},
             {{"0-0:10 1-1:1 2-5:2", 1}, {"0-3:2 4-4:1 5-5:10", 0}}},
        Case{"CommentInsideOneLine", {"/* x */y"}, {{"0-6:2 7-7:10", 0}}},
        Case{"SingleLineComment", {"x // y /*", "z"}, {{"0-0:10 1-1:1 2-8:2", 0}, {"0-0:10", 0}}},
        Case{"EscapedQuoteDoesNotEndString",
             {"x = 'a\\'b';"},
             {{"0-0:10 1-1:1 2-2:9 3-3:1 4-9:3 10-10:9", 0}}},
        Case{"DoubledEscapeEndsString", {"'a\\\\' b"}, {{"0-4:3 5-5:1 6-6:10", 0}}},
        Case{"UnterminatedStringEndsWithLine",
             {"y = 'abc", "d"},
             {{"0-0:10 1-1:1 2-2:9 3-3:1 4-7:3", 0}, {"0-0:10", 0}}},
        Case{"EscapeAtLineEndContinuesString",
             {"y = 'ab\\", "c' d"},
             {{"0-0:10 1-1:1 2-2:9 3-3:1 4-7:3", 2}, {"0-1:3 2-2:1 3-3:10", 0}}},
        Case{"EmptyLinePassesStateOn", {"'ab\\", "", "c'"}, {{"0-3:3", 2}, {"", 2}, {"0-1:3", 0}}},
        Case{"QuoteAtLineEndIsAStringToken", {"x '"}, {{"0-0:10 1-1:1 2-2:3", 0}}},
        Case{"KeywordsIgnoreCase",
             {"INT If int iff"},
             {{"0-2:4 3-3:1 4-5:4 6-6:1 7-9:4 10-10:1 11-13:10", 0}}},
        Case{"DirectiveAfterBlanks", {"  #include x"}, {{"0-1:1 2-11:8", 0}}},
        Case{"DirectiveAfterIdentifierIsNot", {"x #include"}, {{"0-0:10 1-1:1 2-2:9 3-9:10", 0}}},
        Case{"DirectiveAfterComment", {"/* c */ #define"}, {{"0-6:2 7-7:1 8-14:8", 0}}},
        Case{"DirectiveContinues",
             {"#define A \\", "  B", "C"},
             {{"0-10:8", 4}, {"0-2:8", 0}, {"0-0:10", 0}}},
        Case{"CommentInsideDirective", {"#if /* x */ y"}, {{"0-3:8 4-10:2 11-12:8", 0}}},
        Case{"CommentOpenedInDirective",
             {"#if x /* y", "z */ w"},
             {{"0-5:8 6-9:2", 1}, {"0-3:2 4-4:1 5-5:10", 0}}},
        Case{"PrefixedHexIsOneToken", {"0x1F"}, {{"0-3:7", 0}}},
        Case{"PrefixedDecimalStaysInteger", {"0x10"}, {{"0-3:5", 0}}},
        Case{"PrefixWithoutNumberIsSymbol", {"0xZ"}, {{"0-1:9 2-2:10", 0}}},
        Case{"Numbers",
             {"42 1.5e-3 1e 7."},
             {{"0-1:5 2-2:1 3-8:6 9-9:1 10-10:5 11-11:10 12-12:1 13-14:6", 0}}},
        Case{"SymbolRuns", {"a+=b;"}, {{"0-0:10 1-2:9 3-3:10 4-4:9", 0}}},
        Case{"EveryByteColoured",
             {std::string("\x01x\xC3\xA9\x7F", 5)},
             {{"0-0:1 1-1:10 2-3:1 4-4:9", 0}}}),
    [](const auto& info) { return info.param.name; });

// With CaseSensitive, only lowercase "int" matches the keyword set; "INT" and "If" become
// identifiers.
TEST(Parser, CaseSensitiveBlockKeepsKeywordCase) {
    auto parser = ParserFor(SchemeText(CBlock(true)));
    EXPECT_EQ(Colour(*parser, {"INT If int"}),
              (std::vector<Line>{{"0-2:10 3-3:1 4-5:10 6-6:1 7-9:4", 0}}));
}

TEST(Parser, EmptyLineReturnsStateUnchanged) {
    auto parser = ParserFor(SchemeText(CBlock()));
    std::string attrs;
    EXPECT_EQ(parser->ParseLine("", 0x12345678u, attrs), 0x12345678u);
}

TEST(Parser, StateWordOutsideTheTablesIsSafe) {
    auto parser = ParserFor(SchemeText(CBlock()));
    // For each state word tried, every byte must still be written; the 0xEE fill shows any byte
    // left untouched.
    for (std::uint32_t state : {0xFFFFFFFFu, 0x00000163u, 0x7F3F02FFu, 0x000003FFu}) {
        std::string line = "abc /* 'x' */ 12";
        std::string attrs(line.size(), '\xEE');
        parser->ParseLine(line, state, attrs);
        EXPECT_EQ(attrs.find('\xEE'), std::string::npos) << std::hex << state;
    }
}

TEST(Parser, OnGetTokenJoinsPiecesOfAString) {
    auto parser = ParserFor(SchemeText(CBlock()));
    std::vector<std::pair<int, std::string>> tokens;
    // The string with an escaped quote must arrive as one token, not split at the backslash.
    parser->OnGetToken = [&](int id, const std::string& s) { tokens.emplace_back(id, s); };
    Colour(*parser, {"x 'a\\'b'"});
    EXPECT_EQ(
        tokens,
        (std::vector<std::pair<int, std::string>>{
            {kTokenIdentifier, "x"}, {kTokenText, " "}, {kTokenSingleLineString, "'a\\'b'"}}));
}

// ---- blocks --------------------------------------------------------------------------

// Root plus a tag block entered after '<' and left before '>' (delimiters
// coloured by the root), and an array block whose brackets are its own.
std::string BlockScheme(const std::string& tagRight = "'>'") {
    // Tag (ID 1) colours its inside 20 and Array (ID 2) colours its inside 30, both with the root
    // as parent. tagRight lets a test give an empty right delimiter.
    return SchemeText(R"(
item
 Name = 'Default'
 ID = 0
 FIText = 1
 FISymbol = 9
 FIIdentifier = 10
 UseSymbols = True
 UseIdentifiers = True
end
item
 Name = 'Tag'
 ID = 1
 ParentID = 0
 FIText = 20
 BlockDelimiters = <item LeftDelimiter = '<' RightDelimiter = )" +
                      tagRight + R"( end>
end
item
 Name = 'Array'
 ID = 2
 ParentID = 0
 FIText = 30
 BlockDelimiters = <item LeftDelimiter = '[' RightDelimiter = ']' DelimitersArePartOfBlock = True end>
end
)");
}

TEST(ParserBlocks, LookBackBlockLeavesDelimitersToParent) {
    auto parser = ParserFor(BlockScheme());
    // '<' and '>' are root symbols (9); only b takes the tag's 20.
    EXPECT_EQ(Colour(*parser, {"a<b>c"}),
              (std::vector<Line>{{"0-0:10 1-1:9 2-2:20 3-3:9 4-4:10", 0}}));
}

TEST(ParserBlocks, ForwardBlockOwnsItsDelimiters) {
    auto parser = ParserFor(BlockScheme());
    // The brackets go with the array's inside: 2-4 covers "[b]" in 30.
    EXPECT_EQ(Colour(*parser, {"a [b] c"}),
              (std::vector<Line>{{"0-0:10 1-1:1 2-4:30 5-5:1 6-6:10", 0}}));
}

TEST(ParserBlocks, BlockCarriesOverLinesAndEqualNestingsShareAStack) {
    auto parser = ParserFor(BlockScheme());
    auto lines = ColourLines(*parser, {"x<a", "b>y", "<c", "d>", "[<", ">]"});
    EXPECT_EQ(FormatRuns(lines[1].attrs), "0-0:20 1-1:9 2-2:10");
    // The first text line leaves the tag open on a nonzero stack, and the second closes it. The
    // third opens it again at the same nesting and gets the same stack.
    const int tagStack = static_cast<int>(lines[0].state >> 24);
    EXPECT_NE(tagStack, 0);
    EXPECT_EQ(lines[1].state >> 24, 0u);
    EXPECT_EQ(static_cast<int>(lines[2].state >> 24), tagStack);
    // '<' inside the array block opens nothing: only the root has the tag as child.
    EXPECT_NE(lines[4].state >> 24, 0u);
    EXPECT_EQ(FormatRuns(lines[5].attrs), "0-1:30");
    EXPECT_EQ(lines[5].state >> 24, 0u);
    // There are three stacks in all: the starting one, the tag's and the array's. The re-opened
    // tag added none.
    EXPECT_EQ(parser->SyntaxScheme().BlockStacks().size(), 3u);
}

TEST(ParserBlocks, BlockWithoutRightDelimiterLastsToTheEnd) {
    auto parser = ParserFor(BlockScheme("''"));
    // With an empty right delimiter, '>' closes nothing, so the tag runs on through c and into the
    // next line.
    EXPECT_EQ(Colour(*parser, {"a<b>c", "d"}),
              (std::vector<Line>{{"0-0:10 1-1:9 2-4:20", 0}, {"0-0:20", 0}}));
}

TEST(ParserBlocks, BlockThatReentersItselfStops) {
    // The root is its own parent and re-opens after every '(': without a stop
    // it would be entered again and again at the same position.
    auto parser = ParserFor(SchemeText(R"(
item
 Name = 'Default'
 ID = 0
 ParentID = 0
 FIText = 1
 BlockDelimiters = <item LeftDelimiter = '(' RightDelimiter = ')' end>
end
)"));
    // Each of the 300 '(' must come out coloured as root text, and the call must return.
    std::string line(300, '(');
    std::string attrs(line.size(), '\xEE');
    const std::uint32_t state = parser->ParseLine(line, 0, attrs);
    EXPECT_EQ(attrs, std::string(line.size(), '\x01'));
    // Nesting deeper than the state word can name is refused, not wrapped.
    EXPECT_LE(parser->SyntaxScheme().BlockStacks().size(), static_cast<size_t>(kMaxBlockStacks));
    EXPECT_LT(state >> 24, static_cast<std::uint32_t>(kMaxBlockStacks));
}

TEST(ParserBlocks, ResetForgetsStacks) {
    auto parser = ParserFor(BlockScheme());
    // Opening the tag adds a second stack; Reset leaves only the first.
    Colour(*parser, {"<a"});
    EXPECT_EQ(parser->SyntaxScheme().BlockStacks().size(), 2u);
    parser->Reset();
    EXPECT_EQ(parser->SyntaxScheme().BlockStacks().size(), 1u);
}

// ---- decorated numbers and identifiers ------------------------------------------------

TEST(ParserDecorations, SuffixesPrefixPairsAndIdentifierDecorations) {
    auto parser = ParserFor(SchemeText(R"(
item
 Name = 'Default'
 ID = 0
 FIText = 1
 FIIntNum = 5
 FIFloatNum = 6
 FIHexNum = 7
 FISymbol = 9
 FIIdentifier = 10
 UseSymbols = True
 UseIdentifiers = True
 UseNumbers = True
 UseSuffixedNumbers = True
 UseMultipleNumSuffixes = True
 UsePrefixedSuffixedNumbers = True
 UsePrefixedIdentifiers = True
 UseSuffixedIdentifiers = True
 UseKeywords = True
 NumSuffixes = <item LeftDelimiter = 'u' end item LeftDelimiter = 'l' end>
 NumPrefixesSuffixes = <item LeftDelimiter = '$' RightDelimiter = 'h' end>
 IdentPrefixes = <item LeftDelimiter = '@' end>
 IdentSuffixes = <item LeftDelimiter = '?' end>
 KeywordSets = <item FontID = 4 Keywords = '@if' end>
end
)"));
    // Reading the runs: "10ul" is one integer with two suffixes, and "1.5l" is a suffixed float.
    // "$1Fh" is a hex number between its prefix and suffix (12-15:7), while "@x" and "y?" are
    // identifiers with their decorations. "@if" is a keyword because the set lists it with its
    // prefix. In "@1", the '@' is a lone symbol (27) and 1 is an integer.
    EXPECT_EQ(
        Colour(*parser, {"10ul 1.5l 7 $1Fh @x y? @if @1"}),
        (std::vector<Line>{{"0-3:5 4-4:1 5-8:6 9-9:1 10-10:5 11-11:1 12-15:7 16-16:1 "
                            "17-18:10 19-19:1 20-21:10 22-22:1 23-25:4 26-26:1 27-27:9 28-28:5",
                            0}}));
}

}  // namespace
}  // namespace lumetra::syntax
