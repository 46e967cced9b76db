// The SVG writer on pages of code: a C file coloured with a scheme, exported
// to RTF, laid out on the application's pages (pixels 25, 25, 750, 800) and
// written as one SVG file per page into a fresh folder under $TMPDIR. The
// layout runs first; the figure that matters is the writer's, the time of
// EndDoc, which hands every page's items to the SVG render hooks and writes
// the files.
//
// Usage: svg_throughput SCHEME FILE [ROUNDS]
// Prints pages per second of the writer (best of ROUNDS, default 5), the
// bytes written and the text items per page. One thread does everything.

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "engine/rich_render.h"
#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "image/svg_engine.h"
#include "platform/richedit/document.h"
#include "syntax/parser.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: svg_throughput SCHEME FILE [ROUNDS]\n");
        return 2;
    }
    const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    namespace fs = std::filesystem;
    const char* base = std::getenv("TMPDIR");
    std::string folder = std::string(base && *base ? base : "/tmp") + "/svg-bench-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr) return 1;
    try {
        lumetra::syntax::TSyntaxParser parser;
        lumetra::syntax::LoadSchemeFile(parser, argv[1]);
        lumetra::exporting::TDCMemo memo;
        memo.SetSyntaxParser(&parser);
        memo.LoadFromFile(argv[2]);
        lumetra::exporting::StringOutputStream out;
        {
            lumetra::exporting::TDCRTFExporter exporter(out);
            memo.ExportWalk(exporter);
        }
        lumetra::richedit::Document doc;
        doc.LoadFromBytes(out.Data());
        const int editorStops[] = {9, 17};
        doc.SetDefaultTabStops(lumetra::engine::EditorTabStopsTwips(editorStops, memo.Font()));

        lumetra::image::TgtSVGEngine engine;
        engine.SetMeasurementUnit(lumetra::engine::TgtUnitType::muPixels);
        engine.Preferences().ShowSetupDialog = false;
        engine.Preferences().OpenAfterCreate = false;
        engine.SetFileName(folder + "/Main");

        double best = 1e9, layoutBest = 1e9;
        int pages = 0;
        for (int r = 0; r < rounds; ++r) {
            auto t = Clock::now();
            engine.BeginDoc();
            lumetra::engine::RenderRichEdit(engine, doc, 0, 25, 25, 750, 800, -1,
                                            lumetra::platform::clWhite);
            pages = engine.PageCount();
            layoutBest = std::min(layoutBest, Seconds(t));
            t = Clock::now();
            engine.EndDoc();
            best = std::min(best, Seconds(t));
        }
        std::uintmax_t bytes = 0;
        for (const auto& entry : fs::directory_iterator(folder)) bytes += entry.file_size();
        std::printf("layout + EMF + items   %.3f s  (%d pages)\n", layoutBest, pages);
        std::printf("SVG writer             %.3f s  (%.0f KiB of SVG, %.1f KiB a page)\n", best,
                    static_cast<double>(bytes) / 1024, static_cast<double>(bytes) / 1024 / pages);
        std::printf("RESULT svg-writer %.0f pages/s (best of %d)\n", pages / best, rounds);
        fs::remove_all(folder);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "svg_throughput: %s\n", e.what());
        fs::remove_all(folder);
        return 1;
    }
}
