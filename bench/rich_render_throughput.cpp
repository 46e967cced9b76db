// The whole path from source text to rendered items, as the paged exports
// run it: a C file coloured with a scheme, exported to RTF (in memory),
// loaded into a rich-text document with the editor's tab stops, laid out
// page after page onto a document engine in the application's text area
// (pixels 25, 25, 750, 800), every page recorded as EMF, turned into items
// by the metafile processor at NewPage, and every page rendered at EndDoc
// into a writer whose render operations do nothing.
//
// Usage: rich_render_throughput SCHEME FILE
// Prints the time of each stage, the pages, the items and the process's peak
// memory. One thread does everything.

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "engine/document_engine.h"
#include "engine/rich_render.h"
#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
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

// Counts what it is handed and writes nothing.
class NullWriter : public lumetra::engine::TgtCustomDocumentEngine {
  public:
    NullWriter() {
        SetFileExtension("null");
        Preferences().ShowSetupDialog = false;
        Preferences().OpenAfterCreate = false;
        SetMeasurementUnit(lumetra::engine::TgtUnitType::muPixels);
    }
    long texts = 0;
    long pages = 0;
    long others = 0;

  protected:
    void BeginPage() override { ++pages; }
    void RenderText(const lumetra::engine::TgtTextItem& /*item*/) override { ++texts; }
    void RenderEOF(const lumetra::engine::TgtEOFItem& /*item*/) override { ++others; }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: rich_render_throughput SCHEME FILE\n");
        return 2;
    }
    try {
        const auto start = Clock::now();
        auto t = start;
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
        const double exportSeconds = Seconds(t);

        t = Clock::now();
        lumetra::richedit::Document doc;
        doc.LoadFromBytes(out.Data());
        out.Data().clear();
        out.Data().shrink_to_fit();
        const int editorStops[] = {9, 17};
        doc.SetDefaultTabStops(lumetra::engine::EditorTabStopsTwips(editorStops, memo.Font()));
        const double loadSeconds = Seconds(t);

        t = Clock::now();
        NullWriter writer;
        writer.BeginDoc();
        lumetra::engine::RenderRichEdit(writer, doc, 0, 25, 25, 750, 800, -1,
                                        lumetra::platform::clWhite);
        const int pages = writer.PageCount();
        const double layoutSeconds = Seconds(t);

        t = Clock::now();
        writer.EndDoc();
        const double renderSeconds = Seconds(t);
        const double total = Seconds(start);

        std::printf("colouring + RTF        %.3f s\n", exportSeconds);
        std::printf("RTF load               %.3f s  (%d chars)\n", loadSeconds,
                    doc.GetTextLength());
        std::printf("layout + EMF + items   %.3f s  (%d pages)\n", layoutSeconds, pages);
        std::printf("page renderer          %.3f s  (%ld pages, %ld text items, %ld EOF)\n",
                    renderSeconds, writer.pages, writer.texts, writer.others);
        std::printf("RESULT rich-render total %.3f s, %d pages, peak memory %.1f MiB\n", total,
                    pages, PeakMegabytes());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "rich_render_throughput: %s\n", e.what());
        return 1;
    }
}
