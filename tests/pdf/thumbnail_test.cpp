#include "pdf/detail/thumbnail.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "engine/graphic.h"
#include "hand_pdf.h"
#include "memory_pdf.h"
#include "pdf/pdf_engine.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/log_font.h"
#include "support/files.h"
#include "support/pdf_objects.h"
#include "support/pictures.h"
#include "support/quiet_engine.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::pdf {
namespace {

using engine::TgtOutputImageFormat;
using engine::TPixelFormat;
using lumetra::testing::HaveTool;
using lumetra::testing::Inflate;
using lumetra::testing::ObjectBody;
using lumetra::testing::ObjectOrder;
using lumetra::testing::RunTool;
using lumetra::testing::StreamData;

// An engine writing into memory; pages are drawn in page pixels from the
// page's top-left corner.
struct MemoryPdf : testing::MemoryPdf {
    MemoryPdf() : testing::MemoryPdf("/tmp/thumbnails.pdf") {
        engine.SetReferencePoint(engine::TgtReferencePoint::rpPage);
    }
    gdi::Canvas& Canvas() { return *engine.PageCanvas(); }
};

void FillRect(gdi::Canvas& canvas, const gdi::Rect& rect, gdi::ColorRef color) {
    const gdi::GdiHandle brush = canvas.CreateSolidBrush(color);
    canvas.FillRect(rect, brush);
    canvas.DeleteObject(brush);
}

void FillBlack(gdi::Canvas& canvas, const gdi::Rect& rect) {
    FillRect(canvas, rect, gdi::RGB(0, 0, 0));
}

// A metafile of w x h pixels painted black.
engine::TgtMetafile BlackMetafile(int w, int h) {
    gdi::EmfRecorder recorder(gdi::Rect{0, 0, w, h});
    FillBlack(recorder, {0, 0, w, h});
    return engine::TgtMetafile(recorder.Finish());
}

// The /Thumb number of every page object, in page order (0: none).
std::vector<int> PageThumbs(const std::string& pdf) {
    std::vector<int> thumbs;
    static const std::regex kPage("/Type/Page/Parent 2 0 R[^\n]*");
    static const std::regex kThumb("/Thumb (\\d+) 0 R");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), kPage);
         it != std::sregex_iterator(); ++it) {
        std::smatch m;
        const std::string page = it->str();
        thumbs.push_back(std::regex_search(page, m, kThumb) ? std::stoi(m[1]) : 0);
    }
    return thumbs;
}

using Rgb = lumetra::testing::Pixmap;

// The luminance at a point given in fractions of the picture.
int LuminanceAt(const Rgb& picture, double fx, double fy) {
    return picture.Luminance(static_cast<int>(fx * picture.width),
                             static_cast<int>(fy * picture.height));
}

int DictNumber(const std::string& dict, const std::string& key) {
    std::smatch m;
    if (!std::regex_search(dict, m, std::regex(key + " (\\d+)"))) return -1;
    return std::stoi(m[1]);
}

// The pixels of thumbnail object n, decoded by zlib or djpeg.
Rgb DecodeThumbnail(const std::string& pdf, int n) {
    const std::string dict = ObjectBody(pdf, n);
    const std::string data = StreamData(pdf, n);
    Rgb out;
    if (dict.find("/DCTDecode") != std::string::npos) {
        lumetra::testing::TempDir dir;
        lumetra::testing::WriteFile(dir / "t.jpg", data);
        const auto ppm = RunTool("djpeg -pnm '" + (dir / "t.jpg") + "'");
        if (ppm.status != 0) return {};
        return lumetra::testing::ParsePnm(ppm.text);
    }
    out.width = DictNumber(dict, "/Width");
    out.height = DictNumber(dict, "/Height");
    out.channels = 3;
    const std::size_t size = static_cast<std::size_t>(out.width * out.height * 3);
    out.samples = dict.find("/FlateDecode") != std::string::npos ? Inflate(data) : data;
    if (out.samples.size() != size) return {};
    return out;
}

TgtPDFThumbnailItem Request(int page, int w, int h,
                            TgtOutputImageFormat format = TgtOutputImageFormat::ifBMP,
                            TPixelFormat pixels = TPixelFormat::pf24bit, int quality = 100) {
    return {page, w, h, pixels, format, quality};
}

// One thumbnail per output form: the page's /Thumb, the dictionary exactly,
// and the samples decoded back into the page's picture.
TEST(PdfThumbnails, PageEntryDictionaryAndSamples) {
    const struct {
        bool compression;
        TgtOutputImageFormat format;
        std::string filter;
    } cases[] = {
        {false, TgtOutputImageFormat::ifBMP, ""},
        {true, TgtOutputImageFormat::ifBMP, "/Filter/FlateDecode"},
        {true, TgtOutputImageFormat::ifJPEG, "/Filter/DCTDecode"},
        {false, TgtOutputImageFormat::ifJPEG, "/Filter/DCTDecode"},
        // Fax coding cannot hold an RGB thumbnail: the samples stay RGB.
        {true, TgtOutputImageFormat::ifCCITT4, "/Filter/FlateDecode"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter + (c.compression ? " compressed" : " plain"));
        MemoryPdf pdf;
        pdf.engine.Compression.Enabled = c.compression;
        pdf.engine.Thumbnails = {Request(1, 40, 56, c.format)};
        pdf.engine.BeginDoc();
        // The top-left quarter of the page is black.
        const int w = static_cast<int>(pdf.engine.Page().WidthPx());
        const int h = static_cast<int>(pdf.engine.Page().HeightPx());
        FillBlack(pdf.Canvas(), {0, 0, w / 2, h / 2});
        pdf.engine.EndDoc();
        const std::string out = pdf.Text();

        // Page 6, its content 7 and length 8, then the thumbnail, written
        // before the shared objects.
        EXPECT_EQ(ObjectOrder(out), (std::vector<int>{1, 6, 7, 8, 9, 2, 5, 4, 3}));
        EXPECT_TRUE(ObjectBody(out, 6).ends_with("/S/R >>/Thumb 9 0 R\r\n>>\r\n"))
            << ObjectBody(out, 6);
        const std::string data = StreamData(out, 9);
        EXPECT_EQ(ObjectBody(out, 9),
                  "<<\r\n/Width 40/Height 56/ColorSpace /DeviceRGB /BitsPerComponent 8 /Length " +
                      std::to_string(data.size()) + c.filter + "\r\n>>\r\n");
        if (c.filter.empty()) {
            EXPECT_EQ(data.size(), 40U * 56U * 3U);
        }
        // No thumbnail is an XObject of the pages.
        EXPECT_EQ(ObjectBody(out, 5).find("/XObject"), std::string::npos);

        if (c.format == TgtOutputImageFormat::ifJPEG && !HaveTool("djpeg")) continue;
        const Rgb picture = DecodeThumbnail(out, 9);
        ASSERT_EQ(picture.width, 40);
        ASSERT_EQ(picture.height, 56);
        EXPECT_LT(LuminanceAt(picture, 0.25, 0.25), 40);
        EXPECT_GT(LuminanceAt(picture, 0.75, 0.25), 215);
        EXPECT_GT(LuminanceAt(picture, 0.25, 0.75), 215);
        EXPECT_GT(LuminanceAt(picture, 0.75, 0.75), 215);
    }
}

// Which pages get a thumbnail, and of what size.
TEST(PdfThumbnails, RequestsAndTheViewersThumbnailMode) {
    using M = TgtPageMode;
    using N = TgtNonFullScreenPageMode;
    const struct {
        const char* name;
        M mode;
        N nonFullScreen;
        std::vector<TgtPDFThumbnailItem> requests;
        std::vector<std::pair<int, int>> sizes;  // per page; {0, 0}: none
    } cases[] = {
        {"nothing asked", M::pmUseNone, N::nfspmUseNone, {}, {{0, 0}, {0, 0}}},
        // A4 at 96 pixels per inch.
        {"viewer shows thumbnails", M::pmUseThumbs, N::nfspmUseNone, {}, {{99, 140}, {99, 140}}},
        {"after full screen", M::pmFullScreen, N::nfspmUseThumbs, {}, {{99, 140}, {99, 140}}},
        {"the mode is not full screen", M::pmUseOutlines, N::nfspmUseThumbs, {}, {{0, 0}, {0, 0}}},
        {"a request replaces the defaults",
         M::pmUseThumbs,
         N::nfspmUseNone,
         {Request(2, 20, 28)},
         {{0, 0}, {20, 28}}},
        {"the last request for a page counts",
         M::pmUseNone,
         N::nfspmUseNone,
         {Request(1, 20, 28), Request(1, 10, 14)},
         {{10, 14}, {0, 0}}},
        {"an empty size is no request",
         M::pmUseNone,
         N::nfspmUseNone,
         {Request(1, 0, 28), Request(2, 20, -1)},
         {{0, 0}, {0, 0}}},
        {"a page the document lacks",
         M::pmUseNone,
         N::nfspmUseNone,
         {Request(3, 20, 28)},
         {{0, 0}, {0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPdf pdf;
        pdf.engine.ViewerPreferences.PageMode = c.mode;
        pdf.engine.ViewerPreferences.NonFullScreenPageMode = c.nonFullScreen;
        pdf.engine.Thumbnails = c.requests;
        pdf.engine.BeginDoc();
        // Two pages that differ, so no thumbnail is shared.
        FillBlack(pdf.Canvas(), {0, 0, 100, 100});
        pdf.engine.NewPage();
        FillBlack(pdf.Canvas(), {300, 300, 400, 400});
        pdf.engine.EndDoc();
        const std::string out = pdf.Text();

        const std::vector<int> thumbs = PageThumbs(out);
        ASSERT_EQ(thumbs.size(), 2U);
        int objects = 0;
        for (std::size_t i = 0; i < thumbs.size(); ++i) {
            const auto [w, h] = c.sizes[i];
            if (w == 0) {
                EXPECT_EQ(thumbs[i], 0) << "page " << i + 1;
                continue;
            }
            ASSERT_NE(thumbs[i], 0) << "page " << i + 1;
            ++objects;
            const std::string dict = ObjectBody(out, thumbs[i]);
            EXPECT_EQ(DictNumber(dict, "/Width"), w) << "page " << i + 1;
            EXPECT_EQ(DictNumber(dict, "/Height"), h) << "page " << i + 1;
        }
        // Every number allocated is written: pages 2 x 3, catalog etc. 5,
        // one per thumbnail.
        EXPECT_EQ(ObjectOrder(out).size(), static_cast<std::size_t>(5 + 6 + objects));
        EXPECT_NE(out.find("/Size " + std::to_string(5 + 6 + objects + 1)), std::string::npos);
    }
}

TEST(PdfThumbnails, DefaultSize) {
    const struct {
        double w, h;
        int ppi;
        gdi::Size size;
    } cases[] = {
        {793.7, 1122.5, 96, {99, 140}},    // A4
        {1587.4, 2245.0, 192, {99, 140}},  // A4 at twice the resolution
        {1122.5, 793.7, 96, {140, 99}},    // A4 landscape
        {816, 1056, 96, {102, 132}},       // Letter
        {1587.4, 2245.0, 96, {106, 150}},  // A2: fitted into 150 x 150
        {30000, 10, 96, {150, 1}},         // a strip keeps a pixel
        {4, 4, 96, {1, 1}},
    };
    for (const auto& c : cases) {
        const gdi::Size size = DefaultThumbnailSize(c.w, c.h, c.ppi);
        EXPECT_EQ(size.cx, c.size.cx) << c.w << " x " << c.h;
        EXPECT_EQ(size.cy, c.size.cy) << c.w << " x " << c.h;
    }
}

// Thumbnails of equal settings share an object exactly when their pictures
// are equal: one object per distinct image, however it was asked for.
TEST(PdfThumbnails, EqualImagesShareOneObject) {
    MemoryPdf pdf;
    pdf.engine.Thumbnails = {
        Request(1, 30, 42),
        Request(2, 30, 42),
        Request(3, 30, 42),
        Request(4, 31, 42),
        // The JPEG quality of a deflated thumbnail changes nothing.
        Request(5, 30, 42, TgtOutputImageFormat::ifBMP, TPixelFormat::pf24bit, 50),
        Request(6, 30, 42, TgtOutputImageFormat::ifJPEG),
    };
    pdf.engine.BeginDoc();
    for (int page = 2; page <= 6; ++page) {
        pdf.engine.NewPage();
        if (page == 3) FillBlack(pdf.Canvas(), {0, 0, 300, 300});
    }
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();

    const std::vector<int> t = PageThumbs(out);
    ASSERT_EQ(t.size(), 6U);
    for (const int n : t) EXPECT_NE(n, 0);
    EXPECT_EQ(t[1], t[0]);  // blank, blank
    EXPECT_NE(t[2], t[0]);  // another picture
    EXPECT_NE(t[3], t[0]);  // another size
    EXPECT_EQ(t[4], t[0]);
    EXPECT_NE(t[5], t[0]);  // another form of samples
    // Four thumbnail objects, each written once.
    std::map<int, int> written;
    for (const int n : ObjectOrder(out)) ++written[n];
    for (const int n : {t[0], t[2], t[3], t[5]}) EXPECT_EQ(written[n], 1) << n;
    EXPECT_EQ(written.size(), 5U + 6U * 3U + 4U);
}

// What goes into the page's picture: the page canvas (also when drawn again
// later through SetActivePage), metafiles played at a position, the bands
// every page shares; and the pixel format's colours.
TEST(PdfThumbnails, ThePictureFollowsTheDrawing) {
    MemoryPdf pdf;
    pdf.engine.Compression.Enabled = false;
    pdf.engine.Thumbnails = {Request(1, 80, 80), Request(2, 80, 80),
                             Request(3, 80, 80, TgtOutputImageFormat::ifBMP, TPixelFormat::pf1bit)};
    pdf.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    pdf.engine.Page().SetWidth(800);
    pdf.engine.Page().SetHeight(800);
    pdf.engine.BeginDoc();
    // Page 1: top-left square on its canvas.
    FillBlack(pdf.Canvas(), {0, 0, 200, 200});
    pdf.engine.NewPage();
    // Page 2: a metafile played towards the bottom right.
    pdf.engine.PlayMetafile(500, 500, BlackMetafile(200, 200));
    pdf.engine.NewPage();
    // Page 3: dark and light grey in one bit.
    FillRect(pdf.Canvas(), {0, 0, 400, 800}, gdi::RGB(60, 60, 60));
    FillRect(pdf.Canvas(), {400, 0, 800, 800}, gdi::RGB(200, 200, 200));
    // Back on page 1: top-right square.
    pdf.engine.SetActivePage(1);
    FillBlack(pdf.Canvas(), {600, 0, 800, 200});
    // The header band, on every page: a bar across the bottom.
    pdf.engine.BeginHeader();
    pdf.engine.PlayMetafile(0, 700, BlackMetafile(800, 100));
    pdf.engine.EndHeader();
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();

    const std::vector<int> t = PageThumbs(out);
    ASSERT_EQ(t.size(), 3U);
    const Rgb page1 = DecodeThumbnail(out, t[0]);
    const Rgb page2 = DecodeThumbnail(out, t[1]);
    const Rgb page3 = DecodeThumbnail(out, t[2]);
    ASSERT_EQ(page1.width, 80);
    ASSERT_EQ(page2.width, 80);
    ASSERT_EQ(page3.width, 80);
    const struct {
        double x, y;
        bool dark1, dark2;
    } points[] = {
        {0.1, 0.1, true, false},   {0.9, 0.1, true, false},   {0.5, 0.5, false, false},
        {0.65, 0.65, false, true}, {0.85, 0.85, false, true}, {0.1, 0.95, true, true},
        {0.95, 0.95, true, true},  {0.1, 0.6, false, false},
    };
    for (const auto& p : points) {
        EXPECT_EQ(LuminanceAt(page1, p.x, p.y) < 128, p.dark1) << p.x << ", " << p.y;
        EXPECT_EQ(LuminanceAt(page2, p.x, p.y) < 128, p.dark2) << p.x << ", " << p.y;
    }
    // One bit: black and white only, the greys on their sides of half.
    for (int y = 0; y < 80; ++y) {
        for (int x = 0; x < 80; ++x) {
            const int l = page3.Luminance(x, y);
            ASSERT_TRUE(l == 0 || l == 255) << x << ", " << y << ": " << l;
            if (y < 70) {
                ASSERT_EQ(l, x < 40 ? 0 : 255) << x << ", " << y;
            }
        }
    }
}

// Pages written as they end keep their own pictures: each page's drawing
// goes into its thumbnail only.
TEST(PdfThumbnails, PagesWrittenAsTheyEnd) {
    MemoryPdf pdf;
    pdf.engine.Preferences().ProcessAfterEachPage = true;
    pdf.engine.Compression.Enabled = false;
    pdf.engine.Thumbnails = {Request(1, 40, 40), Request(2, 40, 40)};
    pdf.engine.Page().SetPaperSize(engine::TgtPaperSize::Custom);
    pdf.engine.Page().SetWidth(400);
    pdf.engine.Page().SetHeight(400);
    pdf.engine.BeginDoc();
    FillBlack(pdf.Canvas(), {0, 0, 200, 400});
    pdf.engine.NewPage();
    FillBlack(pdf.Canvas(), {200, 0, 400, 400});
    pdf.engine.EndDoc();
    const std::string out = pdf.Text();

    const std::vector<int> t = PageThumbs(out);
    ASSERT_EQ(t.size(), 2U);
    const Rgb page1 = DecodeThumbnail(out, t[0]);
    const Rgb page2 = DecodeThumbnail(out, t[1]);
    ASSERT_EQ(page1.width, 40);
    ASSERT_EQ(page2.width, 40);
    EXPECT_LT(LuminanceAt(page1, 0.25, 0.5), 40);
    EXPECT_GT(LuminanceAt(page1, 0.75, 0.5), 215);
    EXPECT_GT(LuminanceAt(page2, 0.25, 0.5), 215);
    EXPECT_LT(LuminanceAt(page2, 0.75, 0.5), 40);
}

// The independent readers: qpdf checks the file (also encrypted) and
// decodes the thumbnails; poppler draws the page, and the thumbnail looks
// like that drawing.
class PdfThumbnailReaders : public ::testing::TestWithParam<bool> {};

TEST_P(PdfThumbnailReaders, AcceptAndDecodeThumbnailsThatLookLikeThePage) {
    LUMETRA_REQUIRE_TOOL("qpdf", "to check the file and decode its thumbnails");
    LUMETRA_REQUIRE_TOOL("pdftoppm", "to draw the pages the thumbnails are compared with");
    LUMETRA_REQUIRE_TOOL(lumetra::testing::kSystemPython,
                         "to read qpdf's description of the objects");
    const bool encrypted = GetParam();
    lumetra::testing::TempDir dir;
    TgtPDFEngine engine;
    lumetra::testing::MakeQuiet(engine);
    engine.SetFileName(dir / "thumbs.pdf");
    engine.ViewerPreferences.PageMode = TgtPageMode::pmUseThumbs;
    engine.Encryption.Enabled = encrypted;
    engine.Encryption.OwnerPassword = "owner";
    // Page 1 deflated, page 2 as JPEG, both of the default size.
    engine.Thumbnails = {Request(1, 99, 140), Request(2, 99, 140, TgtOutputImageFormat::ifJPEG)};
    engine.BeginDoc();
    for (int page = 1; page <= 2; ++page) {
        if (page == 2) engine.NewPage();
        gdi::Canvas& canvas = *engine.PageCanvas();
        gdi::LogFont font;
        font.height = -90;
        font.weight = gdi::FW_BOLD;
        font.faceName = u"Arial";
        const gdi::GdiHandle handle = canvas.CreateFont(font);
        canvas.SelectObject(handle);
        canvas.SetBkMode(gdi::TRANSPARENT);
        canvas.SetTextColor(gdi::RGB(0, 0, 0));
        for (int line = 0; line < 4; ++line) {
            canvas.ExtTextOutW(0, 40 + line * 200, 0, nullptr, page == 1 ? u"Page one" : u"Two",
                               nullptr);
        }
        FillRect(canvas, {400, 900, 700, 1000}, gdi::RGB(0, 0, 160));
    }
    engine.EndDoc();
    const std::string path = dir / "thumbs.pdf";
    const std::string pdf = lumetra::testing::ReadFile(path);
    ASSERT_FALSE(pdf.empty());

    auto check = RunTool("qpdf --check '" + path + "'");
    EXPECT_EQ(check.status, 0) << check.text;
    EXPECT_NE(check.text.find("No syntax or stream encoding errors"), std::string::npos)
        << check.text;

    // qpdf's view of the objects: each page's /Thumb and its image's size.
    const std::string script = dir / "thumbs.py";
    lumetra::testing::WriteFile(script, R"(import json, sys
doc = json.load(sys.stdin)
objects = doc["qpdf"][1]
for page in doc["pages"]:
    thumb = objects["obj:" + page["object"]]["value"].get("/Thumb")
    if thumb is None:
        print("none")
        continue
    d = objects["obj:" + thumb]["stream"]["dict"]
    print(thumb.split()[0], d["/Width"], d["/Height"], d["/ColorSpace"], d["/BitsPerComponent"])
)");
    const auto json = RunTool("qpdf --json=2 '" + path + "' | /usr/bin/python3 '" + script + "'");
    ASSERT_EQ(json.status, 0) << json.text;
    std::istringstream lines(json.text);
    std::vector<int> numbers;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        int n = 0, w = 0, h = 0, bits = 0;
        std::string space;
        fields >> n >> w >> h >> space >> bits;
        EXPECT_EQ(w, 99) << line;
        EXPECT_EQ(h, 140) << line;
        EXPECT_EQ(space, "/DeviceRGB") << line;
        EXPECT_EQ(bits, 8) << line;
        numbers.push_back(n);
    }
    ASSERT_EQ(numbers.size(), 2U) << json.text;

    for (int page = 1; page <= 2; ++page) {
        SCOPED_TRACE(page);
        // The samples as qpdf decrypts and decodes them (DCT included).
        const std::string raw = dir / "thumb.rgb";
        const auto shown =
            RunTool("qpdf --show-object=" + std::to_string(numbers[page - 1]) +
                    " --filtered-stream-data --decode-level=all '" + path + "' > '" + raw + "'");
        ASSERT_EQ(shown.status, 0) << shown.text;
        const Rgb thumb{99, 140, 3, lumetra::testing::ReadFile(raw)};
        ASSERT_EQ(thumb.samples.size(), 99U * 140U * 3U);

        // The page as poppler draws it at the same size.
        const auto drawn = RunTool(
            "pdftoppm -f " + std::to_string(page) + " -l " + std::to_string(page) +
            " -scale-to-x 99 -scale-to-y 140 -singlefile '" + path + "' '" + (dir / "page") + "'");
        ASSERT_EQ(drawn.status, 0) << drawn.text;
        const Rgb reference = lumetra::testing::ReadPnm(dir / "page.ppm");
        ASSERT_EQ(reference.width, 99);
        ASSERT_EQ(reference.height, 140);

        // Text is dark where poppler's page is dark and the paper white
        // where it is white, give or take a pixel (glyphs advance by whole
        // pixels at this size), and the two agree closely on average.
        const auto darkest = [](const Rgb& picture, int x, int y) {
            int least = 255;
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = std::clamp(x + dx, 0, picture.width - 1);
                    const int py = std::clamp(y + dy, 0, picture.height - 1);
                    least = std::min(least, picture.Luminance(px, py));
                }
            }
            return least;
        };
        int darkAgree = 0, dark = 0, whiteWrong = 0;
        double difference = 0;
        for (int y = 0; y < 140; ++y) {
            for (int x = 0; x < 99; ++x) {
                const int a = thumb.Luminance(x, y), b = reference.Luminance(x, y);
                difference += std::abs(a - b);
                if (b < 80) {
                    ++dark;
                    if (darkest(thumb, x, y) < 128) ++darkAgree;
                }
                if (a < 128 && darkest(reference, x, y) > 250) ++whiteWrong;
            }
        }
        EXPECT_GT(dark, 200);
        EXPECT_GT(darkAgree, dark * 98 / 100) << darkAgree << " of " << dark;
        EXPECT_EQ(whiteWrong, 0);
        EXPECT_LT(difference / (99 * 140), 12.0);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, PdfThumbnailReaders, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "Encrypted" : "Plain"; });

}  // namespace
}  // namespace lumetra::pdf
