#include "pdf/detail/ccitt.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace lumetra::pdf {

namespace {

// A code of the ITU-T T.4 tables: its bits, most significant first, and its
// length.
struct Code {
    std::uint16_t bits;
    std::uint8_t length;
};

// T.4 table 2: terminating codes, run lengths 0 to 63.
constexpr Code kWhiteTerminating[64] = {
    {0x35, 8}, {0x07, 6}, {0x07, 4}, {0x08, 4}, {0x0B, 4}, {0x0C, 4}, {0x0E, 4}, {0x0F, 4},
    {0x13, 5}, {0x14, 5}, {0x07, 5}, {0x08, 5}, {0x08, 6}, {0x03, 6}, {0x34, 6}, {0x35, 6},
    {0x2A, 6}, {0x2B, 6}, {0x27, 7}, {0x0C, 7}, {0x08, 7}, {0x17, 7}, {0x03, 7}, {0x04, 7},
    {0x28, 7}, {0x2B, 7}, {0x13, 7}, {0x24, 7}, {0x18, 7}, {0x02, 8}, {0x03, 8}, {0x1A, 8},
    {0x1B, 8}, {0x12, 8}, {0x13, 8}, {0x14, 8}, {0x15, 8}, {0x16, 8}, {0x17, 8}, {0x28, 8},
    {0x29, 8}, {0x2A, 8}, {0x2B, 8}, {0x2C, 8}, {0x2D, 8}, {0x04, 8}, {0x05, 8}, {0x0A, 8},
    {0x0B, 8}, {0x52, 8}, {0x53, 8}, {0x54, 8}, {0x55, 8}, {0x24, 8}, {0x25, 8}, {0x58, 8},
    {0x59, 8}, {0x5A, 8}, {0x5B, 8}, {0x4A, 8}, {0x4B, 8}, {0x32, 8}, {0x33, 8}, {0x34, 8}};

constexpr Code kBlackTerminating[64] = {
    {0x37, 10}, {0x02, 3},  {0x03, 2},  {0x02, 2},  {0x03, 3},  {0x03, 4},  {0x02, 4},  {0x03, 5},
    {0x05, 6},  {0x04, 6},  {0x04, 7},  {0x05, 7},  {0x07, 7},  {0x04, 8},  {0x07, 8},  {0x18, 9},
    {0x17, 10}, {0x18, 10}, {0x08, 10}, {0x67, 11}, {0x68, 11}, {0x6C, 11}, {0x37, 11}, {0x28, 11},
    {0x17, 11}, {0x18, 11}, {0xCA, 12}, {0xCB, 12}, {0xCC, 12}, {0xCD, 12}, {0x68, 12}, {0x69, 12},
    {0x6A, 12}, {0x6B, 12}, {0xD2, 12}, {0xD3, 12}, {0xD4, 12}, {0xD5, 12}, {0xD6, 12}, {0xD7, 12},
    {0x6C, 12}, {0x6D, 12}, {0xDA, 12}, {0xDB, 12}, {0x54, 12}, {0x55, 12}, {0x56, 12}, {0x57, 12},
    {0x64, 12}, {0x65, 12}, {0x52, 12}, {0x53, 12}, {0x24, 12}, {0x37, 12}, {0x38, 12}, {0x27, 12},
    {0x28, 12}, {0x58, 12}, {0x59, 12}, {0x2B, 12}, {0x2C, 12}, {0x5A, 12}, {0x66, 12}, {0x67, 12}};

// T.4 table 3a: make-up codes, run lengths 64 to 1728 in steps of 64.
constexpr Code kWhiteMakeUp[27] = {{0x1B, 5}, {0x12, 5}, {0x17, 6}, {0x37, 7}, {0x36, 8}, {0x37, 8},
                                   {0x64, 8}, {0x65, 8}, {0x68, 8}, {0x67, 8}, {0xCC, 9}, {0xCD, 9},
                                   {0xD2, 9}, {0xD3, 9}, {0xD4, 9}, {0xD5, 9}, {0xD6, 9}, {0xD7, 9},
                                   {0xD8, 9}, {0xD9, 9}, {0xDA, 9}, {0xDB, 9}, {0x98, 9}, {0x99, 9},
                                   {0x9A, 9}, {0x18, 6}, {0x9B, 9}};

constexpr Code kBlackMakeUp[27] = {
    {0x0F, 10}, {0xC8, 12}, {0xC9, 12}, {0x5B, 12}, {0x33, 12}, {0x34, 12}, {0x35, 12},
    {0x6C, 13}, {0x6D, 13}, {0x4A, 13}, {0x4B, 13}, {0x4C, 13}, {0x4D, 13}, {0x72, 13},
    {0x73, 13}, {0x74, 13}, {0x75, 13}, {0x76, 13}, {0x77, 13}, {0x52, 13}, {0x53, 13},
    {0x54, 13}, {0x55, 13}, {0x5A, 13}, {0x5B, 13}, {0x64, 13}, {0x65, 13}};

// T.4 table 3b: make-up codes shared by both colours, 1792 to 2560.
constexpr Code kExtendedMakeUp[13] = {{0x08, 11}, {0x0C, 11}, {0x0D, 11}, {0x12, 12}, {0x13, 12},
                                      {0x14, 12}, {0x15, 12}, {0x16, 12}, {0x17, 12}, {0x1C, 12},
                                      {0x1D, 12}, {0x1E, 12}, {0x1F, 12}};

// T.6 table 1: the two-dimensional mode codes.
constexpr Code kPass{0x1, 4};
constexpr Code kHorizontal{0x1, 3};
// Vertical modes VL3 .. V0 .. VR3, indexed by a1 - b1 + 3.
constexpr Code kVertical[7] = {{0x02, 7}, {0x02, 6}, {0x02, 3}, {0x1, 1},
                               {0x03, 3}, {0x03, 6}, {0x03, 7}};
constexpr Code kEol{0x1, 12};

class BitWriter {
  public:
    void Put(Code code) {
        for (int i = code.length - 1; i >= 0; --i) PutBit((code.bits >> i) & 1);
    }
    // The data, the last byte completed with zero bits.
    std::vector<std::uint8_t> Finish() {
        if (used_ > 0) bytes_.push_back(static_cast<std::uint8_t>(current_ << (8 - used_)));
        used_ = 0;
        current_ = 0;
        return std::move(bytes_);
    }

  private:
    void PutBit(unsigned bit) {
        current_ = static_cast<std::uint8_t>((current_ << 1) | bit);
        if (++used_ == 8) {
            bytes_.push_back(current_);
            current_ = 0;
            used_ = 0;
        }
    }
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int used_ = 0;
};

// One run: make-up codes while 64 or more pixels remain (2560 repeatedly for
// the longest runs), then always a terminating code.
void PutRun(BitWriter& out, int length, bool black) {
    while (length >= 2560) {
        out.Put(kExtendedMakeUp[12]);
        length -= 2560;
    }
    if (length >= 64) {
        const int index = length / 64 - 1;  // 64 -> 0
        if (index < 27) {
            out.Put(black ? kBlackMakeUp[index] : kWhiteMakeUp[index]);
        } else {
            out.Put(kExtendedMakeUp[index - 27]);
        }
        length %= 64;
    }
    out.Put(black ? kBlackTerminating[length] : kWhiteTerminating[length]);
}

// A row as its changing elements: the columns whose pixel differs from the
// one on its left, the pixel left of column 0 counting as white. The colour
// of the k-th change is black for even k. Two entries equal to the width
// close the list, so every search below ends.
using Changes = std::vector<int>;

void RowChanges(const gdi::Bitmap& bitmap, int y, Changes& changes) {
    changes.clear();
    bool previous = false;  // white
    for (int x = 0; x < bitmap.Width(); ++x) {
        const gdi::ColorRef c = bitmap.GetPixel(x, y);
        // Luminance below half (ITU-R BT.601 weights).
        const bool black =
            299 * gdi::GetRValue(c) + 587 * gdi::GetGValue(c) + 114 * gdi::GetBValue(c) < 127500;
        if (black != previous) changes.push_back(x);
        previous = black;
    }
    changes.push_back(bitmap.Width());
    changes.push_back(bitmap.Width());
}

// T.4 section 4.1: alternating white and black runs, starting with white.
void EncodeRow1D(BitWriter& out, const Changes& changes, int width) {
    int start = 0;
    bool black = false;
    for (const int change : changes) {
        PutRun(out, change - start, black);
        if (change >= width) break;
        start = change;
        black = !black;
    }
}

// The index of the first change at a column greater than after.
std::size_t FirstChangeAfter(const Changes& changes, int after) {
    std::size_t k = 0;
    while (changes[k] <= after && k + 1 < changes.size()) ++k;
    return k;
}

// T.4 section 4.2.1.3 coding procedure (T.6 uses it on every row).
void EncodeRow2D(BitWriter& out, const Changes& coding, const Changes& reference, int width) {
    int a0 = -1;
    bool black = false;  // colour of a0
    while (a0 < width) {
        // a1: the next change on the coding line; its colour is the opposite
        // of a0's since changes alternate.
        const std::size_t a1Index = FirstChangeAfter(coding, a0);
        const int a1 = coding[a1Index];
        // b1: the next change on the reference line of the colour opposite
        // to a0's (even indexes turn black); b2 the change after it.
        std::size_t b1Index = FirstChangeAfter(reference, a0);
        if (b1Index + 1 < reference.size() && (b1Index % 2 == 0) == black) ++b1Index;
        const int b1 = reference[b1Index];
        const int b2 = reference[std::min(b1Index + 1, reference.size() - 1)];
        if (b2 < a1) {
            out.Put(kPass);
            a0 = b2;
        } else if (std::abs(a1 - b1) <= 3) {
            out.Put(kVertical[a1 - b1 + 3]);
            a0 = a1;
            black = !black;
        } else {
            const int a2 = coding[std::min(a1Index + 1, coding.size() - 1)];
            out.Put(kHorizontal);
            PutRun(out, a1 - std::max(a0, 0), black);
            PutRun(out, a2 - a1, !black);
            a0 = a2;
        }
    }
}

}  // namespace

std::vector<std::uint8_t> EncodeCCITT(const gdi::Bitmap& bitmap, bool group4) {
    BitWriter out;
    const int width = bitmap.Width();
    Changes coding, reference;
    // The reference line of the first row is all white.
    reference = {width, width};
    for (int y = 0; y < bitmap.Height(); ++y) {
        RowChanges(bitmap, y, coding);
        if (group4) {
            EncodeRow2D(out, coding, reference, width);
            std::swap(coding, reference);
        } else {
            EncodeRow1D(out, coding, width);
        }
    }
    // End of facsimile block: two EOLs (T.6 section 2.4).
    if (group4) {
        out.Put(kEol);
        out.Put(kEol);
    }
    return out.Finish();
}

}  // namespace lumetra::pdf
