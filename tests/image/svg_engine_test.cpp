// The SVG writer driven through the engine's drawing API: the files it
// makes, their header, the element of every render hook, hatch patterns,
// links, pictures and the picture counter, read back as bytes and, where
// the tool is installed, by xmllint, pngcheck and djpeg.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "engine/errors.h"
#include "engine/graphic.h"
#include "image/detail/svg_markup.h"
#include "platform/gdi/canvas.h"
#include "svg_test_support.h"

namespace lumetra::image {
namespace {

namespace fs = std::filesystem;
using engine::TBrushStyle;
using engine::TgtOutputImageFormat;
using engine::TgtPoint;
using engine::TPenStyle;
using svgtest::Count;
using svgtest::RunTool;

// The tail of every page's opening svg tag: the SVG namespace as default plus the xlink namespace,
// which the anchors and image elements below need for their xlink:href attributes, then the tag's
// close and a CRLF; the expected header in the first test is built from it.
constexpr const char* kNamespaces =
    " xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">\r\n";

// A fixed custom page of 800 by 600 so that every header expected below carries width="800.0000"
// and height="600.0000"; engine, dir, Page and Body come from the shared SvgFixture.
struct Svg : svgtest::SvgFixture {
    Svg() {
        engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
        engine.Page().SetWidth(800);
        engine.Page().SetHeight(600);
    }
    // One page drawn by `draw`; its body.
    std::string OnePage(const std::function<void(TgtSVGEngine&)>& draw) {
        // Drawing happens between BeginDoc and EndDoc, and the body is read only once EndDoc has
        // returned, so the page is complete on disk when Body(1) reads it.
        engine.BeginDoc();
        draw(engine);
        engine.EndDoc();
        return Body(1);
    }
    void ExpectXmllintAccepts(int pages) {
        // Returns without checking anything when xmllint is not installed, so these checks add to
        // a run only where the tool exists.
        if (!svgtest::HaveTool("xmllint")) return;
        for (int n = 1; n <= pages; ++n) {
            const auto r =
                RunTool("xmllint --noout " + dir / ("Main" + std::to_string(n) + ".svg"));
            EXPECT_EQ(r.status, 0) << r.text;
        }
    }
};

TEST(SvgEngine, OneFilePerPageEachWithTheHeaderAndTheClosingTag) {
    Svg t;
    t.engine.DocInfo().Title = u"Report";
    t.engine.DocInfo().Subject = u"Code";
    // Two pages, one holding text and one a line, to show that each page gets its own file with
    // the same header.
    t.engine.BeginDoc();
    t.engine.TextOut(10, 10, u"one");
    t.engine.NewPage();
    t.engine.Line(0, 0, 10, 10);
    t.engine.EndDoc();

    // The declared encoding is iso-8859-1, sizes are written with four decimals, and the title and
    // description each sit between single spaces inside their elements.
    const std::string header = std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n") +
                               "<svg xml:space=\"default\" width=\"800.0000\" height=\"600.0000\"" +
                               kNamespaces + "<title> Report </title>\r\n<desc> Code </desc>\r\n";
    for (int n : {1, 2}) {
        const std::string page = t.Page(n);
        EXPECT_EQ(page.substr(0, header.size()), header) << n;
        EXPECT_TRUE(page.ends_with("\r\n</svg>")) << n;
        // No hatch brush is used, so neither page may carry a defs block.
        EXPECT_EQ(page.find("<defs>"), std::string::npos);
    }
    EXPECT_NE(t.Body(1).find(">one</text>"), std::string::npos);
    // rfind with position 0 only matches at the start, so this checks that page 2's body opens
    // with the line element.
    EXPECT_EQ(t.Body(2).rfind("<line ", 0), 0U);
    // The pages are the document's output files; pictures are not.
    EXPECT_EQ(t.engine.LastOutputFiles(),
              (std::vector<std::string>{t.dir / "Main1.svg", t.dir / "Main2.svg"}));
    // Exactly two numbered pages, and no file without a page number.
    EXPECT_FALSE(fs::exists(t.dir / "Main3.svg"));
    EXPECT_FALSE(fs::exists(t.dir / "Main.svg"));
    t.ExpectXmllintAccepts(2);
}

TEST(SvgEngine, TitleAndDescriptionAreEscapedAndStayAscii) {
    Svg t;
    // Markup characters and Cyrillic in the title, and a CJK character plus the control character
    // U+0001 in the subject.
    t.engine.DocInfo().Title = u"a<b & \"c\" \u041f\u0440";
    t.engine.DocInfo().Subject = u"x>y \u4e16\x01";
    t.OnePage([](TgtSVGEngine&) {});
    const std::string page = t.Page(1);
    // Less-than, greater-than and ampersand become entities while double quotes stay as they are;
    // non-ASCII becomes a decimal reference, e.g. U+041F is 1055 and U+4E16 is 19990.
    EXPECT_NE(page.find("<title> a&lt;b &amp; \"c\" &#1055;&#1088; </title>\r\n"),
              std::string::npos);
    EXPECT_NE(page.find("<desc> x&gt;y &#19990; </desc>\r\n"), std::string::npos);
    // Every byte below 0x80 keeps the page valid under the iso-8859-1 declaration whatever
    // characters the text holds.
    for (unsigned char c : page) ASSERT_LT(c, 0x80);
    // Only the U+0001 in the subject cannot be written, so exactly one character is counted as
    // dropped.
    EXPECT_EQ(t.engine.DroppedCharacters(), 1);
    t.ExpectXmllintAccepts(1);
}

TEST(SvgEngine, TextWithItsBackgroundFontAndColour) {
    Svg t;
    engine::TFont font;
    font.Name = "Courier New";
    font.Size = 10;
    // The colour value keeps red in its low byte, which is why the fill below reads #FF0000.
    font.Color = 0x0000FF;  // red
    font.Style = platform::FontStyle::Bold;
    const std::u16string text = u"if (a < b && c)";
    const std::string body = t.OnePage([&](TgtSVGEngine& e) {
        e.Font() = font;
        // A clear brush still emits the background rect, but with fill="none".
        e.Brush().Style = TBrushStyle::bsClear;
        e.TextOut(10, 20, text);
    });
    const gdi::Size extent = t.engine.TextExtent(text, font);
    std::string w, h;
    detail::AppendNumber(w, extent.cx);
    detail::AppendNumber(h, extent.cy);
    // Each character where the layout's whole-pixel advances put it.
    ASSERT_EQ(extent.cx % 15, 0);
    std::string xs;
    for (int i = 0; i < 15; ++i) xs += (i ? " " : "") + std::to_string(10 + i * extent.cx / 15);
    // 10 pt at 96 pixels per inch is an em of 13 pixels.
    EXPECT_EQ(body, "<rect x=\"10.0000\" y=\"20.0000\" width=\"" + w + "\" height=\"" + h +
                        "\" fill=\"none\" />\r\n"
                        "<text x=\"" +
                        xs +
                        "\" y=\"33.0000\" xml:space=\"preserve\" "
                        "style=\"font-weight: bold; font-family: Courier New, monospace; "
                        "font-size: 13px; fill: #FF0000\">if (a &lt; b &amp;&amp; c)</text>\r\n");
}

TEST(SvgEngine, TextStylesFamiliesAndRotation) {
    struct Case {
        const char* face;
        platform::FontStyles style;
        int rotation;
        std::vector<std::string> expected;
    };
    using platform::FontStyle;
    // Each case lists fragments that must appear somewhere in the page body, not the whole body.
    const Case cases[] = {
        {"Times New Roman",
         platform::FontStyles(FontStyle::Italic) | FontStyle::Underline | FontStyle::StrikeOut,
         0,
         {"style=\"font-style: italic; font-family: Times New Roman, serif; font-size: 16px; "
          "text-decoration: underline line-through; fill: #000000\""}},
        {"Arial", {}, 0, {"font-family: Arial, sans-serif; font-size: 16px; fill:"}},
        {"Courier New",
         {},
         90,
         {"<rect x=\"5.0000\" y=\"7.0000\" width=\"",
          "\" transform=\"rotate(270.0000 5.0000 7.0000)\" "
          "fill=\"#FFFFFF\"  />",
          "<text x=\"5.0000\" y=\"23.0000\" transform=\"rotate(270.0000 5.0000 7.0000)\" "
          "xml:space=\"preserve\""}},
    };
    for (const Case& c : cases) {
        // A fresh fixture for each case, so the font, style and rotation of one case cannot carry
        // into the next.
        Svg t;
        const std::string body = t.OnePage([&](TgtSVGEngine& e) {
            e.Font().Name = c.face;
            e.Font().Size = 12;
            e.Font().Color = platform::clBlack;
            e.Font().Style = c.style;
            e.SetTextRotation(c.rotation);
            e.TextOut(5, 7, u"x");
        });
        for (const std::string& piece : c.expected) {
            EXPECT_NE(body.find(piece), std::string::npos) << c.face << "\n" << body;
        }
    }
}

TEST(SvgEngine, LinksBecomeAnchors) {
    struct Case {
        std::u16string text;
        std::string content;
    };
    const Case cases[] = {
        {u"see www.example.com now",
         "see <a xlink:href=\"http://www.example.com\">www.example.com</a> now"},
        {u"at http://a.org/x?y=1",
         "at <a xlink:href=\"http://a.org/x?y=1\">http://a.org/x?y=1</a>"},
        {u"mail me@host.org.", "mail <a xlink:href=\"mailto:me@host.org.\">me@host.org.</a>"},
        {u"open C:\\dir\\file.txt now",
         "open <a xlink:href=\"file:///C:/dir/file.txt\">C:\\dir\\file.txt</a> now"},
        {u"x < www.b.com", "x &lt; <a xlink:href=\"http://www.b.com\">www.b.com</a>"},
        // The second occurrence is not looked for inside the first anchor.
        {u"www.a.com or www.a.com",
         "<a xlink:href=\"http://www.a.com\">www.a.com</a> or "
         "<a xlink:href=\"http://www.a.com\">www.a.com</a>"},
        {u"no link here.", "no link here."},
    };
    for (const Case& c : cases) {
        Svg t;
        const std::string body = t.OnePage([&](TgtSVGEngine& e) { e.TextOut(5, 5, c.text); });
        // The first quote-and-bracket after the text tag closes its opening tag, because anchors
        // inside the content come later; the content ends at the last closing text tag.
        const auto start = body.find("\">", body.find("<text ")) + 2;
        const auto end = body.rfind("</text>");
        EXPECT_EQ(body.substr(start, end - start), c.content);
        t.ExpectXmllintAccepts(1);
    }
    Svg t;
    // With active hyperlinks off, the same address stays plain text.
    t.engine.PlainSheetPreferences().ActiveHyperLinks = false;
    EXPECT_EQ(t.OnePage([](TgtSVGEngine& e) { e.TextOut(5, 5, u"www.a.com"); }).find("<a "),
              std::string::npos);
}

TEST(SvgEngine, ShapeElements) {
    struct Case {
        const char* name;
        std::function<void(TgtSVGEngine&)> draw;
        std::string element;
    };
    // The stroke style every case ends with when the default pen is used.
    const std::string stroke = "style=\"stroke:#000000; stroke-width:1;\" />\r\n";
    const std::vector<TgtPoint> three = {{1, 2}, {3, 4}, {5, 6}};
    const std::vector<TgtPoint> bezier = {{0, 0}, {1, 2}, {3, 4}, {5, 6}};
    // Filled shapes take the red brush set before each draw and have two spaces before the style;
    // unfilled shapes get fill="none" and one space.
    const Case cases[] = {
        {"line", [](TgtSVGEngine& e) { e.Line(1, 2, 3, 4); },
         "<line x1=\"1.0000\" y1=\"2.0000\" x2=\"3.0000\" y2=\"4.0000\" fill=\"none\" " + stroke},
        {"filled rectangle, corners swapped",
         [](TgtSVGEngine& e) { e.Rectangle(30, 40, 10, 20, true); },
         "<rect x=\"10.0000\" y=\"20.0000\" width=\"20.0000\" height=\"20.0000\" fill=\"#FF0000\" "
         " " +
             stroke},
        {"rectangle", [](TgtSVGEngine& e) { e.Rectangle(10, 20, 30, 45, false); },
         "<rect x=\"10.0000\" y=\"20.0000\" width=\"20.0000\" height=\"25.0000\" fill=\"none\" " +
             stroke},
        {"round rectangle", [](TgtSVGEngine& e) { e.RoundRect(10, 20, 50, 60, 8, 6, true); },
         "<rect x=\"10.0000\" y=\"20.0000\" width=\"40.0000\" height=\"40.0000\" rx=\"4.0000\" "
         "ry=\"3.0000\" fill=\"#FF0000\"  " +
             stroke},
        {"ellipse", [](TgtSVGEngine& e) { e.Ellipse(10, 20, 50, 40, false); },
         "<ellipse cx=\"30.0000\" cy=\"30.0000\" rx=\"20.0000\" ry=\"10.0000\" fill=\"none\" " +
             stroke},
        {"polygon", [&](TgtSVGEngine& e) { e.Polygon(three, true); },
         "<polygon points=\"1.0000,2.0000 3.0000,4.0000 5.0000,6.0000\" fill=\"#FF0000\"  " +
             stroke},
        {"polyline", [&](TgtSVGEngine& e) { e.PolyLine(three); },
         "<polyline points=\"1.0000,2.0000 3.0000,4.0000 5.0000,6.0000\" fill=\"none\" " + stroke},
        {"bezier", [&](TgtSVGEngine& e) { e.PolyBezier(bezier); },
         "<path d=\"M 0.0000,0.0000 C 1.0000,2.0000 3.0000,4.0000 5.0000,6.0000 \" fill=\"none\" " +
             stroke},
        {"dashed pen of width 0",
         [](TgtSVGEngine& e) {
             // A dashed pen of width 0 keeps stroke-width:0 and adds a dash array of 3mm,1mm.
             e.Pen().Style = TPenStyle::psDash;
             e.Pen().Width = 0;
             e.Line(1, 2, 3, 4);
         },
         "<line x1=\"1.0000\" y1=\"2.0000\" x2=\"3.0000\" y2=\"4.0000\" fill=\"none\" "
         "style=\"stroke:#000000; stroke-width:0; stroke-dasharray: 3mm,1mm;\" />\r\n"},
        {"clear pen",
         [](TgtSVGEngine& e) {
             // A clear pen drops the style attribute entirely, leaving only the fill.
             e.Pen().Style = TPenStyle::psClear;
             e.Rectangle(1, 2, 3, 4, true);
         },
         "<rect x=\"1.0000\" y=\"2.0000\" width=\"2.0000\" height=\"2.0000\" fill=\"#FF0000\"  "
         "/>\r\n"},
    };
    for (const Case& c : cases) {
        Svg t;
        const std::string body = t.OnePage([&](TgtSVGEngine& e) {
            e.Brush().Color = 0x0000FF;
            c.draw(e);
        });
        // The whole body must equal the single expected element, so each draw call yields exactly
        // one element.
        EXPECT_EQ(body, c.element) << c.name;
        t.ExpectXmllintAccepts(1);
    }
}

// GDI draws arcs counter-clockwise from the start point's direction to the
// end point's; the large-arc flag says whether that sweep is half a turn or
// more.
TEST(SvgEngine, ArcsChordsAndPies) {
    // Arc, chord and pie share one case table; after the radii, the flags are rotation 0, the
    // large-arc flag, then a sweep flag of 0 throughout.
    struct Case {
        TgtPoint start, end;
        std::string path;
    };
    // A circle of radius 50 about (50, 50); the points only give directions.
    const Case cases[] = {
        {{100, 50}, {50, 0}, "M 100.0000 50.0000 A 50.0000 50.0000 0 0 0 50.0000 0.0000"},
        {{100, 50}, {50, 100}, "M 100.0000 50.0000 A 50.0000 50.0000 0 1 0 50.0000 100.0000"},
        {{50, 0}, {100, 50}, "M 50.0000 0.0000 A 50.0000 50.0000 0 1 0 100.0000 50.0000"},
        {{50, 100}, {100, 50}, "M 50.0000 100.0000 A 50.0000 50.0000 0 0 0 100.0000 50.0000"},
        {{100, 50}, {0, 50}, "M 100.0000 50.0000 A 50.0000 50.0000 0 1 0 0.0000 50.0000"},
        {{0, 50}, {100, 50}, "M 0.0000 50.0000 A 50.0000 50.0000 0 1 0 100.0000 50.0000"},
        {{400, 50}, {50, -300}, "M 100.0000 50.0000 A 50.0000 50.0000 0 0 0 50.0000 0.0000"},
    };
    // Arc, chord and pie each end with the default pen's stroke.
    const std::string stroke = " style=\"stroke:#000000; stroke-width:1;\" />\r\n";
    for (const Case& c : cases) {
        Svg t;
        const std::string body = t.OnePage([&](TgtSVGEngine& e) {
            e.Brush().Color = 0x00FF00;
            e.Arc(0, 0, 100, 100, c.start.X, c.start.Y, c.end.X, c.end.Y);
            e.Chord(0, 0, 100, 100, c.start.X, c.start.Y, c.end.X, c.end.Y, true);
            e.Pie(0, 0, 100, 100, c.start.X, c.start.Y, c.end.X, c.end.Y, true);
        });
        // The arc stays unfilled even though a brush is set; the chord closes the arc with z, and
        // the pie runs a line to the centre (50, 50) before closing.
        EXPECT_EQ(body, "<path d=\"" + c.path + "\" fill=\"none\"" + stroke + "<path d=\"" +
                            c.path + " z\" fill=\"#00FF00\" " + stroke + "<path d=\"" + c.path +
                            " L 50.0000 50.0000 z\" fill=\"#00FF00\" " + stroke);
    }
}

TEST(SvgEngine, HatchPatternsAreDefinedOncePerPage) {
    Svg t;
    t.engine.BeginDoc();
    // Each call fills a 10 by 10 square at x with the given hatch style and colour.
    auto hatch = [&](TBrushStyle style, platform::TColor color, double x) {
        t.engine.Brush().Style = style;
        t.engine.Brush().Color = color;
        t.engine.Rectangle(x, 0, x + 10, 10, true);
    };
    hatch(TBrushStyle::bsCross, 0x0000FF, 0);
    // Same style and colour as the first square, so it must reuse the first pattern rather than
    // add another.
    hatch(TBrushStyle::bsCross, 0x0000FF, 20);
    hatch(TBrushStyle::bsHorizontal, 0x0000FF, 40);
    hatch(TBrushStyle::bsCross, 0x00FF00, 60);  // another colour is another cell
    t.engine.NewPage();
    hatch(TBrushStyle::bsDiagCross, 0, 0);
    t.engine.EndDoc();

    const std::string page1 = t.Page(1);
    // Patterns are numbered in order of first use: the two identical red crosses share gtPattern0,
    // the horizontal hatch is gtPattern1, and the green cross is gtPattern2.
    EXPECT_EQ(Count(page1, "fill=\"url(#gtPattern0)\""), 2);
    EXPECT_EQ(Count(page1, "fill=\"url(#gtPattern1)\""), 1);
    EXPECT_EQ(Count(page1, "fill=\"url(#gtPattern2)\""), 1);
    auto pattern = [](int n, const std::string& cell) {
        // Each pattern cell is 10 by 10 user units in space but drawn in a 5 by 5 view box, so the
        // hatch lines sit at 2.5.
        return "<pattern id=\"gtPattern" + std::to_string(n) +
               "\" patternUnits=\"userSpaceOnUse\"\r\nx=\"0\" y=\"0\" width=\"10\" height=\"10\" "
               "viewBox=\"0 0 5 5\">\r\n" +
               cell + "\r\n</pattern>\r\n";
    };
    const std::string defs =
        "<defs>\r\n" +
        pattern(0,
                "<path fill=\"none\" stroke=\"#FF0000\" d=\"M 2.5 0 L 2.5 5 M 0 2.5 L 5 2.5\" />") +
        pattern(1, "<path fill=\"none\" stroke=\"#FF0000\" d=\"M 0 2.5 L 5 2.5\" />") +
        pattern(2,
                "<path fill=\"none\" stroke=\"#00FF00\" d=\"M 2.5 0 L 2.5 5 M 0 2.5 L 5 2.5\" />") +
        "\r\n</defs>\r\n</svg>";
    // The defs block is written at the end of the page, after all shapes and just before the
    // closing svg tag.
    EXPECT_TRUE(page1.ends_with(defs)) << page1;
    // Each page defines its own.
    const std::string page2 = t.Page(2);
    // Numbering restarts on each page, so the diagonal cross on page 2 is gtPattern0 again.
    EXPECT_EQ(Count(page2, "<pattern "), 1);
    EXPECT_NE(page2.find("fill=\"url(#gtPattern0)\""), std::string::npos);
    // The diagonal cross cell is a closed diamond through the midpoints of the cell's edges.
    EXPECT_NE(page2.find("d=\"M 2.5 0 L 0 2.5 L 2.5 5 L 5 2.5 z\""), std::string::npos);
    t.ExpectXmllintAccepts(2);
}

// A 4 by 3, 24-bit bitmap whose pixels all differ; the largest channel values are 180 and 200, so
// each stays within a byte.
gdi::Bitmap Picture() {
    gdi::Bitmap b(4, 3, 24);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) b.SetPixel(x, y, gdi::RGB(60 * x, 100 * y, 200));
    }
    return b;
}

TEST(SvgEngine, APicturePlacedTwiceIsOneFileAndTheCounterRunsOnAcrossDocuments) {
    Svg t;
    t.engine.BeginDoc();
    const int index = t.engine.AddImage(engine::TGraphic(Picture()));
    // One image added once and drawn twice in rectangles given as left, top, right, bottom, so
    // width 40 and height 30 come from the differences.
    t.engine.DrawImage({10, 10, 50, 40}, index);
    t.engine.DrawImage({100, 10, 140, 40}, index);
    t.engine.EndDoc();

    const std::string body = t.Body(1);
    EXPECT_EQ(Count(body, "<image "), 2);
    EXPECT_NE(body.find("<image x=\"10.0000\" y=\"10.0000\" width=\"40.0000\" height=\"30.0000\" "
                        "preserveAspectRatio=\"none\" xlink:href=\"Main_1_I.jpg\" />\r\n"),
              std::string::npos)
        << body;
    EXPECT_NE(body.find("<image x=\"100.0000\" y=\"10.0000\" width=\"40.0000\" height=\"30.0000\" "
                        "preserveAspectRatio=\"none\" xlink:href=\"Main_1_I.jpg\" />\r\n"),
              std::string::npos);
    // Both draws reference the single file Main_1_I.jpg, listed among the picture files and kept
    // out of the document's output files.
    ASSERT_EQ(t.engine.PictureFiles(), std::vector<std::string>{t.dir / "Main_1_I.jpg"});
    EXPECT_EQ(t.engine.LastOutputFiles(), std::vector<std::string>{t.dir / "Main1.svg"});
    if (svgtest::HaveTool("djpeg")) {
        // P6 is the magic of a binary colour PNM, so djpeg decoded the file as a colour JPEG.
        const auto r = RunTool("djpeg -pnm " + t.dir / "Main_1_I.jpg" + " | head -c 2");
        EXPECT_EQ(r.text, "P6");
    }

    // The next document goes on counting, and a PNG is asked for.
    t.engine.ImageSettings().SetOutputImageFormat(TgtOutputImageFormat::ifPNG);
    t.engine.BeginDoc();
    // The second document's picture takes the next number and the PNG extension.
    const int again = t.engine.AddImage(engine::TGraphic(Picture()));
    t.engine.DrawImage({10, 10, 50, 40}, again);
    t.engine.EndDoc();
    // Body(1) now reads the second document's page, since it is again Main1.svg.
    EXPECT_NE(t.Body(1).find("xlink:href=\"Main_2_I.png\""), std::string::npos);
    // After pictures numbered 1 and 2 the counter reads 3, and the picture file list spans both
    // documents.
    EXPECT_EQ(t.engine.PictureCounter(), 3);
    EXPECT_EQ(t.engine.PictureFiles().size(), 2U);
    if (svgtest::HaveTool("pngcheck")) {
        const auto r = RunTool("pngcheck " + t.dir / "Main_2_I.png");
        EXPECT_EQ(r.status, 0) << r.text;
        // pngcheck reports the 4 by 3 size and 24-bit RGB without alpha.
        EXPECT_NE(r.text.find("(4x3, 24-bit RGB"), std::string::npos) << r.text;
    }
    t.ExpectXmllintAccepts(1);
}

TEST(SvgEngine, OnlyJpegAndPngPictures) {
    TgtSVGEngine e;
    // A fresh engine asks for JPEG pictures and writes files with the svg extension.
    EXPECT_EQ(e.ImageSettings().OutputImageFormat(), TgtOutputImageFormat::ifJPEG);
    EXPECT_EQ(e.FileExtension(), "svg");
    for (auto format : {TgtOutputImageFormat::ifBMP, TgtOutputImageFormat::ifGIF,
                        TgtOutputImageFormat::ifCCITT4, TgtOutputImageFormat::ifMetafile}) {
        std::string message;
        // Each refused format returns false and fills the message with the same text.
        EXPECT_FALSE(e.SupportsImageFormat(format, message));
        EXPECT_EQ(message, "The SVG supports only JPEG and PNG image formats");
    }
    std::string message;
    EXPECT_TRUE(e.SupportsImageFormat(TgtOutputImageFormat::ifPNG, message));
}

// A poly-polygon recorded on the page is rasterised by the frame and comes
// back as a picture file that keeps its transparent surroundings.
TEST(SvgEngine, RasterisedShapesArePngPicturesBesideThePage) {
    Svg t;
    t.engine.BeginDoc();
    // Drawing straight onto the page canvas instead of through the engine's shape calls.
    gdi::Canvas& canvas = *t.engine.PageCanvas();
    canvas.SelectObject(canvas.CreateSolidBrush(gdi::RGB(0, 0, 255)));
    const gdi::Point points[] = {{10, 10}, {60, 10}, {60, 40}, {10, 40},
                                 {70, 10}, {90, 10}, {80, 40}};
    // The counts split the seven points into a four-point rectangle and a three-point triangle, so
    // they must add up to the length of the points array.
    const std::uint32_t counts[] = {4, 3};
    canvas.PolyPolygon(points, counts);
    t.engine.EndDoc();

    const std::string body = t.Body(1);
    EXPECT_NE(body.find("xlink:href=\"Main_1_S.png\" />"), std::string::npos) << body;
    ASSERT_TRUE(fs::exists(t.dir / "Main_1_S.png"));
    if (svgtest::HaveTool("pngcheck")) {
        const auto r = RunTool("pngcheck " + t.dir / "Main_1_S.png");
        EXPECT_EQ(r.status, 0) << r.text;
        // The alpha channel keeps the area around the polygons transparent over the page.
        EXPECT_NE(r.text.find("32-bit RGB+alpha"), std::string::npos) << r.text;
    }
}

TEST(SvgEngine, CharactersXmlCannotHoldAreLeftOutAndCounted) {
    Svg t;
    const std::string body =
        t.OnePage([](TgtSVGEngine& e) { e.TextOut(5, 5, u"a\x01\x02\tb \u041f\xd800"); });
    EXPECT_NE(body.find(">a\tb &#1055;</text>"), std::string::npos) << body;
    // Three characters dropped: the two control characters and the unpaired surrogate.
    EXPECT_EQ(t.engine.DroppedCharacters(), 3);
    t.ExpectXmllintAccepts(1);
    // Counted per document.
    t.OnePage([](TgtSVGEngine& e) { e.TextOut(5, 5, u"fine"); });
    // The second document counts from zero again.
    EXPECT_EQ(t.engine.DroppedCharacters(), 0);
}

TEST(SvgEngine, AllPagesGoToTheUsersStreamWhenAsked) {
    Svg t;
    engine::MemorySink sink;
    // With output to the user's stream, every page goes into the sink in order and no page file is
    // created.
    t.engine.Preferences().OutputToUserStream = true;
    t.engine.UserStream = &sink;
    t.engine.BeginDoc();
    t.engine.TextOut(5, 5, u"one");
    t.engine.NewPage();
    t.engine.TextOut(5, 5, u"two");
    t.engine.EndDoc();
    const std::string all(sink.Data().begin(), sink.Data().end());
    // Each page is still a full XML document with its own declaration and closing tag, one after
    // the other in the stream.
    EXPECT_EQ(Count(all, "<?xml "), 2);
    EXPECT_EQ(Count(all, "</svg>"), 2);
    EXPECT_LT(all.find(">one<"), all.find(">two<"));
    // The output folder stays empty, so neither pages nor anything else were written as files.
    EXPECT_TRUE(fs::is_empty(t.dir.Path()));
}

TEST(SvgEngine, AnUnwritablePageRaisesTheFileErrorAndLeavesNothing) {
    Svg t;
    fs::create_directory(t.dir / "sub");
    // The page name points into a folder that does not exist, so the page cannot be created.
    t.engine.SetFileName(t.dir / "sub/missing/Main");
    t.engine.BeginDoc();
    t.engine.TextOut(5, 5, u"x");
    // BeginDoc and TextOut pass; the failure surfaces at EndDoc as the file creation error.
    EXPECT_THROW(t.engine.EndDoc(), engine::EFileCreateError);
    // The document is no longer in progress after the error, and no partial file is left behind.
    EXPECT_FALSE(t.engine.DocumentInProgress());
    EXPECT_TRUE(fs::is_empty(t.dir / "sub"));
}

}  // namespace
}  // namespace lumetra::image

namespace lumetra::image {
namespace {

// rsvg-convert draws the page; PIL reads pixels where the shapes must (and
// must not) have painted. Pies show the sweep: counter-clockwise from the
// start direction to the end direction, as GDI draws them.
TEST(SvgEngineRendered, ShapesLandWhereGdiWouldDrawThem) {
    // Both the renderer and the Python imaging module are needed; otherwise the test is skipped
    // with the stated reason.
    LUMETRA_REQUIRE_TOOL("rsvg-convert", "to draw the page");
    LUMETRA_REQUIRE_PYTHON_MODULE("PIL", "to read the drawn page's pixels");
    Svg t;
    t.OnePage([](TgtSVGEngine& e) {
        // A clear pen leaves only the fills, so each probe reads a pure fill colour or the white
        // background.
        e.Pen().Style = TPenStyle::psClear;
        e.Brush().Color = 0x0000FF;  // red
        // A quarter from the right (0) to the top (pi/2).
        e.Pie(0, 0, 100, 100, 100, 50, 50, 0, true);
        // Three quarters from the right to the bottom.
        e.Brush().Color = 0x00FF00;
        // Right to bottom, counter-clockwise, covers the upper-right, upper-left and lower-left
        // quarters of the circle about (250, 50).
        e.Pie(200, 0, 300, 100, 300, 50, 250, 100, true);
        e.Brush().Color = 0xFF0000;  // blue
        // An ellipse filling 0..100 by 200..250, so (50, 225) lies inside it and (50, 260) just
        // below it.
        e.Ellipse(0, 200, 100, 250, true);
        // A black horizontal hatch, which must paint stripes rather than a solid square.
        e.Brush().Style = TBrushStyle::bsHorizontal;
        e.Brush().Color = 0x000000;
        e.Rectangle(200, 200, 300, 300, true);
    });
    const std::string png = t.dir / "page.png";
    // The white background makes unpainted pixels read 255,255,255 instead of transparent.
    auto r = RunTool("rsvg-convert -b white -o " + png + " " + t.dir / "Main1.svg");
    ASSERT_EQ(r.status, 0) << r.text;
    struct Probe {
        int x, y;
        const char* rgb;
    };
    // Red only in the first pie's upper-right quarter; green in three quarters of the second
    // circle but not its lower right; blue inside the ellipse and white below it.
    const Probe probes[] = {
        {75, 25, "255,0,0"},      {25, 25, "255,255,255"},  {25, 75, "255,255,255"},
        {75, 75, "255,255,255"},  {275, 25, "0,255,0"},     {225, 25, "0,255,0"},
        {225, 75, "0,255,0"},     {275, 75, "255,255,255"}, {50, 225, "0,0,255"},
        {50, 260, "255,255,255"},
    };
    std::string script = "from PIL import Image\nim = Image.open('" + png + "').convert('RGB')\n";
    for (const Probe& p : probes) {
        script += "print('%d,%d,%d' % im.getpixel((" + std::to_string(p.x) + ", " +
                  std::to_string(p.y) + ")))\n";
    }
    // The hatched square: some rows dark, most light.
    script +=
        "col = [im.getpixel((250, y))[0] for y in range(202, 298)]\n"
        "print(sum(1 for v in col if v < 128) > 5, sum(1 for v in col if v > 200) > 40)\n";
    svgtest::WriteFile(t.dir / "probe.py", script);
    r = RunTool("/usr/bin/python3 " + t.dir / "probe.py");
    ASSERT_EQ(r.status, 0) << r.text;
    std::string expected;
    // One RGB line per probe in table order, then the two truth values printed for the hatched
    // column.
    for (const Probe& p : probes) expected += std::string(p.rgb) + "\n";
    expected += "True True\n";
    EXPECT_EQ(r.text, expected);
    // The rendered page is kept for a look once the checks are done.
    svgtest::KeepRender(png, "shapes.png");
}

}  // namespace
}  // namespace lumetra::image
