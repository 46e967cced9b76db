/*
 * Turns command-line and options settings into configured export engines for PDF, spreadsheet and
 * picture formats, checking them on the way. Name tables map the words the command line takes to
 * engine enums, and span accessors and lookups read them. Each Make*Engine function first
 * validates its setup and returns an error string instead of throwing. It then builds the engine,
 * sets pixel units and calls SetUpPage, which goes through PrepareExport and FitTextArea to set
 * the paper and orientation and to fit the asked text area to that paper. A text area too small
 * for one line of the memo font is thrown as an Error and caught into the setup's error; one too
 * big for the paper is shrunk, with a notice.
 */
#include "app/export/paged_setup.h"

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "app/settings.h"
#include "engine/code_pages.h"
#include "image/bmp_engine.h"
#include "image/jpeg_engine.h"
#include "image/png_engine.h"
#include "image/svg_engine.h"
#include "platform/codepage.h"
#include "platform/error.h"
#include "platform/paths.h"
#include "sheet/excel_engine.h"
#include "sheet/lotus_engine.h"
#include "sheet/quattro_pro_engine.h"
#include "syntax/global_options.h"

namespace lumetra::app {

namespace {

using engine::TgtPaperSize;
using pdf::TgtUserPermissionsType;

// Paper names the command line takes; PaperName walks the same table from a size back to its name
// and returns the first name that matches.
constexpr std::array<NamedValue<TgtPaperSize>, 9> kPapers = {{
    {"a4", TgtPaperSize::A4},
    {"a3", TgtPaperSize::A3},
    {"a5", TgtPaperSize::A5},
    {"b4", TgtPaperSize::B4},
    {"b5", TgtPaperSize::B5},
    {"letter", TgtPaperSize::Letter},
    {"legal", TgtPaperSize::Legal},
    {"executive", TgtPaperSize::Executive},
    {"tabloid", TgtPaperSize::Tabloid},
}};

constexpr std::array<NamedValue<pdf::TgtTTFontEmbedding>, 3> kEmbeddings = {{
    {"none", pdf::TgtTTFontEmbedding::etfNone},
    {"full", pdf::TgtTTFontEmbedding::etfFull},
    {"subset", pdf::TgtTTFontEmbedding::etfSubset},
}};

constexpr std::array<NamedValue<PdfCompression>, 4> kCompressions = {{
    {"none", PdfCompression::None},
    {"fast", PdfCompression::Fast},
    {"normal", PdfCompression::Normal},
    {"max", PdfCompression::Max},
}};

// ParsePermissionList compares items with these names exactly, after trimming, so spelling and
// case must agree.
constexpr std::array<NamedValue<TgtUserPermissionsType>, 8> kPermissions = {{
    {"print", TgtUserPermissionsType::AllowPrint},
    {"modify", TgtUserPermissionsType::AllowModify},
    {"copy", TgtUserPermissionsType::AllowCopy},
    {"annotate", TgtUserPermissionsType::AllowAnnotation},
    {"fill", TgtUserPermissionsType::AllowFormFill},
    {"accessibility", TgtUserPermissionsType::AllowAccessibility},
    {"assemble", TgtUserPermissionsType::AllowDocAssembly},
    {"high-res-print", TgtUserPermissionsType::AllowHighResPrint},
}};

constexpr std::array<NamedValue<PngColors>, 4> kPngColors = {{
    {"grey", PngColors::Grey},
    {"rgb", PngColors::Rgb},
    {"rgba", PngColors::Rgba},
    {"grey-alpha", PngColors::GreyAlpha},
}};

// Rounds down first, then prints with no decimals: 799.9 becomes "799", where %.0f alone would
// print "800".
std::string Pixels(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.0f", std::floor(v));
    return text;
}

// Too small an edge is the text area's business (TextAreaProblem, which
// knows the font); too large a one never fits a paper.
std::string EdgeProblem(const PageSetup& page) {
    // Each edge is checked only when it is given, width before height; the first one over the
    // limit is the one reported.
    for (const std::optional<int>& edge : {page.textWidth, page.textHeight}) {
        if (edge && *edge > kMaxTextEdge) {
            return "a text area edge must be at most " + std::to_string(kMaxTextEdge) +
                   " pixels, not " + std::to_string(*edge);
        }
    }
    // An empty string means no problem; callers test the result for emptiness.
    return "";
}

}  // namespace

std::span<const NamedValue<TgtPaperSize>> PaperNames() {
    return kPapers;
}

// A size outside the table yields an empty name; FitTextArea then calls the paper "the paper".
std::string_view PaperName(TgtPaperSize paper) {
    for (const auto& p : kPapers) {
        if (p.value == paper) return p.name;
    }
    return "";
}

std::span<const NamedValue<pdf::TgtTTFontEmbedding>> FontEmbeddingNames() {
    return kEmbeddings;
}
std::span<const NamedValue<PdfCompression>> CompressionNames() {
    return kCompressions;
}
std::span<const NamedValue<TgtUserPermissionsType>> PermissionNames() {
    return kPermissions;
}

// Items are comma-separated and trimmed, and each known name adds its permission to a
// default-constructed set. "all" replaces the set with every permission. "none" and empty items
// (as in "print,,copy") change nothing, so "print,none" still allows printing.
std::optional<pdf::TgtUserPermissions> ParsePermissionList(std::string_view list,
                                                           std::string* unknown) {
    pdf::TgtUserPermissions rights;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view item = platform::Trim(list.substr(0, comma));
        // With no comma left, the rest was the last item, so the list empties and the loop ends.
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
        if (item == "all") {
            rights = pdf::kAllPermissions;
            continue;
        }
        if (item == "none" || item.empty()) continue;
        bool known = false;
        for (const auto& p : kPermissions) {
            if (p.name == item) {
                rights.Include(p.value);
                known = true;
            }
        }
        // The first unknown item stops parsing; when `unknown` is given it receives that item so
        // the caller can name it.
        if (!known) {
            if (unknown != nullptr) *unknown = std::string(item);
            return std::nullopt;
        }
    }
    return rights;
}

// The minimum is the origin margin plus one character across and one line down. For example, with
// an origin of 25 and a character 7 pixels wide, the width must be at least 32.
TextAreaMinimum MinimumTextArea(const platform::FontDesc& font) {
    // The text area is in pixels at 96 per inch whatever the screen's.
    TextAreaMinimum minimum;
    minimum.characterWidth = engine::FontCharacterWidth(font, 96);
    minimum.lineHeight = engine::FontLineHeight(font, 96);
    minimum.right = static_cast<int>(kTextAreaOrigin) + minimum.characterWidth;
    minimum.bottom = static_cast<int>(kTextAreaOrigin) + minimum.lineHeight;
    // A readable font description used only in the messages TextAreaProblem builds.
    minimum.font = font.Name + " " + std::to_string(font.Size) + " pt";
    return minimum;
}

// Measures the font from the global memo options.
TextAreaMinimum MinimumTextArea() {
    return MinimumTextArea(syntax::GlobalMemoOptions().Font);
}

// The labels name the option entries together with the options file and section, so a message
// points to where the value came from.
TextAreaOrigin OptionsTextAreaOrigin(const std::string& path) {
    const std::string where = " of \"" + path + "\" [" + std::string(Options::kGeneral) + "]";
    return {"PDF Page Width" + where, "PDF Page Height" + where};
}

std::string TextAreaProblem(PagedTextArea asked, const TextAreaMinimum& minimum,
                            const TextAreaOrigin& origin) {
    const std::string origin25 = Pixels(kTextAreaOrigin);
    std::string problem;
    // Width and height are checked separately; when both fall short, the two problems are joined
    // with "; " into one message.
    if (asked.width < minimum.right) {
        problem = origin.width + " is " + Pixels(asked.width) +
                  ", too small for one line of text: the text area starts " + origin25 +
                  " pixels from the paper's left edge and a character of " + minimum.font + " is " +
                  std::to_string(minimum.characterWidth) + " pixels wide, so it must be at least " +
                  std::to_string(minimum.right);
    }
    if (asked.height < minimum.bottom) {
        if (!problem.empty()) problem += "; ";
        problem += origin.height + " is " + Pixels(asked.height) +
                   ", too small for one line of text: the text area starts " + origin25 +
                   " pixels from the paper's top edge and a line of " + minimum.font + " is " +
                   std::to_string(minimum.lineHeight) + " pixels high, so it must be at least " +
                   std::to_string(minimum.bottom);
    }
    return problem;
}

FittedTextArea FitTextArea(PagedTextArea asked, double widthPx, double heightPx,
                           std::string_view paperName, const TextAreaOrigin& origin) {
    // An area too small for one line is thrown, and each engine maker turns the throw into its
    // error string; an area too large is only shrunk below.
    if (const std::string problem = TextAreaProblem(asked, MinimumTextArea(), origin);
        !problem.empty()) {
        throw Error(problem);
    }
    FittedTextArea fitted{asked, ""};
    // The same distance to the paper's right and bottom edges as the text
    // keeps from its left and top ones.
    const double right = widthPx - kTextAreaOrigin;
    const double bottom = heightPx - kTextAreaOrigin;
    // The area already fits, so it is returned unchanged with an empty notice.
    if (asked.width <= right && asked.height <= bottom) return fitted;
    // Only an edge that overflows is clamped. If the origin were 25, a 794-pixel-wide paper would
    // cut an asked width of 900 to 769 and leave a fitting height as it is.
    if (asked.width > right) fitted.area.width = right;
    if (asked.height > bottom) fitted.area.height = bottom;
    const std::string paper = paperName.empty() ? std::string("the paper") : std::string(paperName);
    fitted.notice = "the text area (" + Pixels(asked.width) + " x " + Pixels(asked.height) +
                    " pixels) does not fit " + paper + " (" + Pixels(widthPx) + " x " +
                    Pixels(heightPx) + "); it is made " + Pixels(fitted.area.width) + " x " +
                    Pixels(fitted.area.height);
    return fitted;
}

FittedTextArea PrepareExport(engine::TgtCustomDocumentEngine& engine, const ExportPreparation& how,
                             const Options& options) {
    // These preferences are set in every case, but the paper size and orientation only when
    // how.page holds a page; otherwise the engine keeps its own.
    engine.Preferences().ShowSetupDialog = how.showSetupDialog;
    engine.Preferences().OpenAfterCreate = how.openAfterCreate;
    const PageSetup page = how.page.value_or(PageSetup{});
    if (how.page) {
        engine.Page().SetPaperSize(page.paper);
        engine.Page().SetOrientation(page.landscape ? engine::TPrinterOrientation::poLandscape
                                                    : engine::TPrinterOrientation::poPortrait);
    }
    // Messages name the options file only when asked; an edge given on the command line replaces
    // its label with "the text width" or "the text height".
    TextAreaOrigin origin =
        how.nameOptionsFile ? OptionsTextAreaOrigin(options.FileName()) : TextAreaOrigin{};
    // The options' PDF page width and height are the base that the page's text edges override.
    PagedTextArea asked{static_cast<double>(options.PdfPageWidth()),
                        static_cast<double>(options.PdfPageHeight())};
    if (page.textWidth) {
        asked.width = *page.textWidth;
        origin.width = "the text width";
    }
    if (page.textHeight) {
        asked.height = *page.textHeight;
        origin.height = "the text height";
    }
    // Describes the paper for the notice, e.g. "a4 landscape"; with no page it is "the page" and
    // no orientation is added.
    std::string paper = how.page ? std::string(PaperName(page.paper)) : "the page";
    if (how.page && !paper.empty()) paper += page.landscape ? " landscape" : " portrait";
    // The text area is in pixels at 96 per inch whatever the screen's.
    const double toLogical = 96.0 / engine.PixelsPerInch();
    // The engine's page size is in its own pixels. At 120 pixels per inch, a width of 1000 becomes
    // 1000 × 96 / 120 = 800 logical pixels.
    return FitTextArea(asked, engine.Page().WidthPx() * toLogical,
                       engine.Page().HeightPx() * toLogical, paper, origin);
}

namespace {

// The page of an engine the command line asks for, which opens nothing.
FittedTextArea SetUpPage(engine::TgtCustomDocumentEngine& engine, const PageSetup& setup,
                         const std::string& dataFolder) {
    // Only the page is set; the other preparation fields keep their defaults.
    ExportPreparation how;
    how.page = setup;
    return PrepareExport(engine, how, Options(dataFolder));
}

}  // namespace

PdfEngineSetup MakePdfEngine(const PdfSetup& setup, const std::string& dataFolder) {
    PdfEngineSetup made;
    // The cheap checks run before any engine exists, so a bad edge or key length is reported
    // without building one.
    if (made.error = EdgeProblem(setup.page); !made.error.empty()) return made;
    // 0 means no encryption; 40 and 128 are the only key lengths mapped to engine levels.
    if (setup.encryptionBits != 0 && setup.encryptionBits != 40 && setup.encryptionBits != 128) {
        made.error = "encryption takes 40 or 128 bits, not " + std::to_string(setup.encryptionBits);
        return made;
    }

    auto engine = std::make_unique<pdf::TgtPDFEngine>();
    // The unit is set before the page is set up, as in the other engine makers.
    engine->SetMeasurementUnit(engine::TgtUnitType::muPixels);
    try {
        made.textArea = SetUpPage(*engine, setup.page, dataFolder);
    } catch (const Error& e) {
        made.error = e.what();
        return made;
    }

    engine->PDFPreferences().EmbedTrueTypeFonts = setup.embedding;
    // None disables compression; the other choices set only the level.
    switch (setup.compression) {
        case PdfCompression::None:
            engine->Compression.Enabled = false;
            break;
        case PdfCompression::Fast:
            engine->Compression.Level = pdf::TgtCompressionLevel::clFastest;
            break;
        case PdfCompression::Normal:
            engine->Compression.Level = pdf::TgtCompressionLevel::clNormal;
            break;
        case PdfCompression::Max:
            engine->Compression.Level = pdf::TgtCompressionLevel::clMaxCompress;
            break;
    }

    engine->DocInfo().Title = platform::Utf8ToUtf16(setup.title);
    engine->DocInfo().Author = platform::Utf8ToUtf16(setup.author);
    engine->DocInfo().Creator = platform::Utf8ToUtf16(setup.creator);

    // Encryption, passwords and permissions are set only for 40 or 128 bits; with 0 the engine's
    // encryption settings are left alone.
    if (setup.encryptionBits != 0) {
        pdf::TgtPDFEncryptionSettings& e = engine->Encryption;
        e.Enabled = true;
        e.Level = setup.encryptionBits == 40 ? pdf::TgtPDFEncryptionLevel::el40bit
                                             : pdf::TgtPDFEncryptionLevel::el128bit;
        e.UserPassword = setup.userPassword;
        e.OwnerPassword = setup.ownerPassword;
        e.UserPermissions = setup.permissions;
    }
    made.engine = std::move(engine);
    return made;
}

SheetEngineSetup MakeSheetEngine(ExportType type, const SheetSetup& setup,
                                 const std::string& dataFolder) {
    SheetEngineSetup made;
    if (made.error = EdgeProblem(setup.page); !made.error.empty()) return made;
    // Both spacings accept -1 as well as 0 through their maximum, and are copied to the engine as
    // given.
    if (setup.columnSpacing < -1 || setup.columnSpacing > kMaxColumnSpacing) {
        made.error = "the column spacing must be from 0 to " + std::to_string(kMaxColumnSpacing);
        return made;
    }
    if (setup.rowSpacing < -1 || setup.rowSpacing > kMaxRowSpacing) {
        made.error = "the row spacing must be from 0 to " + std::to_string(kMaxRowSpacing);
        return made;
    }
    if (setup.pagesPerSheet < 0) {
        made.error = "the pages per worksheet cannot be negative";
        return made;
    }
    // Accepted code pages are 874, 1250 through 1258 and those the platform counts as double-byte;
    // 0 means automatic and skips the test.
    const bool windowsCodePage = setup.codePage == 874 ||
                                 (setup.codePage >= 1250 && setup.codePage <= 1258) ||
                                 platform::IsDoubleByteCodePage(setup.codePage);
    if (setup.codePage != 0 && !windowsCodePage) {
        made.error = "code page " + std::to_string(setup.codePage) +
                     " is not one the spreadsheet writers take";
        return made;
    }

    std::unique_ptr<sheet::TgtCustomSpreadSheetEngine> engine;
    // Only Excel takes pages per sheet, grid lines and the code page; Lotus and Quattro Pro get
    // just the shared settings below.
    switch (type) {
        case ExportType::Excel: {
            auto excel = std::make_unique<sheet::TgtExcelEngine>();
            excel->ExcelPreferences().PagesPerWorksheet = setup.pagesPerSheet;
            excel->ExcelPreferences().PrintGridLines = setup.gridLines;
            // The one format that names its code page; the others hold
            // text in a character set of their own.
            excel->CodePage = setup.codePage == 0
                                  ? sheet::TgtCustomSpreadSheetEngine::kAutomaticCodePage
                                  : setup.codePage;
            engine = std::move(excel);
            break;
        }
        case ExportType::Lotus:
            engine = std::make_unique<sheet::TgtLotusEngine>();
            break;
        case ExportType::QuattroPro:
            engine = std::make_unique<sheet::TgtQuattroProEngine>();
            break;
        // Any other format fails here, before a page is set up.
        default:
            made.error = "not a spreadsheet format";
            return made;
    }
    engine->SetMeasurementUnit(engine::TgtUnitType::muPixels);
    try {
        made.textArea = SetUpPage(*engine, setup.page, dataFolder);
    } catch (const Error& e) {
        made.error = e.what();
        return made;
    }
    engine->SpreadSheetPreferences().AutoFormatCells = setup.autoFormat;
    engine->Formatting.ColumnSpacing = setup.columnSpacing;
    engine->Formatting.RowSpacing = setup.rowSpacing;
    made.engine = std::move(engine);
    return made;
}

std::string UnencodableTextWarning(const engine::TgtCustomDocumentEngine& engine) {
    // Only spreadsheet engines count characters they could not encode; any other engine gets an
    // empty warning.
    const auto* sheetEngine = dynamic_cast<const sheet::TgtCustomSpreadSheetEngine*>(&engine);
    if (sheetEngine == nullptr) return "";
    const auto codePoint = [](char32_t c) {
        char text[16];
        std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(c));
        return std::string(text);
    };
    std::string warning;
    // The character set is named from the code page used: 28591 as ISO 8859-1, 850 as LMBCS, 1250
    // through 1258 as Windows code pages, any other by its number.
    if (const std::size_t count = sheetEngine->UnencodableCharacters(); count > 0) {
        const int codePage = sheetEngine->UsedCodePage();
        // Lotus labels are LMBCS, single bytes of code page 850 and UTF-16 for
        // the rest, so only characters beyond U+FFFF miss there.
        const std::string charset = codePage == 28591 ? std::string("ISO 8859-1")
                                    : codePage == 850 ? std::string("LMBCS")
                                    : codePage >= 1250 && codePage <= 1258
                                        ? "Windows-" + std::to_string(codePage)
                                        : "code page " + std::to_string(codePage);
        std::string extension = sheetEngine->FileExtension();
        // The extension is lower-cased for the message, so "XLS" reads as ".xls".
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        warning = std::to_string(count) + (count == 1 ? " character has" : " characters have") +
                  " no place in " + charset + ", the one character set this ." + extension +
                  " file holds, and " + (count == 1 ? "was" : "were") +
                  " written as '?' (the first is " + codePoint(sheetEngine->FirstUnencodable()) +
                  ")";
    }
    // Misread characters are counted apart from unencodable ones; when both occur, the two parts
    // are joined with "; ".
    if (const std::size_t count = sheetEngine->MisreadCharacters(); count > 0) {
        if (!warning.empty()) warning += "; ";
        warning += std::to_string(count) +
                   (count == 1 ? " character shows " : " characters show ") +
                   sheetEngine->MisreadNote() + " (the first is " +
                   codePoint(sheetEngine->FirstMisread()) + ")";
    }
    return warning;
}

std::span<const NamedValue<PngColors>> PngColorNames() {
    return kPngColors;
}

std::optional<platform::TColor> ParseColor(std::string_view text) {
    std::string_view hex = text;
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    // Exactly six hex digits in either case, after an optional '#', are read as RRGGBB.
    if (hex.size() == 6 && hex.find_first_not_of("0123456789abcdefABCDEF") == hex.npos) {
        // Swaps red and blue: "#FF8000" reads as 0xFF8000 and is returned as 0x0080FF.
        const unsigned rgb = static_cast<unsigned>(std::stoul(std::string(hex), nullptr, 16));
        // TColor is 0x00BBGGRR.
        return static_cast<platform::TColor>(((rgb & 0xFF) << 16) | (rgb & 0xFF00) |
                                             ((rgb >> 16) & 0xFF));
    }
    // Any other text starting with '#' is rejected. Names are tried as given and then with "cl" in
    // front, so "Red" is also tried as "clRed".
    if (text.empty() || text.front() == '#') return std::nullopt;
    if (auto named = platform::ColorFromName(text)) return named;
    return platform::ColorFromName("cl" + std::string(text));
}

ImageEngineSetup MakeImageEngine(ExportType type, const ImageSetup& setup,
                                 const std::string& dataFolder) {
    ImageEngineSetup made;
    if (made.error = EdgeProblem(setup.page); !made.error.empty()) return made;
    // The range test is negated so that a NaN scale fails too.
    if (!(setup.scale >= kMinImageScale && setup.scale <= kMaxImageScale)) {
        made.error = "the scale must be from 0.1 to 10";
        return made;
    }
    // Quality is checked for every picture format, so an out-of-range value fails a PNG or SVG
    // export as well.
    if (setup.quality < kMinJpegQuality || setup.quality > kMaxJpegQuality) {
        made.error = "the JPEG quality must be from " + std::to_string(kMinJpegQuality) + " to " +
                     std::to_string(kMaxJpegQuality) + ", not " + std::to_string(setup.quality);
        return made;
    }

    std::unique_ptr<engine::TgtCustomDocumentEngine> engine;
    // Set only for BMP, JPEG and PNG, so an SVG engine takes no scale.
    image::TgtCustomGraphicsEngine* raster = nullptr;
    switch (type) {
        case ExportType::SVG:
            engine = std::make_unique<image::TgtSVGEngine>();
            break;
        case ExportType::Bitmap: {
            auto bmp = std::make_unique<image::TgtBMPEngine>();
            bmp->Monochrome = setup.monochrome;
            raster = bmp.get();
            engine = std::move(bmp);
            break;
        }
        case ExportType::JPG: {
            auto jpeg = std::make_unique<image::TgtJPEGEngine>();
            jpeg->Quality = setup.quality;
            jpeg->ProgressiveEncoding = setup.progressive;
            jpeg->Monochrome = setup.monochrome;
            raster = jpeg.get();
            engine = std::move(jpeg);
            break;
        }
        case ExportType::PNG: {
            auto png = std::make_unique<image::TgtPNGEngine>();
            switch (setup.pngColors) {
                case PngColors::Grey:
                    png->ColorType = image::TgtPNGColorType::ctGrayscale;
                    break;
                case PngColors::Rgb:
                    png->ColorType = image::TgtPNGColorType::ctRGB;
                    break;
                case PngColors::Rgba:
                    png->ColorType = image::TgtPNGColorType::ctRGBA;
                    break;
                case PngColors::GreyAlpha:
                    png->ColorType = image::TgtPNGColorType::ctGrayAlpha;
                    break;
            }
            raster = png.get();
            engine = std::move(png);
            break;
        }
        default:
            made.error = "not a picture format";
            return made;
    }
    if (raster != nullptr) {
        raster->ScaleX = setup.scale;
        raster->ScaleY = setup.scale;
    }
    // Without a background colour, the engine keeps its own.
    if (setup.background) engine->BackgroundColor = *setup.background;
    engine->SetMeasurementUnit(engine::TgtUnitType::muPixels);
    try {
        made.textArea = SetUpPage(*engine, setup.page, dataFolder);
    } catch (const Error& e) {
        made.error = e.what();
        return made;
    }
    made.engine = std::move(engine);
    return made;
}

// Reads the whole file and keeps the text before the first LF, dropping a CR in front of it so
// CRLF and LF files give the same line; a file with no LF comes back whole.
std::string ReadFirstLine(const std::string& path) {
    std::string text = platform::ReadFileBytes(path);
    const std::size_t end = text.find('\n');
    if (end != std::string::npos) text.resize(end);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    return text;
}

// Turns off the side work of PDF engines (deflating) and picture engines (encoding); an engine of
// neither kind is left as it is.
void KeepToOneThread(engine::TgtCustomDocumentEngine& engine) {
    if (auto* pdfEngine = dynamic_cast<pdf::TgtCustomPDFEngine*>(&engine)) {
        pdfEngine->DeflateAside = false;
    }
    if (auto* pictures = dynamic_cast<image::TgtCustomGraphicsEngine*>(&engine)) {
        pictures->EncodeAside = false;
    }
}

}  // namespace lumetra::app
