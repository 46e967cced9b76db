/*
 * Tests reading the text notation of syntax schemes into TSyntaxScheme, and the helpers around it:
 * char-set text in both directions, value notation, tolerance of bad property values, error
 * messages with line numbers, loading files, size limits, and model operations such as upgrading,
 * Clear and Assign. Most tests feed ReadSchemeText with text built by SchemeText or BlockWith and
 * check fields of the result. File tests write into the folder FolderTest provides and go through
 * LoadSchemeFile or LoadFromFile, checking both the exception thrown and that the scheme held
 * before is left in place.
 */
#include "syntax/scheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/error.h"
#include "scheme_fixture.h"
#include "support/folder_test.h"
#include "syntax/charset.h"
#include "syntax/parser.h"

namespace lumetra::syntax {
namespace {

using platform::FontStyle;
using testing::SchemeText;

// ---- char-set text ------------------------------------------------------------------

CharSet Set(std::string_view chars) {
    // Holds exactly the given characters, for comparing against parse results.
    CharSet s;
    s.AddAll(chars);
    return s;
}

TEST(CharSetText, ParsesEscapesAndRanges) {
    struct {
        const char* text;
        CharSet expected;
    } cases[] = {
        {"\\-a-z", Set("-abcdefghijklmnopqrstuvwxyz")},
        {"z-a", Set("z")},
        {"\\\\", Set("\\")},
        {"a-c-e", Set("abcde")},  // a range's end does not become the previous character
        {"", CharSet{}},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseCharSet(c.text), c.expected) << c.text;

    // Built with an explicit length so the leading NUL is kept; a dash with nothing after it still
    // leaves the NUL in the set.
    CharSet trailing = ParseCharSet(std::string("\0-", 2));
    EXPECT_TRUE(trailing.Has(0));
}

TEST(CharSetText, FormatsRunsAndRoundTrips) {
    // Consecutive characters are written as ranges and a dash is written escaped, so -./ comes out
    // as \--/; the loop then checks that parsing the formatted text gives back the same set, bytes
    // above 127 included.
    EXPECT_EQ(FormatCharSet(DefaultFirstIdentChars()), "A-Z_a-z");
    EXPECT_EQ(FormatCharSet(DefaultOtherIdentChars()), "0-9A-Z_a-z");
    EXPECT_EQ(FormatCharSet(Set("-./")), "\\--/");
    for (const char* chars : {"-./", "\\", "-", "abcxyz\\-", "\x80\xff\x01 "}) {
        const CharSet s = Set(chars);
        EXPECT_EQ(ParseCharSet(FormatCharSet(s)), s) << chars;
    }
}

// ---- reading scheme text ---------------------------------------------------------------

TEST(SchemeReader, ReadsTheExampleScheme) {
    TSyntaxScheme s;
    ReadSchemeText(R"(object Holder: THolder
  P.Name = 'Example'
  P.SyntaxBlocks = <
    item
      Name = 'Default'
      ID = 0
      FIText = 0
      UseComments = True
      UseSingleLineComments = True
      SingleLineCommentDelimiters = <
        item
          FontID = 1
          LeftDelimiter = '//'
        end>
    end>
  P.FontTable = <
    item
      FontID = 0
      GlobalAttrID = 'Whitespace'
      Font.Color = clWindowText
    end
    item
      FontID = 1
      GlobalAttrID = 'Comment'
      Font.Style = [fsItalic]
    end>
  P.SyntaxVersion = 3
end
)",
                   s);
    EXPECT_EQ(s.Name, "Example");
    ASSERT_EQ(s.SyntaxBlocks.size(), 1u);
    const auto& b = s.SyntaxBlocks[0];
    EXPECT_EQ(b.Name, "Default");
    EXPECT_EQ(b.FIText, 0);
    EXPECT_TRUE(b.UseComments && b.UseSingleLineComments);
    ASSERT_EQ(b.SingleLineCommentDelimiters.size(), 1u);
    EXPECT_EQ(b.SingleLineCommentDelimiters[0].LeftDelimiter, "//");
    EXPECT_EQ(b.SingleLineCommentDelimiters[0].FontID, 1);
    ASSERT_EQ(s.FontTable.Count(), 2);
    EXPECT_EQ(s.FontTable[0].FontID, 0);
    EXPECT_EQ(s.FontTable[0].Font.Color, platform::clWindowText);
    EXPECT_EQ(s.FontTable[1].Font.Style, platform::FontStyles(FontStyle::Italic));
    EXPECT_EQ(s.SyntaxVersion, 3);
}

std::string BlockWith(const std::string& props) {
    // One block item with ID 0 and the given properties, in a scheme with no font table.
    return SchemeText("item\n ID = 0\n" + props + "\nend\n");
}

TEST(SchemeReader, ValueNotation) {
    TSyntaxScheme s;
    // Strings double a quote to hold one, and join #n character codes and further strings with +,
    // even across lines; #$ takes a hex code, so the name reads it's, tab, x, y, A, B. $ also
    // marks hex integers, giving FIText 10, and true, TRUE, ITEM and END show that keywords and
    // property names ignore case.
    ReadSchemeText(BlockWith(R"(
      Name = 'it''s'#9'x' + 'y'
        + #65#$42
      LineDirectivePrefix = #35
      FIText = $0A
      FIIntNum = -1
      CASESENSITIVE = true
      usemetasymbol = TRUE
      MetaSymbol = '\'
      FirstIdentChars = 'a-z\-'
      OtherIdentChars = '0-9a-z'
      KeywordSets = <
        ITEM [0]
          Keywords = 'if,int "a b"'
        END
        item [7]
        end>)"),
                   s);
    const auto& b = s.SyntaxBlocks[0];
    EXPECT_EQ(b.Name, "it's\txyAB");
    EXPECT_EQ(b.LineDirectivePrefix, "#");
    EXPECT_EQ(b.FIText, 10);
    EXPECT_EQ(b.FIIntNum, -1);
    EXPECT_TRUE(b.CaseSensitive);
    EXPECT_TRUE(b.UseMetaSymbol);
    EXPECT_EQ(b.MetaSymbol, '\\');
    EXPECT_EQ(FormatCharSet(b.FirstIdentChars), "\\-a-z");
    EXPECT_EQ(FormatCharSet(b.OtherIdentChars), "0-9a-z");
    ASSERT_EQ(b.KeywordSets.size(), 2u);
    // Keywords split at commas and spaces, with double quotes keeping a b as one keyword.
    EXPECT_EQ(SplitCommaText(b.KeywordSets[0].Keywords),
              (std::vector<std::string>{"if", "int", "a b"}));
}

TEST(SchemeReader, ColoursCharsetsPitchAndHeight) {
    TSyntaxScheme s;
    // Charset and colour names match ignoring case, as russian_charset and CLMONEYGREEN show, and
    // Font.Height -13 becomes a point size: 13 × 72 / 96 = 9.75, which comes out as 10.
    ReadSchemeText(SchemeText("", R"(
      item
        Font.Color = clRed
        BackColor = $FF000005
        Font.Charset = russian_charset
        Font.Pitch = fpFixed
        Font.Height = -13
        Font.Name = 'Courier New'
      end
      item
        Font.Color = -16777208
        BackColor = CLMONEYGREEN
        Font.Charset = 238
        Font.Size = 12
      end)"),
                   s);
    ASSERT_EQ(s.FontTable.Count(), 2);
    EXPECT_EQ(s.FontTable[0].Font.Color, platform::clRed);
    EXPECT_EQ(s.FontTable[0].BackColor, platform::clWindow);
    EXPECT_EQ(s.FontTable[0].Font.Charset, 204);
    EXPECT_EQ(s.FontTable[0].Font.Pitch, platform::FontPitch::fpFixed);
    EXPECT_EQ(s.FontTable[0].Font.Size, 10);  // 13 px at 96 ppi
    EXPECT_EQ(s.FontTable[1].Font.Color, platform::clWindowText);
    EXPECT_EQ(s.FontTable[1].BackColor, platform::clMoneyGreen);
    EXPECT_EQ(s.FontTable[1].Font.Charset, 238);
    EXPECT_EQ(s.FontTable[1].Font.Size, 12);
}

TEST(SchemeReader, WrongKindOrUnknownValuesSkipOnlyTheirProperty) {
    TSyntaxScheme s;
    // Each value of the wrong kind or an unknown spelling leaves just that field at its default:
    // -1 for FIText and ParentID, false for UseComments and UseNumbers, NUL for a two-character
    // MetaSymbol. Reading goes on past unknown properties, binary and float values, so Name still
    // becomes 'kept'. Inside a collection item the bad fields default while UseToken is still
    // read.
    ReadSchemeText(BlockWith(R"(
      FIText = 'abc'
      FIIntNum = 5
      UseComments = 5
      UseStrings = True
      UseNumbers = Maybe
      UseSymbols = True
      MetaSymbol = 'ab'
      ParentID = clRed
      NoSuchProperty = (1 2 'x')
      Binary = {0A0B}
      Float = 1.5e3
      Name = 'kept'
      KeywordSets = 'not a collection'
      SingleLineCommentDelimiters = <item LeftDelimiter = 5 FontID = 'x' UseToken = False end>)"),
                   s);
    const auto& b = s.SyntaxBlocks[0];
    EXPECT_EQ(b.FIText, -1);
    EXPECT_EQ(b.FIIntNum, 5);
    EXPECT_FALSE(b.UseComments);
    EXPECT_TRUE(b.UseStrings);
    EXPECT_FALSE(b.UseNumbers);
    EXPECT_TRUE(b.UseSymbols);
    EXPECT_EQ(b.MetaSymbol, '\0');
    EXPECT_EQ(b.ParentID, -1);
    EXPECT_EQ(b.Name, "kept");
    EXPECT_TRUE(b.KeywordSets.empty());
    ASSERT_EQ(b.SingleLineCommentDelimiters.size(), 1u);
    EXPECT_EQ(b.SingleLineCommentDelimiters[0].LeftDelimiter, "");
    EXPECT_EQ(b.SingleLineCommentDelimiters[0].FontID, -1);
    EXPECT_FALSE(b.SingleLineCommentDelimiters[0].UseToken);

    TSyntaxScheme f;
    // One unknown member, fsBogus, empties the whole style set and drops fsBold as well; unknown
    // colour and charset names leave a default FontDesc's colour and charset 1.
    ReadSchemeText(SchemeText("", R"(
      item
        Font.Color = clNoSuchColour
        Font.Style = [fsBold, fsBogus]
        Font.Charset = NO_CHARSET
        Font.Pitch = fpWide
        GlobalAttrID = 'Comment'
      end)"),
                   f);
    EXPECT_EQ(f.FontTable[0].Font.Color, platform::FontDesc{}.Color);
    EXPECT_TRUE(f.FontTable[0].Font.Style.Empty());
    EXPECT_EQ(f.FontTable[0].Font.Charset, 1);
    EXPECT_EQ(f.FontTable[0].GlobalAttrID, "Comment");
}

// Both a missing SyntaxBlocks and an empty collection leave one block named Default with ID 0.
TEST(SchemeReader, EmptyOrMissingBlocksKeepTheDefaultBlock) {
    for (const std::string& text :
         {SchemeText(""), std::string("object H: T\n P.SyntaxBlocks = <>\nend")}) {
        TSyntaxScheme s;
        ReadSchemeText(text, s);
        ASSERT_EQ(s.SyntaxBlocks.size(), 1u);
        EXPECT_EQ(s.SyntaxBlocks[0].Name, "Default");
        EXPECT_EQ(s.SyntaxBlocks[0].ID, 0);
    }
}

TEST(SchemeReader, FontIDsOfItemsWithoutOne) {
    TSyntaxScheme s;
    // Items without a FontID get a number no other item uses, starting at 1 and skipping 12; the
    // last one gets 14 because by then every number from 0 to 13 except 12 is taken.
    std::string fonts = "item end\n";  // gets 1, not 0
    for (int i = 2; i <= 11; ++i) fonts += "item FontID = " + std::to_string(i) + " end\n";
    fonts += "item end\n";  // 12 is the URL number: 13
    fonts += "item FontID = 0 end\nitem end\n";
    ReadSchemeText(SchemeText("", fonts), s);
    ASSERT_EQ(s.FontTable.Count(), 14);
    EXPECT_EQ(s.FontTable[0].FontID, 1);
    EXPECT_EQ(s.FontTable[11].FontID, 13);
    EXPECT_EQ(s.FontTable[12].FontID, 0);
    EXPECT_EQ(s.FontTable[13].FontID, 14);
}

TEST(SchemeReader, NextFreeNumbers) {
    TFontList table;
    // The numbers 1 to 255 without 12 are 254 values, so the 254th Add gets 255; once all are
    // taken, NextFreeFontID offers 0 until an item holds it, then -1.
    for (int i = 0; i < 254; ++i) table.Add();
    EXPECT_EQ(table[253].FontID, 255);
    // The item being added holds 0 itself, so nothing is left for it.
    EXPECT_EQ(table.Add().FontID, -1);
    EXPECT_EQ(NextFreeFontID(table), 0);
    table[254].FontID = 0;
    EXPECT_EQ(NextFreeFontID(table), -1);

    TSyntaxScheme s;
    // Block IDs, unlike font IDs, may be 0: the default block holds 0, so 1 is next, and once that
    // block moves to 5, 0 is free again.
    EXPECT_EQ(NextFreeBlockID(s), 1);
    s.SyntaxBlocks[0].ID = 5;
    EXPECT_EQ(NextFreeBlockID(s), 0);
}

struct BadText {
    const char* name;
    const char* text;
    const char* reason;
};

class SchemeReaderErrors : public ::testing::TestWithParam<BadText> {};

TEST_P(SchemeReaderErrors, ReportTheBreakWithItsLine) {
    TSyntaxScheme s;
    try {
        ReadSchemeText(GetParam().text, s);
        FAIL() << "no error";
    } catch (const EParserError& e) {
        EXPECT_EQ(std::string(e.what()), GetParam().reason);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Notation, SchemeReaderErrors,
    ::testing::Values(
        BadText{"UnterminatedString", "object H: T\n P.Name = 'abc\n end",
                "Invalid string constant on line 2"},
        BadText{"NoValue", "object H: T\n\n P.Name = )\nend", "Invalid property value on line 3"},
        BadText{"NoEquals", "object H: T\n P.Name 'x'\nend", "'=' expected on line 2"},
        BadText{"NoEnd", "object H: T\n P.Name = 'x'\n", "'end' expected on line 3"},
        BadText{"NotAnObject", "objekt H: T end", "'object' expected on line 1"},
        BadText{"BadCollection", "object H: T\n P.FontTable = < FontID = 1 >\nend",
                "'item' expected on line 2"},
        BadText{"UnclosedSet", "object H: T\n P.X = [a, b\nend", "']' expected on line 3"},
        BadText{"HugeInteger", "object H: T\n P.X = 99999999999999999999\nend",
                "Integer value too large on line 2"},
        BadText{"PlusWithoutString", "object H: T\n P.Name = 'a' + 5\nend",
                "String expected on line 2"}),
    [](const auto& info) { return info.param.name; });

// ---- loading files ----------------------------------------------------------------------

class SchemeFiles : public lumetra::testing::FolderTest {};

TEST_F(SchemeFiles, BrokenFileKeepsThePreviousScheme) {
    TSyntaxParser parser;
    LoadSchemeFile(parser, Write("good.sch", BlockWith(" Name = 'Good'")));
    ASSERT_EQ(parser.SyntaxScheme().SyntaxBlocks[0].Name, "Good");

    // A failed load throws ESchemeReadError, whose message names the file and whose reason carries
    // the parser's message; the parser keeps the Good scheme and is not left inside an update.
    const std::string bad = Write("bad.sch", "object H: T\n P.Name = 'x\nend\n");
    try {
        LoadSchemeFile(parser, bad);
        FAIL() << "no error";
    } catch (const ESchemeReadError& e) {
        EXPECT_EQ(std::string(e.what()), "Can't read syntax scheme from file \"" + bad + "\".");
        EXPECT_EQ(e.reason(), "Invalid string constant on line 2");
    }
    EXPECT_EQ(parser.SyntaxScheme().SyntaxBlocks[0].Name, "Good");
    EXPECT_FALSE(parser.Updating());
}

TEST_F(SchemeFiles, MissingFileRaisesTheOpenError) {
    TSyntaxParser parser;
    LoadSchemeFile(parser, Write("good.sch", BlockWith(" Name = 'Good'")));
    const std::string missing = (dir_ / "missing.sch").string();
    // A file that cannot be opened raises EFOpenError rather than ESchemeReadError; rfind from
    // position 0 checks that the message starts with the open-file text.
    try {
        LoadSchemeFile(parser, missing);
        FAIL() << "no error";
    } catch (const ESchemeReadError&) {
        FAIL() << "a missing file is not a broken scheme";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Cannot open file \"" + missing + "\". ", 0), 0u)
            << e.what();
    }
    EXPECT_EQ(parser.SyntaxScheme().SyntaxBlocks[0].Name, "Good");
}

TEST_F(SchemeFiles, SchemesBeyondTheStateWordAreRefused) {
    std::string pairs;
    // Each text goes over one size limit: 65 block delimiters in one block, 257 keyword sets, or
    // 257 blocks. LoadFromFile must refuse it with a reason naming that count, and the scheme
    // keeps its single default block.
    for (int i = 0; i < 65; ++i) pairs += "item LeftDelimiter = '<" + std::to_string(i) + "' end\n";
    std::string keywords;
    for (int i = 0; i < 257; ++i) keywords += "item Keywords = 'k" + std::to_string(i) + "' end\n";
    std::string blocks = "item ID = 0 end\n";
    for (int i = 1; i < 257; ++i) blocks += "item ID = " + std::to_string(i) + " end\n";
    for (const auto& [text, reason] : std::vector<std::pair<std::string, std::string>>{
             {SchemeText("item ID = 0 end item ID = 1 ParentID = 0 BlockDelimiters = <" + pairs +
                         "> end"),
              "has 65 block delimiters"},
             {BlockWith("KeywordSets = <" + keywords + ">"), "has 257 items in KeywordSets"},
             {SchemeText(blocks), "has 257 blocks"}}) {
        TSyntaxScheme s;
        try {
            s.LoadFromFile(Write("big.sch", text));
            ADD_FAILURE() << "accepted: " << reason;
        } catch (const ESchemeReadError& e) {
            EXPECT_NE(e.reason().find(reason), std::string::npos) << e.reason();
        }
        EXPECT_EQ(s.SyntaxBlocks.size(), 1u);
    }
}

// ---- model operations ------------------------------------------------------------------------

TEST(SchemeModel, VersionOneSchemesAreUpgraded) {
    TSyntaxScheme s;
    // A version of -1 leaves out SyntaxVersion, which reads as version 1.
    ReadSchemeText(
        SchemeText(
            R"(
      item Name = 'A' FIText = 1 end
      item Name = 'B' FIText = 2 KeywordSets = <item FontID = 3 end> end
      item Name = 'C' ID = 0 ParentID = 7 FIIdentifier = 1 end)",
            "item FontID = 1 end item FontID = 2 end item FontID = 3 end item FontID = 9 end",
            /*version=*/-1),
        s);
    EXPECT_EQ(s.SyntaxVersion, 1);
    // PrepareScheme moves the scheme to version 3. A and B take the free IDs 1 and 2, since C
    // holds 0. The first block, A, becomes the root, and B and C get it as parent, which replaces
    // C's 7. Each font item then takes the ID of a block that refers to it, so attributes 2 and 3,
    // used by B's text and keyword set, get block 2.
    s.PrepareScheme();
    EXPECT_EQ(s.SyntaxVersion, 3);
    EXPECT_EQ(s.SyntaxBlocks[0].ID, 1);  // 0 is taken by C
    EXPECT_EQ(s.SyntaxBlocks[1].ID, 2);
    EXPECT_EQ(s.SyntaxBlocks[0].ParentID, -1);
    EXPECT_EQ(s.SyntaxBlocks[1].ParentID, 1);
    EXPECT_EQ(s.SyntaxBlocks[2].ParentID, 1);
    EXPECT_EQ(s.FontTable[0].BlockID, 0);  // attribute 1: C refers to it last
    EXPECT_EQ(s.FontTable[1].BlockID, 2);
    EXPECT_EQ(s.FontTable[2].BlockID, 2);
    EXPECT_EQ(s.FontTable[3].BlockID, 0);  // unused: unchanged
}

TEST(SchemeModel, ClearAndAssign) {
    TSyntaxScheme a;
    ReadSchemeText(SchemeText("item ID = 0 Name = 'X' UseKeywords = True end",
                              "item GlobalAttrID = 'Comment' end"),
                   a);
    TSyntaxScheme b;
    // Clear leaves no blocks at all, unlike a new scheme, and sets version 1.
    b.Clear();
    EXPECT_TRUE(b.SyntaxBlocks.empty());
    EXPECT_EQ(b.SyntaxVersion, 1);
    // Assign copies name, blocks and font table, including the FontID 1 that the item without one
    // got when read.
    b.Assign(a);
    EXPECT_EQ(b.Name, "Test");
    ASSERT_EQ(b.SyntaxBlocks.size(), 1u);
    EXPECT_EQ(b.SyntaxBlocks[0].Name, "X");
    EXPECT_EQ(b.FontTable[0].GlobalAttrID, "Comment");
    EXPECT_EQ(b.FontTable[0].FontID, 1);
}

TEST(SchemeModel, ParserWithoutBlocksStillColours) {
    TSyntaxParser parser;
    TSyntaxScheme empty;
    empty.Clear();
    parser.SetSyntaxScheme(empty);
    // Filled with a marker byte so the check below shows that ParseLine wrote every position, even
    // with no blocks in the scheme.
    std::string attrs(3, '\xEE');
    parser.ParseLine("a b", 0, attrs);
    EXPECT_EQ(attrs.find('\xEE'), std::string::npos);
}

}  // namespace
}  // namespace lumetra::syntax
