// The engine's text services on any input: the page selection never fails
// and agrees with itself; right-to-left reordering keeps every character;
// variable expansion ends and asks the handler at most once per token; a
// scan for links finds each link where it says, at or after the start.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/bidi.h"
#include "engine/document_engine.h"
#include "engine/find_link.h"
#include "engine/page_range.h"
#include "fuzz_input.h"

namespace {

std::u16string Wide(const std::string& bytes) {
    // Pairs of bytes as code units, with a few classes made likely.
    static const char16_t kPick[] = {u'a',   u'1',   u' ', u'$', u'(', u')', u'%', u'.',
                                     0x05D0, 0x0627, u'<', u'>', u'#', u'-', u',', 0xFB50};
    std::u16string out;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        out += b < 200 ? kPick[b % 16]
                       : static_cast<char16_t>(b | (static_cast<unsigned char>(bytes[i + 1]) << 8));
    }
    return out;
}

std::u16string Canonical(std::u16string s) {
    for (char16_t& c : s) {
        if (c == u')') c = u'(';
        if (c == u'>') c = u'<';
        if (c == u']') c = u'[';
        if (c == u'}') c = u'{';
    }
    std::sort(s.begin(), s.end());
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::engine;
    lumetra::fuzz::Input in(data, size);
    const std::string selection = in.Bytes(in.Int(0, 64));
    const PageSelection pages(selection);
    for (int page : {0, 1, 2, 7, 1000000}) {
        if (pages.All() && !pages.Selects(page)) std::abort();
    }
    (void)SplitCommaText(selection);

    const std::string ansi = in.Bytes(in.Int(0, 256));
    for (int pos = 0;;) {
        const int from = pos;
        const std::string link = FindLink(ansi, pos);
        if (link.empty()) {
            if (pos != from) std::abort();
            break;
        }
        if (pos < 1 || pos < from ||
            ansi.compare(static_cast<std::size_t>(pos - 1), link.size(), link) != 0) {
            std::abort();
        }
        pos += static_cast<int>(link.size());
    }

    const std::u16string text = Wide(in.Rest());
    const std::u16string reordered = ReorderRightToLeft(text);
    if (Canonical(reordered) != Canonical(text)) std::abort();
    if (std::none_of(text.begin(), text.end(), IsRightToLeftLetter) && reordered != text) {
        std::abort();
    }

    TgtCustomDocumentEngine engine;
    std::size_t asked = 0;
    engine.OnCalcVariables = [&asked](TgtCustomDocumentEngine&, const std::u16string& name,
                                      std::u16string& value) {
        ++asked;
        value = name + name;  // grows, and may form new tokens
    };
    engine.Clock = DocumentClock::Local([] { return std::chrono::system_clock::time_point{}; });
    (void)engine.ExpandVariables(text, true);
    if (asked > text.size() / 4 + 1) std::abort();
    return 0;
}
