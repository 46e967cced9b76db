#pragma once
// What code printers add to the paged formats: line numbers in a gutter,
// long lines wrapped behind a continuation mark, a header and a footer with
// fields, and one document of many sources with an outline. The front ends
// fill CodePrintOptions; the exporters here lay the pages out with
// engine::RenderCodePages and work with every paged writer.

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "app/export/batch_export.h"
#include "export/memo.h"

namespace lumetra::engine {
class TgtCustomDocumentEngine;
}

namespace lumetra::app {

struct CodePrintOptions {
    bool lineNumbers = false;
    bool wrap = false;
    // Page templates (UTF-8): %f the source's name, %p the page number, %P
    // the page count, %d the date (the engine clock's IsoDate), %% a percent
    // sign.
    std::string header;
    std::string footer;
    // HTML for the web (TDCWebExporter): only the coloured block, and
    // classes with one style sheet instead of inline styles.
    bool htmlFragment = false;
    bool htmlCss = false;

    bool WebHtml() const { return htmlFragment || htmlCss; }
    // Anything that needs the code-printing layout; without it the pages
    // are exactly the plain paged export's.
    bool Any() const { return lineNumbers || wrap || !header.empty() || !footer.empty(); }
};

// "" when `text` is a valid page template, else one line naming the first
// field that is not one ("%x"), a '%' that ends the text, or a control
// character (the template is one line).
std::string CheckPageTemplate(std::string_view text);

struct PageFields {
    std::string fileName;
    int page = 1;
    int pageCount = 1;
    std::string date;
};

// The template with its fields filled in; unknown fields stay as written.
// Control characters of the file name are shown as the exported text shows
// them (visible_controls.h).
std::string ExpandPageTemplate(std::string_view text, const PageFields& fields);

// The style sheet written beside a fragment with classes: `page` with its
// extension replaced by ".css".
std::string StyleSheetPath(const std::string& page);

// `source` loaded into `memo` and written to `output` (".html" appended when
// it has no extension) as HTML for the web; with a fragment that uses
// classes, the style sheet goes to StyleSheetPath. Returns the page's path,
// or "" for an empty source. Errors as ExportToHTML.
std::string ExportToWebHTML(exporting::TDCMemo& memo, const std::string& source,
                            const std::string& output, const CodePrintOptions& options,
                            const std::string* givenText = nullptr);

// The paged road of ExportPaged with the code-printing layout: `memo`'s text
// as RTF laid out by RenderCodePages in the text area (less the header and
// footer lines), decorated once the page count is known. `fileName` is what
// %f shows. Returns false when the engine's setup dialog was cancelled.
bool ExportCodePaged(exporting::TDCMemo& memo, engine::TgtCustomDocumentEngine& engine,
                     const std::string& output, const PagedTextArea& area,
                     const CodePrintOptions& options, const std::string& fileName);

// Every source of `sources` (in order; missing, unreadable and empty ones
// are reported to `listener` and left out) in one document written to
// `output`, each starting on a new page. A writer with an outline (PDF) gets
// a top-level entry per source and under it the entries of FindOutline.
// Sources named in `givenSources` are that text, not a file (standard
// input). Per-file failures are counted in the result; a failure of the document
// itself (the output cannot be written) propagates after the listener heard
// nothing more. Returns the result with the one file written.
BatchResult ExportMerged(
    const std::vector<std::string>& sources, exporting::TDCMemo& memo,
    engine::TgtCustomDocumentEngine& engine, const std::string& output, const PagedTextArea& area,
    const CodePrintOptions& options, IBatchListener& listener,
    const std::map<std::string, std::string, std::less<>>* givenSources = nullptr);

}  // namespace lumetra::app
