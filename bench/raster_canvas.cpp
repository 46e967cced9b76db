// Painting a page of text onto the raster canvas: 60 lines of 80 characters
// of Courier New 10 pt at 96 PPI, each line one ExtTextOutW with its spacing
// array (as a rich-text page draws them), on a letter-size page of 816 x
// 1056 pixels. Also the same page without spacing arrays, the whole road of
// a page to a bitmap (new surface, the page's metafile played onto it,
// ToBitmap), and the surface alone.
//
// Usage: raster_canvas [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/raster_canvas.h"

namespace {

using namespace lumetra::gdi;

constexpr Size kPage{816, 1056};
constexpr int kLines = 60;
constexpr int kColumns = 80;

std::u16string Line(int n) {
    const std::u16string pattern =
        u"    for (int i = 0; i < count; ++i) total += values[i] * weight; /* sum */ ";
    std::u16string line;
    for (int i = n % 7; line.size() < kColumns; ++i) line += pattern[i % pattern.size()];
    line.resize(kColumns);
    return line;
}

const std::vector<std::u16string>& Lines() {
    static const std::vector<std::u16string> lines = [] {
        std::vector<std::u16string> v;
        for (int i = 0; i < kLines; ++i) v.push_back(Line(i));
        return v;
    }();
    return lines;
}

LogFont Courier10() {
    LogFont lf;
    lf.faceName = u"Courier New";
    lf.height = -13;  // 10 pt at 96 PPI
    return lf;
}

// The page's drawing calls: a white page, then one run per line, every
// other one in another colour.
void DrawPage(Canvas& c, bool spacing) {
    static const std::vector<int> dx(kColumns, 8);  // Courier New's 13-pixel em advance
    c.SelectObject(Canvas::GetStockObject(StockObject::WhiteBrush));
    c.PatBlt(0, 0, kPage.cx, kPage.cy, PATCOPY);
    const GdiHandle font = c.CreateFont(Courier10());
    const GdiHandle previous = c.SelectObject(font);
    c.SetBkMode(TRANSPARENT);
    for (int i = 0; i < kLines; ++i) {
        c.SetTextColor(i % 2 == 0 ? RGB(0, 0, 0) : RGB(0, 0, 160));
        c.ExtTextOutW(25, 25 + 16 * i, 0, nullptr, Lines()[static_cast<std::size_t>(i)],
                      spacing ? dx.data() : nullptr);
    }
    c.SelectObject(previous);
    c.DeleteObject(font);
}

void Report(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * kLines * kColumns);
    state.counters["pages/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void DrawTextPage(benchmark::State& state, bool spacing) {
    FontSystem fonts(96);
    RasterOptions options;
    options.fonts = &fonts;
    RasterCanvas canvas(kPage, options);
    DrawPage(canvas, spacing);  // fonts and glyphs cached
    for (auto _ : state) DrawPage(canvas, spacing);
    Report(state);
}

void PageToBitmap(benchmark::State& state) {
    FontSystem fonts(96);
    EmfRecorder recorder(Rect{0, 0, kPage.cx, kPage.cy});
    DrawPage(recorder, true);
    const EmfReader emf(recorder.Finish());
    RasterOptions options;
    options.fonts = &fonts;
    for (auto _ : state) {
        RasterCanvas canvas(kPage, options);
        EmfPlayer(emf).Play(canvas, {0, 0, kPage.cx, kPage.cy});
        benchmark::DoNotOptimize(canvas.ToBitmap(24));
    }
    Report(state);
}

void EmptySurface(benchmark::State& state) {
    for (auto _ : state) {
        RasterCanvas canvas(kPage);
        benchmark::DoNotOptimize(canvas.Pixel(0, 0));
    }
}

}  // namespace

BENCHMARK_CAPTURE(DrawTextPage, WithSpacing, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(DrawTextPage, FontAdvances, false)->Unit(benchmark::kMillisecond);
BENCHMARK(PageToBitmap)->Unit(benchmark::kMillisecond);
BENCHMARK(EmptySurface)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
