// The text forms of an SVG page, byte for byte.

#include "image/detail/svg_markup.h"

#include <gtest/gtest.h>

#include <string>

#include "image/detail/svg_picture.h"

namespace lumetra::image::detail {
namespace {

using engine::TBrush;
using engine::TBrushStyle;
using engine::TPen;
using engine::TPenStyle;

TEST(SvgMarkup, TextIsAsciiWithReferencesAndForbiddenCharactersLeftOut) {
    struct Case {
        std::u16string in;
        XmlContext context;
        std::string out;
        int dropped;
    };
    const Case cases[] = {
        {u"int main()", XmlContext::Text, "int main()", 0},
        {u"a < b && c > 'd'", XmlContext::Text, "a &lt; b &amp;&amp; c &gt; &apos;d&apos;", 0},
        {u"say \"hi\"", XmlContext::Text, "say \"hi\"", 0},
        {u"say \"hi\"", XmlContext::Attribute, "say &quot;hi&quot;", 0},
        // Latin-1 too: the bytes would read right only as iso-8859-1.
        {u"caf\u00e9", XmlContext::Text, "caf&#233;", 0},
        {u"\u041f\u0440\u0438\u0432\u0435\u0442", XmlContext::Text,
         "&#1055;&#1088;&#1080;&#1074;&#1077;&#1090;", 0},
        {u"\u4e16\u754c", XmlContext::Text, "&#19990;&#30028;", 0},
        {u"\U0001F600!", XmlContext::Text, "&#128512;!", 0},  // a surrogate pair
        {u"a\tb\nc\rd", XmlContext::Text, "a\tb\nc\rd", 0},
        {std::u16string(u"a\0b", 3) + u"\x01\x1f\x7f", XmlContext::Text, "ab&#127;", 3},
        {u"x\xd800y\xdc00z", XmlContext::Text, "xyz", 2},  // unpaired surrogates
        {u"\xfffe\xffff\xfffd", XmlContext::Text, "&#65533;", 2},
        {u"", XmlContext::Text, "", 0},
    };
    for (const Case& c : cases) {
        std::string out = "[";
        EXPECT_EQ(AppendXml(out, c.in, c.context), c.dropped) << c.out;
        EXPECT_EQ(out, "[" + c.out) << c.out;
    }
    std::string out;
    EXPECT_EQ(AppendXmlUtf8(out, "Gr\xc3\xbc\xc3\x9f<\x02", XmlContext::Attribute), 1);
    EXPECT_EQ(out, "Gr&#252;&#223;&lt;");
}

// AppendNumber writes four decimals here even for 0 and whole numbers, and AppendInt writes a
// plain integer. AppendColor reads $00BBGGRR and writes #RRGGBB, so 0x00FF8000 (blue FF, green 80,
// red 00) gives #0080FF. clWindowText comes out black.
TEST(SvgMarkup, NumbersAndColours) {
    std::string s;
    AppendNumber(s, 595.27559);
    s += ' ';
    AppendNumber(s, -12.5);
    s += ' ';
    AppendNumber(s, 0);
    s += ' ';
    AppendInt(s, -3);
    s += ' ';
    AppendColor(s, 0x00FF8000);  // $00BBGGRR
    s += ' ';
    AppendColor(s, platform::clWindowText);
    EXPECT_EQ(s, "595.2756 -12.5000 0.0000 -3 #0080FF #000000");

    s.clear();
    // AppendShortNumber drops trailing zeros and a bare point: 25.0 gives 25 and 2.50001 gives
    // 2.5. Both 0.00001 and -0.00001 give 0, with no minus sign, and 1e6 is written in full rather
    // than with an exponent.
    for (double x : {25.0, 7.8, -0.125, 0.00001, -0.00001, 1e6, 2.50001}) {
        AppendShortNumber(s, x);
        s += ' ';
    }
    EXPECT_EQ(s, "25 7.8 -0.125 0 0 1000000 2.5 ");
}

// AppendPaint writes fill="none" for a null or clear brush. A solid brush gets its colour and a
// hatch gets url(#gtPattern<n>), n being the last argument; either of these is followed by a
// space. Any pen but psClear adds a style with stroke colour, width and, for dashed styles, a dash
// array in millimetres. psInsideFrame strokes like psSolid, and the colour 0x0000FF reads as red,
// #FF0000.
TEST(SvgMarkup, PaintAttributesForEveryBrushAndPen) {
    const TBrush solid{TBrushStyle::bsSolid, 0x0000FF, nullptr};
    const TBrush clear{TBrushStyle::bsClear, 0x0000FF, nullptr};
    const TBrush hatch{TBrushStyle::bsCross, 0x0000FF, nullptr};
    struct Case {
        TPen pen;
        const TBrush* brush;
        std::string out;
    };
    const Case cases[] = {
        {{TPenStyle::psClear, 0, 1}, nullptr, "fill=\"none\""},
        {{TPenStyle::psClear, 0, 1}, &clear, "fill=\"none\""},
        {{TPenStyle::psClear, 0, 1}, &solid, "fill=\"#FF0000\" "},
        {{TPenStyle::psClear, 0, 1}, &hatch, "fill=\"url(#gtPattern7)\" "},
        {{TPenStyle::psSolid, 0x00FF00, 2},
         nullptr,
         "fill=\"none\" style=\"stroke:#00FF00; stroke-width:2;\""},
        {{TPenStyle::psSolid, 0, 0},
         &solid,
         "fill=\"#FF0000\"  style=\"stroke:#000000; stroke-width:0;\""},
        {{TPenStyle::psDash, 0, 1},
         nullptr,
         "fill=\"none\" style=\"stroke:#000000; stroke-width:1; stroke-dasharray: 3mm,1mm;\""},
        {{TPenStyle::psDot, 0, 1},
         nullptr,
         "fill=\"none\" style=\"stroke:#000000; stroke-width:1; stroke-dasharray: 1mm,1mm;\""},
        {{TPenStyle::psDashDot, 0, 1},
         nullptr,
         "fill=\"none\" style=\"stroke:#000000; stroke-width:1; stroke-dasharray: "
         "3mm,1mm,1mm,1mm;\""},
        {{TPenStyle::psDashDotDot, 0, 1},
         nullptr,
         "fill=\"none\" style=\"stroke:#000000; stroke-width:1; stroke-dasharray: "
         "3mm,1mm,1mm,1mm,1mm,1mm;\""},
        {{TPenStyle::psInsideFrame, 0, 3},
         nullptr,
         "fill=\"none\" style=\"stroke:#000000; stroke-width:3;\""},
    };
    for (const Case& c : cases) {
        std::string out;
        AppendPaint(out, &c.pen, c.brush, 7);
        EXPECT_EQ(out, c.out);
    }
    // A null pen adds no stroke, as psClear does.
    std::string noPen;
    AppendPaint(noPen, nullptr, &solid, 0);
    EXPECT_EQ(noPen, "fill=\"#FF0000\" ");
}

// HatchPath gives the lines of one 5-by-5 cell for each hatch style, with nothing for solid or
// clear. HatchCell wraps those lines in an unfilled path stroked in the brush colour, so 0x123456
// becomes #563412.
TEST(SvgMarkup, HatchCells) {
    const std::pair<TBrushStyle, std::string> cases[] = {
        {TBrushStyle::bsHorizontal, "M 0 2.5 L 5 2.5"},
        {TBrushStyle::bsVertical, "M 2.5 0 L 2.5 5"},
        {TBrushStyle::bsFDiagonal, "M 2.5 0 L 0 2.5 M 5 2.5 L 2.5 5"},
        {TBrushStyle::bsBDiagonal, "M 2.5 0 L 5 2.5 M 0 2.5 L 2.5 5"},
        {TBrushStyle::bsCross, "M 2.5 0 L 2.5 5 M 0 2.5 L 5 2.5"},
        {TBrushStyle::bsDiagCross, "M 2.5 0 L 0 2.5 L 2.5 5 L 5 2.5 z"},
        {TBrushStyle::bsSolid, ""},
        {TBrushStyle::bsClear, ""},
    };
    for (const auto& [style, path] : cases) EXPECT_EQ(HatchPath(style), path);
    EXPECT_EQ(HatchCell({TBrushStyle::bsVertical, 0x123456, nullptr}),
              "<path fill=\"none\" stroke=\"#563412\" d=\"M 2.5 0 L 2.5 5\" />");
}

// UriPath percent-encodes the space, #, ? and %, and each non-ASCII byte, in upper-case hex.
// Letters, digits, underscore and dot pass unchanged.
TEST(SvgMarkup, FileNamesAsUriReferences) {
    EXPECT_EQ(UriPath("Main_1_I.jpg"), "Main_1_I.jpg");
    EXPECT_EQ(UriPath("my code#2?_1_S.png"), "my%20code%232%3F_1_S.png");
    EXPECT_EQ(UriPath("50%_\xd0\x9f.jpg"), "50%25_%D0%9F.jpg");
}

}  // namespace
}  // namespace lumetra::image::detail
