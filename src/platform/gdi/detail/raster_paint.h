#pragma once
// What the raster canvas paints with, independent of Cairo: ternary raster
// operations on pixel words, brushes as pixel tiles, pen dash patterns and
// the mix modes (ROP2) as blend choices.

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/gdi/canvas.h"

namespace lumetra::gdi::detail {

// A pixel as Cairo's image surfaces hold it: 0xAARRGGBB in a native word
// (premultiplied alpha; RGB24 surfaces ignore the top byte).
using PixelWord = std::uint32_t;

constexpr PixelWord OpaqueWord(ColorRef c) {
    return 0xFF000000u | (static_cast<PixelWord>(GetRValue(c)) << 16) |
           (static_cast<PixelWord>(GetGValue(c)) << 8) | GetBValue(c);
}

// The operation index of a ternary raster operation (bits 16..23 of the
// ROP code): bit (P << 2 | S << 1 | D) of it is the result for those input
// bits, P the pattern (brush), S the source, D the destination.
constexpr std::uint8_t RopIndex(std::uint32_t rop) {
    return static_cast<std::uint8_t>(rop >> 16);
}
bool RopUsesPattern(std::uint8_t index);
bool RopUsesSource(std::uint8_t index);

// The operation applied bit by bit to the RGB channels of three pixel
// words; the result is opaque.
PixelWord Rop3(std::uint8_t index, PixelWord p, PixelWord s, PixelWord d);

// A brush as a tile of pixels repeated from device pixel (0, 0). A pixel of
// alpha 0 leaves the destination alone (a hatch's background in
// TRANSPARENT mode); every other pixel is opaque.
struct BrushTile {
    bool solid = false;
    ColorRef color = 0;  // a solid brush's colour
    int width = 1;
    int height = 1;
    std::vector<PixelWord> pixels;  // width * height, for patterns

    // The tile's pixel at device (x, y); for a solid brush its colour.
    PixelWord At(int x, int y) const;
};

// Patterns larger than this are cut to their top-left part.
inline constexpr int kMaxTileSide = 1024;

// The tile of a brush in the given state (the background mode and colour
// decide a hatch's background, the text and background colours a
// monochrome pattern's); std::nullopt for the null brush.
std::optional<BrushTile> MakeBrushTile(const LogBrush& brush, const DcState& state);

// A pen as it is stroked on the device.
struct PenShape {
    bool visible = false;
    double width = 1;   // device pixels, whole
    bool thin = false;  // one device pixel: GDI's cosmetic line rules
    bool insideFrame = false;
    std::vector<double> dashes;  // device pixels, empty = solid
    enum class Cap : std::uint8_t { Flat, Round, Square } cap = Cap::Round;
    enum class Join : std::uint8_t { Round, Bevel, Miter } join = Join::Round;
    ColorRef color = 0;
};

// mappingScale: how much the mapping enlarges a logical unit (the square
// root of the determinant's magnitude).
PenShape MakePenShape(const LogPen& pen, double mappingScale);

// How a mix mode (ROP2) paints a pen or brush colour.
struct Mix {
    enum class Blend : std::uint8_t { Over, Difference, Multiply, Screen } blend = Blend::Over;
    enum class Colour : std::uint8_t { Keep, Black, White, Invert } colour = Colour::Keep;
    bool draws = true;
};
Mix MixFor(int rop2);

// The colour a mix paints for a pen or solid brush colour.
ColorRef MixedColor(const Mix& mix, ColorRef color);

}  // namespace lumetra::gdi::detail
