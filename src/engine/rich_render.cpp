/*
 * Converts a text area given in engine units into a twips formatting rectangle, and tab stop
 * columns into twips, then drives a page loop. On each page the text area is optionally filled,
 * one formatter call lays out text from the current position, and NewPage follows while text
 * remains. RenderRichTextFile and RenderRichTextStream load RTF into a local document.
 * RenderRichEdit wraps a PageFormatter in the formatter callable, and RenderFormattedPages runs
 * the loop.
 */
#include "engine/rich_render.h"

#include <algorithm>
#include <cmath>
#include <istream>
#include <limits>

#include "engine/document_engine.h"
#include "platform/gdi/log_font.h"
#include "platform/screen.h"

namespace lumetra::engine {
namespace {

// Round to nearest, halves to even, kept to a range where the twips
// arithmetic cannot overflow 64 bits.
std::int64_t RoundHalfEven64(double v) {
    // Clamping before the cast keeps the conversion defined: at the limit, 4e15 times 1440 is
    // 5.76e18, still below the int64 maximum of about 9.22e18. NaN becomes 0.
    constexpr double kLimit = 4.0e15;
    if (std::isnan(v)) return 0;
    return static_cast<std::int64_t>(std::nearbyint(std::clamp(v, -kLimit, kLimit)));
}

std::int32_t Clamp32(std::int64_t v) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(
        v, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

std::int32_t TwipsToFillPixels(std::int32_t twips) {
    // Converts at a fixed 96 per inch, so 375 twips become 25 pixels and 11250 become 750.
    return Clamp32(RoundHalfEven64(static_cast<double>(twips) * 96 / 1440.0));
}

}  // namespace

gdi::Rect RichTextRectTwips(double leftPx, double topPx, double widthPx, double heightPx,
                            int pixelsPerInch) {
    // A non-positive resolution falls back to 96, so the divisions below never divide by zero.
    const std::int64_t ppi = pixelsPerInch > 0 ? pixelsPerInch : 96;
    const std::int64_t left = RoundHalfEven64(leftPx) * 1440 / ppi;
    const std::int64_t top = RoundHalfEven64(topPx) * 1440 / ppi;
    // Width is an edge, so the span is W - L: 750 - 25 = 725 pixels, times 1440 div 96 = 10875,
    // plus left 375 gives 11250.
    const std::int64_t right = RoundHalfEven64(widthPx - leftPx) * 1440 / ppi + left;
    const std::int64_t bottom = RoundHalfEven64(heightPx - topPx) * 1440 / ppi + top;
    return {Clamp32(left), Clamp32(top), Clamp32(right), Clamp32(bottom)};
}

std::vector<std::int32_t> TabStopsTwips(std::span<const int> columns, int charWidthPixels,
                                        int pixelsPerInch) {
    std::vector<std::int32_t> twips;
    if (charWidthPixels <= 0 || pixelsPerInch <= 0) return twips;
    int last = 0;
    for (const int column : columns) {
        // A column not above the last accepted one, or whose pixel product would overflow int, is
        // skipped without moving last, so 9, 17, 5 keeps 9 and 17.
        if (column <= last || column > std::numeric_limits<int>::max() / charWidthPixels) continue;
        // With an 8-pixel character width at 96 PPI, column 9 gives 72 * 1440 / 96 = 1080 twips.
        const int stop = platform::MulDiv(column * charWidthPixels, 1440, pixelsPerInch);
        if (stop <= 0 || (!twips.empty() && stop <= twips.back())) continue;
        twips.push_back(stop);
        last = column;
    }
    return twips;
}

std::vector<std::int32_t> EditorTabStopsTwips(std::span<const int> columns,
                                              const platform::FontDesc& editorFont,
                                              gdi::FontSystem& fonts) {
    const int ppi = fonts.PixelsPerInch();
    // The font is realised at the same resolution used for the conversion, so its average width
    // and the PPI agree.
    const auto font = fonts.CreateFont(gdi::LogFontFromDesc(editorFont, ppi));
    return TabStopsTwips(columns, font->Metrics().tmAveCharWidth, ppi);
}

void RenderFormattedPages(TgtCustomDocumentEngine& engine, const TgtFormatRange& formatRange,
                          std::int32_t textLength, std::int32_t startPos, double left, double top,
                          double width, double height, std::int32_t endPos,
                          platform::TColor backgroundColor) {
    if (!engine.DocumentInProgress()) return;
    // Left and Top convert horizontally, Width and Height vertically: with
    // the default resolutions all four are the identity in pixels.
    const double l = engine.ToPixelsX(left);
    const double t = engine.ToPixelsX(top);
    const double w = engine.ToPixelsY(width);
    const double h = engine.ToPixelsY(height);
    const gdi::Rect area = RichTextRectTwips(l, t, w, h, engine.PixelsPerInch());
    const std::int32_t limit = textLength - 1;

    std::int32_t position = startPos;
    while (true) {
        // Fetched on each page because NewPage may change the canvas; null means the document is
        // no longer in progress.
        gdi::Canvas* canvas = engine.PageCanvas();
        if (canvas == nullptr) return;  // the document ended under us
        if (backgroundColor != platform::clWhite) {
            const platform::Rgb rgb = platform::ColorToRgb(backgroundColor);
            const gdi::GdiHandle brush = canvas->CreateSolidBrush(gdi::RGB(rgb.r, rgb.g, rgb.b));
            // The fill is drawn in pixels converted back from the twips rectangle, with a brush
            // that is deleted again on the same page.
            canvas->FillRect({TwipsToFillPixels(area.left), TwipsToFillPixels(area.top),
                              TwipsToFillPixels(area.right), TwipsToFillPixels(area.bottom)},
                             brush);
            canvas->DeleteObject(brush);
        }
        // A fresh copy every call: the formatter may not keep the rectangle.
        const richedit::FormatRangeRequest request{area, area, position, endPos, true};
        const std::int32_t next = formatRange(*canvas, request);
        // Without this check, a formatter that returns its start position, or stops at endPos,
        // would make NewPage repeat forever; for example, endPos 500 with next 500 stops the loop.
        const bool progress = next > position && (endPos < 0 || next < endPos);
        // Breaking before NewPage leaves the last drawn page open for EndDoc.
        if (next == -1 || next >= limit || !progress) break;
        engine.NewPage();
        position = next;
    }
}

void RenderRichEdit(TgtCustomDocumentEngine& engine, const richedit::Document& control,
                    std::int32_t startPos, double left, double top, double width, double height,
                    std::int32_t endPos, platform::TColor backgroundColor) {
    if (!engine.DocumentInProgress()) return;
    // One formatter serves all pages, and its cache is freed after the loop.
    richedit::PageFormatter formatter(control);
    RenderFormattedPages(
        engine,
        [&formatter](gdi::Canvas& canvas, const richedit::FormatRangeRequest& request) {
            return formatter.FormatRange(canvas, request).next;
        },
        control.GetTextLength(), startPos, left, top, width, height, endPos, backgroundColor);
    formatter.FreeCache();
}

void RenderRichTextFile(TgtCustomDocumentEngine& engine, const std::string& fileName,
                        std::int32_t startPos, double left, double top, double width, double height,
                        std::int32_t endPos, platform::TColor backgroundColor,
                        std::span<const std::int32_t> defaultTabStops) {
    richedit::Document document;
    // Loading happens before any document check, so load errors reach the caller even when nothing
    // would be drawn.
    document.LoadFromFile(fileName);
    if (!defaultTabStops.empty()) {
        document.SetDefaultTabStops({defaultTabStops.begin(), defaultTabStops.end()});
    }
    RenderRichEdit(engine, document, startPos, left, top, width, height, endPos, backgroundColor);
}

void RenderRichTextStream(TgtCustomDocumentEngine& engine, std::istream& stream,
                          std::int32_t startPos, double left, double top, double width,
                          double height, std::int32_t endPos, platform::TColor backgroundColor,
                          std::span<const std::int32_t> defaultTabStops) {
    // Flags are cleared first because a stream with failbit set ignores seekg. The document is
    // then read from position 0, whatever the stream's previous position.
    stream.clear();
    stream.seekg(0);
    richedit::Document document;
    document.LoadFromStream(stream);
    if (!defaultTabStops.empty()) {
        document.SetDefaultTabStops({defaultTabStops.begin(), defaultTabStops.end()});
    }
    RenderRichEdit(engine, document, startPos, left, top, width, height, endPos, backgroundColor);
}

}  // namespace lumetra::engine
