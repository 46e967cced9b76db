// What page thumbnails cost the PDF writer: a C file coloured with a scheme,
// exported to RTF (in memory), laid out page after page onto the PDF engine
// in the application's text area, and written into memory twice: without
// thumbnails, then with the default thumbnail of every page (the viewer's
// /UseThumbs mode). Only the second run keeps the page metafiles and draws
// them onto the raster canvas.
//
// Usage: pdf_thumbnails SCHEME FILE [OUT.pdf]
// OUT.pdf, when given, receives the file with thumbnails, to look at.
// Prints, per run, the time of layout and of EndDoc (render, thumbnails,
// write), the file size and the process's peak memory after the run. One
// thread lays out and renders; the writer deflates page content on another.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/output_file.h"
#include "engine/rich_render.h"
#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "pdf/pdf_engine.h"
#include "platform/richedit/document.h"
#include "syntax/parser.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Run(const lumetra::richedit::Document& doc, bool thumbnails, const char* outPath) {
    lumetra::pdf::TgtPDFEngine engine;
    lumetra::engine::MemorySink sink;
    engine.Preferences().ShowSetupDialog = false;
    engine.Preferences().OpenAfterCreate = false;
    engine.Preferences().OutputToUserStream = true;
    engine.UserStream = &sink;
    engine.SetMeasurementUnit(lumetra::engine::TgtUnitType::muPixels);
    engine.SetFileName("/tmp/bench.pdf");
    if (thumbnails) engine.ViewerPreferences.PageMode = lumetra::pdf::TgtPageMode::pmUseThumbs;

    auto t = Clock::now();
    engine.BeginDoc();
    lumetra::engine::RenderRichEdit(engine, doc, 0, 25, 25, 750, 800, -1,
                                    lumetra::platform::clWhite);
    const int pages = engine.PageCount();
    const double layoutSeconds = Seconds(t);
    t = Clock::now();
    engine.EndDoc();
    const double endSeconds = Seconds(t);
    std::printf(
        "RESULT pdf %-16s layout %.3f s, EndDoc %.3f s (%.2f ms a page), %d pages, "
        "%zu bytes, peak memory %.1f MiB\n",
        thumbnails ? "with thumbnails" : "without", layoutSeconds, endSeconds,
        pages > 0 ? endSeconds * 1000 / pages : 0.0, pages, sink.Data().size(), PeakMegabytes());
    if (outPath) {
        std::FILE* f = std::fopen(outPath, "wb");
        if (!f || std::fwrite(sink.Data().data(), 1, sink.Data().size(), f) != sink.Data().size()) {
            std::fprintf(stderr, "pdf_thumbnails: cannot write %s\n", outPath);
        }
        if (f) std::fclose(f);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: pdf_thumbnails SCHEME FILE [OUT.pdf]\n");
        return 2;
    }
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

        Run(doc, false, nullptr);
        Run(doc, true, argc > 3 ? argv[3] : nullptr);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdf_thumbnails: %s\n", e.what());
        return 1;
    }
}
