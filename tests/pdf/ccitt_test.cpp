#include "pdf/detail/ccitt.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "hand_pdf.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "support/tools.h"

namespace lumetra::pdf {
namespace {

using lumetra::testing::RunTool;
using testing::HandPdf;

constexpr gdi::ColorRef kBlack = gdi::RGB(0, 0, 0);
constexpr gdi::ColorRef kWhite = gdi::RGB(255, 255, 255);

// A picture and what each pixel must decode to.
struct Pattern {
    std::string name;
    int width = 0;
    int height = 0;
    std::function<bool(int x, int y)> black;
};

gdi::Bitmap MakeBitmap(const Pattern& p) {
    gdi::Bitmap bitmap(p.width, p.height, 1);
    for (int y = 0; y < p.height; ++y) {
        for (int x = 0; x < p.width; ++x) bitmap.SetPixel(x, y, p.black(x, y) ? kBlack : kWhite);
    }
    return bitmap;
}

std::vector<std::uint8_t> Encode(const Pattern& p, bool group4) {
    return EncodeCCITT(MakeBitmap(p), group4);
}

// ---------------------------------------------------------------------------
// Exact bits of small cases, from the code tables of T.4 and T.6.
// ---------------------------------------------------------------------------

TEST(PdfCcitt, ExactBits) {
    const auto white = [](int, int) { return false; };
    const auto black = [](int, int) { return true; };
    const struct {
        Pattern pattern;
        bool group4;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        // White 8 = 10011, padded with zeros.
        {{"white8", 8, 1, white}, false, {0x98}},
        // Rows are not byte aligned: 10011 10011.
        {{"white8x2", 8, 2, white}, false, {0x9C, 0xC0}},
        // Every row starts with a white run, here of length 0 (00110101),
        // then black 8 (000101).
        {{"black8", 8, 1, black}, false, {0x35, 0x14}},
        // White 64 is a make-up code (11011) and a terminating 0 (00110101).
        {{"white64", 64, 1, white}, false, {0xD9, 0xA8}},
        // Group 4: V0 (1) against the white reference line, then EOFB.
        {{"white8", 8, 1, white}, true, {0x80, 0x08, 0x00, 0x80}},
        // Horizontal (001), white 0, black 8; then V0 on the second row
        // under an identical reference line (b1 = a1 = 0), V0 again at the end.
        {{"black8x2", 8, 2, black}, true, {0x26, 0xA2, 0xE0, 0x02, 0x00, 0x20}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.pattern, c.group4), c.bytes)
            << c.pattern.name << (c.group4 ? " group 4" : " group 3");
    }
}

TEST(PdfCcitt, BlackIsLuminanceBelowHalf) {
    const Pattern black{"black", 9, 2, [](int, int) { return true; }};
    const Pattern white{"white", 9, 2, [](int, int) { return false; }};
    const struct {
        gdi::ColorRef color;
        bool black;
    } cases[] = {{gdi::RGB(127, 127, 127), true}, {gdi::RGB(128, 128, 128), false},
                 {gdi::RGB(255, 0, 0), true},     {gdi::RGB(0, 255, 0), false},
                 {gdi::RGB(0, 0, 255), true},     {gdi::RGB(255, 255, 0), false}};
    for (const int bits : {24, 32, 8}) {
        for (const auto& c : cases) {
            gdi::Bitmap bitmap(9, 2, bits,
                               bits == 8 ? std::vector{c.color} : std::vector<gdi::ColorRef>{});
            for (int y = 0; y < 2; ++y) {
                for (int x = 0; x < 9; ++x) bitmap.SetPixel(x, y, c.color);
            }
            for (const bool group4 : {false, true}) {
                EXPECT_EQ(EncodeCCITT(bitmap, group4), Encode(c.black ? black : white, group4))
                    << std::hex << c.color << " at " << std::dec << bits << " bits";
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Round trip through poppler's decoder. pdfimages hands back the decoded
// image as it is; pdftoppm then draws the page, which must go without a
// complaint. (Its drawing at one pixel per point is no pixel check: the
// resampling of images repeats or drops a column now and then.)
// ---------------------------------------------------------------------------

std::vector<Pattern> Patterns() {
    std::vector<Pattern> patterns;
    patterns.push_back({"white", 16, 4, [](int, int) { return false; }});
    patterns.push_back({"black", 20, 3, [](int, int) { return true; }});
    patterns.push_back({"checker1", 24, 24, [](int x, int y) { return (x + y) % 2 == 1; }});
    patterns.push_back({"checker3", 37, 29, [](int x, int y) { return (x / 3 + y / 3) % 2 == 0; }});
    // Diagonals move the changes by one column a row: vertical modes.
    patterns.push_back({"diagonals", 50, 50, [](int x, int y) { return (x + 2 * y) % 13 < 4; }});
    // Black bars that end above white rows: pass modes.
    patterns.push_back(
        {"bars", 45, 12, [](int x, int y) { return y % 4 == 0 && x % 9 > 2 && x % 9 < 7; }});
    auto noise = std::make_shared<std::vector<bool>>();
    std::mt19937 random(20240131);
    for (int i = 0; i < 61 * 37; ++i) noise->push_back((random() & 1) != 0);
    patterns.push_back({"noise", 61, 37, [noise](int x, int y) { return (*noise)[y * 61 + x]; }});
    // Runs beyond 2560 need the 2560 make-up code more than once.
    patterns.push_back({"wide_black", 3000, 1, [](int, int) { return true; }});
    patterns.push_back({"wide_white", 3000, 1, [](int, int) { return false; }});
    patterns.push_back(
        {"wide_two_runs", 5300, 2, [](int x, int y) { return y == 0 ? x >= 2700 : x < 5200; }});
    // Every code of the tables in both colours: row r has a white and a black
    // run of length L(r) (0 to 63, then k * 64 + k for k = 1 to 40 to cover
    // every make-up code), then white to the end.
    auto lengths = std::make_shared<std::vector<int>>();
    for (int l = 0; l < 64; ++l) lengths->push_back(l);
    for (int k = 1; k <= 40; ++k) lengths->push_back(k * 64 + k);
    const int tableWidth = 2 * lengths->back() + 3;
    patterns.push_back(
        {"all_codes", tableWidth, static_cast<int>(lengths->size()), [lengths](int x, int y) {
             const int l = (*lengths)[y];
             return x >= l && x < 2 * l;
         }});
    return patterns;
}

// Reads a binary PBM (P4: rows padded to bytes, 1 = black) as written by
// pdfimages for a one-bit image.
bool ReadPbm(const std::string& bytes, int& width, int& height, std::vector<bool>& black) {
    std::istringstream in(bytes);
    std::string magic;
    in >> magic >> width >> height;
    if (magic != "P4" || width <= 0 || height <= 0) return false;
    in.get();  // the single blank after the header
    const std::string data{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const std::size_t stride = (static_cast<std::size_t>(width) + 7) / 8;
    if (data.size() != stride * static_cast<std::size_t>(height)) return false;
    black.clear();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto byte = static_cast<unsigned char>(data[y * stride + x / 8]);
            black.push_back(((byte >> (7 - x % 8)) & 1) != 0);
        }
    }
    return true;
}

// A page showing the image at one point per pixel.
std::string ImagePdf(const Pattern& p, bool group4, const std::vector<std::uint8_t>& data) {
    const std::string w = std::to_string(p.width), h = std::to_string(p.height);
    HandPdf pdf;
    pdf.Add("<</Type/Catalog/Pages 2 0 R>>");
    pdf.Add("<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Add("<</Type/Page/Parent 2 0 R/MediaBox[0 0 " + w + " " + h +
            "]/Resources<</XObject<</Im0 5 0 R>>>>/Contents 4 0 R>>");
    pdf.AddStream("", "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q");
    pdf.AddStream("/Type/XObject/Subtype/Image/Width " + w + "/Height " + h +
                      "/BitsPerComponent 1/ColorSpace/DeviceGray/Filter/CCITTFaxDecode"
                      "/DecodeParms<</K " +
                      (group4 ? "-1" : "0") + "/Columns " + w + "/Rows " + h + ">>",
                  std::string(data.begin(), data.end()));
    return pdf.Finish();
}

class PdfCcittPoppler : public ::testing::TestWithParam<bool> {
  protected:
    void SetUp() override {
        LUMETRA_REQUIRE_TOOL("pdfimages", "to decode the fax-coded images");
        LUMETRA_REQUIRE_TOOL("pdftoppm", "to draw the page");
    }
    lumetra::testing::TempDir dir_;
};

TEST_P(PdfCcittPoppler, DecodesToTheSourcePixels) {
    const bool group4 = GetParam();
    for (const Pattern& p : Patterns()) {
        SCOPED_TRACE(p.name);
        const std::string pdf = dir_ / (p.name + ".pdf");
        lumetra::testing::WriteFile(pdf, ImagePdf(p, group4, Encode(p, group4)));

        // Poppler reports bad codes on standard error and carries on.
        auto out = RunTool("pdfimages '" + pdf + "' '" + (dir_ / p.name) + "'");
        ASSERT_EQ(out.status, 0) << out.text;
        EXPECT_EQ(out.text, "");
        int width = 0, height = 0;
        std::vector<bool> black;
        ASSERT_TRUE(ReadPbm(lumetra::testing::ReadFile(dir_ / (p.name + "-000.pbm")), width, height,
                            black));
        ASSERT_EQ(width, p.width);
        ASSERT_EQ(height, p.height);
        int wrong = 0;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (black[y * width + x] != p.black(x, y) && wrong++ < 5) {
                    ADD_FAILURE() << "pixel " << x << "," << y << " should be "
                                  << (p.black(x, y) ? "black" : "white");
                }
            }
        }
        EXPECT_EQ(wrong, 0);

        out = RunTool("pdftoppm -r 72 -mono -singlefile '" + pdf + "' '" + (dir_ / "page") + "'");
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.text, "");
    }
}

INSTANTIATE_TEST_SUITE_P(Groups, PdfCcittPoppler, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Group4" : "Group3"; });

}  // namespace
}  // namespace lumetra::pdf
