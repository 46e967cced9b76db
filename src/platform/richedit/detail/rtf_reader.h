#pragma once
// The RTF reader behind Document: bytes in, the document's parts out.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/richedit/document.h"

namespace lumetra::richedit::detail {

struct RtfContent {
    std::u16string text;
    std::vector<TextRun> runs;
    std::vector<CharFormat> formats;
    std::vector<std::int32_t> paragraphEnds;
    std::vector<std::int32_t> tabStops;
};

// Reads one RTF document in one pass; throws ERtfError. The result keeps the
// invariants Document promises (runs, final paragraph end).
RtfContent ReadRtf(std::string_view rtf);

}  // namespace lumetra::richedit::detail
