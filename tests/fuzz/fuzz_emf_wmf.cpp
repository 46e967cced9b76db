// Any bytes in: a read error, or a Windows metafile whose framing holds
// (the header's size, every record inside the file, META_EOF last), with
// and without a size limit, and no other error, crash or hang.

#include <cstdint>
#include <cstdlib>

#include "platform/gdi/emf_records.h"
#include "platform/gdi/wmf_writer.h"

namespace {

std::uint32_t U32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at] | (b[at + 1] << 8) | (b[at + 2] << 16)) |
           (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

void CheckFraming(const std::vector<std::uint8_t>& wmf, std::uint64_t limit) {
    if (wmf.size() < 24 || wmf.size() % 2 != 0 || U32(wmf, 6) * 2ull != wmf.size() ||
        (wmf.size() > 24 && wmf.size() > limit)) {
        std::abort();
    }
    std::size_t at = 18, last = 0;
    while (at < wmf.size()) {
        const std::uint64_t words = U32(wmf, at);
        if (words < 3 || at + words * 2 > wmf.size() || words > U32(wmf, 12)) std::abort();
        last = at;
        at += words * 2;
    }
    if (U32(wmf, last) != 3 || wmf[last + 4] != 0 || wmf[last + 5] != 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::gdi;
    try {
        CheckFraming(ConvertEmfToWmf(std::span(data, size)), UINT64_MAX);
        const std::uint64_t limit = 24 + size % 512;
        CheckFraming(ConvertEmfToWmf(std::span(data, size), WmfOptions{limit}), limit);
    } catch (const EmfError&) {
    }
    return 0;
}
