#include "sheet/detail/compound_file.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumetra::sheet::detail {
namespace {

constexpr std::uint32_t kFreeSect = 0xFFFFFFFF;
constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFatSect = 0xFFFFFFFD;
constexpr std::uint32_t kDifSect = 0xFFFFFFFC;
// The two property-set streams, eight sectors (4096 bytes) each.
constexpr std::uint32_t kPropertySetSectors = 8;
constexpr std::uint32_t kMinStreamSize = 4096;

std::uint64_t CeilDiv(std::uint64_t a, std::uint64_t b) {
    return (a + b - 1) / b;
}

class SectorWriter {
  public:
    explicit SectorWriter(engine::OutputSink& out) : out_(out) {}

    void U16(std::size_t offset, std::uint16_t v) {
        buf_[offset] = static_cast<std::uint8_t>(v);
        buf_[offset + 1] = static_cast<std::uint8_t>(v >> 8);
    }
    void U32(std::size_t offset, std::uint32_t v) {
        U16(offset, static_cast<std::uint16_t>(v));
        U16(offset + 2, static_cast<std::uint16_t>(v >> 16));
    }
    void Bytes(std::size_t offset, std::span<const std::uint8_t> bytes) {
        std::copy(bytes.begin(), bytes.end(), buf_.begin() + static_cast<std::ptrdiff_t>(offset));
    }
    void Fill(std::uint8_t v) { buf_.fill(v); }
    // Writes the sector and starts the next one filled with `fill`.
    void Flush(std::uint8_t fill = 0) {
        out_.Write(buf_);
        buf_.fill(fill);
    }

  private:
    engine::OutputSink& out_;
    std::array<std::uint8_t, kSectorSize> buf_{};
};

// A directory entry ([MS-CFB] 2.6.1), 128 bytes at `offset` of the sector.
void DirectoryEntry(SectorWriter& w, std::size_t offset, std::u16string_view name,
                    std::uint8_t type, std::uint32_t left, std::uint32_t right, std::uint32_t child,
                    std::span<const std::uint8_t> clsid, std::uint32_t start, std::uint32_t size) {
    for (std::size_t i = 0; i < name.size(); ++i) w.U16(offset + 2 * i, name[i]);
    w.U16(offset + 64, static_cast<std::uint16_t>((name.size() + 1) * 2));
    w.Bytes(offset + 66, std::array<std::uint8_t, 2>{type, 1});  // black
    w.U32(offset + 68, left);
    w.U32(offset + 72, right);
    w.U32(offset + 76, child);
    w.Bytes(offset + 80, clsid);
    w.U32(offset + 116, start);
    w.U32(offset + 120, size);
}

}  // namespace

CompoundLayout ComputeCompoundLayout(std::uint64_t bookLength) {
    CompoundLayout l;
    l.BookSize =
        std::max<std::uint64_t>((bookLength / kSectorSize + 1) * kSectorSize, kMinStreamSize);
    const std::uint64_t bookSectors = l.BookSize / kSectorSize;
    const std::uint64_t data = bookSectors + 2 * kPropertySetSectors;
    // Sector numbers and the 32-bit stream size of the directory entry.
    if (l.BookSize > std::numeric_limits<std::uint32_t>::max() || data > 0xF0000000U) {
        throw std::length_error("a Book stream of " + std::to_string(bookLength) +
                                " bytes does not fit a version 3 compound file");
    }
    l.BookSectors = static_cast<std::uint32_t>(bookSectors);
    l.DataSectors = static_cast<std::uint32_t>(data);

    // First estimate: one FAT sector, grown by one per 128 sectors once the
    // file has more, then the DIFAT sectors beyond the header's 109 FAT
    // sector numbers and the FAT sectors those need in turn.
    std::uint64_t fat = 1;
    std::uint64_t difat = 0;
    std::uint64_t s = data + 1;
    if (s > kFatEntriesPerSector) {
        const std::uint64_t more = CeilDiv(s, kFatEntriesPerSector);
        fat += more;
    }
    if (fat > kHeaderDifatEntries) {
        difat = CeilDiv(fat - kHeaderDifatEntries, kFatEntriesPerSector);
        fat += CeilDiv(fat + difat - 1, kFatEntriesPerSector);
    }
    // The estimate can fall short by a sector: the directory sector needs a
    // FAT entry too (128 sectors in all need a second FAT sector), and a
    // DIFAT sector holds 127 FAT sector numbers, its last entry being the
    // link to the next. Grow until every sector has its FAT entry and every
    // FAT sector its DIFAT entry.
    for (bool grown = true; grown;) {
        grown = false;
        if (fat > kHeaderDifatEntries &&
            kHeaderDifatEntries + difat * kDifatEntriesPerSector < fat) {
            ++difat;
            grown = true;
        }
        const std::uint64_t sectors = data + difat + fat + 1;  // with the directory
        if (fat * kFatEntriesPerSector < sectors) {
            ++fat;
            grown = true;
        }
    }
    l.DifatSectors = static_cast<std::uint32_t>(difat);
    l.FatSectors = static_cast<std::uint32_t>(fat);
    l.DirectorySector = static_cast<std::uint32_t>(data + difat + fat);
    return l;
}

void WriteCompoundFile(std::span<const std::uint8_t> book, engine::OutputSink& out) {
    const CompoundLayout l = ComputeCompoundLayout(book.size());
    const std::uint32_t nB = l.BookSectors;
    SectorWriter w(out);

    // Header ([MS-CFB] 2.2).
    static constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    w.Bytes(0, kSignature);
    w.U16(24, 0x003B);  // minor version
    w.U16(26, 0x0003);  // major version: 512-byte sectors
    w.U16(28, 0xFFFE);  // byte order
    w.U16(30, 9);       // sector shift
    w.U16(32, 6);       // mini sector shift
    w.U32(40, 0);       // directory sectors (always 0 in version 3)
    w.U32(44, l.FatSectors);
    w.U32(48, l.DirectorySector);
    w.U32(52, 0);  // transaction signature
    w.U32(56, kMinStreamSize);
    w.U32(60, kEndOfChain);  // no mini FAT
    // ... and so no mini FAT sector: a count of 1 beside an empty chain is
    // an inconsistency readers complain about on every file.
    w.U32(64, 0);
    w.U32(68, l.DifatSectors > 0 ? l.FirstDifatSector() : kEndOfChain);
    w.U32(72, l.DifatSectors);
    for (std::uint32_t i = 0; i < kHeaderDifatEntries; ++i) {
        w.U32(76 + 4 * i, i < l.FatSectors ? l.FirstFatSector() + i : kFreeSect);
    }
    w.Flush();

    // The Book stream, padded, and the two property-set streams of zeros.
    out.Write(book);
    const std::uint64_t zeros = l.BookSize - book.size() + 2 * kPropertySetSectors * kSectorSize;
    static constexpr std::array<std::uint8_t, kSectorSize> kZeros{};
    for (std::uint64_t left = zeros; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kSectorSize));
        out.Write(std::span(kZeros.data(), n));
        left -= n;
    }

    // DIFAT sectors: the FAT sector numbers beyond the header's, 127 per
    // sector, each sector's last entry naming the next DIFAT sector.
    w.Fill(0xFF);
    std::uint32_t fatIndex = kHeaderDifatEntries;
    for (std::uint32_t d = 0; d < l.DifatSectors; ++d) {
        for (std::uint32_t i = 0; i < kDifatEntriesPerSector && fatIndex < l.FatSectors;
             ++i, ++fatIndex) {
            w.U32(4 * i, l.FirstFatSector() + fatIndex);
        }
        w.U32(4 * kDifatEntriesPerSector,
              d + 1 < l.DifatSectors ? l.FirstDifatSector() + d + 1 : kEndOfChain);
        w.Flush(0xFF);
    }

    // FAT sectors: the chains of the three streams, then the DIFAT, FAT and
    // directory sectors marked as such, the rest free.
    const std::uint32_t total = l.DirectorySector + 1;
    std::uint32_t sector = 0;
    for (std::uint32_t f = 0; f < l.FatSectors; ++f) {
        for (std::uint32_t i = 0; i < kFatEntriesPerSector && sector < total; ++i, ++sector) {
            std::uint32_t entry = 0;
            if (sector < l.DataSectors) {
                const bool last = sector == nB - 1 || sector == nB + kPropertySetSectors - 1 ||
                                  sector == nB + 2 * kPropertySetSectors - 1;
                entry = last ? kEndOfChain : sector + 1;
            } else if (sector < l.FirstFatSector()) {
                entry = kDifSect;
            } else if (sector < l.DirectorySector) {
                entry = kFatSect;
            } else {
                entry = kEndOfChain;
            }
            w.U32(4 * i, entry);
        }
        w.Flush(f + 1 < l.FatSectors ? 0xFF : 0);
    }

    // The directory: root, Book, and the two property sets as the root's
    // red-black tree (SummaryInformation in the middle).
    static constexpr std::uint8_t kWorkbookClsid[16] = {0x10, 0x08, 0x02, 0x00, 0x00, 0x00,
                                                        0x00, 0x00, 0xC0, 0x00, 0x00, 0x00,
                                                        0x00, 0x00, 0x00, 0x46};
    static constexpr std::uint8_t kNoClsid[16] = {};
    constexpr std::uint32_t kNone = 0xFFFFFFFF;
    DirectoryEntry(w, 0, u"Root Entry", 5, kNone, kNone, 2, kWorkbookClsid, kEndOfChain, 0);
    DirectoryEntry(w, 128, u"Book", 2, kNone, kNone, kNone, kNoClsid, 0,
                   static_cast<std::uint32_t>(l.BookSize));
    DirectoryEntry(w, 256, u"\u0005SummaryInformation", 2, 1, 3, kNone, kNoClsid, nB,
                   kMinStreamSize);
    DirectoryEntry(w, 384, u"\u0005DocumentSummaryInformation", 2, kNone, kNone, kNone, kNoClsid,
                   nB + kPropertySetSectors, kMinStreamSize);
    w.Flush();
}

std::vector<std::uint8_t> BuildCompoundFile(std::span<const std::uint8_t> book) {
    engine::MemorySink sink;
    WriteCompoundFile(book, sink);
    return sink.Data();
}

}  // namespace lumetra::sheet::detail
