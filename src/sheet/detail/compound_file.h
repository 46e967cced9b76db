#pragma once
// The OLE compound file ([MS-CFB], version 3, 512-byte sectors) that holds
// a workbook: the "Book" stream, then two empty property-set streams of
// eight sectors each (SummaryInformation and DocumentSummaryInformation),
// the DIFAT sectors a large book needs, the FAT sectors and one directory
// sector. No mini stream: the Book is padded to at least 4096 bytes, the
// cutoff below which a stream would have to live in the mini stream.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/output_file.h"

namespace lumetra::sheet::detail {

inline constexpr std::uint32_t kSectorSize = 512;
// Sector numbers a FAT sector holds, and FAT sector numbers a DIFAT sector
// holds (its last entry links the next DIFAT sector).
inline constexpr std::uint32_t kFatEntriesPerSector = kSectorSize / 4;
inline constexpr std::uint32_t kDifatEntriesPerSector = kFatEntriesPerSector - 1;
// FAT sector numbers the header holds itself.
inline constexpr std::uint32_t kHeaderDifatEntries = 109;

// Where everything goes; sector numbers count from the first sector after
// the header.
struct CompoundLayout {
    std::uint64_t BookSize = 0;      // padded Book stream, bytes
    std::uint32_t BookSectors = 0;   // BookSize / 512
    std::uint32_t DataSectors = 0;   // Book + 8 + 8
    std::uint32_t DifatSectors = 0;  // from DataSectors on
    std::uint32_t FatSectors = 0;    // after the DIFAT sectors
    std::uint32_t DirectorySector = 0;

    std::uint32_t FirstDifatSector() const { return DataSectors; }
    std::uint32_t FirstFatSector() const { return DataSectors + DifatSectors; }
    std::uint64_t FileSize() const {
        return (std::uint64_t{DirectorySector} + 2) * kSectorSize;  // header + sectors
    }
};

// The layout of a Book stream of bookLength bytes. Throws std::length_error
// for a book whose sector numbers would not fit 32 bits.
CompoundLayout ComputeCompoundLayout(std::uint64_t bookLength);

// Writes the compound file holding `book` to out.
void WriteCompoundFile(std::span<const std::uint8_t> book, engine::OutputSink& out);
std::vector<std::uint8_t> BuildCompoundFile(std::span<const std::uint8_t> book);

}  // namespace lumetra::sheet::detail
