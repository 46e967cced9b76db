/*
 * Checks how a parser turns attribute numbers into fonts and background colours: global styles
 * from the options, an item's own settings, inheritance through parent blocks, the URL attribute
 * 12 and the fallback for unlisted numbers. Most tests build parsers with ParserFor from options_,
 * which gtest creates fresh for each test, so a style edit followed by Changed reaches only that
 * test's parsers. The last tests cover a parser without global options and the order of update
 * notifications.
 */
#include <gtest/gtest.h>

#include "scheme_fixture.h"
#include "syntax/parser.h"

namespace lumetra::syntax {
namespace {

using namespace platform;
using testing::ParserFor;
using testing::SchemeText;

// Root block (ID 0, text attribute 1) with a child block (ID 1, text
// attribute 5) for inheritance.
std::string Blocks() {
    // Block 1's parent is the root, so a lookup in block 1 can climb to attribute 1 when attribute
    // 5 has no font.
    return R"(
item Name = 'Default' ID = 0 FIText = 1 end
item Name = 'Inner' ID = 1 ParentID = 0 FIText = 5 end
)";
}

class Resolution : public ::testing::Test {
  protected:
    TMemoEnvOptions options_;
};

TEST_F(Resolution, GlobalStyleGivesColourAndStyleButNotFont) {
    auto p = ParserFor(SchemeText(Blocks(), R"(
item FontID = 1 GlobalAttrID = 'Whitespace' end
item FontID = 2 GlobalAttrID = 'Comment' Font.Color = clRed Font.Style = [fsBold]
     Font.Name = 'Arial' Font.Size = 20 end
item FontID = 3 GlobalAttrID = 'comment' UseDefFont = False Font.Name = 'Arial' Font.Size = 20 end
)"),
                       options_);
    // Item 2's red bold gives way to the 'Comment' style's grey italic, and because UseDefFont is
    // left on, its Arial 20 gives way to the default Courier New 10.
    const FontDesc& f = p->GetFont(2);
    EXPECT_EQ(f.Color, clGray);
    EXPECT_EQ(f.Style, FontStyles(FontStyle::Italic));
    EXPECT_EQ(f.Name, "Courier New");
    EXPECT_EQ(f.Size, 10);
    EXPECT_EQ(f.Charset, DEFAULT_CHARSET);
    TColor back = 0;
    EXPECT_TRUE(p->GetBackColor(2, back));
    EXPECT_EQ(back, clWindow);

    // With UseDefFont off, item 3 keeps Arial 20 while its colour still comes from the style.
    const FontDesc& own = p->GetFont(3);  // style names compare ignoring case
    EXPECT_EQ(own.Color, clGray);
    EXPECT_EQ(own.Name, "Arial");
    EXPECT_EQ(own.Size, 20);
}

TEST_F(Resolution, UnknownStyleKeepsOwnLook) {
    auto p = ParserFor(SchemeText(Blocks(), R"(
item FontID = 2 GlobalAttrID = 'No such style' Font.Color = clRed Font.Style = [fsBold, fsUnderline] end
)"),
                       options_);
    EXPECT_EQ(p->GetFont(2).Color, clRed);
    EXPECT_EQ(p->GetFont(2).Style, FontStyles(FontStyle::Bold) | FontStyle::Underline);
}

TEST_F(Resolution, UrlAndSubstitute) {
    auto p = ParserFor(SchemeText(Blocks(), "item FontID = 1 GlobalAttrID = 'Whitespace' end"),
                       options_);
    // Attribute 12 has no entry here, yet it still comes out blue and underlined.
    EXPECT_EQ(p->GetFont(12).Color, clBlue);
    EXPECT_EQ(p->GetFont(12).Style, FontStyles(FontStyle::Underline));
    // Unlisted numbers, even negative ones or ones past 255, come out black and plain; they follow
    // the 'Whitespace' style, since making it purple and calling Changed turns them purple.
    for (int n : {0, 99, 255, -1, 1000}) {
        EXPECT_EQ(p->GetFont(n).Color, clBlack) << n;
        EXPECT_TRUE(p->GetFont(n).Style.Empty()) << n;
    }
    options_.FindStyle("Whitespace")->Font.Color = clPurple;
    options_.Changed();
    EXPECT_EQ(p->GetFont(99).Color, clPurple);

    // A table entry 12 of its own replaces the URL attribute.
    auto q = ParserFor(SchemeText(Blocks(), "item FontID = 12 Font.Color = clLime end"), options_);
    EXPECT_EQ(q->GetFont(12).Color, clLime);
}

TEST_F(Resolution, FontsInheritThroughBlocks) {
    // Attribute 6 belongs to the inner block, whose text attribute 5 also uses
    // the default font: the root's text attribute 1 has a font of its own.
    auto p = ParserFor(SchemeText(Blocks(), R"(
item FontID = 6 BlockID = 1 end
item FontID = 5 BlockID = 1 end
item FontID = 1 BlockID = 0 UseDefFont = False Font.Name = 'Arial' Font.Size = 14 end
)"),
                       options_);
    // Attribute 6 sets nothing, and block 1's text attribute 5 has no font either, so the search
    // reaches the root's attribute 1: Arial 14.
    EXPECT_EQ(p->GetFont(6).Name, "Arial");
    EXPECT_EQ(p->GetFont(6).Size, 14);

    auto q = ParserFor(
        SchemeText(Blocks(), "item FontID = 6 BlockID = 1 end item FontID = 5 BlockID = 1 end"),
        options_);
    EXPECT_EQ(q->GetFont(6).Name, "Courier New");
    EXPECT_EQ(q->GetFont(6).Size, 10);
}

TEST_F(Resolution, BackgroundsInheritWhereverTheTextAttributeStands) {
    auto p = ParserFor(SchemeText(Blocks(), R"(
item FontID = 6 BlockID = 1 end
item FontID = 5 BlockID = 1 UseDefBack = False BackColor = clYellow end
item FontID = 7 BlockID = 1 end
item FontID = 8 BlockID = 0 end
)"),
                       options_);
    TColor c = 0;
    // Attribute 5 is block 1's text attribute, so 6 and 7 take its yellow whether they are listed
    // before or after it; 8 is in the root, whose text attribute sets no background.
    for (int n : {5, 6, 7}) {
        p->GetBackColor(n, c);
        EXPECT_EQ(c, clYellow) << n;
    }
    p->GetBackColor(8, c);
    EXPECT_EQ(c, clWindow);
}

TEST_F(Resolution, BlockCyclesEndTheSearch) {
    auto p = ParserFor(SchemeText(R"(
item ID = 0 ParentID = 1 FIText = 1 end
item ID = 1 ParentID = 0 FIText = 2 end
)",
                                  "item FontID = 1 end item FontID = 2 end"),
                       options_);
    // Blocks 0 and 1 are each other's parent; the lookup must stop and fall back to the default
    // font.
    EXPECT_EQ(p->GetFont(1).Name, "Courier New");
}

TEST_F(Resolution, StyleBackgroundReachesOnlyLaterAttributes) {
    options_.FindStyle("Marked Block")->Color = clNavy;
    auto p = ParserFor(SchemeText(Blocks(), R"(
item FontID = 2 BlockID = 7 end
item FontID = 3 BlockID = 7 GlobalAttrID = 'Marked Block' end
item FontID = 4 BlockID = 7 end
)"),
                       options_);
    // Only attribute 4, listed after the item naming 'Marked Block' in block 7, takes the style's
    // navy; attribute 2 before it and attribute 3 itself keep clWindow.
    TColor c = 0;
    p->GetBackColor(2, c);
    EXPECT_EQ(c, clWindow);
    p->GetBackColor(3, c);
    EXPECT_EQ(c, clWindow);
    p->GetBackColor(4, c);
    EXPECT_EQ(c, clNavy);
    EXPECT_EQ(p->GetFont(3).Color, clWhite);
}

TEST_F(Resolution, WithoutGlobalOptionsTheDefaultAttributeRules) {
    // Built without ParserFor, so global options stay off and unlisted attributes use the default
    // font and background set below.
    TSyntaxParser p(options_);
    p.SyntaxScheme().LoadFromText(
        SchemeText(Blocks(), "item FontID = 2 GlobalAttrID = 'Comment' Font.Color = clRed end"),
        "t");
    FontDesc font;
    font.Name = "Liberation Mono";
    font.Size = 11;
    font.Color = clTeal;
    p.SetDefaultFont(font);
    p.SetDefaultBackColor(clCream);
    EXPECT_EQ(p.GetFont(2).Color, clRed);  // own colour: no global styles
    EXPECT_EQ(p.GetFont(2).Name, "Liberation Mono");
    EXPECT_EQ(p.GetFont(50).Color, clTeal);
    EXPECT_EQ(p.GetFont(12).Color, clBlue);  // the URL colour is looked up regardless
    TColor c = 0;
    p.GetBackColor(50, c);
    EXPECT_EQ(c, clCream);
}

TEST_F(Resolution, UpdatesWaitForEndUpdateAndTellClients) {
    struct Client : IParserClient {
        int calls = 0;
        void ParserChanged() override { ++calls; }
    } client;
    TSyntaxParser p(options_);
    p.AttachClient(&client);
    p.BeginUpdate();
    p.SyntaxScheme().LoadFromText(
        SchemeText(Blocks(), "item FontID = 2 GlobalAttrID = 'String' end"), "t");
    p.SetUseGlobalOptions(true);
    p.Reset();
    // Everything above ran between BeginUpdate and EndUpdate, so the client hears nothing until
    // EndUpdate sends one call.
    EXPECT_EQ(client.calls, 0);
    p.EndUpdate();
    EXPECT_EQ(client.calls, 1);
    EXPECT_EQ(p.GetFont(2).Color, clMaroon);

    // With global options on, Changed both notifies the client and recolours attribute 2 from the
    // edited style.
    options_.FindStyle("String")->Font.Color = clOlive;
    options_.Changed();
    EXPECT_EQ(client.calls, 2);
    EXPECT_EQ(p.GetFont(2).Color, clOlive);

    p.SetUseGlobalOptions(false);
    // Counted after the switch, so any notice sent by SetUseGlobalOptions itself is not included.
    const int before = client.calls;
    options_.Changed();  // not listened to without global options
    EXPECT_EQ(client.calls, before);
    p.DetachClient(&client);
}

}  // namespace
}  // namespace lumetra::syntax
