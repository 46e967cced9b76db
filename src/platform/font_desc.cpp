/*
 * Converts point Size to and from pixel Height through the screen's pixels per inch, at 72 points
 * per inch.
 */
#include "platform/font_desc.h"

#include "platform/screen.h"

namespace lumetra::platform {

int FontDesc::Height() const {
    return -MulDiv(Size, ScreenPixelsPerInch(), 72);
}

void FontDesc::SetHeight(int height) {
    Size = -MulDiv(height, 72, ScreenPixelsPerInch());
}

}  // namespace lumetra::platform
