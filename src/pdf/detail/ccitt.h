#pragma once
// CCITT fax coding of a black-and-white picture, for /CCITTFaxDecode image
// streams: Group 3 one-dimensional (ITU-T T.4 modified Huffman, K = 0) and
// Group 4 (ITU-T T.6, K = -1). The data decodes with /Columns = width and
// /Rows = height and every other decode parameter at its PDF default
// (no EncodedByteAlign, no EndOfLine, EndOfBlock expected, BlackIs1 false).

#include <cstdint>
#include <vector>

#include "platform/gdi/bitmap.h"

namespace lumetra::pdf {

// A pixel is black when its luminance is below half; any depth of bitmap.
std::vector<std::uint8_t> EncodeCCITT(const gdi::Bitmap& bitmap, bool group4);

}  // namespace lumetra::pdf
