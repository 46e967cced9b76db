/*
 * Lays out source code on paged writers with line numbers, wrapping, and a header and footer, and
 * writes HTML for the web. ExportCodePaged and ExportMerged follow one path: LoadDocument turns
 * the memo into RTF in a rich-text document, MakeFrame derives the text area and the header and
 * footer positions in screen pixels, engine::RenderCodePages fills the pages, and Decorate draws
 * the header and footer once the page count is known. ExportMerged also calls AddSourcePages for
 * each source, which records the page and top of every line for outline entries and keeps a file
 * name per page for the %f field.
 */
#include "app/export/code_print.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/export/outline.h"
#include "app/export/paged_setup.h"
#include "engine/code_pages.h"
#include "engine/document_engine.h"
#include "engine/errors.h"
#include "engine/plain_sheet_engine.h"
#include "engine/rich_render.h"
#include "export/output_stream.h"
#include "export/rtf_exporter.h"
#include "export/visible_controls.h"
#include "export/web_exporter.h"
#include "pdf/pdf_engine.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::app {

// Returns the first problem found, checking control bytes across the whole text before any field,
// so "a\t%x" reports the tab. Bytes from 0x80 up pass, so UTF-8 text is allowed.
std::string CheckPageTemplate(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            return "a page line holds no control characters (line ends, tabs)";
        }
    }
    // Each '%' must be followed by a known field letter, and the ++i at the end skips that letter:
    // in "%%p" the pair %% is a percent sign and the p is plain text.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        // Example: "100%" fails here, while "100%%" passes.
        if (i + 1 == text.size()) {
            return "a '%' ends the text; write %% for a percent sign";
        }
        const char field = text[i + 1];
        if (field != 'f' && field != 'p' && field != 'P' && field != 'd' && field != '%') {
            std::string shown = "%";
            // The whole UTF-8 character after the '%'.
            std::size_t length = platform::Utf8SequenceLength(text, i + 1);
            // When the length is 0, the one byte after the '%' is shown.
            shown += text.substr(i + 1, length == 0 ? 1 : length);
            return "unknown field \"" + shown +
                   "\" (the fields are %f file name, %p page, %P page count, %d date, %% a "
                   "percent sign)";
        }
        ++i;
    }
    return "";
}

// Scans like CheckPageTemplate but never fails: a '%' at the very end is copied as it is, and an
// unknown field copies the '%' and the byte after it. Example with page 3 of 12: "Page %p of %P"
// gives "Page 3 of 12".
std::string ExpandPageTemplate(std::string_view text, const PageFields& fields) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        switch (text[i + 1]) {
            case 'f':
                // A file name may hold control characters the page cannot
                // draw; shown as the text shows them.
                out += exporting::ShowControlCharacters(fields.fileName);
                break;
            case 'p':
                out += std::to_string(fields.page);
                break;
            case 'P':
                out += std::to_string(fields.pageCount);
                break;
            case 'd':
                out += fields.date;
                break;
            case '%':
                out += '%';
                break;
            default:
                out += text.substr(i, 2);
                break;
        }
        ++i;
    }
    return out;
}

// Cuts off as many trailing characters as FileExtension returns and appends ".css". With an empty
// extension the name just gains ".css".
std::string StyleSheetPath(const std::string& page) {
    const std::string extension = FileExtension(page);
    return page.substr(0, page.size() - extension.size()) + ".css";
}

// The replace check runs before the output stream is opened, so a refused export never opens the
// target.
std::string ExportToWebHTML(exporting::TDCMemo& memo, const std::string& source,
                            const std::string& output, const CodePrintOptions& options,
                            const std::string* givenText) {
    LoadSource(memo, source, givenText);
    // An empty source writes nothing and reports "" as its path.
    if (memo.IsEmpty()) return "";
    const std::string target = OutputTarget(output, ".html");
    if (ReplacesSource(source, target, givenText)) {
        throw Error("\"" + source + "\" is not exported: the output would replace the source file");
    }
    exporting::FileOutputStream page(target);
    exporting::TDCWebExporter exporter(page, options.htmlFragment, options.htmlCss);
    memo.ExportWalk(exporter);
    // Only a fragment with classes gets a separate style sheet file beside the page.
    if (options.htmlFragment && options.htmlCss) {
        exporting::FileOutputStream sheet(StyleSheetPath(target));
        sheet.Write(exporter.StyleSheet());
        sheet.Commit();
    }
    // The page is committed only after the style sheet's Commit has returned.
    page.Commit();
    return target;
}

namespace {

// The memo's text as the paged road reads it: its RTF in a rich-text
// document, with the editor's tab stops.
void LoadDocument(exporting::TDCMemo& memo, richedit::Document& document) {
    exporting::StringOutputStream rtf;
    {
        exporting::TDCRTFExporter exporter(rtf);
        memo.ExportWalk(exporter);
    }
    document.LoadFromBytes(rtf.Data());
    const std::vector<int>& columns = memo.Stops().Stops();
    const std::vector<std::int32_t> tabStops = engine::EditorTabStopsTwips(columns, memo.Font());
    // With no editor tab stops, the document keeps its own defaults.
    if (!tabStops.empty()) document.SetDefaultTabStops(tabStops);
}

// Where the pages of one document put their text, header and footer.
struct PageFrame {
    engine::TgtCodeLayout layout;
    platform::FontDesc font;  // header and footer
    double left = 0;
    // Tops of the header and footer lines, in the engine's screen pixels like left.
    double headerTop = 0;
    double footerTop = 0;
};

// Throws an Error, before anything is drawn, when the text area cannot hold one line of text or
// one character beside the gutter. Every length it stores is scaled from the area's 96-per-inch
// pixels by ppi / 96, so at 144 ppi a width of 600 becomes 900.
PageFrame MakeFrame(const exporting::TDCMemo& memo, const engine::TgtCustomDocumentEngine& engine,
                    const PagedTextArea& area, const CodePrintOptions& options) {
    // The text area is in pixels at 96 per inch, the engine works in the
    // screen's: the pages must not depend on the screen.
    const int ppi = engine.PixelsPerInch();
    const double toScreen = ppi / 96.0;
    const double origin = kTextAreaOrigin * toScreen;
    PageFrame frame;
    frame.font = memo.Font();
    frame.font.Color = platform::clBlack;
    const double lineHeight = engine::FontLineHeight(frame.font, ppi);
    // A band of one line and half a line of space to the text.
    const double band = std::ceil(lineHeight * 1.5);
    engine::TgtCodeLayout& layout = frame.layout;
    layout.Left = origin;
    // The band comes off the top only when there is a header, and off the bottom only when there
    // is a footer. Example: a 16-pixel line gives a band of ceil(24) = 24 pixels.
    layout.Top = origin + (options.header.empty() ? 0 : band);
    layout.Right = area.width * toScreen;
    layout.Bottom = area.height * toScreen - (options.footer.empty() ? 0 : band);
    // In the text area's own pixels, 96 per inch, as the user gives them.
    const auto logical = [toScreen](double screen) {
        // Rounds up back to the user's pixels. The 1e-9 keeps a value that is whole up to floating
        // error, such as 300.0000000001, from becoming 301.
        return std::to_string(static_cast<long long>(std::ceil(screen / toScreen - 1e-9)));
    };
    if (layout.Bottom - layout.Top < lineHeight) {
        // Example at 96 ppi: a Top of 100, a Bottom of 110 and a 16-pixel line leave 10 pixels, 6
        // short, so an area height of 200 is reported as needing at least 206.
        throw Error("the text area's bottom edge of " + logical(area.height * toScreen) +
                    " pixels leaves no room for a line of text beside the header and footer; "
                    "it must be at least " +
                    logical(area.height * toScreen + lineHeight - (layout.Bottom - layout.Top)));
    }
    layout.LineNumbers = options.lineNumbers;
    layout.FirstLineNumber = 1;
    // Never below 1, even for a memo with no lines.
    layout.LastLineNumber = std::max(1, memo.LineCount());
    layout.NumberFont = memo.Font();
    layout.NumberColor = exporting::kLineNumberColor;
    layout.Wrap = options.wrap;
    // Less room than a character beside the gutter, or before a continued
    // line's indent, lays the text out a character a line.
    const double character = engine::FontCharacterWidth(memo.Font(), ppi);
    double textLeft = layout.Left + engine::GutterWidth(layout, ppi);
    if (layout.Wrap) {
        // With wrapping, two number-font characters of indent for continued lines also come before
        // the text.
        textLeft += 2.0 * engine::FontCharacterWidth(layout.NumberFont, ppi);
    }
    if (layout.Right - textLeft < character) {
        throw Error("the text area's right edge of " + logical(layout.Right) +
                    " pixels leaves no room for text beside the " +
                    (layout.LineNumbers && layout.Wrap ? "line numbers and the indent of "
                                                         "continued lines"
                     : layout.LineNumbers              ? "line numbers"
                                                       : "indent of continued lines") +
                    "; it must be at least " + logical(textLeft + character));
    }
    // A spreadsheet holds one 8-bit character set: a mark all of them have.
    if (dynamic_cast<const sheet::TgtCustomSpreadSheetEngine*>(&engine) != nullptr) {
        layout.ContinuationMark = std::u16string(1, u'\u00BB');
    }
    frame.left = origin;
    frame.headerTop = origin;
    // The footer line sits its own height above the area's bottom edge, inside the band taken from
    // layout.Bottom.
    frame.footerTop = area.height * toScreen - lineHeight;
    return frame;
}

// Draws nothing when both templates are empty. The date is read once, so every page shows the same
// date. fileNameOf maps a 1-based page number to what %f shows.
void Decorate(engine::TgtCustomDocumentEngine& engine, const PageFrame& frame,
              const CodePrintOptions& options,
              const std::function<std::string(int page)>& fileNameOf) {
    if (options.header.empty() && options.footer.empty()) return;
    const std::string date = engine.Clock.IsoDate();
    engine::DecoratePages(engine, [&](int page, int count) {
        const PageFields fields{fileNameOf(page), page, count, date};
        if (!options.header.empty()) {
            engine::DrawPageText(engine, frame.left, frame.headerTop,
                                 platform::Utf8ToUtf16(ExpandPageTemplate(options.header, fields)),
                                 frame.font);
        }
        if (!options.footer.empty()) {
            engine::DrawPageText(engine, frame.left, frame.footerTop,
                                 platform::Utf8ToUtf16(ExpandPageTemplate(options.footer, fields)),
                                 frame.font);
        }
    });
}

// The pages of one source of a merged document from the engine's current
// page on: `fileOfPage` gets the source's name for each, and a writer with
// an outline the source's entry and under it those of FindOutline.
void AddSourcePages(exporting::TDCMemo& memo, richedit::Document& document,
                    engine::TgtCustomDocumentEngine& engine, PageFrame& frame,
                    const std::string& source, std::vector<std::string>& fileOfPage) {
    // Every line starts at the source's first page and the layout's top, so a line the callback
    // never reports still points at the source's start.
    const int firstPage = engine.CurrentPage();
    std::vector<std::pair<int, double>> lineAt(static_cast<std::size_t>(memo.LineCount()),
                                               {firstPage, frame.layout.Top});
    // Lines outside the memo's range are ignored.
    frame.layout.OnSourceLine = [&](int line, int page, double top) {
        if (line >= 0 && line < static_cast<int>(lineAt.size())) {
            lineAt[static_cast<std::size_t>(line)] = {page, top};
        }
    };
    engine::RenderCodePages(engine, document, frame.layout);
    frame.layout.OnSourceLine = nullptr;  // it points into this call
    // Only pages added by this source are filled with its name, and entries for earlier sources'
    // pages stay as they are.
    fileOfPage.resize(static_cast<std::size_t>(engine.PageCount()), source);

    // Only engines derived from TgtCustomPlainsheetEngine take outline entries; others get the
    // pages alone.
    auto* outlined = dynamic_cast<engine::TgtCustomPlainsheetEngine*>(&engine);
    if (outlined == nullptr) return;
    const int fileEntry =
        outlined->AddTOCItem(platform::Utf8ToUtf16(exporting::ShowControlCharacters(source)), -1,
                             firstPage, lineAt.front().second);
    std::vector<int> tocOf;
    // tocOf holds the item of each earlier outline entry in order. A non-negative parent is looked
    // up there, and a negative one hangs the entry under the source's own entry.
    for (const OutlineEntry& entry : FindOutline(memo)) {
        const int parent =
            entry.parent < 0 ? fileEntry : tocOf[static_cast<std::size_t>(entry.parent)];
        // An entry's line is clamped into the memo's lines, so a line past the end points at the
        // last line.
        const auto& [page, top] = lineAt[static_cast<std::size_t>(
            std::clamp(entry.line, 0, static_cast<int>(lineAt.size()) - 1))];
        tocOf.push_back(outlined->AddTOCItem(
            platform::Utf8ToUtf16(exporting::ShowControlCharacters(entry.title)), parent, page,
            top));
    }
}

}  // namespace

// MakeFrame runs before BeginDoc, so a text area that is too small throws before any document is
// started. Decorate runs after RenderCodePages because the page count is known only then.
bool ExportCodePaged(exporting::TDCMemo& memo, engine::TgtCustomDocumentEngine& engine,
                     const std::string& output, const PagedTextArea& area,
                     const CodePrintOptions& options, const std::string& fileName) {
    richedit::Document document;
    LoadDocument(memo, document);
    const PageFrame frame = MakeFrame(memo, engine, area, options);
    engine.SetExactOutputPath(output);
    engine.BeginDoc();
    if (!engine.DocumentInProgress()) return false;  // setup dialog cancelled
    engine::RenderCodePages(engine, document, frame.layout);
    Decorate(engine, frame, options, [&](int) { return fileName; });
    engine.EndDoc();
    return true;
}

// For each source, a failure to open is counted and reported, while any other exception escapes.
// The last source's frame places the header and footer on all pages.
BatchResult ExportMerged(const std::vector<std::string>& sources, exporting::TDCMemo& memo,
                         engine::TgtCustomDocumentEngine& engine, const std::string& output,
                         const PagedTextArea& area, const CodePrintOptions& options,
                         IBatchListener& listener,
                         const std::map<std::string, std::string, std::less<>>* givenSources) {
    BatchResult result;
    if (auto* pdfEngine = dynamic_cast<pdf::TgtCustomPDFEngine*>(&engine)) {
        // The PDF opens with its outline shown, where each source has an entry.
        pdfEngine->ViewerPreferences.PageMode = pdf::TgtPageMode::pmUseOutlines;
    }
    // The document would replace a source only at its end, after every
    // source was read: refuse before writing anything.
    const auto givenText = [&](const std::string& entry) -> const std::string* {
        if (givenSources == nullptr) return nullptr;
        const auto found = givenSources->find(entry);
        return found == givenSources->end() ? nullptr : &found->second;
    };
    for (const std::string& entry : sources) {
        const std::string source(platform::Trim(entry));
        // givenSources is looked up by the entry as written, while the path check uses the trimmed
        // name.
        if (ReplacesSource(source, output, givenText(entry))) {
            throw Error("\"" + source +
                        "\" is not exported: the output would replace the source file");
        }
    }
    engine.SetExactOutputPath(output);
    engine.BeginDoc();
    // A cancelled setup dialog ends with stopped set and nothing written.
    if (!engine.DocumentInProgress()) {
        result.stopped = true;
        return result;
    }
    // Any failure of the document as a whole leaves no file behind.
    struct AbortUnlessEnded {
        engine::TgtCustomDocumentEngine& engine;
        // Runs on every exit once the document is begun. After EndDoc it does nothing; after an
        // exception, or the return with nothing exported, it aborts the document.
        ~AbortUnlessEnded() {
            if (engine.DocumentInProgress()) engine.AbortDocument();
        }
    } abort{engine};

    // fileOfPage[page - 1] is the source name that page's %f shows.
    std::vector<std::string> fileOfPage;  // by page - 1
    PageFrame frame;
    ForEachSource(sources, givenSources, listener, result,
                  [&](int position, const std::string& source, const std::string* given) {
                      try {
                          LoadSource(memo, source, given);
                      } catch (const EFOpenError& e) {
                          ++result.failed;
                          listener.FileFailedWith(source, {e.what(), e.path(), {}});
                          return;
                      }
                      if (memo.IsEmpty()) {
                          ++result.skipped;
                          listener.FileSkipped(source, IBatchListener::Skip::Empty);
                          return;
                      }
                      richedit::Document document;
                      LoadDocument(memo, document);
                      // Each source's frame is built from its own memo's font and line count.
                      frame = MakeFrame(memo, engine, area, options);
                      // Every source after the first starts on a new page.
                      if (result.exported > 0) engine.NewPage();
                      AddSourcePages(memo, document, engine, frame, source, fileOfPage);
                      ++result.exported;
                      listener.FileExported(position, source, output);
                  });
    // On this return the guard aborts the document begun above.
    if (result.exported == 0) return result;  // nothing to write: no file
    Decorate(engine, frame, options,
             [&](int page) { return fileOfPage[static_cast<std::size_t>(page - 1)]; });
    engine.EndDoc();
    const std::vector<std::string>& files = engine.LastOutputFiles();
    // When the engine reports no files, output itself is reported as written.
    result.written = files.empty() ? std::vector<std::string>{output} : files;
    return result;
}

}  // namespace lumetra::app
