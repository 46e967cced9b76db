// Tokenizer throughput on one core: colours every line of a large C file with
// a scheme, carrying the line state from line to line as the editor does, and
// prints the best of N passes in MB/s (10^6 bytes) and lines per second.
//
// Usage: parse_throughput [SCHEME [FILE [REPEATS]]]
//   defaults: data/cpp.sch, bench/data/sqlite3.c (bench/fetch-sqlite.sh), 5

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "syntax/parser.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return std::move(s).str();
}

// Lines end with LF or CR LF; neither is part of the line. A last line
// without a line end counts too.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (end == std::string_view::npos) end = text.size();
        size_t len = end - start;
        if (len > 0 && text[start + len - 1] == '\r') --len;
        lines.push_back(text.substr(start, len));
        start = next;
    }
    return lines;
}

struct PassResult {
    double seconds = 0;
    std::uint64_t checksum = 0;  // keeps the work observable
};

PassResult Pass(lumetra::syntax::TSyntaxParser& parser, const std::vector<std::string_view>& lines,
                std::vector<std::uint8_t>& attrs) {
    using Clock = std::chrono::steady_clock;
    const auto t0 = Clock::now();
    std::uint32_t state = 0;
    std::uint64_t checksum = 0;
    for (std::string_view line : lines) {
        state = parser.ParseLine(line, state, attrs.data());
        if (!line.empty()) checksum += attrs[0] + attrs[line.size() - 1];
        checksum ^= state;
    }
    const auto t1 = Clock::now();
    return {std::chrono::duration<double>(t1 - t0).count(), checksum};
}

}  // namespace

int main(int argc, char** argv) {
    const std::string schemePath = argc > 1 ? argv[1] : LUMETRA_SOURCE_DIR "/data/cpp.sch";
    const std::string inputPath = argc > 2 ? argv[2] : LUMETRA_SOURCE_DIR "/bench/data/sqlite3.c";
    const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;

    try {
        lumetra::syntax::TSyntaxParser parser;
        lumetra::syntax::LoadSchemeFile(parser, schemePath);

        const std::string text = ReadFile(inputPath);
        const std::vector<std::string_view> lines = SplitLines(text);
        size_t longest = 1;
        for (std::string_view l : lines) longest = std::max(longest, l.size());
        std::vector<std::uint8_t> attrs(longest);

        Pass(parser, lines, attrs);  // warm-up: caches, page faults
        PassResult best;
        best.seconds = 1e300;
        std::uint64_t checksum = 0;
        for (int i = 0; i < repeats; ++i) {
            const PassResult r = Pass(parser, lines, attrs);
            if (i > 0 && r.checksum != checksum) {
                std::fprintf(stderr, "parse_throughput: passes disagree\n");
                return 1;
            }
            checksum = r.checksum;
            best.seconds = std::min(best.seconds, r.seconds);
        }

        const double mb = static_cast<double>(text.size()) / 1e6;
        std::printf("input      %s: %.2f MB, %zu lines\n", inputPath.c_str(), mb, lines.size());
        std::printf("scheme     %s\n", schemePath.c_str());
        std::printf("best of %d %.3f s\n", repeats, best.seconds);
        std::printf("throughput %.1f MB/s, %.0f lines/s (one core)\n", mb / best.seconds,
                    static_cast<double>(lines.size()) / best.seconds);
        std::printf("checksum   %llu\n", static_cast<unsigned long long>(checksum));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "parse_throughput: %s\n", e.what());
        return 1;
    }
    return 0;
}
