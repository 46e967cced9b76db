#pragma once
// Reading our .xls files back in the tests, independently of the writer:
// the Book stream found through the compound file's directory and FAT, its
// BIFF records, and the globals and worksheets they form.

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lumetra::sheet::xlstest {

struct BiffRec {
    std::uint16_t number = 0;
    std::vector<std::uint8_t> body;

    std::uint16_t U16(std::size_t at) const {
        return static_cast<std::uint16_t>(body.at(at) | body.at(at + 1) << 8);
    }
    std::uint32_t U32(std::size_t at) const {
        return U16(at) | static_cast<std::uint32_t>(U16(at + 2)) << 16;
    }
    double Double(std::size_t at) const {
        return std::bit_cast<double>(std::uint64_t{U32(at)} | std::uint64_t{U32(at + 4)} << 32);
    }
};

inline std::uint32_t LeU32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8 | b.at(at + 2) << 16 |
           static_cast<std::uint32_t>(b.at(at + 3)) << 24;
}

// The "Book" stream of a compound file (FAT sectors from the header only,
// which every workbook of a test fits).
inline std::vector<std::uint8_t> BookStream(const std::vector<std::uint8_t>& file) {
    auto sector = [&](std::uint32_t s) { return (std::size_t{s} + 1) * 512; };
    std::vector<std::uint32_t> fat;
    const std::uint32_t fatCount = LeU32(file, 44);
    for (std::uint32_t i = 0; i < fatCount && i < 109; ++i) {
        const std::size_t at = sector(LeU32(file, 76 + 4 * i));
        for (std::size_t k = 0; k < 128; ++k) fat.push_back(LeU32(file, at + 4 * k));
    }
    const std::size_t dir = sector(LeU32(file, 48));
    for (std::size_t e = 0; e < 4; ++e) {
        const std::size_t at = dir + 128 * e;
        std::u16string name;
        for (std::size_t i = 0; i < 32 && file.at(at + 2 * i) != 0; ++i) name += file[at + 2 * i];
        if (name != u"Book") continue;
        std::uint32_t s = LeU32(file, at + 116);
        const std::uint32_t size = LeU32(file, at + 120);
        std::vector<std::uint8_t> book;
        while (s < 0xFFFFFFFA && book.size() < size) {
            const std::size_t from = sector(s);
            book.insert(book.end(), file.begin() + static_cast<std::ptrdiff_t>(from),
                        file.begin() + static_cast<std::ptrdiff_t>(from + 512));
            s = fat.at(s);
        }
        book.resize(size);
        return book;
    }
    ADD_FAILURE() << "no Book stream";
    return {};
}

// The records up to the zero padding after the last EOF.
inline std::vector<BiffRec> Records(const std::vector<std::uint8_t>& book) {
    std::vector<BiffRec> out;
    for (std::size_t at = 0; at + 4 <= book.size();) {
        BiffRec r;
        r.number = static_cast<std::uint16_t>(book[at] | book[at + 1] << 8);
        const std::size_t len = book[at + 2] | book[at + 3] << 8;
        if (r.number == 0 && len == 0) break;
        if (at + 4 + len > book.size()) {
            ADD_FAILURE() << "record at " << at << " runs past the stream";
            break;
        }
        r.body.assign(book.begin() + static_cast<std::ptrdiff_t>(at + 4),
                      book.begin() + static_cast<std::ptrdiff_t>(at + 4 + len));
        out.push_back(std::move(r));
        at += 4 + len;
    }
    return out;
}

// The globals and the worksheets, each from its BOF to its EOF; also
// checks that every BOUNDSHEET points at its worksheet's BOF.
struct Workbook {
    std::vector<BiffRec> globals;
    std::vector<std::vector<BiffRec>> sheets;
    std::vector<std::string> names;

    std::vector<BiffRec> Find(std::size_t sheet, std::uint16_t number) const {
        std::vector<BiffRec> found;
        for (const BiffRec& r : sheets.at(sheet)) {
            if (r.number == number) found.push_back(r);
        }
        return found;
    }
    std::vector<BiffRec> FindGlobal(std::uint16_t number) const {
        std::vector<BiffRec> found;
        for (const BiffRec& r : globals) {
            if (r.number == number) found.push_back(r);
        }
        return found;
    }
    // The XF records in order (index = position).
    std::vector<BiffRec> Xfs() const { return FindGlobal(0x00E0); }
};

inline Workbook ReadWorkbook(const std::vector<std::uint8_t>& file) {
    const std::vector<std::uint8_t> book = BookStream(file);
    Workbook w;
    std::vector<std::size_t> bofOffsets;
    std::vector<BiffRec>* current = nullptr;
    std::size_t at = 0;
    for (BiffRec& r : Records(book)) {
        const std::size_t size = 4 + r.body.size();
        if (r.number == 0x0809) {
            if (w.globals.empty()) {
                current = &w.globals;
            } else {
                w.sheets.emplace_back();
                current = &w.sheets.back();
                bofOffsets.push_back(at);
            }
        }
        if (current == nullptr) {
            ADD_FAILURE() << "record " << r.number << " before the first BOF";
            break;
        }
        current->push_back(std::move(r));
        if (current->back().number == 0x000A) current = nullptr;
        at += size;
    }
    std::size_t i = 0;
    for (const BiffRec& r : w.globals) {
        if (r.number != 0x0085) continue;
        w.names.emplace_back(r.body.begin() + 7, r.body.end());
        EXPECT_LT(i, bofOffsets.size());
        if (i < bofOffsets.size()) {
            EXPECT_EQ(r.U32(0), bofOffsets[i]) << "BOUNDSHEET " << i;
        }
        ++i;
    }
    EXPECT_EQ(i, w.sheets.size());
    return w;
}

inline std::string LabelText(const BiffRec& label) {
    return {label.body.begin() + 8, label.body.begin() + 8 + label.U16(6)};
}

// The record numbers of a list, for comparing whole sequences.
inline std::vector<std::uint16_t> Numbers(const std::vector<BiffRec>& records) {
    std::vector<std::uint16_t> n;
    for (const BiffRec& r : records) n.push_back(r.number);
    return n;
}

}  // namespace lumetra::sheet::xlstest
