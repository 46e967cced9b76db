#pragma once
// Setting up the engines of the paged formats from a front end's choices:
// the desktop's dialogs and the command line's options fill the same plain
// structs, and the engines come out of the same functions. The names the
// front ends offer for each choice (papers, font embedding, compression,
// permissions) live here too, so every front end spells them alike.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/export/batch_export.h"
#include "app/settings.h"
#include "engine/document_engine.h"
#include "engine/settings.h"
#include "pdf/pdf_engine.h"
#include "pdf/settings.h"
#include "platform/font_desc.h"
#include "sheet/spreadsheet_engine.h"

namespace lumetra::app {

template <class T>
struct NamedValue {
    std::string_view name;
    T value;
};

// The papers offered by name; the first (a4) is the engines' default.
std::span<const NamedValue<engine::TgtPaperSize>> PaperNames();
// The name of a paper ("" for one not offered by name).
std::string_view PaperName(engine::TgtPaperSize paper);

enum class PdfCompression { None, Fast, Normal, Max };
std::span<const NamedValue<pdf::TgtTTFontEmbedding>> FontEmbeddingNames();  // none first
std::span<const NamedValue<PdfCompression>> CompressionNames();             // max is the default
std::span<const NamedValue<pdf::TgtUserPermissionsType>> PermissionNames();
// A comma-separated list of permission names, "all" and "none" (which add
// all or nothing); spaces around items and empty items are ignored. nullopt,
// with the first unknown item in `unknown`, when an item is not a name.
std::optional<pdf::TgtUserPermissions> ParsePermissionList(std::string_view list,
                                                           std::string* unknown = nullptr);

// The text area every paged export lays its pages out in starts at (25, 25)
// on the page; these are its right and bottom edges.
inline constexpr double kTextAreaOrigin = 25;
inline constexpr int kMaxTextEdge = 100000;

// The page of any paged format.
struct PageSetup {
    engine::TgtPaperSize paper = engine::TgtPaperSize::A4;
    bool landscape = false;
    // In pixels (96 per inch), up to kMaxTextEdge and holding a line of
    // text (MinimumTextArea); unset: Options.ini's
    // PDF Page Width / PDF Page Height of the data folder.
    std::optional<int> textWidth;
    std::optional<int> textHeight;
};

struct FittedTextArea {
    PagedTextArea area;
    // One line when the asked area did not fit the paper and was made
    // smaller; empty otherwise.
    std::string notice;
};

// The least text area that holds one line of text: one character across and
// one line down from kTextAreaOrigin, in pixels at 96 per inch. A smaller one
// lays out a character or nothing per page: thousands of pages of nothing.
struct TextAreaMinimum {
    int right = 0;   // the least right edge
    int bottom = 0;  // the least bottom edge
    int characterWidth = 0;
    int lineHeight = 0;
    std::string font;  // "Courier New 10 pt", for messages
};
// For `font`; throws gdi::FontError when it cannot be realised.
TextAreaMinimum MinimumTextArea(const platform::FontDesc& font);
// For the editor font of the global options, the font of every export.
TextAreaMinimum MinimumTextArea();

// How messages name where each edge of a text area came from: by default
// the keys of Options.ini, which the desktop's exports read.
struct TextAreaOrigin {
    std::string width = "PDF Page Width of Options.ini [General]";
    std::string height = "PDF Page Height of Options.ini [General]";
};
// The keys of the Options.ini at `path`.
TextAreaOrigin OptionsTextAreaOrigin(const std::string& path);

// "" when `asked` holds one line of text, else one line naming each edge
// that is too small, its value, where it came from and the least it may be.
std::string TextAreaProblem(PagedTextArea asked, const TextAreaMinimum& minimum,
                            const TextAreaOrigin& origin);

// The text area for a page of `widthPx` x `heightPx`: `asked` where it fits,
// else each edge that reaches past the paper is pulled in to leave the same
// 25 pixels to the paper's edge as on the left and top. `paperName` names the
// paper in the notice. Throws Error (TextAreaProblem in the editor font,
// `origin` naming the edges) when `asked` cannot hold one line of text.
FittedTextArea FitTextArea(PagedTextArea asked, double widthPx, double heightPx,
                           std::string_view paperName, const TextAreaOrigin& origin = {});

// What a front end asks of a paged engine before it exports.
struct ExportPreparation {
    // The paper, orientation and text edges the export asks for; unset: the
    // page as the engine has it (the desktop's page setup) and the edges of
    // Options.ini.
    std::optional<PageSetup> page;
    bool showSetupDialog = false;
    bool openAfterCreate = false;
    // Messages name the Options.ini the edges come from by its path (else
    // by the generic TextAreaOrigin).
    bool nameOptionsFile = true;
};

// The one preparation of every paged export, the desktop's and the command
// line's: `engine`'s dialogs and page set as `how` asks, and the text area
// it asks for (or `options` gives) fitted to the page. Throws Error as
// FitTextArea.
FittedTextArea PrepareExport(engine::TgtCustomDocumentEngine& engine, const ExportPreparation& how,
                             const Options& options);

struct PdfSetup {
    PageSetup page;
    pdf::TgtTTFontEmbedding embedding = pdf::TgtTTFontEmbedding::etfNone;
    PdfCompression compression = PdfCompression::Max;
    std::string title;  // UTF-8
    std::string author;
    std::string creator = "lumetra";
    // 0 (no encryption), 40 or 128. The passwords and permissions count only
    // with encryption; without a user password anyone can open the file.
    int encryptionBits = 0;
    std::string userPassword;
    std::string ownerPassword;
    pdf::TgtUserPermissions permissions = pdf::kAllPermissions;
};

struct PdfEngineSetup {
    std::unique_ptr<pdf::TgtPDFEngine> engine;  // null when `error` says why
    FittedTextArea textArea;
    std::string error;
};

// A PDF engine in pixels, without setup dialog or viewer, set up from `setup`
// and the Options.ini of `dataFolder`.
PdfEngineSetup MakePdfEngine(const PdfSetup& setup, const std::string& dataFolder);

// The spreadsheet formats: Excel 5.0/95 (.xls), Lotus 1-2-3 (.wk1) and
// QuattroPro for Windows (.wb1).
struct SheetSetup {
    PageSetup page;
    // Excel: a new worksheet every this many pages; 0 puts every page into
    // one worksheet (a worksheet that is full still goes on in the next).
    int pagesPerSheet = 0;
    // Numbers, currency and times in the text become numeric cells.
    bool autoFormat = false;
    // Empty columns (rows) left between used ones; -1: as the text lies.
    int columnSpacing = -1;
    int rowSpacing = -1;
    bool gridLines = false;  // Excel: print the grid lines
    // The Windows code page of the cell text; 0 chooses per document the
    // first that holds all its text (Windows-1252 when that does).
    int codePage = 0;
};

// The largest spacings the writers take.
inline constexpr int kMaxColumnSpacing = 256;
inline constexpr int kMaxRowSpacing = 65536;

struct SheetEngineSetup {
    std::unique_ptr<sheet::TgtCustomSpreadSheetEngine> engine;  // null when `error` says why
    FittedTextArea textArea;
    std::string error;
};

// A spreadsheet engine for `type` (Excel, Lotus or QuattroPro) in pixels,
// without setup dialog or viewer, set up from `setup` and the Options.ini of
// `dataFolder`.
SheetEngineSetup MakeSheetEngine(ExportType type, const SheetSetup& setup,
                                 const std::string& dataFolder);

// One line for the user when the last document of `engine` held characters
// its code page could not, which were written as "?", or characters one of
// the common readers of the format shows wrongly; "" otherwise (and for an
// engine that is not a spreadsheet's).
std::string UnencodableTextWarning(const engine::TgtCustomDocumentEngine& engine);

// The picture formats: SVG pages, and BMP, PNG and JPEG pages (one file a
// page, the page number before the extension).
enum class PngColors { Grey, Rgb, Rgba, GreyAlpha };
std::span<const NamedValue<PngColors>> PngColorNames();  // rgb is the default

struct ImageSetup {
    PageSetup page;
    // Raster pages: the picture is the page's size in pixels (96 per inch)
    // times this; 0.1 to 10.
    double scale = 1.0;
    int quality = 100;         // JPEG, kMinJpegQuality to kMaxJpegQuality
    bool progressive = false;  // JPEG
    bool monochrome = false;   // BMP and JPEG: black and white (JPEG: grey)
    PngColors pngColors = PngColors::Rgb;
    // The page's background; white when unset.
    std::optional<platform::TColor> background;
};

inline constexpr double kMinImageScale = 0.1;
inline constexpr double kMaxImageScale = 10;
// The IJG scaling of the standard quantisation tables starts at quality 1.
inline constexpr int kMinJpegQuality = 1;
inline constexpr int kMaxJpegQuality = 100;

struct ImageEngineSetup {
    std::unique_ptr<engine::TgtCustomDocumentEngine> engine;  // null when `error` says why
    FittedTextArea textArea;
    std::string error;
};

// An engine for `type` (SVG, Bitmap, PNG or JPG) in pixels, without setup
// dialog or viewer, set up from `setup` and the Options.ini of `dataFolder`.
ImageEngineSetup MakeImageEngine(ExportType type, const ImageSetup& setup,
                                 const std::string& dataFolder);

// A colour as a user writes it: "#RRGGBB", "RRGGBB" or a name of the scheme
// notation ("clWhite", also without "cl": "white"); nullopt otherwise.
std::optional<platform::TColor> ParseColor(std::string_view text);

// Keeps `engine`'s work on the calling thread (no pages deflated or encoded
// aside), for runs that already keep every core busy with files of their
// own. The outputs are the same bytes.
void KeepToOneThread(engine::TgtCustomDocumentEngine& engine);

// The first line of a file, without its line end: how passwords are handed
// over without showing them on a command line. Throws EFOpenError.
std::string ReadFirstLine(const std::string& path);

}  // namespace lumetra::app
