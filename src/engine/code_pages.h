#pragma once
// Source code laid out page by page the way code printers print it: rich
// text (the exporter's RTF, loaded into a richedit::Document) set line by
// line onto a document engine, with optional line numbers in a gutter left
// of the text, long lines continued on indented lines behind a visible mark,
// and a header and footer drawn on every page once the page count is known.
//
// A source line is what starts the text or follows a line break (U+000B) or
// a paragraph end; every other laid line is the continuation of a line too
// long for the text area. Line numbers and continuation marks are drawn on
// the page canvas between the GDI comments TgtMetafileProcessor::
// kArtifactBegin and kArtifactEnd, so their text items are artifacts: the
// PDF writer keeps them out of the text a reader copies or extracts.
//
// All geometry is in the engine's pixels (its PixelsPerInch), relative to
// the page's top-left corner; right and bottom are edges, not sizes.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/color.h"
#include "platform/font_desc.h"
#include "platform/richedit/document.h"

namespace lumetra::engine {

class TgtCustomDocumentEngine;

struct TgtCodeLayout {
    double Left = 25;
    double Top = 25;
    double Right = 750;
    double Bottom = 800;
    platform::TColor Background = platform::clWhite;

    // Line numbers: the gutter takes the width of the widest number
    // (LastLineNumber's digits) and one character more; numbers stand
    // right-aligned on their line's baseline.
    bool LineNumbers = false;
    int FirstLineNumber = 1;
    int LastLineNumber = 1;
    platform::FontDesc NumberFont;  // the editor's font; its colour is not used
    platform::TColor NumberColor = platform::clGray;

    // Continuation lines start ContinuationIndent pixels (0: two digits of
    // NumberFont) right of the text's left edge, behind ContinuationMark drawn in MarkFontName at
    // the number font's size. Without Wrap a long line breaks as the rich text does and its
    // continuation starts at the left edge, unmarked.
    bool Wrap = false;
    double ContinuationIndent = 0;
    std::u16string ContinuationMark = u"\u21AA";
    std::string MarkFontName = "DejaVu Sans Mono";

    // Told of each source line when it is laid: its 0-based index in the
    // document, the page (1-based) and the line's top in pixels.
    std::function<void(int line, int page, double top)> OnSourceLine;
};

// The gutter width in pixels for `layout` at `pixelsPerInch` (0 without line
// numbers).
double GutterWidth(const TgtCodeLayout& layout, int pixelsPerInch);

// Lays `document` out from the current page of `engine` on, one line per
// format call, starting new pages as the text area fills; the last page
// stays open. Does nothing unless a document is in progress. Throws
// gdi::FontError when a font cannot be realised.
void RenderCodePages(TgtCustomDocumentEngine& engine, const richedit::Document& document,
                     const TgtCodeLayout& layout);

// A line of text in `font` (its colour too) with its top-left corner at
// (x, y) pixels on the current page's canvas. Nothing while idle.
void DrawPageText(TgtCustomDocumentEngine& engine, double x, double y, std::u16string_view text,
                  const platform::FontDesc& font);

// The height in pixels of a line of `font` at `pixelsPerInch`.
int FontLineHeight(const platform::FontDesc& font, int pixelsPerInch);
// The width in pixels of one of the widest letters of `font` ("W") at
// `pixelsPerInch`: every character of the fixed-pitch code fonts.
int FontCharacterWidth(const platform::FontDesc& font, int pixelsPerInch);

// For pages 1..PageCount(): makes the page current and calls draw(page,
// count), which draws with DrawPageText; the last page is current again
// afterwards. Needs an engine that keeps its pages until EndDoc (does
// nothing with ProcessAfterEachPage).
void DecoratePages(TgtCustomDocumentEngine& engine,
                   const std::function<void(int page, int count)>& draw);

}  // namespace lumetra::engine
