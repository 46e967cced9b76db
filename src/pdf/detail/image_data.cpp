#include "pdf/detail/image_data.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include "platform/error.h"
// clang-format off
#include <jpeglib.h>
// clang-format on

namespace lumetra::pdf {

std::vector<std::uint8_t> RgbSamples(const gdi::Bitmap& bitmap) {
    const int w = bitmap.Width(), h = bitmap.Height();
    std::vector<std::uint8_t> out;
    out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
    const int bpp = bitmap.BitsPerPixel();
    for (int y = 0; y < h; ++y) {
        const auto row = bitmap.Row(y);
        for (int x = 0; x < w; ++x) {
            if (bpp == 24 || bpp == 32) {
                const std::size_t i =
                    static_cast<std::size_t>(x) * static_cast<std::size_t>(bpp / 8);
                out.push_back(row[i + 2]);
                out.push_back(row[i + 1]);
                out.push_back(row[i]);
            } else {
                const gdi::ColorRef c = bitmap.GetPixel(x, y);
                out.push_back(static_cast<std::uint8_t>(c & 0xFF));
                out.push_back(static_cast<std::uint8_t>((c >> 8) & 0xFF));
                out.push_back(static_cast<std::uint8_t>((c >> 16) & 0xFF));
            }
        }
    }
    return out;
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void OnJpegError(j_common_ptr cinfo) {
    // libjpeg cannot unwind C++ frames; jump back to EncodeJpeg's setjmp,
    // which has no objects with destructors between it and this call.
    std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

}  // namespace

std::vector<std::uint8_t> EncodeJpeg(const gdi::Bitmap& bitmap, int quality) {
    const std::vector<std::uint8_t> rgb = RgbSamples(bitmap);
    const int w = bitmap.Width(), h = bitmap.Height();
    if (w <= 0 || h <= 0) return {};

    jpeg_compress_struct cinfo{};
    JpegError err{};
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = OnJpegError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        throw lumetra::Error("JPEG encoding failed");
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(w);
    cinfo.image_height = static_cast<JDIMENSION>(h);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(quality, 0, 100), TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t stride = static_cast<std::size_t>(w) * 3;
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

}  // namespace lumetra::pdf
