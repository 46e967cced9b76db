#pragma once
// A set of the byte values 0..255, and its text form in scheme files.

#include <cstdint>
#include <string>
#include <string_view>

namespace lumetra::syntax {

class CharSet {
  public:
    constexpr CharSet() = default;

    constexpr bool Has(unsigned char c) const { return (bits_[c >> 6] >> (c & 63)) & 1; }
    constexpr void Add(unsigned char c) { bits_[c >> 6] |= std::uint64_t{1} << (c & 63); }
    constexpr void Remove(unsigned char c) { bits_[c >> 6] &= ~(std::uint64_t{1} << (c & 63)); }
    constexpr void AddRange(unsigned char from, unsigned char to) {
        for (unsigned c = from; c <= to; ++c) Add(static_cast<unsigned char>(c));
    }
    void AddAll(std::string_view chars) {
        for (char c : chars) Add(static_cast<unsigned char>(c));
    }
    constexpr CharSet& operator|=(const CharSet& o) {
        for (int i = 0; i < 4; ++i) bits_[i] |= o.bits_[i];
        return *this;
    }
    constexpr CharSet Minus(const CharSet& o) const {
        CharSet r;
        for (int i = 0; i < 4; ++i) r.bits_[i] = bits_[i] & ~o.bits_[i];
        return r;
    }
    constexpr bool Empty() const { return !(bits_[0] | bits_[1] | bits_[2] | bits_[3]); }
    friend constexpr bool operator==(const CharSet&, const CharSet&) = default;

  private:
    std::uint64_t bits_[4] = {0, 0, 0, 0};
};

// Char-set text: "\c" adds c (and makes it the previous character), "-c" adds
// the range from the previous character to c when c is not below it, any
// other character is added and becomes the previous one. The previous
// character starts as #0; a trailing "-" is a range up to #0.
CharSet ParseCharSet(std::string_view text);
// Maximal runs of #0..#255 in order: the first character ("\"-escaped when it
// is '\' or '-') and, for runs longer than one, "-" and the last character.
std::string FormatCharSet(const CharSet& set);

CharSet DefaultFirstIdentChars();  // 'A'..'Z', '_', 'a'..'z'
CharSet DefaultOtherIdentChars();  // '0'..'9', 'A'..'Z', '_', 'a'..'z'

}  // namespace lumetra::syntax
