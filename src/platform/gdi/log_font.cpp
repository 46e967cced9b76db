/*
 * Turns a toolkit font description into the logical font the drawing layer selects. The point size
 * becomes a negative pixel em height, and each style flag becomes a weight or flag byte. The pitch
 * enum becomes the low pitch bits, and the UTF-8 name becomes UTF-16 trimmed to the record's room.
 */
#include "platform/gdi/log_font.h"

#include "platform/codepage.h"
#include "platform/screen.h"

namespace lumetra::gdi {

LogFont LogFontFromDesc(const platform::FontDesc& desc, int ppi) {
    using platform::FontStyle;
    LogFont lf;
    // Negative, so the height is the em without internal leading: 9 points at 96 pixels per inch
    // give MulDiv(9, 96, 72) = 12, stored as -12.
    lf.height = -platform::MulDiv(desc.Size, ppi, 72);
    lf.weight = desc.Style.Has(FontStyle::Bold) ? FW_BOLD : FW_NORMAL;
    lf.italic = desc.Style.Has(FontStyle::Italic) ? 1 : 0;
    lf.underline = desc.Style.Has(FontStyle::Underline) ? 1 : 0;
    lf.strikeOut = desc.Style.Has(FontStyle::StrikeOut) ? 1 : 0;
    lf.charSet = static_cast<std::uint8_t>(desc.Charset);
    switch (desc.Pitch) {
        case platform::FontPitch::fpFixed:
            lf.pitchAndFamily = FIXED_PITCH;
            break;
        case platform::FontPitch::fpVariable:
            lf.pitchAndFamily = VARIABLE_PITCH;
            break;
        case platform::FontPitch::fpDefault:
            lf.pitchAndFamily = DEFAULT_PITCH;
            break;
    }
    lf.faceName = platform::Utf8ToUtf16(desc.Name);
    // Keeps at most 31 code units, leaving the record's last slot for the terminating zero.
    if (lf.faceName.size() >= kLfFaceSize) lf.faceName.resize(kLfFaceSize - 1);
    return lf;
}

}  // namespace lumetra::gdi
