/*
 * Lays out a rich-edit document as pages of source code through the document engine, one screen
 * line at a time, with optional line numbers in a gutter left of the text and a mark before each
 * wrapped continuation. RenderCodePages measures each line with the page formatter, starts a new
 * page when the line does not fit, draws it, then draws the number or mark against the drawn
 * line's baseline. The measuring helpers realise fonts at a given resolution as RenderCodePages
 * does, and DecoratePages hands each finished page to a callback.
 */
#include "engine/code_pages.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/document_engine.h"
#include "engine/metafile_processor.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"
#include "platform/richedit/format_range.h"

namespace lumetra::engine {

namespace {

// Pixels are rounded first, then the twips truncated: 10.4 px at 96 ppi gives 10 * 1440 / 96 =
// 150. A ppi of zero or less is taken as 96.
std::int32_t ToTwips(double px, int ppi) {
    return static_cast<std::int32_t>(std::llround(px) * 1440 / (ppi > 0 ? ppi : 96));
}

// Writes the text's bytes as a GDI comment record, the form the artifact markers take.
void Comment(gdi::Canvas& canvas, std::string_view text) {
    canvas.GdiComment(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

gdi::ColorRef ColorRefOf(platform::TColor color) {
    const platform::Rgb rgb = platform::ColorToRgb(color);
    return gdi::RGB(rgb.r, rgb.g, rgb.b);
}

// Text drawn with its own font and colour, the canvas's state untouched
// afterwards; as an artifact when asked.
void DrawText(gdi::Canvas& canvas, double x, double y, std::u16string_view text,
              const platform::FontDesc& font, platform::TColor color, bool artifact) {
    if (text.empty()) return;
    // Saved before any change, so RestoreDC(-1) puts back font, colour, background mode and
    // alignment.
    canvas.SaveDC();
    if (artifact) Comment(canvas, TgtMetafileProcessor::kArtifactBegin);
    const gdi::GdiHandle handle =
        canvas.CreateFont(gdi::LogFontFromDesc(font, canvas.PixelsPerInch()));
    canvas.SelectObject(handle);
    canvas.SetTextColor(ColorRefOf(color));
    canvas.SetBkMode(gdi::TRANSPARENT);
    canvas.SetTextAlign(gdi::TA_TOP | gdi::TA_LEFT);
    canvas.ExtTextOutW(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), 0,
                       nullptr, text, nullptr);
    if (artifact) Comment(canvas, TgtMetafileProcessor::kArtifactEnd);
    canvas.RestoreDC(-1);
    // Deleted only after RestoreDC has selected the earlier font again, since a GDI object is not
    // deleted while selected into a device context.
    canvas.DeleteObject(handle);
}

std::shared_ptr<const gdi::Font> Realise(const platform::FontDesc& font, int ppi) {
    return gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, ppi));
}

bool IsBreak(char16_t c) {
    return c == u'\v' || c == u'\r' || c == u'\n';
}

}  // namespace

double GutterWidth(const TgtCodeLayout& layout, int pixelsPerInch) {
    if (!layout.LineNumbers) return 0;
    const auto font = Realise(layout.NumberFont, pixelsPerInch);
    // At least one digit: LastLineNumber 250 gives 3 digits, so the width of "0000" is measured.
    const int digits = static_cast<int>(std::to_string(std::max(1, layout.LastLineNumber)).size());
    // The widest number, and one digit's width of space before the text.
    return font->GetTextExtent(std::u16string(static_cast<std::size_t>(digits) + 1, u'0')).cx;
}

int FontLineHeight(const platform::FontDesc& font, int pixelsPerInch) {
    const auto realised = Realise(font, pixelsPerInch);
    // Ascent plus descent, so external leading is left out.
    return realised->Metrics().tmAscent + realised->Metrics().tmDescent;
}

int FontCharacterWidth(const platform::FontDesc& font, int pixelsPerInch) {
    return Realise(font, pixelsPerInch)->GetTextExtent(u"W").cx;
}

void DrawPageText(TgtCustomDocumentEngine& engine, double x, double y, std::u16string_view text,
                  const platform::FontDesc& font) {
    // Without a page canvas nothing is drawn; the text takes the font's own colour and is not
    // marked as an artifact.
    gdi::Canvas* canvas = engine.PageCanvas();
    if (canvas == nullptr) return;
    DrawText(*canvas, x, y, text, font, font.Color, false);
}

void RenderCodePages(TgtCustomDocumentEngine& engine, const richedit::Document& document,
                     const TgtCodeLayout& layout) {
    if (!engine.DocumentInProgress()) return;
    const int ppi = engine.PixelsPerInch();
    const std::u16string& text = document.Text();
    const std::int32_t length = document.GetTextLength();
    // The loop stops once the next line would start at limit, so the final paragraph end gets no
    // line of its own.
    const std::int32_t limit = length - 1;  // the document's final paragraph end

    const double gutter = GutterWidth(layout, ppi);
    const double textLeft = layout.Left + gutter;
    std::shared_ptr<const gdi::Font> numberFont;
    if (layout.LineNumbers) numberFont = Realise(layout.NumberFont, ppi);
    platform::FontDesc markDesc = layout.NumberFont;
    markDesc.Name = layout.MarkFontName;
    std::shared_ptr<const gdi::Font> markFont;
    double indent = layout.ContinuationIndent;
    if (layout.Wrap) {
        markFont = Realise(markDesc, ppi);
        // Without a configured indent, continuations are indented by two digit widths of the
        // number font.
        if (indent <= 0) indent = 2.0 * Realise(layout.NumberFont, ppi)->GetTextExtent(u"0").cx;
    }

    richedit::PageFormatter formatter(document);
    const std::int32_t rightTw = ToTwips(layout.Right, ppi);
    const std::int32_t bottomTw = ToTwips(layout.Bottom, ppi);
    const gdi::Rect pageTw{ToTwips(layout.Left, ppi), ToTwips(layout.Top, ppi), rightTw, bottomTw};

    // Each page's background is filled before any line is drawn on it; white is skipped.
    auto startPage = [&] {
        gdi::Canvas* canvas = engine.PageCanvas();
        if (canvas != nullptr && layout.Background != platform::clWhite) {
            const gdi::GdiHandle brush = canvas->CreateSolidBrush(ColorRefOf(layout.Background));
            canvas->FillRect({static_cast<int>(std::lround(layout.Left)),
                              static_cast<int>(std::lround(layout.Top)),
                              static_cast<int>(std::lround(layout.Right)),
                              static_cast<int>(std::lround(layout.Bottom))},
                             brush);
            canvas->DeleteObject(brush);
        }
    };

    double y = layout.Top;
    bool pageEmpty = true;
    int sourceLine = 0;
    std::int32_t counted = 0;  // breaks before this position are in sourceLine
    std::int32_t position = 0;
    startPage();
    while (position < length) {
        gdi::Canvas* canvas = engine.PageCanvas();
        if (canvas == nullptr) return;  // the document ended under us
        // A screen line starts a source line only at the very start or after a break character;
        // otherwise it continues a wrapped line.
        const bool lineStart =
            position == 0 || IsBreak(text[static_cast<std::size_t>(position - 1)]);
        // Advances counted only up to position, so over the whole run each character is counted
        // once; sourceLine is zero-based.
        for (; counted < position; ++counted) {
            const char16_t c = text[static_cast<std::size_t>(counted)];
            // CR LF is one paragraph end.
            if (c == u'\v' || c == u'\r' ||
                (c == u'\n' &&
                 (counted == 0 || text[static_cast<std::size_t>(counted - 1)] != u'\r'))) {
                ++sourceLine;
            }
        }
        const bool continued = !lineStart && layout.Wrap;
        const double left = continued ? textLeft + indent : textLeft;

        // Measure the line alone (a rectangle one twip high lays out just
        // its first line), then draw exactly its characters where it fits.
        richedit::FormatRangeRequest measure{
            {ToTwips(left, ppi), ToTwips(y, ppi), rightTw, ToTwips(y, ppi) + 1},
            pageTw,
            position,
            -1,
            false};
        // End -1 and no drawing: this call only finds where the line ends and how tall it is.
        richedit::FormatRangeResult measured = formatter.FormatRange(*canvas, measure);
        // No line from the formatter ends the loop.
        if (measured.lines.empty()) break;
        const richedit::LaidLine line = measured.lines.front();
        // A line that does not fit moves to a new page unless the page is still empty: a line
        // taller than the page is placed anyway, so the loop cannot open pages without end.
        if (!pageEmpty && y + line.height > layout.Bottom) {
            engine.NewPage();
            canvas = engine.PageCanvas();
            if (canvas == nullptr) return;
            y = layout.Top;
            pageEmpty = true;
            startPage();
        }
        richedit::FormatRangeRequest draw{{ToTwips(left, ppi), ToTwips(y, ppi), rightTw, bottomTw},
                                          pageTw,
                                          position,
                                          line.end,
                                          true};
        const richedit::FormatRangeResult drawn = formatter.FormatRange(*canvas, draw);
        // If drawing lays out nothing, the measured line stands in for its geometry.
        const richedit::LaidLine& placed = drawn.lines.empty() ? line : drawn.lines.front();
        const double baseline = placed.top + placed.ascent;

        if (lineStart) {
            if (layout.OnSourceLine)
                layout.OnSourceLine(sourceLine, engine.CurrentPage(), placed.top);
            if (numberFont) {
                const std::string digits = std::to_string(layout.FirstLineNumber + sourceLine);
                const std::u16string number(digits.begin(), digits.end());
                const double width = numberFont->GetTextExtent(number).cx;
                const double charWidth = numberFont->GetTextExtent(u"0").cx;
                // Numbers end one digit width left of the text, right-aligned: textLeft 100, digit
                // 8 and "12" 16 wide give x = 76. Their top is set so their baseline meets the
                // text's.
                DrawText(*canvas, textLeft - charWidth - width,
                         baseline - numberFont->Metrics().tmAscent, number, layout.NumberFont,
                         layout.NumberColor, true);
            }
        } else if (continued && markFont) {
            const double width = markFont->GetTextExtent(layout.ContinuationMark).cx;
            // The mark is centred in the indent: indent 16 and a mark 10 wide start at textLeft +
            // 3; a mark wider than the indent starts at textLeft.
            DrawText(*canvas, textLeft + std::max(0.0, indent - width) / 2,
                     baseline - markFont->Metrics().tmAscent, layout.ContinuationMark, markDesc,
                     layout.NumberColor, true);
        }

        y = placed.top + placed.height;
        pageEmpty = false;
        // Takes where drawing stopped, or the measured end when drawing made no progress; no
        // progress at all, or reaching limit, ends the loop.
        const std::int32_t next = drawn.next > position ? drawn.next : line.end;
        if (next <= position || next >= limit) break;
        position = next;
    }
    formatter.FreeCache();
}

void DecoratePages(TgtCustomDocumentEngine& engine,
                   const std::function<void(int page, int count)>& draw) {
    // Does nothing when no document is in progress or when ProcessAfterEachPage is set.
    if (!engine.DocumentInProgress() || engine.Preferences().ProcessAfterEachPage) return;
    // count is read once, before any page is visited, and each page is made active before draw
    // runs on it.
    const int count = engine.PageCount();
    for (int page = 1; page <= count; ++page) {
        engine.SetActivePage(page);
        draw(page, count);
    }
}

}  // namespace lumetra::engine
