/*
 * Tests the PDF engine by checking the bytes it writes: the header, the order and offsets of
 * objects, the catalog, page and info dictionaries, the content-stream operators, and the image,
 * font, outline and pattern resources. Most tests search the text of a document held in memory by
 * MemoryPdf. Each test sets the engine's options, calls BeginDoc, draws, and calls EndDoc before
 * it reads anything, because the file is only finished by EndDoc. Some tests write a real file
 * into a temporary folder and run qpdf and the poppler tools on it, skipping when those tools are
 * absent, to check the file's structure, the rendered pixels, the listed images and the extracted
 * text.
 */
#include "pdf/pdf_engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "hand_pdf.h"
#include "memory_pdf.h"
#include "support/files.h"
#include "support/pdf_objects.h"
#include "support/pictures.h"
#include "support/quiet_engine.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::pdf {
namespace {

namespace fs = std::filesystem;
using lumetra::testing::Inflate;
using lumetra::testing::ObjectBody;
using lumetra::testing::ObjectOrder;
using lumetra::testing::RunTool;
using lumetra::testing::StreamData;
using lumetra::testing::TempDir;

using testing::MemoryPdf;

// The data of the first page's content stream (object 7).
std::string PageContentOf(const std::string& pdf, bool compressed) {
    // Object 7 is the first page's content stream. With compression on, its data is deflated, so
    // it has to be inflated before its operators can be matched as text.
    const std::string data = StreamData(pdf, 7);
    return compressed ? Inflate(data) : data;
}

// A document with no drawing at all still has one page. This test fixes the whole skeleton of that
// page: object numbers, dictionaries, the xref table and the content stream.
TEST(PdfEngine, OnePageDefaultDocumentStructure) {
    MemoryPdf pdf;
    pdf.engine.BeginDoc();
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();

    // Seventeen bytes: "%PDF-1.4\r\n" is 10, and the second line is '%', four high bytes and CRLF,
    // which is 7.
    EXPECT_EQ(out.substr(0, 17), "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
    // The page's own objects (page 6, content 7, content length 8) are written first. The shared
    // objects come after them: Pages 2, resources 5, ProcSet 4, and info 3 last.
    EXPECT_EQ(ObjectOrder(out), (std::vector<int>{1, 6, 7, 8, 2, 5, 4, 3}));
    EXPECT_NE(out.find("1 0 obj\r\n<<\r\n/Type/Catalog/Pages 2 0 R/PageMode/UseNone/PageLayout/"
                       "OneColumn/ViewerPreferences << >>\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    // The length is an indirect reference to object 8. Object 8 is written after the stream, once
    // its byte count is known.
    EXPECT_EQ(ObjectBody(out, 7), "<<\r\n/Length 8 0 R/Filter /FlateDecode\r\n>>\r\n");
    EXPECT_EQ(ObjectBody(out, 5), "<<\r\n/ProcSet 4 0 R\r\n>>\r\n");
    EXPECT_EQ(ObjectBody(out, 4), "[/PDF /Text /ImageC]\r\n");
    EXPECT_EQ(ObjectBody(out, 2), "<<\r\n/Type/Pages/Count 1/Kids [6 0 R]\r\n>>\r\n");
    // A4 in pixels at 96 per inch, 0.75 point each.
    const std::string w = FormatPDFNumber(pdf.engine.Page().WidthPx() * 0.75);
    const std::string h = FormatPDFNumber(pdf.engine.Page().HeightPx() * 0.75);
    // Only five characters are compared, so any trailing digits that FormatPDFNumber gives the
    // fractional page size do not matter.
    EXPECT_EQ(w.substr(0, 5), "595.2");
    EXPECT_EQ(h.substr(0, 5), "841.8");
    const std::string page = ObjectBody(out, 6);
    EXPECT_EQ(page, "<<\r\n/Type/Page/Parent 2 0 R/MediaBox [0 0 " + w + " " + h +
                        "]/Resources 5 0 R/Contents 7 0 R/Dur 1/Trans <</Type/Trans/D 1/S/R "
                        ">>\r\n>>\r\n");

    // The cross-reference table: nine entries whose offsets point at the
    // objects, then the trailer.
    const std::size_t xref = out.find("xref\r\n0 9\r\n0000000000 65535 f\r\n");
    ASSERT_NE(xref, std::string::npos);
    // "xref\r\n0 9\r\n" is 11 bytes and every entry is 20 bytes, with entry 0 for the free head.
    // Entry n therefore starts at xref + 11 + 20n; object 3's entry, for example, is at xref + 71.
    // Its first ten digits must be the offset of "n 0 obj".
    for (int n = 1; n <= 8; ++n) {
        const std::string entry = out.substr(xref + 11 + 20 * static_cast<std::size_t>(n), 20);
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        // The length compared is the digits of n plus six, for " 0 obj". For n = 8 that is 7
        // bytes.
        EXPECT_EQ(out.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"),
                  0)
            << "object " << n;
    }
    // Size 9 counts the free entry 0 and objects 1 to 8. startxref must give the same offset that
    // the search found for "xref".
    EXPECT_NE(out.find("trailer\r\n<<\r\n/Root 1 0 R/Info 3 0 R/Size 9\r\n>>\r\nstartxref\r\n" +
                       std::to_string(xref) + "\r\n%%EOF"),
              std::string::npos);
    EXPECT_TRUE(out.ends_with("%%EOF"));

    // The content: the scale, the white page, the closing Q.
    EXPECT_EQ(PageContentOf(out, true),
              "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n1.0000 1.0000 1.0000 rg n 0.0000 0.0000 " +
                  w + " " + h + " re f \r\n\r\nQ\r\nQ\r\n");
}

// With compression off, the content stream's dictionary has no /Filter. Info strings are written
// as hex UTF-16 with the FEFF mark: "Café" becomes 0043 0061 0066 00E9. A value of only spaces is
// left out entirely.
TEST(PdfEngine, UncompressedContentAndInformation) {
    MemoryPdf pdf;
    pdf.engine.Compression.Enabled = false;
    pdf.engine.DocInfo().Title = u"Caf\u00e9";
    pdf.engine.DocInfo().Author = u"   ";  // blank: left out
    pdf.engine.BeginDoc();
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();
    EXPECT_EQ(ObjectBody(out, 7), "<<\r\n/Length 8 0 R\r\n>>\r\n");
    EXPECT_NE(PageContentOf(out, false).find("re f "), std::string::npos);
    const std::string info = ObjectBody(out, 3);
    EXPECT_NE(info.find("/Title <FEFF00430061006600E9>"), std::string::npos);
    EXPECT_EQ(info.find("/Author"), std::string::npos);
    EXPECT_NE(info.find("/CreationDate <443A"), std::string::npos);  // "D:"
    EXPECT_NE(info.find("/Producer <FEFF"), std::string::npos);
}

// tm_year counts from 1900 and tm_mon from zero, so 106 and 10 give November 2006. The offset is
// in minutes: -300 gives -05'00', 330 gives +05'30', and -30 keeps its minus sign even though the
// hour part is zero.
TEST(PdfEngine, DateStrings) {
    std::tm t{};
    t.tm_year = 106;
    t.tm_mon = 10;
    t.tm_mday = 15;
    t.tm_hour = 9;
    t.tm_min = 30;
    EXPECT_EQ(FormatPDFDate(t, -300), "D:20061115093000-05'00'");
    EXPECT_EQ(FormatPDFDate(t, 330), "D:20061115093000+05'30'");
    EXPECT_EQ(FormatPDFDate(t, 0), "D:20061115093000+00'00'");
    EXPECT_EQ(FormatPDFDate(t, -30), "D:20061115093000-00'30'");
}

// One presentation setting of 3 gives both the page's /Dur 3 and the transition's /D 3. Each
// effect then adds its own style keys directly after that.
TEST(PdfEngine, CatalogViewerPreferencesAndTransitions) {
    const struct {
        TgtTransitionEffect effect;
        const char* text;
    } cases[] = {{TgtTransitionEffect::teSplitVerticalOutward, "/S/Split/Dm/V/M/O >>"},
                 {TgtTransitionEffect::teWipeBottomToTop, "/S/Wipe/Di 90 >>"},
                 {TgtTransitionEffect::teGlitterTopLeftToBottomRight, "/S/Glitter/Di 315 >>"},
                 {TgtTransitionEffect::teDissolve, "/S/Dissolve >>"}};
    for (const auto& c : cases) {
        MemoryPdf pdf;
        pdf.engine.ViewerPreferences.PresentationMode = {3, c.effect};
        pdf.engine.ViewerPreferences.PageMode = TgtPageMode::pmFullScreen;
        pdf.engine.ViewerPreferences.NonFullScreenPageMode =
            TgtNonFullScreenPageMode::nfspmUseThumbs;
        pdf.engine.ViewerPreferences.HideToolBar = true;
        pdf.engine.ViewerPreferences.CenterWindow = true;
        pdf.engine.BeginDoc();
        pdf.engine.EndDoc();
        const std::string out = pdf.Text();
        EXPECT_NE(ObjectBody(out, 6).find(std::string("/Dur 3/Trans <</Type/Trans/D 3") + c.text),
                  std::string::npos)
            << c.text;
        // The catalog takes its page mode from the viewer preferences. Only the preferences that
        // are set appear, in a fixed order.
        EXPECT_NE(ObjectBody(out, 1).find("/PageMode/FullScreen/PageLayout/OneColumn/"
                                          "ViewerPreferences <</CenterWindow true/HideToolbar "
                                          "true/NonFullScreenPageMode/UseThumbs >>"),
                  std::string::npos);
    }
}

// Checks the exact operators of one text fragment: render mode, fill colour, font size, character
// spacing, position and string.
TEST(PdfEngine, TextFragment) {
    MemoryPdf pdf;
    pdf.engine.Compression.Enabled = false;
    pdf.engine.BeginDoc();
    pdf.engine.Font().Name = "Courier New";
    pdf.engine.Font().Size = 10;
    pdf.engine.Font().Color = platform::clBlack;
    pdf.engine.Brush().Style = engine::TBrushStyle::bsClear;
    pdf.engine.TextOut(100, 100, u"int x;");
    pdf.engine.EndDoc();
    const std::string content = PageContentOf(pdf.Text(), false);
    // x = 100 px = 75 pt; the baseline is the top less the size.
    const std::string y = FormatPDFNumber(pdf.engine.Page().HeightPx() * 0.75 - 75 - 10);
    // Every '.' in y is escaped so the number matches literally. The Tc value is matched by
    // pattern only, because the character spacing is computed rather than fixed.
    const std::regex fragment(
        "\r\n\r\n\r\n q BT\r\n0 Tr\r\n0\\.0000 0\\.0000 0\\.0000 rg\r\n/F0 10\\.0000 Tf\r\n "
        "-?\\d+\\.\\d{4} Tc 0 Tw\r\n75\\.0000 " +
        std::regex_replace(y, std::regex("\\."), "\\.") + " Td\r\n\\(int x;\\) Tj\r\nET Q \r\n");
    EXPECT_TRUE(std::regex_search(content, fragment)) << content;
}

// Covers the escaping of literal strings and the links found in text.
TEST(PdfEngine, TextEscapesTabsAndLinks) {
    MemoryPdf pdf;
    pdf.engine.Compression.Enabled = false;
    pdf.engine.BeginDoc();
    pdf.engine.Font().Name = "Courier New";
    pdf.engine.Font().Size = 10;
    pdf.engine.TextOut(10, 10, u"f(a)\\\tb");
    pdf.engine.TextOut(10, 40, u"mail me@example.com or C:\\dir\\file.txt now");
    pdf.engine.TextOut(10, 70, u"visit Www.Example.org");  // markers in any letter case
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();
    // Parentheses and backslashes are escaped with a backslash, and the tab becomes three spaces
    // inside the string.
    EXPECT_NE(PageContentOf(out, false).find("(f\\(a\\)\\\\   b) Tj"), std::string::npos);
    // An e-mail address becomes a URI action with "mailto:" in front. The Windows path becomes a
    // launch action with forward slashes, as /C/dir/file.txt.
    EXPECT_NE(out.find("/S/URI /URI" + HexString(std::string_view("mailto:me@example.com"))),
              std::string::npos);
    EXPECT_NE(out.find("/Type /Action/S /Launch/F (/C/dir/file.txt) /NewWindow true"),
              std::string::npos);
    EXPECT_NE(out.find("/Annots ["), std::string::npos);
    EXPECT_NE(out.find("/URI" + HexString(std::string_view("Www.Example.org"))), std::string::npos);
    // The annotations come before their page object.
    EXPECT_LT(out.find("/Subtype/Link"), out.find("/Type/Page/"));
}

// PagesToRender "5" on a one-page document selects no page, so Kids is empty and Count is 0. The
// text checks come before the qpdf requirement.
TEST(PdfEngine, NoPageRenderedStillValid) {
    MemoryPdf pdf;
    pdf.engine.PagesToRender = "5";
    pdf.engine.BeginDoc();
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();
    EXPECT_NE(out.find("/Type/Pages/Count 0/Kids []"), std::string::npos);
    EXPECT_NE(out.find("1 0 obj"), std::string::npos);
    LUMETRA_REQUIRE_TOOL("qpdf", "to check the file's structure");
    const TempDir dir;
    const std::string file = dir / "empty.pdf";
    lumetra::testing::WriteFile(file, out);
    const auto r = RunTool("qpdf --check '" + file + "'");
    EXPECT_NE(r.text.find("No syntax or stream encoding errors"), std::string::npos) << r.text;
}

// Shapes drawn by poppler where the page put them: the solid rectangle fills
// its box exactly, the hatched ellipse stays inside its own box with hatch
// lines and gaps, and the second page's text is where it was written.
TEST(PdfEngine, ShapesPatternsAndRealReaders) {
    // The engine is given "shapes" and writes "shapes.pdf". The extension is added by the engine.
    LUMETRA_REQUIRE_TOOL("qpdf", "to check the file's structure");
    LUMETRA_REQUIRE_TOOL("pdftoppm", "to draw the pages and look at their pixels");
    LUMETRA_REQUIRE_TOOL("pdftotext", "to read the second page's text back");
    const TempDir dir;
    TgtPDFEngine e;
    lumetra::testing::MakeQuiet(e);
    e.SetFileName(dir / "shapes");
    e.BeginDoc();
    e.Brush().Style = engine::TBrushStyle::bsSolid;
    // The low byte is red here, so 0x0000FF draws red and 0xFF0000 draws blue. With the pen clear,
    // only the fill is drawn.
    e.Brush().Color = 0x0000FF;  // red
    e.Pen().Style = engine::TPenStyle::psClear;
    e.Rectangle(100, 100, 300, 200, true);
    e.Brush().Style = engine::TBrushStyle::bsCross;
    e.Brush().Color = 0xFF0000;  // blue
    e.Ellipse(100, 300, 300, 400, true);
    e.NewPage();
    e.Font().Name = "Arial";
    e.Font().Size = 24;
    e.TextOut(50, 50, u"Second page");
    e.EndDoc();
    const std::string file = dir / "shapes.pdf";
    ASSERT_TRUE(fs::exists(file));
    const auto check = RunTool("qpdf --check '" + file + "'");
    EXPECT_NE(check.text.find("No syntax or stream encoding errors"), std::string::npos)
        << check.text;
    const auto text = RunTool("pdftotext -f 2 -l 2 '" + file + "' -");
    EXPECT_NE(text.text.find("Second page"), std::string::npos) << text.text;

    // At 96 dots per inch a page pixel is a pixel of the picture.
    using lumetra::testing::CountInk;
    using lumetra::testing::FindInk;
    using lumetra::testing::InkBox;
    using Rgb = std::array<int, 3>;
    std::string complaint;
    // At 96 dpi an A4 page renders as 794 by 1123 pixels, so page pixels and picture pixels line
    // up one to one.
    const auto first = lumetra::testing::RenderPdfPage(file, 1, 96, dir.Path(), false, &complaint);
    ASSERT_EQ(first.width, 794) << complaint;
    ASSERT_EQ(first.height, 1123);
    EXPECT_EQ(complaint, "");
    const auto red = [](const Rgb& p) { return p[0] > 200 && p[1] < 60 && p[2] < 60; };
    // Anti-aliased edges blend blue with white, which raises red and green together. That is why
    // red must equal green for a pixel to count as blue.
    const auto blue = [](const Rgb& p) { return p[2] > 200 && p[0] < 230 && p[0] == p[1]; };
    const auto ink = [](const Rgb& p) { return p != Rgb{255, 255, 255}; };
    const InkBox rectangle = FindInk(first, red);
    EXPECT_EQ(rectangle.left, 100);
    EXPECT_EQ(rectangle.top, 100);
    EXPECT_EQ(rectangle.right, 300);
    EXPECT_EQ(rectangle.bottom, 200);
    // The box's right and bottom edges are exclusive. The 100..300 by 100..200 box therefore holds
    // exactly 200 × 100 pixels, and each one must be red.
    EXPECT_EQ(CountInk(first, {100, 100, 300, 200}, red), 200 * 100) << "the fill has holes";
    EXPECT_EQ(first.Pixel(200, 150), (Rgb{255, 0, 0}));

    // The ellipse's hatch: inside its box (a pixel of smoothing aside),
    // lines and gaps in its middle, nothing in the box's corners, which lie
    // outside the curve.
    const InkBox hatch = FindInk(first, blue);
    EXPECT_GE(hatch.left, 99);
    EXPECT_GE(hatch.top, 299);
    EXPECT_LE(hatch.right, 301);
    EXPECT_LE(hatch.bottom, 401);
    EXPECT_LE(hatch.left, 105);
    EXPECT_LE(hatch.top, 305);
    EXPECT_GE(hatch.right, 295);
    EXPECT_GE(hatch.bottom, 395);
    const InkBox middle{150, 325, 250, 375};
    const int lines = CountInk(first, middle, blue);
    // The middle box has 100 × 50 = 5000 pixels. Hatching must cover more than 500 of them, which
    // shows there are lines, and fewer than 4500, which shows there are gaps.
    EXPECT_GT(lines, 100 * 50 / 10) << "too few hatch lines";
    EXPECT_LT(lines, 100 * 50 * 9 / 10) << "no gaps between the hatch lines";
    // Each corner square is 10 by 10 pixels inside the ellipse's bounding box but outside the
    // curve, so no ink may appear there.
    for (const InkBox corner : {InkBox{100, 300, 110, 310}, InkBox{290, 300, 300, 310},
                                InkBox{100, 390, 110, 400}, InkBox{290, 390, 300, 400}}) {
        EXPECT_EQ(CountInk(first, corner, ink), 0) << corner.left << "," << corner.top;
    }
    // Nothing else is drawn on the page.
    const InkBox all = FindInk(first, ink);
    EXPECT_EQ(all.left, rectangle.left);
    EXPECT_EQ(all.top, rectangle.top);
    EXPECT_LE(all.right, 301);
    EXPECT_LE(all.bottom, 401);

    // The second page: black text starting near (50, 50), one line of it
    // (the blue hatch behind it is the brush's, not ink of the text).
    const auto second = lumetra::testing::RenderPdfPage(file, 2, 96, dir.Path());
    ASSERT_EQ(second.width, 794);
    // Dark pixels only: anti-aliased text edges lighter than mid-grey are not counted.
    const auto black = [](const Rgb& p) { return std::max({p[0], p[1], p[2]}) < 128; };
    const InkBox words = FindInk(second, black);
    ASSERT_FALSE(words.Empty()) << "no text drawn";
    EXPECT_GE(words.left, 50);
    EXPECT_LE(words.left, 56);
    EXPECT_GE(words.top, 50);
    EXPECT_LE(words.bottom, 50 + 40);
    // Eleven letters at 24 points span more than 100 pixels, which shows a whole line of text
    // rather than a single glyph.
    EXPECT_GT(words.right - words.left, 100) << "a line of eleven letters";
    EXPECT_TRUE(FindInk(first, black).Empty()) << "the first page has no text";
}

// A file engine in a folder of its own, for the real readers.
class FilePdf : public ::testing::Test {
  protected:
    // Every test of the fixture writes to the same doc.pdf in its own folder, so a second BeginDoc
    // or EndDoc replaces the earlier file.
    void SetUp() override {
        LUMETRA_REQUIRE_TOOL("qpdf", "to check the file's structure");
        LUMETRA_REQUIRE_TOOL("pdfimages", "to list the file's images");
        LUMETRA_REQUIRE_TOOL("pdftoppm", "to check that the pages draw without complaint");
        lumetra::testing::MakeQuiet(e_);
        e_.SetFileName((dir_ / "doc").string());
    }
    std::string File() const { return (dir_ / "doc.pdf").string(); }
    std::string Text() const { return lumetra::testing::ReadFile(File()); }
    // Checks structure with qpdf and rendering with pdftoppm at 30 dpi. Any warning printed by
    // pdftoppm fails the test, as a non-zero status does.
    void ExpectValid() {
        const auto r = RunTool("qpdf --check '" + File() + "'");
        EXPECT_NE(r.text.find("No syntax or stream encoding errors"), std::string::npos) << r.text;
        const auto ppm = RunTool("pdftoppm -r 30 '" + File() + "' '" + (dir_ / "p").string() + "'");
        EXPECT_EQ(ppm.status, 0);
        EXPECT_EQ(ppm.text, "");
    }

    // tmp_ is declared before dir_ so that it is built first. dir_ is initialised from its path,
    // because members are initialised in declaration order.
    TempDir tmp_;
    const fs::path dir_{tmp_.Path()};
    TgtPDFEngine e_;
};

// Builds a 24-bit checkerboard: pixels where x + y is odd get 0x000000FF, the others 0x00FFFFFF.
gdi::Bitmap Checker(int w, int h) {
    gdi::Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, (x + y) % 2 ? 0x000000FFu : 0x00FFFFFFu);
    }
    return b;
}

// The search restarts one byte after each match, so overlapping matches count: "aa" occurs twice
// in "aaa".
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// One AddImage followed by two DrawImage calls must share one image XObject, named once in the
// resources and painted twice.
TEST_F(FilePdf, OnePictureTwiceIsOneImageObject) {
    e_.Compression.Enabled = false;
    e_.BeginDoc();
    const int image = e_.AddImage(engine::TGraphic(Checker(8, 6)));
    e_.DrawImage({100, 100, 180, 160}, image);
    e_.DrawImage({300, 100, 380, 160}, image);
    e_.EndDoc();
    const std::string out = Text();
    EXPECT_EQ(Count(out, "/Subtype/Image"), 1u);
    EXPECT_EQ(Count(out, "/Img00 Do"), 2u);
    EXPECT_NE(out.find("/XObject <</Img00 "), std::string::npos);
    ExpectValid();
    const auto list = RunTool("pdfimages -list '" + File() + "'");
    // pdfimages lists the picture at its own 8 by 6 pixels, not at the 80 by 60 size it is drawn
    // at.
    EXPECT_NE(list.text.find("   8     6  rgb     3   8  image"), std::string::npos) << list.text;
}

TEST_F(FilePdf, ImageFormats) {
    const struct {
        engine::TgtOutputImageFormat format;
        const char* filter;
        const char* listed;  // pdfimages -list "enc" column
    } cases[] = {{engine::TgtOutputImageFormat::ifBMP, "/Filter/FlateDecode", "image"},
                 {engine::TgtOutputImageFormat::ifJPEG, "/Filter/DCTDecode", "jpeg"},
                 {engine::TgtOutputImageFormat::ifCCITT3, "/Filter[/CCITTFaxDecode]", "ccitt"},
                 {engine::TgtOutputImageFormat::ifCCITT4, "/Filter[/CCITTFaxDecode]", "ccitt"}};
    // Each case sets the format and then writes doc.pdf again. The filter named in the file and
    // pdfimages' encoding column must both follow that format.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        ASSERT_TRUE(e_.ImageSettings().SetOutputImageFormat(c.format));
        e_.BeginDoc();
        const int image = e_.AddImage(engine::TGraphic(Checker(40, 30)));
        e_.DrawImage({50, 50, 90, 80}, image);
        e_.EndDoc();
        EXPECT_NE(Text().find(c.filter), std::string::npos);
        ExpectValid();
        const auto list = RunTool("pdfimages -list '" + File() + "'");
        EXPECT_NE(list.text.find(c.listed), std::string::npos) << list.text;
    }
    // Formats the writer cannot hold are refused by name.
    std::string message;
    // The refusal comes back as false, together with a message in the out parameter.
    EXPECT_FALSE(e_.SupportsImageFormat(engine::TgtOutputImageFormat::ifPNG, message));
    EXPECT_EQ(message, "The PDF Engine does not support image format");
    EXPECT_FALSE(e_.ImageSettings().SetOutputImageFormat(engine::TgtOutputImageFormat::ifGIF));
}

// Two hatched brush styles give two tiling patterns, /PH and /PDC. TOC items give an outline tree
// whose titles and target page qpdf reports.
TEST_F(FilePdf, OutlinesAndHatchPatterns) {
    e_.BeginDoc();
    e_.Brush().Style = engine::TBrushStyle::bsHorizontal;
    e_.Rectangle(10, 10, 100, 100, true);
    e_.Brush().Style = engine::TBrushStyle::bsDiagCross;
    e_.Rectangle(110, 10, 200, 100, true);
    e_.NewPage();
    e_.TextOut(10, 10, u"two");
    const int first = e_.AddTOCItem(u"First", -1, 1, 0);
    e_.AddTOCItem(u"Inside", first, 2, 100);
    e_.AddTOCURLItem(u"Web", -1, "https://example.com/");
    e_.EndDoc();
    const std::string out = Text();
    EXPECT_NE(out.find("/Outlines "), std::string::npos);
    EXPECT_EQ(Count(out, "/PatternType 1"), 2u);
    EXPECT_NE(out.find("/Pattern <</PH "), std::string::npos);
    EXPECT_NE(out.find("/PDC "), std::string::npos);
    ExpectValid();
    const auto json = RunTool("qpdf --json --json-key=outlines '" + File() + "'");
    EXPECT_NE(json.text.find("\"title\": \"First\""), std::string::npos) << json.text;
    EXPECT_NE(json.text.find("\"title\": \"Inside\""), std::string::npos);
    EXPECT_NE(json.text.find("\"title\": \"Web\""), std::string::npos);
    // "Inside" is added under "First" with page 2, so qpdf reports its destination as the second
    // page.
    EXPECT_NE(json.text.find("\"destpageposfrom1\": 2"), std::string::npos);

    // Without entries there is no outline and without hatches no pattern.
    e_.BeginDoc();
    // The same engine makes a second document. Outline entries and patterns from the first must
    // not carry over into it.
    e_.TextOut(10, 10, u"plain");
    e_.EndDoc();
    const std::string plain = Text();
    EXPECT_EQ(plain.find("/Outlines"), std::string::npos);
    EXPECT_EQ(plain.find("/Pattern"), std::string::npos);
    EXPECT_EQ(plain.find("/ColorSpace"), std::string::npos);
}

// A tiled background picture is one image object made on page 1. Each page paints it through the
// /PI pattern, so two pages give two painting sequences.
TEST_F(FilePdf, BackgroundPicture) {
    e_.BackgroundImage = engine::TGraphic(Checker(20, 10));
    e_.BackgroundImageDisplayType = engine::TgtBackgroundDisplayType::dtTile;
    e_.Compression.Enabled = false;
    e_.BeginDoc();
    e_.NewPage();
    e_.EndDoc();
    const std::string out = Text();
    EXPECT_EQ(Count(out, "/Name/Img0/"), 1u);  // made once, on page 1
    EXPECT_EQ(Count(out, "/CSP cs /PI scn n "), 2u);
    EXPECT_NE(out.find("/PI "), std::string::npos);
    ExpectValid();
}

// U+2192 is not in Windows-1252. The two cases show the two ways the engine handles it, depending
// on the face.
TEST(PdfEngineText, BeyondWindows1252) {
    const struct {
        const char* face;
        const char* expected;  // in the file
        const char* absent;
    } cases[] = {
        // A TrueType face writes the run through its composite form.
        {"Courier New", "/Encoding/Identity-H", "(a ? b)"},
        // A raster stand-in has no glyph ids: the simple form, "?" for what
        // Windows-1252 lacks, and no second font.
        {"MS Sans Serif", "(a ? b) Tj", "/Type0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        MemoryPdf pdf;
        pdf.engine.Compression.Enabled = false;
        pdf.engine.BeginDoc();
        pdf.engine.Font().Name = c.face;
        pdf.engine.TextOut(10, 10, u"a \u2192 b");
        pdf.engine.EndDoc();
        const std::string out = pdf.Text();
        EXPECT_NE(out.find(c.expected), std::string::npos);
        EXPECT_EQ(out.find(c.absent), std::string::npos);
        // Simple fonts write "/Name /F" and composite fonts "/Name/F", so both spellings are
        // counted. Their sum must be one font resource.
        EXPECT_EQ(Count(out, "/Name /F") + Count(out, "/Name/F"), 1u);  // one font resource
    }
}

// The object order must be the same with compression on and off.
TEST(PdfEngineOrder, LinksPagesAndStreamsStayInPageOrder) {
    for (const bool compressed : {true, false}) {
        MemoryPdf pdf;
        pdf.engine.Compression.Enabled = compressed;
        pdf.engine.BeginDoc();
        for (int page = 1; page <= 3; ++page) {
            if (page > 1) pdf.engine.NewPage();
            pdf.engine.TextOut(10, 10, u"see www.example.com/" + std::u16string(1, u'0' + page));
        }
        pdf.engine.EndDoc();
        const std::vector<int> order = ObjectOrder(pdf.Text());
        // Per page (9 is the font): its link, the page, its content stream and the stream's
        // length; the shared objects after the last page.
        const std::vector<int> pages(order.begin(), order.begin() + 13);
        // Per page the numbers go up by four: page 1 takes 6, 7 and 8, the font takes 9, and the
        // link takes 10. Page 2 takes 11 to 14 and page 3 takes 15 to 18, each link written first.
        EXPECT_EQ(pages, (std::vector<int>{1, 10, 6, 7, 8, 14, 11, 12, 13, 18, 15, 16, 17}))
            << compressed;
        EXPECT_EQ(order[13], 2);
    }
}

}  // namespace
}  // namespace lumetra::pdf
