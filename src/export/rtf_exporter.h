#pragma once
// TDCRTFExporter: the coloured text as RTF. The font and colour tables stand
// at the start of the file and list what the whole text uses, so the output
// is collected in a TRTFWriterList and written at EndExport.
//
// Text beyond ASCII: the editor's bytes are UTF-8, which no RTF reader takes
// from a file declared \ansi. Every non-ASCII character is therefore written
// as \uN\'hh (N signed 16-bit, a surrogate pair above the BMP; hh the
// Windows-1252 byte for readers without Unicode, or 3F, "?"), and every byte
// that is not part of valid UTF-8 (a Latin-1 or Windows-1252 source) as its
// Windows-1252 character. ASCII passes unchanged.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "export/exporter.h"

namespace lumetra::exporting {

// RTF text of UTF-8 bytes: ASCII unchanged, other characters \uN\'hh,
// invalid bytes their Windows-1252 character (so "\xC3\xA9" and a stray
// byte 0xE9 both become \u233\'E9, e acute).
std::string RtfEncodeText(std::string_view utf8);
// The same, appended to `out`.
void AppendRtfText(std::string& out, std::string_view utf8);

// The output of one RTF export before it is written: the ordered entries
// (kept as one buffer), the fonts and the colours used.
class TRTFWriterList {
  public:
    TRTFWriterList();

    void Append(std::string_view entry);
    // Text bytes as one entry, encoded by RtfEncodeText.
    void AppendText(std::string_view utf8);
    // "{\" + word + " " then CRLF.
    void OpenGroup(std::string_view word);
    // "{\f" + number + " ", "{\cf" + number + " ", "{\highlight" + number + " ".
    void OpenFontGroup(const std::string& name, int charset);
    void OpenColorGroup(platform::TColor color);
    void OpenHighlightGroup(platform::TColor color);
    void CloseGroup();

    // The number of a font: its position when the name is present (compared
    // ignoring case), else appended with `charset`.
    int FontNumber(const std::string& name, int charset);
    // The number of a colour by its red, green and blue values.
    int ColorNumber(platform::TColor color);

    // The first entry, the font table, the colour table (when a colour was
    // used) and the remaining entries.
    void WriteTo(OutputStream& stream) const;

  private:
    struct FontEntry {
        std::string name;
        int charset;
    };
    static constexpr size_t kChunkSize = size_t{1} << 20;
    std::vector<std::string> chunks_;           // the entries, in order
    size_t firstEntryEnd_ = std::string::npos;  // in the first chunk
    std::vector<FontEntry> fonts_;
    std::vector<std::string> colors_;       // the table's entries
    std::vector<std::uint32_t> colorKeys_;  // their red, green and blue, packed
};

class TDCRTFExporter : public TDCExporter {
  public:
    using TDCExporter::TDCExporter;

    bool UsesRawText() const override { return true; }
    void BeginExport(const std::string& title) override;
    void SetPageColor(platform::TColor) override {}
    void BeginFontName(const std::string& name, int charset) override;
    void EndFontName() override;
    void BeginFontSize(int points) override;
    void EndFontSize() override;
    void BeginBold() override;
    void EndBold() override;
    void BeginItalic() override;
    void EndItalic() override;
    void BeginUnderline() override;
    void EndUnderline() override;
    void BeginStrikeOut() override;
    void EndStrikeOut() override;
    void BeginTextColor(platform::TColor color) override;
    void EndTextColor() override;
    void BeginBackColor(platform::TColor color) override;
    void EndBackColor() override;
    std::string EscapeText(std::string_view text) const override;
    void WriteText(std::string_view text) override;
    void NewLine() override;
    // A group in the colour that switches the run's styles off.
    void WriteLineNumber(std::string_view number, platform::TColor color) override;
    void EndBody() override {}
    void EndExport() override;

  private:
    TRTFWriterList list_;
};

}  // namespace lumetra::exporting
