#include "codec/jpeg.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// clang-format off
#include <jpeglib.h>
// clang-format on

#include "platform/error.h"

namespace lumetra::codec {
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

std::vector<std::uint8_t> EncodeJpeg(const std::uint8_t* samples, std::size_t stride, int width,
                                     int height, JpegInput input, const JpegOptions& options) {
    if (width <= 0 || height <= 0) return {};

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
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    switch (input) {
        case JpegInput::Gray:
            cinfo.input_components = 1;
            cinfo.in_color_space = JCS_GRAYSCALE;
            break;
        case JpegInput::Rgb:
            cinfo.input_components = 3;
            cinfo.in_color_space = JCS_RGB;
            break;
        case JpegInput::Bgrx:
            // libjpeg-turbo reads this layout directly, which saves a copy
            // of every page.
            cinfo.input_components = 4;
            cinfo.in_color_space = JCS_EXT_BGRX;
            break;
    }
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, std::clamp(options.quality, 0, 100), TRUE);
    if (options.fullChroma && cinfo.num_components == 3) {
        // jpeg_set_defaults samples luminance 2 x 2 against the chroma;
        // 1 x 1 gives every component the full resolution.
        cinfo.comp_info[0].h_samp_factor = 1;
        cinfo.comp_info[0].v_samp_factor = 1;
    }
    if (options.dpiX > 0 && options.dpiY > 0) {
        cinfo.density_unit = 1;  // dots per inch (JFIF 1.02, APP0)
        cinfo.X_density = static_cast<UINT16>(std::min(options.dpiX, 65535));
        cinfo.Y_density = static_cast<UINT16>(std::min(options.dpiY, 65535));
    }
    if (options.progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples + cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

}  // namespace lumetra::codec
