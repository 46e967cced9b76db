// Text extents on realised fonts: GetTextExtent of 100-character runs (the
// per-run cost of layout and of the spreadsheet and PDF writers), and the
// cost of CreateFont when the font is already cached (the metafile reader
// selects a font for every text record).
//
// Usage: font_extent [Google Benchmark flags]

#include <benchmark/benchmark.h>

#include <string>

#include "platform/gdi/font_system.h"

namespace {

using lumetra::gdi::FontSystem;
using lumetra::gdi::LogFont;

LogFont Lf(const std::u16string& face) {
    LogFont lf;
    lf.faceName = face;
    lf.height = -13;
    return lf;
}

// 100 UTF-16 code units of each kind of text.
std::u16string Run(const std::u16string& pattern) {
    std::u16string run;
    while (run.size() < 100) run += pattern;
    run.resize(100);
    return run;
}

const std::u16string kCode =
    Run(u"    for (int i = 0; i < count; ++i) total += values[i] * 2; // sum ");
const std::u16string kCyrillic = Run(u"Съешь же ещё этих мягких французских булок, да выпей чаю. ");

void TextExtent(benchmark::State& state, const std::u16string& face, const std::u16string& text) {
    FontSystem fonts(96);
    const auto font = fonts.CreateFont(Lf(face));
    for (auto _ : state) {
        benchmark::DoNotOptimize(text.data());
        benchmark::DoNotOptimize(font->GetTextExtent(text));
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["ns/char"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(text.size()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void CreateFontCached(benchmark::State& state) {
    FontSystem fonts(96);
    const LogFont lf = Lf(u"Courier New");
    fonts.CreateFont(lf);
    for (auto _ : state) benchmark::DoNotOptimize(fonts.CreateFont(lf));
}

}  // namespace

BENCHMARK_CAPTURE(TextExtent, CourierNew_Code, u"Courier New", kCode);
BENCHMARK_CAPTURE(TextExtent, Arial_Code, u"Arial", kCode);
BENCHMARK_CAPTURE(TextExtent, Arial_Cyrillic, u"Arial", kCyrillic);
BENCHMARK(CreateFontCached);

BENCHMARK_MAIN();
