/*
 * Lays out, and optionally draws, a range of the document inside a rectangle given in twips.
 * PageFormatter keeps a FormatTable and a LineBreaker across calls. FormatRange updates the table
 * for the canvas's pixel density and asks the breaker for lines from the first position. It stops
 * when the range ends or the next line would cross the bottom, recording each placed line's extent
 * and position. When drawing, a Painter calls Begin, then DrawLine for each line, then End, which
 * restores the canvas and deletes the fonts and brushes it created. The free FormatRange function
 * uses a throwaway formatter, so nothing is cached between its calls.
 */
#include "platform/richedit/format_range.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

#include "platform/richedit/detail/layout.h"
#include "platform/screen.h"

namespace lumetra::richedit {

namespace {

constexpr int kTwipsPerInch = 1440;

// Example: 1440 twips at 96 pixels per inch is 96 pixels.
int ToPixels(std::int32_t twips, int ppi) {
    return platform::MulDiv(twips, ppi, kTwipsPerInch);
}

// Layout keeps x and y in 64 bits, but the canvas takes int, so values saturate instead of
// wrapping.
int Clamp32(std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// Draws the lines of one call and owns what that takes on the canvas: the
// saved state, and the fonts and brushes made for this page.
class Painter {
  public:
    // `fonts` has a null handle for every font of `formats`; the painter
    // leaves it so.
    Painter(gdi::Canvas& canvas, const Document& document, const detail::FormatTable& formats,
            std::vector<gdi::GdiHandle>& fonts)
        : canvas_(canvas),
          text_(document.Text()),
          runs_(document.Runs()),
          formats_(formats),
          fonts_(fonts) {}

    void Begin() {
        // saveLevel_ stays 0 until this runs, and End restores only a positive level.
        saveLevel_ = canvas_.SaveDC();
        // Characters a font lacks are drawn in the faces layout measured them in.
        if (!canvas_.FontLinkingEnabled()) {
            canvas_.EnableFontLinking(formats_.Fonts());
            // Recorded so that End turns off only what this call turned on.
            linking_ = true;
        }
        // Each state setter runs only when the canvas differs. Transparent mode keeps the text
        // cells from painting over the highlight bars drawn first.
        if (canvas_.State().bkMode != gdi::TRANSPARENT) canvas_.SetBkMode(gdi::TRANSPARENT);
        // With TA_TOP, y is the top of the glyph cell, which is why text is drawn at baseline
        // minus the format's ascent.
        constexpr std::uint32_t kAlign = gdi::TA_TOP | gdi::TA_LEFT | gdi::TA_NOUPDATECP;
        if (canvas_.State().textAlign != kAlign) canvas_.SetTextAlign(kAlign);
    }

    // Highlights first, the text over them, then the bars over the text.
    void DrawLine(const detail::Line& line, const detail::LineBreaker& breaker, int left, int top) {
        const std::vector<std::int64_t>& offsets = breaker.Offsets();
        const std::vector<int>& advances = breaker.Advances();
        // The breaker's offsets are indexed from line.start and measured from the left edge of the
        // line.
        auto xAt = [&](std::int32_t pos) {
            return static_cast<std::int64_t>(left) +
                   offsets[static_cast<std::size_t>(pos - line.start)];
        };
        const int height = line.ascent + line.descent;
        const int baseline = top + line.ascent;

        segments_.clear();
        // Each run is clipped to [line.start, line.drawEnd); runs starting at or after drawEnd are
        // not drawn.
        for (std::size_t r = line.firstRun; r < runs_.size() && runs_[r].start < line.drawEnd;
             ++r) {
            const TextRun& run = runs_[r];
            segments_.push_back({std::max(run.start, line.start),
                                 std::min(run.start + run.length, line.drawEnd),
                                 &formats_[static_cast<std::size_t>(run.format)]});
        }

        // Neighbouring stretches of one highlight colour share one fill.
        for (std::size_t s = 0; s < segments_.size();) {
            const auto highlight = segments_[s].format->highlight;
            std::size_t e = s + 1;
            // A segment without a highlight advances by one, since e is already s + 1.
            if (highlight) {
                while (e < segments_.size() && segments_[e].format->highlight == highlight) ++e;
                // Example: yellow segments [0,4) and [4,9) get one fill from xAt(0) to xAt(9).
                const std::int64_t x0 = xAt(segments_[s].from), x1 = xAt(segments_[e - 1].to);
                if (x1 > x0) Bar(*highlight, x0, top, x1 - x0, height);
            }
            s = e;
        }

        for (const Segment& seg : segments_) {
            const detail::FormatMetrics& m = *seg.format;
            std::int32_t p = seg.from;
            while (p < seg.to) {
                // Characters IsDrawn rejects split the segment into separate text calls. Each
                // piece starts at its measured offset, so the skipped characters keep the width
                // layout gave them.
                if (!detail::IsDrawn(text_[static_cast<std::size_t>(p)])) {
                    ++p;
                    continue;
                }
                std::int32_t q = p + 1;
                while (q < seg.to && detail::IsDrawn(text_[static_cast<std::size_t>(q)])) ++q;
                SelectFont(m.fontId);
                if (canvas_.State().textColor != m.textColor) canvas_.SetTextColor(m.textColor);
                // The advances start at the same index as the text, so the glyphs land where
                // layout measured them.
                canvas_.ExtTextOutW(
                    Clamp32(xAt(p)), baseline - m.ascent, 0, nullptr,
                    std::u16string_view(text_).substr(static_cast<std::size_t>(p),
                                                      static_cast<std::size_t>(q - p)),
                    advances.data() + (p - line.start));
                p = q;
            }
        }

        for (const Segment& seg : segments_) {
            const detail::FormatMetrics& m = *seg.format;
            if (!m.underline && !m.strikeOut) continue;
            const std::int64_t x0 = xAt(seg.from), x1 = xAt(seg.to);
            // Skips segments with no width, such as a stretch of one zero-width character.
            if (x1 <= x0) continue;
            if (m.underline) {
                Bar(m.textColor, x0, baseline + m.underlineOffset, x1 - x0, m.underlineSize);
            }
            if (m.strikeOut) Bar(m.textColor, x0, baseline + m.strikeOffset, x1 - x0, m.strikeSize);
        }
    }

    // Forgets the handles even when drawing failed half-way, so the next
    // call never takes them for its own.
    ~Painter() {
        // Only ids this painter created are reset; fonts it found already set are left alone.
        for (std::size_t id : usedFonts_) fonts_[id] = gdi::GdiHandle();
    }
    Painter(const Painter&) = delete;
    Painter& operator=(const Painter&) = delete;

    // Puts the state back and deletes what this call made.
    void End() {
        // Restoring first deselects the created font and brushes before DeleteObject runs on them.
        if (saveLevel_ > 0) canvas_.RestoreDC(saveLevel_);
        if (linking_) canvas_.DisableFontLinking();
        for (std::size_t id : usedFonts_) canvas_.DeleteObject(fonts_[id]);
        for (const auto& [color, h] : brushes_) canvas_.DeleteObject(h);
    }

  private:
    struct Segment {
        std::int32_t from;
        std::int32_t to;
        const detail::FormatMetrics* format;
    };

    void SelectFont(std::size_t id) {
        gdi::GdiHandle& h = fonts_[id];
        // Created on first use and recorded in usedFonts_ for deletion and reset.
        if (!h) {
            h = canvas_.CreateFont(formats_.LogFonts()[id]);
            usedFonts_.push_back(id);
        }
        if (canvas_.State().fontHandle != h) canvas_.SelectObject(h);
    }

    // A PATCOPY fill in a solid colour.
    void Bar(gdi::ColorRef color, std::int64_t x, int y, std::int64_t width, int height) {
        // A linear search suffices for the few colours of one page; each colour gets one brush per
        // call.
        auto it = std::find_if(brushes_.begin(), brushes_.end(),
                               [&](const auto& b) { return b.first == color; });
        if (it == brushes_.end()) {
            brushes_.emplace_back(color, canvas_.CreateSolidBrush(color));
            it = brushes_.end() - 1;
        }
        if (canvas_.State().brushHandle != it->second) canvas_.SelectObject(it->second);
        canvas_.PatBlt(Clamp32(x), y, Clamp32(width), height, gdi::PATCOPY);
    }

    gdi::Canvas& canvas_;
    const std::u16string& text_;
    const std::vector<TextRun>& runs_;
    const detail::FormatTable& formats_;
    int saveLevel_ = 0;
    bool linking_ = false;  // this call turned the canvas's font linking on
    // By font id, null until first used: kept by the formatter, so a page
    // pays only for the fonts it uses.
    std::vector<gdi::GdiHandle>& fonts_;
    std::vector<std::size_t> usedFonts_;
    std::vector<std::pair<gdi::ColorRef, gdi::GdiHandle>> brushes_;
    std::vector<Segment> segments_;
};

}  // namespace

// breaker_ is built from *formats_, so formats_ must be created first.
PageFormatter::PageFormatter(const Document& document, gdi::FontSystem& fonts)
    : document_(document),
      formats_(std::make_unique<detail::FormatTable>(fonts)),
      breaker_(std::make_unique<detail::LineBreaker>(document, *formats_)) {}

PageFormatter::~PageFormatter() = default;

void PageFormatter::FreeCache() {
    // The next FormatRange rebuilds what it needs through Update.
    formats_->Clear();
}

FormatRangeResult PageFormatter::FormatRange(gdi::Canvas& canvas,
                                             const FormatRangeRequest& request) {
    const int ppi = canvas.PixelsPerInch();
    // Update runs before the resize because the number of fonts can change; resize keeps existing
    // entries null.
    formats_->Update(document_, ppi);
    fontHandles_.resize(formats_->LogFonts().size());

    const std::int32_t length = document_.GetTextLength();
    const std::int32_t first = std::clamp(request.first, 0, length);
    // A negative last, or one past the end, means the end of the text, and last never falls below
    // first. Example: length 50 with first 60 gives 50 and 50, so no line is made and next is 50.
    const std::int32_t last =
        std::max(first, request.last < 0 || request.last > length ? length : request.last);
    const int left = ToPixels(request.rect.left, ppi);
    const int top = ToPixels(request.rect.top, ppi);
    const int right = ToPixels(request.rect.right, ppi);
    const int bottom = ToPixels(request.rect.bottom, ppi);
    const std::int64_t width = std::max(0, right - left);

    FormatRangeResult result;
    std::optional<Painter> painter;
    if (request.draw) {
        painter.emplace(canvas, document_, *formats_, fontHandles_);
        painter->Begin();
    }
    std::int64_t y = top;
    std::int32_t pos = first;
    while (pos < last) {
        const detail::Line line = breaker_->Next(pos, last, width, ppi);
        const int height = line.ascent + line.descent;
        // The first line is always placed, even when taller than the rectangle, so each call
        // advances. Without it, a too-tall line would return next equal to first forever.
        if (!result.lines.empty() && y + height > bottom) break;
        if (painter) painter->DrawLine(line, *breaker_, left, Clamp32(y));
        result.lines.push_back(
            {line.start, line.end, left, Clamp32(y), height, line.ascent, Clamp32(line.width)});
        y += height;
        pos = line.end;
    }
    if (painter) painter->End();
    // next is the start of the first line not placed, where the following page begins.
    result.next = pos;
    return result;
}

FormatRangeResult FormatRange(const Document& document, gdi::Canvas& canvas,
                              const FormatRangeRequest& request) {
    PageFormatter formatter(document);
    return formatter.FormatRange(canvas, request);
}

}  // namespace lumetra::richedit
