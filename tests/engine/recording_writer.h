/*
 * Each writer hook and render override formats its arguments with the static helpers and appends
 * one line to Calls through Log. The text-box, paragraph, table, shape, poly, line and page-border
 * overrides then call the base engine's version only while ForwardToFrame is set. The image,
 * image-stream, clip, path, EOF, poly-draw and custom-item hooks only log, and the two text-list
 * hooks always forward. The four document and page hooks run their Action after logging, and Clear
 * empties the three logs but keeps the actions and the flag.
 */
#pragma once
// A writer for tests: logs every writer hook and render operation the engine
// calls, with its arguments, one readable line each, e.g.
//   BeginPage 1
//   RenderText (25, 40) rot=0 "int main()" font="Courier New" 10pt $00000000 B
//       brush=bsClear $00FFFFFF
//   RenderLine pen=psSolid 1 $00000000 (0, 0)-(100, 0)
// Numbers are written with at most two decimals, texts as UTF-8 in quotes.
//
// With ForwardToFrame (the default) every operation the frame implements
// (text boxes, paragraphs, tables, the shape rasterisation, the page border,
// text lists) goes on to the frame's version after its line, so the lines
// the frame makes of it follow. Actions, when set, run after the line of
// their hook (a writer's file work, for instance). Texts collects every
// RenderText with its page for order checks, ShapeBitmaps every rasterised
// shape.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/document_engine.h"
#include "platform/codepage.h"

namespace lumetra::engine::testing {

class RecordingWriter : public TgtCustomDocumentEngine {
  public:
    // One RenderText call: page is CurrentPage() at the moment of the call, and font and brush are
    // taken from the item, so a test can check both position and styling.
    struct Text {
        int page = 0;
        double x = 0, y = 0;
        std::string text;  // the lines joined with "\n", UTF-8
        TFont font;
        TBrush brush;
    };

    // Any preferences given are moved into the base engine; the dialog and opening after creation
    // are turned off so that tests run unattended.
    explicit RecordingWriter(std::unique_ptr<TgtPreferences> preferences = nullptr)
        : TgtCustomDocumentEngine(std::move(preferences)) {
        SetFileExtension("rec");
        SetFileDescription("Recording");
        Preferences().ShowSetupDialog = false;
        Preferences().OpenAfterCreate = false;
    }

    // A shape rasterised by the frame, with the position RenderShapeBitmap was given.
    struct ShapeBitmap {
        gdi::Bitmap bitmap;
        double x = 0, y = 0;
    };

    std::vector<std::string> Calls;
    std::vector<Text> Texts;
    std::vector<ShapeBitmap> ShapeBitmaps;
    // When false, the forwarding overrides only log, so Calls holds the call itself and none of
    // the further Render lines the frame would make of it.
    bool ForwardToFrame = true;
    // Each one runs right after its hook's line is logged and receives the writer; an empty
    // function is skipped.
    std::function<void(RecordingWriter&)> BeginDocumentAction, EndDocumentAction, BeginPageAction,
        EndPageAction;

    // Drops the log.
    void Clear() {
        // The actions and ForwardToFrame stay as set, so a test can clear between documents
        // without setting them up again.
        Calls.clear();
        Texts.clear();
        ShapeBitmaps.clear();
    }
    // The calls whose line starts with prefix.
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const std::string& c : Calls) {
            // compare takes at most prefix.size() characters from position 0, so a call shorter
            // than prefix never matches and an empty prefix matches every call.
            if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
        }
        return out;
    }

    using TgtCustomDocumentEngine::ReportError;
    using TgtCustomDocumentEngine::SetCapabilities;
    using TgtCustomDocumentEngine::SetFileDescription;
    using TgtCustomDocumentEngine::SetFileExtension;
    using TgtCustomDocumentEngine::SetSheetMode;

    // ---- formatting
    static std::string Num(double v) {
        // NaN gets its own text before any rounding takes place.
        if (std::isnan(v)) return "nan";
        // Rounds to two decimals, halves away from zero, e.g. 0.125 -> 12.5 -> 13 -> 0.13.
        double r = std::round(v * 100) / 100;
        // A value such as -0.001 rounds to -0, which compares equal to 0; assigning 0 drops the
        // sign so that it prints as 0.
        if (r == 0) r = 0;  // no "-0"
        char buf[64];
        // Always written with two decimals first; the zeros and the point are cut afterwards, e.g.
        // 40 -> "40.00" -> "40" and 12.5 -> "12.50" -> "12.5".
        const auto res = std::to_chars(buf, buf + sizeof buf, r, std::chars_format::fixed, 2);
        std::string s(buf, res.ptr);
        while (!s.empty() && s.back() == '0') s.pop_back();
        // After the zeros are gone, a trailing point means the value was whole.
        if (!s.empty() && s.back() == '.') s.pop_back();
        return s;
    }
    static std::string Pt(double x, double y) { return "(" + Num(x) + ", " + Num(y) + ")"; }
    static std::string Pt(const TgtPoint& p) { return Pt(p.X, p.Y); }
    static std::string Points(std::span<const TgtPoint> points) {
        std::string s = "[";
        // Points are separated by single spaces, e.g. [(0, 0) (100, 0)]; an empty span gives [].
        for (std::size_t i = 0; i < points.size(); ++i) s += (i ? " " : "") + Pt(points[i]);
        return s + "]";
    }
    static std::string Color(TColor c) { return platform::ColorToText(c); }
    static std::string Quote(const std::u16string& s) {
        return "\"" + platform::Utf16ToUtf8(s) + "\"";
    }
    static std::string Lines(const std::vector<std::u16string>& lines) {
        std::string s;
        // Each line is quoted on its own and the quotes are joined with spaces; no lines give an
        // empty string.
        for (std::size_t i = 0; i < lines.size(); ++i) s += (i ? " " : "") + Quote(lines[i]);
        return s;
    }
    static std::string PenText(const TPen& p) {
        // Indexed by the numeric value of the pen style, so this order has to match the order of
        // the style enumeration.
        static const char* const kStyles[] = {
            "psSolid", "psDash", "psDot", "psDashDot", "psDashDotDot", "psClear", "psInsideFrame"};
        return std::string("pen=") + kStyles[static_cast<int>(p.Style)] + " " +
               std::to_string(p.Width) + " " + Color(p.Color);
    }
    static std::string BrushText(const TBrush* b) {
        // Shape hooks pass a null brush for unfilled shapes, and it is written as brush=none.
        if (!b) return "brush=none";
        // Indexed by the brush style's numeric value, like the pen table; " pattern" is appended
        // when the brush carries a bitmap.
        static const char* const kStyles[] = {"bsSolid",    "bsClear",     "bsHorizontal",
                                              "bsVertical", "bsFDiagonal", "bsBDiagonal",
                                              "bsCross",    "bsDiagCross"};
        return std::string("brush=") + kStyles[static_cast<int>(b->Style)] + " " + Color(b->Color) +
               (b->Bitmap ? " pattern" : "");
    }
    static std::string FontText(const TFont& f) {
        std::string s =
            "font=\"" + f.Name + "\" " + std::to_string(f.Size) + "pt " + Color(f.Color);
        std::string styles;
        if (f.Style.Has(platform::FontStyle::Bold)) styles += "B";
        if (f.Style.Has(platform::FontStyle::Italic)) styles += "I";
        if (f.Style.Has(platform::FontStyle::Underline)) styles += "U";
        if (f.Style.Has(platform::FontStyle::StrikeOut)) styles += "S";
        if (!styles.empty()) s += " " + styles;
        return s;
    }
    static std::string TextItemText(const TgtTextItem& t) {
        // Shared by RenderText and RenderTextBox, so both lines start with the same fields; the
        // clip, justify, emf and dx parts appear only when set, which keeps plain items short.
        std::string s = Pt(t.X, t.Y) + " rot=" + std::to_string(t.Rotation) + " " + Lines(t.Lines) +
                        " " + FontText(t.Font) + " " + BrushText(&t.Brush);
        if (t.Clipped) {
            s += " clip=" + Pt(t.ClipRect.Left, t.ClipRect.Top) + "-" +
                 Pt(t.ClipRect.Right, t.ClipRect.Bottom);
        }
        if (t.Justification) s += " justify=" + std::to_string(t.Justification);
        if (t.FromMetafile) s += " emf";
        // Advances are written with Num, e.g. dx=[8 8 8].
        if (!t.CharAdvances.empty()) {
            s += " dx=[";
            for (std::size_t i = 0; i < t.CharAdvances.size(); ++i) {
                s += (i ? " " : "") + Num(t.CharAdvances[i]);
            }
            s += "]";
        }
        return s;
    }

  protected:
    // Every hook logs through here, so Calls keeps the order in which the engine called them.
    void Log(std::string line) { Calls.push_back(std::move(line)); }

    void BeginDocument() override {
        Log("BeginDocument");
        // The action runs after the line, so any lines its own work causes come after
        // BeginDocument.
        if (BeginDocumentAction) BeginDocumentAction(*this);
    }
    void EndDocument() override {
        Log("EndDocument");
        if (EndDocumentAction) EndDocumentAction(*this);
    }
    void BeginPage() override {
        // CurrentPage() is read at the time of the call, so the line shows the engine's page
        // number as it is at that moment.
        Log("BeginPage " + std::to_string(CurrentPage()));
        if (BeginPageAction) BeginPageAction(*this);
    }
    void EndPage() override {
        Log("EndPage " + std::to_string(CurrentPage()));
        if (EndPageAction) EndPageAction(*this);
    }

    void RenderText(const TgtTextItem& item) override {
        Log("RenderText " + TextItemText(item));
        // Texts gets the lines joined with "\n", while the Calls line quotes each line separately.
        std::string joined;
        for (std::size_t i = 0; i < item.Lines.size(); ++i) {
            joined += (i ? "\n" : "") + platform::Utf16ToUtf8(item.Lines[i]);
        }
        // The page lets order checks group the texts by page.
        Texts.push_back({CurrentPage(), item.X, item.Y, joined, item.Font, item.Brush});
    }
    void RenderTextBox(const TgtTextBoxItem& item) override {
        Log("RenderTextBox " + TextItemText(item) + " box=" + Pt(item.Box.Left, item.Box.Top) +
            "-" + Pt(item.Box.Right, item.Box.Bottom) +
            " h=" + std::to_string(static_cast<int>(item.HAlign)) +
            " v=" + std::to_string(static_cast<int>(item.VAlign)));
        // Logged before forwarding, so the lines the frame makes of the box follow this one.
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderTextBox(item);
    }
    void RenderParagraph(const TgtParagraphItem& item) override {
        Log("RenderParagraph " + Pt(item.X, item.Y) + " w=" + Num(item.Width) +
            " h=" + Num(item.Height) + " " + Lines(item.Lines));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderParagraph(item);
    }
    // Only logged; no base version is called, whatever ForwardToFrame is.
    void RenderImage(TgtImageItem& item) override {
        Log("RenderImage #" + std::to_string(item.ImageIndex) + " " + Pt(item.X, item.Y) + " " +
            Num(item.Width) + "x" + Num(item.Height) +
            " bounds=" + Pt(item.Bounds.Left, item.Bounds.Top) + "-" +
            Pt(item.Bounds.Right, item.Bounds.Bottom));
    }
    void RenderImageStream(TgtImageStream& item) override {
        Log("RenderImageStream " + Pt(item.X, item.Y) + " " + Num(item.Width) + "x" +
            Num(item.Height) + " bytes=" + std::to_string(item.Data.size()) + " " +
            std::to_string(item.Param1) + " " + std::to_string(item.Param2));
    }
    void RenderTable(const TgtTableItem& item) override {
        Log("RenderTable " + Pt(item.X, item.Y) + " columns=" +
            std::to_string(item.Columns.size()) + " rows=" + std::to_string(item.Rows.size()));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderTable(item);
    }
    void RenderCustomItem(TgtDocumentItem& /*item*/) override { Log("RenderCustomItem"); }
    void RenderClip(const TgtClipItem& item) override {
        std::string s = "RenderClip reset=" + std::to_string(item.Reset) +
                        " mode=" + std::to_string(item.Mode) + " rects=";
        // Each rectangle is written as [left,top,right,bottom] with no separator between
        // rectangles; an empty list leaves "rects=" bare.
        for (const gdi::Rect& r : item.Rects) {
            s += "[" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
                 std::to_string(r.right) + "," + std::to_string(r.bottom) + "]";
        }
        Log(s);
    }
    void RenderPath(const TgtPathItem& item) override {
        Log("RenderPath op=" + std::to_string(static_cast<int>(item.Operation)) + " mode=" +
            std::to_string(item.Mode) + " alternate=" + std::to_string(item.AlternateFill));
    }
    void RenderPolyPolygon(const TgtPolyPolygonItem& item) override {
        std::string counts;
        // Counts are joined with commas, e.g. counts=4,3.
        for (int c : item.PointCounts) counts += (counts.empty() ? "" : ",") + std::to_string(c);
        // The item's brush may be empty; it is then passed as null and shows as brush=none.
        Log("RenderPolyPolygon " + PenText(item.Pen) + " " +
            BrushText(item.Brush ? &*item.Brush : nullptr) + " counts=" + counts + " " +
            Points(item.Points) + " alternate=" + std::to_string(item.AlternateFill));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderPolyPolygon(item);
    }
    void RenderEOF(const TgtEOFItem& item) override {
        Log("RenderEOF " + std::to_string(item.EndOfMetafile));
    }
    void RenderPolyDraw(const TgtPolyDrawItem& item) override {
        Log("RenderPolyDraw " + Points(item.Points));
    }
    void RenderLine(const TPen& pen, double x1, double y1, double x2, double y2) override {
        Log("RenderLine " + PenText(pen) + " " + Pt(x1, y1) + "-" + Pt(x2, y2));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderLine(pen, x1, y1, x2, y2);
    }
    void RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                         double y2) override {
        Log("RenderRectangle " + PenText(pen) + " " + BrushText(brush) + " " + Pt(x1, y1) + "-" +
            Pt(x2, y2));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderRectangle(pen, brush, x1, y1, x2, y2);
    }
    void RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                         double y2, double x3, double y3) override {
        Log("RenderRoundRect " + PenText(pen) + " " + BrushText(brush) + " " + Pt(x1, y1) + "-" +
            Pt(x2, y2) + " corner=" + Pt(x3, y3));
        if (ForwardToFrame) {
            TgtCustomDocumentEngine::RenderRoundRect(pen, brush, x1, y1, x2, y2, x3, y3);
        }
    }
    void RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                       double y2) override {
        Log("RenderEllipse " + PenText(pen) + " " + BrushText(brush) + " " + Pt(x1, y1) + "-" +
            Pt(x2, y2));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderEllipse(pen, brush, x1, y1, x2, y2);
    }
    void RenderPolygon(std::span<const TgtPoint> points, const TBrush* brush, const TPen& pen,
                       bool isPolygon) override {
        // One hook serves both shapes; isPolygon picks the word, so tests can tell polygon calls
        // from polyline calls.
        Log(std::string(isPolygon ? "RenderPolygon " : "RenderPolyline ") + PenText(pen) + " " +
            BrushText(brush) + " " + Points(points));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderPolygon(points, brush, pen, isPolygon);
    }
    void RenderPolyShape(const TgtPolyShapeItem& item, bool isPolygon) override {
        Log("RenderPolyShape segments=" + std::to_string(item.Shapes.size()) +
            " polygon=" + std::to_string(isPolygon));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderPolyShape(item, isPolygon);
    }
    void RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                   double y3, double x4, double y4) override {
        Log("RenderArc " + PenText(pen) + " " + Pt(x1, y1) + "-" + Pt(x2, y2) + " " + Pt(x3, y3) +
            " " + Pt(x4, y4));
        if (ForwardToFrame) {
            TgtCustomDocumentEngine::RenderArc(pen, x1, y1, x2, y2, x3, y3, x4, y4);
        }
    }
    void RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2, double y2,
                   double x3, double y3, double x4, double y4) override {
        Log("RenderPie " + PenText(pen) + " " + BrushText(brush) + " " + Pt(x1, y1) + "-" +
            Pt(x2, y2) + " " + Pt(x3, y3) + " " + Pt(x4, y4));
        if (ForwardToFrame) {
            TgtCustomDocumentEngine::RenderPie(pen, brush, x1, y1, x2, y2, x3, y3, x4, y4);
        }
    }
    void RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                     double y2, double x3, double y3, double x4, double y4) override {
        Log("RenderChord " + PenText(pen) + " " + BrushText(brush) + " " + Pt(x1, y1) + "-" +
            Pt(x2, y2) + " " + Pt(x3, y3) + " " + Pt(x4, y4));
        if (ForwardToFrame) {
            TgtCustomDocumentEngine::RenderChord(pen, brush, x1, y1, x2, y2, x3, y3, x4, y4);
        }
    }
    void RenderPolyBezier(std::span<const TgtPoint> points, const TPen& pen) override {
        Log("RenderPolyBezier " + PenText(pen) + " " + Points(points));
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderPolyBezier(points, pen);
    }
    // Not forwarded: the bitmap is kept in ShapeBitmaps with its position for pixel checks.
    void RenderShapeBitmap(const gdi::Bitmap& bitmap, double x, double y) override {
        Log("RenderShapeBitmap " + std::to_string(bitmap.Width()) + "x" +
            std::to_string(bitmap.Height()) + " at " + Pt(x, y));
        ShapeBitmaps.push_back({bitmap, x, y});
    }
    void RenderPageBorder() override {
        Log("RenderPageBorder");
        if (ForwardToFrame) TgtCustomDocumentEngine::RenderPageBorder();
    }
    void RenderTextItems(const TgtTextItemList& items) override {
        // An empty list logs nothing, yet it is still passed on; this hook and ArrangeTextItems
        // forward whatever ForwardToFrame is.
        if (!items.empty()) Log("RenderTextItems " + std::to_string(items.size()));
        TgtCustomDocumentEngine::RenderTextItems(items);
    }
    void ArrangeTextItems(TgtTextItemList& items) override {
        if (!items.empty()) Log("ArrangeTextItems " + std::to_string(items.size()));
        // Arranging goes to the base version unconditionally, so any reordering it does on the
        // list still reaches the writer.
        TgtCustomDocumentEngine::ArrangeTextItems(items);
    }
};

}  // namespace lumetra::engine::testing
