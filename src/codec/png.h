#pragma once
// A PNG file written chunk by chunk (PNG specification, ISO/IEC 15948).
//
// PngWriter appends to a byte vector: the signature at construction, then
// one chunk per call, in the order of the calls. Every chunk is its data
// length (big-endian), its four-letter type, its data and the CRC-32 of
// type and data. The writer checks the order the standard requires of what
// it is given (IHDR first, PLTE before tRNS and IDAT, nothing after IEND)
// and throws std::logic_error on a misuse; the content of the pixels is
// the caller's.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace lumetra::codec {

inline constexpr std::uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
// The size of every IDAT chunk but the last.
inline constexpr std::size_t kIdatChunkSize = 10240;

enum class PngColorType : std::uint8_t {
    Grayscale = 0,
    Rgb = 2,
    Palette = 3,
    GrayAlpha = 4,
    Rgba = 6,
};

// The unit of pHYs.
enum class PngUnit : std::uint8_t { Unknown = 0, Metre = 1 };

class PngWriter {
  public:
    // Writes the signature.
    explicit PngWriter(std::vector<std::uint8_t>& out);

    // Any chunk; type is four ASCII letters.
    void Chunk(std::string_view type, std::span<const std::uint8_t> data);

    // IHDR (11.2.2): compression, filter and interlace method 0.
    void Header(std::uint32_t width, std::uint32_t height, std::uint8_t bitDepth,
                PngColorType colorType);
    // PLTE (11.2.3): red, green, blue bytes per entry.
    void Palette(std::span<const std::uint8_t> rgb);
    // tRNS (11.3.2.1) for greyscale and true-colour pictures: the one
    // transparent sample value(s), 16 bits each.
    void TransparentGray(std::uint16_t gray);
    void TransparentRgb(std::uint16_t red, std::uint16_t green, std::uint16_t blue);
    // tRNS for a palette picture: one alpha byte per palette entry.
    void PaletteAlpha(std::span<const std::uint8_t> alpha);
    // pHYs (11.3.5.3).
    void PhysicalDimensions(std::uint32_t xPerUnit, std::uint32_t yPerUnit, PngUnit unit);
    // IDAT (11.2.4): a whole zlib stream cut into chunks of kIdatChunkSize
    // bytes and one last chunk with the rest, which is empty when the
    // stream's length is a multiple of kIdatChunkSize.
    void ImageData(std::span<const std::uint8_t> zlibStream);
    // zTXt (11.3.4.4): keyword (1..79 bytes), a zero byte, compression
    // method 0 and the text deflated at level 9.
    void CompressedText(std::string_view keyword, std::string_view text);
    // IEND (11.2.5).
    void End();

  private:
    enum class Stage : std::uint8_t { Signature, Header, Palette, Data, Ended };
    void Need(bool ok, const char* what) const;

    std::vector<std::uint8_t>& out_;
    Stage stage_ = Stage::Signature;
    PngColorType colorType_ = PngColorType::Rgb;
};

// Scan lines for filter method 0 with filter type None (a zero byte before
// every row), from rows of rowBytes bytes that lie stride bytes apart.
std::vector<std::uint8_t> UnfilteredScanlines(const std::uint8_t* rows, std::size_t stride,
                                              std::size_t rowBytes, std::size_t height);

}  // namespace lumetra::codec
