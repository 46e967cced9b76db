// The compound file around a Book stream: the layout arithmetic on its own
// (also for books far too large to write in a test), the header and
// directory bytes, and real files read back by xlrd's compound-file reader.

#include "sheet/detail/compound_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "excel_readers.h"

namespace lumetra::sheet::detail {
namespace {

std::uint32_t U32At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16At(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}
std::size_t SectorOffset(std::uint32_t sector) {
    return (std::size_t{sector} + 1) * 512;
}

// Every sector has a FAT entry, every FAT sector a place in the header or a
// DIFAT sector, and the sectors follow each other without gaps.
void ExpectSound(const CompoundLayout& l) {
    const std::uint64_t sectors = std::uint64_t{l.DirectorySector} + 1;
    EXPECT_GE(std::uint64_t{l.FatSectors} * kFatEntriesPerSector, sectors);
    EXPECT_GE(kHeaderDifatEntries + std::uint64_t{l.DifatSectors} * kDifatEntriesPerSector,
              l.FatSectors);
    EXPECT_EQ(l.DifatSectors > 0, l.FatSectors > kHeaderDifatEntries);
    EXPECT_EQ(l.DirectorySector, l.DataSectors + l.DifatSectors + l.FatSectors);
    EXPECT_EQ(l.DataSectors, l.BookSectors + 16);
    EXPECT_EQ(l.BookSize, std::uint64_t{l.BookSectors} * 512);
    EXPECT_GE(l.BookSize, 4096U);
}

TEST(CompoundLayout, SizesOfTypicalAndLargeBooks) {
    struct Case {
        std::uint64_t book;
        std::uint32_t bookSectors, fat, difat, directory;
    };
    const Case cases[] = {
        // A small book still takes 8 sectors: 24 data sectors, 1 FAT.
        {0, 8, 1, 0, 25},
        {100, 8, 1, 0, 25},
        {4095, 8, 1, 0, 25},
        // A whole number of sectors gets one more (the padding rule).
        {4096, 9, 1, 0, 26},
        // 110 + 16 data sectors, a FAT sector and the directory: 128 in all.
        {110 * 512 - 1, 110, 1, 0, 127},
        // 127 data sectors and the directory need 129 FAT entries: two FAT
        // sectors.
        {111 * 512 - 1, 111, 2, 0, 129},
        // One FAT sector per 128 sectors and one to spare.
        {100000, 196, 3, 0, 215},
        // 7.5 MiB: more FAT sectors than the header holds.
        {7864320, 15361, 123, 1, 15377 + 1 + 123},
        // 1 GiB: 130 DIFAT sectors of 127 FAT sector numbers each.
        {1ULL << 30, 2097153, 16516, 130, 2097169 + 130 + 16516},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.book);
        const CompoundLayout l = ComputeCompoundLayout(c.book);
        EXPECT_EQ(l.BookSectors, c.bookSectors);
        EXPECT_EQ(l.FatSectors, c.fat);
        EXPECT_EQ(l.DifatSectors, c.difat);
        EXPECT_EQ(l.DirectorySector, c.directory);
        ExpectSound(l);
    }
}

TEST(CompoundLayout, EveryBookSizeUpToFourGigabytesIsSound) {
    // Around every boundary where a FAT or DIFAT sector is added.
    for (std::uint64_t sectors = 1; sectors < (1ULL << 23) - 256; sectors = sectors * 5 / 4 + 1) {
        for (std::uint64_t d : {0ULL, 1ULL, 127ULL, 128ULL, 129ULL}) {
            const std::uint64_t book = (sectors + d) * 512 - 1;
            SCOPED_TRACE(book);
            ExpectSound(ComputeCompoundLayout(book));
        }
    }
    EXPECT_THROW(ComputeCompoundLayout(1ULL << 32), std::length_error);
}

TEST(CompoundFile, HeaderAndDirectoryOfASmallBook) {
    const std::vector<std::uint8_t> book(100, 0xAB);
    const std::vector<std::uint8_t> f = BuildCompoundFile(book);
    ASSERT_EQ(f.size(), 512U * 27);  // header, 24 data, 1 FAT, 1 directory

    const std::vector<std::uint8_t> header(f.begin(), f.begin() + 76);
    const std::vector<std::uint8_t> expectedHeader = {
        0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1,                                // signature
        0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0, 0, 0, 0, 0, 0,  // CLSID
        0x3B, 0x00, 0x03, 0x00, 0xFE, 0xFF, 0x09, 0x00, 0x06, 0x00,  // versions, order, shifts
        0,    0,    0,    0,    0,    0,                             // reserved
        0,    0,    0,    0,                                         // directory sectors
        1,    0,    0,    0,                                         // FAT sectors
        25,   0,    0,    0,                                         // first directory sector
        0,    0,    0,    0,                                         // transaction
        0x00, 0x10, 0,    0,                                         // mini stream cutoff
        0xFE, 0xFF, 0xFF, 0xFF,                                      // first mini FAT sector
        0,    0,    0,    0,                                         // mini FAT sectors
        0xFE, 0xFF, 0xFF, 0xFF,                                      // first DIFAT sector
        0,    0,    0,    0,                                         // DIFAT sectors
    };
    EXPECT_EQ(header, expectedHeader);
    EXPECT_EQ(U32At(f, 76), 24U);  // the FAT sector
    for (std::size_t i = 1; i < 109; ++i) EXPECT_EQ(U32At(f, 76 + 4 * i), 0xFFFFFFFFU);

    // The Book, then zeros up to the directory's FAT.
    EXPECT_EQ(f[512], 0xAB);
    EXPECT_EQ(f[512 + 99], 0xAB);
    EXPECT_EQ(f[512 + 100], 0x00);

    // FAT: three chains 0..7, 8..15, 16..23, then FATSECT and the directory.
    const std::size_t fat = SectorOffset(24);
    for (std::uint32_t k = 0; k < 24; ++k) {
        const std::uint32_t expected = (k == 7 || k == 15 || k == 23) ? 0xFFFFFFFE : k + 1;
        EXPECT_EQ(U32At(f, fat + 4 * k), expected) << "sector " << k;
    }
    EXPECT_EQ(U32At(f, fat + 4 * 24), 0xFFFFFFFDU);
    EXPECT_EQ(U32At(f, fat + 4 * 25), 0xFFFFFFFEU);
    for (std::size_t k = 26; k < 128; ++k) EXPECT_EQ(U32At(f, fat + 4 * k), 0xFFFFFFFFU);

    struct Entry {
        std::u16string name;
        std::uint8_t type;
        std::uint32_t left, right, child, start, size;
    };
    const Entry entries[] = {
        {u"Root Entry", 5, 0xFFFFFFFF, 0xFFFFFFFF, 2, 0xFFFFFFFE, 0},
        {u"Book", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 4096},
        {u"\u0005SummaryInformation", 2, 1, 3, 0xFFFFFFFF, 8, 4096},
        {u"\u0005DocumentSummaryInformation", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 16, 4096},
    };
    const std::size_t dir = SectorOffset(25);
    for (std::size_t e = 0; e < 4; ++e) {
        const Entry& x = entries[e];
        const std::size_t at = dir + 128 * e;
        SCOPED_TRACE(e);
        for (std::size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(U16At(f, at + 2 * i), i < x.name.size() ? x.name[i] : 0);
        }
        EXPECT_EQ(U16At(f, at + 64), (x.name.size() + 1) * 2);
        EXPECT_EQ(f[at + 66], x.type);
        EXPECT_EQ(f[at + 67], 1);  // black
        EXPECT_EQ(U32At(f, at + 68), x.left);
        EXPECT_EQ(U32At(f, at + 72), x.right);
        EXPECT_EQ(U32At(f, at + 76), x.child);
        EXPECT_EQ(U32At(f, at + 116), x.start);
        EXPECT_EQ(U32At(f, at + 120), x.size);
        EXPECT_EQ(U32At(f, at + 124), 0U);
    }
    const std::vector<std::uint8_t> clsid(f.begin() + static_cast<std::ptrdiff_t>(dir + 80),
                                          f.begin() + static_cast<std::ptrdiff_t>(dir + 96));
    EXPECT_EQ(clsid, (std::vector<std::uint8_t>{0x10, 0x08, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                                0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}));
}

TEST(CompoundFile, DifatSectorsListTheFatSectorsBeyondTheHeaderAndChain) {
    const std::vector<std::uint8_t> book(7864320, 0x11);
    const std::vector<std::uint8_t> f = BuildCompoundFile(book);
    const CompoundLayout l = ComputeCompoundLayout(book.size());
    ASSERT_EQ(f.size(), l.FileSize());
    EXPECT_EQ(U32At(f, 44), l.FatSectors);
    EXPECT_EQ(U32At(f, 68), l.FirstDifatSector());
    EXPECT_EQ(U32At(f, 72), 1U);
    EXPECT_EQ(U32At(f, 76 + 4 * 108), l.FirstFatSector() + 108);
    const std::size_t difat = SectorOffset(l.FirstDifatSector());
    for (std::uint32_t i = 0; i < l.FatSectors - 109; ++i) {
        EXPECT_EQ(U32At(f, difat + 4 * i), l.FirstFatSector() + 109 + i);
    }
    EXPECT_EQ(U32At(f, difat + 4 * (l.FatSectors - 109)), 0xFFFFFFFFU);
    EXPECT_EQ(U32At(f, difat + 508), 0xFFFFFFFEU);  // the end of the DIFAT chain
    // The DIFAT sector is marked as such in the FAT.
    const std::uint32_t d = l.FirstDifatSector();
    EXPECT_EQ(U32At(f, SectorOffset(l.FirstFatSector() + d / 128) + 4 * (d % 128)), 0xFFFFFFFCU);
}

// xlrd's compound-file reader takes the Book stream back out; it is the
// book followed by zeros up to the padded size.
TEST(CompoundFile, RealReaderFindsTheBookInSmallMultiFatAndDifatFiles) {
    LUMETRA_REQUIRE_XLRD();
    xlstest::TempDir dir;
    const char* const program = R"(import sys, xlrd.compdoc
mem = open(sys.argv[1], 'rb').read()
log = open(sys.argv[3], 'w')
cd = xlrd.compdoc.CompDoc(mem, logfile=log)
open(sys.argv[2], 'wb').write(bytes(cd.get_named_stream('Book')))
print('ok')
)";
    // Sizes: one FAT sector; several; one DIFAT sector; two DIFAT sectors.
    for (const std::size_t size : {100UL, 300000UL, 7864320UL, 16515072UL}) {
        SCOPED_TRACE(size);
        std::vector<std::uint8_t> book(size);
        std::uint32_t x = 12345;
        for (auto& b : book) {
            x = x * 1103515245U + 12345U;
            b = static_cast<std::uint8_t>(x >> 16);
        }
        const CompoundLayout l = ComputeCompoundLayout(size);
        if (size == 16515072UL) {
            ASSERT_EQ(l.DifatSectors, 2U);
        }
        xlstest::WriteFile(dir / "f.xls", BuildCompoundFile(book));
        std::string out;
        ASSERT_EQ(
            xlstest::RunPython(dir, program,
                               dir / "f.xls" + " " + dir / "book.bin" + " " + dir / "log.txt", out),
            0)
            << out;
        EXPECT_EQ(out, "ok\n");
        EXPECT_EQ(xlstest::ReadFile(dir / "log.txt").find("corrupt"), std::string::npos);
        const std::vector<std::uint8_t> back = xlstest::ReadFileBytes(dir / "book.bin");
        ASSERT_EQ(back.size(), l.BookSize);
        EXPECT_TRUE(std::equal(book.begin(), book.end(), back.begin()));
        EXPECT_TRUE(std::all_of(back.begin() + static_cast<std::ptrdiff_t>(size), back.end(),
                                [](std::uint8_t b) { return b == 0; }));
    }
}

}  // namespace
}  // namespace lumetra::sheet::detail
