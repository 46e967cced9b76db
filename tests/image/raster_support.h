#pragma once
// Test support for the raster writers: engines writing into memory, and PNG
// chunks and pixels read back; the independent readers (pngcheck, djpeg,
// PIL, pdftoppm) and files come from the shared support.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/output_file.h"
#include "engine/types.h"
#include "support/files.h"
#include "support/pictures.h"
#include "support/quiet_engine.h"
#include "support/tools.h"

namespace lumetra::image::testing {

using Bytes = std::vector<std::uint8_t>;

using namespace lumetra::testing;
using Picture = lumetra::testing::Pixmap;

// An engine of type E set up as the application sets it up, writing its
// pages into memory unless told to write files.
template <class E>
struct MemoryRaster {
    E engine;
    engine::MemorySink sink;
    explicit MemoryRaster(bool toMemory = true) {
        MakeQuiet(engine);
        if (toMemory) WriteIntoMemory(engine, sink);
    }
};

struct Chunk {
    std::string type;
    Bytes data;
};

inline std::uint32_t U32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           p[3];
}

// The chunks of the PNG file starting at `at`; `at` moves past IEND, so
// pages written one after the other read one by one.
inline std::vector<Chunk> PngChunks(const Bytes& file, std::size_t& at) {
    static const std::uint8_t kSig[8] = {137, 80, 78, 71, 13, 10, 26, 10};
    std::vector<Chunk> out;
    if (file.size() < at + 8 || !std::equal(kSig, kSig + 8, file.begin() + at)) {
        ADD_FAILURE() << "no PNG signature at " << at;
        return out;
    }
    at += 8;
    while (at + 12 <= file.size()) {
        const std::uint32_t length = U32(&file[at]);
        if (at + 12 + length > file.size()) {
            ADD_FAILURE() << "chunk past the end";
            break;
        }
        Chunk c{std::string(file.begin() + at + 4, file.begin() + at + 8),
                Bytes(file.begin() + at + 8, file.begin() + at + 8 + length)};
        EXPECT_EQ(U32(&file[at + 8 + length]), crc32(0, &file[at + 4], 4 + length)) << c.type;
        at += 12 + length;
        out.push_back(std::move(c));
        if (out.back().type == "IEND") break;
    }
    return out;
}
inline std::vector<Chunk> PngChunks(const Bytes& file) {
    std::size_t at = 0;
    return PngChunks(file, at);
}

inline std::string ChunkTypes(const std::vector<Chunk>& chunks) {
    std::string s;
    for (const auto& c : chunks) {
        if (!s.empty() && c.type == "IDAT" && s.ends_with("IDAT")) continue;  // one run
        s += (s.empty() ? "" : " ") + c.type;
    }
    return s;
}

inline std::string Inflate(const Bytes& z, std::size_t limit) {
    std::string out(limit, '\0');
    uLongf size = limit;
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &size, z.data(), z.size()) != Z_OK) {
        ADD_FAILURE() << "inflate failed";
        return {};
    }
    out.resize(size);
    return out;
}

// Our PNG pages: 8-bit samples, every row with filter type None.
inline Picture DecodeOurPng(const std::vector<Chunk>& chunks) {
    Picture pic;
    Bytes z;
    for (const auto& c : chunks) {
        if (c.type == "IHDR") {
            pic.width = static_cast<int>(U32(&c.data[0]));
            pic.height = static_cast<int>(U32(&c.data[4]));
            const int type = c.data[9];
            pic.channels = type == 0 ? 1 : type == 2 ? 3 : type == 4 ? 2 : 4;
        } else if (c.type == "IDAT") {
            z.insert(z.end(), c.data.begin(), c.data.end());
        }
    }
    const std::size_t row = 1 + static_cast<std::size_t>(pic.width) * pic.channels;
    const std::string raw = Inflate(z, row * pic.height + 1);
    if (raw.size() != row * pic.height) {
        ADD_FAILURE() << "image data of " << raw.size() << " bytes";
        return pic;
    }
    for (int y = 0; y < pic.height; ++y) {
        EXPECT_EQ(raw[y * row], 0) << "filter of row " << y;
        pic.samples.append(raw, y * row + 1, row - 1);
    }
    return pic;
}

}  // namespace lumetra::image::testing
