// A TrueType Collection's face made into a font file of its own: the first
// input byte picks the face, the rest is the collection. The result is empty
// or a font whose table records all lie inside it, in the face's order, each
// equal to the collection's table, and whose words sum to 0xB1B0AFBA when it
// has a head table.

#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/gdi/sfnt.h"

using namespace lumetra::gdi::sfnt;

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t index = data[0] % 4;
    const std::span<const std::uint8_t> ttc(data + 1, size - 1);
    const std::vector<std::uint8_t> font = ExtractCollectionFace(ttc, index);
    if (font.empty()) return 0;

    Check(font.size() >= 12 && font.size() % 4 == 0);
    const std::uint32_t faceAt = ReadU32(ttc, 12 + 4 * index);
    const std::uint16_t numTables = ReadU16(font, 4);
    Check(numTables == ReadU16(ttc, faceAt + 4));
    bool hasHead = false;
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::size_t rec = 12 + 16 * i;
        const std::size_t src = faceAt + 12 + 16 * i;
        Check(rec + 16 <= font.size());
        const std::uint32_t tag = ReadU32(font, rec);
        const std::uint32_t offset = ReadU32(font, rec + 8);
        const std::uint32_t length = ReadU32(font, rec + 12);
        Check(tag == ReadU32(ttc, src) && length == ReadU32(ttc, src + 12));
        Check(std::uint64_t{offset} + length <= font.size());
        if (tag == 0x68656164 && length >= 12) {
            hasHead = true;
            continue;  // its checksum adjustment was rewritten
        }
        const auto mine = std::span<const std::uint8_t>(font).subspan(offset, length);
        const auto theirs = ttc.subspan(ReadU32(ttc, src + 8), length);
        Check(std::equal(mine.begin(), mine.end(), theirs.begin(), theirs.end()));
    }
    if (hasHead) Check(TableChecksum(font) == 0xB1B0AFBAu);
    return 0;
}
