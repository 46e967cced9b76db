// RTF reader throughput on one core: loads synthetic documents of growing
// size and prints the best of N loads in MB/s (10^6 bytes). Linear time shows
// as the same rate at every size, for the exporter's kind of document and for
// shapes that stress the reader (many formats, escapes, skipped groups).
//
// Usage: rtf_read_throughput [REPEATS]   (default 3)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/richedit/document.h"

namespace {

// What the exporter writes: per token a group of font, size, colour and
// style, escaped text, tabs, and a line break group per line.
std::string ExporterStyle(int lines) {
    std::string rtf =
        "{\\rtf1\\ansi {\\fonttbl\r\n{\\f0\\fcharset1 \\fnil Times New Roman;}\r\n"
        "{\\f1\\fcharset1 Courier New;}\r\n}\r\n{\\colortbl\r\n\\red0\\green0\\blue0;\r\n"
        "\\red0\\green0\\blue255;\r\n\\red128\\green0\\blue0;\r\n}\r\n\r\n{\\plain \r\n"
        "{\\f1 {\\fs20 \r\n{\\cf0 ";
    for (int i = 0; i < lines; ++i) {
        rtf += "{\\cf0 {\\f1 {\\fs20 \r\n{\\b \r\n{\\cf1 int}}}}{\\cf0  x";
        rtf += std::to_string(i);
        rtf += " = }{\\cf2 {\\i \r\n\"caf\xC3\xA9 \\{\\}\\\\\"}}{\\cf0 ;\\tab }{\\line \r\n}}";
    }
    rtf += "}}}}}";
    return rtf;
}

// A word processor's shape: a new size per word (a new format each time),
// \u with fallbacks, \'hh, and a skipped destination per paragraph.
std::string FormatHeavy(int paragraphs) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}}\r\n";
    for (int i = 0; i < paragraphs; ++i) {
        rtf += "\\pard\\plain{\\*\\bkmkstart b";
        rtf += std::to_string(i);
        rtf += "}\\fs";
        rtf += std::to_string(2 + i % 3000);
        rtf += " word \\u8364?\\'e9 {\\b bold}\\par\r\n";
    }
    rtf += "}";
    return rtf;
}

double BestSeconds(const std::string& rtf, int repeats, std::size_t& length) {
    using Clock = std::chrono::steady_clock;
    double best = 1e30;
    for (int r = 0; r < repeats; ++r) {
        lumetra::richedit::Document doc;
        const auto t0 = Clock::now();
        doc.LoadFromBytes(rtf);
        const std::chrono::duration<double> dt = Clock::now() - t0;
        best = std::min(best, dt.count());
        length = static_cast<std::size_t>(doc.GetTextLength());
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    struct Shape {
        const char* name;
        std::string (*make)(int);
        int unit;  // lines or paragraphs per step
    };
    const Shape shapes[] = {{"exporter", ExporterStyle, 20000}, {"formats", FormatHeavy, 40000}};
    for (const Shape& shape : shapes) {
        for (int scale : {1, 4, 16}) {
            const std::string rtf = shape.make(shape.unit * scale);
            std::size_t length = 0;
            const double seconds = BestSeconds(rtf, repeats, length);
            std::printf("%-9s %8.1f MB  %9zu chars  %7.3f s  %7.1f MB/s\n", shape.name,
                        static_cast<double>(rtf.size()) / 1e6, length, seconds,
                        static_cast<double>(rtf.size()) / 1e6 / seconds);
        }
    }
    return 0;
}
