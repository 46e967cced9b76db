#pragma once
// A logical font as the drawing layer selects, records and measures it: the
// fields and meanings of LOGFONTW, with the face name held as UTF-16 (at most
// 31 code units, as the record has room for 32 with the terminating zero).

#include <cstdint>
#include <string>

#include "platform/font_desc.h"

namespace lumetra::gdi {

inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;

inline constexpr std::uint8_t ANSI_CHARSET = 0;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::uint8_t SYMBOL_CHARSET = 2;

// Pitch (low two bits) and family (high four bits) of pitchAndFamily.
inline constexpr std::uint8_t DEFAULT_PITCH = 0, FIXED_PITCH = 1, VARIABLE_PITCH = 2;
inline constexpr std::uint8_t FF_DONTCARE = 0x00, FF_ROMAN = 0x10, FF_SWISS = 0x20,
                              FF_MODERN = 0x30, FF_SCRIPT = 0x40, FF_DECORATIVE = 0x50;

// lfQuality: glyphs drawn without anti-aliasing, as for one-bit pictures.
inline constexpr std::uint8_t NONANTIALIASED_QUALITY = 3;

inline constexpr std::size_t kLfFaceSize = 32;  // code units in the record, zero included

struct LogFont {
    // Negative: the em height in pixels (character height without internal
    // leading); positive: the cell height; zero: a default size.
    std::int32_t height = 0;
    std::int32_t width = 0;
    std::int32_t escapement = 0;   // tenths of a degree
    std::int32_t orientation = 0;  // tenths of a degree
    std::int32_t weight = FW_NORMAL;
    std::uint8_t italic = 0;
    std::uint8_t underline = 0;
    std::uint8_t strikeOut = 0;
    std::uint8_t charSet = DEFAULT_CHARSET;
    std::uint8_t outPrecision = 0;
    std::uint8_t clipPrecision = 0;
    std::uint8_t quality = 0;
    std::uint8_t pitchAndFamily = 0;
    std::u16string faceName;

    friend bool operator==(const LogFont&, const LogFont&) = default;
};

// The logical font of a toolkit font description at the given pixels per
// inch: height -MulDiv(size, ppi, 72), bold as FW_BOLD, the styles as flags,
// the face name converted from UTF-8 and cut to 31 code units.
LogFont LogFontFromDesc(const platform::FontDesc& desc, int ppi);

}  // namespace lumetra::gdi
