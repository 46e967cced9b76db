#pragma once
// The plain value types of the drawing layer, laid out like their Windows
// counterparts (32-bit logical coordinates, rectangles as left, top, right,
// bottom with right and bottom exclusive).

#include <cstdint>

namespace lumetra::gdi {

// 0x00BBGGRR, red in the low byte; the same numbering as platform::TColor's
// fixed colours.
using ColorRef = std::uint32_t;

constexpr ColorRef RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return static_cast<ColorRef>(r) | (static_cast<ColorRef>(g) << 8) |
           (static_cast<ColorRef>(b) << 16);
}
constexpr std::uint8_t GetRValue(ColorRef c) {
    return static_cast<std::uint8_t>(c);
}
constexpr std::uint8_t GetGValue(ColorRef c) {
    return static_cast<std::uint8_t>(c >> 8);
}
constexpr std::uint8_t GetBValue(ColorRef c) {
    return static_cast<std::uint8_t>(c >> 16);
}

struct Point {
    std::int32_t x = 0;
    std::int32_t y = 0;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

struct Size {
    std::int32_t cx = 0;
    std::int32_t cy = 0;
    friend constexpr bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::int32_t right = 0;
    std::int32_t bottom = 0;

    constexpr std::int32_t Width() const { return right - left; }
    constexpr std::int32_t Height() const { return bottom - top; }
    constexpr bool IsEmpty() const { return right <= left || bottom <= top; }
    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// The world transform: x' = x * eM11 + y * eM21 + eDx, y' = x * eM12 + y * eM22 + eDy.
struct XForm {
    float eM11 = 1, eM12 = 0, eM21 = 0, eM22 = 1, eDx = 0, eDy = 0;
    friend constexpr bool operator==(const XForm&, const XForm&) = default;
};

}  // namespace lumetra::gdi
