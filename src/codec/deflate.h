#pragma once
// zlib-format compression (RFC 1950 around RFC 1951 deflate data) and the
// CRC-32 of PNG chunks, both through zlib.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumetra::codec {

// zlib's levels: 0 (stored blocks) .. 9 (best), -1 the library's default (6).
inline constexpr int kDefaultCompression = -1;
inline constexpr int kBestCompression = 9;

// The whole input as one zlib stream. Throws lumetra::Error for a level
// outside -1..9 or when zlib fails.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, int level);
std::vector<std::uint8_t> Deflate(std::string_view data, int level);

// The same, with zlib's search for matches cut to maxChain candidates per
// position (deflateTune) while the level's other parameters stay: on a page
// of anti-aliased text zlib's full level-9 search (4096 candidates) takes ten
// times as long as 32 candidates for data about 2 % smaller. maxChain 0
// keeps the level's own search.
std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, int level, int maxChain);

// CRC-32 (ISO 3309, polynomial 0xEDB88320) continued from crc; start with 0.
std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> data);

}  // namespace lumetra::codec
