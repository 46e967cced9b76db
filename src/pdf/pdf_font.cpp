/*
 * Each TgtPDFFont keeps the engine font it was made for and the PDF object number it was given. A
 * caller can use Matches to reuse one object for a later font with the same name, charset, bold,
 * italic and composite flag. Write then emits the font dictionary under that stored number.
 */
#include "pdf/pdf_font.h"

// Placeholder until the font writer lands: every font is written as the
// standard Courier so documents stay valid.

#include "pdf/pdf_file.h"

namespace lumetra::pdf {

struct TgtPDFFont::Impl {};

std::string_view EncodingName(TgtPDFFontEncoding) {
    return "WinAnsiEncoding";
}

TgtPDFFont::TgtPDFFont(const engine::TFont& font, bool, bool subset, int objectNumber,
                       bool composite, gdi::FontSystem&)
    : font_(font), baseName_("Courier"), subset_(subset), composite_(composite) {
    info_.ObjectNumber = objectNumber;
}
TgtPDFFont::~TgtPDFFont() = default;

// Only name, charset, bold, italic and the composite flag are compared, so fonts that differ in
// any other member or style flag share one object.
bool TgtPDFFont::Matches(const engine::TFont& font, bool composite) const {
    return font.Name == font_.Name && font.Charset == font_.Charset &&
           font.Style.Has(platform::FontStyle::Bold) ==
               font_.Style.Has(platform::FontStyle::Bold) &&
           font.Style.Has(platform::FontStyle::Italic) ==
               font_.Style.Has(platform::FontStyle::Italic) &&
           composite == composite_;
}

std::string TgtPDFFont::GlyphCodes(std::u16string_view) {
    return {};
}
void TgtPDFFont::AddUsed(std::u16string_view) {}
std::vector<std::uint8_t> TgtPDFFont::FontProgram(TgtTTFontEmbedding) {
    return {};
}

void TgtPDFFont::Write(PdfFile& file, int index, const TgtFontWriteOptions&) {
    // The resource name is /F plus index, so index 3 gives /F3, and content streams must refer to
    // this font by that same index.
    file.WriteObject("/Type /Font/Subtype /Type1/Name /F" + std::to_string(index) +
                         "/BaseFont /Courier/Encoding /WinAnsiEncoding\r\n",
                     info_.ObjectNumber);
}

std::vector<std::uint8_t> SubsetTrueType(std::span<const std::uint8_t>, const std::vector<bool>&) {
    return {};
}

}  // namespace lumetra::pdf
