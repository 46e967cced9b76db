#pragma once
// Pictures as the independent readers give them back: binary PNM files
// (pdftoppm, djpeg), and a PDF page rendered by poppler's pdftoppm.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace lumetra::testing {

// A decoded picture: 8-bit samples, rows top down, `channels` a pixel (1 for
// grey, 3 for RGB). Empty (width 0) when the file could not be read.
struct Pixmap {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string samples;

    // The pixel's samples, `channels` of them.
    const std::uint8_t* At(int x, int y) const {
        return reinterpret_cast<const std::uint8_t*>(samples.data()) +
               (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                static_cast<std::size_t>(x)) *
                   static_cast<std::size_t>(channels);
    }
    // The pixel as {red, green, blue} (grey repeated in the three).
    std::array<int, 3> Pixel(int x, int y) const;
    // The pixel as 0x00RRGGBB.
    std::uint32_t Rgb(int x, int y) const;
    // Its brightness, 0 (black) to 255 (white), by the ITU-R BT.601 weights.
    int Luminance(int x, int y) const;
};

// The smallest rectangle holding every pixel that `ink` accepts, as pixel
// columns [left, right) and rows [top, bottom); empty (right <= left) when
// there is none.
struct InkBox {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return right <= left || bottom <= top; }
};
using InkTest = std::function<bool(const std::array<int, 3>& rgb)>;
InkBox FindInk(const Pixmap& picture, const InkTest& ink);
// How many pixels of columns [left, right) and rows [top, bottom) `ink`
// accepts.
int CountInk(const Pixmap& picture, const InkBox& area, const InkTest& ink);

// A binary PGM (P5) or PPM (P6) of 255 levels.
Pixmap ParsePnm(const std::string& bytes);
Pixmap ReadPnm(const std::filesystem::path& path);

// Page `page` of the PDF file drawn by pdftoppm at `dpi` (grey with `gray`),
// with its work file in `workDir`; empty when pdftoppm failed, and then
// `complaint` (when given) holds what it said.
Pixmap RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                     const std::filesystem::path& workDir, bool gray = false,
                     std::string* complaint = nullptr);

}  // namespace lumetra::testing
