#pragma once
// The PDF writer: TgtCustomPDFEngine writes a PDF 1.4 file front to back in
// one pass; TgtExPDFEngine adds the (empty) registries of the extension
// layer; TgtPDFEngine is the class the application makes.
//
// The file, in the order it is written:
//   header            "%PDF-1.4" and a binary comment          BeginDocument
//   1  catalog                                                  first BeginPage
//   per page: link annotations (while rendering), the page object, its
//   content stream and the stream's length object, then the page's image
//   XObjects (collected in a side buffer)                       EndPage
//   page thumbnails, outline entries,
//   2  pages tree, 5 shared resources, 4 procedure sets,
//   patterns, fonts, encryption dictionary, 3 information,
//   cross-reference table, trailer                              EndDocument
// Numbers 1..5 are fixed; every other object gets the next free number when
// it is first needed (PdfFile). Coordinates: items come in page pixels with
// y down; pages are written in points with the origin at the bottom left
// (PageGeometry, content.h).

#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/plain_sheet_engine.h"
#include "pdf/detail/content.h"
#include "pdf/detail/crypt.h"
#include "pdf/detail/format.h"
#include "pdf/detail/pdf_file.h"
#include "pdf/detail/pdf_font.h"
#include "pdf/detail/thumbnail.h"

namespace lumetra::pdf {

enum class TgtPageLayout : std::uint8_t {
    plSinglePage,
    plOneColumn,
    plTwoColumnLeft,
    plTwoColumnRight
};
enum class TgtPageMode : std::uint8_t { pmUseNone, pmUseOutlines, pmUseThumbs, pmFullScreen };
enum class TgtNonFullScreenPageMode : std::uint8_t {
    nfspmUseNone,
    nfspmUseOutlines,
    nfspmUseThumbs
};
enum class TgtTransitionEffect : std::uint8_t {
    teNone,
    teSplitHorizontalInward,
    teSplitHorizontalOutward,
    teSplitVerticalInward,
    teSplitVerticalOutward,
    teBlindsHorizontal,
    teBlindsVertical,
    teBoxInward,
    teBoxOutward,
    teWipeLeftToRight,
    teWipeBottomToTop,
    teWipeRightToLeft,
    teWipeTopToBottom,
    teDissolve,
    teGlitterLeftToRight,
    teGlitterTopToBottom,
    teGlitterTopLeftToBottomRight,
};

struct TgtPresentationMode {
    int Duration = 1;
    TgtTransitionEffect TransitionEffect = TgtTransitionEffect::teNone;
};

struct TgtViewerPreferences {
    TgtPageLayout PageLayout = TgtPageLayout::plOneColumn;
    TgtPageMode PageMode = TgtPageMode::pmUseNone;
    bool HideToolBar = false;
    bool HideMenuBar = false;
    bool HideWindowUI = false;
    bool FitWindow = false;
    bool CenterWindow = false;
    TgtNonFullScreenPageMode NonFullScreenPageMode = TgtNonFullScreenPageMode::nfspmUseNone;
    TgtPresentationMode PresentationMode;
};

struct TgtPDFPreferences : engine::TgtPlainSheetPreferences {
    TgtTTFontEmbedding EmbedTrueTypeFonts = TgtTTFontEmbedding::etfNone;
};

// The text of "/Producer", the same for every document.
inline constexpr std::u16string_view kProducer = u"Lumetra 1.0 PDF writer";

// "D:yyyymmddhhnnss" + "+hh'mm'" / "-hh'mm'" for a local time whose offset
// from UTC is offsetMinutes (local = UTC + offset).
std::string FormatPDFDate(const std::tm& local, int offsetMinutes);

class TgtCustomPDFEngine : public engine::TgtCustomPlainsheetEngine {
  public:
    TgtCustomPDFEngine();
    ~TgtCustomPDFEngine() override;

    // Text is reordered right to left (ReorderRightToLeft) before output.
    bool BiDi = false;
    // Face names (any case) whose fonts are never embedded.
    std::vector<std::string> FontEmbedExcludeList;
    TgtCompression Compression;
    // Deflate each page's content on another thread while the next page is
    // rendered; off, it is deflated when the page is written. The file's
    // bytes are the same either way.
    bool DeflateAside = true;
    TgtViewerPreferences ViewerPreferences;
    TgtPDFFontEncoding FontEncoding = TgtPDFFontEncoding::feWinAnsiEncoding;
    TgtPDFEncryptionSettings Encryption;
    // The name the file identifier (/ID) is made from instead of the output
    // path: a file written to a temporary place on its way elsewhere
    // (standard output) keeps the identifier of its real name.
    std::string IdentifierName;
    // Page thumbnails to write (read when a document begins; the last
    // request for a page counts). Without any, a document whose viewer is to
    // show thumbnails (/UseThumbs) gets one of the default size per page.
    std::vector<TgtPDFThumbnailItem> Thumbnails;

    TgtPDFPreferences& PDFPreferences() { return static_cast<TgtPDFPreferences&>(Preferences()); }
    const TgtPDFPreferences& PDFPreferences() const {
        return static_cast<const TgtPDFPreferences&>(Preferences());
    }

    bool SupportsImageFormat(engine::TgtOutputImageFormat format, std::string& message) override;
    // Also keeps the page's metafile for its thumbnail when one is wanted.
    void ProcessMetafile(std::span<const std::uint8_t> emf, double x, double y) override;
    std::string SetupDialogClass() const override { return "TgtPDFEngineDlg"; }

    // 72 / PPI.
    double S72() const { return s72_; }

  protected:
    // ---- writer hooks
    void BeginDocument() override;
    void BeginPage() override;
    void EndPage() override;
    void EndDocument() override;

    // ---- what descendants may change
    virtual std::string GetCatalogText();
    virtual std::string GetPageText();
    virtual void WriteEncryptDictionary();
    virtual std::string GetTrailerText();
    virtual void EncryptStream(std::vector<std::uint8_t>& data, int objectNumber);
    virtual std::string EncryptString(std::string_view text, int objectNumber);
    // Nothing here; TgtExPDFEngine codes CCITT Group 3 and 4.
    virtual std::vector<std::uint8_t> EncodeCCITTImage(const gdi::Bitmap& bitmap, bool group4);

    // ---- render operations
    void RenderText(const engine::TgtTextItem& item) override;
    void RenderImage(engine::TgtImageItem& item) override;
    void RenderImageStream(engine::TgtImageStream& item) override;
    void RenderClip(const engine::TgtClipItem& item) override;
    void RenderPath(const engine::TgtPathItem& item) override;
    void RenderPolyPolygon(const engine::TgtPolyPolygonItem& item) override;
    void RenderEOF(const engine::TgtEOFItem& item) override;
    void RenderPolyDraw(const engine::TgtPolyDrawItem& item) override;
    void RenderLine(const engine::TPen& pen, double x1, double y1, double x2, double y2) override;
    void RenderRectangle(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                         double x2, double y2) override;
    void RenderRoundRect(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                         double x2, double y2, double x3, double y3) override;
    void RenderEllipse(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                       double x2, double y2) override;
    void RenderPolygon(std::span<const engine::TgtPoint> points, const engine::TBrush* brush,
                       const engine::TPen& pen, bool isPolygon) override;
    void RenderPolyShape(const engine::TgtPolyShapeItem& item, bool isPolygon) override;
    void RenderArc(const engine::TPen& pen, double x1, double y1, double x2, double y2, double x3,
                   double y3, double x4, double y4) override;
    void RenderPie(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                   double x2, double y2, double x3, double y3, double x4, double y4) override;
    void RenderChord(const engine::TPen& pen, const engine::TBrush* brush, double x1, double y1,
                     double x2, double y2, double x3, double y3, double x4, double y4) override;
    void RenderPolyBezier(std::span<const engine::TgtPoint> points,
                          const engine::TPen& pen) override;

    // The document being written (nullptr outside one).
    PdfFile* File() { return file_.get(); }

  private:
    struct PageInfo {
        int ObjectNumber = 0;
        double Width = 0;   // points
        double Height = 0;  // points
    };
    struct ImagePlacement {
        engine::TgtImageSettings Settings;
        int ObjectNumber = 0;
        double Width = 0, Height = 0;                // the item's, pixels
        double DisplayWidth = 0, DisplayHeight = 0;  // the bounds', pixels
        std::string Name;
    };
    struct Document;
    struct PendingPage;

    std::string PatternName(engine::TBrushStyle style);
    // The document's encryption key and catalog, made on first need.
    void BeginBody();
    void AppendBackground();
    // Writes the last ended page's objects (see EndPage).
    void FlushPendingPage();
    void WriteBackgroundImage(const gdi::Bitmap& bitmap);
    // A stream object (encrypted data) into the page's side buffer.
    void AppendSideStream(int number, std::string_view dictionary,
                          std::span<const std::uint8_t> data);
    std::string FindOrWriteImage(engine::TgtImageItem& item);
    std::vector<std::uint8_t> ImageSamples(const gdi::Bitmap& bitmap,
                                           engine::TgtOutputImageFormat format, int jpegQuality,
                                           std::string& filter);
    void AppendImagePlacement(const engine::TgtImageItem& item, const std::string& name);
    // The resource index of the document's font for a text font, made on
    // first use.
    int FontFor(const engine::TFont& font, bool composite);
    // The font realised at the screen's resolution, as the frame measures.
    const gdi::Font& ScreenFont(const engine::TFont& font);
    bool Excluded(const std::string& face) const;
    // Link annotations for the links FindLink finds in a line (its UTF-16
    // text and Windows-1252 bytes) drawn at x with the given top.
    void WriteLinks(std::u16string wide, std::string bytes, const engine::TFont& font, double x,
                    double top, double textHeight);
    void WritePatterns();
    void WriteOutlines();
    void WriteFonts();
    void WriteInformation();

    double s72_;
    std::unique_ptr<engine::TgtOutputFile> output_;
    std::unique_ptr<PdfFile> file_;
    std::unique_ptr<Document> doc_;
    PageContent content_;
};

// The extension layer: registries for annotations, form fields, XMP
// metadata and document JavaScript actions. Nothing in the system fills
// them, so the file is exactly the base class's.
class TgtExPDFEngine : public TgtCustomPDFEngine {
  public:
    struct TgtDocEventJSAction {
        std::string BeforeClose, BeforeSave, AfterSave, BeforePrint, AfterPrint;
    };
    TgtDocEventJSAction DocEventJSAction;
    std::size_t AnnotationCount() const { return 0; }
    std::size_t FormFieldCount() const { return 0; }
    std::size_t MetadataCount() const { return 0; }

  protected:
    void BeginDocument() override;
    std::vector<std::uint8_t> EncodeCCITTImage(const gdi::Bitmap& bitmap, bool group4) override;
};

class TgtPDFEngine : public TgtExPDFEngine {};

}  // namespace lumetra::pdf
