// The drawing API of TgtCustomDocumentEngine: text, pictures, shapes,
// paragraphs, tables and metafiles, each queued as items of the current
// band.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/detail/engine_internals.h"
#include "engine/document_engine.h"
#include "engine/errors.h"
#include "platform/codepage.h"
#include "platform/gdi/emf_player.h"
#include "platform/gdi/emf_reader.h"
#include "platform/gdi/emf_recorder.h"
#include "platform/gdi/font_system.h"
#include "platform/gdi/log_font.h"

namespace lumetra::engine {

namespace {

// The lines of a text: split at CR LF, LF, CR and the line break U+000B.
std::vector<std::u16string> SplitLines(std::u16string_view text) {
    // Starting with one empty line means empty text yields one empty line and a trailing break
    // yields a trailing empty line, e.g. u"a\r\nb\n" gives {"a", "b", ""}.
    std::vector<std::u16string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n' || c == 0x000B) {
            // CR followed by LF is consumed as a single break; without this skip, Windows line
            // ends would produce an extra empty line after each line.
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') ++i;
            lines.emplace_back();
        } else {
            lines.back() += c;
        }
    }
    return lines;
}

// Only space and tab count as blanks, so WrapText treats any other whitespace character as part of
// a word.
bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t';
}

}  // namespace

// The stored width is divided by factor_ and SetWidth multiplies by it, so a value set and read
// back through this view round-trips; out-of-range columns read as 0.
double TgtColumns::Width(int column) const {
    if (column < 0 || column >= Count()) return 0;
    return (*columns_)[static_cast<std::size_t>(column)].Width / factor_;
}

// Out-of-range columns are ignored silently, as in SetAlignment.
void TgtColumns::SetWidth(int column, double width) {
    if (column < 0 || column >= Count()) return;
    (*columns_)[static_cast<std::size_t>(column)].Width = width * factor_;
}

// Out-of-range columns report haLeft instead of failing.
TgtHAlignment TgtColumns::Alignment(int column) const {
    if (column < 0 || column >= Count()) return TgtHAlignment::haLeft;
    return (*columns_)[static_cast<std::size_t>(column)].Alignment;
}

void TgtColumns::SetAlignment(int column, TgtHAlignment alignment) {
    if (column < 0 || column >= Count()) return;
    (*columns_)[static_cast<std::size_t>(column)].Alignment = alignment;
}

// ---------------------------------------------------------------------------
// Helpers

bool TgtCustomDocumentEngine::CanDraw(TgtItemsToRenderKind kind, TgtCapability capability) const {
    // All four must hold: a document in progress, a current band, the capability, and the item
    // kind selected in ItemsToRender.
    return inProgress_ && current_ != nullptr && capabilities_.Has(capability) &&
           ItemsToRender.Has(kind);
}

TgtPoint TgtCustomDocumentEngine::ToPage(double x, double y) const {
    // User units become pixels and are offset by the drawing area's top-left, so (0,0) is the
    // area's corner, not the sheet's.
    return {ToPixelsX(x) + area_.Left, ToPixelsY(y) + area_.Top};
}

TgtRect TgtCustomDocumentEngine::ToPage(const TgtRect& r) const {
    // Each edge is converted on its own, so the result keeps the orientation of the input
    // rectangle.
    return {ToPixelsX(r.Left) + area_.Left, ToPixelsY(r.Top) + area_.Top,
            ToPixelsX(r.Right) + area_.Left, ToPixelsY(r.Bottom) + area_.Top};
}

std::unique_ptr<TgtTextItem> TgtCustomDocumentEngine::MakeTextItem(double px, double py,
                                                                   std::u16string text,
                                                                   const TFont& font) const {
    // The font is a parameter, not font_, so FormattedTextOut can pass a styled copy; rotation,
    // brush, effects and justification are taken from the engine's current state.
    auto item = std::make_unique<TgtTextItem>();
    item->X = px;
    item->Y = py;
    item->Lines.push_back(std::move(text));
    item->Rotation = rotation_;
    item->Font = font;
    item->Brush = brush_;
    item->TextEffects = textEffects_;
    item->Justification = justification_;
    return item;
}

void TgtCustomDocumentEngine::QueueText(std::unique_ptr<TgtTextItem> item) {
    // Only the anchor point is tested: text starting inside the area is kept even if it runs past
    // the edge, text starting outside is dropped.
    if (!IsInDrawingArea(item->X, item->Y)) return;
    QueueItem(std::move(item));
}

double TgtCustomDocumentEngine::LineHeight(const TFont& font) const {
    // A font is created at ppi_ for each call, so the height is in page pixels and follows the
    // font passed in, not font_.
    const auto f = gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, ppi_));
    return f->Metrics().tmHeight;
}

// ---------------------------------------------------------------------------
// Text

void TgtCustomDocumentEngine::TextOut(double x, double y, std::u16string_view text) {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return;
    const TgtPoint p = ToPage(x, y);
    // The text becomes a single line even if it contains line breaks; TextBox is the call that
    // splits them.
    QueueText(MakeTextItem(p.X, p.Y, std::u16string(text), font_));
}

void TgtCustomDocumentEngine::TextRect(const TgtRect& rect, double x, double y,
                                       std::u16string_view text) {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return;
    const TgtPoint p = ToPage(x, y);
    auto item = MakeTextItem(p.X, p.Y, std::u16string(text), font_);
    // The anchor stays at (x, y); the rectangle only clips what is drawn.
    item->Clipped = true;
    item->ClipRect = ToPage(rect);
    QueueText(std::move(item));
}

void TgtCustomDocumentEngine::TextBox(const TgtRect& rect, std::u16string_view text,
                                      TgtHAlignment hAlign, TgtVAlignment vAlign) {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return;
    TgtRect box = ToPage(rect);
    // Only the box's top-left corner decides whether it is drawn at all.
    if (!IsInDrawingArea(box.Left, box.Top)) return;
    // The box is clamped to the area's right and bottom edges so a text box never reaches past the
    // drawing area.
    box.Right = std::min(box.Right, area_.Right);
    box.Bottom = std::min(box.Bottom, area_.Bottom);
    auto item = std::make_unique<TgtTextBoxItem>();
    item->X = box.Left;
    item->Y = box.Top;
    item->Lines = SplitLines(text);
    item->Rotation = rotation_;
    item->Font = font_;
    item->Brush = brush_;
    item->TextEffects = textEffects_;
    item->Justification = justification_;
    item->Box = box;
    item->HAlign = hAlign;
    item->VAlign = vAlign;
    item->Frame = frame_;
    item->Pen = pen_;
    QueueItem(std::move(item));
}

void TgtCustomDocumentEngine::FormattedTextOut(double x, double y, std::u16string_view text) {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return;
    struct Tag {
        std::u16string_view open, close;
        platform::FontStyle style;
    };
    // Tags are stored in upper case; sameIgnoringCase upper-cases only the text side, so "<b>" and
    // "<B>" both match.
    static constexpr Tag kTags[] = {{u"<B>", u"</B>", platform::FontStyle::Bold},
                                    {u"<I>", u"</I>", platform::FontStyle::Italic},
                                    {u"<U>", u"</U>", platform::FontStyle::Underline},
                                    {u"<S>", u"</S>", platform::FontStyle::StrikeOut}};
    const auto sameIgnoringCase = [](std::u16string_view a, std::u16string_view b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i) {
            char16_t c = a[i];
            if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
            if (c != b[i]) return false;
        }
        return true;
    };

    // p is the pen position in page pixels; each flushed run is queued there and p then advances
    // by the run's width.
    TgtPoint p = ToPage(x, y);
    // Degrees to radians, as std::cos and std::sin expect.
    const double angle = rotation_ * std::numbers::pi / 180;
    TFont font = font_;
    std::u16string run;
    const auto flush = [&] {
        if (run.empty()) return;
        // The run is measured with the styled font it will be drawn in, so the next run starts
        // where this one ends.
        const double w = TextExtent(run, font).cx;
        QueueText(MakeTextItem(p.X, p.Y, run, font));
        p.X += w * std::cos(angle);
        // Y is subtracted because page Y grows downward; at rotation 90 a run 40 pixels wide moves
        // the pen 40 pixels up.
        p.Y -= w * std::sin(angle);
        run.clear();
    };
    std::size_t i = 0;
    while (i < text.size()) {
        bool matched = false;
        if (text[i] == u'<') {
            for (const Tag& tag : kTags) {
                for (const bool opening : {true, false}) {
                    const std::u16string_view t = opening ? tag.open : tag.close;
                    // substr clamps at the end of text, so a tag cut off at the end fails to match
                    // and the '<' is kept as literal text.
                    if (!sameIgnoringCase(text.substr(i, t.size()), t)) continue;
                    // The text before the tag is queued with the style it had before the tag
                    // changes it.
                    flush();
                    std::uint8_t bits = font.Style.Bits();
                    const auto bit = static_cast<std::uint8_t>(tag.style);
                    // Opening sets the style bit and closing clears it without counting nesting:
                    // in "<B><B>x</B>y" the y is not bold.
                    bits = opening ? (bits | bit) : (bits & ~bit);
                    font.Style = platform::FontStyles::FromBits(bits);
                    i += t.size();
                    matched = true;
                    break;
                }
                if (matched) break;
            }
        }
        // Any '<' not starting a known tag is ordinary text.
        if (!matched) run += text[i++];
    }
    // Text after the last tag is still pending and must be queued here.
    flush();
}

void TgtCustomDocumentEngine::CharTextOut(std::u16string_view text, int direction, double x,
                                          double y) {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return;
    TgtPoint p = ToPage(x, y);
    const double angle = rotation_ * std::numbers::pi / 180;
    // Only direction 1 advances forward; any other value lays the characters out backwards from
    // (x, y).
    const double sign = direction == 1 ? 1 : -1;
    for (std::size_t i = 0; i < text.size();) {
        // A surrogate pair is one character.
        const std::size_t start = i;
        // DecodeUtf16 moves i past one code point, so start..i spans one or two UTF-16 units.
        platform::DecodeUtf16(text, i);
        std::u16string ch(text.substr(start, i - start));
        const double w = TextExtent(ch, font_).cx;
        QueueText(MakeTextItem(p.X, p.Y, std::move(ch), font_));
        // Like flush in FormattedTextOut, the pen moves along the rotated baseline by the
        // character's width, here signed by direction.
        p.X += sign * w * std::cos(angle);
        p.Y -= sign * w * std::sin(angle);
    }
}

int TgtCustomDocumentEngine::SetTextRotation(int angle) {
    // The angle is normalised into 0..359: -90 becomes 270 and 725 becomes 5.
    rotation_ = ((angle % 360) + 360) % 360;
    // Returns the whole turns truncated toward zero: 725 gives 2, -90 gives 0 and -450 gives -1.
    return angle / 360;
}

void TgtCustomDocumentEngine::SetTextJustification(std::uint8_t flag) {
    justification_ = flag;
}

// ---------------------------------------------------------------------------
// Paragraphs

std::vector<std::u16string> TgtCustomDocumentEngine::WrapText(std::u16string_view text,
                                                              const TFont& font, double width,
                                                              double firstLineWidth) const {
    // One font object serves every measurement of this call.
    const auto f = gdi::FontSystem::Instance().CreateFont(gdi::LogFontFromDesc(font, ppi_));
    std::vector<std::u16string> out;
    for (const std::u16string& hardLine : SplitLines(text)) {
        std::u16string line;
        double lineWidth = 0;
        std::size_t i = 0;
        // firstLineWidth applies only while nothing has been output, i.e. to the first line of the
        // whole text, not to the first line of each hard line.
        const auto limit = [&] { return out.empty() ? firstLineWidth : width; };
        const auto breakLine = [&] {
            out.push_back(std::move(line));
            line.clear();
            lineWidth = 0;
        };
        while (i < hardLine.size()) {
            // The next word with the blanks before it.
            std::size_t end = i;
            while (end < hardLine.size() && IsSpace(hardLine[end])) ++end;
            while (end < hardLine.size() && !IsSpace(hardLine[end])) ++end;
            // A piece is the blanks before a word plus the word, so the blank travels with the
            // word that follows it.
            const std::u16string_view piece = std::u16string_view(hardLine).substr(i, end - i);
            const double w = f->TextWidth(piece);
            // An empty line always takes the piece, so every line holds at least something and the
            // loop cannot stall.
            if (lineWidth + w <= limit() || line.empty()) {
                // Only a piece that alone is wider than the limit is split per character.
                if (line.empty() && w > limit()) {
                    // A word wider than the line is broken between characters.
                    for (char16_t c : piece) {
                        const double cw = f->CharAdvance(c);
                        if (!line.empty() && lineWidth + cw > limit()) breakLine();
                        // Blanks that would start a broken-off line are dropped.
                        if (line.empty() && IsSpace(c)) continue;
                        line += c;
                        lineWidth += cw;
                    }
                } else {
                    line += piece;
                    lineWidth += w;
                }
                i = end;
                continue;
            }
            // The piece did not fit: the line ends here and, with i unchanged, the same word is
            // tried again on the fresh line.
            breakLine();
            while (i < hardLine.size() && IsSpace(hardLine[i])) ++i;  // no blanks at line starts
        }
        // Every hard line ends its last wrapped line even if it is empty, so blank lines in the
        // text are kept.
        out.push_back(std::move(line));
    }
    return out;
}

void TgtCustomDocumentEngine::BeginPara() {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return;
    // Starting a paragraph ends any open one first; paragraphs never nest.
    if (paragraph_) EndPara();
    paragraph_ = std::make_unique<Paragraph>();
    // The paragraph starts at the flow position, never above the area's top, plus the
    // before-space.
    paragraph_->y = std::max(current_->FlowPosition, area_.Top) + textFormatting_.BeforeSpacePx();
}

void TgtCustomDocumentEngine::FlushParagraph(bool last) {
    // Lines gathered so far for the current page are queued as one item; last tells whether the
    // paragraph ends in this item.
    Paragraph& p = *paragraph_;
    if (p.item && !p.item->Lines.empty()) {
        p.item->HasLastLine = last;
        // The height is line height times line count, e.g. 3 lines at 20 pixels give 60.
        p.item->Height = p.item->LineHeight * static_cast<double>(p.item->Lines.size());
        QueueItem(std::move(p.item));
    }
    // Resetting makes the next placed line open a new item, which is how a paragraph split across
    // pages gets one item per page.
    p.item.reset();
}

void TgtCustomDocumentEngine::PlaceParagraphLine(std::u16string line) {
    Paragraph& p = *paragraph_;
    // The height comes from font_ at placement time, so a font change mid-paragraph changes the
    // spacing of later lines.
    const double lineHeight = LineHeight(font_);
    if (p.y + lineHeight > area_.Bottom) {
        if (!AutoPaginate || band_ != TgtBand::Page) {
            // No room and nowhere to go: the line is dropped like any item
            // outside the drawing area.
            p.firstLinePlaced = true;
            return;
        }
        // If nothing of the paragraph is on this page and it starts at the top, a new page would
        // not help, so the line is placed past the bottom instead.
        const bool wasEmptyPage = !p.item && p.y <= area_.Top;
        if (!wasEmptyPage) NewPage();  // moves the paragraph to the new page's top
        // The page change may have ended the paragraph; then there is nowhere to put the line.
        if (!paragraph_) return;
    }
    // A new item is opened for each page the paragraph touches, positioned at the current y and
    // indented by the left and right indents.
    if (!p.item) {
        p.item = std::make_unique<TgtParagraphItem>();
        p.item->X = area_.Left + textFormatting_.LeftIndentPx();
        p.item->Y = p.y;
        p.item->Width =
            area_.Width() - textFormatting_.LeftIndentPx() - textFormatting_.RightIndentPx();
        p.item->LineHeight = lineHeight;
        p.item->Font = font_;
        p.item->Brush = brush_;
        p.item->TextFormatting = textFormatting_;
        p.item->TextEffects = textEffects_;
        // Only the item holding the paragraph's first line is told it has one.
        p.item->HasFirstLine = !p.firstLinePlaced;
    }
    p.item->Lines.push_back(std::move(line));
    p.firstLinePlaced = true;
    p.y += lineHeight;
}

double TgtCustomDocumentEngine::ParagraphTextOut(std::u16string_view text) {
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text)) return 0;
    if (!paragraph_) BeginPara();
    if (!paragraph_) return 0;
    // Text accumulates in pending and is wrapped again from there on every call, so words split
    // across calls join correctly.
    paragraph_->pending += text;
    const double width =
        area_.Width() - textFormatting_.LeftIndentPx() - textFormatting_.RightIndentPx();
    const double firstWidth =
        paragraph_->firstLinePlaced ? width : width - textFormatting_.FirstLineIndentPx();
    std::vector<std::u16string> lines = WrapText(paragraph_->pending, font_, width, firstWidth);
    // Every line but the last is complete; the last may still grow.
    paragraph_->pending = std::move(lines.back());
    lines.pop_back();
    for (std::u16string& line : lines) {
        PlaceParagraphLine(std::move(line));
        // Placing a line can page and end the paragraph; then nothing is left to measure.
        if (!paragraph_) return 0;
    }
    const double pendingHeight = paragraph_->pending.empty() ? 0 : LineHeight(font_);
    // Returns the space left below the pending line in user units, never negative; e.g. bottom
    // 1000, y 900 and a 20-pixel pending line leave 80 pixels.
    return FromPixelsY(std::max(0.0, area_.Bottom - (paragraph_->y + pendingHeight)));
}

void TgtCustomDocumentEngine::EndPara() {
    if (!paragraph_) return;
    // An empty paragraph still places one empty line, so it takes one line's height.
    if (!paragraph_->pending.empty() || !paragraph_->firstLinePlaced) {
        std::u16string last = std::move(paragraph_->pending);
        paragraph_->pending.clear();
        PlaceParagraphLine(std::move(last));
    }
    if (!paragraph_) return;
    FlushParagraph(true);
    // The flow continues below the paragraph plus its after-space, where the next paragraph or
    // table starts.
    if (current_) current_->FlowPosition = paragraph_->y + textFormatting_.AfterSpacePx();
    paragraph_.reset();
}

// Called before the current page changes: the open paragraph and table put
// what they have on the page they leave.
void TgtCustomDocumentEngine::SuspendFlow() {
    // false: the paragraph goes on, so this item does not hold its last line.
    if (paragraph_) FlushParagraph(false);
    if (table_) {
        // An open row moves to the next page with the table.
        if (table_->rowOpen && table_->item && !table_->item->Rows.empty()) {
            // The open row is taken out before flushing so it is drawn on the next page, not
            // split.
            table_->carried = std::move(table_->item->Rows.back());
            table_->item->Rows.pop_back();
        }
        FlushTable();
    }
}

// Called after the page changed: they go on at the top of the new page.
void TgtCustomDocumentEngine::ResumeFlow() {
    // The paragraph goes on at the new page's flow position, never above the area's top.
    if (paragraph_) paragraph_->y = std::max(current_->FlowPosition, area_.Top);
    if (table_) {
        // A fresh item at the same x at the new page's top; font and pen are the current ones, not
        // the ones the table began with.
        auto item = std::make_unique<TgtTableItem>(tableSettings_);
        item->X = table_->x;
        item->Y = std::max(current_->FlowPosition, area_.Top);
        item->Font = font_;
        item->Pen = pen_;
        item->LineHeight = LineHeight(font_);
        if (table_->carried) {
            // The row carried from the old page becomes the first row here.
            item->Rows.push_back(std::move(*table_->carried));
            table_->carried.reset();
        }
        table_->item = std::move(item);
    }
}

// ---------------------------------------------------------------------------
// Tables

TgtColumns* TgtCustomDocumentEngine::BeginTable(double x, double y, int columnCount) {
    // A table needs at least one column; nullptr tells the caller nothing was begun.
    if (!CanDraw(TgtItemsToRenderKind::irText, TgtCapability::Text) || columnCount < 1) {
        return nullptr;
    }
    // Only one table is open at a time; an open one is ended first.
    if (table_) EndTable();
    const TgtPoint p = ToPage(x, y);
    table_ = std::make_unique<Table>(factor_);
    table_->x = p.X;
    // The columns share the space from x to the area's right edge equally: x at 100 and right at
    // 700 with 3 columns give 200 each.
    const double width = std::max(0.0, area_.Right - p.X) / columnCount;
    table_->columns.assign(static_cast<std::size_t>(columnCount), TgtColumn{width});
    auto item = std::make_unique<TgtTableItem>(tableSettings_);
    item->X = p.X;
    item->Y = p.Y;
    item->Font = font_;
    item->Pen = pen_;
    item->LineHeight = LineHeight(font_);
    table_->item = std::move(item);
    // The view lives inside table_, so the pointer is valid until EndTable or the next BeginTable
    // replaces the table.
    return &table_->view;
}

void TgtCustomDocumentEngine::FinishRow() {
    if (!table_ || !table_->rowOpen || !table_->item) return;
    table_->rowOpen = false;
    TgtTableItem& t = *table_->item;
    TgtTableRow& row = t.Rows.back();
    const double padding = t.TableSettings.CellPaddingPx();
    // An auto-height row is as tall as its tallest cell, counting wrapped lines and any image's
    // bottom, plus padding above and below: 3 lines at 20 with padding 4 give 68.
    if (row.AutoHeight) {
        double h = 0;
        for (const TgtTableCell& cell : row.Cells) {
            h = std::max(h, t.LineHeight * static_cast<double>(cell.Lines.size()));
            if (const TGraphic* g = Image(cell.ImageIndex)) {
                // Image sizes are taken as 96-dpi units and scaled to ppi_, as in DrawImage.
                h = std::max(h, cell.ImageY + g->Height() * ppi_ / 96.0);
            }
        }
        row.Height = h + 2 * padding;
    }
    const double bottom = t.Y + t.Height();
    // The first row on a page stays even if too tall, so an oversized row cannot send the table to
    // new pages forever.
    if (bottom <= area_.Bottom || t.Rows.size() == 1) return;
    // The row does not fit below the rows before it: it goes to the next
    // page, or without pagination it is dropped like any item outside the
    // drawing area.
    TgtTableRow moved = std::move(row);
    t.Rows.pop_back();
    // Without pagination the row was already removed, so it is dropped.
    if (!AutoPaginate || band_ != TgtBand::Page) return;
    table_->carried = std::move(moved);
    // NewPage runs SuspendFlow and ResumeFlow, which put the carried row at the top of the new
    // page's table item.
    NewPage();
}

void TgtCustomDocumentEngine::FlushTable() {
    if (!table_ || !table_->item) return;
    if (!table_->item->Rows.empty()) {
        // Column widths are copied at flush time, so widths changed through the view before a page
        // is flushed apply to that page.
        table_->item->Columns = table_->columns;
        if (IsInDrawingArea(table_->item->X, table_->item->Y)) QueueItem(std::move(table_->item));
    }
    // After flushing or dropping, the item is gone; ResumeFlow or EndTable decide what follows.
    table_->item.reset();
}

int TgtCustomDocumentEngine::NewRow(double height) {
    if (!table_ || !table_->item) return -1;
    // Finishing the previous row may move the table to a new page or drop rows.
    FinishRow();
    if (!table_ || !table_->item) return -1;
    TgtTableRow row;
    // A fixed height is given in user units and kept in pixels.
    row.Height = ToPixelsY(height);
    row.Cells.resize(table_->columns.size());
    table_->item->Rows.push_back(std::move(row));
    table_->rowOpen = true;
    // The index is within the current page's table item, not the whole table, since rows carried
    // to a new page start a new item.
    return static_cast<int>(table_->item->Rows.size()) - 1;
}

int TgtCustomDocumentEngine::NewRow() {
    const int index = NewRow(0);
    // NewRow(0) succeeded, so table_ and its item exist and the new row is last.
    if (index >= 0) table_->item->Rows.back().AutoHeight = true;
    return index;
}

void TgtCustomDocumentEngine::ColumnTextOut(int column, std::u16string_view text) {
    if (!table_ || !table_->rowOpen || column < 0 ||
        column >= static_cast<int>(table_->columns.size())) {
        return;
    }
    TgtTableItem& t = *table_->item;
    const double padding = t.TableSettings.CellPaddingPx();
    // Text wraps to the column width less padding on both sides; repeated calls stack their lines
    // in the same cell.
    const double width = table_->columns[static_cast<std::size_t>(column)].Width - 2 * padding;
    TgtTableCell& cell = t.Rows.back().Cells[static_cast<std::size_t>(column)];
    for (std::u16string& line : WrapText(text, t.Font, width, width)) {
        cell.Lines.push_back(std::move(line));
    }
}

void TgtCustomDocumentEngine::ColumnDrawImage(int column, const TGraphic& graphic, double x,
                                              double y) {
    if (!table_ || !table_->rowOpen || column < 0 ||
        column >= static_cast<int>(table_->columns.size()) ||
        !CanDraw(TgtItemsToRenderKind::irImage, TgtCapability::Images)) {
        return;
    }
    // Adding the image can report an error and fail; the cell is then left without an image.
    const int index = AddImage(graphic);
    if (index < 0 || !table_) return;
    TgtTableCell& cell = table_->item->Rows.back().Cells[static_cast<std::size_t>(column)];
    // A cell holds one image; a later call replaces the index set here.
    cell.ImageIndex = index;
    // The image offset is relative to the cell, converted to pixels without the area origin.
    cell.ImageX = ToPixelsX(x);
    cell.ImageY = ToPixelsY(y);
}

void TgtCustomDocumentEngine::EndTable() {
    if (!table_) return;
    FinishRow();
    if (!table_) return;
    double bottom = area_.Top;
    // The bottom is read before FlushTable moves the item away.
    if (table_->item) bottom = table_->item->Y + table_->item->Height();
    FlushTable();
    // The flow continues at the table's bottom; with no item left it restarts at the area's top.
    if (current_) current_->FlowPosition = bottom;
    table_.reset();
}

// ---------------------------------------------------------------------------
// Pictures

int TgtCustomDocumentEngine::AddImage(const TGraphic& graphic) {
    if (!inProgress_ || !capabilities_.Has(TgtCapability::Images)) return -1;
    // Encoded graphics are refused and reported rather than stored.
    if (graphic.AsEncoded()) {
        ReportError(EUnsupportedGraphics());
        return -1;
    }
    // Images are only ever appended here, so an index stays valid for later DrawImage(rect, index)
    // calls.
    images_.emplace_back(graphic);
    return static_cast<int>(images_.size()) - 1;
}

void TgtCustomDocumentEngine::DrawImage(double x, double y, const TGraphic& graphic) {
    if (!CanDraw(TgtItemsToRenderKind::irImage, TgtCapability::Images)) return;
    const int index = AddImage(graphic);
    if (index < 0) return;
    const TgtPoint p = ToPage(x, y);
    // The natural size in 96-dpi units is scaled to ppi_: 96 pixels at 300 ppi give 300 pixels.
    const double w = graphic.Width() * ppi_ / 96.0;
    const double h = graphic.Height() * ppi_ / 96.0;
    PlaceImage({p.X, p.Y, p.X + w, p.Y + h}, index);
}

void TgtCustomDocumentEngine::DrawImage(const TgtRect& rect, const TGraphic& graphic) {
    if (!CanDraw(TgtItemsToRenderKind::irImage, TgtCapability::Images)) return;
    const int index = AddImage(graphic);
    if (index < 0) return;
    PlaceImage(ToPage(rect), index);
}

void TgtCustomDocumentEngine::DrawImage(const TgtRect& rect, int imageIndex) {
    if (!CanDraw(TgtItemsToRenderKind::irImage, TgtCapability::Images)) return;
    // Draws an image already added; an invalid index is ignored by PlaceImage.
    PlaceImage(ToPage(rect), imageIndex);
}

void TgtCustomDocumentEngine::PlaceImage(const TgtRect& r, int imageIndex) {
    const TGraphic* picture = Image(imageIndex);
    // Like text, the image is dropped when its top-left lies outside the drawing area.
    if (!picture || !IsInDrawingArea(r.Left, r.Top)) return;
    auto item = std::make_unique<TgtImageItem>(imageSettings_);
    const TgtImageSettings& s = item->ImageSettings;
    item->ImageIndex = imageIndex;
    item->X = r.Left;
    item->Y = r.Top;
    item->Bounds = r;
    const double pw = picture->Width(), ph = picture->Height();
    // Sizing by source DPI ignores the rectangle's size and keeps only its origin: 600 pixels at
    // 300 DPI on a 600 ppi page give scale 0.5 and width 1200.
    if (s.SizeBySourceDPI) {
        // A source DPI below 1 means the screen's.
        const double scale = (s.SourceDPI > 0 ? s.SourceDPI : ppi_) / static_cast<double>(ppi_);
        item->Width = pw / scale;
        item->Height = ph / scale;
        item->Bounds = {item->X, item->Y, item->X + item->Width, item->Y + item->Height};
    } else {
        const double rw = r.Width(), rh = r.Height();
        double w = rw, h = rh;
        // Aspect fitting happens only when stretching or when the picture is larger than the
        // rectangle; otherwise the item takes the rectangle's size.
        if (s.KeepAspectRatio && pw > 0 && ph > 0 && (s.Stretch || pw > rw || ph > rh)) {
            const double a = pw / ph;
            // A 400 by 200 picture (a = 2) in a 300 by 300 rectangle keeps w = 300 and gets h =
            // 150.
            if (pw > ph) {
                if (rh < rw / a) {
                    w = rh * a;
                } else {
                    h = rw / a;
                }
            } else if (rw < rh * a) {
                h = rw / a;
            } else {
                w = rh * a;
            }
        }
        // Centring splits the leftover space equally; with the example above Y moves down by 75.
        if (s.Centre) {
            item->X += (rw - w) / 2;
            item->Y += (rh - h) / 2;
        }
        // Sizes are rounded half to even, so 150.5 becomes 150 and 151.5 becomes 152.
        item->Width = RoundHalfEven(w);
        item->Height = RoundHalfEven(h);
    }
    if (s.DrawFrame) {
        item->Frame = frame_;
        item->Pen = pen_;
    }
    item->Brush = brush_;
    QueueItem(std::move(item));
}

void TgtCustomDocumentEngine::DrawImageStream(const TgtRect& rect,
                                              std::span<const std::uint8_t> data, int param1,
                                              int param2) {
    if (!CanDraw(TgtItemsToRenderKind::irImage, TgtCapability::Images)) return;
    const TgtRect r = ToPage(rect);
    if (!IsInDrawingArea(r.Left, r.Top)) return;
    auto item = std::make_unique<TgtImageStream>(imageSettings_);
    item->X = r.Left;
    item->Y = r.Top;
    // Unlike PlaceImage, the stream always takes the rectangle's exact size; no aspect fitting or
    // DPI sizing is applied.
    item->Width = r.Width();
    item->Height = r.Height();
    item->Bounds = r;
    // The bytes are copied, so the caller's buffer need not outlive the call.
    item->Data.assign(data.begin(), data.end());
    item->Param1 = param1;
    item->Param2 = param2;
    item->Brush = brush_;
    if (imageSettings_.DrawFrame) {
        item->Frame = frame_;
        item->Pen = pen_;
    }
    QueueItem(std::move(item));
}

// ---------------------------------------------------------------------------
// Shapes

void TgtCustomDocumentEngine::QueueShape(TgtShapeKind kind, std::vector<TgtPoint> points,
                                         bool filled) {
    // A shape without points is rejected before any conversion.
    if (!CanDraw(TgtItemsToRenderKind::irShape, TgtCapability::Shapes) || points.empty()) return;
    for (TgtPoint& p : points) p = ToPage(p.X, p.Y);
    // Only the first point decides whether the shape is drawn, as with the anchor of text.
    if (!IsInDrawingArea(points[0].X, points[0].Y)) return;
    auto item = std::make_unique<TgtShapeItem>();
    item->ShapeKind = kind;
    item->Points = std::move(points);
    item->Pen = pen_;
    // Unfilled shapes leave the item's brush at its default.
    if (filled) item->Brush = brush_;
    QueueItem(std::move(item));
}

void TgtCustomDocumentEngine::Line(double x1, double y1, double x2, double y2) {
    QueueShape(TgtShapeKind::skLine, {{x1, y1}, {x2, y2}}, false);
}

void TgtCustomDocumentEngine::Rectangle(double x1, double y1, double x2, double y2, bool isFill) {
    QueueShape(TgtShapeKind::skRectangle, {{x1, y1}, {x2, y2}}, isFill);
}

void TgtCustomDocumentEngine::RoundRect(double x1, double y1, double x2, double y2, double x3,
                                        double y3, bool isFill) {
    // The third point is the corner ellipse's size, not a position.
    if (!CanDraw(TgtItemsToRenderKind::irShape, TgtCapability::Shapes)) return;
    const TgtPoint p0 = ToPage(x1, y1), p1 = ToPage(x2, y2);
    if (!IsInDrawingArea(p0.X, p0.Y)) return;
    auto item = std::make_unique<TgtShapeItem>();
    item->ShapeKind = TgtShapeKind::skRoundRect;
    // The size is converted to pixels without the area offset that positions get.
    item->Points = {p0, p1, {ToPixelsX(x3), ToPixelsY(y3)}};
    item->Pen = pen_;
    if (isFill) item->Brush = brush_;
    QueueItem(std::move(item));
}

void TgtCustomDocumentEngine::Ellipse(double x1, double y1, double x2, double y2, bool isFill) {
    QueueShape(TgtShapeKind::skEllipse, {{x1, y1}, {x2, y2}}, isFill);
}

void TgtCustomDocumentEngine::Polygon(std::span<const TgtPoint> points, bool isFill) {
    QueueShape(TgtShapeKind::skPolygon, {points.begin(), points.end()}, isFill);
}

void TgtCustomDocumentEngine::PolyLine(std::span<const TgtPoint> points) {
    QueueShape(TgtShapeKind::skPolyline, {points.begin(), points.end()}, false);
}

void TgtCustomDocumentEngine::Arc(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double x4, double y4) {
    // All four points are positions and are converted with the area offset.
    QueueShape(TgtShapeKind::skArc, {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}, false);
}

void TgtCustomDocumentEngine::Pie(double x1, double y1, double x2, double y2, double x3, double y3,
                                  double x4, double y4, bool isFill) {
    QueueShape(TgtShapeKind::skPie, {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}, isFill);
}

void TgtCustomDocumentEngine::Chord(double x1, double y1, double x2, double y2, double x3,
                                    double y3, double x4, double y4, bool isFill) {
    QueueShape(TgtShapeKind::skChord, {{x1, y1}, {x2, y2}, {x3, y3}, {x4, y4}}, isFill);
}

void TgtCustomDocumentEngine::PolyBezier(std::span<const TgtPoint> points) {
    QueueShape(TgtShapeKind::skPolyBezier, {points.begin(), points.end()}, false);
}

// ---------------------------------------------------------------------------
// Metafiles

void TgtCustomDocumentEngine::PlayMetafile(const TgtMetafile& metafile) {
    // Plays at offset (0, 0) in pixels, without the drawing area's origin.
    if (inProgress_) ProcessMetafile(metafile.Bytes(), 0, 0);
}

void TgtCustomDocumentEngine::PlayMetafile(double x, double y, const TgtMetafile& metafile) {
    // The offset is converted to pixels without adding the drawing area's origin.
    if (inProgress_) ProcessMetafile(metafile.Bytes(), ToPixelsX(x), ToPixelsY(y));
}

void TgtCustomDocumentEngine::DrawGraphicAsMetafile(const TgtRect& rect, const TGraphic& graphic) {
    // Encoded graphics are skipped without an error, unlike AddImage.
    if (!inProgress_ || graphic.AsEncoded()) return;
    // The destination is rounded to whole pixels and carries no area offset.
    const gdi::Rect dest{RoundToInt(ToPixelsX(rect.Left)), RoundToInt(ToPixelsY(rect.Top)),
                         RoundToInt(ToPixelsX(rect.Right)), RoundToInt(ToPixelsY(rect.Bottom))};
    gdi::EmfRecorder recorder;
    if (const gdi::Bitmap* b = graphic.AsBitmap()) {
        // The whole bitmap is stretched into the destination rectangle.
        recorder.StretchDIBits(dest.left, dest.top, dest.Width(), dest.Height(), 0, 0, b->Width(),
                               b->Height(), *b, gdi::SRCCOPY);
    } else if (const TgtMetafile* m = graphic.AsMetafile()) {
        const gdi::EmfReader reader(m->Bytes());
        // The metafile is replayed scaled into the destination rectangle.
        gdi::EmfPlayer(reader).Play(recorder, dest);
    }
    // Any other graphic kind records nothing, and the resulting metafile is still processed.
    ProcessMetafile(recorder.Finish(), 0, 0);
}

}  // namespace lumetra::engine
