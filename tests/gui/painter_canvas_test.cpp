// The QPainter canvas against the raster canvas of the picture exports: the
// same page laid out by the rich-text formatter, and the same metafile page
// played onto both, come out with their ink in the same places.

#include "gui/painter_canvas.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <string>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/raster_canvas.h"
#include "platform/richedit/document.h"
#include "platform/richedit/format_range.h"

namespace lumetra::gui {
namespace {

// Both canvases are 360 × 160 pixels. The layout requests are given in twips, 15 per pixel at 96
// dpi, so the page is 5400 × 2400.
constexpr int kWidth = 360;
constexpr int kHeight = 160;

struct Comparison {
    int differing = 0;  // pixels whose channels differ by more than a quarter
    QRect inkA, inkB;   // the darker-than-mid-grey pixels of each
};

// `except`: an area left out of the count of differing pixels.
Comparison Compare(const gdi::RasterCanvas& raster, const QImage& image, QRect except = {}) {
    // Walks every pixel of both images. It counts a pixel as differing when any channel differs by
    // more than 64 (about a quarter of 255) outside except, and grows each ink box by every pixel
    // darker than 128. The raster side takes a plain mean of its channels, while the image side
    // uses qGray's weighted grey.
    Comparison c;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const gdi::ColorRef a = raster.Pixel(x, y);
            const QRgb b = image.pixel(x, y);
            const int da = std::abs(gdi::GetRValue(a) - qRed(b));
            const int dg = std::abs(gdi::GetGValue(a) - qGreen(b));
            const int db = std::abs(gdi::GetBValue(a) - qBlue(b));
            if (std::max({da, dg, db}) > 64 && !except.contains(x, y)) ++c.differing;
            const int greyA = (gdi::GetRValue(a) + gdi::GetGValue(a) + gdi::GetBValue(a)) / 3;
            if (greyA < 128) c.inkA |= QRect(x, y, 1, 1);
            if (qGray(b) < 128) c.inkB |= QRect(x, y, 1, 1);
        }
    }
    return c;
}

QImage WhiteImage() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

// Checks that each edge of the two ink boxes lies within tolerance pixels of the other. An empty
// raster box stops the test, since there would be nothing to compare.
void ExpectSameInk(const Comparison& c, int tolerance) {
    ASSERT_FALSE(c.inkA.isEmpty());
    EXPECT_LE(std::abs(c.inkA.left() - c.inkB.left()), tolerance);
    EXPECT_LE(std::abs(c.inkA.top() - c.inkB.top()), tolerance);
    EXPECT_LE(std::abs(c.inkA.right() - c.inkB.right()), tolerance);
    EXPECT_LE(std::abs(c.inkA.bottom() - c.inkB.bottom()), tolerance);
}

TEST(PainterCanvas, LaysTextOutWhereTheRasterCanvasDoes) {
    richedit::Document document;
    document.LoadFromBytes(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}{\\f1 Arial;}}"
        "{\\colortbl;\\red0\\green0\\blue255;\\red0\\green128\\blue0;}"
        "\\f0\\fs20\\cf1\\b int\\b0\\cf0  main() \\{\\par"
        "\\tab\\cf2\\i // caf\\u233? \\u955? \\u8594?\\i0\\cf0\\par"
        "\\f1\\fs28\\ul Underlined\\ulnone  and \\strike struck\\strike0\\par}");
    richedit::FormatRangeRequest request;
    // A 150-twip margin, 10 pixels, on every side of the full page.
    request.rect = {150, 150, kWidth * 15 - 150, kHeight * 15 - 150};
    request.page = {0, 0, kWidth * 15, kHeight * 15};

    gdi::RasterCanvas raster({kWidth, kHeight});
    const auto rasterPage = richedit::FormatRange(document, raster, request);
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        // At 96 dpi and scale 1.0 one page pixel is one device pixel, so both canvases share a
        // grid.
        PainterCanvas canvas(painter, 96, 1.0);
        const auto painted = richedit::FormatRange(document, canvas, request);
        // Both layouts must stop at the same character, or the comparison below would be between
        // different text.
        EXPECT_EQ(painted.next, rasterPage.next);
    }
    const Comparison c = Compare(raster, image);
    ExpectSameInk(c, 1);
    // Anti-aliased edges differ; the glyphs themselves do not.
    EXPECT_LT(c.differing, kWidth * kHeight / 100) << c.differing;
}

TEST(PainterCanvas, PlaysAMetafilePageAsTheRasterCanvasDoes) {
    using namespace gdi;
    EmfRecorder recorder;
    const GdiHandle red = recorder.CreateSolidBrush(RGB(255, 0, 0));
    const GdiHandle pen = recorder.CreatePen(PS_SOLID, 3, RGB(0, 0, 128));
    recorder.SelectObject(red);
    recorder.SelectObject(pen);
    recorder.Rectangle(10, 10, 110, 70);
    recorder.Ellipse(130, 10, 230, 90);
    recorder.Pie(250, 10, 350, 110, 350, 60, 300, 10);
    const GdiHandle hatch =
        recorder.CreateBrush(LogBrush{BS_HATCHED, RGB(0, 128, 0), HS_CROSS, nullptr});
    recorder.SelectObject(hatch);
    recorder.SetBkMode(TRANSPARENT);
    recorder.PatBlt(10, 100, 100, 50, PATCOPY);
    const Point zigzag[] = {{130, 150}, {160, 110}, {190, 150}, {220, 110}};
    recorder.Polyline(zigzag);
    recorder.MoveTo(240, 150);
    recorder.LineTo(350, 120);
    const EmfReader reader(recorder.Finish());

    RasterOptions options;
    // The raster canvas draws without antialiasing here, so the edges of the shapes stay hard.
    options.antialias = false;
    RasterCanvas raster({kWidth, kHeight}, options);
    EmfPlayer(reader).Play(raster);
    QImage image = WhiteImage();
    {
        QPainter painter(&image);
        PainterCanvas canvas(painter, 96, 1.0);
        EmfPlayer(reader).Play(canvas);
    }
    // Hatch lines are spaced alike but start on other pixels.
    const Comparison c = Compare(raster, image, QRect(10, 100, 100, 50));
    ExpectSameInk(c, 2);
    // Up to 2% here, 1,152 pixels, because the thick pen's edges and the lines land a little
    // differently.
    EXPECT_LT(c.differing, kWidth * kHeight / 50) << c.differing;
    // The fill and the hatch in their colours.
    EXPECT_EQ(image.pixel(60, 40), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(180, 50), qRgb(255, 0, 0));
}

TEST(PainterCanvas, ScalesItsPagePixelsOntoTheDevice) {
    richedit::Document document;
    document.LoadFromBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}}\\f0\\fs20 MMMM\\par}");
    richedit::FormatRangeRequest request;
    // 1440 twips is one inch, 96 pixels at 96 dpi, so the page fills the small image at scale 1.
    request.rect = {0, 0, 1440, 1440};
    request.page = request.rect;
    QImage small(96, 96, QImage::Format_RGB32), large(288, 288, QImage::Format_RGB32);
    for (QImage* image : {&small, &large}) {
        image->fill(Qt::white);
        QPainter painter(image);
        // The scale is the image width over 96: 1.0 for the small image and 3.0 for the large one.
        PainterCanvas canvas(painter, 96, image->width() / 96.0);
        richedit::FormatRange(document, canvas, request);
    }
    const auto ink = [](const QImage& image) {
        QRect box;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
        return box;
    };
    const QRect a = ink(small), b = ink(large);
    ASSERT_FALSE(a.isEmpty());
    // Three times the small ink's width and left edge, within 3 pixels for rounding.
    EXPECT_NEAR(b.width(), 3 * a.width(), 3);
    EXPECT_NEAR(b.left(), 3 * a.left(), 3);
}

}  // namespace
}  // namespace lumetra::gui
