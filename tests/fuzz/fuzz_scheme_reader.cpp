// Scheme text in, a scheme or a notation error out; never anything else.
// A scheme that reads must also prepare and colour a line.

#include <cstdint>
#include <string>

#include "syntax/parser.h"
#include "syntax/scheme.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::syntax;
    const std::string text(reinterpret_cast<const char*>(data), size);
    TSyntaxScheme scheme;
    try {
        ReadSchemeText(text, scheme);
    } catch (const EParserError&) {
        return 0;
    }
    if (!CheckSchemeLimits(scheme).empty()) return 0;
    static TMemoEnvOptions options;
    TSyntaxParser parser(options);
    parser.SetSyntaxScheme(scheme);
    parser.SetUseGlobalOptions(true);
    std::uint32_t state = 0;
    for (const char* line : {"int x = 0x1F; // c /* d", "  #define A \"s\\\" \\",
                             "<a href='x'>&amp;</a>", "*/ 'q' R\"(raw)\" 1.5e-3f"}) {
        std::string attrs(std::char_traits<char>::length(line), '\0');
        state = parser.ParseLine(line, state, attrs);
    }
    for (int n = -1; n < 257; ++n) (void)parser.GetFont(n);
    return 0;
}
