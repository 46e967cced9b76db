// The shipped schemes (data/cpp.sch, data/html.sch) loaded the way the program
// loads them, and the colouring they give to characteristic lines.
//
// Most expectations are masks: one letter per character of the line, naming
// the global text style the character's attribute uses. The looks those
// styles resolve to with the default global options are checked separately.

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/color.h"
#include "platform/font_desc.h"
#include "syntax/global_options.h"
#include "syntax/parser.h"
#include "syntax/scheme.h"

namespace {

using lumetra::platform::FontStyle;
using lumetra::platform::FontStyles;
using lumetra::platform::TColor;
using lumetra::syntax::LineState;
using lumetra::syntax::TMemoEnvOptions;
using lumetra::syntax::TSyntaxParser;
using lumetra::syntax::TSyntaxScheme;
namespace pc = lumetra::platform;

// Both scheme paths are absolute under the source tree, so the tests read the shipped files rather
// than copies.
const std::string kCppScheme = LUMETRA_SOURCE_DIR "/data/cpp.sch";
const std::string kHtmlScheme = LUMETRA_SOURCE_DIR "/data/html.sch";

// Mask letters -> global style names.
const std::map<char, std::string> kStyleOf = {
    {'_', "Whitespace"}, {'i', "Identifier"}, {'k', "Reserved words"}, {'y', "System Variable"},
    {'d', "Delimiters"}, {'c', "Comment"},    {'s', "String"},         {'n', "Integer"},
    {'f', "Float"},      {'p', "Defines"},    {'t', "Html tags"},      {'a', "Html params"},
};

// Maps a global style name back to its mask letter; any style not in kStyleOf becomes '?', so an
// unexpected style shows up as a visible mismatch in the mask.
char LetterOf(const std::string& style) {
    for (const auto& [letter, name] : kStyleOf)
        if (name == style) return letter;
    return '?';
}

// A parser with the scheme loaded by the start-up sequence, on its own copy of
// the default global options.
class Colourer {
  public:
    // parser_ is handed options_ by reference; options_ is declared first, so it is already
    // constructed when parser_ is built.
    explicit Colourer(const std::string& schemePath) : parser_(options_) {
        lumetra::syntax::LoadSchemeFile(parser_, schemePath);
    }

    TSyntaxParser& Parser() { return parser_; }

    // Colours `lines` in order, carrying the state; returns one mask per line.
    std::vector<std::string> Masks(const std::vector<std::string>& lines,
                                   std::uint32_t* endState = nullptr) {
        std::vector<std::string> masks;
        // Every call starts from state 0, so each mask case begins fresh while its lines carry
        // state from one to the next.
        std::uint32_t state = 0;
        for (const std::string& line : lines) {
            std::string attrs = TSyntaxParser::InitAttributes(line);
            // ParseLine fills attrs in place with one attribute byte per character and returns the
            // state at the end of the line, which is fed into the next line.
            state = parser_.ParseLine(line, state, attrs);
            std::string mask;
            for (char a : attrs) {
                // The byte goes through unsigned char so that attribute numbers above 127 index
                // the table instead of turning negative.
                const int n = static_cast<unsigned char>(a);
                mask += LetterOf(parser_.SyntaxScheme().AttrFor(n).GlobalAttrID);
            }
            masks.push_back(mask);
        }
        // endState is optional; callers that need to know whether a construct stays open after the
        // last line pass a pointer.
        if (endState) *endState = state;
        return masks;
    }

    // The attribute number of character `column` of the last of `lines`.
    int AttrAt(const std::vector<std::string>& lines, size_t column) {
        // The state is carried across all lines, but only the last line's attributes are kept;
        // at() throws if column lies past the end of that line.
        std::uint32_t state = 0;
        std::string attrs;
        for (const std::string& line : lines) {
            attrs = TSyntaxParser::InitAttributes(line);
            state = parser_.ParseLine(line, state, attrs);
        }
        return static_cast<unsigned char>(attrs.at(column));
    }

  private:
    // Each Colourer has its own copy of the default options, so nothing a test changes leaks into
    // another test.
    TMemoEnvOptions options_;
    TSyntaxParser parser_;
};

// Lines of one case, each with its expected mask.
struct MaskCase {
    const char* name;
    std::vector<std::pair<std::string, std::string>> lines;
};

// ExpectMasks parses a case's lines in order and compares each line's mask with the expected one,
// reporting the case name and a 1-based line number.
void ExpectMasks(Colourer& colourer, const MaskCase& c) {
    std::vector<std::string> lines;
    for (const auto& [line, mask] : c.lines) {
        // Inside a void helper a failed ASSERT returns only from this function; checking lengths
        // first makes a mistyped mask fail as a length error rather than as a confusing mismatch.
        ASSERT_EQ(line.size(), mask.size()) << c.name << ": mask length of '" << line << "'";
        lines.push_back(line);
    }
    const std::vector<std::string> got = colourer.Masks(lines);
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(got[i], c.lines[i].second)
            << c.name << ", line " << i + 1 << ": '" << lines[i] << "'";
    }
}

// A Look is the colour and font style a character is expected to show.
struct Look {
    TColor color;
    FontStyles style;
};

// Describe is used only in failure messages, showing the colour as text and the style as its raw
// bit value.
std::string Describe(const pc::FontDesc& f) {
    std::ostringstream s;
    s << pc::ColorToText(f.Color) << " style " << int(f.Style.Bits());
    return s.str();
}

// These are the looks the default global options are expected to give. For example, "int" should
// be blue bold and a string maroon.
const Look kBlueBold{pc::clBlue, FontStyle::Bold};
const Look kBlue{pc::clBlue, {}};
const Look kBlack{pc::clBlack, {}};
const Look kGrayItalic{pc::clGray, FontStyle::Italic};
const Look kMaroon{pc::clMaroon, {}};
const Look kGreen{pc::clGreen, {}};

// Every number a block refers to, with where it is used.
std::vector<std::pair<int, std::string>> ReferencedAttributes(const TSyntaxScheme& s) {
    std::vector<std::pair<int, std::string>> refs;
    for (const auto& b : s.SyntaxBlocks) {
        const std::string at = "block '" + b.Name + "' ";
        for (auto [n, what] : {std::pair{b.FIText, "FIText"},
                               {b.FIIntNum, "FIIntNum"},
                               {b.FIFloatNum, "FIFloatNum"},
                               {b.FIHexNum, "FIHexNum"},
                               {b.FIDirective, "FIDirective"},
                               {b.FISymbol, "FISymbol"},
                               {b.FIIdentifier, "FIIdentifier"}})
            if (n >= 0) refs.emplace_back(n, at + what);
        // The generic lambda accepts any of the delimiter and keyword lists, because each of their
        // items has a FontID.
        auto lists = [&](const auto& list, const char* what) {
            for (const auto& item : list)
                if (item.FontID >= 0) refs.emplace_back(item.FontID, at + what);
        };
        lists(b.SingleLineCommentDelimiters, "single-line comment");
        lists(b.MultiLineCommentDelimiters, "multi-line comment");
        lists(b.SingleLineStringDelimiters, "single-line string");
        lists(b.MultiLineStringDelimiters, "multi-line string");
        lists(b.KeywordSets, "keyword set");
    }
    return refs;
}

// Reads the whole file in binary mode. A file that cannot be opened gives an empty string, which
// the line-count assertion in ColoursTheSample then catches.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// ---- both schemes -----------------------------------------------------------

class ShippedScheme : public ::testing::TestWithParam<std::string> {};

// Runs once for each scheme: the scheme must be version 3, stay within the parser limits, and
// start with block 0.
TEST_P(ShippedScheme, LoadsWithinTheParserLimitsAndNamesOnlyDefaultStyles) {
    Colourer c(GetParam());
    const TSyntaxScheme& s = c.Parser().SyntaxScheme();
    EXPECT_EQ(s.SyntaxVersion, 3);
    // CheckSchemeLimits returns an empty string when no limit is exceeded, and otherwise a text
    // naming the problem, which EXPECT_EQ then prints.
    EXPECT_EQ(lumetra::syntax::CheckSchemeLimits(s), "");
    ASSERT_FALSE(s.SyntaxBlocks.empty());
    EXPECT_EQ(s.SyntaxBlocks[0].ID, 0);

    const TMemoEnvOptions defaults;
    std::set<int> numbers;
    for (const auto& attr : s.FontTable) {
        // The URL attribute number is reserved, so a shipped entry must never take it.
        EXPECT_NE(attr.FontID, lumetra::syntax::kUrlFontID) << "12 belongs to URLs";
        // set::insert returns false in .second when the FontID is already present, which marks a
        // duplicate.
        EXPECT_TRUE(numbers.insert(attr.FontID).second) << "duplicate FontID " << attr.FontID;
        // FindStyle returns null for a name the default global options do not define.
        EXPECT_NE(defaults.FindStyle(attr.GlobalAttrID), nullptr)
            << "attribute " << attr.FontID << " names '" << attr.GlobalAttrID << "'";
    }
    // Every number a block uses must have an entry in the font table; otherwise the parser would
    // colour with an attribute that has no style.
    for (const auto& [n, where] : ReferencedAttributes(s))
        EXPECT_TRUE(numbers.count(n)) << where << " uses attribute " << n << " with no entry";

    const int text = s.SyntaxBlocks[0].FIText;
    EXPECT_EQ(s.AttrFor(text).GlobalAttrID, "Whitespace");
    EXPECT_EQ(text, 0) << "attribute 0 is plain text, as InitAttributes fills it";
}

// A shipped attribute resolves to exactly what its global style says.
TEST_P(ShippedScheme, AttributesResolveToTheirGlobalStyles) {
    // The font the parser gives each attribute must match its global style exactly in colour and
    // style, while the face and size come from the global font for all attributes.
    Colourer c(GetParam());
    const TMemoEnvOptions defaults;
    for (const auto& attr : c.Parser().SyntaxScheme().FontTable) {
        const auto* style = defaults.FindStyle(attr.GlobalAttrID);
        ASSERT_NE(style, nullptr);
        const pc::FontDesc& font = c.Parser().GetFont(attr.FontID);
        EXPECT_EQ(font.Color, style->Font.Color) << attr.GlobalAttrID;
        EXPECT_EQ(font.Style, style->Font.Style) << attr.GlobalAttrID;
        EXPECT_EQ(font.Name, defaults.Font.Name) << attr.GlobalAttrID;
        EXPECT_EQ(font.Size, defaults.Font.Size) << attr.GlobalAttrID;
    }
}

INSTANTIATE_TEST_SUITE_P(Data, ShippedScheme, ::testing::Values(kCppScheme, kHtmlScheme),
                         [](const auto& info) {
                             // Names the two instances Cpp and Html; any path other than the C++
                             // scheme is labelled Html.
                             return info.param == kCppScheme ? std::string("Cpp")
                                                             : std::string("Html");
                         });

// ---- C and C++ --------------------------------------------------------------

TEST(ShippedCppScheme, CharactersGetTheLookOfTheDefaultStyles) {
    // Only the character at column of the last line is checked, and the earlier lines supply the
    // state, as in the block comment case.
    struct Case {
        std::vector<std::string> lines;  // the last one is looked at
        size_t column;
        Look look;
    };
    const Case cases[] = {
        {{"int x;"}, 0, kBlueBold},
        {{"int x;"}, 3, kBlack},
        {{"int x;"}, 4, kBlack},
        {{"int x;"}, 5, kBlack},
        {{"std::uint32_t v;"}, 6, kBlue},
        {{"a = 1; // note"}, 10, kGrayItalic},
        {{"/* a", "b */"}, 0, kGrayItalic},
        {{"s = \"x\";"}, 5, kMaroon},
        {{"n = 0x1F;"}, 5, kGreen},
        {{"f = 1.5e-3f;"}, 9, kGreen},
        {{"#define X 1"}, 8, kGreen},
    };
    Colourer c(kCppScheme);
    for (const Case& k : cases) {
        const pc::FontDesc& font = c.Parser().GetFont(c.AttrAt(k.lines, k.column));
        EXPECT_EQ(font.Color, k.look.color)
            << k.lines.back() << " @" << k.column << ": " << Describe(font);
        EXPECT_EQ(font.Style, k.look.style)
            << k.lines.back() << " @" << k.column << ": " << Describe(font);
    }
}

// Each mask letter names the style of one character, with '_' for whitespace. The raw-string case
// shows that "int x; // not code here" is all string while R"( is still open.
TEST(ShippedCppScheme, ColoursCharacteristicLines) {
    // clang-format off
    const MaskCase cases[] = {
        {"keywords, types and identifiers", {
            {"int x;",
             "kkk_id"},
            {"unsigned long long n = 0;",
             "kkkkkkkk_kkkk_kkkk_i_d_nd"},
            {"if (a and not b) return;",
             "kk_di_kkk_kkk_id_kkkkkkd"},
            {"std::size_t n = sizeof(int8_t);",
             "iiiddyyyyyy_i_d_kkkkkkdyyyyyydd"},
            {"_Bool restrict_ok;",
             "kkkkk_iiiiiiiiiiid"},
            {"Int INT int8 char8_t;",
             "iii_iii_iiii_kkkkkkkd"},
            {"co_await task; constexpr auto v = nullptr;",
             "kkkkkkkk_iiiid_kkkkkkkkk_kkkk_i_d_kkkkkkkd"},
        }},
        {"comments", {
            {"a /* b */ c // d",
             "i_ccccccc_i_cccc"},
            {"x /* open",
             "i_ccccccc"},
            {"still */ y;",
             "cccccccc_id"},
            {"a /= b / c;",
             "i_dd_i_d_id"},
        }},
        {"strings and characters", {
            {"x = \"a\\\"b\";",
             "i_d_ssssssd"},
            {"s = \"\\\\\"; t = 1;",
             "i_d_ssssd_i_d_nd"},
            {"c = '\\'';",
             "i_d_ssssd"},
            {"w = L\"w\" u8\"x\" u\"y\" U\"z\";",
             "i_d_ssss_sssss_ssss_ssssd"},
            {"c = u8'a' + L'b';",
             "i_d_sssss_d_ssssd"},
            {"s = \"open",
             "i_d_sssss"},
            {"int y;",
             "kkk_id"},
            {"s = \"wraps\\",
             "i_d_sssssss"},
            {"on\"; int z;",
             "sssd_kkk_id"},
        }},
        {"raw strings", {
            {"r = R\"(C:\\dir\\file)\";",
             "i_d_ssssssssssssssssd"},
            {"r = R\"(say \"hi\")\";",
             "i_d_sssssssssssssd"},
            {"r = LR\"(<b>)\" u8R\"(x)\";",
             "i_d_sssssssss_ssssssssd"},
            {"r = R\"(",
             "i_d_sss"},
            {"int x; // not code here",
             "sssssssssssssssssssssss"},
            {")\"; int y;",
             "ssd_kkk_id"},
            {"r = R\"x(one line)x\";",
             "i_d_sssssssssssssssd"},
        }},
        {"numbers", {
            {"a = 0x1F + 0XffU;",
             "i_d_nnnn_d_nnnnnd"},
            {"f = 1.5e-3f + 3.14 + 1e10;",
             "i_d_fffffff_d_ffff_d_ffffd"},
            {"u = 10ULL + 7u + 0b101 + 0B11uz;",
             "i_d_nnnnn_d_nn_d_nnnnn_d_nnnnnnd"},
            {"s = 1'000'000 + 0xDEAD'BEEFull + 0b1010'0101;",
             "i_d_nnnnnnnnn_d_nnnnnnnnnnnnnn_d_nnnnnnnnnnnd"},
            {"o = 0755 + 100ms + 2.5L;",
             "i_d_nnnn_d_nnnnn_d_ffffd"},
            {"x1 = y2;",
             "ii_d_iid"},
        }},
        {"preprocessor", {
            {"#include <cstdio>",
             "ppppppppppppppppp"},
            {"  #  define X 1",
             "__ppppppppppppp"},
            {"x #define",
             "i_diiiiii"},
            {"/* c */ #define Y",
             "ccccccc_ppppppppp"},
            {"#include <a> // why",
             "pppppppppppppcccccc"},
            {"#if A /* x */ && B",
             "ppppppcccccccppppp"},
            {"#define MAX(a, b) \\",
             "ppppppppppppppppppp"},
            {"    ((a) > (b) ? (a) : (b))",
             "ppppppppppppppppppppppppppp"},
            {"int z;",
             "kkk_id"},
        }},
    };
    // clang-format on
    Colourer c(kCppScheme);
    // One Colourer serves every case; since Masks restarts from state 0, cases do not affect each
    // other.
    for (const MaskCase& k : cases) ExpectMasks(c, k);
}

TEST(ShippedCppScheme, StateCarriesOnlyWhatContinues) {
    Colourer c(kCppScheme);
    // The returned state is a packed value; Decode pulls out StateIndex, the kind of construct
    // that continues onto the next line.
    auto stateAfter = [&](const std::vector<std::string>& lines) {
        std::uint32_t state = 0;
        c.Masks(lines, &state);
        return LineState::Decode(state).StateIndex;
    };
    EXPECT_EQ(stateAfter({"a /* b"}), lumetra::syntax::kStateMultiLineComment);
    EXPECT_EQ(stateAfter({"s = \"a\\"}), lumetra::syntax::kStateSingleLineString);
    EXPECT_EQ(stateAfter({"r = R\"("}), lumetra::syntax::kStateMultiLineString);
    EXPECT_EQ(stateAfter({"#define X \\"}), lumetra::syntax::kStateLineDirective);
    EXPECT_EQ(stateAfter({"#define X 1"}), lumetra::syntax::kStateNormal);
    // An unterminated string without a trailing backslash does not carry over, and neither does a
    // line comment that ends in a backslash.
    EXPECT_EQ(stateAfter({"s = \"a"}), lumetra::syntax::kStateNormal);
    EXPECT_EQ(stateAfter({"// c \\"}), lumetra::syntax::kStateNormal);
}

// The sample the README colours: every construct in it is closed, and its
// multi-line pieces are coloured across their lines.
TEST(ShippedCppScheme, ColoursTheSample) {
    // Splitting with getline drops the newline characters, so masks cover exactly each line's
    // visible characters.
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(LUMETRA_SOURCE_DIR "/samples/hello.cpp"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // A sample of more than 40 lines also proves the file was found and read.
    ASSERT_GT(lines.size(), 40u);

    Colourer c(kCppScheme);
    // end starts at 1, so the check against 0 shows that Masks really wrote the final state and
    // that nothing was left open.
    std::uint32_t end = 1;
    const std::vector<std::string> masks = c.Masks(lines, &end);
    EXPECT_EQ(end, 0u);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // rfind(prefix, 0) == 0 is a starts-with test; only lines with these prefixes get a
        // whole-line check.
        if (line.rfind("usage:", 0) == 0) EXPECT_EQ(masks[i], std::string(line.size(), 's'));
        if (line.rfind("                : ((v)", 0) == 0)
            EXPECT_EQ(masks[i], std::string(line.size(), 'p')) << "directive continuation";
        if (line.rfind("   several lines", 0) == 0)
            EXPECT_EQ(masks[i], std::string(line.size(), 'c')) << "comment with UTF-8 text";
    }
}

// ---- HTML -------------------------------------------------------------------

TEST(ShippedHtmlScheme, ColoursCharacteristicLines) {
    // clang-format off
    const MaskCase cases[] = {
        {"tags, attributes and values", {
            {"<p class=\"x\">text</p>",
             "tttaaaaatssst____tttt"},
            {"<BODY BGCOLOR=\"#FFFFFF\">",
             "ttttttaaaaaaatssssssssst"},
            {"<meta http-equiv=\"Content-Type\" content='text/html; charset=utf-8'>",
             "ttttttaaaaaaaaaatsssssssssssssstaaaaaaatsssssssssssssssssssssssssst"},
            {"<br /><br/>",
             "ttttttttttt"},
            {"<pre><font color=\"#0000FF\"><b>int</b></font> x;</pre>",
             "tttttttttttaaaaatssssssssstttt___ttttttttttt___tttttt"},
        }},
        {"a tag over two lines", {
            {"<a href=\"x.html\"",
             "tttaaaatssssssss"},
            {"   title=\"y\">z",
             "tttaaaaatssst_"},
        }},
        {"markup right after markup", {
            {"<b><i>x</i></b>",
             "tttttt_tttttttt"},
            {"<!-- c --><p>",
             "cccccccccc" "ttt"},
            {"<p><!-- c --></p>",
             "ttt" "cccccccccc" "tttt"},
            {"<?xml version=\"1.0\"?>",
             "tttttt" "aaaaaaa" "t" "sssss" "tt"},
        }},
        {"declarations and comments", {
            {"<![CDATA[ a < b ]]>",
             "ttttttttttttttttttt"},
            {"<!DOCTYPE html>",
             "ttttttttttttttt"},
            {"<!-- note --> after",
             "ccccccccccccc______"},
            {"x <!-- open <b>",
             "__ccccccccccccc"},
            {"still --> <i>",
             "ccccccccc_ttt"},
        }},
        {"entities", {
            {"a &lt; b &amp;&nbsp;&#60;&#x3C;",
             "__tttt___tttttttttttttttttttttt"},
            {"AT&T; &bogus; &amp",
             "__________________"},
        }},
    };
    // clang-format on
    Colourer c(kHtmlScheme);
    // The entity case shows that only well-formed, known entities are coloured: "AT&T;", "&bogus;"
    // and an "&amp" without a semicolon all stay whitespace.
    for (const MaskCase& k : cases) ExpectMasks(c, k);
}

TEST(ShippedHtmlScheme, CharactersGetTheLookOfTheDefaultStyles) {
    struct Case {
        std::string line;
        size_t column;
        Look look;
    };
    // In this line column 1 is the tag name, 3 the attribute, 10 the quoted value, 13 plain text
    // and 16 inside the &amp; entity.
    const Case cases[] = {
        {"<b class=\"k\">x &amp; y</b>", 1, kBlue},    {"<b class=\"k\">x &amp; y</b>", 3, kBlue},
        {"<b class=\"k\">x &amp; y</b>", 10, kMaroon}, {"<b class=\"k\">x &amp; y</b>", 13, kBlack},
        {"<b class=\"k\">x &amp; y</b>", 16, kBlue},   {"<!-- c -->", 5, kGrayItalic},
    };
    Colourer c(kHtmlScheme);
    for (const Case& k : cases) {
        // Each case is a single line, so it is parsed from state 0 with nothing carried in.
        const pc::FontDesc& font = c.Parser().GetFont(c.AttrAt({k.line}, k.column));
        EXPECT_EQ(font.Color, k.look.color) << k.line << " @" << k.column << ": " << Describe(font);
        EXPECT_EQ(font.Style, k.look.style) << k.line << " @" << k.column << ": " << Describe(font);
    }
}

}  // namespace
