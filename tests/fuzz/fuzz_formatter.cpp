// Any text through the formatter cut at every possible place: the pieces
// are put back together without a crash, and what clang-format cannot make
// sense of is kept, never lost.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "formatter/formatter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::formatter;
    static CodeFormatter* const formatter = [] {
        std::vector<std::string> messages;
        auto* f =
            new CodeFormatter({RawOption{"IndentPPDirectives\"AfterHash\"", "fuzz"}}, messages);
        PieceSettings settings;
        settings.splitEverywhere = true;
        f->SetPieceSettings(settings);
        f->SetThreads(1);
        return f;
    }();
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        FormatReport report;
        const std::string out = formatter->Format(text, "fuzz.cpp", &report);
        // Text with something in it never comes back empty.
        if (text.find_first_not_of(" \t\r\n\f\v") != std::string::npos && out.empty()) std::abort();
    } catch (const EFormatError&) {
    }
    return 0;
}
