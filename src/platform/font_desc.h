#pragma once
// A font description as settings, schemes and writers pass it around.

#include <cstdint>
#include <string>

#include "platform/color.h"

namespace lumetra::platform {

enum class FontStyle : std::uint8_t { Bold = 1, Italic = 2, Underline = 4, StrikeOut = 8 };

// A set of FontStyle values.
class FontStyles {
  public:
    constexpr FontStyles() = default;
    constexpr FontStyles(FontStyle s) : bits_(static_cast<std::uint8_t>(s)) {}
    static constexpr FontStyles FromBits(std::uint8_t bits) {
        FontStyles f;
        f.bits_ = bits & 15;
        return f;
    }
    constexpr bool Has(FontStyle s) const { return bits_ & static_cast<std::uint8_t>(s); }
    constexpr FontStyles& operator|=(FontStyles o) {
        bits_ |= o.bits_;
        return *this;
    }
    constexpr FontStyles operator|(FontStyles o) const { return FontStyles(*this) |= o; }
    constexpr std::uint8_t Bits() const { return bits_; }
    constexpr bool Empty() const { return bits_ == 0; }
    friend constexpr bool operator==(FontStyles, FontStyles) = default;

  private:
    std::uint8_t bits_ = 0;
};

enum class FontPitch : std::uint8_t { fpDefault, fpVariable, fpFixed };

inline constexpr int DEFAULT_CHARSET = 1;

// Face, size and look. Size is in points; Height in pixels, negative for the
// character height without internal leading; the two are kept consistent
// through the screen's pixels per inch, like a toolkit font object.
struct FontDesc {
    std::string Name = "Tahoma";  // the platform's default UI font
    int Size = 8;
    TColor Color = clWindowText;
    FontStyles Style;
    int Charset = DEFAULT_CHARSET;
    FontPitch Pitch = FontPitch::fpDefault;

    int Height() const;          // -Size * ppi / 72, rounded
    void SetHeight(int height);  // Size := -height * 72 / ppi, rounded

    friend bool operator==(const FontDesc&, const FontDesc&) = default;
};

}  // namespace lumetra::platform
