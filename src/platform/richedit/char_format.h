#pragma once
// The character formatting of the rich-text document: what one run of text
// looks like. Values follow the RTF control words they come from.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/gdi/geometry.h"

namespace lumetra::richedit {

inline constexpr std::int32_t kDefaultSizeHalfPoints = 24;  // 12 pt, RTF's size without \fs
inline constexpr std::uint8_t kDefaultCharSet = 1;          // DEFAULT_CHARSET
inline constexpr std::size_t kMaxFaceNameLength = 31;       // LOGFONT's room, zero excluded

struct CharFormat {
    // UTF-16, as a LOGFONT takes it, at most kMaxFaceNameLength code units.
    // Empty: no font of the font table applies; layout uses its default face.
    std::u16string faceName;
    std::uint8_t charSet = kDefaultCharSet;                // \fcharset of the font
    std::int32_t sizeHalfPoints = kDefaultSizeHalfPoints;  // \fs
    bool bold = false;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
    // Empty: automatic, the default text colour (\cf naming no colour, or
    // the colour table's empty entry).
    std::optional<gdi::ColorRef> textColor;
    // Empty: no highlight (\highlight naming no colour, or the empty entry).
    std::optional<gdi::ColorRef> highlight;

    friend auto operator<=>(const CharFormat&, const CharFormat&) = default;
};

}  // namespace lumetra::richedit
