/*
 * Turns GDI drawing state into the values the raster canvas paints with: ROP3 results, brush
 * tiles, pen shapes and ROP2 mixes. Rop3 computes a raster operation bitwise from its truth-table
 * index. RopUsesPattern and RopUsesSource read that same index to tell which operands the caller
 * must supply. MakeBrushTile expands a brush into a solid colour or a repeating pixel tile, which
 * BrushTile::At samples. MakePenShape derives a pen's device width, cap, join and dash list.
 * MixFor and MixedColor express a ROP2 code as a blend mode plus a rule for the pen colour.
 */
#include "platform/gdi/detail/raster_paint.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace lumetra::gdi::detail {

namespace {

constexpr ColorRef kColorMask = 0x00FFFFFF;  // PALETTEINDEX/PALETTERGB flags dropped

// Which of the eight input combinations an operand decides: the operation
// depends on P when flipping P changes some result bit.
bool Depends(std::uint8_t index, int bit) {
    // Bit i of index holds the result for inputs P = bit 2 of i, S = bit 1 and D = bit 0. Take
    // 0xCC (source copy), which has bits 2, 3, 6 and 7 set. Bit 0 differs from bit 2, so it
    // depends on S (bit 2). No bit differs from its partner four away, so it does not depend on P.
    for (int i = 0; i < 8; ++i) {
        if (((index >> i) & 1) != ((index >> (i ^ bit)) & 1)) return true;
    }
    return false;
}

// Remainder that is never negative for positive m, so Mod(-1, 8) is 7.
int Mod(int v, int m) {
    const int r = v % m;
    return r < 0 ? r + m : r;
}

// 8 x 8 hatches: true where the line is.
bool HatchBit(std::uint32_t hatch, int x, int y) {
    // x and y lie within the 8 x 8 cell. Any hatch value past the listed cases draws the diagonal
    // cross, which is why MakeBrushTile turns out-of-range hatches solid first.
    switch (hatch) {
        case HS_HORIZONTAL:
            return y == 7;
        case HS_VERTICAL:
            return x == 7;
        case HS_FDIAGONAL:  // "\": down to the right
            return x == y;
        case HS_BDIAGONAL:  // "/": up to the right
            return x + y == 7;
        case HS_CROSS:
            return x == 7 || y == 7;
        default:  // HS_DIAGCROSS
            return x == y || x + y == 7;
    }
}

// GDI's dash patterns: the cosmetic ones in pixels, the geometric ones in
// pen widths. Index: PS_DASH .. PS_DASHDOTDOT.
constexpr std::array<std::array<double, 6>, 4> kCosmeticDashes{{
    {18, 6, 0, 0, 0, 0},
    {3, 3, 0, 0, 0, 0},
    {9, 6, 3, 6, 0, 0},
    {9, 3, 3, 3, 3, 3},
}};
constexpr std::array<std::array<double, 6>, 4> kGeometricDashes{{
    {3, 1, 0, 0, 0, 0},
    {1, 1, 0, 0, 0, 0},
    {3, 1, 1, 1, 0, 0},
    {3, 1, 1, 1, 1, 1},
}};
constexpr std::size_t kMaxUserDashes = 16;  // GDI's limit for PS_USERSTYLE
constexpr double kMaxPenWidth = 65536;

// Zero entries are dropped and the rest scaled by unit. For example, PS_DASHDOT geometric at width
// 4 gives 12, 4, 4, 4.
std::vector<double> Pattern(const std::array<double, 6>& table, double unit) {
    std::vector<double> out;
    for (double d : table) {
        if (d > 0) out.push_back(d * unit);
    }
    return out;
}

}  // namespace

bool RopUsesPattern(std::uint8_t index) {
    return Depends(index, 4);
}

bool RopUsesSource(std::uint8_t index) {
    return Depends(index, 2);
}

// Each set bit i of index contributes one minterm: P or ~P by bit 2 of i, S or ~S by bit 1, and D
// or ~D by bit 0. ORing the minterms applies the operation to all colour bits at once. For
// example, 0xCC sets i = 2, 3, 6 and 7, whose terms add up to S. The alpha byte of the result is
// forced opaque whatever the inputs held.
PixelWord Rop3(std::uint8_t index, PixelWord p, PixelWord s, PixelWord d) {
    PixelWord out = 0;
    for (int i = 0; i < 8; ++i) {
        if (((index >> i) & 1) == 0) continue;
        const PixelWord pm = (i & 4) ? p : ~p;
        const PixelWord sm = (i & 2) ? s : ~s;
        const PixelWord dm = (i & 1) ? d : ~d;
        out |= pm & sm & dm;
    }
    return 0xFF000000u | (out & 0x00FFFFFFu);
}

// Solid tiles ignore the position. Other tiles repeat from the origin, with Mod wrapping negative
// coordinates: x = -1 in an 8-wide tile reads column 7. Width and height must be positive.
PixelWord BrushTile::At(int x, int y) const {
    if (solid) return OpaqueWord(color);
    return pixels[static_cast<std::size_t>(Mod(y, height)) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(Mod(x, width))];
}

std::optional<BrushTile> MakeBrushTile(const LogBrush& brush, const DcState& state) {
    BrushTile tile;
    // Fills the solid fields, masks the colour and returns a copy of tile.
    const auto solid = [&](ColorRef c) {
        tile.solid = true;
        tile.color = c & kColorMask;
        return tile;
    };
    switch (brush.style) {
        case BS_NULL:
            return std::nullopt;
        case BS_HATCHED: {
            if (brush.hatch > HS_DIAGCROSS) return solid(brush.color);
            tile.width = tile.height = 8;
            const PixelWord line = OpaqueWord(brush.color & kColorMask);
            // In transparent mode the background pixels are the zero word, whose alpha is also 0.
            const PixelWord back =
                state.bkMode == OPAQUE ? OpaqueWord(state.bkColor & kColorMask) : PixelWord{0};
            tile.pixels.resize(64);
            for (int y = 0; y < 8; ++y) {
                for (int x = 0; x < 8; ++x)
                    tile.pixels[static_cast<std::size_t>(y * 8 + x)] =
                        HatchBit(brush.hatch, x, y) ? line : back;
            }
            return tile;
        }
        case BS_PATTERN:
        case 5:  // BS_DIBPATTERN
        case BS_DIBPATTERNPT:
        case 8: {  // BS_DIBPATTERN8X8
            const Bitmap* pattern = brush.pattern.get();
            if (pattern == nullptr || pattern->IsEmpty()) return solid(brush.color);
            // A larger bitmap is cropped from its top-left corner to kMaxTileSide, not scaled.
            tile.width = std::min(pattern->Width(), kMaxTileSide);
            tile.height = std::min(pattern->Height(), kMaxTileSide);
            tile.pixels.resize(static_cast<std::size_t>(tile.width) *
                               static_cast<std::size_t>(tile.height));
            // A monochrome BS_PATTERN bitmap takes its colours from the DC.
            const bool mono = brush.style == BS_PATTERN && pattern->BitsPerPixel() == 1;
            // Pattern index 0 takes the text colour and index 1 the background colour.
            const PixelWord zero = OpaqueWord(state.textColor & kColorMask);
            const PixelWord one = OpaqueWord(state.bkColor & kColorMask);
            for (int y = 0; y < tile.height; ++y) {
                for (int x = 0; x < tile.width; ++x) {
                    const PixelWord w = mono ? (pattern->GetIndex(x, y) ? one : zero)
                                             : OpaqueWord(pattern->GetPixel(x, y));
                    tile.pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(tile.width) +
                                static_cast<std::size_t>(x)] = w;
                }
            }
            return tile;
        }
        default:  // BS_SOLID and anything unknown
            return solid(brush.color);
    }
}

PenShape MakePenShape(const LogPen& pen, double mappingScale) {
    PenShape shape;
    const std::uint32_t style = pen.style & PS_STYLE_MASK;
    if (style == PS_NULL) return shape;
    shape.visible = true;
    shape.color = pen.color & kColorMask;
    if (pen.width > 0 && std::isfinite(mappingScale)) {
        // For example, width 3 at scale 0.25 rounds to 1 and so is thin. A zero width or a
        // non-finite scale leaves the default width.
        const double w = std::round(static_cast<double>(pen.width) * mappingScale);
        shape.width = std::clamp(w, 1.0, kMaxPenWidth);
    }
    shape.thin = shape.width <= 1;
    shape.insideFrame = style == PS_INSIDEFRAME;
    const bool geometric = (pen.style & PS_GEOMETRIC) != 0;

    // Thin pens ignore the cap and join bits of the style.
    if (shape.thin) {
        shape.cap = PenShape::Cap::Flat;
        shape.join = PenShape::Join::Miter;
    } else {
        switch (pen.style & 0xF00) {
            case PS_ENDCAP_SQUARE:
                shape.cap = PenShape::Cap::Square;
                break;
            case PS_ENDCAP_FLAT:
                shape.cap = PenShape::Cap::Flat;
                break;
            default:
                shape.cap = PenShape::Cap::Round;
                break;
        }
        switch (pen.style & 0xF000) {
            case PS_JOIN_BEVEL:
                shape.join = PenShape::Join::Bevel;
                break;
            case PS_JOIN_MITER:
                shape.join = PenShape::Join::Miter;
                break;
            default:
                shape.join = PenShape::Join::Round;
                break;
        }
    }

    switch (style) {
        case PS_DASH:
        case PS_DOT:
        case PS_DASHDOT:
        case PS_DASHDOTDOT: {
            // Indexing the tables relies on PS_DASH through PS_DASHDOTDOT being consecutive
            // values.
            const std::size_t i = style - PS_DASH;
            if (shape.thin) {
                shape.dashes = Pattern(kCosmeticDashes[i], 1);
            } else if (geometric) {
                shape.dashes = Pattern(kGeometricDashes[i], shape.width);
            } else if (pen.width <= 1) {
                // One logical unit that the mapping widened: the cosmetic
                // pattern, widened alike.
                shape.dashes = Pattern(kCosmeticDashes[i], shape.width);
            }
            // A wider pen made without PS_GEOMETRIC draws solid, as GDI
            // makes it.
            break;
        }
        case PS_ALTERNATE:
            shape.dashes = {1, 1};
            break;
        case PS_USERSTYLE: {
            // Geometric user styles are in logical units scaled by the mapping; cosmetic ones are
            // in pixels.
            const double unit = geometric ? mappingScale : 1.0;
            double total = 0;
            for (std::size_t i = 0; i < pen.styleEntries.size() && i < kMaxUserDashes; ++i) {
                // At most 16 entries are read, each capped at 1e6. If the total is not finite, for
                // example from a NaN scale, the whole list is dropped.
                const double d = std::min(static_cast<double>(pen.styleEntries[i]) * unit, 1e6);
                shape.dashes.push_back(d);
                total += d;
            }
            if (!std::isfinite(total)) shape.dashes.clear();
            if (shape.dashes.size() % 2 == 1) {
                // An odd list repeats with dashes and gaps swapped, as the
                // two lists end to end.
                const std::vector<double> once = shape.dashes;
                // For example, {5, 3, 2} becomes {5, 3, 2, 5, 3, 2}.
                shape.dashes.insert(shape.dashes.end(), once.begin(), once.end());
            }
            break;
        }
        default:
            break;
    }
    // A pattern shorter than two pixels shows as a solid line anyway (and
    // would cost a dash per pixel or more).
    double period = 0;
    for (double d : shape.dashes) period += d;
    // PS_ALTERNATE's {1, 1} has a period of exactly 2, so it is kept.
    if (period < 2) shape.dashes.clear();
    return shape;
}

// Each ROP2 becomes a Blend and a Colour rule, which MixedColor applies to the pen colour. Codes
// not listed keep the defaults, as R2_COPYPEN does, and only R2_NOP clears draws.
Mix MixFor(int rop2) {
    Mix m;
    switch (rop2) {
        case R2_BLACK:
            m.colour = Mix::Colour::Black;
            break;
        case 3:  // R2_MASKNOTPEN: D & ~P
            m.blend = Mix::Blend::Multiply;
            m.colour = Mix::Colour::Invert;
            break;
        case 4:  // R2_NOTCOPYPEN
            m.colour = Mix::Colour::Invert;
            break;
        // Difference with white gives 255 minus each destination channel.
        case R2_NOT:
            m.blend = Mix::Blend::Difference;
            m.colour = Mix::Colour::White;
            break;
        case R2_XORPEN:
            m.blend = Mix::Blend::Difference;
            break;
        case 9:  // R2_MASKPEN: D & P
            m.blend = Mix::Blend::Multiply;
            break;
        case 10:  // R2_NOTXORPEN: ~(D ^ P) = D ^ ~P
            m.blend = Mix::Blend::Difference;
            m.colour = Mix::Colour::Invert;
            break;
        case R2_NOP:
            m.draws = false;
            break;
        case 12:  // R2_MERGENOTPEN: D | ~P
            m.blend = Mix::Blend::Screen;
            m.colour = Mix::Colour::Invert;
            break;
        case 15:  // R2_MERGEPEN: D | P
            m.blend = Mix::Blend::Screen;
            break;
        case R2_WHITE:
            m.colour = Mix::Colour::White;
            break;
        default:  // R2_COPYPEN and the ones painted as it
            break;
    }
    return m;
}

// Invert flips only the colour bits, so 0x0000FF becomes 0xFFFF00. Black and White ignore the
// input colour.
ColorRef MixedColor(const Mix& mix, ColorRef color) {
    color &= kColorMask;
    switch (mix.colour) {
        case Mix::Colour::Black:
            return RGB(0, 0, 0);
        case Mix::Colour::White:
            return RGB(255, 255, 255);
        case Mix::Colour::Invert:
            return ~color & kColorMask;
        default:
            return color;
    }
}

}  // namespace lumetra::gdi::detail
