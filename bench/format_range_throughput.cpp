// Page layout speed and memory: a C file coloured with a scheme is exported
// to RTF by our exporter (in memory), the RTF is loaded into a rich-text
// document, and the document is laid out page after page into the text area
// of the paged exports (25..750 x 25..800 px of an A4 page at 96 PPI), each
// page drawn onto its own EMF recorder, as the document engines do. Tab stops
// follow the editor's "9,17" in its Courier New 10 pt.
//
// Usage: format_range_throughput SCHEME FILE [REPEATS]   (default 3)
// Prints the export, load and layout times (the best of REPEATS for load and
// layout), the pages, the EMF volume and the process's peak memory, and the
// layout time of the first and second half of the pages (equal rates show
// that paging does not slow down towards the end).
//
//        format_range_throughput --shapes [REPEATS]
// Lays out synthetic documents that stress the line breaker at growing sizes
// (a word longer than a page, blanks hanging by the million, a new format
// for every word, highlights everywhere) and prints the time per character: the
// same rate at every size shows linear time.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "export/memo.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/richedit/document.h"
#include "platform/richedit/format_range.h"
#include "syntax/parser.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumetra::gdi::EmfRecorder;
using lumetra::gdi::Rect;

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

double PeakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::string ExportRtf(const std::string& scheme, const std::string& file) {
    lumetra::syntax::TSyntaxParser parser;
    lumetra::syntax::LoadSchemeFile(parser, scheme);
    lumetra::exporting::TDCMemo memo;
    memo.SetSyntaxParser(&parser);
    memo.LoadFromFile(file);
    lumetra::exporting::StringOutputStream out;
    lumetra::exporting::TDCRTFExporter exporter(out);
    memo.ExportWalk(exporter);
    return std::move(out.Data());
}

struct Paging {
    int pages = 0;
    int halfPages = 0;
    double seconds = 0;
    double firstHalfSeconds = 0;
    std::size_t emfBytes = 0;
    std::size_t records = 0;
};

Paging PrintAll(const lumetra::richedit::Document& doc) {
    // The engines' call: 25, 25, 750, 800 pixels at 96 PPI in twips.
    const Rect area{375, 375, 11250, 12000};
    const Rect a4{0, 0, 794, 1123};  // 210 x 297 mm at 96 PPI
    Paging p;
    const auto start = Clock::now();
    lumetra::richedit::PageFormatter formatter(doc);
    const std::int32_t limit = doc.GetTextLength() - 1;
    const std::int32_t half = limit / 2;
    std::int32_t pos = 0;
    while (true) {
        EmfRecorder recorder(a4);
        const std::int32_t next = formatter.FormatRange(recorder, {area, area, pos, -1, true}).next;
        p.records += recorder.RecordCount() + 1;
        p.emfBytes += recorder.Finish().size();
        ++p.pages;
        if (pos < half && next >= half) {
            p.firstHalfSeconds = Seconds(start);
            p.halfPages = p.pages;
        }
        if (next >= limit) break;
        pos = next;
    }
    p.seconds = Seconds(start);
    return p;
}

// --- synthetic shapes -----------------------------------------------------------

const char* const kFrame =
    "{\\rtf1\\ansi{\\fonttbl{\\f0 Courier New;}{\\f1 Arial;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red255\\green255\\blue0;}\\f0\\fs20 ";

// One word of n characters: every line breaks between characters.
std::string LongWord(int n) {
    return kFrame + std::string(static_cast<std::size_t>(n), 'x') + "}";
}

// Words separated by long runs of blanks that hang past the line's edge.
std::string Blanks(int n) {
    std::string rtf = kFrame;
    while (static_cast<int>(rtf.size()) < n) rtf += "word" + std::string(400, ' ');
    return rtf + "}";
}

// A new format for every word (face, size, colour, bold, italic: some 1400
// formats), in a paragraph every 20 words.
std::string Formats(int n) {
    std::string rtf = kFrame;
    for (int i = 0; static_cast<int>(rtf.size()) < n; ++i) {
        rtf += "{\\f" + std::to_string(i % 2) + "\\fs" + std::to_string(12 + i % 60) + "\\cf" +
               std::to_string(i % 3) + ((i / 7) % 2 ? "\\b" : "") + ((i / 11) % 2 ? "\\i" : "") +
               " word" + std::to_string(i) + " }";
        if (i % 20 == 19) rtf += "\\par ";
    }
    return rtf + "}";
}

// Highlighted, underlined and tabbed text, in lines like the exporter's.
std::string Highlights(int n) {
    std::string rtf = kFrame;
    while (static_cast<int>(rtf.size()) < n) {
        rtf += "{\\highlight2 int}\\tab {\\ul x}{\\highlight1\\strike  = 0;}\\line ";
    }
    return rtf + "}";
}

int Shapes(int repeats) {
    struct Shape {
        const char* name;
        std::string (*make)(int);
    };
    const Shape shapes[] = {{"long word", LongWord},
                            {"blanks", Blanks},
                            {"formats", Formats},
                            {"highlights", Highlights}};
    for (const Shape& shape : shapes) {
        for (int scale : {1, 4, 16}) {
            lumetra::richedit::Document doc;
            doc.LoadFromBytes(shape.make(250000 * scale));
            double best = 1e30;
            int pages = 0;
            for (int r = 0; r < repeats; ++r) {
                const Paging p = PrintAll(doc);
                best = std::min(best, p.seconds);
                pages = p.pages;
            }
            std::printf("%-10s %9d chars %6d pages %8.3f s %7.1f ns/char\n", shape.name,
                        doc.GetTextLength(), pages, best, best / doc.GetTextLength() * 1e9);
        }
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--shapes") {
        return Shapes(argc > 2 ? std::max(1, std::atoi(argv[2])) : 3);
    }
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: format_range_throughput SCHEME FILE [REPEATS]\n"
                     "       format_range_throughput --shapes [REPEATS]\n");
        return 2;
    }
    try {
        const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 3;

        auto t = Clock::now();
        const std::string rtf = ExportRtf(argv[1], argv[2]);
        const double exportSeconds = Seconds(t);
        const double exportPeak = PeakMegabytes();

        double loadSeconds = 1e30;
        lumetra::richedit::Document doc;
        for (int r = 0; r < repeats; ++r) {
            t = Clock::now();
            doc.LoadFromBytes(rtf);
            loadSeconds = std::min(loadSeconds, Seconds(t));
        }
        // The editor's tab stops "9,17" in columns of 8 px (120 twips).
        doc.SetDefaultTabStops({9 * 120, 17 * 120});

        Paging best;
        best.seconds = 1e30;
        for (int r = 0; r < repeats; ++r) {
            const Paging p = PrintAll(doc);
            if (p.seconds < best.seconds) best = p;
        }

        std::printf("rtf        %8.1f MB  export %.3f s (peak %.1f MB so far)\n",
                    static_cast<double>(rtf.size()) / 1e6, exportSeconds, exportPeak);
        std::printf("document   %8d chars  %zu runs  %zu formats  load %.3f s\n",
                    doc.GetTextLength(), doc.Runs().size(), doc.Formats().size(), loadSeconds);
        std::printf("pages      %8d  layout + EMF %.3f s  (%.1f us/page)\n", best.pages,
                    best.seconds, best.seconds / best.pages * 1e6);
        std::printf("halves     first %d pages %.3f s, last %d pages %.3f s\n", best.halfPages,
                    best.firstHalfSeconds, best.pages - best.halfPages,
                    best.seconds - best.firstHalfSeconds);
        std::printf("emf        %8.1f MB in %zu records\n",
                    static_cast<double>(best.emfBytes) / 1e6, best.records);
        std::printf("load + layout %.3f s, peak memory %.1f MB\n", loadSeconds + best.seconds,
                    PeakMegabytes());
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "format_range_throughput: %s\n", e.what());
        return 1;
    }
}
