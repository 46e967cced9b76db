#pragma once
// Page layout of the rich-text document, the way the control's
// EM_FORMATRANGE lays it out: text from a start position is broken into
// lines inside a rectangle given in twips, the lines are stacked from the
// rectangle's top while they fit, and the position after the last line that
// fitted is returned, so a caller prints page after page by starting each
// page where the previous one stopped.
//
// Units. Rectangles come in twips (1/1440 inch) and are converted to the
// canvas's pixels at its PixelsPerInch() (ppi): px = MulDiv(twips, ppi,
// 1440), so 375..11250 twips is 25..750 px at 96 PPI. Layout happens in
// whole pixels: fonts are realised at the same resolution (a size of s half
// points is a LOGFONT height of -MulDiv(s, ppi, 144)), every glyph advance is
// the font's whole-pixel advance. Drawing uses these pixels as logical
// coordinates, so the canvas is expected in MM_TEXT without a world
// transform, as a page canvas is; any other mapping scales the drawing but
// not the layout.
//
// Lines.
// - A line ends at a paragraph end (CR LF, both characters on the line), a
//   line break (U+000B) or where the next word does not fit: it breaks after
//   the last blank (U+0020 or tab) before that word. Blanks never push a
//   line over the edge: they hang past it, stay on their line and are not
//   drawn there. A word longer than the line breaks between characters;
//   every line takes at least one character.
// - Line height: the greatest GDI ascent plus the greatest descent of the
//   fonts of the line's characters, its break included (an empty line has
//   the height of its break's font). Text stands on the common baseline.
// - Tabs advance to the document's next default tab stop (measured from the
//   rectangle's left edge) whose pixel position lies right of the tab's
//   start.
// - Pages: a line that does not fit entirely above the rectangle's bottom
//   goes to the next call; the first line is always laid out, so a loop
//   that starts each call at the previous result always advances.
//
// Drawing (FormatRangeRequest::draw): for each line, a PATCOPY PatBlt with a
// solid brush in the highlight colour over the line's height behind each
// highlighted stretch; one ExtTextOutW per stretch of text in one format
// between tabs and breaks, at the top of the font's cell (TA_TOP | TA_LEFT),
// with the run's font selected, its colour (automatic: black) as text
// colour, a TRANSPARENT background and the whole-pixel advances as dx
// array; underline and strike-out as PatBlt bars in the text colour at the
// font's underscore and strike-out position and size (the LOGFONT carries
// neither flag, so no reader draws them twice). Characters a font has no
// glyph for are measured in the face FontSystem::LinkedFont names, which
// also counts for the line's height, and the canvas draws them in it (its
// font linking is on during the call): such a stretch becomes one
// ExtTextOutW per run of one face, each with its own font selected. Fonts and brushes are made
// once per call as they are first needed. The canvas's state is saved
// before and restored after the call, and every object made is deleted, so
// nothing of the call stays selected.
//
// Time: a call costs the characters of its page plus one line; laying out a
// whole document page after page is linear in its length.

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/gdi/canvas.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/geometry.h"
#include "platform/richedit/document.h"

namespace lumetra::richedit {

namespace detail {
class FormatTable;
class LineBreaker;
}  // namespace detail

// The face of text whose format names none.
inline constexpr std::u16string_view kDefaultFaceName = u"Times New Roman";

// FORMATRANGE: what to lay out where.
struct FormatRangeRequest {
    // The formatting rectangle in twips, from the page's top left corner.
    gdi::Rect rect;
    // The whole page in twips. Kept for the caller's bookkeeping; layout and
    // drawing use only `rect`.
    gdi::Rect page;
    // The characters to lay out: [first, last); last -1 (or past the end)
    // means to the end of the text. Both are clamped to the text.
    std::int32_t first = 0;
    std::int32_t last = -1;
    // False: measure only. The result is the same, the canvas is not touched
    // (only its PixelsPerInch() is read).
    bool draw = true;
};

// One line laid out, in the canvas's logical units (pixels).
struct LaidLine {
    std::int32_t start = 0;   // its first character
    std::int32_t end = 0;     // after its last character, its break and hanging blanks included
    std::int32_t left = 0;    // the rectangle's left edge
    std::int32_t top = 0;     // the line's top
    std::int32_t height = 0;  // ascent + descent
    std::int32_t ascent = 0;  // top to baseline
    std::int32_t width = 0;   // of the drawn text, from `left`
    friend bool operator==(const LaidLine&, const LaidLine&) = default;
};

struct FormatRangeResult {
    // The position after the last character that fitted (EM_FORMATRANGE's
    // result): the next page's first position. Equals the request's first
    // position only when the range is empty.
    std::int32_t next = 0;
    std::vector<LaidLine> lines;
};

// Lays out one document on canvases, page by page. It keeps what a
// document's formats need for layout (realised fonts, their metrics and
// advances) between calls, as the control keeps its formatting between
// EM_FORMATRANGE messages; the cache follows the document when its formats
// change (a new load) and the canvas's resolution. The document is borrowed
// and must outlive the formatter. Not for concurrent use.
class PageFormatter {
  public:
    explicit PageFormatter(const Document& document,
                           gdi::FontSystem& fonts = gdi::FontSystem::Instance());
    ~PageFormatter();
    PageFormatter(const PageFormatter&) = delete;
    PageFormatter& operator=(const PageFormatter&) = delete;

    // Throws gdi::FontError when a font of the document cannot be realised.
    FormatRangeResult FormatRange(gdi::Canvas& canvas, const FormatRangeRequest& request);

    // Drops the cached formatting (EM_FORMATRANGE with a null range).
    void FreeCache();

  private:
    const Document& document_;
    std::unique_ptr<detail::FormatTable> formats_;
    std::unique_ptr<detail::LineBreaker> breaker_;
    std::vector<gdi::GdiHandle> fontHandles_;  // the page's fonts, during a call
};

// One call with a formatter of its own (no cache kept between calls).
FormatRangeResult FormatRange(const Document& document, gdi::Canvas& canvas,
                              const FormatRangeRequest& request);

}  // namespace lumetra::richedit
