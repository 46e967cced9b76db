#pragma once
// Binary fixtures written out by hand: the little-endian words that the
// formats' tables (BMP, [MS-EMF], [MS-WMF]) list, and pieces joined.

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace lumetra::testing {

using Bytes = std::vector<std::uint8_t>;

// Little-endian bytes of 32-bit words.
inline Bytes Words(std::initializer_list<std::uint32_t> words) {
    Bytes out;
    for (std::uint32_t w : words) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
    }
    return out;
}

inline Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace lumetra::testing
