#pragma once
// Small readers and writers of the OpenType container (the "sfnt" table
// directory and the TrueType Collection header), independent of FreeType.

#include <cstdint>
#include <span>
#include <vector>

namespace lumetra::gdi::detail {

// Big-endian reads; the caller checks the bounds.
inline std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
inline std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    return (static_cast<std::uint32_t>(b[at]) << 24) |
           (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// The sum of the big-endian 32-bit words of `data`, the last one padded with
// zero bytes (the OpenType table checksum).
std::uint32_t TableChecksum(std::span<const std::uint8_t> data);

// Face `index` of a TrueType Collection as a standalone font file: the face's
// table records in their order, each table copied (4-byte aligned) and the
// head checksum adjustment recomputed. Empty when `collection` is not a
// collection, has no such face, or a record points outside the file.
std::vector<std::uint8_t> ExtractCollectionFace(std::span<const std::uint8_t> collection,
                                                std::uint32_t index);

// The Windows character sets of the OS/2 ulCodePageRange1 bits, ANSI first.
std::vector<std::uint8_t> CharsetsFromCodePageRange(std::uint32_t codePageRange1);

}  // namespace lumetra::gdi::detail
