#pragma once
// The picture files of an SVG page: a bitmap as JPEG, as true-colour PNG
// (optionally with one transparent colour), or with its opacity as an RGBA
// PNG; and a file name made fit for an href.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace lumetra::image::detail {

// Baseline JFIF at quality 0..100.
std::vector<std::uint8_t> PictureJpeg(const gdi::Bitmap& bitmap, int quality);
// Colour type 2, 8 bits, rows unfiltered and deflated at level 9; a tRNS
// chunk names the transparent colour when one is given.
std::vector<std::uint8_t> PicturePng(const gdi::Bitmap& bitmap,
                                     std::optional<gdi::ColorRef> transparent);
// Colour type 6: a 32-bit bitmap whose fourth byte is its opacity.
std::vector<std::uint8_t> PictureRgbaPng(const gdi::Bitmap& bitmap);

// A file name as a relative URI reference: unreserved characters and
// sub-delimiters stay, every other byte (a blank, "%", "#", "?", UTF-8
// beyond ASCII) becomes %XX.
std::string UriPath(std::string_view fileName);

}  // namespace lumetra::image::detail
