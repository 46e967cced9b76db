#pragma once
// TDCHTMLExporter: the coloured text as an HTML page of nested font tags,
// written straight to the stream. The page nests loosely (a second body
// inside the first, font elements around the body's end); the cleaner run
// afterwards makes it a proper document. The page is UTF-8: valid UTF-8
// passes unchanged, any other byte is taken as Windows-1252.

#include "export/exporter.h"

namespace lumetra::exporting {

// "#RRGGBB", upper-case digits; system colours by their current values.
std::string HtmlColorText(platform::TColor color);
// Text for a UTF-8 page: valid UTF-8 unchanged, any other byte read as
// Windows-1252.
std::string HtmlPageText(std::string_view text);
// The HTML font size (1..7) of a size in points.
int HtmlFontSize(int points);

class TDCHTMLExporter : public TDCExporter {
  public:
    using TDCExporter::TDCExporter;

    bool UsesRawText() const override { return false; }
    void BeginExport(const std::string& title) override;
    void SetPageColor(platform::TColor color) override;
    void BeginFontFace(const std::string& name);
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
    void BeginBackColor(platform::TColor) override {}
    void EndBackColor() override {}
    std::string EscapeText(std::string_view text) const override;
    void WriteText(std::string_view text) override;
    void NewLine() override;
    // A span the reader cannot select, in its own colour and plain style.
    void WriteLineNumber(std::string_view number, platform::TColor color) override;
    void EndBody() override;
    void EndExport() override;

  private:
    struct Attribute {
        std::string_view name;
        std::string value;
    };
    void OpenTag(std::string_view name);
    void CloseTag(std::string_view name);
    void NamedTag(std::string_view name, std::string_view content);
    void TagWithAttributes(std::string_view name, std::initializer_list<Attribute> attributes);

    std::string lastTagName_;
    std::string scratch_;
};

}  // namespace lumetra::exporting
