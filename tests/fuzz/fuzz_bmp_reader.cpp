// Any bytes in: a read error or a bitmap that writes and reads back equal.

#include <cstdint>
#include <cstdlib>

#include "platform/gdi/bmp_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    using namespace lumetra::gdi;
    Bitmap bitmap;
    try {
        bitmap = ReadBmp(std::span(data, size));
    } catch (const BmpError&) {
        return 0;
    }
    if (bitmap.IsEmpty()) std::abort();
    (void)bitmap.GetPixel(bitmap.Width() - 1, bitmap.Height() - 1);
    if (ReadBmp(WriteBmp(bitmap)) != bitmap) std::abort();
    return 0;
}
