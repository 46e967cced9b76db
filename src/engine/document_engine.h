#pragma once
// TgtCustomDocumentEngine: the base of every paged output writer.
//
// Contract
// - One engine runs any number of documents one after the other:
//   SetFileName, BeginDoc, drawing (RenderRichEdit onto PageCanvas(), or the
//   drawing API), EndDoc. Idle -> BeginDoc -> (setup dialog cancelled: stays
//   idle) or in a document with page 1 current -> NewPage any number of
//   times -> EndDoc -> idle. While idle, NewPage, EndDoc, SetActivePage and
//   every drawing call do nothing, and SetFileName works only while idle.
// - Every page records into its own page canvas, a gdi::EmfRecorder sized
//   to the page; when the page is closed (NewPage, SetActivePage, EndDoc)
//   the recording goes through ProcessMetafile, which turns its records
//   into items of the current lists. The drawing API queues items directly.
//   Positions given to the drawing API are in the measurement unit and
//   relative to the drawing area; items are held in page pixels.
// - EndDoc hands every page's items, page by page and in list order, to the
//   writer's render operations (RenderPage), then calls EndDocument.
// - Writers derive from the engine, set their file extension, capabilities
//   and item kinds in their constructor, and override the writer hooks
//   (BeginDocument, EndDocument, BeginPage, EndPage) and the render
//   operations. Their files come from CreateOutputFile, which records them
//   in the output-file list.
// - Failures: a file that cannot be created or written raises
//   EFileCreateError after every file of the document produced so far has
//   been deleted and the document released (the engine is idle again). Any
//   other exception out of a writer hook while a document is open does the
//   same and propagates. Errors of the drawing API (EInvalidPageNumber,
//   EInvalidEngineState, EUnsupportedGraphics) go to OnErrorMessage when
//   it is set, and are thrown otherwise.
// - Single-threaded: an engine belongs to the thread that drives it.
//
// Hook points for the parts built on the frame:
// - ProcessMetafile (virtual): the page metafile's bytes in, items out,
//   through TgtMetafileProcessor (engine/metafile_processor.h), which sees
//   the engine only as its TgtItemQueue (engine/item_queue.h): CurrentItems,
//   CurrentTextItems, QueueItem, ReserveImage/SetImage,
//   TextEnabled/ImagesEnabled/ShapesEnabled.
// - PageCanvas(), NewPage(), ToPixelsX/Y, DocumentInProgress(): what the
//   rich-text page renderer draws through.
// - Derived bases (plain sheet, spreadsheet, graphics) pass their own
//   preferences object to the constructor, override BeginDoc/EndDoc and
//   call the frame's, and set sheet mode or capabilities.

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/clock.h"
#include "engine/graphic.h"
#include "engine/item_queue.h"
#include "engine/items.h"
#include "engine/output_file.h"
#include "engine/settings.h"
#include "engine/types.h"
#include "platform/gdi/bitmap.h"
#include "platform/gdi/canvas.h"
#include "platform/gdi/geometry.h"

namespace lumetra::gdi {
class EmfRecorder;
}

namespace lumetra::engine {

class TgtBaseDlg;
class TgtCustomDocumentEngine;

// The bands of a page: the body and the four bands every page shares.
enum class TgtBand : std::uint8_t { Page = 0, Header = 1, Footer = 2, Watermark = 3, Stamp = 4 };

// What the last document did; nothing in the engine reads it back.
enum class TgtEngineStatus : std::uint8_t { Idle, Begun, Ended, Cancelled, FileError };

// The columns of the open table, in the measurement unit. Made by the
// engine's BeginTable; valid until EndTable.
class TgtColumns {
  public:
    TgtColumns(std::vector<TgtColumn>* columns, double factor)
        : columns_(columns), factor_(factor) {}

    int Count() const { return static_cast<int>(columns_->size()); }
    // Columns outside 0..Count()-1 read as 0 and ignore changes.
    double Width(int column) const;
    void SetWidth(int column, double width);
    TgtHAlignment Alignment(int column) const;
    void SetAlignment(int column, TgtHAlignment alignment);

  private:
    std::vector<TgtColumn>* columns_;
    double factor_;
};

// A picture made into a bitmap for a writer (PictureToBitmap).
struct TgtPictureBitmap {
    gdi::Bitmap Bitmap;
    // Set when the item's settings ask for transparency: pixels of this
    // colour are to be left out.
    std::optional<gdi::ColorRef> TransparentColor;
};

// The date and time formats of the date variables, strftime notation in
// the C library's current locale.
struct TgtDateFormats {
    std::string ShortDate = "%x";
    std::string ShortTime = "%H:%M";
    std::string LongDate = "%A, %d %B %Y";
    std::string LongTime = "%X";
};

class TgtCustomDocumentEngine : public TgtItemQueue {
  public:
    using TgtNotifyEvent = std::function<void(TgtCustomDocumentEngine& sender)>;
    using TgtErrorMessageEvent =
        std::function<void(TgtCustomDocumentEngine& sender, const std::exception& error)>;
    using TgtOnCellDrawEvent =
        std::function<void(TgtCustomDocumentEngine& sender, int row, int column, TPen& pen,
                           TBrush& brush, TFont& font, TgtFrame& frame)>;
    // value comes in as the token itself ("<%name%>"), so a handler that
    // leaves it alone leaves the text unchanged.
    using TgtOnCalcVariablesEvent = std::function<void(
        TgtCustomDocumentEngine& sender, const std::u16string& variable, std::u16string& value)>;

    // preferences: the writer's preferences object (a TgtPreferences
    // descendant); nullptr gives plain TgtPreferences.
    explicit TgtCustomDocumentEngine(std::unique_ptr<TgtPreferences> preferences = nullptr);
    virtual ~TgtCustomDocumentEngine();
    TgtCustomDocumentEngine(const TgtCustomDocumentEngine&) = delete;
    TgtCustomDocumentEngine& operator=(const TgtCustomDocumentEngine&) = delete;

    // ---- units
    TgtUnitType MeasurementUnit() const { return unit_; }
    // Also sets the factor of the page settings, text formatting and table
    // settings.
    void SetMeasurementUnit(TgtUnitType unit);
    double UnitFactor() const { return factor_; }
    int PixelsPerInch() const override { return ppi_; }
    int InputXRes() const override { return inputXRes_; }
    int InputYRes() const override { return inputYRes_; }
    // Values below 1 are ignored.
    void SetInputXRes(int res);
    void SetInputYRes(int res);
    // A caller's value in pixels: factor * v, or with a factor of exactly 1,
    // v * PPI / InputXRes (InputYRes).
    double ToPixelsX(double v) const;
    double ToPixelsY(double v) const;
    // The inverse: pixels in the caller's unit.
    double FromPixelsX(double px) const;
    double FromPixelsY(double px) const;

    // ---- settings
    TgtPageSettings& Page() { return page_; }
    const TgtPageSettings& Page() const { return page_; }
    TgtPreferences& Preferences() { return *preferences_; }
    const TgtPreferences& Preferences() const { return *preferences_; }
    TgtDocInfo& DocInfo() { return docInfo_; }
    TgtImageSettings& ImageSettings() override { return imageSettings_; }
    TgtTextEffects& TextEffects() { return textEffects_; }
    TgtBorder& PageBorder() { return pageBorder_; }
    TgtFrame& Frame() { return frame_; }
    TgtTextFormatting& TextFormatting() { return textFormatting_; }
    TgtTableSettings& TableSettings() { return tableSettings_; }
    TFont& Font() { return font_; }
    TPen& Pen() { return pen_; }
    TBrush& Brush() { return brush_; }

    TColor BackgroundColor = platform::clWhite;
    std::optional<TGraphic> BackgroundImage;
    TgtBackgroundDisplayType BackgroundImageDisplayType = TgtBackgroundDisplayType::dtCenter;

    const std::string& FileExtension() const { return fileExtension_; }
    const std::string& FileDescription() const { return fileDescription_; }
    // The path without its extension.
    const std::string& FileName() const { return fileName_; }
    // Stores path without its extension (the writer adds its own); ignored
    // while a document is in progress. A leading dot of a file name does
    // not start an extension (".profile" keeps its name).
    void SetFileName(const std::string& path);
    // Names the output exactly: a writer of one file writes `path` itself,
    // whatever extension it has or lacks (a name the user typed, a device, a
    // pipe); writers of one file per page number theirs from FileName as
    // usual. SetFileName drops the exact name; ignored while in progress.
    void SetExactOutputPath(const std::string& path);
    // The exact output path when one is set and pageNumber is 0, else
    // FileName + (page number when pageNumber > 0) + "." + FileExtension.
    std::string OutputFilePath(int pageNumber = 0) const;

    TgtItemsToRender ItemsToRender{TgtItemsToRenderKind::irText, TgtItemsToRenderKind::irImage,
                                   TgtItemsToRenderKind::irShape};
    std::string PagesToRender;  // see PageSelection
    TgtReferencePoint ReferencePoint() const { return referencePoint_; }
    void SetReferencePoint(TgtReferencePoint point);
    bool AutoPaginate = true;
    // A setup dialog to show instead of the writer's own (not owned).
    TgtBaseDlg* SetupDialog = nullptr;
    // Where writers write with OutputToUserStream (not owned).
    OutputSink* UserStream = nullptr;

    TgtCapabilities Capabilities() const { return capabilities_; }
    bool SheetMode() const override { return sheetMode_; }

    // The clock of the document's dates.
    DocumentClock Clock;
    TgtDateFormats DateFormats;

    // ---- events
    TgtNotifyEvent OnBeforeBeginDoc, OnAfterBeginDoc, OnBeforeEndDoc, OnAfterEndDoc;
    TgtNotifyEvent OnBeforeBeginPage, OnAfterBeginPage, OnBeforeEndPage, OnAfterEndPage;
    TgtErrorMessageEvent OnErrorMessage;
    TgtOnCellDrawEvent OnCellDraw;
    TgtOnCalcVariablesEvent OnCalcVariables;

    // ---- document lifecycle
    virtual void BeginDoc();
    virtual void EndDoc();
    virtual void NewPage();
    // Deletes every file of the output-file list this document produced and
    // releases the document.
    void AbortDocument();
    bool DocumentInProgress() const { return inProgress_; }
    TgtEngineStatus EngineStatus() const { return status_; }
    int CurrentPage() const { return currentPage_; }
    int PageCount() const { return pageCount_; }
    // Page 1..PageCount(); nullptr outside or once rendered and freed.
    TgtPageItem* PageItem(int number) const;
    TgtPageItem* CurrentPageItem() const { return PageItem(currentPage_); }
    // The canvas of the current page; nullptr while idle. Replaced at every
    // NewPage and SetActivePage.
    gdi::Canvas* PageCanvas() const;
    // The files produced so far in this document, in creation order.
    std::vector<std::string> OutputFiles() const;
    // The files the last finished document committed, in creation order;
    // kept from its EndDoc until the next BeginDoc (empty after a document
    // that failed or was aborted).
    const std::vector<std::string>& LastOutputFiles() const { return lastOutputFiles_; }

    // ---- drawing area and bands
    TgtBand CurrentBand() const { return band_; }
    // Left, Top, Right, Bottom in pixels.
    const TgtRect& DrawingArea() const { return area_; }
    // Left <= x < Right and Top <= y < Bottom (pixels).
    bool IsInDrawingArea(double x, double y) const;
    virtual void BeginHeader();
    virtual void EndHeader();
    virtual void BeginFooter();
    virtual void EndFooter();
    virtual void BeginWatermark();
    virtual void EndWatermark();
    virtual void BeginStamp();
    virtual void EndStamp();
    // The lists of a band (nullptr while idle).
    TgtBandItem* BandItem(TgtBand band) const;

    // ---- drawing API (positions in the unit, relative to the drawing area)
    // One text item per run between the tags <B> </B> <I> </I> <U> </U>
    // <S> </S> (any letter case), which switch the styles of the run's font.
    // The styles hold for this call only.
    virtual void FormattedTextOut(double x, double y, std::u16string_view text);
    // One TextOut per character, moving by the character's width along the
    // text rotation (backwards unless direction is 1).
    virtual void CharTextOut(std::u16string_view text, int direction, double x, double y);
    virtual void TextOut(double x, double y, std::u16string_view text);
    virtual void TextRect(const TgtRect& rect, double x, double y, std::u16string_view text);
    // The box is cut at the drawing area's right and bottom.
    virtual void TextBox(const TgtRect& rect, std::u16string_view text, TgtHAlignment hAlign,
                         TgtVAlignment vAlign);
    // Keeps angle mod 360 (0..359) as the rotation of new text; returns
    // angle / 360.
    virtual int SetTextRotation(int angle);
    int TextRotation() const { return rotation_; }
    virtual void SetTextJustification(std::uint8_t flag);

    virtual void BeginPara();
    // Appends text to the open paragraph, wrapping it to the paragraph's
    // width; with AutoPaginate the overflow goes to new pages. Returns the
    // height left below the paragraph in the drawing area, in the unit.
    virtual double ParagraphTextOut(std::u16string_view text);
    virtual void EndPara();

    // Opens a table of columnCount columns sharing the width from x to the
    // drawing area's right; nullptr while idle or for a count below 1.
    virtual TgtColumns* BeginTable(double x, double y, int columnCount);
    // A new row; returns its index in the table (-1 without a table).
    virtual int NewRow(double height);
    virtual int NewRow();  // height from the cells
    virtual void ColumnTextOut(int column, std::u16string_view text);
    virtual void ColumnDrawImage(int column, const TGraphic& graphic, double x, double y);
    virtual void EndTable();

    // Adds a copy of a bitmap or metafile to the image list; -1 while idle
    // or for an engine without the images capability, and for any other
    // picture (EUnsupportedGraphics).
    virtual int AddImage(const TGraphic& graphic);
    // The picture at its natural size (scaled by PPI/96).
    virtual void DrawImage(double x, double y, const TGraphic& graphic);
    virtual void DrawImage(const TgtRect& rect, const TGraphic& graphic);
    virtual void DrawImage(const TgtRect& rect, int imageIndex);
    virtual void DrawImageStream(const TgtRect& rect, std::span<const std::uint8_t> data,
                                 int param1, int param2);

    virtual void Line(double x1, double y1, double x2, double y2);
    virtual void Rectangle(double x1, double y1, double x2, double y2, bool isFill);
    virtual void RoundRect(double x1, double y1, double x2, double y2, double x3, double y3,
                           bool isFill);
    virtual void Ellipse(double x1, double y1, double x2, double y2, bool isFill);
    virtual void Polygon(std::span<const TgtPoint> points, bool isFill);
    virtual void PolyLine(std::span<const TgtPoint> points);
    virtual void Arc(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4);
    virtual void Pie(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                     double y4, bool isFill);
    virtual void Chord(double x1, double y1, double x2, double y2, double x3, double y3, double x4,
                       double y4, bool isFill);
    virtual void PolyBezier(std::span<const TgtPoint> points);

    // Turns a metafile into items of the current lists.
    virtual void PlayMetafile(const TgtMetafile& metafile);
    virtual void PlayMetafile(double x, double y, const TgtMetafile& metafile);
    // Records the picture stretched to rect onto a metafile and plays that.
    virtual void DrawGraphicAsMetafile(const TgtRect& rect, const TGraphic& graphic);

    virtual int SaveEngineState();
    // index -1 is the last state saved.
    virtual void RestoreEngineState(int index = -1);
    virtual void ClearEngineStates();
    int EngineStateCount() const { return static_cast<int>(states_.size()); }

    // Closes the current page's recording and makes page pageNo current, so
    // that later drawing lands on it. Does nothing with ProcessAfterEachPage.
    virtual void SetActivePage(int pageNo);

    // ---- text services
    virtual std::u16string ExpandVariables(std::u16string_view text, bool withPageNumbers);
    virtual std::u16string ReplacePageVariables(std::u16string_view text);
    virtual std::u16string ReorderRightToLeft(std::u16string_view text);
    // The extent of a text in a font, in pixels (whole-pixel advances).
    gdi::Size TextExtent(std::u16string_view text, const TFont& font) const;

    // ---- writer services
    // Creates path for writing (see TgtOutputFile) and adds it to the
    // output-file list. On failure: status FileError, AbortDocument, and
    // EFileCreateError.
    std::unique_ptr<TgtOutputFile> CreateOutputFile(const std::string& path);
    // Adds a file the writer produced by other means to the output-file list.
    void AddOutputFile(const std::string& path);
    // The picture of an image item as a bitmap of the item's pixel format:
    // at its natural size when the writer scales pictures (and the item is
    // not sized by source DPI), otherwise stretched to the item's size.
    // Sets the item's Stretch flag unless it is sized by source DPI.
    TgtPictureBitmap PictureToBitmap(TgtImageItem& item);
    // The picture of an image item recorded as a metafile of the item's size.
    TgtMetafile PictureToMetafile(const TgtImageItem& item);
    // The image list: nullptr outside it or for a reserved, empty slot.
    const TGraphic* Image(int index) const;
    int ImageCount() const { return static_cast<int>(images_.size()); }

    virtual bool SupportsImageFormat(TgtOutputImageFormat format, std::string& message);
    // The writer's setup dialog: the dialog registered under
    // SetupDialogClass() shown modally; mrOk without one.
    virtual TModalResult ExecuteDefaultSetupDialog();
    // The class name of the writer's setup dialog; empty: none.
    virtual std::string SetupDialogClass() const { return {}; }

    // ---- the item queue, for the metafile processor
    // Turns a page metafile into items of the current lists, with the
    // origin at (x + drawing area Left, y + drawing area Top). Redraws the
    // metafile at the input resolution first when InputXRes or InputYRes is
    // not the screen's and the writer lacks MetafileAtInputResolution.
    virtual void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y);
    // The current band's lists; nullptr while idle.
    TgtItemList* CurrentItems() override;
    TgtTextItemList* CurrentTextItems() override;
    // In sheet mode a text item that is not a text box goes to the current
    // text list, every other item to the current item list. Ignored while
    // idle.
    void QueueItem(std::unique_ptr<TgtDocumentItem> item) override;
    // A new empty slot of the image list, filled later by SetImage; -1 while
    // idle.
    int ReserveImage() override;
    void SetImage(int index, TGraphic graphic) override;
    // The capability and the item kind both present.
    bool TextEnabled() const override;
    bool ImagesEnabled() const override;
    bool ShapesEnabled() const override;

  protected:
    // ---- writer hooks (the frame's do nothing)
    virtual void BeginDocument() {}
    virtual void EndDocument() {}
    virtual void BeginPage() {}
    virtual void EndPage() {}

    // ---- render operations, called by RenderPage
    virtual void RenderText(const TgtTextItem& /*item*/) {}
    // Frame: the box with RenderRectangle (no pen), the frame sides with
    // RenderLine, then one RenderText per line.
    virtual void RenderTextBox(const TgtTextBoxItem& item);
    // Frame: one RenderText per line, aligned as the formatting says.
    virtual void RenderParagraph(const TgtParagraphItem& item);
    virtual void RenderImage(TgtImageItem& /*item*/) {}
    virtual void RenderImageStream(TgtImageStream& /*item*/) {}
    // Frame: cells with RenderRectangle, RenderText, RenderImage, RenderLine.
    virtual void RenderTable(const TgtTableItem& item);
    virtual void RenderCustomItem(TgtDocumentItem& /*item*/) {}
    virtual void RenderClip(const TgtClipItem& /*item*/) {}
    virtual void RenderPath(const TgtPathItem& /*item*/) {}
    virtual void RenderPolyPolygon(const TgtPolyPolygonItem& item);
    virtual void RenderEOF(const TgtEOFItem& /*item*/) {}
    virtual void RenderPolyDraw(const TgtPolyDrawItem& /*item*/) {}
    // Frame versions of the shapes rasterise onto a transparent bitmap as
    // large as the shape and its pen, and call RenderShapeBitmap with it.
    virtual void RenderLine(const TPen& pen, double x1, double y1, double x2, double y2);
    virtual void RenderRectangle(const TPen& pen, const TBrush* brush, double x1, double y1,
                                 double x2, double y2);
    virtual void RenderRoundRect(const TPen& pen, const TBrush* brush, double x1, double y1,
                                 double x2, double y2, double x3, double y3);
    virtual void RenderEllipse(const TPen& pen, const TBrush* brush, double x1, double y1,
                               double x2, double y2);
    virtual void RenderPolygon(std::span<const TgtPoint> points, const TBrush* brush,
                               const TPen& pen, bool isPolygon);
    virtual void RenderPolyShape(const TgtPolyShapeItem& item, bool isPolygon);
    virtual void RenderArc(const TPen& pen, double x1, double y1, double x2, double y2, double x3,
                           double y3, double x4, double y4);
    virtual void RenderPie(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                           double y2, double x3, double y3, double x4, double y4);
    virtual void RenderChord(const TPen& pen, const TBrush* brush, double x1, double y1, double x2,
                             double y2, double x3, double y3, double x4, double y4);
    virtual void RenderPolyBezier(std::span<const TgtPoint> points, const TPen& pen);
    // A rasterised shape: a 32-bit bitmap whose fourth byte is its opacity
    // (0 transparent, 255 opaque), to be placed with its top-left corner at
    // (x, y).
    virtual void RenderShapeBitmap(const gdi::Bitmap& /*bitmap*/, double /*x*/, double /*y*/) {}
    // Frame: the sides of PageBorder that are on, with RenderLine, along the
    // margins of the page being rendered.
    virtual void RenderPageBorder();
    // RenderText for every item, in order.
    virtual void RenderTextItems(const TgtTextItemList& items);
    // Frame: stable sort by Y.
    virtual void ArrangeTextItems(TgtTextItemList& items);

    // Renders the current page (if PagesToRender selects it) and frees it.
    void RenderPage();
    // Hands every item of a list to its render operation, in order.
    void RenderItems(TgtItemList& items);

    // ---- set by writers' constructors
    void SetFileExtension(std::string extension) { fileExtension_ = std::move(extension); }
    void SetFileDescription(std::string description) { fileDescription_ = std::move(description); }
    void SetCapabilities(TgtCapabilities capabilities) { capabilities_ = capabilities; }
    void SetSheetMode(bool on) { sheetMode_ = on; }

    // Hands an error of the drawing API to OnErrorMessage, or throws it.
    template <class E>
    void ReportError(const E& error) {
        if (OnErrorMessage) {
            OnErrorMessage(*this, error);
        } else {
            throw error;
        }
    }

  private:
    struct EngineState;
    struct Paragraph;
    struct Table;

    EngineState CaptureState() const;
    void ApplyState(const EngineState& state);
    void SetBand(TgtBand band);
    void EndBand();
    void UpdateDrawingArea();
    const TgtPageSettings& AreaSettings() const;
    void StartPageRecording();
    void FinishPageRecording();
    void ReleaseDocument();
    bool BandOnThisPage(TgtCapability firstPageOnly) const;
    void RenderBand(TgtBand band, bool arrange);
    template <class F>
    void Guarded(F&& work);

    bool CanDraw(TgtItemsToRenderKind kind, TgtCapability capability) const;
    TgtPoint ToPage(double x, double y) const;
    TgtRect ToPage(const TgtRect& r) const;
    std::unique_ptr<TgtTextItem> MakeTextItem(double px, double py, std::u16string text,
                                              const TFont& font) const;
    void QueueText(std::unique_ptr<TgtTextItem> item);
    void QueueShape(TgtShapeKind kind, std::vector<TgtPoint> points, bool filled);
    void PlaceImage(const TgtRect& pixelRect, int imageIndex);
    void ShapeToBitmap(const TPen& pen, const TBrush* brush, std::span<const TgtPoint> points,
                       double extra, const std::function<void(gdi::Canvas&, double, double)>& draw);

    double LineHeight(const TFont& font) const;
    std::vector<std::u16string> WrapText(std::u16string_view text, const TFont& font, double width,
                                         double firstLineWidth) const;
    void PlaceParagraphLine(std::u16string line);
    void FlushParagraph(bool last);
    void FinishRow();
    void FlushTable();
    void SuspendFlow();
    void ResumeFlow();

    std::unique_ptr<TgtPreferences> preferences_;
    int ppi_;
    TgtUnitType unit_ = TgtUnitType::muInches;
    double factor_ = 1;
    int inputXRes_, inputYRes_;

    TgtPageSettings page_;
    TgtDocInfo docInfo_;
    TgtImageSettings imageSettings_;
    TgtTextEffects textEffects_;
    TgtBorder pageBorder_;
    TgtFrame frame_;
    TgtTextFormatting textFormatting_;
    TgtTableSettings tableSettings_;
    TFont font_;
    TPen pen_;
    TBrush brush_;
    int rotation_ = 0;
    std::uint8_t justification_ = 0;

    std::string fileExtension_;
    std::string fileDescription_;
    std::string fileName_;
    std::string exactOutputPath_;
    TgtReferencePoint referencePoint_ = TgtReferencePoint::rpBand;
    TgtCapabilities capabilities_{TgtCapability::Text, TgtCapability::Images,
                                  TgtCapability::Shapes};
    bool sheetMode_ = false;

    // The document.
    bool inProgress_ = false;
    TgtEngineStatus status_ = TgtEngineStatus::Idle;
    std::vector<std::unique_ptr<TgtPageItem>> pages_;
    int currentPage_ = 0;
    int pageCount_ = 0;
    std::unique_ptr<gdi::EmfRecorder> pageCanvas_;
    std::unique_ptr<TgtBandItem> bands_[4];  // header, footer, watermark, stamp
    TgtBand band_ = TgtBand::Page;
    TgtBandItem* current_ = nullptr;
    TgtRect area_;
    std::vector<std::optional<TGraphic>> images_;
    std::vector<std::unique_ptr<EngineState>> states_;
    std::unique_ptr<EngineState> documentState_;
    std::shared_ptr<ProducedFiles> produced_;
    std::vector<std::string> lastOutputFiles_;
    std::unique_ptr<Paragraph> paragraph_;
    std::unique_ptr<Table> table_;
};

}  // namespace lumetra::engine
