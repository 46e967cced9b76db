#pragma once
// Rich text laid out page by page onto a document engine: the bridge from the
// exporter's RTF to every paged writer. The document formats and draws
// itself (richedit::PageFormatter, our EM_FORMATRANGE) onto the engine's
// page canvas, one call per page; the engine's NewPage between pages turns
// each finished page into items. The first page is the one BeginDoc opened;
// the last stays open for EndDoc.
//
// Geometry. Left, Top, Width and Height are in the engine's measurement
// unit; Width and Height are the right and bottom edges of the text area
// measured from the page's top-left corner, not its size. In pixels
// (L = ToPixelsX(Left), T = ToPixelsX(Top), W = ToPixelsY(Width),
// H = ToPixelsY(Height)) the rectangle becomes twips at the engine's PPI,
// in 64-bit integers with Round halving to even and truncating division:
//   left = Round(L) * 1440 div PPI, right = Round(W - L) * 1440 div PPI + left
//   top  = Round(T) * 1440 div PPI, bottom = Round(H - T) * 1440 div PPI + top
// so the application's 25, 25, 750, 800 pixels at 96 PPI are twips
// 375, 375, 11250, 12000; the page rectangle is the same.
//
// Default tab stops. The exporter's RTF carries none; the paged exports set
// the document's to the editor's tab stop columns times the character width
// of the editor's font (EditorTabStopsTwips), so pages indent as the editor
// shows. Empty keeps the document's own.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <span>
#include <string>
#include <vector>

#include "platform/color.h"
#include "platform/font_desc.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/geometry.h"
#include "platform/richedit/document.h"
#include "platform/richedit/format_range.h"

namespace lumetra::engine {

class TgtCustomDocumentEngine;

// The formatting rectangle in twips of a text area in pixels (the rule
// above). Values beyond 32 bits are clamped.
gdi::Rect RichTextRectTwips(double leftPx, double topPx, double widthPx, double heightPx,
                            int pixelsPerInch);

// Default tab stops in twips: each column times charWidthPixels, converted
// at pixelsPerInch (MulDiv). Columns that are not positive and ascending
// are left out.
std::vector<std::int32_t> TabStopsTwips(std::span<const int> columns, int charWidthPixels,
                                        int pixelsPerInch);
// The same with the average character width of a font realised at the
// font system's resolution: the editor's "9,17" in Courier New 10 pt are
// 1080 and 2040 twips.
std::vector<std::int32_t> EditorTabStopsTwips(std::span<const int> columns,
                                              const platform::FontDesc& editorFont,
                                              gdi::FontSystem& fonts = gdi::FontSystem::Instance());

// EM_FORMATRANGE: lays out the request's range on the canvas and returns the
// position after the last character that fitted (-1: failure).
using TgtFormatRange =
    std::function<std::int32_t(gdi::Canvas& canvas, const richedit::FormatRangeRequest& request)>;

// The page loop over any formatter of a text of textLength characters.
// Does nothing unless a document is in progress. Per page: the optional
// background fill (backgroundColor other than clWhite) of the text area,
// one format call from the current position, then NewPage while the result
// is below textLength - 1 and not -1. It also stops when a call makes no
// progress or reaches endPos (endPos >= 0), which would otherwise repeat
// empty pages forever.
void RenderFormattedPages(TgtCustomDocumentEngine& engine, const TgtFormatRange& formatRange,
                          std::int32_t textLength, std::int32_t startPos, double left, double top,
                          double width, double height, std::int32_t endPos = -1,
                          platform::TColor backgroundColor = platform::clWhite);

// The document's characters startPos..endPos (-1: to the end) laid out
// with richedit::PageFormatter. The application calls it as
// (document, 0, 25, 25, page width, page height, -1, clWhite) in pixels.
void RenderRichEdit(TgtCustomDocumentEngine& engine, const richedit::Document& control,
                    std::int32_t startPos, double left, double top, double width, double height,
                    std::int32_t endPos = -1, platform::TColor backgroundColor = platform::clWhite);

// RTF loaded into a private document first (with defaultTabStops, when not
// empty), then RenderRichEdit. Loading errors (EFOpenError, ERtfError) go
// to the caller, whether a document is in progress or not.
void RenderRichTextFile(TgtCustomDocumentEngine& engine, const std::string& fileName,
                        std::int32_t startPos, double left, double top, double width, double height,
                        std::int32_t endPos = -1,
                        platform::TColor backgroundColor = platform::clWhite,
                        std::span<const std::int32_t> defaultTabStops = {});
// The same from a stream, read from its start.
void RenderRichTextStream(TgtCustomDocumentEngine& engine, std::istream& stream,
                          std::int32_t startPos, double left, double top, double width,
                          double height, std::int32_t endPos = -1,
                          platform::TColor backgroundColor = platform::clWhite,
                          std::span<const std::int32_t> defaultTabStops = {});

}  // namespace lumetra::engine
