#pragma once
// TDCWebExporter: the coloured text as HTML for the web, valid as written
// (no cleaner needed): one <pre> element of nested <span>s, either a whole
// page (doctype, charset, title) or only the block, to paste into a page of
// one's own. Styles are inline, or, with classes, named once each in one
// style sheet (the page's <style> element; StyleSheet() for a fragment,
// which has no head to hold it). Line numbers are spans a reader's
// selection passes over. The text is UTF-8 (other bytes read as
// Windows-1252); the body is kept in memory until EndExport.

#include <map>
#include <string>
#include <string_view>

#include "export/exporter.h"

namespace lumetra::exporting {

class TDCWebExporter : public TDCExporter {
  public:
    TDCWebExporter(OutputStream& stream, bool fragment, bool classes)
        : TDCExporter(stream), fragment_(fragment), classes_(classes) {}

    bool UsesRawText() const override { return false; }
    void BeginExport(const std::string& title) override { title_ = title; }
    void SetPageColor(platform::TColor color) override;
    void BeginFontName(const std::string& name, int charset) override;
    void EndFontName() override { Close(); }
    void BeginFontSize(int points) override;
    void EndFontSize() override { Close(); }
    void BeginBold() override { Open("font-weight:bold"); }
    void EndBold() override { Close(); }
    void BeginItalic() override { Open("font-style:italic"); }
    void EndItalic() override { Close(); }
    void BeginUnderline() override { Open("text-decoration:underline"); }
    void EndUnderline() override { Close(); }
    void BeginStrikeOut() override { Open("text-decoration:line-through"); }
    void EndStrikeOut() override { Close(); }
    void BeginTextColor(platform::TColor color) override;
    void EndTextColor() override { Close(); }
    void BeginBackColor(platform::TColor color) override;
    void EndBackColor() override { Close(); }
    std::string EscapeText(std::string_view text) const override;
    void WriteText(std::string_view text) override;
    void NewLine() override { body_ += '\n'; }
    void WriteLineNumber(std::string_view number, platform::TColor color) override;
    void EndBody() override {}
    void EndExport() override;

    // The rules of the classes used ("" with inline styles); complete after
    // EndExport.
    const std::string& StyleSheet() const { return sheet_; }

  private:
    void Open(const std::string& style);
    void Close() { body_ += "</span>"; }
    // The class of a style, made on first use.
    std::string ClassOf(const std::string& style);

    bool fragment_;
    bool classes_;
    std::string title_;
    std::string blockStyle_;
    std::string body_;
    std::map<std::string, std::string> classOf_;  // style -> class name
    std::string sheet_;
};

}  // namespace lumetra::exporting
