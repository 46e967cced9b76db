/*
 * Reads binary PNM pictures and renders one PDF page into such a picture through pdftoppm.
 * RenderPdfPage runs the tool into a work file, parses it through ReadPnm and ParsePnm, then
 * deletes the file. FindInk and CountInk scan a Pixmap, applying the caller's test to each pixel's
 * RGB triple from Pixel.
 */
#include "support/pictures.h"

#include <algorithm>
#include <sstream>

#include "support/files.h"
#include "support/tools.h"

namespace lumetra::testing {

std::array<int, 3> Pixmap::Pixel(int x, int y) const {
    const std::uint8_t* p = At(x, y);
    // A grey sample is repeated three times, so ink tests see the same shape for both kinds.
    if (channels < 3) return {p[0], p[0], p[0]};
    return {p[0], p[1], p[2]};
}

std::uint32_t Pixmap::Rgb(int x, int y) const {
    const auto p = Pixel(x, y);
    return (static_cast<std::uint32_t>(p[0]) << 16) | (static_cast<std::uint32_t>(p[1]) << 8) |
           static_cast<std::uint32_t>(p[2]);
}

int Pixmap::Luminance(int x, int y) const {
    const auto p = Pixel(x, y);
    // The weights sum to 1000, so white gives 255 and black gives 0.
    return (p[0] * 299 + p[1] * 587 + p[2] * 114) / 1000;
}

InkBox FindInk(const Pixmap& picture, const InkTest& ink) {
    // Starts inverted, so the first ink pixel sets all four edges. In a 10x5 picture with ink only
    // at (3,2), the box becomes {3, 2, 4, 3}. Without ink it stays empty and an all-zero box is
    // returned.
    InkBox box{picture.width, picture.height, 0, 0};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (!ink(picture.Pixel(x, y))) continue;
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x + 1);
            box.bottom = std::max(box.bottom, y + 1);
        }
    }
    return box.Empty() ? InkBox{} : box;
}

int CountInk(const Pixmap& picture, const InkBox& area, const InkTest& ink) {
    int n = 0;
    // Bounds are clipped to the picture, so a box partly outside counts only the pixels inside.
    for (int y = std::max(area.top, 0); y < std::min(area.bottom, picture.height); ++y) {
        for (int x = std::max(area.left, 0); x < std::min(area.right, picture.width); ++x) {
            if (ink(picture.Pixel(x, y))) ++n;
        }
    }
    return n;
}

Pixmap ParsePnm(const std::string& bytes) {
    std::istringstream in(bytes);
    std::string magic;
    int maxval = 0;
    Pixmap p;
    in >> magic >> p.width >> p.height >> maxval;
    // Consumes the single whitespace byte between maxval and the samples.
    in.get();
    p.channels = magic == "P6" ? 3 : 1;
    const std::size_t size = static_cast<std::size_t>(p.width) *
                             static_cast<std::size_t>(p.height) *
                             static_cast<std::size_t>(p.channels);
    // || stops at the first true test, so the size subtraction runs only once the stream is good
    // and tellg() is a real offset. A P6 of 4x2 needs 24 sample bytes.
    if ((magic != "P5" && magic != "P6") || maxval != 255 || !in || p.width <= 0 || p.height <= 0 ||
        bytes.size() - static_cast<std::size_t>(in.tellg()) < size) {
        return {};
    }
    p.samples = bytes.substr(static_cast<std::size_t>(in.tellg()), size);
    return p;
}

Pixmap ReadPnm(const std::filesystem::path& path) {
    return ParsePnm(ReadFile(path));
}

Pixmap RenderPdfPage(const std::filesystem::path& pdf, int page, int dpi,
                     const std::filesystem::path& workDir, bool gray, std::string* complaint) {
    const std::filesystem::path base = workDir / ("page-" + std::to_string(page));
    const std::string n = std::to_string(page);
    const ToolRun run =
        RunTool("pdftoppm -r " + std::to_string(dpi) + (gray ? " -gray" : "") + " -f " + n +
                " -l " + n + " -singlefile '" + pdf.string() + "' '" + base.string() + "'");
    if (complaint != nullptr) *complaint = run.text;
    if (run.status != 0) return {};
    const Pixmap picture = ReadPnm(base.string() + (gray ? ".pgm" : ".ppm"));
    std::filesystem::remove(base.string() + (gray ? ".pgm" : ".ppm"));
    return picture;
}

}  // namespace lumetra::testing
