/*
 * Forwards bitmap conversion to the codec, either as raw RGB samples or as JPEG at the given
 * quality through JpegOptions.
 */
#include "pdf/detail/image_data.h"

#include "codec/picture.h"

namespace lumetra::pdf {

std::vector<std::uint8_t> RgbSamples(const gdi::Bitmap& bitmap) {
    return codec::RgbSamples(bitmap);
}

std::vector<std::uint8_t> EncodeJpeg(const gdi::Bitmap& bitmap, int quality) {
    return codec::EncodeJpeg(bitmap, codec::JpegOptions{.quality = quality});
}

}  // namespace lumetra::pdf
