#pragma once
// Small readers and writers of the OpenType container (the "sfnt" table
// directory and the TrueType Collection header), independent of FreeType:
// what the font system and the PDF writer's subsetter share.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace lumetra::gdi::sfnt {

// Big-endian reads; a read past the end gives 0.
inline std::uint16_t ReadU16(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 2 > b.size()) return 0;
    return static_cast<std::uint16_t>((b[at] << 8) | b[at + 1]);
}
inline std::int16_t ReadS16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::int16_t>(ReadU16(b, at));
}
inline std::uint32_t ReadU32(std::span<const std::uint8_t> b, std::size_t at) {
    if (at + 4 > b.size()) return 0;
    return (static_cast<std::uint32_t>(b[at]) << 24) |
           (static_cast<std::uint32_t>(b[at + 1]) << 16) |
           (static_cast<std::uint32_t>(b[at + 2]) << 8) | b[at + 3];
}

// Big-endian writes: appended, or over bytes that are there.
void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t v);
void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v);
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v);
void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v);
// Zero bytes up to the next multiple of 4 (tables start 4-byte aligned).
void PadTo4(std::vector<std::uint8_t>& out);

// The sum of the big-endian 32-bit words of `data`, the last one padded with
// zero bytes (the OpenType table checksum).
std::uint32_t TableChecksum(std::span<const std::uint8_t> data);

// One entry of a font file's table directory.
struct TableRecord {
    std::uint32_t tag = 0, checksum = 0, offset = 0, length = 0;
};

// The table directory of a TrueType (glyf-outline) font file; nothing for a
// collection, a CFF font, or a record that points outside the file.
std::optional<std::vector<TableRecord>> ReadTableDirectory(std::span<const std::uint8_t> font);

// Face `index` of a TrueType Collection as a standalone font file: the face's
// table records in their order, each table copied (4-byte aligned) and the
// head checksum adjustment recomputed. Empty when `collection` is not a
// collection, has no such face, or a record points outside the file.
std::vector<std::uint8_t> ExtractCollectionFace(std::span<const std::uint8_t> collection,
                                                std::uint32_t index);

// The Windows character sets of the OS/2 ulCodePageRange1 bits, ANSI first.
std::vector<std::uint8_t> CharsetsFromCodePageRange(std::uint32_t codePageRange1);

}  // namespace lumetra::gdi::sfnt
