// Whole documents: RTF laid out page by page by the rich-text control onto
// the raster writers, the pages read back by pngcheck and by our decoder,
// and compared with the PDF writer's pages as poppler renders them.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/rich_render.h"
#include "image/png_engine.h"
#include "pdf/pdf_engine.h"
#include "platform/richedit/document.h"
#include "raster_support.h"
#include "support/quiet_engine.h"
#include "support/temp_dir.h"

namespace lumetra::image {
namespace {

using namespace testing;

// Code as the RTF exporter writes it: Courier New 10 pt, keywords bold and
// blue, comments green.
std::string CodeRtf(int lines) {
    std::string rtf =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fmodern Courier New;}}"
        "{\\colortbl;\\red0\\green0\\blue0;\\red0\\green0\\blue255;\\red0\\green128\\blue0;}"
        "\\f0\\fs20 ";
    for (int i = 1; i <= lines; ++i) {
        rtf += "{\\cf2\\b int}\\cf1  value" + std::to_string(i) + " = compute(" +
               std::to_string(i) + "); {\\cf3 // line " + std::to_string(i) + "}\\par\n";
    }
    return rtf + "}";
}

// Lays the RTF out as the application does: text area 25..750 x 25..800.
void Render(engine::TgtCustomDocumentEngine& engine, const std::string& rtf) {
    richedit::Document doc;
    doc.LoadFromBytes(rtf);
    engine.BeginDoc();
    engine::RenderRichEdit(engine, doc, 0, 25, 25, 750, 800, -1, platform::clWhite);
    engine.EndDoc();
}

std::vector<Picture> PngPages(const Bytes& stream) {
    std::vector<Picture> pages;
    std::size_t at = 0;
    while (at < stream.size()) pages.push_back(DecodeOurPng(PngChunks(stream, at)));
    return pages;
}

// Anything clearly darker than the paper: thin strokes that a renderer
// anti-aliases to light greys still count.
bool IsInk(std::uint32_t rgb) {
    const unsigned r = rgb >> 16, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return r * 299 + g * 587 + b * 114 < 200 * 1000;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

Box InkBox(const Picture& pic) {
    Box box;
    for (int y = 0; y < pic.height; ++y) {
        for (int x = 0; x < pic.width; ++x) {
            if (!IsInk(pic.Rgb(x, y))) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

// The runs of rows that hold ink: one per text line.
std::vector<std::pair<int, int>> InkRows(const Picture& pic) {
    std::vector<std::pair<int, int>> rows;
    bool in = false;
    for (int y = 0; y < pic.height; ++y) {
        bool ink = false;
        for (int x = 0; x < pic.width && !ink; ++x) ink = IsInk(pic.Rgb(x, y));
        if (ink && !in) rows.push_back({y, y});
        if (ink) rows.back().second = y;
        in = ink;
    }
    return rows;
}

TEST(RasterEndToEnd, CodePagesAreCompleteAntiAliasedAndInTheTextArea) {
    MemoryRaster<TgtPNGEngine> png;
    Render(png.engine, CodeRtf(120));  // more than one page
    const std::vector<Picture> pages = PngPages(png.sink.Data());
    ASSERT_EQ(pages.size(), 3u);
    const Picture& page = pages[0];
    EXPECT_EQ(page.width, 794);
    EXPECT_EQ(page.height, 1123);

    // Every inked pixel lies in the text area.
    const Box box = InkBox(page);
    EXPECT_GE(box.left, 25);
    EXPECT_GE(box.top, 25);
    EXPECT_LT(box.right, 750);
    EXPECT_LT(box.bottom, 800);

    // The keyword of the first line carries its colour, the rest of the
    // line does not; anti-aliased edges give many shades.
    const auto lines = InkRows(page);
    ASSERT_GT(lines.size(), 40u);
    int keyword = 0, elsewhere = 0;
    std::vector<bool> shades(256);
    for (int y = lines[0].first; y <= lines[0].second; ++y) {
        for (int x = 0; x < page.width; ++x) {
            const std::uint32_t rgb = page.Rgb(x, y);
            if (rgb == 0x0000FF) (x < 25 + 3 * 8 ? keyword : elsewhere) += 1;
            if ((rgb >> 16) == (rgb & 0xFF) && ((rgb >> 8) & 0xFF) == (rgb & 0xFF)) {
                shades[rgb & 0xFF] = true;
            }
        }
    }
    EXPECT_GT(keyword, 10);
    EXPECT_EQ(elsewhere, 0);
    EXPECT_GT(std::count(shades.begin(), shades.end(), true), 20);
    // The comment is green (its thin strokes rarely cover a whole pixel).
    bool green = false;
    for (int x = 25 + 25 * 8; x < 750 && !green; ++x) {  // from column 25
        for (int y = lines[0].first; y <= lines[0].second && !green; ++y) {
            const std::uint32_t rgb = page.Rgb(x, y);
            green = (rgb >> 16) < 40 && ((rgb >> 8) & 0xFF) > 100 && (rgb & 0xFF) < 40;
        }
    }
    EXPECT_TRUE(green);
}

TEST(RasterEndToEnd, ScaleTwoDoublesThePage) {
    MemoryRaster<TgtPNGEngine> one, two;
    two.engine.ScaleX = two.engine.ScaleY = 2;
    Render(one.engine, CodeRtf(10));
    Render(two.engine, CodeRtf(10));
    const Picture a = PngPages(one.sink.Data()).at(0);
    const Picture b = PngPages(two.sink.Data()).at(0);
    EXPECT_EQ(b.width, 2 * a.width);
    EXPECT_EQ(b.height, 2 * a.height);
    const Box boxA = InkBox(a), boxB = InkBox(b);
    EXPECT_NEAR(boxB.left, 2 * boxA.left, 3);
    EXPECT_NEAR(boxB.top, 2 * boxA.top, 3);
    EXPECT_NEAR(boxB.right, 2 * boxA.right, 4);
    EXPECT_NEAR(boxB.bottom, 2 * boxA.bottom, 4);
    EXPECT_EQ(InkRows(b).size(), InkRows(a).size());
}

TEST(RasterEndToEnd, PagesPassPngcheckAndMatchThePdfRenderedByPoppler) {
    LUMETRA_REQUIRE_TOOL("pdftoppm", "to draw the PDF page the picture is compared with");
    lumetra::testing::TempDir dir;
    const std::string rtf = CodeRtf(30);

    MemoryRaster<TgtPNGEngine> png(false);
    png.engine.SetFileName(dir / "code");
    Render(png.engine, rtf);
    ASSERT_EQ(png.engine.LastOutputFiles().size(), 1u);
    if (HaveTool("pngcheck")) {
        const ToolRun run = RunTool("pngcheck " + dir / "code1.png");
        EXPECT_EQ(run.status, 0) << run.text;
    }

    pdf::TgtPDFEngine pdfEngine;
    lumetra::testing::MakeQuiet(pdfEngine);
    pdfEngine.SetFileName(dir / "code");
    Render(pdfEngine, rtf);
    const ToolRun run =
        RunTool("pdftoppm -r 96 -gray -f 1 -l 1 -singlefile " + dir / "code.pdf " + dir / "ref");
    ASSERT_EQ(run.status, 0) << run.text;
    const Picture ref = ReadPnm(dir / "ref.pgm");
    const Picture ours = DecodeOurPng(PngChunks(ReadFileBytes(dir / "code1.png")));

    EXPECT_NEAR(ref.width, ours.width, 1);
    EXPECT_NEAR(ref.height, ours.height, 1);
    const Box a = InkBox(ours), b = InkBox(ref);
    EXPECT_NEAR(a.left, b.left, 2);
    EXPECT_NEAR(a.top, b.top, 2);
    EXPECT_NEAR(a.right, b.right, 3);
    EXPECT_NEAR(a.bottom, b.bottom, 2);
    // The same lines at the same heights.
    const auto rowsA = InkRows(ours), rowsB = InkRows(ref);
    ASSERT_EQ(rowsA.size(), rowsB.size());
    for (std::size_t i = 0; i < rowsA.size(); ++i) {
        EXPECT_NEAR(rowsA[i].first, rowsB[i].first, 2) << "line " << i;
        EXPECT_NEAR(rowsA[i].second, rowsB[i].second, 2) << "line " << i;
    }
    // Within each line the characters stand in the same places: poppler
    // may draw another face of the same metrics, so compare which columns
    // hold ink, allowing two pixels either way.
    for (std::size_t i = 0; i < rowsA.size(); ++i) {
        auto columns = [&](const Picture& pic, std::pair<int, int> rows) {
            std::vector<bool> ink(pic.width);
            for (int y = rows.first; y <= rows.second; ++y) {
                for (int x = 0; x < pic.width; ++x) ink[x] = ink[x] || IsInk(pic.Rgb(x, y));
            }
            return ink;
        };
        const std::vector<bool> ca = columns(ours, rowsA[i]), cb = columns(ref, rowsB[i]);
        int inked = 0, matched = 0;
        for (int x = 0; x < static_cast<int>(ca.size()); ++x) {
            if (!ca[x]) continue;
            ++inked;
            bool near = false;
            for (int d = -2; d <= 2 && !near; ++d) {
                near = x + d >= 0 && x + d < static_cast<int>(cb.size()) && cb[x + d];
            }
            matched += near;
        }
        EXPECT_GT(inked, 100) << "line " << i;
        EXPECT_GE(matched * 100, inked * 85) << "line " << i;
        const auto first = [](const std::vector<bool>& v) {
            return static_cast<int>(std::find(v.begin(), v.end(), true) - v.begin());
        };
        const auto last = [](const std::vector<bool>& v) {
            return static_cast<int>(v.rend() - std::find(v.rbegin(), v.rend(), true)) - 1;
        };
        EXPECT_NEAR(first(ca), first(cb), 2) << "line " << i;
        EXPECT_NEAR(last(ca), last(cb), 3) << "line " << i;
    }
}

}  // namespace
}  // namespace lumetra::image
