/*
 * Realises a document's character formats as fonts and metrics at one resolution and breaks its
 * text into lines measured in pixels. FormatTable::Update builds one FormatMetrics per CharFormat,
 * in the order of Document::Formats(), and formats whose logical fonts are equal share one created
 * font. LineBreaker::Next walks the text run by run and looks each run's format up in that table,
 * so Update must have run for the same document and resolution first. Next keeps the x and advance
 * of every measured code unit until its next call. It leaves runHint_ at the line's last run, so
 * the next line's RunAt starts there.
 */
#include "platform/richedit/detail/layout.h"

#include <algorithm>
#include <limits>
#include <map>
#include <string>
#include <tuple>

#include "platform/codepage.h"
#include "platform/richedit/format_range.h"
#include "platform/screen.h"

namespace lumetra::richedit::detail {

namespace {

constexpr int kTwipsPerInch = 1440;

// Only space and tab are break opportunities, and only they may hang past the right edge.
bool IsBlank(char16_t c) {
    return c == u' ' || c == kTab;
}

// A character a font may lack, which linking then draws in another face.
bool MayLink(char32_t c, const FormatMetrics& m) {
    // ASCII is left out; glyph index 0 is the font's way of saying it has no glyph for c.
    return c >= 128 && m.font->GlyphIndex(c) == 0;
}

}  // namespace

// Measures c in the linked face when one exists, otherwise in the font itself.
std::int32_t FormatMetrics::LinkedAdvance(char32_t c) const {
    if (const gdi::LinkedFace* linked = Linked(c)) return linked->font->CharAdvance(c);
    return font->CharAdvance(c);
}

// The height is minus the pixel size: half points × ppi / 144, since an inch holds 144 half
// points. For example, 24 half points at 96 ppi give 24 × 96 / 144 = 16, so the height is -16.
gdi::LogFont LogFontOf(const CharFormat& format, int ppi) {
    gdi::LogFont lf;
    lf.height = -platform::MulDiv(format.sizeHalfPoints, ppi, 144);
    lf.weight = format.bold ? gdi::FW_BOLD : gdi::FW_NORMAL;
    lf.italic = format.italic ? 1 : 0;
    lf.charSet = format.charSet;
    lf.faceName = format.faceName.empty() ? std::u16string(kDefaultFaceName) : format.faceName;
    return lf;
}

// Zeroing ppi_ and contentId_ makes the next Update with a nonzero ppi rebuild instead of taking
// an early exit.
void FormatTable::Clear() {
    ppi_ = 0;
    contentId_ = 0;
    formats_.clear();
    metrics_.clear();
    logFonts_.clear();
}

void FormatTable::Update(const Document& document, int ppi) {
    // Cheapest exit: the same resolution and the same content id mean nothing needs comparing.
    if (ppi == ppi_ && document.ContentId() == contentId_) return;
    // The id is stored before the compare below, so a later call with unchanged content takes the
    // first exit.
    contentId_ = document.ContentId();
    const std::vector<CharFormat>& formats = document.Formats();
    // New content with identical formats at the same resolution keeps the fonts and metrics
    // already built.
    if (ppi == ppi_ && formats == formats_) return;

    using Key = std::tuple<std::int32_t, std::int32_t, std::uint8_t, std::uint8_t, std::u16string>;
    std::map<Key, std::size_t> ids;
    std::vector<gdi::LogFont> logFonts;
    std::vector<std::shared_ptr<const gdi::Font>> fonts;
    std::vector<FormatMetrics> metrics;
    metrics.reserve(formats.size());
    for (const CharFormat& format : formats) {
        gdi::LogFont lf = LogFontOf(format, ppi);
        const Key key{lf.height, lf.weight, lf.italic, lf.charSet, lf.faceName};
        // An existing key returns its id. A new key gets the next index, which logFonts and fonts
        // share.
        auto [it, added] = ids.emplace(key, logFonts.size());
        if (added) {
            // Each distinct logical font is created once per rebuild, however many formats use it.
            fonts.push_back(fonts_.CreateFont(lf));
            logFonts.push_back(std::move(lf));
        }
        FormatMetrics m;
        m.fontId = it->second;
        m.font = fonts[m.fontId];
        m.fonts = &fonts_;
        const gdi::TextMetric& tm = m.font->Metrics();
        const gdi::OutlineTextMetric& otm = m.font->OutlineMetrics();
        m.ascent = tm.tmAscent;
        m.descent = tm.tmDescent;
        // The face's own bar positions; a face without them gets bars placed
        // as typical Latin faces have them.
        if (otm.otmsUnderscoreSize > 0) {
            // Negated because FormatMetrics offsets count downwards from the baseline.
            m.underlineOffset = -otm.otmsUnderscorePosition;
            m.underlineSize = otm.otmsUnderscoreSize;
        } else {
            // Fallback bars are at least one pixel. With ascent 12 and descent 4, the underline
            // sits at offset 2 with thickness 1, and the strike-out sits 4 pixels above the
            // baseline with the same thickness.
            m.underlineOffset = std::max(1, m.descent / 2);
            m.underlineSize = std::max(1, m.ascent / 12);
        }
        if (otm.otmsStrikeoutSize > 0) {
            m.strikeOffset = -otm.otmsStrikeoutPosition;
            m.strikeSize = static_cast<std::int32_t>(otm.otmsStrikeoutSize);
        } else {
            m.strikeOffset = -(m.ascent / 3);
            m.strikeSize = m.underlineSize;
        }
        m.underline = format.underline;
        m.strikeOut = format.strikeOut;
        m.textColor = format.textColor.value_or(gdi::RGB(0, 0, 0));
        m.highlight = format.highlight;
        // Precomputed so Advance needs no font call for ASCII. Printable ASCII the font lacks is
        // measured in its linked face; controls and DEL are measured in the font itself.
        for (char32_t c = 0; c < 128; ++c) {
            const bool linkable = c >= 0x20 && c != 0x7F && m.font->GlyphIndex(c) == 0;
            m.asciiAdvance[c] = linkable ? m.LinkedAdvance(c) : m.font->CharAdvance(c);
        }
        metrics.push_back(std::move(m));
    }
    // The members are replaced together, after every format has been realised.
    formats_ = formats;
    metrics_ = std::move(metrics);
    logFonts_ = std::move(logFonts);
    ppi_ = ppi;
}

// Lines and characters move forward, so the run found last, or the one after it, usually holds
// pos; other positions go back to the document's search.
std::size_t LineBreaker::RunAt(std::int32_t pos) {
    const std::vector<TextRun>& runs = document_.Runs();
    auto holds = [&](std::size_t r) {
        return r < runs.size() && runs[r].start <= pos && pos < runs[r].start + runs[r].length;
    };
    if (holds(runHint_)) return runHint_;
    if (holds(runHint_ + 1)) return ++runHint_;
    runHint_ = document_.RunIndexAt(pos);
    return runHint_;
}

// Converts x to twips (truncating), asks the document for the next stop and converts it back. At
// 96 ppi, x = 50 is 750 twips; a next stop at 1440 twips lies at pixel 96, giving a width of 46.
// Returns 0 when x lies beyond the int32 twip range or the stops run out; a stop equal to the
// int32 maximum marks their end.
std::int64_t LineBreaker::TabWidth(std::int64_t x, int ppi) const {
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const std::int64_t twips = x * kTwipsPerInch / ppi;
    if (twips >= kMax) return 0;
    // Stops are in twips, positions in pixels: take the first stop whose
    // pixel lies right of x, even when rounding puts a nearer one on x.
    std::int32_t stop = document_.NextTabStop(static_cast<std::int32_t>(twips));
    while (true) {
        const std::int64_t px = platform::MulDiv(stop, ppi, kTwipsPerInch);
        if (px > x) return px - x;
        if (stop == kMax) return 0;
        stop = document_.NextTabStop(stop);
    }
}

// Puts one offset and advance per code unit from start. Stops at limit, at CR, CR LF, LF or
// kLineBreak, or before the first character after start that would pass width; blanks are never
// checked, so they hang. With 10-pixel characters and width 80, "hello world" measures up to the
// second "o" (x 80), and "r" would reach 90. The line ends at breakAt 6, with drawEnd 6 and width
// 60.
Line LineBreaker::Next(std::int32_t start, std::int32_t limit, std::int64_t width, int ppi) {
    const std::u16string& text = document_.Text();
    const std::vector<TextRun>& runs = document_.Runs();
    // Offsets and advances describe only the line being measured; entry k belongs to position
    // start + k.
    offsets_.clear();
    advances_.clear();

    Line line;
    line.start = start;
    line.firstRun = RunAt(start);
    std::size_t run = line.firstRun;
    std::int32_t runEnd = runs[run].start + runs[run].length;
    // Run format numbers index the FormatTable, which Update has filled for this document.
    const FormatMetrics* format = &formats_[static_cast<std::size_t>(runs[run].format)];

    std::int64_t x = 0;
    auto put = [&](std::int64_t advance) {
        offsets_.push_back(x);
        advances_.push_back(static_cast<int>(advance));
        x += advance;
    };
    std::int32_t breakAt = -1;  // the first character after blanks: the line may end before it
    bool afterBlank = false;
    std::int32_t contentEnd = 0;  // where the line's break begins
    bool mayLink = false;         // a character the font lacks was measured
    std::int32_t i = start;
    while (true) {
        // Reaching limit ends the line without break characters, so the whole line is content.
        if (i >= limit) {
            line.end = contentEnd = i;
            break;
        }
        // A while rather than an if passes over runs of length zero.
        while (i >= runEnd) {
            ++run;
            runEnd = runs[run].start + runs[run].length;
            format = &formats_[static_cast<std::size_t>(runs[run].format)];
        }
        const char16_t c = text[static_cast<std::size_t>(i)];
        // Break characters get zero-width entries and lie at or after contentEnd, so they are
        // neither drawn nor counted in the width.
        if (c == u'\r') {
            put(0);
            contentEnd = i;
            line.end = i + 1;
            // The LF joins the CR only if it lies before limit.
            if (i + 1 < limit && text[static_cast<std::size_t>(i) + 1] == u'\n') {
                put(0);
                line.end = i + 2;
            }
            break;
        }
        if (c == u'\n' || c == kLineBreak) {
            put(0);
            contentEnd = i;
            line.end = i + 1;
            break;
        }
        if (IsBlank(c)) {
            // A tab's width depends on where it starts, so the current x is passed.
            put(c == kTab ? TabWidth(x, ppi) : format->Advance(c));
            afterBlank = true;
            ++i;
            continue;
        }
        if (afterBlank) {
            breakAt = i;
            afterBlank = false;
        }
        // A surrogate pair is one character.
        std::size_t next = static_cast<std::size_t>(i);
        // Decoding within limit keeps a pair that straddles limit from being joined; next moves on
        // by one or two units.
        const char32_t cp = platform::DecodeUtf16(
            std::u16string_view(text).substr(0, static_cast<std::size_t>(limit)), next);
        const int units = static_cast<int>(next - static_cast<std::size_t>(i));
        // Characters IsDrawn rejects, such as the optional hyphen, take no width.
        const std::int32_t advance = IsDrawn(c) ? format->Advance(cp) : 0;
        // Tested until the first hit; the flag only tells the height pass below to look for linked
        // faces.
        if (cp >= 128 && !mayLink && IsDrawn(c)) mayLink = MayLink(cp, *format);
        // The i > start test lets the first character through whatever its width, so each call
        // consumes at least one unit. Without a word start after start, the line breaks inside the
        // word, before i.
        if (x + advance > width && i > start) {
            line.end = contentEnd = breakAt > start ? breakAt : i;
            break;
        }
        put(advance);
        // The low surrogate gets a zero entry so indices stay code-unit positions.
        if (units == 2) put(0);
        i += units;
    }
    // After an early break, the entries also cover the partial word measured past line.end.
    offsets_.push_back(x);

    // Blanks that hang past the right edge are not drawn.
    std::int32_t drawEnd = contentEnd;
    // Walks back over trailing blanks whose right edge passes width; blanks that still fit stay
    // drawn.
    while (drawEnd > start) {
        const auto k = static_cast<std::size_t>(drawEnd - 1 - start);
        if (!IsBlank(text[static_cast<std::size_t>(drawEnd) - 1]) ||
            offsets_[k] + advances_[k] <= width) {
            break;
        }
        --drawEnd;
    }
    line.drawEnd = drawEnd;
    // drawEnd - start is always within offsets_, which has one entry per measured unit plus the
    // closing x.
    line.width = offsets_[static_cast<std::size_t>(drawEnd - start)];

    // The line's height comes from every character on it, its break included,
    // and from the linked faces that draw some of them.
    for (std::size_t r = line.firstRun; r < runs.size() && runs[r].start < line.end; ++r) {
        const FormatMetrics& m = formats_[static_cast<std::size_t>(runs[r].format)];
        line.ascent = std::max(line.ascent, m.ascent);
        line.descent = std::max(line.descent, m.descent);
        runHint_ = r;
        if (!mayLink) continue;
        // Linked faces are looked for only in drawn text before drawEnd, and in the first run only
        // from start on.
        const std::int32_t to = std::min(runs[r].start + runs[r].length, drawEnd);
        const std::u16string_view upTo =
            std::u16string_view(text).substr(0, static_cast<std::size_t>(std::max(to, 0)));
        for (std::size_t p = static_cast<std::size_t>(std::max(runs[r].start, start));
             p < upTo.size();) {
            const char32_t c = platform::DecodeUtf16(upTo, p);
            // The test uses this run's metrics, since whether a character links depends on the
            // run's font.
            if (!MayLink(c, m)) continue;
            if (const gdi::LinkedFace* linked = m.Linked(c)) {
                line.ascent = std::max(line.ascent, linked->font->Metrics().tmAscent);
                line.descent = std::max(line.descent, linked->font->Metrics().tmDescent);
            }
        }
    }
    return line;
}

}  // namespace lumetra::richedit::detail
