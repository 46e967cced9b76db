#include "platform/font_desc.h"

#include <cstdint>
#include <cstdlib>

#include "platform/screen.h"

namespace lumetra::platform {

namespace {

// a * b / c rounded to the nearest integer, halves away from zero, computed
// without intermediate overflow: the rounding the toolkit's font object uses,
// so sizes and heights convert to the same numbers as on the original platform.
int MulDiv(int a, int b, int c) {
    const std::int64_t num = static_cast<std::int64_t>(a) * b;
    const std::int64_t den = c;
    const std::int64_t absNum = num < 0 ? -num : num;
    const std::int64_t absDen = den < 0 ? -den : den;
    const std::int64_t q = (absNum + absDen / 2) / absDen;
    return static_cast<int>(((num < 0) != (den < 0)) ? -q : q);
}

}  // namespace

int FontDesc::Height() const {
    return -MulDiv(Size, ScreenPixelsPerInch(), 72);
}

void FontDesc::SetHeight(int height) {
    Size = -MulDiv(height, 72, ScreenPixelsPerInch());
}

}  // namespace lumetra::platform
