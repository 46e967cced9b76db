// RTF bytes in, a document or an RTF error out; never anything else. A
// document that loads keeps the promises layout relies on.

#include <climits>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/richedit/document.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

void CheckDocument(const lumetra::richedit::Document& doc) {
    using lumetra::richedit::kMaxFaceNameLength;
    const std::u16string& text = doc.Text();
    const auto size = static_cast<std::int32_t>(text.size());
    Check(size >= 2 && doc.GetTextLength() == size);

    // Runs: contiguous, non-empty, neighbours in different formats, every
    // format used.
    std::int32_t pos = 0;
    std::vector<bool> used(doc.Formats().size());
    for (const auto& run : doc.Runs()) {
        Check(run.start == pos && run.length > 0);
        Check(run.format >= 0 && static_cast<std::size_t>(run.format) < used.size());
        Check(pos == 0 || doc.Runs()[doc.RunIndexAt(pos - 1)].format != run.format);
        Check(doc.RunIndexAt(pos) == static_cast<std::size_t>(&run - doc.Runs().data()));
        used[static_cast<std::size_t>(run.format)] = true;
        pos += run.length;
    }
    Check(pos == size);
    for (bool u : used) Check(u);
    for (const auto& format : doc.Formats()) Check(format.faceName.size() <= kMaxFaceNameLength);

    // CR and LF only as the pairs of the paragraph ends; the last ends the text.
    const auto& ends = doc.ParagraphEnds();
    Check(!ends.empty() && ends.back() == size - 2);
    std::size_t next = 0;
    for (std::int32_t i = 0; i < size; ++i) {
        const char16_t c = text[static_cast<std::size_t>(i)];
        if (c == u'\r') {
            Check(next < ends.size() && ends[next] == i &&
                  text[static_cast<std::size_t>(i) + 1] == u'\n');
            ++next;
        } else if (c == u'\n') {
            Check(i > 0 && text[static_cast<std::size_t>(i) - 1] == u'\r');
        } else {
            Check(c != 0);
        }
    }
    Check(next == ends.size());

    for (std::int32_t x : {INT_MIN, -1, 0, 719, 720, 100000, INT_MAX - 1, INT_MAX}) {
        const std::int32_t stop = doc.NextTabStop(x);
        Check(stop > x || stop == INT_MAX);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    lumetra::richedit::Document doc;
    try {
        doc.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const lumetra::richedit::ERtfError&) {
        CheckDocument(doc);  // a failed load leaves the empty document
        return 0;
    }
    CheckDocument(doc);
    return 0;
}
