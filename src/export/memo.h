#pragma once
// TDCMemo: the text model of an editor, as far as colouring and export need
// it. The desktop editor widget and the command line both hold one.
//
// Lines are kept as bytes (the ANSI code page is UTF-8) in one buffer. Each
// line has a stored form (tabs kept) and a display form (tabs expanded by the
// editor's tab stops); its attribute string (one byte per byte) comes from
// the attached parser, line after line with the line states carried, on
// request, so a walk from the first line to the last colours each line once.
//
// The parser is borrowed and must outlive the memo or be detached; the memo
// registers itself as the parser's client and colours again from the first
// line when the parser tells it that its colouring changed.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "export/tab_stops.h"
#include "platform/color.h"
#include "platform/font_desc.h"
#include "platform/source_text.h"
#include "syntax/global_options.h"
#include "syntax/parser.h"

namespace lumetra::exporting {

class TDCExporter;

// The colour of line numbers in exports: the editor gutter's grey.
inline constexpr platform::TColor kLineNumberColor = platform::clGray;

class TDCMemo : private syntax::IParserClient {
  public:
    // `options` are the global options the memo follows while
    // UseGlobalOptions is on; they must outlive the memo.
    explicit TDCMemo(syntax::TMemoEnvOptions& options = syntax::GlobalMemoOptions());
    ~TDCMemo() override;
    TDCMemo(const TDCMemo&) = delete;
    TDCMemo& operator=(const TDCMemo&) = delete;

    // ---- text ----------------------------------------------------------------
    // Lines end at LF, CR LF or a lone CR; a final line end starts no line.
    void SetText(std::string_view text);
    // The same, taking over the bytes of `text`.
    void AssignText(std::string&& text);
    // The lines joined by the line end the text was loaded with (LF when
    // none), each line followed by one.
    std::string Text() const;
    bool IsEmpty() const { return LineCount() == 0; }
    int LineCount() const { return static_cast<int>(lineStart_.size()) - 1; }
    std::string_view StoredLine(int i) const;
    std::string DisplayLine(int i) const;

    // Loading and saving set the document name; EFOpenError / EFCreateError.
    // A source's bytes become the program's text (platform/source_text.h: a
    // byte-order mark is taken off, UTF-16 becomes UTF-8); SaveToFile writes
    // the program's text, without a mark.
    void LoadFromFile(const std::string& path);
    void SaveToFile(const std::string& path);
    const std::string& DocumentName() const { return documentName_; }
    // Source bytes that come from no file (standard input) go by `name`,
    // which the exports use as their title.
    void LoadFromText(std::string&& text, std::string name);
    // Text already decoded, named `name`.
    void LoadFromSource(platform::SourceText&& source, std::string name);

    // ---- look ----------------------------------------------------------------
    // With UseGlobalOptions (the default) font, colour and tab stops are the
    // global options'; SetFont, SetColor and SetTabStops switch it off.
    bool UseGlobalOptions() const { return useGlobalOptions_; }
    void SetUseGlobalOptions(bool value);
    const platform::FontDesc& Font() const;
    void SetFont(const platform::FontDesc& font);
    platform::TColor Color() const;
    void SetColor(platform::TColor color);
    const TabStops& Stops() const;
    void SetTabStops(std::string_view list);

    bool ColorSyntax() const { return colorSyntax_; }
    void SetColorSyntax(bool value);
    bool HighlightUrls() const { return highlightUrls_; }
    void SetHighlightUrls(bool value);

    // The export walk writes each line's number before it (right-aligned to
    // the widest, one blank after) in kLineNumberColor; off by default.
    bool ExportLineNumbers() const { return exportLineNumbers_; }
    void SetExportLineNumbers(bool value) { exportLineNumbers_ = value; }

    syntax::TSyntaxParser* SyntaxParser() const { return parser_; }
    void SetSyntaxParser(syntax::TSyntaxParser* parser);

    // ---- colouring -----------------------------------------------------------
    // A parser with colour syntax on, or URL highlighting.
    bool ColouringActive() const;
    // Attribute strings of line i, colouring the lines up to it first.
    std::string_view StoredAttributes(int i);
    std::string DisplayAttributes(int i);
    // Both display forms at once (one expansion).
    void DisplayLineAndAttributes(int i, std::string& text, std::string& attrs);

    // The font and background of an attribute number: the parser's when one is
    // attached (a background of -1 meaning the editor's colour), else the
    // editor's own, with the "Url" style for URL marks.
    // The reference stays valid until the next call or a change of the look.
    const platform::FontDesc& AttrFont(int attr) const;
    platform::TColor AttrBackColor(int attr) const;
    // Equal backgrounds and fonts (name, size, style, charset, colour).
    bool SameLook(int a, int b) const;

    // ---- export --------------------------------------------------------------
    // The whole document through `exporter`; see ExportWalk in memo.cpp.
    void ExportWalk(TDCExporter& exporter);
    // A new file (replacing an existing one only when the export succeeded).
    // EFCreateError when it cannot be written.
    void SaveToHTMLFile(const std::string& path);
    void SaveToRTFFile(const std::string& path);

    // Receives the exporter and each escaped text piece; may replace it.
    std::function<void(TDCExporter&, std::string&)> OnExportString;

  private:
    void ParserChanged() override;
    void InvalidateColouring();
    void ColourUpTo(int i);

    syntax::TMemoEnvOptions& options_;
    std::string text_;                  // the lines' bytes, without line ends
    std::vector<size_t> lineStart_;     // line i is [lineStart_[i], lineStart_[i + 1])
    std::string attrs_;                 // one byte per byte of text_
    std::vector<std::uint32_t> state_;  // state after each coloured line
    int coloured_ = 0;                  // lines whose attributes are valid
    std::string lineEnd_ = "\n";
    std::string documentName_;

    bool useGlobalOptions_ = true;
    platform::FontDesc font_;
    platform::TColor color_ = platform::clWindow;
    TabStops tabStops_{"9,17"};
    mutable TabStops globalTabStops_{"9,17"};
    mutable std::string globalTabStopsText_ = "9,17";
    bool colorSyntax_ = true;
    bool highlightUrls_ = false;
    bool exportLineNumbers_ = false;
    syntax::TSyntaxParser* parser_ = nullptr;
    mutable platform::FontDesc urlFont_;
};

}  // namespace lumetra::exporting
