/*
 * Compresses a whole buffer with zlib in a single call into a vector sized by deflateBound(),
 * optionally shortening the match search through deflateTune(). It also computes CRC-32 over spans
 * larger than zlib's length type by feeding them in pieces.
 */
#include "codec/deflate.h"

#include <zlib.h>

#include <algorithm>

#include "platform/error.h"

namespace lumetra::codec {

namespace {

// zlib's own table of level parameters (deflate.c, configuration_table):
// good_length, max_lazy, nice_length for the levels that search lazily.
struct LevelSearch {
    int good, lazy, nice;
};
// Indexed by level 0 to 9; the zero rows for levels 0 to 3 are never read, because tuning applies
// only from level 4.
constexpr LevelSearch kLazySearch[10] = {{0, 0, 0},      {0, 0, 0},     {0, 0, 0},    {0, 0, 0},
                                         {4, 4, 16},     {8, 16, 32},   {8, 16, 128}, {8, 32, 128},
                                         {32, 128, 258}, {32, 258, 258}};

}  // namespace

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, int level) {
    // A chain length of 0 leaves zlib's own settings for the level in force.
    return Deflate(data, level, 0);
}

std::vector<std::uint8_t> Deflate(std::span<const std::uint8_t> data, int level, int maxChain) {
    // -1 asks zlib for its default level.
    if (level < -1 || level > 9) throw lumetra::Error("zlib: compression level out of range");
    z_stream z{};
    if (deflateInit(&z, level) != Z_OK) throw lumetra::Error("zlib: deflateInit failed");
    // Only levels 4 to 9 are tuned; maxChain replaces the level's chain length while the other
    // three values are kept.
    if (maxChain > 0 && level >= 4) {
        const LevelSearch& s = kLazySearch[level];
        deflateTune(&z, s.good, s.lazy, s.nice, maxChain);
    }
    // deflateBound() is the most the output can take, so one Z_FINISH call can finish the stream.
    std::vector<std::uint8_t> out(deflateBound(&z, static_cast<uLong>(data.size())));
    z.next_in = const_cast<Bytef*>(data.data());
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const std::size_t written = z.total_out;
    deflateEnd(&z);
    // deflateEnd() has already released zlib's state, so this throw leaks nothing.
    if (rc != Z_STREAM_END) throw lumetra::Error("zlib: deflate failed");
    out.resize(written);
    return out;
}

std::vector<std::uint8_t> Deflate(std::string_view data, int level) {
    return Deflate(std::span(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()),
                   level);
}

std::uint32_t Crc32(std::uint32_t crc, std::span<const std::uint8_t> data) {
    // zlib's crc32 takes a uInt length; feed very large spans in pieces.
    uLong c = crc;
    while (!data.empty()) {
        // Pieces are at most 2^30 bytes; a 3 GiB span takes three crc32 calls.
        const std::size_t n = std::min<std::size_t>(data.size(), 1u << 30);
        c = crc32(c, data.data(), static_cast<uInt>(n));
        data = data.subspan(n);
    }
    return static_cast<std::uint32_t>(c);
}

}  // namespace lumetra::codec
