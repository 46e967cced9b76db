#pragma once
// Windows bitmap (BMP) files and the packed DIBs that EMF records carry.
//
// Reading takes BITMAPCOREHEADER (OS/2 1.x), BITMAPINFOHEADER and its V4/V5
// extensions; rows bottom-up (positive height) or top-down (negative);
// 1, 4, 8, 24 and 32 bits per pixel uncompressed (BI_RGB), 16 and 32 bits
// with BI_BITFIELDS or BI_ALPHABITFIELDS masks, and 16 bits as 5-5-5 BI_RGB.
// 16-bit and masked 32-bit pictures become 32-bit bitmaps. RLE, JPEG and
// PNG compression are rejected. Any input that is not a complete picture of
// one of these kinds throws BmpError; nothing is read outside the given
// bytes, and the allocation never exceeds what the given bits describe.
//
// Writing gives BITMAPFILEHEADER + BITMAPINFOHEADER (BI_RGB), the palette of
// an indexed bitmap, and the rows bottom-up, each padded to 4 bytes.

#include <cstdint>
#include <span>
#include <vector>

#include "platform/error.h"
#include "platform/gdi/bitmap.h"

namespace lumetra::gdi {

class BmpError : public Error {
  public:
    using Error::Error;
};

// 96 pixels per inch in pixels per metre, what we write in the headers.
inline constexpr std::int32_t kPixelsPerMetre96 = 3780;

// A whole .bmp file.
Bitmap ReadBmp(std::span<const std::uint8_t> file);
// The resolutions go into biXPelsPerMeter and biYPelsPerMeter.
std::vector<std::uint8_t> WriteBmp(const Bitmap& bitmap,
                                   std::int32_t xPixelsPerMetre = kPixelsPerMetre96,
                                   std::int32_t yPixelsPerMetre = kPixelsPerMetre96);

// A packed DIB split the way EMF records store it: the info (header, then
// masks and colour table) and the pixel bits.
Bitmap DecodeDib(std::span<const std::uint8_t> info, std::span<const std::uint8_t> bits);

struct DibParts {
    std::vector<std::uint8_t> info;  // BITMAPINFOHEADER and the colour table
    std::vector<std::uint8_t> bits;  // bottom-up rows
};
// pixelsPerMetre goes into biXPelsPerMeter and biYPelsPerMeter.
DibParts EncodeDib(const Bitmap& bitmap, std::int32_t pixelsPerMetre = 0);
DibParts EncodeDib(const Bitmap& bitmap, std::int32_t xPixelsPerMetre,
                   std::int32_t yPixelsPerMetre);

}  // namespace lumetra::gdi
