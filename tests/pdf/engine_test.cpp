#include "pdf/pdf_engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "hand_pdf.h"

namespace lumetra::pdf {
namespace {

namespace fs = std::filesystem;
using testing::HaveTool;
using testing::RunTool;

// An engine writing into memory, with a fixed clock.
class MemoryPdf {
  public:
    MemoryPdf() {
        engine.Preferences().ShowSetupDialog = false;
        engine.Preferences().OpenAfterCreate = false;
        engine.Preferences().OutputToUserStream = true;
        engine.UserStream = &sink;
        engine.SetMeasurementUnit(engine::TgtUnitType::muPixels);
        engine.SetFileName("/tmp/memory.pdf");
    }
    std::string Text() const { return {sink.Data().begin(), sink.Data().end()}; }

    TgtPDFEngine engine;
    engine::MemorySink sink;
};

// The objects of a file in the order they stand, as "n" numbers.
std::vector<int> ObjectOrder(const std::string& pdf) {
    std::vector<int> order;
    static const std::regex kObj("(^|\n)(\\d+) 0 obj\r\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), kObj); it != std::sregex_iterator();
         ++it) {
        order.push_back(std::stoi((*it)[2]));
    }
    return order;
}

// The body of object n, from "n 0 obj" CRLF to "endobj" or "stream".
std::string ObjectBody(const std::string& pdf, int n) {
    const std::string open = std::to_string(n) + " 0 obj\r\n";
    std::size_t at = pdf.find("\n" + open);
    if (at == std::string::npos) return {};
    at += 1 + open.size();
    std::size_t end = pdf.find("endobj", at);
    const std::size_t stream = pdf.find("stream\r\n", at);
    if (stream < end) end = stream;
    return pdf.substr(at, end - at);
}

std::string Inflate(std::string_view data) {
    std::string out(data.size() * 20 + 1024, '\0');
    uLongf size = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size,
                   reinterpret_cast<const Bytef*>(data.data()), data.size()) != Z_OK) {
        return "<inflate failed>";
    }
    out.resize(size);
    return out;
}

// The data of the first page's content stream (object 7).
std::string PageContentOf(const std::string& pdf, bool compressed) {
    const std::size_t at = pdf.find("\n7 0 obj\r\n");
    const std::size_t start = pdf.find("stream\r\n", at) + 8;
    const std::size_t end = pdf.find("\r\nendstream", start);
    const std::string data = pdf.substr(start, end - start);
    return compressed ? Inflate(data) : data;
}

TEST(PdfEngine, OnePageDefaultDocumentStructure) {
    MemoryPdf pdf;
    pdf.engine.BeginDoc();
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();

    EXPECT_EQ(out.substr(0, 17), "%PDF-1.4\r\n%\xE2\xE3\xCF\xD3\r\n");
    EXPECT_EQ(ObjectOrder(out), (std::vector<int>{1, 6, 7, 8, 2, 5, 4, 3}));
    EXPECT_NE(out.find("1 0 obj\r\n<<\r\n/Type/Catalog/Pages 2 0 R/PageMode/UseNone/PageLayout/"
                       "OneColumn/ViewerPreferences << >>\r\n>>\r\nendobj\r\n"),
              std::string::npos);
    EXPECT_EQ(ObjectBody(out, 7), "<<\r\n/Length 8 0 R/Filter /FlateDecode\r\n>>\r\n");
    EXPECT_EQ(ObjectBody(out, 5), "<<\r\n/ProcSet 4 0 R\r\n>>\r\n");
    EXPECT_EQ(ObjectBody(out, 4), "[/PDF /Text /ImageC]\r\n");
    EXPECT_EQ(ObjectBody(out, 2), "<<\r\n/Type/Pages/Count 1/Kids [6 0 R]\r\n>>\r\n");
    // A4 in pixels at 96 per inch, 0.75 point each.
    const std::string w = FormatPDFNumber(pdf.engine.Page().WidthPx() * 0.75);
    const std::string h = FormatPDFNumber(pdf.engine.Page().HeightPx() * 0.75);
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
    for (int n = 1; n <= 8; ++n) {
        const std::string entry = out.substr(xref + 11 + 20 * static_cast<std::size_t>(n), 20);
        const std::size_t offset = std::stoul(entry.substr(0, 10));
        EXPECT_EQ(out.compare(offset, std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"),
                  0)
            << "object " << n;
    }
    EXPECT_NE(out.find("trailer\r\n<<\r\n/Root 1 0 R/Info 3 0 R/Size 9\r\n>>\r\nstartxref\r\n" +
                       std::to_string(xref) + "\r\n%%EOF"),
              std::string::npos);
    EXPECT_TRUE(out.ends_with("%%EOF"));

    // The content: the scale, the white page, the closing Q.
    EXPECT_EQ(PageContentOf(out, true),
              "q 1.0000 0 0 1.0000 0 0 cm\r\n\r\nq\r\n1.0000 1.0000 1.0000 rg n 0.0000 0.0000 " +
                  w + " " + h + " re f \r\n\r\nQ\r\nQ\r\n");
}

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
        EXPECT_NE(ObjectBody(out, 1).find("/PageMode/FullScreen/PageLayout/OneColumn/"
                                          "ViewerPreferences <</CenterWindow true/HideToolbar "
                                          "true/NonFullScreenPageMode/UseThumbs >>"),
                  std::string::npos);
    }
}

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
    const std::regex fragment(
        "\r\n\r\n\r\n q BT\r\n0 Tr\r\n0\\.0000 0\\.0000 0\\.0000 rg\r\n/F0 10\\.0000 Tf\r\n "
        "-?\\d+\\.\\d{4} Tc 0 Tw\r\n75\\.0000 " +
        std::regex_replace(y, std::regex("\\."), "\\.") + " Td\r\n\\(int x;\\) Tj\r\nET Q \r\n");
    EXPECT_TRUE(std::regex_search(content, fragment)) << content;
}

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
    EXPECT_NE(PageContentOf(out, false).find("(f\\(a\\)\\\\   b) Tj"), std::string::npos);
    EXPECT_NE(out.find("/S/URI /URI" + HexString(std::string_view("mailto:me@example.com"))),
              std::string::npos);
    EXPECT_NE(out.find("/Type /Action/S /Launch/F (/C/dir/file.txt) /NewWindow true"),
              std::string::npos);
    EXPECT_NE(out.find("/Annots ["), std::string::npos);
    EXPECT_NE(out.find("/URI" + HexString(std::string_view("Www.Example.org"))), std::string::npos);
    // The annotations come before their page object.
    EXPECT_LT(out.find("/Subtype/Link"), out.find("/Type/Page/"));
}

TEST(PdfEngine, NoPageRenderedStillValid) {
    MemoryPdf pdf;
    pdf.engine.PagesToRender = "5";
    pdf.engine.BeginDoc();
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();
    EXPECT_NE(out.find("/Type/Pages/Count 0/Kids []"), std::string::npos);
    EXPECT_NE(out.find("1 0 obj"), std::string::npos);
    if (!HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
    const fs::path file = fs::temp_directory_path() / "lumetra_empty_pdf_test.pdf";
    std::ofstream(file, std::ios::binary) << out;
    const auto r = RunTool("qpdf --check '" + file.string() + "'");
    EXPECT_NE(r.text.find("No syntax or stream encoding errors"), std::string::npos) << r.text;
    fs::remove(file);
}

TEST(PdfEngine, ShapesPatternsAndRealReaders) {
    if (!HaveTool("qpdf") || !HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf/poppler missing";
    const fs::path dir = fs::temp_directory_path() / "lumetra_pdf_engine_test";
    fs::create_directories(dir);
    TgtPDFEngine e;
    e.Preferences().ShowSetupDialog = false;
    e.Preferences().OpenAfterCreate = false;
    e.SetMeasurementUnit(engine::TgtUnitType::muPixels);
    e.SetFileName((dir / "shapes").string());
    e.BeginDoc();
    e.Brush().Style = engine::TBrushStyle::bsSolid;
    e.Brush().Color = 0x0000FF;  // red
    e.Pen().Style = engine::TPenStyle::psClear;
    e.Rectangle(100, 100, 300, 200, true);
    e.Brush().Style = engine::TBrushStyle::bsCross;
    e.Brush().Color = 0xFF0000;
    e.Ellipse(100, 300, 300, 400, true);
    e.NewPage();
    e.Font().Name = "Arial";
    e.Font().Size = 24;
    e.TextOut(50, 50, u"Second page");
    e.EndDoc();
    const fs::path file = dir / "shapes.pdf";
    ASSERT_TRUE(fs::exists(file));
    const auto check = RunTool("qpdf --check '" + file.string() + "'");
    EXPECT_NE(check.text.find("No syntax or stream encoding errors"), std::string::npos)
        << check.text;
    const auto text = RunTool("pdftotext -f 2 -l 2 '" + file.string() + "' -");
    EXPECT_NE(text.text.find("Second page"), std::string::npos) << text.text;
    const auto ppm = RunTool("pdftoppm -r 96 -f 1 -l 1 '" + file.string() + "' '" +
                             (dir / "page").string() + "'");
    EXPECT_EQ(ppm.status, 0) << ppm.text;
    fs::remove_all(dir);
}

// A file engine in a folder of its own, for the real readers.
class FilePdf : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!HaveTool("qpdf") || !HaveTool("pdfimages") || !HaveTool("pdftoppm")) {
            GTEST_SKIP() << "qpdf or poppler missing";
        }
        dir_ = fs::temp_directory_path() /
               ("lumetra-pdf-engine-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        e_.Preferences().ShowSetupDialog = false;
        e_.Preferences().OpenAfterCreate = false;
        e_.SetMeasurementUnit(engine::TgtUnitType::muPixels);
        e_.SetFileName((dir_ / "doc").string());
    }
    void TearDown() override {
        if (!dir_.empty()) fs::remove_all(dir_);
    }
    std::string File() const { return (dir_ / "doc.pdf").string(); }
    std::string Text() const {
        std::ifstream in(File(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    void ExpectValid() {
        const auto r = RunTool("qpdf --check '" + File() + "'");
        EXPECT_NE(r.text.find("No syntax or stream encoding errors"), std::string::npos) << r.text;
        const auto ppm = RunTool("pdftoppm -r 30 '" + File() + "' '" + (dir_ / "p").string() + "'");
        EXPECT_EQ(ppm.status, 0);
        EXPECT_EQ(ppm.text, "");
    }

    fs::path dir_;
    TgtPDFEngine e_;
};

gdi::Bitmap Checker(int w, int h) {
    gdi::Bitmap b(w, h, 24);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) b.SetPixel(x, y, (x + y) % 2 ? 0x000000FFu : 0x00FFFFFFu);
    }
    return b;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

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
    EXPECT_FALSE(e_.SupportsImageFormat(engine::TgtOutputImageFormat::ifPNG, message));
    EXPECT_EQ(message, "The PDF Engine does not support image format");
    EXPECT_FALSE(e_.ImageSettings().SetOutputImageFormat(engine::TgtOutputImageFormat::ifGIF));
}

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
    EXPECT_NE(json.text.find("\"destpageposfrom1\": 2"), std::string::npos);

    // Without entries there is no outline and without hatches no pattern.
    e_.BeginDoc();
    e_.TextOut(10, 10, u"plain");
    e_.EndDoc();
    const std::string plain = Text();
    EXPECT_EQ(plain.find("/Outlines"), std::string::npos);
    EXPECT_EQ(plain.find("/Pattern"), std::string::npos);
    EXPECT_EQ(plain.find("/ColorSpace"), std::string::npos);
}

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
        EXPECT_EQ(Count(out, "/Name /F") + Count(out, "/Name/F"), 1u);  // one font resource
    }
}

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
        EXPECT_EQ(pages, (std::vector<int>{1, 10, 6, 7, 8, 14, 11, 12, 13, 18, 15, 16, 17}))
            << compressed;
        EXPECT_EQ(order[13], 2);
    }
}

}  // namespace
}  // namespace lumetra::pdf
