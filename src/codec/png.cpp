/*
 * Builds PNG chunks into the caller's vector while a stage field (Signature, Header, Palette,
 * Data, Ended) lets each chunk method refuse a call made out of order. Each method assembles its
 * data in a small vector and passes it to Chunk, which writes length, type, data and CRC. Header
 * also records the colour type that the tRNS methods and ImageData check. UnfilteredScanlines
 * prepares the rows a caller deflates before calling ImageData.
 */
#include "codec/png.h"

#include <cstring>
#include <stdexcept>
#include <string>

#include "codec/deflate.h"

namespace lumetra::codec {
namespace {

// Big-endian, as every PNG integer: 10240 becomes 00 00 28 00.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

void PutU16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

}  // namespace

PngWriter::PngWriter(std::vector<std::uint8_t>& out) : out_(out) {
    out_.insert(out_.end(), std::begin(kPngSignature), std::end(kPngSignature));
}

// Throws rather than returns, so a failed check stops the method before it appends anything.
void PngWriter::Need(bool ok, const char* what) const {
    if (!ok) throw std::logic_error(std::string("PNG chunk order: ") + what);
}

// Checks only the type length, IHDR first and nothing after IEND, and leaves stage_ alone, so a
// chunk written through it directly counts as neither PLTE nor IDAT for later checks.
void PngWriter::Chunk(std::string_view type, std::span<const std::uint8_t> data) {
    Need(type.size() == 4, "a chunk type has four letters");
    Need(stage_ != Stage::Ended, "nothing follows IEND");
    Need(stage_ != Stage::Signature || type == "IHDR", "IHDR comes first");
    if (data.size() > 0x7FFFFFFFu) throw std::length_error("PNG chunk longer than 2^31-1 bytes");
    PutU32(out_, static_cast<std::uint32_t>(data.size()));
    // The CRC covers type and data but not the length, so it is computed in place over the bytes
    // from typeAt to the end.
    const std::size_t typeAt = out_.size();
    out_.insert(out_.end(), type.begin(), type.end());
    out_.insert(out_.end(), data.begin(), data.end());
    const std::uint32_t crc = Crc32(0, std::span(out_.data() + typeAt, out_.size() - typeAt));
    PutU32(out_, crc);
}

void PngWriter::Header(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                       PngColorType colorType) {
    // Only from Signature, so a second call fails once stage_ has moved on.
    Need(stage_ == Stage::Signature, "one IHDR, first");
    std::vector<std::uint8_t> d;
    PutU32(d, width);
    PutU32(d, height);
    d.push_back(bitDepth);
    d.push_back(static_cast<std::uint8_t>(colorType));
    d.push_back(0);  // compression: deflate
    d.push_back(0);  // filter method 0
    d.push_back(0);  // no interlace
    Chunk("IHDR", d);
    stage_ = Stage::Header;
    colorType_ = colorType;
}

void PngWriter::Palette(std::span<const std::uint8_t> rgb) {
    Need(stage_ == Stage::Header, "PLTE after IHDR, once, before tRNS and IDAT");
    Chunk("PLTE", rgb);
    // PaletteAlpha needs this stage, and a second Palette call fails on it.
    stage_ = Stage::Palette;
}

void PngWriter::TransparentGray(std::uint16_t gray) {
    Need(colorType_ == PngColorType::Grayscale, "a grey tRNS needs a greyscale picture");
    // Neither tRNS method moves stage_.
    Need(stage_ == Stage::Header, "tRNS before IDAT");
    std::vector<std::uint8_t> d;
    PutU16(d, gray);
    Chunk("tRNS", d);
}

void PngWriter::TransparentRgb(std::uint16_t red, std::uint16_t green, std::uint16_t blue) {
    Need(colorType_ == PngColorType::Rgb, "an RGB tRNS needs a true-colour picture");
    Need(stage_ == Stage::Header, "tRNS before IDAT");
    std::vector<std::uint8_t> d;
    PutU16(d, red);
    PutU16(d, green);
    PutU16(d, blue);
    Chunk("tRNS", d);
}

void PngWriter::PaletteAlpha(std::span<const std::uint8_t> alpha) {
    Need(colorType_ == PngColorType::Palette, "palette alpha needs a palette picture");
    Need(stage_ == Stage::Palette, "tRNS after PLTE, before IDAT");
    Chunk("tRNS", alpha);
}

void PngWriter::PhysicalDimensions(std::uint32_t xPerUnit, std::uint32_t yPerUnit, PngUnit unit) {
    Need(stage_ == Stage::Header || stage_ == Stage::Palette, "pHYs before IDAT");
    std::vector<std::uint8_t> d;
    PutU32(d, xPerUnit);
    PutU32(d, yPerUnit);
    d.push_back(static_cast<std::uint8_t>(unit));
    Chunk("pHYs", d);
}

void PngWriter::ImageData(std::span<const std::uint8_t> zlibStream) {
    Need(stage_ == Stage::Header || stage_ == Stage::Palette, "one run of IDAT after IHDR");
    // A palette picture can reach IDAT only after Palette has moved the stage.
    Need(colorType_ != PngColorType::Palette || stage_ == Stage::Palette,
         "a palette picture needs PLTE");
    // A 25000-byte stream gives chunks of 10240, 10240 and 4520; one of 20480 gives two full
    // chunks and an empty one.
    while (zlibStream.size() >= kIdatChunkSize) {
        Chunk("IDAT", zlibStream.first(kIdatChunkSize));
        zlibStream = zlibStream.subspan(kIdatChunkSize);
    }
    Chunk("IDAT", zlibStream);
    // From Data, End is the only stage-checked method that still passes.
    stage_ = Stage::Data;
}

// zTXt has no stage check of its own, so Chunk's rules alone place it anywhere between IHDR and
// IEND.
void PngWriter::CompressedText(std::string_view keyword, std::string_view text) {
    Need(!keyword.empty() && keyword.size() <= 79, "a keyword has 1..79 bytes");
    Need(keyword.find('\0') == std::string_view::npos, "a keyword holds no zero byte");
    std::vector<std::uint8_t> d(keyword.begin(), keyword.end());
    d.push_back(0);  // keyword end
    d.push_back(0);  // compression method: deflate
    const std::vector<std::uint8_t> z = Deflate(text, kBestCompression);
    d.insert(d.end(), z.begin(), z.end());
    Chunk("zTXt", d);
}

void PngWriter::End() {
    Need(stage_ == Stage::Data, "IEND after IDAT");
    Chunk("IEND", {});
    stage_ = Stage::Ended;
}

std::vector<std::uint8_t> UnfilteredScanlines(const std::uint8_t* rows, std::size_t stride,
                                              std::size_t rowBytes, std::size_t height) {
    // One filter byte per row: 3 rows of 6 bytes give 21 bytes. Sized up front, so the loop writes
    // through a raw pointer.
    std::vector<std::uint8_t> out(height * (rowBytes + 1));
    std::uint8_t* p = out.data();
    for (std::size_t y = 0; y < height; ++y) {
        *p++ = 0;  // filter type None
        // With rowBytes 0 each row is its filter byte alone, and rows is never read.
        if (rowBytes) std::memcpy(p, rows + y * stride, rowBytes);
        p += rowBytes;
    }
    return out;
}

}  // namespace lumetra::codec
