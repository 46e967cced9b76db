/*
 * Gives the shared OpenType helpers their bodies: big-endian writers over a byte vector, the table
 * directory reader, the table checksum, the extraction of one face from a TrueType Collection, and
 * the mapping of OS/2 code-page bits to Windows charsets. ExtractCollectionFace ties most of them
 * together. It validates the collection header and the face's records with the bounds-checked
 * readers, then builds a new file with PutU16/PutU32. Last, it patches the head table with
 * TableChecksum.
 */
#include "platform/gdi/sfnt.h"

#include <algorithm>
#include <array>

#include "platform/codepage.h"

namespace lumetra::gdi::sfnt {

namespace {

constexpr std::uint32_t kCollectionTag = 0x74746366;  // 'ttcf'
constexpr std::uint32_t kHeadTag = 0x68656164;        // 'head'
constexpr std::size_t kOffsetTableSize = 12;
constexpr std::size_t kTableRecordSize = 16;
// checkSumAdjustment sits at byte 8 of the head table, so head must be at least 12 bytes long to
// hold it.
constexpr std::size_t kHeadAdjustmentOffset = 8;  // checkSumAdjustment in head

}  // namespace

// Only the low 16 bits of v are written, high byte first; AppendU32 relies on this to write its
// two halves.
void AppendU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    AppendU16(out, v >> 16);
    AppendU16(out, v & 0xFFFF);
}

// Overwrites bytes already in `out`; `at + 1` (or `at + 3` for PutU32) must lie inside it, since
// no growing or bounds check happens.
void PutU16(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 8);
    out[at + 1] = static_cast<std::uint8_t>(v);
}

void PutU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    out[at] = static_cast<std::uint8_t>(v >> 24);
    out[at + 1] = static_cast<std::uint8_t>(v >> 16);
    out[at + 2] = static_cast<std::uint8_t>(v >> 8);
    out[at + 3] = static_cast<std::uint8_t>(v);
}

void PadTo4(std::vector<std::uint8_t>& out) {
    while (out.size() % 4) out.push_back(0);
}

std::optional<std::vector<TableRecord>> ReadTableDirectory(std::span<const std::uint8_t> font) {
    const std::uint32_t version = ReadU32(font, 0);
    // Only TrueType-outline versions pass, so 'OTTO' (CFF) and 'ttcf' (collections) give nothing.
    if (version != 0x00010000 && version != 0x74727565) return std::nullopt;  // 'true'
    const std::uint32_t count = ReadU16(font, 4);
    // The records must fit after the 12-byte offset table; for example 3 tables need 12 + 3 * 16 =
    // 60 bytes.
    if (kOffsetTableSize + std::size_t{count} * kTableRecordSize > font.size()) {
        return std::nullopt;
    }
    std::vector<TableRecord> tables;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t at = kOffsetTableSize + std::size_t{i} * kTableRecordSize;
        TableRecord r{ReadU32(font, at), ReadU32(font, at + 4), ReadU32(font, at + 8),
                      ReadU32(font, at + 12)};
        // Summed in std::size_t, so a large offset plus length cannot wrap in 32 bits and pass the
        // check.
        if (std::size_t{r.offset} + r.length > font.size()) return std::nullopt;
        tables.push_back(r);
    }
    return tables;
}

// Sums wrap modulo 2^32. A trailing partial word is zero-padded: the bytes 01 02 03 04 05 sum to
// 0x01020304 + 0x05000000 = 0x06020304.
std::uint32_t TableChecksum(std::span<const std::uint8_t> data) {
    std::uint32_t sum = 0;
    std::size_t i = 0;
    for (; i + 4 <= data.size(); i += 4) sum += ReadU32(data, i);
    if (i < data.size()) {
        std::array<std::uint8_t, 4> last{};
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(i), data.end(), last.begin());
        sum += ReadU32(last, 0);
    }
    return sum;
}

std::vector<std::uint8_t> ExtractCollectionFace(std::span<const std::uint8_t> collection,
                                                std::uint32_t index) {
    // TTC header: tag, version, numFonts, offsets[numFonts].
    if (collection.size() < 12 || ReadU32(collection, 0) != kCollectionTag) return {};
    const std::uint32_t numFonts = ReadU32(collection, 8);
    // The 64-bit sum keeps the check of the offsets array from wrapping when index is near 2^32.
    if (index >= numFonts || 12 + (static_cast<std::uint64_t>(index) + 1) * 4 > collection.size())
        return {};
    const std::uint32_t faceOffset = ReadU32(collection, 12 + static_cast<std::size_t>(index) * 4);
    if (static_cast<std::uint64_t>(faceOffset) + kOffsetTableSize > collection.size()) return {};

    // The face's offset table and its records; offsets count from the start
    // of the collection file.
    const std::uint32_t sfntVersion = ReadU32(collection, faceOffset);
    const std::uint16_t numTables = ReadU16(collection, faceOffset + 4);
    const std::size_t recordsAt = faceOffset + kOffsetTableSize;
    if (recordsAt + std::size_t{numTables} * kTableRecordSize > collection.size()) return {};
    std::vector<TableRecord> records;
    records.reserve(numTables);
    for (std::size_t i = 0; i < numTables; ++i) {
        const std::size_t at = recordsAt + i * kTableRecordSize;
        TableRecord r{ReadU32(collection, at), ReadU32(collection, at + 4),
                      ReadU32(collection, at + 8), ReadU32(collection, at + 12)};
        if (static_cast<std::uint64_t>(r.offset) + r.length > collection.size()) return {};
        records.push_back(r);
    }

    // Offset table with the binary-search fields of the new directory.
    std::uint32_t entrySelector = 0;
    while ((2u << entrySelector) <= numTables) ++entrySelector;
    // entrySelector is floor(log2(numTables)). For 11 tables it is 3, searchRange is 8 * 16 = 128
    // and rangeShift is 11 * 16 - 128 = 48; zero tables give 0 for all three.
    const std::uint32_t searchRange = numTables == 0 ? 0 : (1u << entrySelector) * 16;
    std::size_t size = kOffsetTableSize + records.size() * kTableRecordSize;
    std::vector<std::uint8_t> out(size, 0);
    PutU32(out, 0, sfntVersion);
    PutU16(out, 4, numTables);
    PutU16(out, 6, searchRange);
    PutU16(out, 8, numTables == 0 ? 0 : entrySelector);
    PutU16(out, 10, std::uint32_t{numTables} * 16 - searchRange);

    std::size_t headAt = 0;
    bool hasHead = false;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const TableRecord& r = records[i];
        const std::size_t at = kOffsetTableSize + i * kTableRecordSize;
        // `out` is kept a multiple of 4 long, so every copied table starts 4-byte aligned at this
        // offset.
        const std::size_t dataAt = out.size();
        PutU32(out, at, r.tag);
        // Each table's checksum is copied from the collection's record, not recomputed.
        PutU32(out, at + 4, r.checksum);
        PutU32(out, at + 8, static_cast<std::uint32_t>(dataAt));
        PutU32(out, at + 12, r.length);
        const auto data = collection.subspan(r.offset, r.length);
        out.insert(out.end(), data.begin(), data.end());
        out.resize((out.size() + 3) & ~std::size_t{3}, 0);
        if (r.tag == kHeadTag && r.length >= kHeadAdjustmentOffset + 4) {
            headAt = dataAt;
            hasHead = true;
        }
    }

    // head.checkSumAdjustment makes the whole file sum to 0xB1B0AFBA.
    if (hasHead) {
        // The field is zeroed first because it is part of the whole-file sum computed next.
        PutU32(out, headAt + kHeadAdjustmentOffset, 0);
        // Unsigned subtraction wraps, so the stored value makes the file's total come out exactly
        // 0xB1B0AFBA.
        PutU32(out, headAt + kHeadAdjustmentOffset, 0xB1B0AFBAu - TableChecksum(out));
    }
    return out;
}

std::vector<std::uint8_t> CharsetsFromCodePageRange(std::uint32_t codePageRange1) {
    // OpenType OS/2 ulCodePageRange1: the bit of each code page a face covers.
    struct Bit {
        int bit;
        int codePage;
    };
    // Bits missing from this table add nothing. The order of the result follows the table, so bit
    // 0 (1252, ANSI) comes first when it is set.
    static constexpr Bit kBits[] = {
        {0, 1252}, {1, 1250}, {2, 1251},  {3, 1253},
        {4, 1254}, {5, 1255}, {6, 1256},  {7, 1257},
        {8, 1258}, {16, 874}, {17, 932},  {18, 936},
        {19, 949}, {20, 950}, {21, 1361}, {31, platform::kCodePageSymbol},
    };
    std::vector<std::uint8_t> charsets;
    for (const Bit& b : kBits)
        if (codePageRange1 & (1u << b.bit))
            charsets.push_back(static_cast<std::uint8_t>(platform::CharsetOfCodePage(b.codePage)));
    return charsets;
}

}  // namespace lumetra::gdi::sfnt
